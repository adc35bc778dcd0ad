// Deckhand's editor: clicks, menu choices and the typed offset; the three pop-up menus; the
// refresh of every control from the kernel's state. User-interface thread, except where
// updateDisplay says otherwise.

#include <cstdio>
#include <cstdlib>

#include "CDeckhandEditor.h"
#include "CDeckhandPlugin.h"
#include "CKelvoKickButton.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoOnOffButton.h"
#include "CKelvoTextBox.h"
#include "CTrackArmDisplay.h"
#include "DeckhandConstants.h"
#include "KelvoMachineModels.h"
#include "KelvoUtilities.h"
#include "SharedSyncBlock.h"
#include "gui/CFrame.h"
#include "gui/COnOffButton.h"
#include "gui/COptionMenu.h"
#include "gui/CTextEdit.h"
#include "os/OSThread.h"

namespace {

// The arm display shows one page at a time: three rows, each covering one bank of eight tracks, so
// a page holds 24 tracks.
constexpr int kArmRowCount = 3;
constexpr int kBanksPerPage = 3;
constexpr int kTracksPerBank = 8;
constexpr int kTracksPerPage = kBanksPerPage * kTracksPerBank;
constexpr int kMonitorRepro = 3;
// The two model indexes that get a colour of their own in updateDisplay: grey for the first, green
// for the second, amber for the others.
constexpr int kModelNone = 0;
constexpr int kModelHighlighted = 7;

// Each menu opens at the lower left corner of its field.
constexpr CPoint kPortMenuPoint(195, 266);
constexpr CPoint kMachineMenuPoint(267, 266);
constexpr CPoint kModeMenuPoint(377, 266);

// Frames of the mode lamp (tag 29).
enum ModeLampFrame {
    // The numbers matter: updateDisplay multiplies them by kModeLampStep to get the control value,
    // so frame 3 is shown with 0.75 and frame 4 with 1.0.
    kLampTapeRolling = 0,
    kLampTapeRecording = 1,
    kLampTapeIdle = 2,
    kLampDirect = 3,
    kLampProgrammer = 4,
};
constexpr float kModeLampStep = 0.25f;  // value per frame of the five
constexpr float kThreeFrameStep = 0.5f; // value per frame of the slot and mode fields

constexpr const char* kTapeSpeedTexts[] = {"7.5", "15.0", "30.0"};
constexpr const char* kPostRollTexts[] = {"off", "3 secs", "6 secs", "9 secs", "12 secs"};
// Indexed by the monitor mode, so the order is fixed. The entry at index 3, "Repro", must stay in
// step with kMonitorRepro, which selects its colour.
constexpr const char* kMonitorTexts[] = {
    "Chan 1-24",  "Chan 25-48", "Chan 49-72", "Repro",      "Chan 1-8",
    "Chan 9-16",  "Chan 17-24", "Chan 1-16",  "Chan 17-32", "Chan 33-48",
    "Multi 1-48", "Multi 1-72", "Multi 1-32", "Multi 32-48",
};
// An entry's position doubles as the latency mode: valueChanged takes the menu index as the mode,
// and showPopupMenu checks the entry numbered latencyMode.
constexpr const char* kModeTexts[] = {"Tape Mode", "Direct Mode", "Programmer Mode"};

// The table size is deduced from the array, so adding a text widens the accepted range by itself.
// A value outside the table gives nullptr, which getValueText turns into "ERR".
template <size_t N>
const char* TableText(const char* const (&table)[N], long value) {
    return value >= 0 && value < static_cast<long>(N) ? table[value] : nullptr;
}

// The offset as typed: its leading base-10 integer (0 without one), within the limits; a
// number too long for a long saturates and is clamped like any other.
int ParseOffset(const char* text, int limit) {
    const long parsed = std::strtol(text ? text : "", nullptr, 10);
    if (parsed < -limit) return -limit;
    if (parsed > limit) return limit;
    return static_cast<int>(parsed);
}

// Kick buttons act only when their value is 1; a call with another value is ignored, so one click
// doesn't send its command twice.
bool IsKickRelease(const CControl* control) { return control->getValue() == 1.f; }

}  // namespace

void CDeckhandEditor::sendCommand(int command) { mHost->SendCommand(command); }

// Entry point for the controls and for the pop-up menus, told apart by tag. Cases that change
// state shown elsewhere end with updateDisplay, which reads the values back from the host instead
// of trusting the control.
void CDeckhandEditor::valueChanged(CControl* control) {
    if (!control) return;
    const long tag = control->getTag();
    CPoint where;
    if (frame) frame->getCurrentLocation(where);
    KelvoTrace("Mouse Click on Control ID: %d\n", static_cast<int>(tag));

    // The menus' choice; a menu that is not ours (or a dismissal) has no entry.
    long chosen = -1;
    // The type is checked before the cast. For anything else chosen stays -1, which the menu cases
    // below treat as no choice.
    if (tag <= kTagModeMenu && control->isTypeOf("COptionMenu"))
        chosen = static_cast<COptionMenu*>(control)->getLastResult();

    switch (tag) {
        case kTagPortMenu: {
            const long r = chosen;
            if (r < 0) return;
            // The index is decoded by the layout built in showPopupMenu. With 2 inputs, entry 2 is
            // the input's "None", 3 and 4 are the inputs, 5 to 7 are separators and the output
            // title, 8 is the output's "None" and 9 is output 0 (9 - 2 - 7).
            if (r - 2 > midiInputCount) {
                // The output part: its "None" first, then the output names.
                if (r <= midiInputCount + 6) {
                    if (midiOutputPort >= 0) mHost->CloseMidiOutput();
                } else {
                    mHost->OpenMidiOutput(static_cast<int>(r - midiInputCount - 7));
                }
            } else if (r >= 3) {
                // Entries 0 to 2 are the title, a separator and "None", so input port 0 sits at
                // index 3.
                mHost->OpenMidiInput(static_cast<int>(r - 3));
            } else if (midiInputPort >= 0) {
                mHost->CloseMidiInput();
            }
            updateDisplay();
            return;
        }
        case kTagMachineMenu:
            if (chosen >= 0 && chosen < kMachineSlotCount)
                mHost->SelectMachine(static_cast<int>(chosen));
            updateDisplay();
            return;
        case kTagModeMenu:
            if (chosen >= kLatencyModeTape && chosen <= kLatencyModeProgrammer)
                setLatencyMode(static_cast<int>(chosen));
            updateDisplay();
            return;
        case kTagPrevBank:
            if (IsKickRelease(control)) sendCommand(kCmdPrevBank);
            return;
        case kTagAllArmed:
            mHost->SetAllArmed(control->getValue() == 1.f);
            return;
        case kTagNextBank:
            if (IsKickRelease(control)) sendCommand(kCmdNextBank);
            return;
        case kTagPortField:
            // The choice is handled by a nested valueChanged call while the menu runs. The menu is
            // then taken down, and the refresh puts the field back in line with the host even
            // after a dismissal.
            showPopupMenu(where, kTagPortField, kTagPortMenu);
            closePopupMenu(where);
            updateDisplay();
            return;
        case kTagMachineField:
            showPopupMenu(where, kTagMachineField, kTagMachineMenu);
            closePopupMenu(where);
            updateDisplay();
            return;
        case kTagAudibleRewind:
            mHost->SetAudibleRewind(control->getValue() == 1.f);
            return;
        case kTagModeField:
            showPopupMenu(where, kTagModeField, kTagModeMenu);
            closePopupMenu(where);
            updateDisplay();
            return;
        case kTagOffset: {
            char text[CTextEdit::kMaxText];
            mOffsetEntry->getText(text);
            // The refresh that follows rewrites the entry with the host's number, so text that was
            // clamped or had trailing characters doesn't stay on screen.
            mHost->SetOffsetSamples(ParseOffset(text, kOffsetLimit));
            updateDisplay();
            return;
        }
        case kTagArmRow0:
        case kTagArmRow1:
        case kTagArmRow2: {
            // The unit moves one bank per command; the row is selected at once.
            const int row = static_cast<int>(tag - kTagArmRow0);
            // At most one of the two loops runs. Going from row 0 to row 2 sends two next-bank
            // commands, going from 2 to 1 sends one previous-bank command, and a click on the
            // current row sends nothing.
            for (int step = currentArmRow; step < row; ++step) sendCommand(kCmdNextBank);
            for (int step = currentArmRow; step > row; --step) sendCommand(kCmdPrevBank);
            currentArmRow = row;
            return;
        }
        case kTagTapeMode:
            // The flag is the inverse of the button: value 1 means tape mode is on and tapeModeOff
            // is false.
            if (control->getValue() == 1.f) {
                sendCommand(kCmdTapeModeOn);
                tapeModeOff = false;
            } else {
                sendCommand(kCmdTapeModeOff);
                tapeModeOff = true;
            }
            updateDisplay();
            return;
        case kTagRtz:
            if (IsKickRelease(control)) sendCommand(kCmdRtz);
            return;
        case kTagNoteLatch:
            if (!IsKickRelease(control)) return;
            // A press while latched with the note button on keeps the latch.
            noteLatched = noteLatched ? noteButtonOn : true;
            // Three cases lead here: unlatched becomes latched, latched with the note button on
            // stays latched, and latched with it off is released.
            if (noteLatched) {
                sendCommand(kCmdNote2);
                mNoteLatchButton->selectSkin(2);
            } else {
                sendCommand(kCmdNote1);
                mNoteLatchButton->selectSkin(0);
            }
            // Cleared only after the latch decision above, which reads noteButtonOn. As a result,
            // a second press of the latch with no note press between them releases it.
            noteButtonShown = false;
            noteButtonOn = false;
            updateDisplay();
            return;
        case kTagNote:
            if (control->getValue() == 1.f) {
                sendCommand(kCmdNote1);
                noteButtonShown = true;
                noteButtonOn = true;
                // The latch only loses its lit skin while the note button is on; noteLatched
                // itself is kept, so switching the note button off can restore skin 2.
                mNoteLatchButton->selectSkin(0);
            } else {
                sendCommand(kCmdNote2);
                noteButtonShown = false;
                noteButtonOn = false;
                if (noteLatched) mNoteLatchButton->selectSkin(2);
            }
            updateDisplay();
            return;
        case kTagModeLamp: {
            // The latency mode is not changed while the host plays. The mode menu follows the same
            // rule by disabling its entries.
            if (mHost->IsHostPlaying()) return;
            int mode = mHost->GetLatencyMode();
            // Each click moves on one mode: tape, direct, programmer, then tape again. An unknown
            // mode is passed on unchanged.
            switch (mode) {
                case kLatencyModeTape: mode = kLatencyModeDirect; break;
                case kLatencyModeDirect: mode = kLatencyModeProgrammer; break;
                case kLatencyModeProgrammer: mode = kLatencyModeTape; break;
                default: break;
            }
            setLatencyMode(mode);
            updateDisplay();
            return;
        }
        case kTagStartArming:
            // The button stays disabled from here until setArmingBusy(false) is called.
            if (IsKickRelease(control)) setArmingBusy(true);
            return;
        default:
            // The texts, displays and indicators take no action; nor does an unknown tag.
            return;
    }
}

// Ties the tape mode to the latency mode: outside tape latency mode it is switched off and its
// button disabled, and returning switches it on again whatever it was before. The latencyMode
// member is not touched here; callers follow with updateDisplay, which reads it back.
void CDeckhandEditor::setLatencyMode(int mode) {
    mHost->SetLatencyMode(mode);
    if (mode != kLatencyModeTape) {
        sendCommand(kCmdTapeModeOff);
        tapeModeOff = true;
        mTapeModeButton->setMouseEnabled(false);
    } else {
        sendCommand(kCmdTapeModeOn);
        tapeModeOff = false;
        mTapeModeButton->setMouseEnabled(true);
    }
}

// Builds the menu for menuId and runs it. On return, where holds the menu's anchor point instead
// of the mouse position passed in. A menu still open is closed first, so popupMenu never refers to
// more than one.
void CDeckhandEditor::showPopupMenu(CPoint& where, long /*tag*/, long menuId) {
    if (popupMenu) closePopupMenu(where);
    if (!frame) return;

    switch (menuId) {
        case kTagPortMenu: where = kPortMenuPoint; break;
        case kTagMachineMenu: where = kMachineMenuPoint; break;
        case kTagModeMenu: where = kModeMenuPoint; break;
        default: return;
    }
    // An empty rectangle: only its position matters, as the anchor for the menu.
    const CRect place(where.x, where.y, where.x, where.y);
    popupMenu = new COptionMenu(place, this, menuId, nullptr, nullptr,
                                kPopupStyle | kMultipleCheckStyle);

    if (menuId == kTagPortMenu) {
        // Both ports are fetched anew because the check marks below depend on them, and so do the
        // "None" choices in valueChanged, which close a port only if its number is not negative.
        mHost->GetMidiInputPort(&midiInputPort);
        mHost->GetMidiOutputPort(&midiOutputPort);
        popupMenu->addEntry("Select Your MIDI Input", COptionMenu::kDisabled);
        popupMenu->addEntry("-", COptionMenu::kSeparator);
        popupMenu->addEntry("None");
        // The counts and the lists come from separate calls: show the names that exist, and
        // keep the count's places so that the indexes stay those the choice is read with.
        for (int i = 0; i < midiInputCount; ++i) {
            popupMenu->addEntry(i < static_cast<int>(midiInputNames.size())
                                    ? midiInputNames[static_cast<size_t>(i)].c_str()
                                    : "");
        }
        popupMenu->addEntry("-", COptionMenu::kSeparator);
        popupMenu->addEntry("Select Your MIDI Output", COptionMenu::kDisabled);
        popupMenu->addEntry("-", COptionMenu::kSeparator);
        popupMenu->addEntry("None");
        for (int i = 0; i < midiOutputCount; ++i) {
            popupMenu->addEntry(i < static_cast<int>(midiOutputNames.size())
                                    ? midiOutputNames[static_cast<size_t>(i)].c_str()
                                    : "");
        }
        // Port -1 falls on the "None" entry: -1 + 3 = 2. The output's mark must be added second
        // and with checkEntry, since checkEntryAlone clears the other marks.
        popupMenu->checkEntryAlone(midiInputPort + 3);
        popupMenu->checkEntry(midiInputCount + midiOutputPort + 7, true);
    } else if (menuId == kTagMachineMenu) {
        for (int slot = 0; slot < kMachineSlotCount; ++slot) {
            char name[kValueTextSize];
            mHost->GetMachineTypeName(slot, name);
            char entry[kValueTextSize + 8];
            // Slots are numbered from 1 for the user, while the entry index read by valueChanged
            // stays the slot number from 0.
            std::snprintf(entry, sizeof entry, "%d: %s", slot + 1, name);
            popupMenu->addEntry(entry);
        }
        popupMenu->checkEntryAlone(mHost->GetCurrentMachine());
    } else {
        const long flags = mHost->IsHostPlaying() ? COptionMenu::kDisabled : 0;
        for (const char* text : kModeTexts) popupMenu->addEntry(text, flags);
        popupMenu->checkEntryAlone(latencyMode);
    }

    // A choice arrives as valueChanged with the menu's tag while the menu runs.
    frame->addView(popupMenu);
    popupMenu->takeFocus();
}

void CDeckhandEditor::closePopupMenu(CPoint& /*where*/) {
    if (!popupMenu) return;
    COptionMenu* menu = popupMenu;
    // The member is cleared before the menu is dismantled, so a nested call made while it loses
    // focus or is removed finds nothing to close.
    popupMenu = nullptr;
    menu->setDirty(false);
    menu->looseFocus();
    if (frame && frame->isChild(menu)) {
        // The frame gives up its reference along with the view; a menu that never reached the
        // frame is released directly instead.
        frame->removeView(menu, true);
    } else {
        menu->forget();
    }
}

// Copies the host's state and the editor's own flags into the controls. Called from another thread
// it only leaves a request and returns, so such a caller can't count on the display being current
// afterwards.
void CDeckhandEditor::updateDisplay() {
    if (!OSIsMainThread()) {
        // The controls belong to the user-interface thread: the next idle refreshes.
        mRefreshRequested.store(true);
        return;
    }
    if (!frame) return;

    // Shared by all the texts below. getValueText writes up to kValueTextSize bytes, so that
    // constant must not exceed this size.
    char text[32];
    const int slot = mHost->GetCurrentMachine();
    mMachineField->setValue(slot * kThreeFrameStep);
    mAudibleRewindButton->setValue(mHost->GetAudibleRewind() ? 1.f : 0.f);
    // Read before the lamp and the sync indicator are updated, since both use this member rather
    // than asking the host again.
    latencyMode = mHost->GetLatencyMode();
    mModeField->setValue(latencyMode * kThreeFrameStep);

    std::snprintf(text, sizeof text, "%d", mHost->GetOffsetSamples());
    mOffsetEntry->setText(text);

    getValueText(kTagTapeSpeed, mHost->GetTapeSpeed(), text);
    mTapeSpeedText->setText(text);
    getValueText(kTagPostRoll, mHost->GetPostRoll(), text);
    mPostRollText->setText(text);
    const int monitor = mHost->GetMonitorMode();
    getValueText(kTagMonitorLayout, monitor, text);
    setColouredText(mMonitorText, text, monitor == kMonitorRepro ? mCream : mAmber);

    std::snprintf(text, sizeof text, "%d", mHost->GetDetectedLatency(slot));
    mLatencyText->setText(text);
    // Hertz to kilohertz with one decimal: 44100 is shown as "44.1K".
    std::snprintf(text, sizeof text, "%.1fK", plugin()->GetSampleRate() * 0.001);
    mSampleRateText->setText(text);

    mHost->GetMachineTypeName(slot, text);
    const int model = mHost->GetMachineType(slot);
    setColouredText(mModelText, text,
                    model == kModelNone          ? mGrey
                    : model == kModelHighlighted ? mGreen
                                                 : mAmber);

    mTapeModeButton->setValue(tapeModeOff ? 0.f : 1.f);
    mTapeModeOffLamp->setValue(tapeModeOff ? 1.f : 0.f);
    mSyncTestLamp->setValue(syncTestActive ? 1.f : 0.f);
    mRtzButton->setMouseEnabled(!rtzActive);
    mNoteButton->setValue(noteButtonShown ? 1.f : 0.f);
    // Only the unlit skin is set here. Skin 2 comes from valueChanged, and a latch that is active
    // with the note button off keeps it.
    if (!noteLatched || noteButtonOn) mNoteLatchButton->selectSkin(0);

    int lampFrame = kLampTapeRolling;
    switch (latencyMode) {
        case kLatencyModeTape:
            // Rolling and recording are shown only while tape mode is on; with it off the lamp
            // shows idle even if the tape moves.
            if (tapeRolling && !tapeModeOff)
                lampFrame = recording ? kLampTapeRecording : kLampTapeRolling;
            else
                lampFrame = kLampTapeIdle;
            break;
        case kLatencyModeDirect: lampFrame = kLampDirect; break;
        case kLatencyModeProgrammer: lampFrame = kLampProgrammer; break;
        default: lampFrame = kLampTapeRolling; break;
    }
    mModeLamp->setValue(lampFrame * kModeLampStep);

    updateSyncIndicator();
}

void CDeckhandEditor::updateSyncIndicator() {
    if (!frame) return;
    const int latency = mHost->GetDetectedLatency(mHost->GetCurrentMachine());
    // Green needs all four conditions: a latency above 0, tape latency mode, a unit that was found
    // and a latency within range. latencyMode is the copy last taken by updateDisplay.
    const bool synced =
        latency > 0 && latencyMode == kLatencyModeTape && !unitNotFound && !latencyOutOfRange;
    setColouredText(mSyncText, "SYNC", synced ? mGreen : mRed);
}

// Always writes a terminated string. An unknown parameter or a value outside its table gives
// "ERR"; text must have room for kValueTextSize bytes.
void CDeckhandEditor::getValueText(long param, long value, char* text) {
    const char* found = nullptr;
    switch (param) {
        case kTagTapeSpeed: found = TableText(kTapeSpeedTexts, value); break;
        case kTagPostRoll: found = TableText(kPostRollTexts, value); break;
        case kTagMonitorLayout: found = TableText(kMonitorTexts, value); break;
        case kTagModelName:
            if (value >= 0 && value < kMachineModelCount)
                found = KelvoMachineModelName(static_cast<int>(value));
            break;
        default: break;
    }
    std::snprintf(text, kValueTextSize, "%s", found ? found : "ERR");
}

// Brings the three rows in line with a bank. A negative bank keeps the page and the selected row
// and only repaints them with the current arm masks.
void CDeckhandEditor::updateTrackArmRows(int bank) {
    int row = currentArmRow;
    if (bank >= 0) {
        // Integer division finds the page. For bank 4, page = 32 / 24 = 1 and row = 4 - 3 = 1, and
        // the rows start at tracks 25, 33 and 41.
        const int page = kTracksPerBank * bank / kTracksPerPage;
        row = bank - kBanksPerPage * page;
        for (int i = 0; i < kArmRowCount; ++i)
            armRowFirstTrack[i] = page * kTracksPerPage + 1 + kTracksPerBank * i;
        KelvoTrace("Track Arming Scroll Page - bank %d - page %d - row %d - start track of "
                   "page %d\n",
                   bank, page, row, page * kTracksPerPage + 1);
    }
    for (int i = 0; i < kArmRowCount; ++i) {
        const int first = armRowFirstTrack[i];
        // Tracks count from 1 and banks from 0: first track 33 gives (33 - 1) / 8 = bank 4.
        const int rowBank = (first - 1) / kTracksPerBank;
        KelvoTrace("Track Arming Display Update - row %d - bank at row %d - start track at row "
                   "%d\n",
                   i, rowBank, first);
        // Banks beyond the unit's nine have no arm mask to show.
        const uint8_t mask =
            rowBank >= 0 && rowBank < kArmBankCount ? mHost->GetArmMask(rowBank) : 0;
        mArmRows[i]->setFirstTrack(first);
        mArmRows[i]->setArmMask(mask);
        if (i == row) {
            mArmRows[i]->selectSkin(2);
            // Keeps the member in step with the row shown, since valueChanged counts its bank
            // commands from it.
            currentArmRow = row;
        } else {
            mArmRows[i]->selectSkin(0);
        }
    }
}

void CDeckhandEditor::setArmingBusy(bool busy) {
    // A repeated call changes nothing, so the reset is sent once per start and the closing message
    // appears once per finish.
    if (busy == armingBusy) return;
    armingBusy = busy;
    if (busy) {
        mStartArmingButton->setMouseEnabled(false);
        mStartArmingButton->selectSkin(2);
        sendCommand(kCmdReset);  // the unit answers with the arming status
    } else {
        mStartArmingButton->setMouseEnabled(true);
        mStartArmingButton->selectSkin(0);
        // A status that is being held is not overwritten by the closing message, and no timer is
        // started for it.
        if (!statusHeld) {
            showStatus("Track Arming Updated", mGreen);
            startStatusTimer();
        }
    }
}
