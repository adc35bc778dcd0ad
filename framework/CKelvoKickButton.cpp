/*
 * Draws a kick button from a stacked image whose pressed part is found through the current skin.
 * The skin set holds the bitmaps and image heights, while draw combines them with the control's
 * value and offset; a setter that alters the set marks the control dirty.
 */
#include "CKelvoKickButton.h"

#include <cstring>

CKelvoKickButton::CKelvoKickButton(const CRect& size, CControlListener* listener, long tag,
                                   long heightOfOneImage, CBitmap* background,
                                   const CPoint& offset)
    : CKickButton(size, listener, tag, heightOfOneImage, background, offset) {
    mSkins.init(background, CPoint(0, 0), static_cast<int>(heightOfOneImage));
}

CKelvoKickButton::CKelvoKickButton(const CKelvoKickButton& other) = default;

CKelvoKickButton::~CKelvoKickButton() = default;

// The pressed image lies the current skin's image height below the released one; a skin of
// image height 0 looks the same pressed and released.
void CKelvoKickButton::draw(CDrawContext* context) {
    // A local copy, so the shift for the pressed image does not build up in mOffset. With offset y
    // 0 and image height 20, released draws from y 0 and pressed from y 20.
    CPoint where = mOffset;
    bounceValue();
    if (mValue != 0.f) where.y += mSkins.current().imageHeight;
    drawBackgroundFrom(context, where);
    setDirty(false);
}

void CKelvoKickButton::setBackground(CBitmap* background) {
    if (mSkins.setMain(background)) setDirty(true);
}

void CKelvoKickButton::setSkin(int index, CBitmap* bitmap, CPoint offset, int imageHeight) {
    if (mSkins.set(index, bitmap, offset, imageHeight)) setDirty(true);
}

void CKelvoKickButton::selectSkin(int index) {
    // Calls the base version by name, since the override here would write to the skin set again.
    mSkins.select(index, *this, mOffset,
                  [this](CBitmap* bitmap) { CView::setBackground(bitmap); });
}

bool CKelvoKickButton::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CKelvoKickButton") == 0 ||
                    std::strcmp(name, "CControl") == 0 || std::strcmp(name, "CView") == 0);
}

CView* CKelvoKickButton::newCopy() const { return new CKelvoKickButton(*this); }
