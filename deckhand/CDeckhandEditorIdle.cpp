// Deckhand's editor: the idle call, which turns the kernel's queued records into control
// changes, and the rules of the status line. User-interface thread throughout.

#include <cstdio>

#include "CDeckhandEditor.h"
#include "CDeckhandPlugin.h"
#include "CKelvoKickButton.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoTextBox.h"
#include "CTimeDisplay.h"
#include "DeckhandConstants.h"
#include "KelvoMessage.h"
#include "KelvoUtilities.h"
#include "SharedSyncBlock.h"
#include "gui/COnOffButton.h"

namespace {

constexpr int kMonitorRepro = 3;     // the unit's monitor mode that plays back from tape
constexpr int kStatusPings = 5;      // a timed green text stands for this many of the unit's pings
constexpr int kRtzBlinkPeriod = 6;   // idle calls per blink step of the return-to-zero button
constexpr int kModelNone = 0;        // shown in grey
constexpr int kModelHighlighted = 7; // shown in green
constexpr int kBankCount = 9;

constexpr const char* kBankTexts[kBankCount] = {
    "Channels 1-8",   "Channels 9-16",  "Channels 17-24", "Channels 25-32", "Channels 33-40",
    "Channels 41-48", "Channels 49-56", "Channels 57-64", "Channels 65-72",
};

// Flags travel in the low byte of the value.
int LowByte(int32_t value) { return value & 0xFF; }

}  // namespace

void CDeckhandEditor::idle() {
    // Alerts appear whether the window is open or not.
    plugin()->ShowPendingMessages();
    if (!frame) {
        // Nobody sees these; the next open refreshes from the kernel.
        mMessageQueue->Clear();
        return;
    }

    // Which buttons take the mouse, from what earlier calls left.
    if (recording) {
        mNoteLatchButton->setMouseEnabled(true);
        mNoteButton->setMouseEnabled(false);
        mStartArmingButton->setMouseEnabled(false);
    } else if (tapeRolling) {
        mNoteButton->setMouseEnabled(true);
        mStartArmingButton->setMouseEnabled(false);
        mNoteLatchButton->setMouseEnabled(false);
    } else {
        mNoteButton->setMouseEnabled(false);
        if (!armingBusy) mStartArmingButton->setMouseEnabled(true);
        mNoteLatchButton->setMouseEnabled(false);
    }

    // The host transport.
    if (mHost->IsHostPlaying()) {
        mTapeModeButton->setMouseEnabled(false);
    } else {
        if (latencyMode == kLatencyModeTape) {
            mTapeModeButton->setMouseEnabled(true);
            if (tapeRolling && !tapeModeOff) {
                if (!statusHeld) clearStatus();
                tapeRolling = false;
            }
        }
        recording = false;
        noteButtonShown = false;
        noteButtonOn = false;
        if (!reproMonitoring) noteLatched = false;
    }

    // The queue; records that arrive meanwhile are taken in this call or the next.
    bool refresh = false;
    while (!mMessageQueue->IsEmpty()) {
        KelvoDelay(0);
        const KelvoMessage message = *mMessageQueue->Front();
        if (handleMessage(message)) refresh = true;
        mMessageQueue->Pop();
    }
    // One refresh at most, also for a request made off this thread since the last call.
    const bool requested = mRefreshRequested.exchange(false);
    if (refresh || requested) updateDisplay();

    // The status timer: a held line is never cleared by it.
    if (statusHeld) {
        statusTimed = false;
        statusStamp = 0;
    }
    if (statusTimed && mHost->GetPingCount() >= statusStamp + kStatusPings) {
        statusTimed = false;
        statusStamp = 0;
        if (!statusHeld) clearStatus();
    }

    // The return-to-zero button blinks while the tape returns to zero.
    if (rtzActive && --rtzBlinkCountdown <= 0) {
        mRtzButton->selectSkin(mRtzButton->getCurrentSkin() == 0 ? 2 : 0);
        rtzBlinkCountdown = kRtzBlinkPeriod;
    }

    PluginGUIEditor::idle();
}

bool CDeckhandEditor::handleMessage(const KelvoMessage& message) {
    char text[kValueTextSize];
    const int value = message.value;
    const int byte = LowByte(message.value);
    switch (message.code) {
        case kMsgTapeSpeed:
            getValueText(kTagTapeSpeed, value, text);
            mTapeSpeedText->setText(text);
            return true;
        case kMsgPostRoll:
            getValueText(kTagPostRoll, value, text);
            mPostRollText->setText(text);
            return false;
        case kMsgMonitorMode:
            getValueText(kTagMonitorLayout, value, text);
            mMonitorText->setText(text);
            handleMonitorMode(value);
            return false;
        case kMsgTapeTime:
            mTapeClock->setMinutes(message.value);
            mTapeClock->setDirty(true);
            mTapeClock->setSeconds(message.value2);
            mTapeClock->setDirty(true);
            return false;
        case kMsgRtz:
            rtzActive = byte != 0;
            if (byte == 1) {
                rtzBlinkCountdown = kRtzBlinkPeriod;
                mRtzButton->setMouseEnabled(false);
                mRtzButton->selectSkin(2);
            } else {
                mRtzButton->setMouseEnabled(true);
                mRtzButton->selectSkin(0);
            }
            return true;
        case kMsgRecording:
            recording = byte != 0;
            return true;
        case kMsgSyncTest:
            syncTestActive = byte != 0;
            mSyncTestLamp->setValue(byte == 1 ? 1.f : 0.f);
            return true;
        case kMsgLatencySamples:
            std::snprintf(text, sizeof text, "%d", value);
            mLatencyText->setText(text);
            updateSyncIndicator();
            return false;
        case kMsgConnectionState:
            // The out-of-range text stands until the latency is back within the limit.
            if (latencyOutOfRange) return false;
            shownConnectionState = value;
            switch (value) {
                case kConnSearching:
                    unitNotFound = false;
                    showHeldStatus("Searching for TRELL hardware");
                    break;
                case kConnConnected:
                    unitNotFound = false;
                    releaseStatus();
                    break;
                case kConnNotFound:
                    unitNotFound = true;
                    showHeldStatus("TRELL hardware could not be found");
                    break;
                default:
                    break;
            }
            return true;
        case kMsgLatencyOutOfRange:
            latencyOutOfRange = byte != 0;
            if (byte == 1) {
                showHeldStatus("DETECTED LATENCY IS OUT OF RANGE");
            } else {
                setTextColour(mStatusLine, mRed);
                releaseStatus();
            }
            return true;
        case kMsgMachineType: {
            getValueText(kTagModelName, value, text);
            const CColor& colour = value == kModelNone          ? mGrey
                                   : value == kModelHighlighted ? mGreen
                                                                : mAmber;
            setColouredText(mModelText, text, colour);
            return true;
        }
        case kMsgAudibleRewind:
            showTimedStatus(byte == 1 ? "Audible rewind ON" : "Audible rewind OFF");
            return false;
        case kMsgAllArmed:
            showTimedStatus(byte != 0 ? "All TRELL tracks armed" : "All TRELL tracks disarmed");
            return true;
        case kMsgChannelBank:
            if (statusHeld) return false;
            // A bank without a text still restarts the timer of the text that stands.
            startStatusTimer();
            if (value >= 0 && value < kBankCount) showStatus(kBankTexts[value], mGreen);
            return false;
        case kMsgArmStatus:
            updateTrackArmRows(value);
            return false;
        case kMsgTapeConnected:
            if (latencyOutOfRange) return false;
            if (byte == 0) {
                showHeldStatus("Tape Machine Not Connected");
            } else {
                releaseStatus();
            }
            return false;
        case kMsgTapeRolling:
            if (statusHeld) return false;
            statusTimed = false;
            statusStamp = mHost->GetPingCount();
            if (byte == 1 && !tapeModeOff) {
                tapeRolling = true;
                showStatus("Tape Rolling", mGreen);
            } else {
                tapeRolling = false;
                clearStatus();
            }
            return false;
        case kMsgStop:
            recording = false;
            noteButtonShown = false;
            return true;
        case kMsgHostPlaying:
            noteButtonShown = false;
            noteButtonOn = false;
            return true;
        case kMsgArmingDone:
            setArmingBusy(false);
            return false;
        default:
            // kMsgSyncState is Lockstep's; unknown codes are ignored.
            return false;
    }
}

// Handled as the records would have been: the status line, unitNotFound and
// latencyOutOfRange then say what holds now, and an alarm that ended meanwhile is gone.
void CDeckhandEditor::takeAlarmsFromKernel() {
    const int outOfRange = mHost->IsLatencyOutOfRange();
    if ((outOfRange != 0) != latencyOutOfRange)
        handleMessage(KelvoMessage{kMsgLatencyOutOfRange, outOfRange, 0});
    const int state = mHost->GetConnectionState();
    if (state != shownConnectionState) handleMessage(KelvoMessage{kMsgConnectionState, state, 0});
}

void CDeckhandEditor::handleMonitorMode(int mode) {
    if (mode == kMonitorRepro && !reproMonitoring) {
        reproMonitoring = true;
        setTextColour(mMonitorText, mCream);
        // Playing back from tape: the latch holds, the note buttons rest.
        if (!noteLatched || noteButtonOn) {
            noteLatched = true;
            noteButtonOn = false;
            noteButtonShown = false;
            mNoteLatchButton->setMouseEnabled(false);
            mNoteButton->setMouseEnabled(false);
            mNoteLatchButton->selectSkin(2);
            mNoteButton->setValue(0.f);
        }
    } else if (mode != kMonitorRepro && reproMonitoring) {
        reproMonitoring = false;
        setTextColour(mMonitorText, mAmber);
        if (noteLatched) {
            noteLatched = false;
            noteButtonOn = false;
            noteButtonShown = false;
            mNoteLatchButton->setMouseEnabled(true);
            mNoteButton->setMouseEnabled(true);
            mNoteLatchButton->selectSkin(0);
            mNoteButton->setValue(0.f);
        }
    }
}

void CDeckhandEditor::showStatus(const char* text, const CColor& colour) {
    setColouredText(mStatusLine, text, colour);
}

void CDeckhandEditor::showHeldStatus(const char* text) {
    showStatus(text, mRed);
    statusHeld = true;
}

void CDeckhandEditor::showTimedStatus(const char* text) {
    // Dropped, not queued, while a red text holds the line.
    if (statusHeld) return;
    showStatus(text, mGreen);
    startStatusTimer();
}

void CDeckhandEditor::startStatusTimer() {
    statusTimed = true;
    statusStamp = mHost->GetPingCount();
}

void CDeckhandEditor::clearStatus() { mStatusLine->setText(""); }

void CDeckhandEditor::releaseStatus() {
    clearStatus();
    statusHeld = false;
}

void CDeckhandEditor::setTextColour(CKelvoTextBox* box, const CColor& colour) {
    if (box->getFontColor() == colour) return;
    box->setFontColor(colour);
    box->setDirty(true);
}

void CDeckhandEditor::setColouredText(CKelvoTextBox* box, const char* text, const CColor& colour) {
    setTextColour(box, colour);
    box->setText(text);
}
