#pragma once

#include <functional>
#include <string>

// The platform's modal stop alert: a main message, an explanation and up to three buttons.
// Nothing here draws: the host installs a presenter that shows the alert and reports the
// button pressed (the bench host on its terminal or window, tests with a scripted answer).

// One button of an alert: absent, the platform's standard label, or a label of its own.
struct OSAlertButton {
    enum Kind { kAbsent, kStandard, kCustom };
    Kind kind = kAbsent;
    std::string label;  // only for kCustom

    static OSAlertButton Absent() { return {}; }
    static OSAlertButton Standard() { return {kStandard, {}}; }
    static OSAlertButton Custom(const std::string& text) { return {kCustom, text}; }
};

// The standard labels of the default and the cancel button.
extern const char* const kOSAlertStandardDefaultLabel;  // "OK"
extern const char* const kOSAlertStandardCancelLabel;   // "Cancel"

struct OSAlertRequest {
    std::string message;      // main message, shown first
    std::string explanation;  // shown below the main message
    OSAlertButton defaultButton = OSAlertButton::Standard();
    OSAlertButton cancelButton;
    OSAlertButton otherButton;

    // The label a presenter shows for a present button (the standard one or its own).
    std::string DefaultLabel() const;
    std::string CancelLabel() const;
    std::string OtherLabel() const;
};

// Which button closed the alert.
enum OSAlertItem : int {
    kOSAlertItemDefault = 1,
    kOSAlertItemCancel = 2,
    kOSAlertItemOther = 3,
};

// Shows the alert and answers the button pressed; must answer a button the request has.
using OSAlertPresenter = std::function<OSAlertItem(const OSAlertRequest&)>;

// Installs the presenter for the whole process (an empty one removes it) and returns the one
// it replaces. Any thread; alerts already showing keep the presenter they started with.
OSAlertPresenter OSSetAlertPresenter(OSAlertPresenter presenter);

// Shows a modal stop alert through the installed presenter and waits for its answer. With no
// presenter installed the alert is printed to stderr and the default button answers. A
// presenter that names a button the alert does not have counts as the default button.
// User-interface thread, or the thread whose allocation failed for the memory alert.
OSAlertItem OSShowStopAlert(const OSAlertRequest& request);

// A presenter for a console host: prints the alert to stdout and answers the default button,
// since nobody is there to click.
OSAlertItem OSConsoleAlertPresenter(const OSAlertRequest& request);
