#pragma once

#include <cstdint>
#include <exception>

// The kit's exception: a negative error code for the host. Thrown inside the kit or a
// plug-in; the bundle's entry points and the kit's dispatch turn it back into its code.
class CDAEError : public std::exception {
public:
    explicit CDAEError(int32_t code) noexcept : mCode(code) {}
    int32_t GetCode() const noexcept { return mCode; }
    const char* what() const noexcept override { return "kit error"; }

private:
    int32_t mCode;
};
