/*
 * Draws lines, rectangles and text on a Cairo surface from state set beforehand: pen, colours,
 * line width, clip and font. Cairo has one current source for strokes, fills and text, so each
 * drawing call applies its own colour just before painting. Text is measured and drawn through the
 * same font selection, which keeps family, style and size alike in both.
 */
#include "gui/CDrawContext.h"

#include <cairo.h>

#include "gui/CFontDesc.h"

CDrawContext::CDrawContext(cairo_surface_t* surface)
    : mSurface(surface), mCairo(cairo_create(surface)) {
    // Only image surfaces can report a pixel size; for other kinds the stored clip keeps its
    // initial value.
    if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_IMAGE) {
        mClip = CRect(0, 0, cairo_image_surface_get_width(surface),
                      cairo_image_surface_get_height(surface));
    }
    cairo_set_line_cap(mCairo, CAIRO_LINE_CAP_SQUARE);
    cairo_set_line_join(mCairo, CAIRO_LINE_JOIN_MITER);
    cairo_set_line_width(mCairo, 1.0);
}

CDrawContext::~CDrawContext() { cairo_destroy(mCairo); }

void CDrawContext::applyColor(const CColor& color) {
    // Cairo takes channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
    cairo_set_source_rgba(mCairo, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
                          color.alpha / 255.0);
}

void CDrawContext::setLineWidth(long width) {
    mLineWidth = width < 1 ? 1 : width;
    cairo_set_line_width(mCairo, static_cast<double>(mLineWidth));
}

// Pixel centres lie at half coordinates; square caps make a line cover its end pixels.
void CDrawContext::moveTo(const CPoint& point) { mPen = point; }

void CDrawContext::lineTo(const CPoint& point) {
    // At width 1, a line from (2,5) to (6,5) is stroked along y 5.5 and, with its caps, fills row
    // 5 from x 2 to 7. Even widths already meet pixel edges unshifted.
    const double shift = (mLineWidth % 2) ? 0.5 : 0.0;
    cairo_new_path(mCairo);
    cairo_move_to(mCairo, mPen.x + shift, mPen.y + shift);
    cairo_line_to(mCairo, point.x + shift, point.y + shift);
    applyColor(mFrameColor);
    cairo_stroke(mCairo);
    // The end becomes the new pen position, so successive calls draw a connected outline.
    mPen = point;
}

void CDrawContext::fillRect(const CRect& rect) {
    if (rect.isEmpty()) return;
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, rect.left, rect.top, rect.width(), rect.height());
    applyColor(mFillColor);
    cairo_fill(mCairo);
}

void CDrawContext::drawRect(const CRect& rect) {
    if (rect.isEmpty()) return;
    // The path is inset by half the line width to keep the stroke inside the rectangle: a 10 by 10
    // frame at width 1 runs from 0.5 to 9.5.
    const double half = mLineWidth / 2.0;
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, rect.left + half, rect.top + half, rect.width() - mLineWidth,
                    rect.height() - mLineWidth);
    applyColor(mFrameColor);
    cairo_stroke(mCairo);
}

void CDrawContext::setClipRect(const CRect& clip) {
    mClip = clip;
    // An inverted rectangle collapses to an empty one, which clips everything out.
    if (mClip.right < mClip.left) mClip.right = mClip.left;
    if (mClip.bottom < mClip.top) mClip.bottom = mClip.top;
    // Cairo only intersects a new clip with the current one, so without this reset the clip could
    // shrink but never grow.
    cairo_reset_clip(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, mClip.left, mClip.top, mClip.width(), mClip.height());
    cairo_clip(mCairo);
}

void CDrawContext::resetClipRect() {
    cairo_reset_clip(mCairo);
    if (mSurface && cairo_surface_get_type(mSurface) == CAIRO_SURFACE_TYPE_IMAGE) {
        mClip = CRect(0, 0, cairo_image_surface_get_width(mSurface),
                      cairo_image_surface_get_height(mSurface));
    }
}

void CDrawContext::selectFont(bool antialias) {
    const char* family = mFont ? mFont->getResolvedFamily().c_str() : "Sans";
    const long style = mFont ? mFont->getStyle() : static_cast<long>(kNormalFace);
    cairo_select_font_face(mCairo, family,
                           (style & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (style & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(mCairo, mFont ? static_cast<double>(mFont->getSize()) : 12.0);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY
                                                        : CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_set_font_options(mCairo, options);
    cairo_font_options_destroy(options);
}

long CDrawContext::getStringWidth(const char* text) {
    if (!text || !*text) return 0;
    selectFont(true);
    cairo_text_extents_t extents;
    cairo_text_extents(mCairo, text, &extents);
    // Uses the advance, which includes trailing spaces, rounded to the nearest pixel: 41.6 gives
    // 42.
    return static_cast<long>(extents.x_advance + 0.5);
}

void CDrawContext::drawString(const char* text, const CRect& rect, long align, bool antialias) {
    if (!text || !*text || rect.isEmpty()) return;
    selectFont(antialias);
    cairo_text_extents_t extents;
    cairo_text_extents(mCairo, text, &extents);
    cairo_font_extents_t font;
    cairo_font_extents(mCairo, &font);
    double x = rect.left;
    if (align == kCenterText) {
        x = rect.left + (rect.width() - extents.x_advance) / 2.0;
    } else if (align == kRightText) {
        x = rect.right - extents.x_advance;
    }
    // Centres the font's full line height rather than this text's ink, so different strings share
    // a baseline. With height 20, ascent 11 and descent 3, the baseline lies 3 + 11 = 14 below the
    // top.
    const double y = rect.top + (rect.height() - (font.ascent + font.descent)) / 2.0 + font.ascent;
    // The save and restore confine the extra clip to this string; text wider than the rectangle is
    // cut at its edges.
    cairo_save(mCairo);
    cairo_new_path(mCairo);
    cairo_rectangle(mCairo, rect.left, rect.top, rect.width(), rect.height());
    cairo_clip(mCairo);
    applyColor(mFontColor);
    // Starting on whole pixels keeps glyphs from being placed at fractional positions.
    cairo_move_to(mCairo, static_cast<long>(x), static_cast<long>(y + 0.5));
    cairo_show_text(mCairo, text);
    cairo_restore(mCairo);
}
