/*
 * Supplies a view's default behaviour: it paints its background, leaves mouse and keys unhandled,
 * and turns dirty when its picture or size changes. The view holds a reference on its background
 * while it points to it. The frame pointer, kept by attached and removed, takes no reference.
 */
#include "gui/CView.h"

#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CDrawContext.h"
#include "gui/CFrame.h"

CView::CView(const CRect& size) : mSize(size) {}

// mFrame stays null, and the copy's reference count starts at 1.
CView::CView(const CView& other)
    : CReferenceCounter(other),
      mSize(other.mSize),
      mBackground(other.mBackground),
      mBackOffset(other.mBackOffset),
      mTransparent(other.mTransparent),
      mMouseEnabled(other.mMouseEnabled),
      mDirty(other.mDirty) {
    if (mBackground) mBackground->remember();
}

CView::~CView() {
    // Passing false keeps the frame from dropping a reference on a view already being destroyed.
    if (mFrame) mFrame->removeView(this, false);
    if (mBackground) mBackground->forget();
}

void CView::draw(CDrawContext* context) {
    drawBackgroundFrom(context, mBackOffset);
    setDirty(false);
}

void CView::drawBackgroundFrom(CDrawContext* context, const CPoint& offset) {
    if (!mBackground) return;
    if (mTransparent) {
        mBackground->drawTransparent(context, mSize, offset);
    } else {
        mBackground->draw(context, mSize, offset);
    }
}

CMouseEventResult CView::onMouseDown(CPoint&, const long&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseUp(CPoint&, const long&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseMoved(CPoint&, const long&) { return kMouseEventNotHandled; }
long CView::onKeyDown(long) { return -1; }

void CView::setBackground(CBitmap* background) {
    if (background == mBackground) return;
    if (background) background->remember();
    // This deletes the old picture if the view held its last reference.
    if (mBackground) mBackground->forget();
    mBackground = background;
    setDirty(true);
}

void CView::setViewSize(const CRect& size) {
    if (size == mSize) return;
    mSize = size;
    setDirty(true);
}

bool CView::isTypeOf(const char* name) const { return name && std::strcmp(name, "CView") == 0; }

CView* CView::newCopy() const { return new CView(*this); }

bool CView::attached(CFrame* frame) {
    mFrame = frame;
    return true;
}

bool CView::removed(CFrame* frame) {
    // A late call from a former frame leaves the current one in place.
    if (mFrame == frame) mFrame = nullptr;
    return true;
}
