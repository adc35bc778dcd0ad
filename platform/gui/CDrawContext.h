#pragma once

#include "gui/CColor.h"
#include "gui/CPoint.h"
#include "gui/CRect.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
class CFontDesc;

enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

// Drawing on an image surface, in whole pixels: a rectangle covers the pixels from left to
// right - 1 and top to bottom - 1; a line of width 1 covers every pixel from its start to its
// end point, both included. User-interface thread.
class CDrawContext {
public:
    explicit CDrawContext(cairo_surface_t* surface);
    ~CDrawContext();

    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void setLineWidth(long width);
    long getLineWidth() const { return mLineWidth; }
    void setFrameColor(const CColor& color) { mFrameColor = color; }
    CColor getFrameColor() const { return mFrameColor; }
    void setFillColor(const CColor& color) { mFillColor = color; }
    CColor getFillColor() const { return mFillColor; }
    void setFontColor(const CColor& color) { mFontColor = color; }
    CColor getFontColor() const { return mFontColor; }
    void setFont(const CFontDesc* font) { mFont = font; }  // not owned
    const CFontDesc* getFont() const { return mFont; }

    // Lines in the frame colour and the line width.
    void moveTo(const CPoint& point);
    void lineTo(const CPoint& point);
    CPoint getPenPosition() const { return mPen; }

    void fillRect(const CRect& rect);   // fill colour
    void drawRect(const CRect& rect);   // outline just inside rect, frame colour, line width
    void frameRect(const CRect& rect) { drawRect(rect); }

    // Drawing is limited to the clip rectangle (the whole surface at first).
    void getClipRect(CRect& clip) const { clip = mClip; }
    void setClipRect(const CRect& clip);
    void resetClipRect();

    // Text in the font colour with the current font, centred vertically in rect and placed
    // horizontally by align; drawn only inside rect.
    void drawString(const char* text, const CRect& rect, long align = kCenterText,
                    bool antialias = true);
    long getStringWidth(const char* text);

    cairo_t* getCairo() const { return mCairo; }
    cairo_surface_t* getSurface() const { return mSurface; }

private:
    void applyColor(const CColor& color);
    void selectFont(bool antialias);

    cairo_surface_t* mSurface;
    cairo_t* mCairo;
    CRect mClip;
    CPoint mPen;
    long mLineWidth = 1;
    CColor mFrameColor = kBlackCColor;
    CColor mFillColor = kWhiteCColor;
    CColor mFontColor = kBlackCColor;
    const CFontDesc* mFont = nullptr;
};
