#pragma once

#include "gui/CControl.h"

// A strip of frameCount images of one height, stacked in the background bitmap; the value 0
// to 1 picks the image (0 the first, 1 the last), drawn from the drawing offset.
// User-interface thread.
class CMovieBitmap : public CControl {
public:
    CMovieBitmap(const CRect& size, CControlListener* listener, long tag, long frameCount,
                 long heightOfOneImage, CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CMovieBitmap(const CMovieBitmap& other);

    void draw(CDrawContext* context) override;

    void setFrameCount(long count) { mFrameCount = count; }
    long getFrameCount() const { return mFrameCount; }
    void setHeightOfOneImage(long height) { mHeightOfOneImage = height; }
    long getHeightOfOneImage() const { return mHeightOfOneImage; }
    void setOffset(const CPoint& offset) { mOffset = offset; }
    const CPoint& getOffset() const { return mOffset; }

    bool isTypeOf(const char* name) const override;  // "CMovieBitmap", "CControl", "CView"
    CView* newCopy() const override;

protected:
    long mFrameCount;
    long mHeightOfOneImage;
    CPoint mOffset;
};
