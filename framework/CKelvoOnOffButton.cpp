/*
 * Backs the toolkit's two-state button with a skin set: the constructor fills it, and later bitmap
 * changes mark the control dirty only when the set's call returns true.
 */
#include "CKelvoOnOffButton.h"

#include <cstring>

CKelvoOnOffButton::CKelvoOnOffButton(const CRect& size, CControlListener* listener, long tag,
                                     long imageHeight, CBitmap* background, CPoint* offset,
                                     long style)
    : COnOffButton(size, listener, tag, background, style) {
    // A null offset pointer stands for 0, 0.
    mSkins.init(background, offset ? *offset : CPoint(0, 0), static_cast<int>(imageHeight));
}

CKelvoOnOffButton::CKelvoOnOffButton(const CKelvoOnOffButton& other) = default;

CKelvoOnOffButton::~CKelvoOnOffButton() = default;

void CKelvoOnOffButton::setBackground(CBitmap* background) {
    if (mSkins.setMain(background)) setDirty(true);
}

void CKelvoOnOffButton::setSkin(int index, CBitmap* bitmap, CPoint offset, int imageHeight) {
    if (mSkins.set(index, bitmap, offset, imageHeight)) setDirty(true);
}

bool CKelvoOnOffButton::isTypeOf(const char* name) const {
    // Exact names only: "COnOffButton", the direct base, gives false, as does null.
    return name && (std::strcmp(name, "CKelvoOnOffButton") == 0 ||
                    std::strcmp(name, "CControl") == 0 || std::strcmp(name, "CView") == 0);
}

// The memberwise copy constructor brings the skin set along.
CView* CKelvoOnOffButton::newCopy() const { return new CKelvoOnOffButton(*this); }
