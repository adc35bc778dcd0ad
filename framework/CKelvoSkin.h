#pragma once

#include "gui/CBitmap.h"
#include "gui/CPoint.h"
#include "gui/CView.h"

// One of the alternative looks of a skinned control: the bitmap (not owned, the editor owns
// it), the point of it drawn at the control's top-left corner, and the distance between its
// stacked images.
struct CKelvoSkin {
    CBitmap* bitmap = nullptr;
    CPoint offset;
    int imageHeight = 0;
};

// The three skins of a skinned control and which one it shows. Skin 0 is the control's main
// bitmap. The control keeps its own drawing state (the toolkit's background and its offset);
// this class decides what changes. User-interface thread.
class CKelvoSkinSet {
public:
    static constexpr int kSkinCount = 3;

    void clear() {
        for (auto& skin : mSkins) skin = CKelvoSkin();
        mCurrent = 0;
    }
    // After construction: every skin empty except skin 0, which is current.
    void init(CBitmap* bitmap, const CPoint& offset, int imageHeight) {
        clear();
        mSkins[0] = CKelvoSkin{bitmap, offset, imageHeight};
    }
    const CKelvoSkin& get(int index) const { return mSkins[valid(index) ? index : 0]; }
    const CKelvoSkin& current() const { return mSkins[mCurrent]; }
    int currentIndex() const { return mCurrent; }
    static bool valid(int index) { return index >= 0 && index < kSkinCount; }

    // Fills skin index. An equal bitmap and offset change nothing (the image height is not
    // compared). True when the control must be redrawn (the skin it shows changed).
    bool set(int index, CBitmap* bitmap, const CPoint& offset, int imageHeight) {
        if (!valid(index)) return false;
        CKelvoSkin& skin = mSkins[index];
        if (skin.bitmap == bitmap && skin.offset == offset) return false;
        skin.bitmap = bitmap;
        skin.offset = offset;
        skin.imageHeight = imageHeight;
        return index == mCurrent;
    }

    // The control's setBackground: writes skin 0 with offset (0, 0) and image height 0, and
    // leaves the toolkit's background as it is. True when the control must be redrawn.
    bool setMain(CBitmap* bitmap) {
        if (mSkins[0].bitmap == bitmap && mSkins[0].offset == CPoint(0, 0)) return false;
        mSkins[0] = CKelvoSkin{bitmap, CPoint(0, 0), 0};
        return mCurrent == 0;
    }

    // Shows skin index on control. controlOffset is the control's own offset (the point of
    // its background it draws from); setBaseBackground(bitmap) is the toolkit's own
    // setBackground on the control, not the skin-writing override.
    template <class SetBaseBackground>
    void select(int index, CView& control, CPoint& controlOffset,
                SetBaseBackground setBaseBackground) {
        if (!valid(index) || index == mCurrent) return;
        const CKelvoSkin& skin = mSkins[index];
        if (skin.bitmap == control.getBackground() && skin.offset == controlOffset) {
            mCurrent = index;
            return;
        }
        setBaseBackground(skin.bitmap);
        controlOffset = skin.offset;
        control.setDirty(true);
        mCurrent = index;
    }

private:
    CKelvoSkin mSkins[kSkinCount];
    int mCurrent = 0;
};
