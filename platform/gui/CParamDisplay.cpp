/*
 * Paints a text box in layers: background picture or filled box, edge lines, shadow, then the
 * text. draw formats the value and hands it to drawText, which derived displays can call with a
 * text of their own. The style bits switch layers on and off.
 */
#include "gui/CParamDisplay.h"

#include <cstdio>
#include <cstring>

#include "gui/CBitmap.h"

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* background, long style)
    : CControl(size, nullptr, 0, background), mStyle(style) {}

CParamDisplay::CParamDisplay(const CParamDisplay& other) = default;

void CParamDisplay::draw(CDrawContext* context) {
    char text[32];
    // A value of 0.5 becomes "0.50"; snprintf cuts longer results to 31 characters.
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(mValue));
    drawText(context, text);
}

void CParamDisplay::drawText(CDrawContext* context, const char* text) {
    // Cleared before the early returns, so a display that paints nothing does not stay dirty.
    setDirty(false);
    if (mStyle & kNoDrawStyle) return;
    if (mBackground) {
        drawBackgroundFrom(context, mBackOffset);
    } else if (!mTransparent) {
        context->setFillColor(mBackColor);
        context->fillRect(mSize);
        if (!(mStyle & (k3DIn | k3DOut | kNoFrame))) {
            context->setLineWidth(1);
            context->setFrameColor(mFrameColor);
            context->drawRect(mSize);
        }
    }
    if (mStyle & (k3DIn | k3DOut)) {
        CRect r(mSize);
        r.top += 1;
        r.right -= 1;
        context->setLineWidth(1);
        // The two edge pairs swap colours between sunken and raised; with both bits set, k3DIn
        // wins.
        context->setFrameColor((mStyle & k3DIn) ? mBackColor : mFrameColor);
        context->moveTo(CPoint(r.left, r.bottom));
        context->lineTo(CPoint(r.left, r.top));
        context->lineTo(CPoint(r.right, r.top));
        context->setFrameColor((mStyle & k3DIn) ? mFrameColor : mBackColor);
        context->moveTo(CPoint(r.right, r.top));
        context->lineTo(CPoint(r.right, r.bottom));
        context->lineTo(CPoint(r.left, r.bottom));
    }
    if ((mStyle & kNoTextStyle) || !text || !*text) return;
    CRect oldClip;
    context->getClipRect(oldClip);
    // Intersecting keeps the text inside both the view and the area the caller had set; that area
    // is restored at the end.
    context->setClipRect(mSize.intersect(oldClip));
    context->setFont(mFont);
    // The shadow comes first so that the text lies over it.
    if (mStyle & kShadowText) {
        CRect shadow(mSize);
        shadow.offset(1, 1);
        context->setFontColor(mShadowColor);
        context->drawString(text, shadow, mHoriAlign, mAntialias);
    }
    context->setFontColor(mFontColor);
    context->drawString(text, mSize, mHoriAlign, mAntialias);
    context->setClipRect(oldClip);
}

bool CParamDisplay::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CParamDisplay") == 0) || CControl::isTypeOf(name);
}

CView* CParamDisplay::newCopy() const { return new CParamDisplay(*this); }
