/*
 * Defines a plain aggregate colour, so constants can be brace-initialised at compile time.
 */
#pragma once

// An RGBA colour, 8 bits per channel; alpha 255 is opaque.
struct CColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char alpha;

    // Alpha counts too: two fully clear colours with different red values are unequal.
    bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha;
    }
    bool operator!=(const CColor& o) const { return !(*this == o); }
};

constexpr CColor kBlackCColor = {0, 0, 0, 255};
constexpr CColor kWhiteCColor = {255, 255, 255, 255};
constexpr CColor kTransparentCColor = {0, 0, 0, 0};
