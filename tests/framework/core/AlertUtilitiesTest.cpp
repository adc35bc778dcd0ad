// The alert's buttons and results, the 254-character cut, the presenter fallback and the
// tick arithmetic of KelvoDelay.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "CKelvoAlert.h"
#include "KelvoUtilities.h"
#include "ScriptedAlerts.h"
#include "os/OSDelay.h"

namespace {

// Labels are compared with the ones handed to the presenter, so a button the alert lacks has to
// arrive there as an empty string.
struct ButtonCase {
    int type;
    const char* defaultLabel;
    const char* cancelLabel;  // "" when the alert has none
    const char* otherLabel;
};

TEST(Alert, EachTypeShowsItsButtons) {
    const ButtonCase cases[] = {
        {0, "OK", "", ""},
        {1, "OK", "Cancel", ""},
        {2, "Yes", "", "No"},
        {3, "Yes", "Cancel", "No"},
    };
    for (const ButtonCase& c : cases) {
        // Made before the alert is shown and anew for each type, so the count of 1 and entry 0
        // below belong to this row alone.
        CScriptedAlerts alerts;
        CKelvoAlert(c.type, "text", "title").show();
        ASSERT_EQ(alerts.Count(), 1u);
        const ShownAlert shown = alerts.Shown()[0];
        // The constructor takes the text before the title, and it is the title that becomes the
        // message line while the text becomes the explanation.
        EXPECT_EQ(shown.message, "title") << "type " << c.type;
        EXPECT_EQ(shown.explanation, "text") << "type " << c.type;
        EXPECT_EQ(shown.defaultLabel, c.defaultLabel) << "type " << c.type;
        EXPECT_EQ(shown.cancelLabel, c.cancelLabel) << "type " << c.type;
        EXPECT_EQ(shown.otherLabel, c.otherLabel) << "type " << c.type;
    }
}

struct ResultCase {
    int type;
    OSAlertItem pressed;
    int result;
};

TEST(Alert, ButtonPressedGivesItsResult) {
    const ResultCase cases[] = {
        {0, kOSAlertItemDefault, CKelvoAlert::kResultOk},
        {1, kOSAlertItemDefault, CKelvoAlert::kResultOk},
        {1, kOSAlertItemCancel, CKelvoAlert::kResultCancel},
        {2, kOSAlertItemDefault, CKelvoAlert::kResultYes},
        {2, kOSAlertItemOther, CKelvoAlert::kResultNo},
        {3, kOSAlertItemDefault, CKelvoAlert::kResultYes},
        {3, kOSAlertItemOther, CKelvoAlert::kResultNo},
        {3, kOSAlertItemCancel, CKelvoAlert::kResultCancel},
        // An answer naming a button the alert lacks counts as its default button.
        {0, kOSAlertItemCancel, CKelvoAlert::kResultOk},
        {2, kOSAlertItemCancel, CKelvoAlert::kResultYes},
    };
    for (const ResultCase& c : cases) {
        CScriptedAlerts alerts;
        // The answer has to be scripted before show(), which returns only once a button has been
        // chosen.
        alerts.Answer({c.pressed});
        // The same button gives different results by type: the default button is kResultOk for
        // types 0 and 1 but kResultYes for types 2 and 3.
        EXPECT_EQ(CKelvoAlert(c.type, "t", "m").show(), c.result)
            << "type " << c.type << " button " << c.pressed;
    }
}

TEST(Alert, TitleAndTextAreCutTo254Characters) {
    // Lengths on both sides of the limit: 253 and 254 pass whole, 255 loses one character, 300
    // loses 46, and 0 checks that empty strings pass through.
    const size_t lengths[] = {0, 253, 254, 255, 300};
    for (size_t length : lengths) {
        std::string title(length, 'T');
        std::string text(length, 'x');
        // A different first character shows that the cut takes the end and not the front. An empty
        // text has no character to replace, hence the guard.
        if (length > 0) text[0] = 'a';
        CScriptedAlerts alerts;
        CKelvoAlert(0, text, title).show();
        const ShownAlert shown = alerts.Shown().at(0);
        const size_t expected = length < 254 ? length : 254;
        EXPECT_EQ(shown.message, title.substr(0, expected)) << length;
        EXPECT_EQ(shown.explanation, text.substr(0, expected)) << length;
    }
}

TEST(Alert, WithoutPresenterPrintsAndAnswersTheDefault) {
    // An empty function removes the presenter, which sends show() down its fallback path.
    OSSetAlertPresenter({});
    testing::internal::CaptureStderr();
    const int result = CKelvoAlert(3, "the explanation", "the message").show();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, CKelvoAlert::kResultYes);
    EXPECT_NE(printed.find("the message"), std::string::npos);
    EXPECT_NE(printed.find("the explanation"), std::string::npos);
}

TEST(Alert, InstallingAPresenterReturnsTheOneItReplaces) {
    // Starts with no presenter installed, so that the first installation below has nothing to hand
    // back.
    OSSetAlertPresenter({});
    int calls = 0;
    OSAlertPresenter first = [&calls](const OSAlertRequest&) {
        ++calls;
        return kOSAlertItemCancel;
    };
    EXPECT_FALSE(OSSetAlertPresenter(first));
    // Hands back the presenter and also uninstalls it, which matters because it refers to the
    // local counter.
    OSAlertPresenter previous = OSSetAlertPresenter({});
    ASSERT_TRUE(previous);
    // Functions cannot be compared for equality, so the returned one is called: its answer and the
    // count of 1 identify it.
    EXPECT_EQ(previous(OSAlertRequest{}), kOSAlertItemCancel);
    EXPECT_EQ(calls, 1);
}

std::atomic<uint32_t> gTicksWaited{0};
std::atomic<int> gWaits{0};
// Stands in for the real wait, recording the ticks requested so that the test does not sleep.
void CountTicks(uint32_t ticks) {
    gTicksWaited += ticks;
    ++gWaits;
}

TEST(Delay, MillisecondsBecomeWholeTicks) {
    struct Case {
        unsigned milliseconds;
        uint32_t ticks;
    };
    // Ticks are milliseconds * 60 / 1000, rounded down: 16 ms is 0.96 and gives 0, 17 ms is 1.02
    // and gives 1, 1016 ms is 60.96 and gives 60.
    const Case cases[] = {{0, 0}, {1, 0}, {16, 0}, {17, 1}, {33, 1}, {34, 2},
                          {1000, 60}, {1016, 60}, {1017, 61}};
    OSTickWaiter previous = OSSetTickWaiter(CountTicks);
    for (const Case& c : cases) {
        gTicksWaited = 0;
        gWaits = 0;
        KelvoDelay(c.milliseconds);
        EXPECT_EQ(gTicksWaited.load(), c.ticks) << c.milliseconds << " ms";
        // A delay shorter than one tick must not call the waiter at all, and a longer one calls it
        // once with the whole count.
        EXPECT_EQ(gWaits.load(), c.ticks == 0 ? 0 : 1) << c.milliseconds << " ms";
    }
    OSSetTickWaiter(previous);
}

TEST(Utilities, TracesDoNothing) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Both streams are already captured here, so output on either would fail the checks below.
    KelvoTrace("Mouse Click on Control ID: %d\n", 7);
    KelvoTraceString("MIDI Message Sent: F0 F7");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
