/*
 * Turns the alert type into a set of buttons, shows the modal stop alert and translates the
 * pressed item back into a Result.
 */
#include "CKelvoAlert.h"

#include "os/OSAlert.h"

namespace {
constexpr std::string::size_type kMaxAlertText = 254;

std::string Cut(const std::string& text) {
    return text.size() > kMaxAlertText ? text.substr(0, kMaxAlertText) : text;
}
}  // namespace

CKelvoAlert::CKelvoAlert(int type, const std::string& text, const std::string& title)
    : mType(type), mText(text), mTitle(title) {}

int CKelvoAlert::show() const {
    OSAlertRequest request;
    request.message = Cut(mTitle);
    request.explanation = Cut(mText);
    // Types outside 0..3 are not used; they get the single OK button.
    const bool yesNo = (mType == 2 || mType == 3);
    request.defaultButton = yesNo ? OSAlertButton::Custom("Yes") : OSAlertButton::Standard();
    if (mType == 1 || mType == 3) request.cancelButton = OSAlertButton::Standard();
    if (yesNo) request.otherButton = OSAlertButton::Custom("No");

    switch (OSShowStopAlert(request)) {
    case kOSAlertItemCancel: return kResultCancel;
    case kOSAlertItemOther: return kResultNo;
    case kOSAlertItemDefault: break;
    }
    // The default button carries two meanings: for type 3 it is "Yes" and returns 1, for type 1 it
    // is OK and returns 0.
    return yesNo ? kResultYes : kResultOk;
}
