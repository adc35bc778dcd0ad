// The idle call: the status line's rules, the records that change controls, which buttons
// take the mouse, the return-to-zero blink and the refresh asked for off the user-interface
// thread.

#include <string>
#include <thread>
#include <vector>

#include "CKelvoTextBox.h"
#include "CTimeDisplay.h"
#include "DeckhandEditorFixture.h"
#include "KelvoMessage.h"
#include "SharedSyncBlock.h"

using namespace DeckhandEditorTest;

namespace {

using Tag = CDeckhandEditor::Tag;

// --- The status line, as sequences of what the unit, the kernel and the user do -----------

struct Step {
    // A posted record only waits in the queue; the editor acts on it at the next kIdle step. A
    // kExpect step checks the line in the middle of a sequence.
    enum Kind { kPost, kIdle, kPings, kHostPlaying, kTapeModeOff, kStartArming, kExpect };
    Kind kind;
    int code = 0;
    int value = 0;
    const char* text = nullptr;
};
// Each helper fills just the fields its kind uses and leaves the rest at their defaults; the ping
// count travels in value. A record's second value can't be given here and is posted as 0.
Step P(int code, int value = 0) { return {Step::kPost, code, value}; }
Step I() { return {Step::kIdle}; }
Step Pings(int count) { return {Step::kPings, 0, count}; }
Step HostPlaying() { return {Step::kHostPlaying}; }
Step TapeModeOff() { return {Step::kTapeModeOff}; }
Step StartArming() { return {Step::kStartArming}; }
Step Shows(const char* text) { return {Step::kExpect, 0, 0, text}; }

struct StatusCase {
    const char* name;
    std::vector<Step> steps;
    const char* text;    // the line at the end
    const char* colour;  // its colour
    // Whether a red text still holds the line at the end, which keeps green texts from replacing
    // it.
    bool held;
};

// Red texts hold the line until a matching record releases them, and a later red text may replace
// an earlier one. Green texts are timed by pings and not by idles: one shown at some idle is
// cleared by the idle that follows the fifth ping. A bank n of 0 to 8 reads as channels 8n + 1 to
// 8n + 8; banks 9 and -1 give no text but still restart the count.
const StatusCase kStatusCases[] = {
    {"GreenTextsDroppedWhileRedHolds",
     {P(kMsgConnectionState, kConnSearching), I(), P(kMsgAudibleRewind, 1), P(kMsgAllArmed, 1),
      P(kMsgChannelBank, 2), P(kMsgTapeRolling, 1), I(), StartArming(), P(kMsgArmingDone), I()},
     "Searching for TRELL hardware", "red", true},
    {"ReleasedHoldLeavesTheLineEmpty",
     {P(kMsgConnectionState, kConnSearching), I(), P(kMsgAudibleRewind, 1), I(),
      P(kMsgConnectionState, kConnConnected), I(), Pings(6), I()},
     "", "red", false},
    {"TapeConnectedReleasesASearchingHold",
     {P(kMsgConnectionState, kConnSearching), I(), P(kMsgTapeConnected, 1), I()},
     "", "red", false},
    {"NotFoundHolds", {P(kMsgConnectionState, kConnNotFound), I(), Pings(9), I()},
     "TRELL hardware could not be found", "red", true},
    {"TapeDisconnectedHolds", {P(kMsgTapeConnected, 0), I()}, "Tape Machine Not Connected",
     "red", true},
    {"LaterRedTextReplacesTheOneThatStands",
     {P(kMsgConnectionState, kConnSearching), I(), P(kMsgTapeConnected, 0), I()},
     "Tape Machine Not Connected", "red", true},
    {"OutOfRangeIgnoresConnectionAndTapeRecords",
     {P(kMsgLatencyOutOfRange, 1), I(), P(kMsgConnectionState, kConnConnected),
      P(kMsgTapeConnected, 1), P(kMsgConnectionState, kConnNotFound), P(kMsgTapeConnected, 0),
      I()},
     "DETECTED LATENCY IS OUT OF RANGE", "red", true},
    {"OutOfRangeEndsOnlyWithZero",
     {P(kMsgAudibleRewind, 1), I(), P(kMsgLatencyOutOfRange, 1), I(),
      P(kMsgLatencyOutOfRange, 0), I()},
     "", "red", false},
    {"TimedTextStaysWithoutPings", {P(kMsgAudibleRewind, 1), I(), I(), I()}, "Audible rewind ON",
     "green", false},
    {"TimedTextClearedFivePingsLater",
     {P(kMsgAudibleRewind, 0), I(), Pings(4), I(), Shows("Audible rewind OFF"), Pings(1), I()},
     "", "green", false},
    {"BankWithoutTextRestartsTheTimer",
     {P(kMsgAudibleRewind, 1), I(), Pings(3), P(kMsgChannelBank, 9), I(),
      Shows("Audible rewind ON"), Pings(3), I(), Shows("Audible rewind ON"),
      P(kMsgChannelBank, -1), I(), Pings(4), I(), Shows("Audible rewind ON"), Pings(1), I()},
     "", "green", false},
    {"BankTexts", {P(kMsgChannelBank, 0), I(), Shows("Channels 1-8"), P(kMsgChannelBank, 8), I()},
     "Channels 65-72", "green", false},
    {"NewerGreenTextRestartsTheCount",
     {P(kMsgAllArmed, 1), I(), Pings(4), P(kMsgAllArmed, 0), I(), Pings(4), I()},
     "All TRELL tracks disarmed", "green", false},
    {"TapeRollingIsNotTimed",
     {HostPlaying(), P(kMsgTapeRolling, 1), I(), Pings(12), I()}, "Tape Rolling", "green", false},
    {"TapeRollingEndsWithItsRecord",
     {HostPlaying(), P(kMsgTapeRolling, 1), I(), P(kMsgTapeRolling, 0), I()}, "", "green", false},
    {"TapeRollingClearedOnceTheHostStandsInTapeMode",
     {P(kMsgTapeRolling, 1), I(), Shows("Tape Rolling"), I()}, "", "green", false},
    {"TapeRollingWithTapeModeOffClearsTheLine",
     {P(kMsgAudibleRewind, 1), I(), TapeModeOff(), P(kMsgTapeRolling, 1), I()}, "", "green",
     false},
    {"ArmingUpdatedIsTimed",
     {StartArming(), P(kMsgArmingDone), I(), Shows("Track Arming Updated"), Pings(5), I()}, "",
     "green", false},
};

class StatusLineTest : public EditorTest, public testing::WithParamInterface<StatusCase> {};

}  // namespace

TEST_P(StatusLineTest, Sequence) {
    // The arming steps send commands, so the kernel needs somewhere to send before the window
    // opens.
    ConnectSink();
    Open();
    // One idle before the sequence takes care of what opening left waiting, so that step 0 starts
    // from a settled editor.
    Idle();
    int step = 0;
    for (const Step& s : GetParam().steps) {
        // The number in the trace is the index in the case's step list, counted from 0.
        SCOPED_TRACE(testing::Message() << "step " << step++);
        switch (s.kind) {
            case Step::kPost: Post(s.code, s.value); break;
            case Step::kIdle: Idle(); break;
            case Step::kPings: Ping(s.value); break;
            // The renders behind this step post records that are discarded, so the editor learns
            // of the playing host from the kernel's state alone.
            case Step::kHostPlaying: SetHostPlaying(true); break;
            case Step::kTapeModeOff: Change(Tag::kTagTapeMode, 0.f); break;
            case Step::kStartArming: Press(Tag::kTagStartArming); break;
            // A wrong text in the middle ends the test, since the steps after it would start from
            // another state than the case means.
            case Step::kExpect: ASSERT_EQ(s.text, TextOf(Tag::kTagStatusLine)); break;
        }
    }
    EXPECT_EQ(GetParam().text, TextOf(Tag::kTagStatusLine));
    // The colour is checked for an empty line too: clearing the text leaves the colour of the last
    // one, red after a released hold and green after a timed text.
    EXPECT_EQ(GetParam().colour, ColourOf(Tag::kTagStatusLine));
    EXPECT_EQ(GetParam().held, mEditor->isStatusHeld());
    if (GetParam().held) {
        EXPECT_FALSE(mEditor->isStatusTimed()) << "a held line has no timer";
    }
}

INSTANTIATE_TEST_SUITE_P(Idle, StatusLineTest, testing::ValuesIn(kStatusCases),
                         [](const testing::TestParamInfo<StatusCase>& caseInfo) {
                             // The name becomes part of the test's name, so it has to be unique in
                             // the table and made of letters, digits or underscores.
                             return std::string(caseInfo.param.name);
                         });

namespace {
class IdleTest : public EditorTest {
protected:
    // The machine-slot field shows the kernel's slot after every refresh: a value it cannot
    // have tells whether a refresh ran.
    void MarkBeforeRefresh() { Control(Tag::kTagMachineField)->setValue(1.f); }
    // Means something only after MarkBeforeRefresh() and an idle; without the mark it reads true
    // whether or not a refresh ran.
    bool Refreshed() const { return ValueOf(Tag::kTagMachineField) != 1.f; }
};
}  // namespace

TEST_F(IdleTest, OutOfRangeBlocksConnectionRecordsWithoutRefresh) {
    Open();
    Post(kMsgLatencyOutOfRange, 1);
    Idle();
    ASSERT_TRUE(mEditor->isLatencyOutOfRange());

    // Marked after the idle above, because the out-of-range record itself causes a refresh that
    // would overwrite the mark.
    MarkBeforeRefresh();
    Post(kMsgConnectionState, kConnNotFound);
    Post(kMsgTapeConnected, 0);
    Idle();
    // The two records are taken from the queue but leave no trace: no refresh, no not-found state
    // and no change of the text.
    EXPECT_FALSE(Refreshed());
    EXPECT_FALSE(mEditor->isUnitNotFound());
    EXPECT_EQ("DETECTED LATENCY IS OUT OF RANGE", TextOf(Tag::kTagStatusLine));

    // Without the out-of-range text the same record does both.
    Post(kMsgLatencyOutOfRange, 0);
    // Ending the out-of-range state refreshes as well, so it gets an idle of its own before the
    // next mark.
    Idle();
    MarkBeforeRefresh();
    Post(kMsgConnectionState, kConnNotFound);
    Idle();
    EXPECT_TRUE(Refreshed());
    EXPECT_TRUE(mEditor->isUnitNotFound());
    // Other states only refresh.
    MarkBeforeRefresh();
    Post(kMsgConnectionState, kConnPingReceived);
    Idle();
    EXPECT_TRUE(Refreshed());
    // A received ping alone does not take the not-found state back, so both the flag and the red
    // text stay.
    EXPECT_TRUE(mEditor->isUnitNotFound());
    EXPECT_EQ("TRELL hardware could not be found", TextOf(Tag::kTagStatusLine));
}

TEST_F(IdleTest, WhichRecordsRefresh) {
    struct Case {
        int code;
        int value;
        bool refresh;
    };
    // Codes 17, 22 and -1 are sent as plain numbers and must pass without a refresh. The alarm
    // records carry values that raise no alarm, because an out-of-range state left behind would
    // block the tape record further down.
    const Case cases[] = {
        {kMsgTapeSpeed, 1, true},        {kMsgPostRoll, 1, false},
        {kMsgMonitorMode, 0, false},     {kMsgSyncState, 1, false},
        {kMsgTapeTime, 5, false},        {kMsgRtz, 0, true},
        {kMsgRecording, 0, true},        {kMsgSyncTest, 0, true},
        {kMsgLatencySamples, 0, false},  {kMsgLatencyOutOfRange, 0, true},
        {kMsgMachineType, 0, true},      {kMsgAudibleRewind, 0, false},
        {kMsgAllArmed, 0, true},         {kMsgChannelBank, 1, false},
        {kMsgArmStatus, 0, false},       {kMsgTapeConnected, 1, false},
        {17, 1, false},                  {kMsgTapeRolling, 0, false},
        {kMsgStop, 0, true},             {kMsgHostPlaying, 0, true},
        {kMsgArmingDone, 1, false},      {22, 1, false},
        {-1, 1, false},
    };
    Open();
    // Whatever refresh opening asked for has to be over, or the first case would count it as its
    // own.
    Idle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Set again for each case, since a refresh in the case before has replaced the mark with
        // the kernel's slot.
        MarkBeforeRefresh();
        Post(c.code, c.value);
        Idle();
        EXPECT_EQ(c.refresh, Refreshed());
    }
    // Many records, one refresh: the field is right after the idle either way.
    MarkBeforeRefresh();
    for (int i = 0; i < 50; ++i) Post(kMsgStop, 0);
    Idle();
    EXPECT_TRUE(Refreshed());
}

TEST_F(IdleTest, ClosedWindowDiscardsRecordsUnread) {
    Open();
    Idle();
    Close();
    // One record for each kind of state checked below: the connection flag, the tape clock and the
    // return-to-zero blink.
    Post(kMsgConnectionState, kConnNotFound);
    Post(kMsgTapeTime, 0, 30);
    Post(kMsgRtz, 1);
    Idle();
    // The idle empties the queue even with no window, so records neither pile up nor come out late
    // when the window opens again.
    EXPECT_TRUE(mPlugin->GetMessageQueue()->IsEmpty());
    EXPECT_FALSE(mEditor->isUnitNotFound());
    EXPECT_FALSE(mEditor->isRtzActive());
    // The clock still has the 15 minutes it had before, not the 0:30 that was posted.
    EXPECT_EQ(15, static_cast<CTimeDisplay*>(Control(Tag::kTagTapeClock))->getMinutes());
    Open();
    Idle();
    EXPECT_STREQ(" ", Text(Tag::kTagStatusLine)->getText()) << "the line as it was";
}

// --- Alarms that begin or end while the window is closed --------------------------------

namespace {

// What the kernel goes through, for real: its watchdog, pings and latency check.
enum class Kernel {
    kConnected,     // a ping and the watchdog's tick
    kUnitNotFound,  // 22 s of audio without a ping
    kOutOfRange,    // an offset that takes the latency past the limit
    kInRange,       // the offset back at 0
};

struct AlarmCase {
    // The two step lists differ in what the editor hears: records from the first reach an open
    // window, those from the second are thrown away by the idles.
    const char* name;
    std::vector<Kernel> whileOpen;    // then an idle, the window still open
    std::vector<Kernel> whileClosed;  // then idles, the window closed
    const char* text;                 // the line once the window opens again
    bool held;
    const char* sync;                 // the colour of "SYNC"
};

// Each alarm is taken both ways, once ending and once beginning behind a closed window. The sync
// colour goes with it: green takes a measured delay, a unit that is found and a latency within the
// limit.
const AlarmCase kAlarmCases[] = {
    {"UnitFoundAgain", {Kernel::kUnitNotFound}, {Kernel::kConnected}, "", false, "green"},
    {"UnitLost", {Kernel::kConnected}, {Kernel::kUnitNotFound},
     "TRELL hardware could not be found", true, "red"},
    {"LatencyBackInRange", {Kernel::kConnected, Kernel::kOutOfRange}, {Kernel::kInRange}, "",
     false, "green"},
    {"LatencyOutOfRange", {Kernel::kConnected}, {Kernel::kOutOfRange},
     "DETECTED LATENCY IS OUT OF RANGE", true, "red"},
};

// GoogleTest finds this by the argument's type and prints the case's name; otherwise it would
// print the bytes of the struct.
void PrintTo(const AlarmCase& c, std::ostream* out) { *out << c.name; }

class ReopenedAlarmTest : public EditorTest, public testing::WithParamInterface<AlarmCase> {
protected:
    // Runs the kernel itself into each state rather than posting records, because opening the
    // window reads the kernel. A failed assertion here leaves only this function; the test goes
    // on.
    void Go(Kernel step) {
        switch (step) {
            case Kernel::kConnected:
                // The ping alone is not enough: the watchdog ticks in the render, and the state
                // becomes connected there.
                Ping();
                Render();
                ASSERT_EQ(kConnConnected, mKernel->ConnectionState());
                break;
            case Kernel::kUnitNotFound:
                // Each block of 44100 frames is one second at 44.1 kHz, so the loop passes 22
                // seconds with no ping in between.
                for (int second = 0; second < 22; ++second) Render(44100);
                ASSERT_EQ(kConnNotFound, mKernel->ConnectionState());
                break;
            case Kernel::kOutOfRange:
                mPlugin->SetOffsetSamples(20000);
                ASSERT_TRUE(mKernel->LatencyOverLimit());
                break;
            case Kernel::kInRange:
                mPlugin->SetOffsetSamples(0);
                ASSERT_FALSE(mKernel->LatencyOverLimit());
                break;
        }
    }
};

}  // namespace

TEST_P(ReopenedAlarmTest, OpeningShowsThePresentState) {
    const AlarmCase& c = GetParam();
    Open();
    Render();  // the first block only publishes
    // The last two data bytes carry the delay as 5 x 126 + 16 = 646. Without a measured delay the
    // sync text would be red in every case.
    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x05, 0x10, 0xF7});  // a delay of 646 samples
    for (Kernel step : c.whileOpen) Go(step);
    // Brings the editor itself into the first state, so that there is something outdated to
    // correct when the window opens again.
    Idle();
    Close();
    for (Kernel step : c.whileClosed) Go(step);
    // These idles discard the records of the closed period. After them the kernel's state is the
    // one source left for the new alarm.
    Idle(3);

    Open();
    // Checked before any idle: opening alone has to bring the line and the flags up to date.
    EXPECT_EQ(c.text, TextOf(Tag::kTagStatusLine));
    EXPECT_EQ(c.held, mEditor->isStatusHeld());
    // Red holds for the empty line as well, whether an alarm stands or has just been released.
    EXPECT_EQ("red", ColourOf(Tag::kTagStatusLine));
    EXPECT_EQ(c.sync, ColourOf(Tag::kTagSync));
    // The editor's flags are compared with the kernel and not with the table, so the two can't
    // drift apart unnoticed.
    EXPECT_EQ(mKernel->ConnectionState() == kConnNotFound, mEditor->isUnitNotFound());
    EXPECT_EQ(mKernel->LatencyOverLimit(), mEditor->isLatencyOutOfRange());
    // The next idle keeps it so.
    Idle();
    EXPECT_EQ(c.text, TextOf(Tag::kTagStatusLine));
    EXPECT_EQ(c.sync, ColourOf(Tag::kTagSync));
}

INSTANTIATE_TEST_SUITE_P(Idle, ReopenedAlarmTest, testing::ValuesIn(kAlarmCases),
                         [](const testing::TestParamInfo<AlarmCase>& caseInfo) {
                             return std::string(caseInfo.param.name);
                         });

TEST_F(IdleTest, RefreshAskedOnTheAudioThreadRunsAtTheNextIdle) {
    Open();
    Idle();
    MarkBeforeRefresh();
    // The first render asks for a refresh; on another thread it is only recorded.
    std::thread audio([this] { Render(); });
    // The join makes sure that the render is over and its effects are visible here before the
    // editor is read.
    audio.join();
    // The request survives as a flag until the idle, which runs on the user-interface thread and
    // clears it.
    EXPECT_TRUE(mEditor->isRefreshPending());
    EXPECT_FALSE(Refreshed()) << "no control changes off the user-interface thread";
    Idle();
    EXPECT_TRUE(Refreshed());
    EXPECT_FALSE(mEditor->isRefreshPending());
}

TEST_F(IdleTest, RecordsShownFromTheUnit) {
    Open();
    Idle();
    // Through the kernel's parser, so that the refresh that follows agrees.
    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x05, 0xF7});  // 15 ips
    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x0A, 0xF7});  // post-roll 9
    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x16, 0xF7});  // channels 9-16
    // The time is posted directly; tape time is one of the records that cause no refresh.
    Post(kMsgTapeTime, 12, 34);
    Idle();
    // No refresh follows this one: the text shows the record's value.
    Post(kMsgLatencySamples, 1234);
    // The idle above has used up any refresh the earlier records asked for, so the kernel's own
    // latency can't overwrite the 1234.
    Idle();
    EXPECT_EQ("15.0", TextOf(Tag::kTagTapeSpeed));
    EXPECT_EQ("9 secs", TextOf(Tag::kTagPostRoll));
    EXPECT_EQ("Chan 9-16", TextOf(Tag::kTagMonitorLayout));
    EXPECT_EQ("amber", ColourOf(Tag::kTagMonitorLayout));
    EXPECT_EQ("1234", TextOf(Tag::kTagDetectedLatency));
    auto* clock = static_cast<CTimeDisplay*>(Control(Tag::kTagTapeClock));
    EXPECT_EQ(12, clock->getMinutes());
    EXPECT_EQ(34, clock->getSeconds());
    // The clock goes into its warning strip below a minute.
    Post(kMsgTapeTime, 0, 45);
    Idle();
    EXPECT_TRUE(clock->isWarning());
    // At 0:45 the units of minutes show a 0, the first image of the strip. It is the second place
    // of the clock, hence one digit width of 26 to the right of 68, and it is 40 high.
    EXPECT_TRUE(WindowShows(CPoint(68 + 26, 111), mEditor->getBitmap(131), CPoint(0, 0), 26, 40));
}

TEST_F(IdleTest, ModelTextAndItsColour) {
    Open();
    Idle();
    EXPECT_EQ("grey", ColourOf(Tag::kTagModelName)) << "slot 0 has no model yet";
    struct Case {
        int modelByte;  // of the unit's model report
        const char* colour;
    };
    for (const Case& c : {Case{0x22, "green"}, Case{0x1E, "amber"}, Case{0x25, "amber"}}) {
        SCOPED_TRACE(c.modelByte);
        Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, c.modelByte, 0xF7});
        Idle();
        char expected[CDeckhandEditor::kValueTextSize];
        // The expected text comes from the editor's own formatter and the kernel's type for slot
        // 0. The test thus checks that the shown text follows the kernel, while the colours are
        // fixed in the table.
        mEditor->getValueText(Tag::kTagModelName, mKernel->MachineType(0), expected);
        EXPECT_EQ(expected, TextOf(Tag::kTagModelName));
        EXPECT_EQ(c.colour, ColourOf(Tag::kTagModelName));
    }
}

TEST_F(IdleTest, SyncTextColour) {
    ConnectSink();
    Open();
    Idle();
    EXPECT_EQ("SYNC", TextOf(Tag::kTagSync));
    EXPECT_EQ("red", ColourOf(Tag::kTagSync)) << "no delay measured";

    // A sync test result of 7 x 126 + 118 = 1000 samples for slot 0.
    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x07, 0x76, 0xF7});
    Idle();
    // Establishes that the delay has arrived; without it every green below would fail for another
    // reason.
    ASSERT_EQ("1000", TextOf(Tag::kTagDetectedLatency));
    EXPECT_EQ("green", ColourOf(Tag::kTagSync));

    struct Case {
        const char* what;
        int code;  // a record, or -1 for a click on the mode lamp
        int value;
        const char* colour;
    };
    // The cases build on each other. Three clicks take the mode lamp from Tape through Direct and
    // Programmer back to Tape, and each alarm is ended by the case after it, so every red has one
    // cause.
    const Case cases[] = {
        {"Direct", -1, 0, "red"},
        {"Programmer", -1, 0, "red"},
        {"Tape", -1, 0, "green"},
        {"not found", kMsgConnectionState, kConnNotFound, "red"},
        {"connected", kMsgConnectionState, kConnConnected, "green"},
        {"out of range", kMsgLatencyOutOfRange, 1, "red"},
        {"in range", kMsgLatencyOutOfRange, 0, "green"},
        {"no delay", kMsgLatencySamples, 0, "green"},  // the kernel's delay decides
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.code < 0) {
            // The value handed over is the one the lamp already has, so the step to the next mode
            // is the editor's doing.
            Change(Tag::kTagModeLamp, ValueOf(Tag::kTagModeLamp));
        } else {
            Post(c.code, c.value);
        }
        Idle();
        EXPECT_EQ("SYNC", TextOf(Tag::kTagSync));
        EXPECT_EQ(c.colour, ColourOf(Tag::kTagSync));
    }
}

TEST_F(IdleTest, ReturnToZeroBlinks) {
    Open();
    Idle();
    Post(kMsgRtz, 1);
    Idle();
    EXPECT_TRUE(mEditor->isRtzActive());
    EXPECT_FALSE(MouseOf(Tag::kTagRtz));
    EXPECT_EQ(2, SkinOf(Tag::kTagRtz)) << "at once";
    // The idle that starts the blink counts as the first of six, which leaves 5. Four more keep
    // skin 2 and the fifth changes it; from then on a change comes after each 6 idles.
    EXPECT_EQ(5, mEditor->getRtzBlinkCountdown());
    Idle(4);
    EXPECT_EQ(2, SkinOf(Tag::kTagRtz));
    Idle();
    EXPECT_EQ(0, SkinOf(Tag::kTagRtz)) << "every sixth idle";
    Idle(6);
    EXPECT_EQ(2, SkinOf(Tag::kTagRtz));
    Idle(6);
    EXPECT_EQ(0, SkinOf(Tag::kTagRtz));

    // A second start restarts the blink at skin 2 with a full count.
    Idle(3);
    Post(kMsgRtz, 1);
    Idle();
    EXPECT_EQ(2, SkinOf(Tag::kTagRtz));
    EXPECT_EQ(5, mEditor->getRtzBlinkCountdown());
    Idle(5);
    EXPECT_EQ(0, SkinOf(Tag::kTagRtz));

    Idle(2);
    // Start and end arrive in the same idle. They are handled in the order posted, so the end wins
    // and the button takes the mouse again.
    Post(kMsgRtz, 1);
    Post(kMsgRtz, 0);
    Idle();
    EXPECT_FALSE(mEditor->isRtzActive());
    EXPECT_TRUE(MouseOf(Tag::kTagRtz));
    EXPECT_EQ(0, SkinOf(Tag::kTagRtz));
    // Thirteen idles are more than two full periods of 6, so a blink still running would have
    // passed through skin 2.
    Idle(13);
    EXPECT_EQ(0, SkinOf(Tag::kTagRtz)) << "no blink once complete";
}

TEST_F(IdleTest, MouseEnablesFollowRecordingRollingAndArming) {
    struct Expected {
        bool latch;  // tag 27
        bool note;   // tag 28
        bool arming; // tag 30
    };
    // A failure is reported at a line in here for all phases; the trace set around each call tells
    // which phase it was.
    auto expect = [this](const Expected& e) {
        EXPECT_EQ(e.latch, MouseOf(Tag::kTagNoteLatch));
        EXPECT_EQ(e.note, MouseOf(Tag::kTagNote));
        EXPECT_EQ(e.arming, MouseOf(Tag::kTagStartArming));
    };
    ConnectSink();
    Open();
    Idle();
    {
        SCOPED_TRACE("idle");
        expect({false, false, true});
    }
    // The host has to play first: with it standing in tape mode, the second idle would end the
    // rolling state again.
    SetHostPlaying(true);
    Post(kMsgTapeRolling, 1);
    // Two idles, so that the state must last and not just appear in the idle that read the record.
    Idle(2);
    {
        SCOPED_TRACE("rolling");
        expect({false, true, false});
    }
    Post(kMsgRecording, 1);
    Idle(2);
    {
        SCOPED_TRACE("recording");
        // Recording moves the mouse from the note button to its latch, and arming stays shut as it
        // was while rolling.
        expect({true, false, false});
    }
    EXPECT_FALSE(MouseOf(Tag::kTagTapeMode)) << "the host plays";

    // The host stops: recording and rolling end, tape mode takes clicks again.
    SetHostPlaying(false);
    Idle(2);
    {
        SCOPED_TRACE("stopped");
        expect({false, false, true});
    }
    EXPECT_TRUE(MouseOf(Tag::kTagTapeMode));
    EXPECT_FALSE(mEditor->isTapeRolling());

    // Arming now runs and no done record is posted, so the button stays shut against a second
    // start.
    Press(Tag::kTagStartArming);
    Idle();
    {
        SCOPED_TRACE("arming");
        expect({false, false, false});
    }
}

TEST_F(IdleTest, HeldLineKeepsItsTextWhenTheHostStopsRolling) {
    Open();
    Idle();
    SetHostPlaying(true);
    Post(kMsgTapeRolling, 1);
    Idle();
    ASSERT_EQ("Tape Rolling", TextOf(Tag::kTagStatusLine));
    // The red text takes the line over from the rolling text while the tape still rolls.
    Post(kMsgTapeConnected, 0);
    Idle();
    SetHostPlaying(false);
    Idle();
    // The rolling state ends as usual, but the clearing of its text must leave a held line alone.
    EXPECT_FALSE(mEditor->isTapeRolling());
    EXPECT_EQ("Tape Machine Not Connected", TextOf(Tag::kTagStatusLine));
}

TEST_F(IdleTest, ReproLatchesTheNoteButtons) {
    // With the sink connected, the empty list at the end proves that nothing was sent and not that
    // there was nowhere to send it.
    ConnectSink();
    Open();
    Idle();
    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x13, 0xF7});  // repro
    Idle();
    EXPECT_EQ("Repro", TextOf(Tag::kTagMonitorLayout));
    EXPECT_EQ("cream", ColourOf(Tag::kTagMonitorLayout));
    // Repro latches without a click: the latch shows skin 2, and neither note button takes the
    // mouse while it lasts.
    EXPECT_TRUE(mEditor->isNoteLatched());
    EXPECT_EQ(2, SkinOf(Tag::kTagNoteLatch));
    EXPECT_FALSE(MouseOf(Tag::kTagNoteLatch));
    EXPECT_FALSE(MouseOf(Tag::kTagNote));
    EXPECT_EQ(0.f, ValueOf(Tag::kTagNote));
    // The host stands still during these idles, which must not undo a latch that comes from the
    // monitor mode.
    Idle(3);
    EXPECT_TRUE(mEditor->isNoteLatched()) << "the stopped host leaves a Repro latch";
    EXPECT_EQ(2, SkinOf(Tag::kTagNoteLatch));

    Feed({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x0C, 0xF7});  // monitor 1-24
    Idle();
    EXPECT_EQ("Chan 1-24", TextOf(Tag::kTagMonitorLayout));
    EXPECT_EQ("amber", ColourOf(Tag::kTagMonitorLayout));
    EXPECT_FALSE(mEditor->isNoteLatched());
    EXPECT_EQ(0, SkinOf(Tag::kTagNoteLatch));
    // Leaving Repro gives both buttons back at once; the idle after that shuts them again because
    // the host is not recording or rolling.
    EXPECT_TRUE(MouseOf(Tag::kTagNoteLatch));
    EXPECT_TRUE(MouseOf(Tag::kTagNote));
    Idle();
    EXPECT_FALSE(MouseOf(Tag::kTagNoteLatch)) << "the next idle decides from the transport";
    // Latching and releasing follow what the unit reported, so no command goes back to it.
    EXPECT_TRUE(Sent().empty());
}
