#pragma once

#include <cstdint>

#include "CKelvoSkin.h"
#include "gui/CControl.h"

// One row of eight track numbers, two digits each, drawn from an armed or an unarmed digit
// strip by the track's arm bit. The row's background can be switched by skins (the editor
// highlights the row that holds the current 8-track bank); a left click tells the editor.
// User-interface thread.
class CTrackArmDisplay : public CControl {
public:
    CTrackArmDisplay(const CRect& size, CControlListener* listener, long tag,
                     CBitmap* background, const CPoint& backgroundOffset,
                     CBitmap* unarmedDigits, CBitmap* armedDigits, int digitHeight, int gap,
                     int firstTrack);
    CTrackArmDisplay(const CTrackArmDisplay& other);
    ~CTrackArmDisplay() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const long& buttons) override;
    void setBackground(CBitmap* background) override;  // writes skin 0
    bool isTypeOf(const char* name) const override;    // "CTrackArmDisplay", "CControl", "CView"
    CView* newCopy() const override;

    void setSkin(int index, CBitmap* bitmap, CPoint offset, int imageHeight);
    void selectSkin(int index);
    int getCurrentSkin() const { return mSkins.currentIndex(); }

    // Each redraws the row only when the value changes.
    void setFirstTrack(int firstTrack);
    int getFirstTrack() const { return mFirstTrack; }
    void setArmMask(uint8_t mask);
    uint8_t getArmMask() const { return mArmMask; }

    const CPoint& getBackgroundOffset() const { return mBackgroundOffset; }

    static constexpr int kTracksPerRow = 8;

private:
    int mDigitHeight;
    CBitmap* mArmedDigits;    // not owned: the editor owns the bitmaps
    CBitmap* mUnarmedDigits;  // not owned
    CPoint mBackgroundOffset;
    CKelvoSkinSet mSkins;
    int mFirstTrack;
    uint8_t mArmMask = 0;
    int mGap;
};
