#include "CKelvoMovieBitmap.h"

#include <cstring>

#include "gui/CControlListener.h"

CKelvoMovieBitmap::CKelvoMovieBitmap(const CRect& size, CControlListener* listener, long tag,
                                     long frameCount, long heightOfOneImage, CBitmap* background,
                                     const CPoint& offset, bool rightButtonAsLeft)
    : CMovieBitmap(size, listener, tag, frameCount, heightOfOneImage, background, offset),
      mRightButtonAsLeft(rightButtonAsLeft) {
    mSkins.init(background, CPoint(0, 0), static_cast<int>(heightOfOneImage));
}

CKelvoMovieBitmap::CKelvoMovieBitmap(const CKelvoMovieBitmap& other) = default;

CKelvoMovieBitmap::~CKelvoMovieBitmap() = default;

// The product in single precision and the half added in double precision, so that halves
// round up: with 3 frames 0.25 shows frame 1 and 0.75 frame 2. A value above 1 is kept as 1.
long CKelvoMovieBitmap::getFrameIndex() {
    if (mValue > 1.f) mValue = 1.f;
    if (!(mValue > 0.f)) return 0;
    const float product = static_cast<float>(mFrameCount - 1) * mValue;
    return static_cast<long>(static_cast<double>(product) + 0.5);
}

void CKelvoMovieBitmap::draw(CDrawContext* context) {
    CPoint where = mOffset;
    where.y += getFrameIndex() * mHeightOfOneImage;
    drawBackgroundFrom(context, where);
    setDirty(false);
}

CMouseEventResult CKelvoMovieBitmap::onMouseDown(CPoint& where, const long& buttons) {
    if (buttons == (kLButton | kControl)) {
        // Control-click resets; the listener hears of it only when the value really changed
        // since the control was last drawn.
        setValue(0.f);
        if (isDirty() && mListener) mListener->valueChanged(this);
    } else if ((buttons & kLButton) || (mRightButtonAsLeft && (buttons & kRButton))) {
        if (mListener) mListener->valueChanged(this);
    }
    beginEdit();
    return onMouseMoved(where, buttons);
}

CMouseEventResult CKelvoMovieBitmap::onMouseUp(CPoint&, const long&) {
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CKelvoMovieBitmap::onMouseMoved(CPoint&, const long&) {
    return kMouseEventHandled;
}

void CKelvoMovieBitmap::setBackground(CBitmap* background) {
    if (mSkins.setMain(background)) setDirty(true);
}

void CKelvoMovieBitmap::setSkin(int index, CBitmap* bitmap, int imageHeight) {
    if (mSkins.set(index, bitmap, CPoint(0, 0), imageHeight)) setDirty(true);
}

bool CKelvoMovieBitmap::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CKelvoMovieBitmap") == 0 ||
                    std::strcmp(name, "CControl") == 0 || std::strcmp(name, "CView") == 0);
}

CView* CKelvoMovieBitmap::newCopy() const { return new CKelvoMovieBitmap(*this); }
