// The emulator on the private JACK server, against a plain RtMidi peer in the test.
#include "CTrellEmulator.h"
#include "TrellPeer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace {

using namespace std::chrono_literals;

const TrellBytes kPing = TrellReport(kTrellPing);
const TrellBytes kCmdReset = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x49, 0xF7};
const TrellBytes kCmdArmAll = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x29, 0xF7};
const TrellBytes kCmdPingAnswer = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3D, 0x01, 0x02,
                                   0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xF7};
const TrellBytes kCmdNote1 = {0x90, 0x01, 0x00};

// Turns the automatic pings off. The tests that look for an unbroken run of messages, or for
// silence, need this: a ping landing in the middle would split the run or count as an extra
// message.
TrellEmulatorOptions Silent() {
    TrellEmulatorOptions options;
    options.mPinging = false;
    return options;
}

// True when `wanted` appears, in order and without anything between, in `all`.
bool ContainsRun(const std::vector<TrellBytes>& all, const std::vector<TrellBytes>& wanted) {
    // std::search finds a contiguous match, so one foreign message between two wanted ones makes
    // the run fail, even when the order is right.
    return std::search(all.begin(), all.end(), wanted.begin(), wanted.end()) != all.end();
}

class TrellEmulatorJack : public testing::Test {
protected:
    void OpenAndConnect(TrellEmulatorOptions options) {
        mEmulator = std::make_unique<CTrellEmulator>(std::move(options));
        std::string error;
        ASSERT_TRUE(mEmulator->Open(&error)) << error;
        ASSERT_TRUE(mPeer.Connect(*mEmulator)) << "the emulator's ports are not listed";
    }
    void TearDown() override {
        if (mEmulator) mEmulator->Close();
    }

    // Members are destroyed in reverse order: the emulator goes first, while the peer it was
    // joined to still exists.
    CTrellPeer mPeer;
    std::unique_ptr<CTrellEmulator> mEmulator;
};

TEST_F(TrellEmulatorJack, PingsAtItsRateUntilToldToGoSilent) {
    TrellEmulatorOptions options;
    options.mPingIntervalMs = 50;
    OpenAndConnect(options);
    // Ten pings well within the time that the default rate of one a second would need.
    ASSERT_TRUE(mPeer.WaitForCount(kPing, 10, 5s)) << mPeer.CountOf(kPing) << " pings";
    EXPECT_GE(mEmulator->PingsSent(), 10u);

    mEmulator->SetPinging(false);
    // A ping already on its way may still land; no other follows.
    const std::size_t sent = mEmulator->PingsSent() + 1;
    // Expected to time out. With 12 pings sent when the pause began, `sent` is 13 and the wait is
    // for a 14th; 500 ms would hold about ten more at this rate.
    EXPECT_FALSE(mPeer.WaitForCount(kPing, sent + 1, 500ms));
    EXPECT_LE(mEmulator->PingsSent(), sent);

    const std::size_t before = mPeer.CountOf(kPing);
    mEmulator->SetPinging(true);
    EXPECT_TRUE(mPeer.WaitForCount(kPing, before + 3, 5s));
}

TEST_F(TrellEmulatorJack, AnswersResetWithResetCompleteAndArmingStatus) {
    OpenAndConnect(Silent());
    ASSERT_TRUE(mEmulator->SetArmMask(2, 0x5A));
    std::vector<TrellBytes> answer = {TrellReport(kTrellResetComplete)};
    for (int bank = 0; bank < kTrellBankCount; ++bank) {
        answer.push_back(*TrellArmingStatus(bank, bank == 2 ? 0x5A : 0x00));
    }
    answer.push_back(TrellReport(kTrellArmingDone));
    // Index 3 is bank 2, after the reset report and banks 0 and 1. The mask 0x5A travels as two
    // nibbles, low one first: 0x0A, then 0x05.
    EXPECT_EQ(answer[3], (TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x0A, 0x05, 0xF7}));

    EXPECT_TRUE(mPeer.SendUntil(kCmdReset, [&](const auto& all) { return ContainsRun(all, answer); }))
        << mPeer.Describe();
    // At least one, not exactly one: SendUntil may have repeated the command.
    EXPECT_GE(mEmulator->CountOf(TrellCommand::kReset), 1u);

    // Arm-all changes what the next reset reports.
    for (int i = 0; i < 20 && mEmulator->CountOf(TrellCommand::kArmAll) == 0; ++i) {
        mPeer.Send(kCmdArmAll);
        mEmulator->WaitForCount(TrellCommand::kArmAll, 1, 250ms);
    }
    // Read without a further wait, so the mask must already be changed by the time the command is
    // counted.
    ASSERT_EQ(mEmulator->ArmMask(8), 0xFF);
    std::vector<TrellBytes> armed = {TrellReport(kTrellResetComplete)};
    for (int bank = 0; bank < kTrellBankCount; ++bank) armed.push_back(*TrellArmingStatus(bank, 0xFF));
    armed.push_back(TrellReport(kTrellArmingDone));
    // Answers to the earlier resets are still in the peer's list, but they carry other masks and
    // so cannot match this run.
    EXPECT_TRUE(mPeer.SendUntil(kCmdReset, [&](const auto& all) { return ContainsRun(all, armed); }));
}

TEST_F(TrellEmulatorJack, SyncTestSendsStartThenTheResult) {
    OpenAndConnect(Silent());
    const TrellBytes started = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0xF7};
    const TrellBytes result = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 34, 37, 0xF7};  // 4321
    bool arrived = false;
    for (int attempt = 0; attempt < 5 && !arrived; ++attempt) {
        // A lost start or result spoils the pair for that attempt, so the test is started again,
        // up to five times.
        ASSERT_TRUE(mEmulator->StartSyncTest(4321, 30));
        arrived = mPeer.WaitUntil([&](const auto& all) { return ContainsRun(all, {started, result}); },
                                  2s);
    }
    EXPECT_TRUE(arrived);

    const std::size_t before = mPeer.Messages().size();
    // One past the limit: 16127 is 127 x 126 + 125, and 16128 would need 128 in the first byte,
    // which is not 7-bit.
    EXPECT_FALSE(mEmulator->StartSyncTest(kTrellLargestSyncDelay + 1, 0));
    EXPECT_NE(mEmulator->LastError().find("does not fit"), std::string::npos);
    // A refused test must send nothing at all, not even the start message. Any growth of the list
    // would show it, since pings are off.
    EXPECT_FALSE(mPeer.WaitUntil([&](const auto& all) { return all.size() > before; }, 300ms));
}

TEST_F(TrellEmulatorJack, RecordsEveryMessageWithItsTime) {
    OpenAndConnect(Silent());
    // Well-formed but no command of this protocol: it has to be recorded as unknown, not dropped.
    const TrellBytes foreign = {0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7};
    const TrellClock::time_point start = TrellClock::now();
    struct Case {
        TrellBytes bytes;
        TrellCommand command;
    };
    const Case cases[] = {{kCmdPingAnswer, TrellCommand::kPingAnswer},
                          {kCmdNote1, TrellCommand::kNote1},
                          {foreign, TrellCommand::kUnknown}};
    for (const Case& c : cases) {
        bool arrived = false;
        for (int i = 0; i < 20 && !arrived; ++i) {
            mPeer.Send(c.bytes);
            arrived = mEmulator->WaitForMessage(c.bytes, 250ms);
        }
        EXPECT_TRUE(arrived) << TrellHexText(c.bytes);
    }
    const TrellClock::time_point end = TrellClock::now();

    std::vector<TrellReceived> received = mEmulator->Received();
    ASSERT_GE(received.size(), 3u);
    for (const Case& c : cases) {
        auto found = std::find_if(received.begin(), received.end(),
                                  [&](const TrellReceived& r) { return r.mBytes == c.bytes; });
        ASSERT_NE(found, received.end());
        EXPECT_EQ(found->mCommand, c.command);
        EXPECT_GE(found->mTime, start);
        EXPECT_LE(found->mTime, end);
    }
    for (std::size_t i = 1; i < received.size(); ++i) {
        EXPECT_LE(received[i - 1].mTime, received[i].mTime);
    }
    EXPECT_EQ(mEmulator->CountOf(TrellCommand::kNote1), mEmulator->CountOf(kCmdNote1));
    ASSERT_TRUE(mEmulator->LastReceived(TrellCommand::kPingAnswer));

    // The log reads on from a cursor, and clearing forgets the counts but not the numbering.
    std::size_t next = 0;
    // `next` receives the cursor for a later call. With three messages logged it is 3, and it
    // stays 3 after ClearReceived, so a reader that kept it neither repeats nor skips messages.
    EXPECT_EQ(mEmulator->ReceivedSince(0, &next).size(), received.size());
    EXPECT_EQ(next, mEmulator->ReceivedTotal());
    mEmulator->ClearReceived();
    EXPECT_TRUE(mEmulator->Received().empty());
    EXPECT_EQ(mEmulator->CountOf(TrellCommand::kNote1), 0u);
    EXPECT_EQ(mEmulator->ReceivedTotal(), next);
    EXPECT_TRUE(mEmulator->ReceivedSince(0).empty());
}

TEST_F(TrellEmulatorJack, ReportsModelAndSpeedWhenAHostFirstAnswers) {
    TrellEmulatorOptions options = Silent();
    options.mModel = 4;
    options.mTapeSpeed = 2;
    OpenAndConnect(options);
    const std::vector<TrellBytes> state = {*TrellTapeSpeedReport(2), *TrellModelReport(4)};
    EXPECT_TRUE(mPeer.SendUntil(kCmdPingAnswer, [&](const auto& all) { return ContainsRun(all, state); }))
        << mPeer.Describe();
    // Only at first contact.
    for (int i = 0; i < 3; ++i) mPeer.Send(kCmdPingAnswer);
    // The first contact used at least one ping answer, so a count of two means that the emulator
    // has handled one after it.
    EXPECT_TRUE(mEmulator->WaitForCount(TrellCommand::kPingAnswer, 2, 2s));
    EXPECT_FALSE(mPeer.WaitUntil([&](const auto& all) { return CTrellPeer::Count(all, state[1]) > 1; },
                                 300ms));
}

TEST(TrellEmulatorPeer, ConnectsItselfToAPeersPortsByName) {
    CTrellPeer peer;
    // The ports must exist before Open, which looks for them by name.
    peer.OpenVirtual();
    TrellEmulatorOptions options;
    options.mPingIntervalMs = 50;
    options.mPeerInput = ":Peer In";  // JACK may rename the peer's second client
    options.mPeerOutput = ":Peer Out";
    CTrellEmulator emulator(options);
    std::string error;
    ASSERT_TRUE(emulator.Open(&error)) << error;
    // Pings arriving prove the path out of the emulator; the answer to the reset below proves the
    // path into it.
    EXPECT_TRUE(peer.WaitForCount(kPing, 3, 5s));
    EXPECT_TRUE(peer.SendUntil(kCmdReset, [](const auto& all) {
        return CTrellPeer::Count(all, TrellReport(kTrellArmingDone)) > 0;
    }));
    EXPECT_NE(emulator.OutPortFullName().find("TRELL Out"), std::string::npos);
    // rfind with position 0 matches only at the start, so this checks the prefix: the client name
    // includes the process id.
    EXPECT_EQ(emulator.OutPortFullName().rfind("TRELL Emulator " + std::to_string(getpid()), 0), 0u)
        << emulator.OutPortFullName();
    emulator.Close();

    TrellEmulatorOptions missing = options;
    // The output name still matches, so Open must fail, and leave nothing open, on one missing
    // port alone.
    missing.mPeerInput = "No Such Port";
    CTrellEmulator lost(missing);
    EXPECT_FALSE(lost.Open(&error));
    EXPECT_NE(error.find("no MIDI input port named like 'No Such Port'"), std::string::npos) << error;
    EXPECT_FALSE(lost.IsOpen());
}

}  // namespace
