/*
 * A left press flips the value and reports it between beginEdit and endEdit, and draw shows the
 * background half that matches.
 */
#include "gui/COnOffButton.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CControlListener.h"

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, long tag,
                           CBitmap* background, long style)
    : CControl(size, listener, tag, background), mStyle(style) {}

COnOffButton::COnOffButton(const COnOffButton& other) = default;

void COnOffButton::draw(CDrawContext* context) {
    // A background 40 high is read from row 20 unless the value equals mMin.
    if (mBackground)
        drawBackgroundFrom(context, CPoint(0, mValue != mMin ? mBackground->getHeight() / 2 : 0));
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // A value between the two limits counts as on, so the press takes it to mMin.
    mValue = (mValue == mMin) ? mMax : mMin;
    beginEdit();
    if (mListener) mListener->valueChanged(this);
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COnOffButton::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "COnOffButton") == 0) || CControl::isTypeOf(name);
}

CView* COnOffButton::newCopy() const {
    return new COnOffButton(*this);
}
