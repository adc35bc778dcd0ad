/*
 * A left press flips the inherited value and reports it to the listener before the handler
 * returns; drawing never looks at that value and paints at most the background bitmap.
 */
#include "CKelvoSplashScreen.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CControlListener.h"

CKelvoSplashScreen::CKelvoSplashScreen(const CRect& size, CControlListener* listener, long tag,
                                       CBitmap* background)
    : CControl(size, listener, tag, background) {}

CKelvoSplashScreen::CKelvoSplashScreen(const CKelvoSplashScreen& other)
    : CControl(other), mNoDraw(other.mNoDraw), mOffset(other.mOffset) {}

CKelvoSplashScreen::~CKelvoSplashScreen() = default;

void CKelvoSplashScreen::draw(CDrawContext* context) {
    // Cleared ahead of the early return, so a control that draws nothing does not stay marked for
    // redrawing.
    setDirty(false);
    if (mNoDraw || !mBackground) return;
    mBackground->draw(context, mSize, mOffset);
}

CMouseEventResult CKelvoSplashScreen::onMouseDown(CPoint& where, const long& buttons) {
    // A bit test, so a left press with other bits set still counts.
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    // No edit bracket and no redraw: the area is invisible, its value is the listener's news.
    mValue = (mValue == 0.f) ? 1.f : 0.f;
    // The value is already flipped here (0 became 1, 0.5 would become 0), so the listener can read
    // the new one.
    if (mListener) mListener->valueChanged(this);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool CKelvoSplashScreen::isTypeOf(const char* name) const {
    return std::strcmp(name, "CKelvoSplashScreen") == 0 || std::strcmp(name, "CControl") == 0 ||
           std::strcmp(name, "CView") == 0;
}

CView* CKelvoSplashScreen::newCopy() const { return new CKelvoSplashScreen(*this); }
