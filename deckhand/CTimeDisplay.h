#pragma once

#include "gui/CControl.h"

// The tape clock as M M : S S, drawn from digit strips; at or below the warning threshold
// (in minutes) it switches to the warning strips. The editor sets the threshold, minutes
// and seconds directly and marks the control dirty. User-interface thread.
class CTimeDisplay : public CControl {
public:
    CTimeDisplay(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                 const CPoint& backgroundOffset, CBitmap* digits, CBitmap* separator,
                 CBitmap* warningDigits, CBitmap* warningSeparator, int digitHeight);
    CTimeDisplay(const CTimeDisplay& other);
    ~CTimeDisplay() override;

    void draw(CDrawContext* context) override;
    bool isTypeOf(const char* name) const override;  // "CTimeDisplay", "CControl", "CView"
    CView* newCopy() const override;

    void setWarningThreshold(int minutes) { mWarningThreshold = minutes; }
    int getWarningThreshold() const { return mWarningThreshold; }
    void setMinutes(int minutes) { mMinutes = minutes; }
    int getMinutes() const { return mMinutes; }
    void setSeconds(int seconds) { mSeconds = seconds; }
    int getSeconds() const { return mSeconds; }

    bool isWarning() const;  // minutes x 60 + seconds at or below threshold x 60
    // Minutes or seconds outside 0..99 show as the nearest value inside (0 or 99); the
    // warning state follows the values as they are.

private:
    int mDigitHeight;
    CBitmap* mDigits;  // the four strips are the editor's
    CBitmap* mSeparator;
    CBitmap* mWarningDigits;
    CBitmap* mWarningSeparator;
    int mWarningThreshold = 0;
    int mMinutes = 0;
    int mSeconds = 0;
    CPoint mBackgroundOffset;
};
