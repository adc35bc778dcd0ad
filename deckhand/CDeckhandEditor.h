#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "CKelvoMenuListener.h"
#include "DeckhandConstants.h"
#include "gui/CColor.h"
#include "gui/CControlListener.h"
#include "gui/CPoint.h"
#include "gui/CRect.h"
#include "gui/PluginGUIEditor.h"

class CBitmap;
class CControl;
class CDeckhandPlugin;
class CFontDesc;
class CKelvoAudioPluginHost;
class CKelvoKickButton;
class CKelvoMessageQueue;
class CKelvoMovieBitmap;
class CKelvoOnOffButton;
class CKelvoTextBox;
class COnOffButton;
class COptionMenu;
class CTextEdit;
class CTimeDisplay;
class CTrackArmDisplay;
struct KelvoMessage;

// Deckhand's editor window: one background picture with 28 controls that show the state of
// the TRELL unit and the tape machine, and turn clicks and menu choices into the plug-in's
// host operations and the unit's commands. The editor reaches the kernel only through the
// plug-in's host operations and the records the kernel queues for it.
//
// The controls, bitmaps and fonts are made once, by the constructor, and live until the
// destructor; the frame exists only while the window is open. Everything here runs on the
// user-interface thread, except updateDisplay, which any thread may call.
class CDeckhandEditor : public PluginGUIEditor,
                        public CControlListener,
                        public CKelvoMenuListener {
public:
    // Control tags. Tags 0 to 2 are the pop-up menus, which exist only while shown.
    enum Tag : long {
        kTagPortMenu = 0,
        kTagMachineMenu = 1,
        kTagModeMenu = 2,
        kTagPrevBank = 3,
        kTagAllArmed = 4,
        kTagNextBank = 5,
        kTagPortField = 6,
        kTagMachineField = 7,
        kTagAudibleRewind = 8,
        kTagModeField = 9,
        kTagOffset = 10,
        kTagTapeSpeed = 11,
        kTagPostRoll = 12,
        kTagMonitorLayout = 13,
        kTagTapeClock = 14,
        kTagModelName = 15,
        kTagSync = 16,
        kTagDetectedLatency = 17,
        kTagSampleRate = 18,
        kTagStatusLine = 19,
        kTagArmRow0 = 20,
        kTagArmRow1 = 21,
        kTagArmRow2 = 22,
        kTagTapeMode = 23,
        kTagTapeModeOffLamp = 24,
        kTagSyncTestLamp = 25,
        kTagRtz = 26,
        kTagNoteLatch = 27,
        kTagNote = 28,
        kTagModeLamp = 29,
        kTagStartArming = 30,
        kTagCount = 31,
    };
    static constexpr int kFirstBitmap = 128;
    static constexpr int kLastBitmap = 156;
    static constexpr int kBitmapCount = kLastBitmap - kFirstBitmap + 1;
    static constexpr int kValueTextSize = 17;  // bytes getValueText may write, zero included
    static constexpr int kOffsetLimit = 2500;  // samples either way

    // The thread that constructs the plug-in object; effect is the CDeckhandPlugin.
    explicit CDeckhandEditor(void* effect);
    // Closes the window first when the host destroys the plug-in with it still open.
    ~CDeckhandEditor() override;
    CDeckhandEditor(const CDeckhandEditor&) = delete;
    CDeckhandEditor& operator=(const CDeckhandEditor&) = delete;

    // User-interface thread (the host's view calls). open expects a closed editor; 1.
    void setParameter(long index, float value) override {}
    long open(void* window) override;
    void close() override;  // nothing when not open
    // User-interface thread, every host idle call, window open or not.
    void idle() override;

    // User-interface thread: the menus of the port, machine-slot and mode fields.
    void showPopupMenu(CPoint& where, long tag, long menuId) override;
    void closePopupMenu(CPoint& where) override;
    // User-interface thread: a click, a menu choice or a committed offset text.
    void valueChanged(CControl* control) override;

    // Sets every control that shows kernel state; nothing while the window is closed. Any
    // thread: called off the user-interface thread (the first render, on the audio thread) it
    // only records the request, which the next idle carries out.
    void updateDisplay();
    // Colours the "SYNC" text from the detected latency, the mode and the connection.
    void updateSyncIndicator();
    // The text of a value: param is the tag of the text it serves (11, 12, 13, 15); "ERR"
    // for any other parameter or a value without a text. text holds kValueTextSize bytes.
    void getValueText(long param, long value, char* text);
    // Places the three track-arming rows on the page of bank (0..8) and selects its row; a
    // negative bank keeps the page and the selected row.
    void updateTrackArmRows(int bank);
    // Starts (asks the unit for the arming status) or ends a track-arming update.
    void setArmingBusy(bool busy);

    // For the bench host and tests.
    CControl* getControl(long tag) const;  // tags 3..30; null otherwise
    CBitmap* getBitmap(int number) const;  // 128..156; null otherwise
    COptionMenu* getPopupMenu() const { return popupMenu; }
    int getCurrentArmRow() const { return currentArmRow; }
    int getArmRowFirstTrack(int row) const;
    int getMidiInputCount() const { return midiInputCount; }
    int getMidiOutputCount() const { return midiOutputCount; }
    const std::vector<std::string>& getMidiInputNames() const { return midiInputNames; }
    const std::vector<std::string>& getMidiOutputNames() const { return midiOutputNames; }
    bool isStatusHeld() const { return statusHeld; }
    bool isStatusTimed() const { return statusTimed; }
    bool isTapeModeOff() const { return tapeModeOff; }
    bool isTapeRolling() const { return tapeRolling; }
    bool isNoteLatched() const { return noteLatched; }
    bool isNoteButtonOn() const { return noteButtonOn; }
    bool isUnitNotFound() const { return unitNotFound; }
    bool isLatencyOutOfRange() const { return latencyOutOfRange; }
    bool isArmingBusy() const { return armingBusy; }
    bool isRtzActive() const { return rtzActive; }
    int getRtzBlinkCountdown() const { return rtzBlinkCountdown; }
    bool isRefreshPending() const { return mRefreshRequested.load(); }

private:
    void createControls();
    void addControlsToFrame();
    // Drops the editor's controls, bitmaps and fonts (those made so far, when construction
    // is abandoned).
    void releaseAll();
    CDeckhandPlugin* plugin() const;
    void loadBitmaps();
    CBitmap* bitmap(int number) const { return mBitmaps[number - kFirstBitmap]; }
    CKelvoTextBox* makeTextBox(long tag, const CRect& size, const CColor& fontColour,
                               CFontDesc* font, long alignment);

    // Idle: one queued record; true when it asks for a refresh.
    bool handleMessage(const KelvoMessage& message);
    // Open: the latency check's and the watchdog's records of the time the window was closed
    // went unread; the kernel's present state stands in for them.
    void takeAlarmsFromKernel();
    void handleMonitorMode(int mode);
    // Status line (tag 19).
    void showStatus(const char* text, const CColor& colour);
    void showHeldStatus(const char* text);   // red, holds the line
    void showTimedStatus(const char* text);  // green, cleared five pings later; not while held
    void clearStatus();
    void releaseStatus();  // clears the line and ends the hold
    void startStatusTimer();

    // Text boxes: a new colour is drawn even when the text stays.
    static void setColouredText(CKelvoTextBox* box, const char* text, const CColor& colour);
    static void setTextColour(CKelvoTextBox* box, const CColor& colour);
    void setLatencyMode(int mode);
    void sendCommand(int command);

    // The plug-in: its host part is the way into the kernel (the plug-in object itself, for
    // the sample rate and the alerts, is reached through plugin() once it is built).
    CKelvoAudioPluginHost* mHost;
    CKelvoMessageQueue* mMessageQueue;
    COptionMenu* popupMenu = nullptr;

    // The controls, in tag order (3..30).
    CKelvoKickButton* mPrevBankButton = nullptr;
    CKelvoOnOffButton* mAllArmedButton = nullptr;
    CKelvoKickButton* mNextBankButton = nullptr;
    CKelvoMovieBitmap* mPortField = nullptr;
    CKelvoMovieBitmap* mMachineField = nullptr;
    COnOffButton* mAudibleRewindButton = nullptr;
    CKelvoMovieBitmap* mModeField = nullptr;
    CTextEdit* mOffsetEntry = nullptr;
    CKelvoTextBox* mTapeSpeedText = nullptr;
    CKelvoTextBox* mPostRollText = nullptr;
    CKelvoTextBox* mMonitorText = nullptr;
    CTimeDisplay* mTapeClock = nullptr;
    CKelvoTextBox* mModelText = nullptr;
    CKelvoTextBox* mSyncText = nullptr;
    CKelvoTextBox* mLatencyText = nullptr;
    CKelvoTextBox* mSampleRateText = nullptr;
    CKelvoTextBox* mStatusLine = nullptr;
    CTrackArmDisplay* mArmRows[3] = {};
    COnOffButton* mTapeModeButton = nullptr;
    CKelvoMovieBitmap* mTapeModeOffLamp = nullptr;
    CKelvoMovieBitmap* mSyncTestLamp = nullptr;
    CKelvoKickButton* mRtzButton = nullptr;
    CKelvoKickButton* mNoteLatchButton = nullptr;
    COnOffButton* mNoteButton = nullptr;
    CKelvoMovieBitmap* mModeLamp = nullptr;
    CKelvoKickButton* mStartArmingButton = nullptr;

    CBitmap* mBitmaps[kBitmapCount] = {};  // bitmaps 128..156; one reference each
    CFontDesc* mFont12 = nullptr;
    CFontDesc* mFont10 = nullptr;

    CColor mBlack{};
    CColor mGrey{};
    CColor mCream{};
    CColor mGreen{};
    CColor mRed{};
    CColor mAmber{};

    CControl* mTagTable[kTagCount] = {};  // entries 0..2 stay empty

    // MIDI ports, read at each open (the port menu re-reads the current ports).
    int midiInputCount = 0;
    std::vector<std::string> midiInputNames;
    int midiInputPort = -1;
    int midiOutputCount = 0;
    std::vector<std::string> midiOutputNames;
    int midiOutputPort = -1;

    int armRowFirstTrack[3] = {};
    int currentArmRow = 0;

    // Idle and input state; survives closing and reopening the window.
    bool unitNotFound = false;
    bool latencyOutOfRange = false;
    int latencyMode = 0;
    bool tapeModeOff = false;
    bool tapeRolling = false;
    bool noteButtonShown = false;
    bool noteLatched = false;
    bool noteButtonOn = false;
    bool reproMonitoring = false;
    bool rtzActive = false;
    bool recording = false;
    bool syncTestActive = false;
    bool armingBusy = false;
    int rtzBlinkCountdown = 0;  // idle calls
    int statusStamp = 0;        // the unit's ping count when the timed text was shown
    bool statusHeld = false;
    bool statusTimed = false;
    // The state of the last kMsgConnectionState record that was not ignored.
    int shownConnectionState = kConnRestart;

    // A refresh asked for off the user-interface thread, carried out by the next idle.
    std::atomic<bool> mRefreshRequested{false};
};
