#pragma once

#include <cstddef>
#include <cstdint>

enum KelvoLatencyMode : int {
    kLatencyModeTape = 0,
    kLatencyModeDirect = 1,
    kLatencyModeProgrammer = 2,
};

// The 25-byte record in "/KelvoSharedMemory" that Deckhand writes and Lockstep reads.
// Little-endian, no padding:
//   0 marker "y34d" | 4 user offset (i32) | 8, 12, 16 delay of slots 0..2 at 44.1 kHz (i32)
//   20 latency mode (u8) | 21..23 model index of slots 0..2 (u8) | 24 current slot (u8)
struct SharedSyncBlock {
    int32_t userOffset = 0;
    int32_t slotDelay[3] = {0, 0, 0};
    uint8_t latencyMode = 0;
    uint8_t slotModel[3] = {0, 0, 0};
    uint8_t currentSlot = 0;
    bool filled = false;  // the marker is present

    static constexpr size_t kSize = 25;
    static constexpr char kMarker[4] = {'y', '3', '4', 'd'};

    // Byte form, exactly as it lies in the shared object. Encode always writes the marker.
    void Encode(uint8_t bytes[kSize]) const noexcept;
    static SharedSyncBlock Decode(const uint8_t bytes[kSize]) noexcept;
};
