#pragma once

#include "gui/CControl.h"

// A momentary button: the released image on top, the pressed one heightOfOneImage below it
// in the background, drawn from the image offset. Its value is 1 while the left button is
// held down over it; on release the listener is told first with 1 (only when released over
// the button) and then with 0. User-interface thread.
class CKickButton : public CControl {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage,
                CBitmap* background, const CPoint& offset = CPoint(0, 0));
    CKickButton(const CKickButton& other);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;

    void setHeightOfOneImage(long height) { mHeightOfOneImage = height; }
    long getHeightOfOneImage() const { return mHeightOfOneImage; }
    void setOffset(const CPoint& offset) { mOffset = offset; }
    const CPoint& getOffset() const { return mOffset; }

    bool isTypeOf(const char* name) const override;  // "CKickButton", "CControl", "CView"
    CView* newCopy() const override;

protected:
    long mHeightOfOneImage;
    CPoint mOffset;
};
