// The message log: categories, the order of alerts, and texts added while alerts are shown.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "CKelvoMessageLog.h"
#include "ScriptedAlerts.h"

namespace {

class MessageLog : public testing::Test {
protected:
    // Two enabled categories make 0 and 1 the valid numbers; 2 is the first one out of range.
    void SetUp() override {
        mLog.SetTitle("Deckhand");
        ASSERT_EQ(mLog.SetCategories(2, true), 0);
    }

    std::vector<std::string> ShownTexts() {
        std::vector<std::string> texts;
        for (const ShownAlert& shown : mAlerts.Shown()) texts.push_back(shown.explanation);
        return texts;
    }

    CScriptedAlerts mAlerts;
    CKelvoMessageLog mLog;
};

TEST_F(MessageLog, CategoriesDecideWhatIsKept) {
    struct Case {
        unsigned category;
        int result;
        bool shown;
    };
    // A disabled category is not an error: Add returns 0 for category 0 and drops the text.
    // Categories 2 and ~0u do not exist, so Add returns 1.
    mLog.SetCategoryEnabled(0, false);
    const Case cases[] = {{1, 0, true}, {0, 0, false}, {2, 1, false}, {~0u, 1, false}};
    for (const Case& c : cases) {
        mAlerts.Reset();
        EXPECT_EQ(mLog.Add(c.category, "MIDI error"), c.result) << c.category;
        EXPECT_EQ(mLog.ShowPending(), 0);
        EXPECT_EQ(mAlerts.Count(), c.shown ? 1u : 0u) << c.category;
    }
}

TEST_F(MessageLog, ShowsEachTextUnderTheTitleInTheOrderAdded) {
    mAlerts.Answer({kOSAlertItemDefault});
    mLog.Add(1, "first");
    mLog.Add(0, "second");
    mLog.Add(1, std::string(300, 'x'));
    EXPECT_EQ(mLog.ShowPending(), 0);

    const std::vector<ShownAlert> shown = mAlerts.Shown();
    ASSERT_EQ(shown.size(), 3u);
    for (const ShownAlert& alert : shown) {
        EXPECT_EQ(alert.message, "Deckhand");
        EXPECT_EQ(alert.defaultLabel, "OK");
        EXPECT_EQ(alert.cancelLabel, "");
    }
    EXPECT_EQ(shown[0].explanation, "first");
    EXPECT_EQ(shown[1].explanation, "second");
    EXPECT_EQ(shown[2].explanation, std::string(254, 'x'));  // the log kept it whole

    // Showing a text removes it from the log, so a second call has nothing left and still returns
    // 0.
    mAlerts.Reset();
    EXPECT_EQ(mLog.ShowPending(), 0);
    EXPECT_EQ(mAlerts.Count(), 0u);
}

TEST_F(MessageLog, LogWithoutCategoriesRefusesEverything) {
    // SetCategories is not called on this log, so even category 0 is out of range. Showing an
    // empty log is still a success.
    CKelvoMessageLog empty;
    EXPECT_EQ(empty.Add(0, "text"), 1);
    EXPECT_EQ(empty.SetCategoryEnabled(0, true), 1);
    EXPECT_EQ(empty.ShowPending(), 0);
    EXPECT_EQ(mAlerts.Count(), 0u);
}

// The MIDI receive thread logs an error while the user-interface thread has an alert up:
// the Add must neither wait for the alert nor join the list being shown.
TEST_F(MessageLog, TextAddedWhileAlertsShowWaitsForTheNextCall) {
    // The callback runs for each alert, and this flag limits it to one added text.
    bool added = false;
    mAlerts.WhileShowing([this, &added](const OSAlertRequest& request) {
        if (added) return;
        added = true;
        // Add runs on another thread, as in real use, and the bounded wait turns an Add blocked by
        // the alert into a recorded failure.
        auto other = std::async(std::launch::async, [this] { return mLog.Add(1, "late"); });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready)
            << "Add waited for the alert";
        EXPECT_EQ(other.get(), 0);
    });
    mLog.Add(1, "early 1");
    mLog.Add(1, "early 2");
    EXPECT_EQ(mLog.ShowPending(), 0);
    // ShowPending shows only what was queued when it began, so "late" is absent although it was
    // added during the first alert.
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"early 1", "early 2"}));

    // The callback refers to a local variable of this test and has done its work, so it is removed
    // before the next round of alerts.
    mAlerts.WhileShowing({});
    mAlerts.Reset();
    EXPECT_EQ(mLog.ShowPending(), 0);
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"late"}));
}

}  // namespace
