#pragma once

#include "CKelvoSkin.h"
#include "gui/CKickButton.h"

// A momentary button with three skins; the image height of the current skin is the
// distance from its released to its pressed image. User-interface thread.
class CKelvoKickButton : public CKickButton {
public:
    CKelvoKickButton(const CRect& size, CControlListener* listener, long tag,
                     long heightOfOneImage, CBitmap* background,
                     const CPoint& offset = CPoint(0, 0));
    CKelvoKickButton(const CKelvoKickButton& other);
    ~CKelvoKickButton() override;

    void draw(CDrawContext* context) override;
    void setBackground(CBitmap* background) override;  // writes skin 0
    bool isTypeOf(const char* name) const override;  // "CKelvoKickButton", "CControl", "CView"
    CView* newCopy() const override;

    void setSkin(int index, CBitmap* bitmap, CPoint offset, int imageHeight);
    void selectSkin(int index);
    const CKelvoSkin& getSkin(int index) const { return mSkins.get(index); }
    int getCurrentSkin() const { return mSkins.currentIndex(); }

private:
    CKelvoSkinSet mSkins;
};
