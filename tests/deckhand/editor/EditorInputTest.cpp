// Clicks, menu choices and the typed offset, what they send and set, and what the refresh
// shows of the kernel's state.

#include <string>
#include <vector>

#include "CKelvoMovieBitmap.h"
#include "CTrackArmDisplay.h"
#include "DeckhandEditorFixture.h"
#include "KelvoMessage.h"
#include "SharedSyncBlock.h"
#include "gui/CFrame.h"
#include "gui/CHostWindow.h"
#include "gui/COptionMenu.h"
#include "gui/CTextEdit.h"

using namespace DeckhandEditorTest;

namespace {

using Tag = CDeckhandEditor::Tag;
using Commands = std::vector<int>;

// SetUp connects the sink before the window opens, then idles and empties Sent(). What opening
// itself sends is thrown away, so the first Sent() in a test holds only commands that the test
// caused. Sent() hands over the commands and clears them, and the tests rely on this between
// steps.
class InputTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        ConnectSink();
        Open();
        Idle();
        Sent();
    }
    // A field opens its menu on a click, whatever its value.
    void ClickField(long tag) { Change(tag, ValueOf(tag)); }
    // The offset typed into its field and committed with Return.
    void TypeOffset(const char* text) {
        Click(Tag::kTagOffset);
        auto* entry = static_cast<CTextEdit*>(Control(Tag::kTagOffset));
        // A failed ASSERT in a helper returns from the helper only, so the caller would go on to
        // its own checks.
        ASSERT_TRUE(entry->isEditing());
        // The length is taken once, before the first key, and then one backspace is sent per
        // character. After the case "3000" the field holds "2500", so four backspaces empty it and
        // the new text does not join the old.
        for (size_t n = std::string(entry->getEditText()).size(); n > 0; --n)
            mWindow->keyDown(kKeyBackspace);
        mWindow->typeText(text);
        mWindow->keyDown(kKeyReturn);
    }
    // Reads the text after Return has ended the edit, whereas TypeOffset measures the text still
    // being edited.
    std::string OffsetShown() const {
        return static_cast<CTextEdit*>(Control(Tag::kTagOffset))->getText();
    }
};

}  // namespace

// The typed text becomes a number and is clamped to -2500..2500. Leading digits count and the rest
// is dropped, so "12abc" gives 12, while text without a leading number gives 0. The twenty nines
// do not fit in 64 bits, so reading them must end at the upper limit and not wrap round.
TEST_F(InputTest, OffsetIsClampedAndShown) {
    struct Case {
        const char* typed;
        int offset;
    };
    const Case cases[] = {
        {"3000", 2500},   {"-3000", -2500}, {"abc", 0},  {"12abc", 12},
        {"", 0},          {"2500", 2500},   {"-2500", -2500},
        {"-17", -17},     {"99999999999999999999", 2500},
    };
    // The cases run on one editor, so each starts from the value the last one left. "abc" follows
    // -2500 and "" follows 12, which shows that 0 is really set and the old offset is not just
    // kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TypeOffset(c.typed);
        EXPECT_EQ(c.offset, mKernel->OffsetSamples());
        // The field is rewritten with the value taken: typing "3000" leaves "2500" on show.
        EXPECT_EQ(std::to_string(c.offset), OffsetShown());
    }
    // Checked once after the loop: no offset typed above sent a command to the unit.
    EXPECT_TRUE(Sent().empty());
}

// The unit knows only steps, so a click on a row becomes as many bank commands as there are rows
// between the old and the new one. From row 0 to 2 that is two kCmdNextBank, from 2 to 0 two
// kCmdPrevBank, and a click on the current row sends nothing.
TEST_F(InputTest, ArmRowClicksStepTheUnitsBank) {
    struct Case {
        int from;
        int to;
        Commands sent;
    };
    const Case cases[] = {
        {0, 2, {kCmdNextBank, kCmdNextBank}},
        {2, 0, {kCmdPrevBank, kCmdPrevBank}},
        {1, 1, {}},
        {0, 1, {kCmdNextBank}},
        {2, 1, {kCmdPrevBank}},
        {1, 2, {kCmdNextBank}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        // Brings the editor to the starting row. This click may send steps of its own, as in the
        // fourth case, where row 1 is still selected from the third; the bare Sent() below drops
        // them.
        Click(Tag::kTagArmRow0 + c.from);
        ASSERT_EQ(c.from, mEditor->getCurrentArmRow());
        Sent();
        Click(Tag::kTagArmRow0 + c.to);
        EXPECT_EQ(c.sent, Sent());
        EXPECT_EQ(c.to, mEditor->getCurrentArmRow()) << "at once, before the unit answers";
    }
    // A right click is no row choice.
    Click(Tag::kTagArmRow0, kRButton);
    EXPECT_TRUE(Sent().empty());
    // The last case ended on row 2, so a right click taken as a choice of row 0 would have sent
    // two steps back and moved the selection.
    EXPECT_EQ(2, mEditor->getCurrentArmRow());
}

// Three banks of eight tracks make a page. The page is bank / 3, the selected row is bank % 3, and
// a row starts at 1 + 24 * page + 8 * row. Bank 5 gives page 1 and row 2, so the rows start at 25,
// 33 and 41.
TEST_F(InputTest, ArmStatusPlacesTheRowsOnTheBanksPage) {
    mKernel->SetAllArmed(true);
    struct Case {
        int bank;
        int first[3];
        int selected;
    };
    // The order matters: bank -1 comes right after bank 5 and must keep its page and row. Bank 6
    // comes last because the pixel checks after the loop expect row 0 selected and starting at
    // track 49.
    const Case cases[] = {
        {4, {25, 33, 41}, 1}, {8, {49, 57, 65}, 2}, {0, {1, 9, 17}, 0},
        {5, {25, 33, 41}, 2}, {-1, {25, 33, 41}, 2},  // a negative bank keeps page and row
        {6, {49, 57, 65}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bank);
        // The record's 0x55 differs from the 0xFF of a kernel with all tracks armed, so the mask
        // check below can tell which of the two the display took.
        Post(kMsgArmStatus, c.bank, 0x55);
        Idle();
        for (int row = 0; row < 3; ++row) {
            SCOPED_TRACE(row);
            auto* display = static_cast<CTrackArmDisplay*>(Control(Tag::kTagArmRow0 + row));
            EXPECT_EQ(c.first[row], display->getFirstTrack());
            EXPECT_EQ(c.first[row], mEditor->getArmRowFirstTrack(row));
            EXPECT_EQ(0xFF, display->getArmMask()) << "the kernel's mask, not the record's";
            // Skin 2 is the selected look and skin 0 the plain one, so exactly one row may have
            // skin 2.
            EXPECT_EQ(row == c.selected ? 2 : 0, display->getCurrentSkin());
        }
        EXPECT_EQ(c.selected, mEditor->getCurrentArmRow());
    }
    // The selected row shows bitmap 153, the others the background; digits of armed tracks
    // come from bitmap 152.
    EXPECT_TRUE(WindowShows(CPoint(290, 135), mEditor->getBitmap(153), CPoint(0, 0), 8, 10));
    EXPECT_TRUE(
        WindowShows(CPoint(290, 150), mEditor->getBitmap(128), CPoint(290, 150), 8, 10));
    // Row 0 starts with track 49: digits 4 and 9 of the armed strip, 7 pixels wide.
    EXPECT_TRUE(WindowShows(CPoint(298, 135), mEditor->getBitmap(152), CPoint(0, 40), 7, 10));
    // The strip stacks its digits 10 pixels apart, so digit n starts at y = 10 * n: 4 at 40 and 9
    // at 90. The second digit is drawn one digit width further right, at 298 + 7 = 305.
    EXPECT_TRUE(WindowShows(CPoint(305, 135), mEditor->getBitmap(152), CPoint(0, 90), 7, 10));
}

TEST_F(InputTest, PortMenuWithoutPortsChecksBothNones) {
    // No MIDI service: no ports, and nothing open once the test's output is closed.
    mKernel->SetMidiSinkForTesting(nullptr, -1);
    // The answer has to be set before the click, because the menu has already run and closed when
    // ClickField returns. -1 dismisses it without a choice.
    ChooseInMenus(-1);
    ClickField(Tag::kTagPortField);
    ASSERT_EQ(1u, Menus().size());
    const MenuSeen& menu = Menus()[0];
    EXPECT_EQ(Tag::kTagPortMenu, menu.tag);
    // The menu opens at the lower left corner of its field, whose rectangle is (195, 248, 267,
    // 266).
    EXPECT_EQ(CPoint(195, 266), menu.where);
    const std::vector<std::string> texts = {
        "Select Your MIDI Input", "-", "None", "-", "Select Your MIDI Output", "-", "None"};
    EXPECT_EQ(texts, menu.texts);
    const std::vector<long> flags = {COptionMenu::kDisabled, COptionMenu::kSeparator, 0,
                                     COptionMenu::kSeparator, COptionMenu::kDisabled,
                                     COptionMenu::kSeparator, 0};
    EXPECT_EQ(flags, menu.flags);
    // Entry 2 is the input "None" and entry 6 the output "None". These positions hold only while
    // no port names are listed between the separators.
    const std::vector<bool> checked = {false, false, true, false, false, false, true};
    EXPECT_EQ(checked, menu.checked);
    EXPECT_EQ(nullptr, mEditor->getPopupMenu()) << "removed after it ran";
    // The same number of views as the frame has without a menu, so the closed menu has left none
    // behind.
    EXPECT_EQ(28, mEditor->getFrame()->getNbViews());

    // Input "None" while no input is open: nothing changes.
    ChooseInMenus(2);
    ClickField(Tag::kTagPortField);
    // Starting from 5 shows that the call wrote the -1 itself.
    int port = 5;
    EXPECT_EQ(0, mKernel->GetMidiInputPort(&port));
    EXPECT_EQ(-1, port);
    EXPECT_EQ(nullptr, mEditor->getPopupMenu());
}

TEST_F(InputTest, OutputNoneClosesTheOpenOutput) {
    ChooseInMenus(6);  // the output "None" with no input names before it
    ClickField(Tag::kTagPortField);
    ASSERT_EQ(1u, Menus().size());
    EXPECT_FALSE(Menus()[0].checked[6]) << "an output was open";
    int port = 5;
    mKernel->GetMidiOutputPort(&port);
    EXPECT_EQ(-1, port);
    // With an output open this press sends kCmdNextBank, so an empty Sent() shows that closing the
    // output cuts off the commands.
    Press(Tag::kTagNextBank);
    EXPECT_TRUE(Sent().empty()) << "no output, no commands";
}

// Entries count from 0 but their labels from 1, so entry 2 reads "3: " and the name, sets machine
// 2 and sends kCmdSelectMachine3.
TEST_F(InputTest, MachineSlotMenu) {
    ChooseInMenus(2);
    ClickField(Tag::kTagMachineField);
    ASSERT_EQ(1u, Menus().size());
    const MenuSeen& menu = Menus()[0];
    EXPECT_EQ(Tag::kTagMachineMenu, menu.tag);
    EXPECT_EQ(CPoint(267, 266), menu.where);
    ASSERT_EQ(3u, menu.texts.size());
    for (int slot = 0; slot < 3; ++slot) {
        char name[CDeckhandEditor::kValueTextSize];
        mPlugin->GetMachineTypeName(slot, name);
        EXPECT_EQ(std::to_string(slot + 1) + ": " + name, menu.texts[size_t(slot)]);
        EXPECT_EQ(slot == 0, menu.checked[size_t(slot)]);
    }
    EXPECT_EQ(2, mKernel->CurrentMachine());
    EXPECT_EQ(Commands{kCmdSelectMachine3}, Sent());
    // With three frames the field's value is machine / 2, so machine 2 gives 1.
    EXPECT_EQ(1.f, ValueOf(Tag::kTagMachineField)) << "the last of three frames";

    // Dismissed: nothing chosen, nothing sent.
    ChooseInMenus(-1);
    ClickField(Tag::kTagMachineField);
    // Menus() keeps the earlier menus too, so the second one is at index 1. The check mark has
    // moved to the machine chosen before.
    EXPECT_TRUE(Menus()[1].checked[2]);
    EXPECT_EQ(2, mKernel->CurrentMachine());
    EXPECT_TRUE(Sent().empty());
}

TEST_F(InputTest, LatencyModeMenu) {
    CBitmap* lamp = mEditor->getBitmap(148);
    struct Case {
        long entry;
        Commands sent;
        bool tapeModeButton;  // takes the mouse
        int lampFrame;
    };
    // The mode starts as Tape (0), so this order makes each choice a real change: 0 to 1, 1 to 2
    // and 2 back to 0. The step from Direct to Programmer sends kCmdTapeModeOff again although
    // tape mode is already off.
    const Case cases[] = {
        {1, {kCmdTapeModeOff}, false, 3},
        {2, {kCmdTapeModeOff}, false, 4},
        {0, {kCmdTapeModeOn}, true, 2},
    };
    long checkedBefore = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ChooseInMenus(c.entry);
        ClickField(Tag::kTagModeField);
        const MenuSeen& menu = Menus().back();
        EXPECT_EQ(Tag::kTagModeMenu, menu.tag);
        EXPECT_EQ(CPoint(377, 266), menu.where);
        EXPECT_EQ((std::vector<std::string>{"Tape Mode", "Direct Mode", "Programmer Mode"}),
                  menu.texts);
        EXPECT_EQ((std::vector<long>{0, 0, 0}), menu.flags);
        // The menu is recorded as it opened, so the check mark is still on the mode from before
        // this choice.
        EXPECT_TRUE(menu.checked[size_t(checkedBefore)]);
        checkedBefore = c.entry;

        EXPECT_EQ(c.entry, mKernel->LatencyMode());
        EXPECT_EQ(c.sent, Sent());
        EXPECT_EQ(c.tapeModeButton, MouseOf(Tag::kTagTapeMode));
        const bool off = c.entry != kLatencyModeTape;
        EXPECT_EQ(off, mEditor->isTapeModeOff());
        EXPECT_EQ(off ? 0.f : 1.f, ValueOf(Tag::kTagTapeMode));
        EXPECT_EQ(off ? 1.f : 0.f, ValueOf(Tag::kTagTapeModeOffLamp));
        // Three frames spread over 0..1: modes 0, 1 and 2 give 0, 0.5 and 1.
        EXPECT_EQ(c.entry * 0.5f, ValueOf(Tag::kTagModeField));
        Idle();
        // The lamp's strip has five images of 50 pixels. Direct shows image 3, Programmer image 4,
        // and Tape image 2 while the tape is not rolling.
        EXPECT_EQ(c.lampFrame, ShownImage(Tag::kTagModeLamp, lamp, 5, 50));
    }
}

// A click on the lamp moves to the next mode and wraps round: Tape, Direct, Programmer, Tape. It
// sends the same commands as the mode menu. While the host plays, neither the lamp nor the menu
// may change the mode.
TEST_F(InputTest, ModeLampStepsTheModeUnlessTheHostPlays) {
    const struct {
        int mode;
        int command;
    } steps[] = {{kLatencyModeDirect, kCmdTapeModeOff},
                 {kLatencyModeProgrammer, kCmdTapeModeOff},
                 {kLatencyModeTape, kCmdTapeModeOn}};
    for (const auto& step : steps) {
        ClickField(Tag::kTagModeLamp);
        EXPECT_EQ(step.mode, mKernel->LatencyMode());
        EXPECT_EQ(Commands{step.command}, Sent());
    }
    // A right click on the lamp counts as a left one.
    Click(Tag::kTagModeLamp, kRButton);
    EXPECT_EQ(kLatencyModeDirect, mKernel->LatencyMode());
    // Drops the command of the right click, so the empty check below covers only the click made
    // while the host plays.
    Sent();

    SetHostPlaying(true);
    ClickField(Tag::kTagModeLamp);
    EXPECT_EQ(kLatencyModeDirect, mKernel->LatencyMode());
    EXPECT_TRUE(Sent().empty());

    ChooseInMenus(-1);
    // The menu still opens while the host plays, but with all three entries disabled. The check
    // mark stays on entry 1, the Direct mode the right click left.
    ClickField(Tag::kTagModeField);
    ASSERT_FALSE(Menus().empty());
    EXPECT_EQ((std::vector<long>{COptionMenu::kDisabled, COptionMenu::kDisabled,
                                 COptionMenu::kDisabled}),
              Menus().back().flags);
    EXPECT_TRUE(Menus().back().checked[1]);
}

// Recording counts only while the tape rolls in tape mode, and tape mode off overrides both.
// Switching tape mode off by its button gives image 2 here, not the 3 or 4 that choosing Direct or
// Programmer Mode gives.
TEST_F(InputTest, ModeLampFramesInTapeMode) {
    CBitmap* lamp = mEditor->getBitmap(148);
    struct Case {
        const char* what;
        bool rolling;
        bool recording;
        bool tapeModeOff;
        int frame;
    };
    const Case cases[] = {
        {"rolling and recording", true, true, false, 1},
        {"rolling", true, false, false, 0},
        {"not rolling", false, false, false, 2},
        {"tape mode off", true, true, true, 2},
    };
    SetHostPlaying(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All three inputs are set again in each case, so nothing carries over from the case
        // before.
        Change(Tag::kTagTapeMode, c.tapeModeOff ? 0.f : 1.f);
        Post(kMsgTapeRolling, c.rolling ? 1 : 0);
        Post(kMsgRecording, c.recording ? 1 : 0);  // asks for the refresh
        Idle();
        // Five frames spread over 0..1, so image n has the value n / 4.
        EXPECT_EQ(c.frame * 0.25f, ValueOf(Tag::kTagModeLamp));
        EXPECT_EQ(c.frame, ShownImage(Tag::kTagModeLamp, lamp, 5, 50));
        EXPECT_EQ(c.tapeModeOff ? 1.f : 0.f, ValueOf(Tag::kTagTapeModeOffLamp));
    }
}

TEST_F(InputTest, TapeModeButton) {
    Change(Tag::kTagTapeMode, 0.f);
    EXPECT_EQ(Commands{kCmdTapeModeOff}, Sent());
    EXPECT_TRUE(mEditor->isTapeModeOff());
    EXPECT_EQ(1.f, ValueOf(Tag::kTagTapeModeOffLamp));
    Change(Tag::kTagTapeMode, 1.f);
    EXPECT_EQ(Commands{kCmdTapeModeOn}, Sent());
    EXPECT_FALSE(mEditor->isTapeModeOff());
    EXPECT_EQ(0.f, ValueOf(Tag::kTagTapeModeOffLamp));
    // Through the window: the button toggles itself first.
    Click(Tag::kTagTapeMode);
    // The button stood at 1, so its own toggle makes it 0 and the editor sends the off command.
    EXPECT_EQ(Commands{kCmdTapeModeOff}, Sent());
}

TEST_F(InputTest, NoteButtonsAndTheirLatch) {
    struct Step {
        const char* what;
        long tag;    // 27 is pressed, 28 switched to value
        float value;
        int sent;
        bool latched;
        int latchSkin;
        float noteShown;  // tag 28 after the refresh
    };
    // Each step starts from the state the last one left, so the rows cannot be reordered. The same
    // latch press latches with kCmdNote2 in the first and third rows, but in the sixth, where it
    // is latched and the note is off, it unlatches with kCmdNote1.
    const Step steps[] = {
        {"latch", Tag::kTagNoteLatch, 1.f, kCmdNote2, true, 2, 0.f},
        {"note on", Tag::kTagNote, 1.f, kCmdNote1, true, 0, 1.f},
        {"latched and on: stays latched", Tag::kTagNoteLatch, 1.f, kCmdNote2, true, 2, 0.f},
        {"note on again", Tag::kTagNote, 1.f, kCmdNote1, true, 0, 1.f},
        {"note off while latched", Tag::kTagNote, 0.f, kCmdNote2, true, 2, 0.f},
        {"latched and off: unlatches", Tag::kTagNoteLatch, 1.f, kCmdNote1, false, 0, 0.f},
        {"note off unlatched", Tag::kTagNote, 0.f, kCmdNote2, false, 0, 0.f},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        // The latch is pressed like a kick button, so its value column is not used; the note
        // button is switched to the value given.
        if (s.tag == Tag::kTagNoteLatch) {
            Press(s.tag);
        } else {
            Change(s.tag, s.value);
        }
        EXPECT_EQ(Commands{s.sent}, Sent());
        EXPECT_EQ(s.latched, mEditor->isNoteLatched());
        EXPECT_EQ(s.latchSkin, SkinOf(Tag::kTagNoteLatch));
        EXPECT_EQ(s.noteShown, ValueOf(Tag::kTagNote));
    }
    // Outside Repro, a stopped host drops the latch at the next idle.
    Press(Tag::kTagNoteLatch);
    Sent();
    Idle();
    EXPECT_FALSE(mEditor->isNoteLatched());
}

TEST_F(InputTest, ArmingBusyUntilTheUnitIsDone) {
    // The second call finds the editor already busy and must not send another kCmdReset.
    mEditor->setArmingBusy(true);
    mEditor->setArmingBusy(true);
    EXPECT_EQ(Commands{kCmdReset}, Sent()) << "once";
    EXPECT_FALSE(MouseOf(Tag::kTagStartArming));
    EXPECT_EQ(2, SkinOf(Tag::kTagStartArming));
    Idle();
    EXPECT_FALSE(MouseOf(Tag::kTagStartArming)) << "the idle leaves it disabled while busy";
    // A press normally sends kCmdReset, as the click further down shows; while busy it must send
    // nothing.
    Press(Tag::kTagStartArming);
    EXPECT_TRUE(Sent().empty());

    Post(kMsgArmingDone, 1);
    Idle();
    EXPECT_FALSE(mEditor->isArmingBusy());
    EXPECT_TRUE(MouseOf(Tag::kTagStartArming));
    EXPECT_EQ(0, SkinOf(Tag::kTagStartArming));
    EXPECT_EQ("Track Arming Updated", TextOf(Tag::kTagStatusLine));
    EXPECT_EQ("green", ColourOf(Tag::kTagStatusLine));
    EXPECT_TRUE(mEditor->isStatusTimed());

    // A red text holds the line: the end of arming shows nothing, the button comes back.
    Click(Tag::kTagStartArming);
    EXPECT_EQ(Commands{kCmdReset}, Sent()) << "a real press through the window";
    // The connection record must come before the end of arming, so that the red text already holds
    // the line when the green one would be shown.
    Post(kMsgConnectionState, kConnSearching);
    Post(kMsgArmingDone, 1);
    Idle();
    EXPECT_TRUE(MouseOf(Tag::kTagStartArming));
    EXPECT_EQ(0, SkinOf(Tag::kTagStartArming));
    EXPECT_EQ("Searching for TRELL hardware", TextOf(Tag::kTagStatusLine));
}

TEST_F(InputTest, ButtonsSendTheirCommands) {
    struct Case {
        long tag;
        Commands sent;
    };
    // Through the window: kick buttons tell on release, with 1 and then 0.
    const Case cases[] = {
        {Tag::kTagPrevBank, {kCmdPrevBank}},
        {Tag::kTagNextBank, {kCmdNextBank}},
        {Tag::kTagRtz, {kCmdRtz}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        Click(c.tag);
        EXPECT_EQ(c.sent, Sent());
        // A kick button released away from itself tells only 0: nothing happens.
        Change(c.tag, 0.f);
        EXPECT_TRUE(Sent().empty());
    }

    Change(Tag::kTagAllArmed, 1.f);
    EXPECT_EQ(Commands{kCmdArmAll}, Sent());
    // The button also changes the kernel's arm mask at once, without waiting for an answer from
    // the unit.
    EXPECT_EQ(0xFF, mKernel->ArmMask(0));
    Change(Tag::kTagAllArmed, 0.f);
    EXPECT_EQ(Commands{kCmdDisarmAll}, Sent());
    Change(Tag::kTagAudibleRewind, 1.f);
    EXPECT_TRUE(mKernel->AudibleRewind());
    Change(Tag::kTagAudibleRewind, 0.f);
    EXPECT_FALSE(mKernel->AudibleRewind());
    Idle();
    EXPECT_EQ("Audible rewind OFF", TextOf(Tag::kTagStatusLine));

    // Texts, displays and lamps take no action.
    for (long tag : {11L, 12L, 13L, 14L, 15L, 16L, 17L, 18L, 19L, 24L, 25L}) {
        // Sent() was last emptied after kCmdDisarmAll, so the first pass also shows that the
        // audible rewind changes sent no command.
        Change(tag, 1.f);
        EXPECT_TRUE(Sent().empty()) << tag;
    }
}

TEST_F(InputTest, ValueTexts) {
    struct Case {
        long param;
        long value;
        const char* text;
    };
    // The parameter is a control's tag and the value an index into its texts. The pairs 2 and 3, 4
    // and 5, and 13 and 14 lie on either side of the last valid index. Negative indexes, and
    // parameters without such texts (10, 14 and 16), give "ERR".
    const Case cases[] = {
        {11, 0, "7.5"},        {11, 2, "30.0"},        {11, 3, "ERR"},  {11, -1, "ERR"},
        {12, 0, "off"},        {12, 4, "12 secs"},     {12, 5, "ERR"},  {13, 0, "Chan 1-24"},
        {13, 3, "Repro"},      {13, 13, "Multi 32-48"}, {13, 14, "ERR"}, {15, 0, "Not Synchronized"},
        {15, 7, "Other"},      {15, 11, "ERR"},        {15, -1, "ERR"}, {14, 0, "ERR"},
        {10, 0, "ERR"},        {16, 1, "ERR"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so a call that leaves the buffer untouched fails the comparison.
        char text[CDeckhandEditor::kValueTextSize] = "garbage";
        mEditor->getValueText(c.param, c.value, text);
        EXPECT_STREQ(c.text, text) << c.param << " " << c.value;
    }
}

TEST_F(InputTest, SampleRateShownInKilohertz) {
    struct Case {
        int rate;
        const char* text;
    };
    for (const Case& c : {Case{44100, "44.1K"}, Case{48000, "48.0K"}, Case{96000, "96.0K"},
                          Case{88200, "88.2K"}}) {
        // The new rate is set before the editor is reopened and the text is read without an idle,
        // so opening itself must refresh it. 88200 / 1000 is shown with one decimal as "88.2K".
        mKit.Host().SetSampleRate(c.rate);
        Close();
        Open();
        EXPECT_EQ(c.text, TextOf(Tag::kTagSampleRate)) << c.rate;
    }
}
