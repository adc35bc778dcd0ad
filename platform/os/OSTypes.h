#pragma once

#include <cstdint>

// Four-character codes ('jcaa', 'TREL') as the platform keeps them: big-endian packed.
using OSType = uint32_t;

constexpr OSType FourCharCode(const char (&code)[5]) {
    return (OSType(uint8_t(code[0])) << 24) | (OSType(uint8_t(code[1])) << 16) |
           (OSType(uint8_t(code[2])) << 8) | OSType(uint8_t(code[3]));
}
