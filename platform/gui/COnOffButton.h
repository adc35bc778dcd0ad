#pragma once

#include "gui/CControl.h"

// A two-state button: the upper half of the background while the value is 0, the lower half
// otherwise. A left click toggles the value between 0 and 1 and tells the listener.
// User-interface thread.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                 long style = 0);
    COnOffButton(const COnOffButton& other);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;

    void setStyle(long style) { mStyle = style; }
    long getStyle() const { return mStyle; }

    bool isTypeOf(const char* name) const override;  // "COnOffButton", "CControl", "CView"
    CView* newCopy() const override;

protected:
    long mStyle;
};
