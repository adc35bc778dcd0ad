#include "CKelvoTextBox.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"

CKelvoTextBox::CKelvoTextBox(const CRect& size, CControlListener* listener, long tag,
                             CPoint* backOffset, CBitmap* background, long style)
    : CParamDisplay(size, background, style) {
    mListener = listener;
    mTag = tag;
    if (backOffset) setBackOffset(*backOffset);
    std::strcpy(mText, " ");
}

CKelvoTextBox::CKelvoTextBox(const CKelvoTextBox& other) : CParamDisplay(other) {
    std::memcpy(mText, other.mText, sizeof(mText));
}

CKelvoTextBox::~CKelvoTextBox() = default;

void CKelvoTextBox::setText(const char* text) {
    if (!text) text = "";
    size_t length = std::strlen(text);
    if (length > kTextSize - 1) length = kTextSize - 1;
    if (std::strncmp(mText, text, length) == 0 && mText[length] == 0) return;
    std::memcpy(mText, text, length);
    mText[length] = 0;
    setDirty(true);
}

void CKelvoTextBox::draw(CDrawContext* context) {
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
        // Light from the top left: the edge lines of a sunken or raised box.
        CRect r(mSize);
        r.top += 1;
        r.right -= 1;
        const CColor first = (mStyle & k3DIn) ? mBackColor : mFrameColor;
        const CColor second = (mStyle & k3DIn) ? mFrameColor : mBackColor;
        context->setLineWidth(1);
        context->setFrameColor(first);
        context->moveTo(CPoint(r.left, r.bottom));
        context->lineTo(CPoint(r.left, r.top));
        context->lineTo(CPoint(r.right, r.top));
        context->setFrameColor(second);
        context->moveTo(CPoint(r.right, r.top));
        context->lineTo(CPoint(r.right, r.bottom));
        context->lineTo(CPoint(r.left, r.bottom));
    }

    if ((mStyle & kNoTextStyle) || mText[0] == 0) return;

    CRect oldClip;
    context->getClipRect(oldClip);
    context->setClipRect(mSize.intersect(oldClip));
    context->setFont(mFont);
    if (mStyle & kShadowText) {
        CRect shadow(mSize);
        shadow.offset(1, 1);
        context->setFontColor(mShadowColor);
        context->drawString(mText, shadow, mHoriAlign, mAntialias);
    }
    context->setFontColor(mFontColor);
    context->drawString(mText, mSize, mHoriAlign, mAntialias);
    context->setClipRect(oldClip);
}

bool CKelvoTextBox::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CKelvoTextBox") == 0 || std::strcmp(name, "CControl") == 0 ||
                    std::strcmp(name, "CView") == 0);
}

CView* CKelvoTextBox::newCopy() const { return new CKelvoTextBox(*this); }
