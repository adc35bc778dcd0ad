// Deckhand's editor: construction, the control layout, opening, closing and destruction.

#include "CDeckhandEditor.h"

#include <cstdio>

#include "CDeckhandPlugin.h"
#include "CKelvoKickButton.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoOnOffButton.h"
#include "CKelvoPluginShell.h"
#include "CKelvoTextBox.h"
#include "CTimeDisplay.h"
#include "CTrackArmDisplay.h"
#include "gui/CBitmap.h"
#include "gui/CFontDesc.h"
#include "gui/CFrame.h"
#include "gui/COnOffButton.h"
#include "gui/COptionMenu.h"
#include "gui/CTextEdit.h"

namespace {

// Heights of one image in the stacked bitmaps, pixels.
constexpr long kButtonRowImage = 18;   // the button row along the bottom (tags 3..9)
constexpr long kLampImage = 16;        // the two indicators and the start-arming button
constexpr long kTransportImage = 50;   // the four big buttons and the mode lamp
constexpr int kArmDigitHeight = 10;    // digit strips 151 and 152
constexpr int kArmDigitGap = 7;        // between two track numbers
constexpr int kClockDigitHeight = 40;  // digit strips 129 and 131
constexpr int kClockWarningMinutes = 1;
constexpr int kClockStartMinutes = 15;

constexpr int kArmRowCount = 3;
constexpr int kTracksPerBank = 8;

// The skin a selected, busy or blinking control shows besides its main one.
constexpr int kSkinHighlight = 2;

// The add order, which is also the drawing order: a later control draws over an earlier one
// where they overlap (tag 25 over tag 24, tag 12 over tag 11).
constexpr long kAddOrder[] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 19, 15,
                              16, 17, 18, 23, 24, 25, 26, 27, 28, 29, 30, 20, 21, 22};

}  // namespace

CDeckhandEditor::CDeckhandEditor(void* plugin)
    : PluginGUIEditor(plugin),
      mHost(CKelvoPluginShell::HostPartOf(plugin)),
      mMessageQueue(mHost->GetMessageQueue()) {
    popupMenu = nullptr;
    for (int& first : armRowFirstTrack) first = 0;
    currentArmRow = 0;

    try {
        loadBitmaps();
        mFont12 = new CFontDesc("Courier New", 12, kNormalFace);
        mFont10 = new CFontDesc("Courier New", 10, kNormalFace);

        // The window is exactly as large as its background picture.
        rect.top = 0;
        rect.left = 0;
        rect.bottom = static_cast<short>(bitmap(128)->getHeight());
        rect.right = static_cast<short>(bitmap(128)->getWidth());

        createControls();
    } catch (...) {
        // Out of memory: the plug-in's construction is abandoned; leave nothing behind.
        releaseAll();
        throw;
    }

    midiInputCount = 0;
    midiInputNames.clear();
    midiInputPort = -1;
    midiOutputCount = 0;
    midiOutputNames.clear();
    midiOutputPort = -1;
}

CDeckhandEditor::~CDeckhandEditor() {
    // A host may destroy the plug-in with the window still open: no frame or menu may keep
    // pointers to the controls that are about to go.
    CPoint where;
    closePopupMenu(where);
    close();
    releaseAll();
    midiInputNames.clear();
    midiOutputNames.clear();
}

// The controls first: they hold references on the bitmaps and fonts.
void CDeckhandEditor::releaseAll() {
    for (CControl*& control : mTagTable) {
        if (control) control->forget();
        control = nullptr;
    }
    for (CBitmap*& picture : mBitmaps) {
        if (picture) picture->forget();
        picture = nullptr;
    }
    for (CFontDesc** font : {&mFont12, &mFont10}) {
        if (*font) (*font)->forget();
        *font = nullptr;
    }
}

CDeckhandPlugin* CDeckhandEditor::plugin() const { return CKelvoPluginShell::PluginOf(effect); }

void CDeckhandEditor::loadBitmaps() {
    for (int number = kFirstBitmap; number <= kLastBitmap; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "bmp%05d.png", number);
        mBitmaps[number - kFirstBitmap] = new CBitmap(name);
    }
}

CKelvoTextBox* CDeckhandEditor::makeTextBox(long tag, const CRect& size, const CColor& fontColour,
                                            CFontDesc* font, long alignment) {
    CPoint backOffset = size.getTopLeft();
    auto* box = new CKelvoTextBox(size, this, tag, &backOffset, bitmap(128), 0);
    box->setBackColor(mBlack);
    box->setFontColor(fontColour);
    box->setFont(font);
    box->setHoriAlign(alignment);
    box->setFrameColor(mBlack);
    box->setTextTransparency(true);
    box->setMouseEnabled(false);
    mTagTable[tag] = box;
    return box;
}

void CDeckhandEditor::createControls() {
    mBlack = CColor{0, 0, 0, 255};
    mGrey = CColor{194, 194, 194, 255};
    mCream = CColor{228, 228, 201, 255};
    mGreen = CColor{109, 214, 3, 255};
    mRed = CColor{237, 31, 36, 255};
    mAmber = CColor{207, 198, 58, 255};

    // The button row along the bottom edge.
    mPrevBankButton = new CKelvoKickButton(CRect(36, 248, 86, 266), this, kTagPrevBank,
                                           kButtonRowImage, bitmap(133));
    mTagTable[kTagPrevBank] = mPrevBankButton;

    CPoint noOffset(0, 0);
    mAllArmedButton = new CKelvoOnOffButton(CRect(86, 248, 145, 266), this, kTagAllArmed,
                                            kButtonRowImage, bitmap(134), &noOffset, 0);
    mTagTable[kTagAllArmed] = mAllArmedButton;

    mNextBankButton = new CKelvoKickButton(CRect(145, 248, 195, 266), this, kTagNextBank,
                                           kButtonRowImage, bitmap(135));
    mTagTable[kTagNextBank] = mNextBankButton;

    mPortField = new CKelvoMovieBitmap(CRect(195, 248, 267, 266), this, kTagPortField, 1,
                                       kButtonRowImage, bitmap(136), CPoint(0, 0), false);
    mTagTable[kTagPortField] = mPortField;

    mMachineField = new CKelvoMovieBitmap(CRect(267, 248, 345, 266), this, kTagMachineField, 3,
                                          kButtonRowImage, bitmap(137), CPoint(0, 0), false);
    mTagTable[kTagMachineField] = mMachineField;

    mAudibleRewindButton =
        new COnOffButton(CRect(345, 248, 377, 266), this, kTagAudibleRewind, bitmap(138), 0);
    mTagTable[kTagAudibleRewind] = mAudibleRewindButton;

    mModeField = new CKelvoMovieBitmap(CRect(377, 248, 488, 266), this, kTagModeField, 3,
                                       kButtonRowImage, bitmap(139), CPoint(0, 0), false);
    mTagTable[kTagModeField] = mModeField;

    // The user offset, typed in samples.
    const CRect offsetRect(251, 142, 279, 150);
    mOffsetEntry = new CTextEdit(offsetRect, this, kTagOffset, nullptr, bitmap(128), 0);
    mOffsetEntry->setBackColor(mBlack);
    mOffsetEntry->setFontColor(mAmber);
    mOffsetEntry->setFont(mFont10);
    mOffsetEntry->setHoriAlign(kLeftText);
    mOffsetEntry->setFrameColor(mAmber);
    mOffsetEntry->setTextTransparency(true);
    mOffsetEntry->setBackOffset(offsetRect.getTopLeft());
    mTagTable[kTagOffset] = mOffsetEntry;

    mTapeSpeedText = makeTextBox(kTagTapeSpeed, CRect(72, 190, 126, 204), mAmber, mFont12,
                                 kLeftText);
    mPostRollText = makeTextBox(kTagPostRoll, CRect(124, 190, 185, 204), mAmber, mFont12,
                                kLeftText);
    mMonitorText = makeTextBox(kTagMonitorLayout, CRect(185, 190, 265, 204), mAmber, mFont12,
                               kLeftText);

    // The tape clock: 15:00 above a warning threshold of one minute.
    const CRect clockRect(68, 111, 196, 151);
    mTapeClock = new CTimeDisplay(clockRect, this, kTagTapeClock, bitmap(128),
                                  clockRect.getTopLeft(), bitmap(129), bitmap(130), bitmap(131),
                                  bitmap(132), kClockDigitHeight);
    mTapeClock->setWarningThreshold(kClockWarningMinutes);
    mTapeClock->setMinutes(kClockStartMinutes);
    mTapeClock->setSeconds(0);
    mTapeClock->setMouseEnabled(false);
    mTapeClock->setTransparency(true);
    mTagTable[kTagTapeClock] = mTapeClock;

    mModelText = makeTextBox(kTagModelName, CRect(298, 103, 473, 117), mAmber, mFont12,
                             kLeftText);
    mSyncText = makeTextBox(kTagSync, CRect(298, 118, 348, 129), mAmber, mFont12, kLeftText);
    mLatencyText = makeTextBox(kTagDetectedLatency, CRect(350, 118, 400, 129), mAmber, mFont12,
                               kLeftText);
    mSampleRateText = makeTextBox(kTagSampleRate, CRect(410, 118, 460, 129), mAmber, mFont12,
                                  kLeftText);
    mStatusLine = makeTextBox(kTagStatusLine, CRect(66, 161, 272, 173), mRed, mFont10,
                              kCenterText);

    // The track-arming rows: one page of three banks of eight tracks.
    for (int row = 0; row < kArmRowCount; ++row) {
        const CCoord top = 135 + 15 * row;
        const CRect rowRect(290, top, 477, top + 10);
        armRowFirstTrack[row] = 1 + kTracksPerBank * row;
        auto* display = new CTrackArmDisplay(rowRect, this, kTagArmRow0 + row, bitmap(128),
                                             rowRect.getTopLeft(), bitmap(151), bitmap(152),
                                             kArmDigitHeight, kArmDigitGap,
                                             armRowFirstTrack[row]);
        display->setArmMask(0);
        display->setSkin(kSkinHighlight, bitmap(153), CPoint(0, 0), 0);
        mArmRows[row] = display;
        mTagTable[kTagArmRow0 + row] = display;
    }

    // The transport row along the top.
    mTapeModeButton = new COnOffButton(CRect(208, 25, 259, 75), this, kTagTapeMode, bitmap(143), 0);
    mTagTable[kTagTapeMode] = mTapeModeButton;

    mTapeModeOffLamp = new CKelvoMovieBitmap(CRect(385, 184, 477, 200), this, kTagTapeModeOffLamp,
                                             2, kLampImage, bitmap(144), CPoint(0, 0), true);
    mTapeModeOffLamp->setMouseEnabled(false);
    mTagTable[kTagTapeModeOffLamp] = mTapeModeOffLamp;

    mSyncTestLamp = new CKelvoMovieBitmap(CRect(385, 184, 477, 200), this, kTagSyncTestLamp, 2,
                                          kLampImage, bitmap(150), CPoint(0, 0), true);
    mSyncTestLamp->setMouseEnabled(false);
    mTagTable[kTagSyncTestLamp] = mSyncTestLamp;

    mRtzButton = new CKelvoKickButton(CRect(270, 25, 321, 75), this, kTagRtz, kTransportImage,
                                      bitmap(145));
    mRtzButton->setSkin(kSkinHighlight, bitmap(154), CPoint(0, 0), 0);
    mTagTable[kTagRtz] = mRtzButton;

    mNoteLatchButton = new CKelvoKickButton(CRect(329, 25, 380, 75), this, kTagNoteLatch,
                                            kTransportImage, bitmap(146));
    mNoteLatchButton->setSkin(kSkinHighlight, bitmap(155), CPoint(0, 0), 0);
    mTagTable[kTagNoteLatch] = mNoteLatchButton;

    mNoteButton = new COnOffButton(CRect(388, 25, 439, 75), this, kTagNote, bitmap(147), 0);
    mTagTable[kTagNote] = mNoteButton;

    mModeLamp = new CKelvoMovieBitmap(CRect(447, 25, 498, 75), this, kTagModeLamp, 5,
                                      kTransportImage, bitmap(148), CPoint(0, 0), true);
    mTagTable[kTagModeLamp] = mModeLamp;

    mStartArmingButton = new CKelvoKickButton(CRect(290, 184, 349, 200), this, kTagStartArming,
                                              kLampImage, bitmap(149));
    mStartArmingButton->setSkin(kSkinHighlight, bitmap(156), CPoint(0, 0), 0);
    mTagTable[kTagStartArming] = mStartArmingButton;

    // The first page starts with bank 0 selected.
    mArmRows[0]->selectSkin(kSkinHighlight);
}

void CDeckhandEditor::addControlsToFrame() {
    for (long tag : kAddOrder) frame->addView(mTagTable[tag]);
}

long CDeckhandEditor::open(void* window) {
    PluginGUIEditor::open(window);
    CBitmap* background = bitmap(128);
    frame = new CFrame(CRect(0, 0, background->getWidth(), background->getHeight()), window, this);

    // What the kernel reports is taken as it stands; a missing MIDI object reads as no ports.
    mHost->GetMidiInputCount(&midiInputCount);
    mHost->GetMidiInputPort(&midiInputPort);
    mHost->GetMidiInputNames(&midiInputNames);
    mHost->GetMidiOutputCount(&midiOutputCount);
    mHost->GetMidiOutputPort(&midiOutputPort);
    mHost->GetMidiOutputNames(&midiOutputNames);

    frame->setBackground(background);
    addControlsToFrame();
    frame->setDirty(true);
    takeAlarmsFromKernel();
    updateDisplay();
    return 1;
}

void CDeckhandEditor::close() {
    if (!frame) return;
    // The controls stay the editor's, with their values, skins and texts, for the next open.
    frame->removeAll(false);
    delete frame;
    frame = nullptr;
    PluginGUIEditor::close();
}

CControl* CDeckhandEditor::getControl(long tag) const {
    return tag >= 0 && tag < kTagCount ? mTagTable[tag] : nullptr;
}

CBitmap* CDeckhandEditor::getBitmap(int number) const {
    return number >= kFirstBitmap && number <= kLastBitmap ? bitmap(number) : nullptr;
}

int CDeckhandEditor::getArmRowFirstTrack(int row) const {
    return row >= 0 && row < kArmRowCount ? armRowFirstTrack[row] : 0;
}
