/*
 * Draws a row of eight two-digit track numbers over a skinned background and passes left clicks to
 * the listener. The setters only store state and mark the control dirty; the pixels change when
 * draw next runs, reading the first track, the arm mask and the background offset together. Skin
 * changes go through the skin set, which gets a callback for putting a bitmap into the view.
 */
#include "CTrackArmDisplay.h"

#include <cmath>
#include <cstring>

#include "gui/CBitmap.h"
#include "gui/CControlListener.h"

CTrackArmDisplay::CTrackArmDisplay(const CRect& size, CControlListener* listener, long tag,
                                   CBitmap* background, const CPoint& backgroundOffset,
                                   CBitmap* unarmedDigits, CBitmap* armedDigits, int digitHeight,
                                   int gap, int firstTrack)
    : CControl(size, listener, tag, background),
      mDigitHeight(digitHeight),
      mArmedDigits(armedDigits),
      mUnarmedDigits(unarmedDigits),
      mBackgroundOffset(backgroundOffset),
      mFirstTrack(firstTrack),
      mGap(gap) {
    mSkins.init(background, backgroundOffset, digitHeight);
}

// The memberwise copy shares the strip bitmaps by pointer, which fits their ownership by the
// editor: neither copy frees them.
CTrackArmDisplay::CTrackArmDisplay(const CTrackArmDisplay& other) = default;

CTrackArmDisplay::~CTrackArmDisplay() = default;

namespace {
// Track numbers have two places; a number outside 0..99 shows as the nearest one inside, so
// that no digit is ever taken from outside the strip.
int ClampToTwoDigits(int number) { return number < 0 ? 0 : (number > 99 ? 99 : number); }
}  // namespace

void CTrackArmDisplay::draw(CDrawContext* context) {
    setDirty(false);
    drawBackgroundFrom(context, mBackgroundOffset);

    // Both strips share the armed strip's width.
    const CCoord digitWidth = mArmedDigits ? mArmedDigits->getWidth() : 0;
    const CCoord height = mDigitHeight;
    // Only offset() moves this rectangle, so its size stays fixed and each track starts two digit
    // widths plus the gap after the last. With digits 10 wide and a gap of 6, tracks start 8, 34
    // and 60 from the left edge.
    CRect digit(mSize.left + 8, mSize.top, mSize.left + 8 + digitWidth + 4, mSize.top + height);
    for (int i = 0; i < kTracksPerRow; ++i) {
        // Clamped per track, not per row: a first track of 95 shows 95 to 98, then 99 in the last
        // four places.
        const int number = ClampToTwoDigits(mFirstTrack + i);
        if (i > 0) digit.offset(digitWidth + mGap, 0);
        // Bit 0 belongs to the first track of the row, so mask 0x05 arms the first and third. A
        // null strip skips the drawing, but the rectangle still advances and later tracks keep
        // their places.
        CBitmap* strip = (mArmMask >> i) & 1 ? mArmedDigits : mUnarmedDigits;
        const int tens = static_cast<int>(std::floor(number * 0.1));
        if (strip) strip->drawTransparent(context, digit, CPoint(0, tens * height));
        digit.offset(digitWidth, 0);
        if (strip) strip->drawTransparent(context, digit, CPoint(0, (number % 10) * height));
    }
}

// A left click tells the editor which row was clicked (by the tag); nothing else follows.
CMouseEventResult CTrackArmDisplay::onMouseDown(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    if (mListener) mListener->valueChanged(this);
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTrackArmDisplay::setBackground(CBitmap* background) {
    if (mSkins.setMain(background)) setDirty(true);
}

void CTrackArmDisplay::setSkin(int index, CBitmap* bitmap, CPoint offset, int imageHeight) {
    if (mSkins.set(index, bitmap, offset, imageHeight)) setDirty(true);
}

void CTrackArmDisplay::selectSkin(int index) {
    // The qualified call matters: plain setBackground would reach the override above, which writes
    // to the skin set instead of changing the view's bitmap.
    mSkins.select(index, *this, mBackgroundOffset,
                  [this](CBitmap* bitmap) { CView::setBackground(bitmap); });
}

void CTrackArmDisplay::setFirstTrack(int firstTrack) {
    if (firstTrack == mFirstTrack) return;
    mFirstTrack = firstTrack;
    setDirty(true);
}

void CTrackArmDisplay::setArmMask(uint8_t mask) {
    if (mask == mArmMask) return;
    mArmMask = mask;
    setDirty(true);
}

bool CTrackArmDisplay::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CTrackArmDisplay") == 0 ||
                    std::strcmp(name, "CControl") == 0 || std::strcmp(name, "CView") == 0);
}

CView* CTrackArmDisplay::newCopy() const { return new CTrackArmDisplay(*this); }
