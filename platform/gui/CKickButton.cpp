#include "gui/CKickButton.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CControlListener.h"

CKickButton::CKickButton(const CRect& size, CControlListener* listener, long tag,
                         long heightOfOneImage, CBitmap* background, const CPoint& offset)
    : CControl(size, listener, tag, background),
      mHeightOfOneImage(heightOfOneImage),
      mOffset(offset) {}

CKickButton::CKickButton(const CKickButton& other) = default;

void CKickButton::draw(CDrawContext* context) {
    CPoint where = mOffset;
    bounceValue();
    if (mValue != 0.f) where.y += mHeightOfOneImage;
    drawBackgroundFrom(context, where);
    setDirty(false);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    return onMouseMoved(where, buttons);
}

// The value follows the pointer while the button is held: on over the button, off beside it.
CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    if (buttons & kLButton) mValue = mSize.pointInside(where) ? mMax : mMin;
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long&) {
    mValue = mSize.pointInside(where) ? mMax : mMin;
    // The listener may act on the button (or even take it out of the frame): the second
    // call goes to the listener as it was.
    CControlListener* listener = mListener;
    if (mValue == mMax && listener) listener->valueChanged(this);
    mValue = mMin;
    if (listener) listener->valueChanged(this);
    endEdit();
    return kMouseEventHandled;
}

bool CKickButton::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CKickButton") == 0) || CControl::isTypeOf(name);
}

CView* CKickButton::newCopy() const { return new CKickButton(*this); }
