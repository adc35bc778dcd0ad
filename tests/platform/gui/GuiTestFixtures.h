#pragma once

// Small pictures made by the tests themselves, and pixel checks on a frame's image.
#include <cairo.h>

#include <ostream>
#include <string>
#include <vector>

#include "gui/CBitmap.h"
#include "gui/CColor.h"
#include "gui/CFrame.h"

// Readable colours in test failures.
inline void PrintTo(const CColor& c, std::ostream* out) {
    *out << "{" << int(c.red) << ", " << int(c.green) << ", " << int(c.blue) << ", "
         << int(c.alpha) << "}";
}

namespace GuiTest {

// A strip of images stacked top to bottom, each of one solid colour, fully opaque.
inline CBitmap* makeStrip(int width, int imageHeight, const std::vector<CColor>& colors) {
    cairo_surface_t* surface = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, width, imageHeight * static_cast<int>(colors.size()));
    cairo_t* cr = cairo_create(surface);
    for (size_t i = 0; i < colors.size(); ++i) {
        const CColor& c = colors[i];
        cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, 0, imageHeight * static_cast<double>(i), width, imageHeight);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    CBitmap* bitmap = new CBitmap(surface);
    cairo_surface_destroy(surface);
    return bitmap;
}

inline CBitmap* makeSolid(int width, int height, const CColor& color) {
    return makeStrip(width, height, {color});
}

// The same as a PNG file, for the resource loader.
inline bool writeStripPng(const std::string& path, int width, int imageHeight,
                          const std::vector<CColor>& colors) {
    CBitmap* bitmap = makeStrip(width, imageHeight, colors);
    const bool ok = cairo_surface_write_to_png(bitmap->getSurface(), path.c_str()) ==
                    CAIRO_STATUS_SUCCESS;
    bitmap->forget();
    return ok;
}

// How many pixels of rect have exactly this colour, and their bounding box.
struct ColorStats {
    long count = 0;
    CRect box;
};
inline ColorStats findColor(const CFrame& frame, const CRect& rect, const CColor& color) {
    ColorStats stats;
    bool first = true;
    for (long y = rect.top; y < rect.bottom; ++y) {
        for (long x = rect.left; x < rect.right; ++x) {
            if (frame.getPixel(x, y) != color) continue;
            ++stats.count;
            if (first) {
                stats.box = CRect(x, y, x + 1, y + 1);
                first = false;
            } else {
                stats.box.unite(CRect(x, y, x + 1, y + 1));
            }
        }
    }
    return stats;
}

constexpr CColor kRed = {255, 0, 0, 255};
constexpr CColor kGreen = {0, 255, 0, 255};
constexpr CColor kBlue = {0, 0, 255, 255};
constexpr CColor kYellow = {255, 255, 0, 255};
constexpr CColor kCyan = {0, 255, 255, 255};
constexpr CColor kMagenta = {255, 0, 255, 255};
constexpr CColor kGrey = {128, 128, 128, 255};
constexpr CColor kBlack = {0, 0, 0, 255};
constexpr CColor kWhite = {255, 255, 255, 255};

}  // namespace GuiTest
