#pragma once

#include <atomic>
#include <string>

#include "os/OSTypes.h"

// A control the host can show, automate and save in the session ('elck'). Values are whole
// numbers within the control's range.
class CPluginControl {
public:
    // names: from the longest to the shortest, separated by line feeds.
    CPluginControl(OSType controlId, const char* names, long minValue, long maxValue,
                   long defaultValue, bool automatable);
    virtual ~CPluginControl() = default;
    CPluginControl(const CPluginControl&) = delete;
    CPluginControl& operator=(const CPluginControl&) = delete;

    OSType GetId() const { return mId; }
    const std::string& GetNames() const { return mNames; }
    std::string GetName(int which) const;  // 0 the longest; the last one past the end
    long GetMin() const { return mMin; }
    long GetMax() const { return mMax; }
    long GetDefaultValue() const { return mDefault; }
    bool IsAutomatable() const { return mAutomatable; }

    // Any thread, lock-free.
    long GetValue() const noexcept { return mValue.load(std::memory_order_relaxed); }
    void SetValue(long value) noexcept;  // limited to min..max

    // The text the host shows for a value (user-interface thread).
    virtual std::string GetValueString(long value) const;

private:
    OSType mId;
    std::string mNames;
    long mMin;
    long mMax;
    long mDefault;
    bool mAutomatable;
    std::atomic<long> mValue;
};
