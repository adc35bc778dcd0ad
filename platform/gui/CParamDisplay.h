#pragma once

#include "gui/CColor.h"
#include "gui/CControl.h"
#include "gui/CDrawContext.h"

class CFontDesc;

// Style bits of the text displays.
enum {
    kShadowText = 4,        // the text also in the shadow colour, one pixel right and down
    k3DIn = 0x80,           // sunken edge lines
    k3DOut = 0x100,         // raised edge lines
    kNoTextStyle = 0x800,   // no text
    kNoDrawStyle = 0x1000,  // nothing at all
    kNoFrame = 0x4000,      // no frame around the filled background
};

// A control that shows its value as text ("%.2f"), with back, font, frame and shadow colours,
// a font, a horizontal alignment and an antialiasing setting. Text transparency is the view's
// transparency flag: the background is then not filled. User-interface thread.
class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
    CParamDisplay(const CParamDisplay& other);

    void draw(CDrawContext* context) override;

    void setFont(CFontDesc* font) { mFont = font; }  // not owned
    CFontDesc* getFont() const { return mFont; }
    void setFontColor(const CColor& color) { mFontColor = color; }
    CColor getFontColor() const { return mFontColor; }
    void setBackColor(const CColor& color) { mBackColor = color; }
    CColor getBackColor() const { return mBackColor; }
    void setFrameColor(const CColor& color) { mFrameColor = color; }
    CColor getFrameColor() const { return mFrameColor; }
    void setShadowColor(const CColor& color) { mShadowColor = color; }
    CColor getShadowColor() const { return mShadowColor; }
    void setHoriAlign(long align) { mHoriAlign = align; }
    long getHoriAlign() const { return mHoriAlign; }
    void setAntialias(bool antialias) { mAntialias = antialias; }
    bool getAntialias() const { return mAntialias; }
    void setTxtFace(long face) { mTxtFace = face; }
    long getTxtFace() const { return mTxtFace; }
    void setTextTransparency(bool transparent) { setTransparency(transparent); }
    bool getTextTransparency() const { return getTransparency(); }
    void setStyle(long style) { mStyle = style; }
    long getStyle() const { return mStyle; }

    bool isTypeOf(const char* name) const override;  // "CParamDisplay", "CControl", "CView"
    CView* newCopy() const override;

protected:
    // The display's drawing with a text of the caller's.
    void drawText(CDrawContext* context, const char* text);

    CFontDesc* mFont = nullptr;
    CColor mFontColor = kWhiteCColor;
    CColor mBackColor = kBlackCColor;
    CColor mFrameColor = kBlackCColor;
    CColor mShadowColor = {64, 64, 64, 255};
    long mHoriAlign = kCenterText;
    long mTxtFace = 0;
    long mStyle;
    bool mAntialias = true;
};
