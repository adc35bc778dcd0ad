#include "CTimeDisplay.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "gui/CBitmap.h"

CTimeDisplay::CTimeDisplay(const CRect& size, CControlListener* listener, long tag,
                           CBitmap* background, const CPoint& backgroundOffset, CBitmap* digits,
                           CBitmap* separator, CBitmap* warningDigits,
                           CBitmap* warningSeparator, int digitHeight)
    : CControl(size, listener, tag, background),
      mDigitHeight(digitHeight),
      mDigits(digits),
      mSeparator(separator),
      mWarningDigits(warningDigits),
      mWarningSeparator(warningSeparator),
      mBackgroundOffset(backgroundOffset) {}

CTimeDisplay::CTimeDisplay(const CTimeDisplay& other) = default;

CTimeDisplay::~CTimeDisplay() = default;

bool CTimeDisplay::isWarning() const {
    // In 64 bits: a clock value far out of range must not overflow the comparison.
    return int64_t{mMinutes} * 60 + mSeconds <= int64_t{mWarningThreshold} * 60;
}

namespace {
// Each of minutes and seconds has two places. The unit's clock can report values outside
// 0..99 (a negative minute count, for one): they show as the nearest value inside, 0 or 99,
// so that no digit is ever taken from outside the strip.
int TwoPlaces(int value) { return value < 0 ? 0 : (value > 99 ? 99 : value); }
}  // namespace

void CTimeDisplay::draw(CDrawContext* context) {
    setDirty(false);
    drawBackgroundFrom(context, mBackgroundOffset);

    const bool warning = isWarning();
    CBitmap* digits = warning ? mWarningDigits : mDigits;
    CBitmap* separator = warning ? mWarningSeparator : mSeparator;
    const CCoord digitWidth = digits ? digits->getWidth() : 0;
    const CCoord separatorWidth = separator ? separator->getWidth() : 0;
    const CCoord height = mDigitHeight;
    auto drawDigit = [&](const CRect& place, int digit) {
        if (digits) digits->drawTransparent(context, place, CPoint(0, digit * height));
    };
    const int minutes = TwoPlaces(mMinutes);
    const int seconds = TwoPlaces(mSeconds);

    CRect place(mSize.left, mSize.top, mSize.left + digitWidth, mSize.top + height);
    // The tens of minutes stay empty below ten minutes.
    if (minutes > 9) drawDigit(place, static_cast<int>(std::floor(minutes * 0.1)));
    place.offset(digitWidth, 0);
    drawDigit(place, minutes % 10);
    place.offset(digitWidth, 0);
    if (separator) {
        CRect separatorPlace(place.left, place.top, place.left + separatorWidth, place.bottom);
        separator->drawTransparent(context, separatorPlace, CPoint(0, 0));
    }
    place.offset(separatorWidth, 0);
    drawDigit(place, static_cast<int>(std::floor(seconds * 0.1)));
    place.offset(digitWidth, 0);
    drawDigit(place, seconds % 10);
}

bool CTimeDisplay::isTypeOf(const char* name) const {
    return name && (std::strcmp(name, "CTimeDisplay") == 0 || std::strcmp(name, "CControl") == 0 ||
                    std::strcmp(name, "CView") == 0);
}

CView* CTimeDisplay::newCopy() const { return new CTimeDisplay(*this); }
