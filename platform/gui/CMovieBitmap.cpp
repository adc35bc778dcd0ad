/*
 * Draws one image of a vertical strip: the control's value becomes a frame number, which moves the
 * source point down by whole image heights.
 */
#include "gui/CMovieBitmap.h"

#include <cstring>

#include "gui/CBitmap.h"

CMovieBitmap::CMovieBitmap(const CRect& size, CControlListener* listener, long tag,
                           long frameCount, long heightOfOneImage, CBitmap* background,
                           const CPoint& offset)
    : CControl(size, listener, tag, background),
      mFrameCount(frameCount),
      mHeightOfOneImage(heightOfOneImage),
      mOffset(offset) {}

CMovieBitmap::CMovieBitmap(const CMovieBitmap& other) = default;

void CMovieBitmap::draw(CDrawContext* context) {
    CPoint where = mOffset;
    float value = mValue > mMax ? mMax : mValue;
    if (value > 0.f && mFrameCount > 1) {
        // Adding 0.5 rounds to the nearest frame: with 5 frames, 0.6 gives 2.9, so frame 2.
        long frame = static_cast<long>(value * (mFrameCount - 1) + 0.5f);
        // An mMax above 1 could otherwise lead past the last image.
        if (frame > mFrameCount - 1) frame = mFrameCount - 1;
        where.y += frame * mHeightOfOneImage;
    }
    drawBackgroundFrom(context, where);
    setDirty(false);
}

bool CMovieBitmap::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CMovieBitmap") == 0) || CControl::isTypeOf(name);
}

CView* CMovieBitmap::newCopy() const { return new CMovieBitmap(*this); }
