#pragma once

#include "CKelvoSkin.h"
#include "gui/CMovieBitmap.h"

// A multi-frame bitmap that shows its value as a frame and tells its listener of clicks
// (the editors open menus or step modes from there). A control-left click resets the value
// to 0. With rightButtonAsLeft a right click acts like a left click. User-interface thread.
class CKelvoMovieBitmap : public CMovieBitmap {
public:
    CKelvoMovieBitmap(const CRect& size, CControlListener* listener, long tag, long frameCount,
                      long heightOfOneImage, CBitmap* background,
                      const CPoint& offset = CPoint(0, 0), bool rightButtonAsLeft = false);
    CKelvoMovieBitmap(const CKelvoMovieBitmap& other);
    ~CKelvoMovieBitmap() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const long& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const long& buttons) override;
    void setBackground(CBitmap* background) override;  // writes skin 0
    bool isTypeOf(const char* name) const override;  // "CKelvoMovieBitmap", "CControl", "CView"
    CView* newCopy() const override;

    // The frame that draw shows for the current value (a value above 1 is stored as 1).
    long getFrameIndex();

    void setSkin(int index, CBitmap* bitmap, int imageHeight);
    const CKelvoSkin& getSkin(int index) const { return mSkins.get(index); }
    int getCurrentSkin() const { return mSkins.currentIndex(); }
    void setRightButtonAsLeft(bool asLeft) { mRightButtonAsLeft = asLeft; }
    bool getRightButtonAsLeft() const { return mRightButtonAsLeft; }

private:
    CKelvoSkinSet mSkins;
    bool mRightButtonAsLeft;
};
