#pragma once

// A scripted alert presenter for tests: records every alert shown and answers from a script
// (the default button once the script is used up). Installed for the life of the object.

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "os/OSAlert.h"

struct ShownAlert {
    std::string message;
    std::string explanation;
    std::string defaultLabel;
    std::string cancelLabel;
    std::string otherLabel;
};

class CScriptedAlerts {
public:
    CScriptedAlerts() {
        OSSetAlertPresenter([this](const OSAlertRequest& request) { return Present(request); });
    }
    ~CScriptedAlerts() { OSSetAlertPresenter({}); }

    void Answer(std::initializer_list<OSAlertItem> items) {
        std::lock_guard<std::mutex> guard(mLock);
        mScript.insert(mScript.end(), items.begin(), items.end());
    }
    // Runs while an alert is on screen (after it was recorded), on the showing thread.
    void WhileShowing(std::function<void(const OSAlertRequest&)> hook) { mHook = std::move(hook); }

    std::vector<ShownAlert> Shown() {
        std::lock_guard<std::mutex> guard(mLock);
        return mShown;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mLock);
        return mShown.size();
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(mLock);
        mShown.clear();
        mScript.clear();
    }

private:
    OSAlertItem Present(const OSAlertRequest& request) {
        OSAlertItem answer = kOSAlertItemDefault;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mShown.push_back({request.message, request.explanation, request.DefaultLabel(),
                              request.CancelLabel(), request.OtherLabel()});
            if (!mScript.empty()) {
                answer = mScript.front();
                mScript.pop_front();
            }
        }
        if (mHook) mHook(request);
        return answer;
    }

    std::mutex mLock;
    std::vector<ShownAlert> mShown;
    std::deque<OSAlertItem> mScript;
    std::function<void(const OSAlertRequest&)> mHook;
};
