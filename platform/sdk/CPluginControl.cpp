/*
 * Keeps a control's value inside its range and turns names and values into the text the host
 * shows. Changes go through SetValue, which limits the value before a single atomic store, so a
 * reader on another thread does not meet an unlimited one.
 */
#include "sdk/CPluginControl.h"

#include "sdk/CPluginControl_OnOff.h"

CPluginControl::CPluginControl(OSType controlId, const char* names, long minValue,
                               long maxValue, long defaultValue, bool automatable)
    : mId(controlId),
      mNames(names ? names : ""),
      mMin(minValue),
      mMax(maxValue < minValue ? minValue : maxValue),
      mDefault(defaultValue),
      mAutomatable(automatable),
      mValue(0) {
    // Limits the default and reads it back so that value and default agree: with range 0..10 and
    // default 15, both become 10.
    SetValue(defaultValue);
    mDefault = GetValue();
}

std::string CPluginControl::GetName(int which) const {
    size_t start = 0;
    // With the names Gain, Gn and G, which 1 starts at offset 5 and gives Gn; which 5 runs out of
    // line feeds and gives G.
    for (int i = 0; i < which; ++i) {
        const size_t next = mNames.find('\n', start);
        if (next == std::string::npos) {
            break;  // past the end: the shortest name
        }
        start = next + 1;
    }
    const size_t end = mNames.find('\n', start);
    return mNames.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CPluginControl::SetValue(long value) noexcept {
    if (value < mMin) {
        value = mMin;
    } else if (value > mMax) {
        value = mMax;
    }
    mValue.store(value, std::memory_order_relaxed);
}

std::string CPluginControl::GetValueString(long value) const { return std::to_string(value); }

CPluginControl_OnOff::CPluginControl_OnOff(OSType controlId, const char* names, bool defaultOn,
                                           bool automatable, const char* onText,
                                           const char* offText)
    : CPluginControl(controlId, names, 0, 1, defaultOn ? 1 : 0, automatable),
      mOnText(onText ? onText : kKitDefaultOnText),
      mOffText(offText ? offText : kKitDefaultOffText) {}

std::string CPluginControl_OnOff::GetValueString(long value) const {
    return value > 0 ? mOnText : mOffText;
}
