#pragma once

#include "gui/CControl.h"

// A control that covers an area of the editor and toggles its value between 0 and 1 on every
// left click, telling its listener. Lockstep's editor lays one over its whole window as the
// click area that switches bypass mode. With the no-draw flag set it draws nothing, so the
// controls beneath it stay visible. User-interface thread.
class CKelvoSplashScreen : public CControl {
public:
    CKelvoSplashScreen(const CRect& size, CControlListener* listener, long tag,
                       CBitmap* background);
    CKelvoSplashScreen(const CKelvoSplashScreen& other);
    ~CKelvoSplashScreen() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    bool isTypeOf(const char* name) const override;  // "CKelvoSplashScreen", "CControl", "CView"
    CView* newCopy() const override;

    void setNoDraw(bool noDraw) { mNoDraw = noDraw; }
    bool getNoDraw() const { return mNoDraw; }
    // The point of the background bitmap drawn at the control's top-left corner.
    void setOffset(const CPoint& offset) { mOffset = offset; }
    const CPoint& getOffset() const { return mOffset; }

private:
    bool mNoDraw = false;
    CPoint mOffset;
};
