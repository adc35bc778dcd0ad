#pragma once

#include "CKelvoSkin.h"
#include "gui/COnOffButton.h"

// A two-state button with three skins (the editors use skin 0). Drawing and clicks are the
// toolkit's. User-interface thread.
class CKelvoOnOffButton : public COnOffButton {
public:
    CKelvoOnOffButton(const CRect& size, CControlListener* listener, long tag, long imageHeight,
                      CBitmap* background, CPoint* offset, long style);
    CKelvoOnOffButton(const CKelvoOnOffButton& other);
    ~CKelvoOnOffButton() override;

    void setBackground(CBitmap* background) override;  // writes skin 0
    bool isTypeOf(const char* name) const override;  // "CKelvoOnOffButton", "CControl", "CView"
    CView* newCopy() const override;

    void setSkin(int index, CBitmap* bitmap, CPoint offset, int imageHeight);
    const CKelvoSkin& getSkin(int index) const { return mSkins.get(index); }
    int getCurrentSkin() const { return mSkins.currentIndex(); }

private:
    CKelvoSkinSet mSkins;
};
