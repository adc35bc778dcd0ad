/*
 * Passes a stop alert to the installed presenter, and answers the default button when there is
 * none or when its answer names an absent button. The presenter is the one shared state:
 * OSSetAlertPresenter swaps it and OSShowStopAlert takes a reference, both under the lock, but the
 * presenter itself runs outside it.
 */
#include "os/OSAlert.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

const char* const kOSAlertStandardDefaultLabel = "OK";
const char* const kOSAlertStandardCancelLabel = "Cancel";

namespace {

std::mutex gPresenterLock;
// Shared so that an alert in progress keeps its presenter while another is installed.
std::shared_ptr<OSAlertPresenter> gPresenter;

std::string LabelOf(const OSAlertButton& button, const char* standard) {
    switch (button.kind) {
    case OSAlertButton::kStandard: return standard;
    case OSAlertButton::kCustom: return button.label;
    case OSAlertButton::kAbsent: break;
    }
    return {};
}

// Empty labels are left out: a standard default and a custom Quit as cancel print OK | Quit -> OK.
void PrintAlert(std::FILE* out, const OSAlertRequest& request) {
    std::fprintf(out, "[alert] %s\n", request.message.c_str());
    if (!request.explanation.empty()) std::fprintf(out, "[alert]   %s\n", request.explanation.c_str());
    std::string buttons;
    for (const std::string& label :
         {request.DefaultLabel(), request.CancelLabel(), request.OtherLabel()}) {
        if (label.empty()) continue;
        if (!buttons.empty()) buttons += " | ";
        buttons += label;
    }
    std::fprintf(out, "[alert]   buttons: %s -> %s\n", buttons.c_str(),
                 request.DefaultLabel().c_str());
    std::fflush(out);
}

// Goes by kind, not by label. A value outside the enum gives false.
bool HasButton(const OSAlertRequest& request, OSAlertItem item) {
    switch (item) {
    case kOSAlertItemDefault: return request.defaultButton.kind != OSAlertButton::kAbsent;
    case kOSAlertItemCancel: return request.cancelButton.kind != OSAlertButton::kAbsent;
    case kOSAlertItemOther: return request.otherButton.kind != OSAlertButton::kAbsent;
    }
    return false;
}

}  // namespace

std::string OSAlertRequest::DefaultLabel() const {
    return LabelOf(defaultButton, kOSAlertStandardDefaultLabel);
}
std::string OSAlertRequest::CancelLabel() const {
    return LabelOf(cancelButton, kOSAlertStandardCancelLabel);
}
std::string OSAlertRequest::OtherLabel() const { return LabelOf(otherButton, ""); }

OSAlertPresenter OSSetAlertPresenter(OSAlertPresenter presenter) {
    std::shared_ptr<OSAlertPresenter> next;
    // An empty presenter becomes a null pointer, so OSShowStopAlert needs one test for none
    // installed.
    if (presenter) next = std::make_shared<OSAlertPresenter>(std::move(presenter));
    std::shared_ptr<OSAlertPresenter> previous;
    {
        std::lock_guard<std::mutex> guard(gPresenterLock);
        previous = std::exchange(gPresenter, std::move(next));
    }
    // A copy, since an alert in progress may still be using the old one.
    return previous ? *previous : OSAlertPresenter();
}

OSAlertItem OSShowStopAlert(const OSAlertRequest& request) {
    std::shared_ptr<OSAlertPresenter> presenter;
    {
        // Held just for the pointer copy: the alert can stay up long, and a presenter that called
        // OSSetAlertPresenter would deadlock on this mutex.
        std::lock_guard<std::mutex> guard(gPresenterLock);
        presenter = gPresenter;
    }
    if (!presenter) {
        PrintAlert(stderr, request);
        return kOSAlertItemDefault;
    }
    OSAlertItem item = (*presenter)(request);
    return HasButton(request, item) ? item : kOSAlertItemDefault;
}

OSAlertItem OSConsoleAlertPresenter(const OSAlertRequest& request) {
    PrintAlert(stdout, request);
    return kOSAlertItemDefault;
}
