/*
 * Keeps a control's value in range, counts nested edits and decides when it needs redrawing.
 * Clearing the dirty state stores the current value, and later dirty checks compare against it.
 */
#include "gui/CControl.h"

#include <cstring>

#include "gui/CBitmap.h"

CControl::CControl(const CRect& size, CControlListener* listener, long tag, CBitmap* background)
    : CView(size), mListener(listener), mTag(tag) {
    if (background) {
        mBackground = background;
        mBackground->remember();
    }
}

CControl::CControl(const CControl& other)
    : CView(other),
      mListener(other.mListener),
      mTag(other.mTag),
      mValue(other.mValue),
      mOldValue(other.mOldValue),
      mMin(other.mMin),
      mMax(other.mMax),
      mDefaultValue(other.mDefaultValue) {}

void CControl::bounceValue() {
    // With limits 0 and 1, a value of 1.4 becomes 1 and -0.2 becomes 0.
    if (mValue > mMax) {
        mValue = mMax;
    } else if (mValue < mMin) {
        mValue = mMin;
    }
}

void CControl::beginEdit() { ++mEditing; }

void CControl::endEdit() {
    // An unmatched end leaves the count at zero, so the next edit still registers.
    if (mEditing > 0) --mEditing;
}

void CControl::setDirty(bool dirty) {
    CView::setDirty(dirty);
    if (!dirty) mOldValue = mValue;
}

bool CControl::isDirty() const { return mDirty || mValue != mOldValue; }

bool CControl::isTypeOf(const char* name) const {
    return (name && std::strcmp(name, "CControl") == 0) || CView::isTypeOf(name);
}

CView* CControl::newCopy() const { return new CControl(*this); }
