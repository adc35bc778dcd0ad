// The alert stand-in's presenter contract, the tick wait and the main-thread test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "os/OSAlert.h"
#include "os/OSDelay.h"
#include "os/OSThread.h"

namespace {

TEST(OSAlert, LabelsAreStandardOrTheirOwn) {
    OSAlertRequest request;
    EXPECT_EQ(request.DefaultLabel(), "OK");  // a request starts with the standard OK only
    EXPECT_EQ(request.CancelLabel(), "");
    request.cancelButton = OSAlertButton::Standard();
    request.otherButton = OSAlertButton::Custom("Don't Save");
    EXPECT_EQ(request.CancelLabel(), "Cancel");
    EXPECT_EQ(request.OtherLabel(), "Don't Save");
    request.defaultButton = OSAlertButton::Custom("Save");
    EXPECT_EQ(request.DefaultLabel(), "Save");
}

// An answer that names a button the request lacks, or no button at all, such as 42, is reported as
// the default item. With no cancel button, a presenter that answers Cancel yields Default.
TEST(OSAlert, PresenterAnswersAreCheckedAgainstTheButtons) {
    struct Case {
        bool hasCancel;
        bool hasOther;
        OSAlertItem pressed;
        OSAlertItem reported;
    };
    const Case cases[] = {
        {true, true, kOSAlertItemCancel, kOSAlertItemCancel},
        {true, true, kOSAlertItemOther, kOSAlertItemOther},
        {false, true, kOSAlertItemCancel, kOSAlertItemDefault},
        {true, false, kOSAlertItemOther, kOSAlertItemDefault},
        {false, false, OSAlertItem(42), kOSAlertItemDefault},
    };
    for (const Case& c : cases) {
        OSSetAlertPresenter([&c](const OSAlertRequest&) { return c.pressed; });
        OSAlertRequest request;
        if (c.hasCancel) request.cancelButton = OSAlertButton::Standard();
        if (c.hasOther) request.otherButton = OSAlertButton::Custom("No");
        EXPECT_EQ(OSShowStopAlert(request), c.reported) << c.pressed;
    }
    // The last presenter still refers to a row of the local table, so it has to go before the test
    // returns.
    OSSetAlertPresenter({});
}

TEST(OSAlert, ConsolePresenterPrintsAndAnswersTheDefault) {
    OSSetAlertPresenter(OSConsoleAlertPresenter);
    OSAlertRequest request;
    request.message = "Fatal Error";
    request.explanation = "Not enough memory for this operation";
    testing::internal::CaptureStdout();
    EXPECT_EQ(OSShowStopAlert(request), kOSAlertItemDefault);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Fatal Error"), std::string::npos);
    EXPECT_NE(printed.find("Not enough memory for this operation"), std::string::npos);
    EXPECT_NE(printed.find("OK"), std::string::npos);
    OSSetAlertPresenter({});
}

// The presenter spins on the ui thread until this thread has swapped it out, so the replacement
// happens while the old callable is still running. The running alert must still return Other, and
// OSSetAlertPresenter must not wait for it to finish, or both threads would wait for each other.
TEST(OSAlert, PresenterMayBeReplacedWhileAnAlertShows) {
    std::atomic<bool> showing{false}, replaced{false};
    OSSetAlertPresenter([&](const OSAlertRequest&) {
        showing = true;
        while (!replaced) std::this_thread::yield();
        return kOSAlertItemOther;
    });
    std::thread ui([] {
        OSAlertRequest request;
        request.otherButton = OSAlertButton::Custom("No");
        EXPECT_EQ(OSShowStopAlert(request), kOSAlertItemOther);
    });
    while (!showing) std::this_thread::yield();
    OSSetAlertPresenter({});
    replaced = true;
    ui.join();
}

// Takes the place of the real wait and adds up the ticks it is handed, so the test can check them
// without spending the time.
std::atomic<uint32_t> gTicks{0};
void Record(uint32_t ticks) { gTicks += ticks; }

TEST(OSDelay, WaitsTheTicksAskedForAndNoneForZero) {
    OSTickWaiter previous = OSSetTickWaiter(Record);
    gTicks = 0;
    OSDelay(0);
    EXPECT_EQ(gTicks.load(), 0u);
    OSDelay(60);
    EXPECT_EQ(gTicks.load(), 60u);
    // Puts the earlier waiter back and at the same time checks that the setter returns the one it
    // replaces.
    EXPECT_EQ(OSSetTickWaiter(previous), &Record);
}

TEST(OSThread, MainThreadIsTheFirstUntilTheHostNamesAnother) {
    EXPECT_TRUE(OSIsMainThread());
    // Starts as true, so a thread that never stored its answer would fail the check.
    bool onOther = true;
    std::thread([&onOther] { onOther = OSIsMainThread(); }).join();
    EXPECT_FALSE(onOther);

    bool afterNaming = false;
    // Naming moves the role: the new thread becomes the main thread and the first one stops being
    // it. The first thread must name itself again at the end, or the role would stay with a thread
    // that has ended.
    std::thread([&afterNaming] {
        OSSetMainThread();
        afterNaming = OSIsMainThread();
    }).join();
    EXPECT_TRUE(afterNaming);
    EXPECT_FALSE(OSIsMainThread());
    OSSetMainThread();
    EXPECT_TRUE(OSIsMainThread());
}

}  // namespace
