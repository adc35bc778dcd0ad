// What the unit reports: every fixed message and the three that carry data, straight into
// the parser, with the posts and the answers they give.

#include <gtest/gtest.h>

#include "BrokenSequences.h"
#include "CKelvoSettings.h"
#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;

namespace {

// The fixed messages share one seven-byte frame and differ in the sixth byte alone, so a code is
// enough to build one.
Bytes Short(int code) { return Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, code, 0xF7}); }

// One message with its whole expected effect: the posts to the host and the byte messages to the
// unit, both in order. An empty list demands that nothing comes out, not that it goes unchecked.
struct Row {
    Bytes message;
    std::vector<KelvoMessage> posts;
    std::vector<Bytes> sent;
};

// Delay of slot s at speed v in the rig's settings: 100 v + 10 s + 1.
int StoredDelay(int slot, int speed) { return 100 * speed + 10 * slot + 1; }

// The expected values hold for a kernel with slot 0 current, audible rewind not switched on and
// the StoredDelay settings in place. The caller has to set these up before it feeds a row.
std::vector<Row> FixedMessageRows() {
    std::vector<Row> rows;
    rows.push_back({Short(0x00), {}, {CommandBytes(kCmdPingAnswer)}});
    rows.push_back({Short(0x02), {{kMsgRtz, 1, 0}}, {}});
    rows.push_back({Short(0x0E), {{kMsgRtz, 0, 0}}, {}});
    rows.push_back({Short(0x03), {{kMsgRecording, 1, 0}}, {}});
    // A speed report gives two posts, the speed first and then the current slot's delay at that
    // speed. Code 0x06 is speed 2, so slot 0 posts 100 x 2 + 0 + 1 = 201.
    for (int speed = 0; speed < 3; ++speed)
        rows.push_back({Short(0x04 + speed),
                        {{kMsgTapeSpeed, speed, 0}, {kMsgLatencySamples, StoredDelay(0, speed), 0}},
                        {}});
    // Codes 0x07 to 0x0B map straight to 0 to 4.
    for (int roll = 0; roll < 5; ++roll) rows.push_back({Short(0x07 + roll), {{kMsgPostRoll, roll, 0}}, {}});
    // The modes need a table because their codes have gaps and do not rise with the mode: 0x14
    // gives 9 while 0x15 gives 4, and 0x11 and 0x12 in between are other messages.
    const std::pair<int, int> monitor[] = {{0x0C, 0}, {0x0D, 1}, {0x10, 2}, {0x13, 3}, {0x14, 9},
                                           {0x15, 4}, {0x16, 5}, {0x17, 6}, {0x18, 7}, {0x19, 8},
                                           {0x3E, 10}, {0x3F, 11}, {0x40, 12}, {0x41, 13}};
    for (auto [code, mode] : monitor) rows.push_back({Short(code), {{kMsgMonitorMode, mode, 0}}, {}});
    // The unit's start of a sync test is answered with a machine selection. It is machine 1 here
    // because slot 0 is current; SyncTestStartSelectsTheCurrentSlot covers the other slots.
    rows.push_back({Short(0x11), {{kMsgSyncTest, 1, 0}}, {CommandBytes(kCmdSelectMachine1)}});
    rows.push_back({Short(0x12), {{kMsgStop, 0, 0}}, {}});
    // These three codes must stay without any post or answer.
    for (int code : {0x1A, 0x52, 0x53}) rows.push_back({Short(code), {}, {}});
    rows.push_back({Short(0x1B), {{kMsgTapeConnected, 0, 0}}, {}});
    rows.push_back({Short(0x46), {{kMsgTapeConnected, 1, 0}}, {}});
    // The code is 0x1B plus the model, so models 1 to 10 arrive as 0x1C to 0x25. 0x1B itself is
    // the tape connection message above.
    for (int model = 1; model <= 10; ++model)
        rows.push_back({Short(0x1B + model), {{kMsgMachineType, model, 0}}, {}});
    for (int bank = 0; bank < 9; ++bank)
        rows.push_back({Short(0x2D + bank), {{kMsgChannelBank, bank, 0}}, {}});
    // The end of a sync test is posted even though no start came before it in this kernel.
    rows.push_back({Short(0x45), {{kMsgSyncTest, 0, 0}}, {}});
    rows.push_back({Short(0x49), {}, {}});
    rows.push_back({Short(0x54), {{kMsgArmingDone, 1, 0}}, {}});
    // This message has ten bytes and 0x00 as its third byte, so Short cannot build it.
    rows.push_back({Message({0xF0, 0x7F, 0x00, 0x07, 0x48, 0x03, 0x02, 0x7F, 0x01, 0xF7}),
                    {{kMsgTapeRolling, 1, 0}}, {}});
    return rows;
}

// An initialised kernel at 44.1 kHz, slot 0 current, searching for the unit, an output port
// open through the recording sink.
class ParserTest : public testing::Test {
protected:
    // The delays go into the settings here but not yet into the kernel's slots: SyncTestResult
    // still finds 0 for slots 1 and 2 in the block, and a tape speed message is what loads them.
    // Settle comes last so that a test sees nothing of the setup.
    void SetUp() override {
        ASSERT_EQ(k.Init(44100, 512), 0);
        for (int speed = 0; speed < kTapeSpeedCount; ++speed)
            for (int slot = 0; slot < kMachineSlotCount; ++slot)
                k.GetSettings()->SetInt(DeckhandSyncSetting(slot, speed), StoredDelay(slot, speed));
        k.SetCurrentMachine(0);
        k.TickWatchdog(512);  // searching
        Settle();
    }
    // Empties both records, the host's posts and the sink's sent messages, so that the next check
    // covers just what follows.
    void Settle() {
        rig.host->Drain();
        rig.sink.Clear();
    }
    // Reading the posts also removes them, so a second call returns only what came since the
    // first. Some tests call it just to discard posts.
    std::vector<KelvoMessage> Posts() { return rig.host->Drain(); }

    // The rig has to stay declared before k, which is bound to the rig's kernel when the members
    // are initialised in order.
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
};

}  // namespace

// Each row gets a kernel of its own, so no result can depend on the rows before it. The sink is
// not cleared after the setup, so the test also requires that Init and SetCurrentMachine send
// nothing.
TEST(DeckhandParser, EveryFixedMessage) {
    std::vector<Row> rows = FixedMessageRows();
    // Guards against a row lost from the loops or the table: 4 + 3 + 5 + 14 + 5 + 2 + 10 + 9 + 4 =
    // 56, in the order they are built.
    ASSERT_EQ(rows.size(), 56u);
    for (const Row& row : rows) {
        KernelRig fresh;
        CDeckhandKernel& kernel = *fresh.kernel;
        ASSERT_EQ(kernel.Init(44100, 512), 0);
        for (int speed = 0; speed < kTapeSpeedCount; ++speed)
            for (int slot = 0; slot < kMachineSlotCount; ++slot)
                kernel.GetSettings()->SetInt(DeckhandSyncSetting(slot, speed), StoredDelay(slot, speed));
        kernel.SetCurrentMachine(0);
        fresh.host->Drain();
        Feed(kernel, row.message);
        EXPECT_EQ(fresh.host->Drain(), row.posts) << testing::PrintToString(row.message);
        EXPECT_EQ(fresh.sink.Sent(), row.sent) << testing::PrintToString(row.message);
    }
}

// The table test checks posts and answers; this one checks what the kernel remembers. Start
// messages are followed by their end messages, so the flags are seen both set and cleared.
TEST_F(ParserTest, StateChangesOfTheFixedMessages) {
    Feed(k, Short(0x09));
    EXPECT_EQ(k.PostRoll(), 2);
    Feed(k, Short(0x14));
    EXPECT_EQ(k.MonitorMode(), 9);
    Feed(k, Short(0x02));
    EXPECT_TRUE(k.RewindToZeroActive());
    Feed(k, Short(0x0E));
    EXPECT_FALSE(k.RewindToZeroActive());
    Feed(k, Short(0x11));
    EXPECT_TRUE(k.SyncTestRunning());
    Feed(k, Short(0x45));
    EXPECT_FALSE(k.SyncTestRunning());
    // 0x23 is 0x1B + 8, a report of model 8, and it goes to slot 0 because that slot is current.
    Feed(k, Short(0x23));
    EXPECT_EQ(k.MachineType(0), 8);
    EXPECT_EQ(k.GetSettings()->GetInt(kSettingFirstTypeId), 0);  // not stored by a model report
    BlockReader reader;
    EXPECT_EQ(reader.ReadOrEmpty().at(21), 8);  // published
}

TEST_F(ParserTest, MessagesThatAreNotTheUnits) {
    // The cut messages are each followed by one that begins with 0xF0, which starts afresh, so two
    // pieces cannot add up to a whole message.
    const Bytes ignored[] = {
        {},
        {0x90, 0x3C, 0x40},                                   // note-on
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x7E, 0xF7},           // unknown code
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7, 0x00},     // a ping and one byte more
        {0xF0, 0x7F, 0x7F, 0x00, 0x01},                       // cut short
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x0A},     // arming status, 8 bytes
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05},           // sync result, 7 bytes
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x01, 0x25},           // clock pulse, 7 bytes
        {0xf0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7},  // another maker's sysex
    };
    Feed(k, Short(0x11));  // a sync test runs: a short result must not end it
    Settle();
    for (const Bytes& message : ignored) {
        Feed(k, message);
        EXPECT_TRUE(Posts().empty()) << testing::PrintToString(message);
    }
    // These checks can wait until after the loop because their values accumulate: a single ping or
    // arming status taken by mistake would still show here.
    EXPECT_TRUE(rig.sink.Sent().empty());
    EXPECT_TRUE(k.SyncTestRunning());
    EXPECT_EQ(k.PingCount(), 0);
    EXPECT_EQ(k.ConnectionState(), kConnSearching);
    for (int bank = 0; bank < kArmBankCount; ++bank) EXPECT_EQ(k.ArmMask(bank), 0);
    // A message longer than any of the unit's is ignored unread, even with a known start.
    Bytes huge(CDeckhandKernel::kMaxMidiMessageBytes + 1, 0x10);
    huge[0] = 0xF0, huge[1] = 0x7F, huge[2] = 0x7F, huge[3] = 0x00, huge[4] = 0x01, huge[5] = 0x01;
    Feed(k, huge);
    EXPECT_TRUE(Posts().empty());
    // A null pointer must be turned away even though the length claims three bytes.
    k.HandleMidiBytes(nullptr, 3);
    EXPECT_TRUE(Posts().empty());
}

TEST_F(ParserTest, PingsAcrossConnectionStates) {
    Feed(k, Short(0x00));  // searching -> ping received
    EXPECT_EQ(k.ConnectionState(), kConnPingReceived);
    k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnConnected);
    // One second of rendered time makes the timer non-zero, so that its return to 0 can be seen,
    // and stays well below the 5 s after which the connection is given up.
    k.TickWatchdog(44100);
    ASSERT_GT(k.WatchdogTimer(), 0u);
    Feed(k, Short(0x00));  // connected stays connected, timer back to 0
    EXPECT_EQ(k.ConnectionState(), kConnConnected);
    EXPECT_EQ(k.WatchdogTimer(), 0u);
    EXPECT_EQ(k.PingCount(), 2);
    EXPECT_EQ(rig.sink.Sent().size(), 2u);

    // Without an output port: counted and noted, not answered.
    k.SetMidiSinkForTesting(&rig.sink, -1);
    // The two earlier answers are still recorded and would hide whether this ping is left
    // unanswered.
    rig.sink.Clear();
    for (int i = 0; i < 30; ++i) k.TickWatchdog(44100);  // 30 s: searching, then not found
    ASSERT_EQ(k.ConnectionState(), kConnNotFound);
    Feed(k, Short(0x00));
    EXPECT_EQ(k.ConnectionState(), kConnPingReceived);
    EXPECT_EQ(k.WatchdogTimer(), 0u);
    EXPECT_EQ(k.PingCount(), 3);
    EXPECT_TRUE(rig.sink.Sent().empty());
}

// A chunk load leaves a reset pending. Sending the reset does not settle it, which is why three
// pings in a row must each bring the answer and the reset, in that order; only the unit's 0x49
// ends it.
TEST_F(ParserTest, PendingResetFollowsEveryPingUntilTheUnitConfirms) {
    uint32_t size = 0;
    const uint8_t* chunk = k.BuildChunk(&size);
    // LoadChunk gets a copy, so it does not read from the buffer BuildChunk handed out while it
    // changes the kernel.
    Bytes copy(chunk, chunk + size);
    ASSERT_EQ(k.LoadChunk(copy.data(), size), 0);
    Settle();
    const std::vector<Bytes> answerAndReset = {CommandBytes(kCmdPingAnswer), CommandBytes(kCmdReset)};
    for (int ping = 0; ping < 3; ++ping) {
        rig.sink.Clear();
        Feed(k, Short(0x00));
        EXPECT_EQ(rig.sink.Sent(), answerAndReset);
    }
    Feed(k, Short(0x49));  // reset complete
    rig.sink.Clear();
    Feed(k, Short(0x00));
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdPingAnswer)}));
}

// With audible rewind on, the start and end of a return to zero also switch it on and off at the
// unit. Without it the same two messages send nothing, as the table rows show.
TEST_F(ParserTest, ReturnToZeroWithAudibleRewind) {
    k.SetAudibleRewind(true);
    Settle();
    Feed(k, Short(0x02));
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdAudibleRewindOn)}));
    EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgRtz, 1, 0}}));
    rig.sink.Clear();
    Feed(k, Short(0x0E));
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdAudibleRewindOff)}));
    EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgRtz, 0, 0}}));
}

TEST_F(ParserTest, SyncTestStartSelectsTheCurrentSlot) {
    // The select commands are numbered consecutively, so slot 2 expects kCmdSelectMachine1 + 2. No
    // end message comes between the starts, yet each of them must be answered.
    for (int slot = 0; slot < kMachineSlotCount; ++slot) {
        k.SetCurrentMachine(slot);
        rig.sink.Clear();
        Feed(k, Short(0x11));
        EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdSelectMachine1 + slot)}));
    }
}

TEST_F(ParserTest, TapeSpeedLoadsTheSpeedsDelays) {
    k.SetCurrentMachine(1);
    BlockReader reader;
    Feed(k, Short(0x05));  // 15 ips: entries 8, 9, 10
    EXPECT_EQ(k.TapeSpeed(), 1);
    // The delays of all slots change with the speed, here to 101, 111 and 121, but only the
    // current slot's is posted: slot 1, so 111.
    for (int slot = 0; slot < kMachineSlotCount; ++slot) EXPECT_EQ(k.SyncSamples(slot), StoredDelay(slot, 1));
    EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgTapeSpeed, 1, 0},
                                                  {kMsgLatencySamples, StoredDelay(1, 1), 0}}));
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 101, 111, 121, 0, 0, 0, 0, 1));

    // Not found: the posted latency is 0 and the block withholds the delays.
    for (int i = 0; i < 25; ++i) k.TickWatchdog(44100);
    ASSERT_EQ(k.ConnectionState(), kConnNotFound);
    // Drops the connection posts of the ticks above, so that the next check sees the speed message
    // alone.
    Posts();
    Feed(k, Short(0x06));
    // The stored delay of slot 1 at speed 2 is 211, but it must not be reported while the unit is
    // not found.
    EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgTapeSpeed, 2, 0}, {kMsgLatencySamples, 0, 0}}));
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 0, 0, 0, 0, 0, 0, 0, 1));
}

// The mask is the first data byte plus 16 times the second, cut to eight bits: 0x0A and 0x05 give
// 0x5A, and 0x7F twice gives 0x86F, so 0x6F. Banks 0 to 8 are valid. An extra data byte before the
// F7 is tolerated, a byte after it is not.
TEST_F(ParserTest, TrackArmingStatus) {
    struct Case {
        Bytes message;
        int bank;
        int mask;  // -1: nothing changes
    };
    const Case cases[] = {
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x0A, 0x05, 0xF7}, 2, 0x5A},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x08, 0x0F, 0x0F, 0xF7}, 8, 0xFF},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x00, 0x7F, 0x7F, 0xF7}, 0, (0x7F + 16 * 0x7F) & 0xFF},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x03, 0x0A, 0x05, 0x00, 0xF7}, 3, 0x5A},  // one more
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x09, 0x0A, 0x05, 0xF7}, 9, -1},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x7F, 0x0A, 0x05, 0xF7}, 0x7F, -1},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x04, 0x7F, 0x7F}, 4, -1},  // no F7
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x04, 0x0A, 0xF7}, 4, -1},  // F7 for a data byte
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x04, 0x0A, 0x05, 0xF7, 0x00}, 4, -1},
    };
    for (const Case& c : cases) {
        Feed(k, c.message);
        if (c.mask < 0) {
            EXPECT_TRUE(Posts().empty()) << testing::PrintToString(c.message);
            // The refused cases use banks that no accepted case touches, so 0 proves that nothing
            // was written. ArmMask is also asked for banks 9 and 127 here and must answer 0 for
            // them.
            EXPECT_EQ(k.ArmMask(c.bank), 0) << testing::PrintToString(c.message);
            continue;
        }
        EXPECT_EQ(k.ArmMask(c.bank), c.mask);
        EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgArmStatus, c.bank, c.mask}}));
    }
}

TEST_F(ParserTest, SyncTestResult) {
    // The slot needs a model for the result to reach the settings;
    // SyncTestResultForASlotWithoutModel shows the other case.
    k.SetMachineType(0, 3);
    Feed(k, Short(0x11));
    Settle();
    BlockReader reader;
    Feed(k, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7});
    EXPECT_EQ(k.SyncSamples(0), 646);  // 5 x 126 + 16, not 5 x 128 + 16
    EXPECT_FALSE(k.SyncTestRunning());
    EXPECT_EQ(k.WatchdogTimer(), 0u);
    EXPECT_EQ(k.GetSettings()->GetInt(DeckhandSyncSetting(0, 2)), 646);  // 30 ips after Init
    EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgSyncTest, 0, 0},
                                                  {kMsgLatencySamples, 646, 0},
                                                  {kMsgMachineType, 3, 0}}));
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 646, 0, 0, 0, 3, 0, 0, 0));

    // The same result again: no publication, the three posts all the same.
    reader.WriteZeros();
    Feed(k, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7});
    EXPECT_EQ(reader.ReadOrEmpty(), Bytes(25, 0));
    EXPECT_EQ(Posts().size(), 3u);
}

// Without a model the result goes to the kernel and the block, while the setting keeps its 221.
// The two largest data bytes give 127 x 126 + 127 = 16129, or 0x3F01, so the low byte in the block
// is 0x01.
TEST_F(ParserTest, SyncTestResultForASlotWithoutModel) {
    k.SetCurrentMachine(2);
    BlockReader reader;
    Feed(k, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x7F, 0x7F, 0xF7});
    EXPECT_EQ(k.SyncSamples(2), 127 * 126 + 127);
    EXPECT_EQ(k.GetSettings()->GetInt(DeckhandSyncSetting(2, 2)), StoredDelay(2, 2));  // untouched
    EXPECT_EQ(reader.ReadOrEmpty().at(16), uint8_t((127 * 126 + 127) & 0xFF));       // published
}

TEST_F(ParserTest, ClockPulse) {
    struct Case {
        int minutesByte, seconds, minutes;
    };
    // The minutes byte carries an offset of 32, which allows negative times: 0x25 is 37 and gives
    // 5, 0x1F gives -1 and 0 gives -32. The seconds pass unchanged, also beside negative minutes.
    for (const Case& c : {Case{0x25, 0x1E, 5}, Case{0x20, 0, 0}, Case{0x1F, 59, -1}, Case{0, 0, -32}}) {
        Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x01, c.minutesByte, c.seconds, 0xF7}));
        EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgTapeTime, c.minutes, c.seconds}}));
    }
}

// Each broken sequence both as RtMidi on JACK delivers it (the events joined into one
// message) and event by event, as a service that passes them on as they come.
TEST(DeckhandParser, BrokenMessagesChangeNothingAndWhatFollowsStands) {
    for (const BrokenSequence& sequence : BrokenSequences()) {
        for (bool joined : {true, false}) {
            // A new kernel for both ways of delivery keeps bytes held from one run out of the
            // next.
            KernelRig rig;
            ASSERT_EQ(rig.kernel->Init(44100, 512), 0);
            BlockReader block;
            PrepareForBrokenSequence(rig, block);
            if (joined) {
                Feed(*rig.kernel, Joined(sequence.sent));
            } else {
                for (const Bytes& event : sequence.sent) Feed(*rig.kernel, event);
            }
            // CheckBrokenSequence returns a description of the first thing wrong, and an empty
            // string when the outcome matches.
            EXPECT_EQ(CheckBrokenSequence(sequence, rig, block, rig.sink.Sent()), "")
                << sequence.name << (joined ? ", joined" : ", event by event");
        }
    }
}

// One delivery may hold several messages, fragments or real-time bytes, and each whole ping in it
// must count exactly once.
TEST_F(ParserTest, ADeliveryIsReadAsAMidiStream) {
    const Bytes ping = Short(0x00);
    struct Case {
        const char* what;
        Bytes delivery;
        int pings;
    };
    Bytes longCut = {0xF0, 0x43};  // another device's dump, cut, longer than any of the unit's
    // The size limit applies to a single message, not to the delivery: the oversized dump is
    // skipped, but the ping behind it must still be found.
    longCut.resize(CDeckhandKernel::kMaxMidiMessageBytes + 40, 0x11);
    longCut.insert(longCut.end(), ping.begin(), ping.end());
    const Case cases[] = {
        {"two whole pings", Joined({ping, ping}), 2},
        {"real-time bytes around and inside", {0xFE, 0xF0, 0x7F, 0xF8, 0x7F, 0x00, 0x01, 0x00, 0xFA, 0xF7, 0xFF}, 1},
        {"a note-on, then a ping", Joined({{0x90, 0x3C, 0x40}, ping}), 1},
        {"stray data bytes, then a ping", Joined({{0x10, 0x20}, ping}), 1},
        {"a stray F7, then a ping", Joined({{0xF7}, ping}), 1},
        {"a long cut message, then a ping", longCut, 1},
        {"a ping cut by a ping", Joined({{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00}, ping}), 1},
    };
    for (const Case& c : cases) {
        // The kernel is shared by the cases, so the pings are counted as a difference.
        int before = k.PingCount();
        Feed(k, c.delivery);
        EXPECT_EQ(k.PingCount() - before, c.pings) << c.what;
        EXPECT_TRUE(Posts().empty()) << c.what;
    }
}
