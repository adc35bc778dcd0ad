#pragma once

#include <string>

#include "sdk/CPluginControl.h"

// The kit's default texts of an on/off control.
constexpr const char kKitDefaultOnText[] = "on";
constexpr const char kKitDefaultOffText[] = "off";

// An on/off control: value 1 on, 0 off.
class CPluginControl_OnOff : public CPluginControl {
public:
    CPluginControl_OnOff(OSType controlId, const char* names, bool defaultOn, bool automatable,
                         const char* onText = kKitDefaultOnText,
                         const char* offText = kKitDefaultOffText);

    std::string GetValueString(long value) const override;  // on for value > 0
    const std::string& GetOnText() const { return mOnText; }
    const std::string& GetOffText() const { return mOffText; }

private:
    std::string mOnText;
    std::string mOffText;
};
