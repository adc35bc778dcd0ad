/*
 * Makes the controls once and keeps them across window openings, while the frame that shows them
 * lives only between open and close. Values reach the screen by two paths: idle drains the message
 * queue and compares the indicator state, and updateDisplay reads everything afresh from the host
 * part. Both end in the same show functions, which hold the text and colour rules. A click goes
 * the other way, through valueChanged into the host's bypass mode. Off the user-interface thread
 * only an atomic flag is touched, and idle acts on it.
 */
#include "CLockstepEditor.h"

#include <cstdio>
#include <cstring>

#include "CKelvoMessageQueue.h"
#include "CKelvoMovieBitmap.h"
#include "CKelvoPluginShell.h"
#include "CKelvoSplashScreen.h"
#include "CKelvoTextBox.h"
#include "CLockstepPlugin.h"
#include "KelvoMachineModels.h"
#include "KelvoMessage.h"
#include "KelvoUtilities.h"
#include "gui/CBitmap.h"
#include "gui/CFontDesc.h"
#include "gui/CFrame.h"
#include "os/OSThread.h"

namespace {

constexpr int kBackgroundBitmap = 128;
constexpr int kLampBitmap = 129;
constexpr long kLampFrames = 4;        // indicator states 0 Tape, 1 Direct, 2 Programmer, 3 Bypass
constexpr long kLampImageHeight = 50;  // pixels
constexpr float kLampLastState = 3.f;  // the state shown as the last frame

constexpr CRect kModelNameRect(267, 28, 382, 42);
constexpr CRect kSyncStateRect(388, 28, 493, 42);
constexpr CRect kSyncOffsetRect(449, 46, 493, 54);
constexpr CRect kModeLampRect(180, 14, 231, 64);

constexpr int kModelNotSynchronized = 0;
constexpr int kModelOther = 7;

CBitmap* loadBitmap(int number) {
    char name[32];
    // Pads the number to five digits: 128 gives "bmp00128.png".
    std::snprintf(name, sizeof name, "bmp%05d.png", number);
    return new CBitmap(name);
}

}  // namespace

CLockstepEditor::CLockstepEditor(void* plugin)
    : PluginGUIEditor(plugin),
      mHost(CKelvoPluginShell::HostPartOf(plugin)),
      mMessageQueue(mHost->GetMessageQueue()) {
    // C++ runs no destructor for an object whose constructor throws, so the handler has to release
    // what was made so far. The pointers start as null, which lets it cope with a partial set.
    try {
        mBackground = loadBitmap(kBackgroundBitmap);
        mLampStrip = loadBitmap(kLampBitmap);
        mFont12 = new CFontDesc("Courier New", 12, kNormalFace);
        mFont10 = new CFontDesc("Courier New", 10, kNormalFace);
        mLastIndicatorState = 0;
        // The window is exactly as large as its background picture.
        rect.top = 0;
        rect.left = 0;
        rect.bottom = static_cast<short>(mBackground->getHeight());
        rect.right = static_cast<short>(mBackground->getWidth());
        // Needs the bitmaps and fonts from above: the text boxes take the background and a font,
        // the lamp takes its strip.
        createControls();
    } catch (...) {
        // Out of memory: the plug-in's construction is abandoned; leave nothing behind.
        releaseAll();
        throw;
    }
}

CLockstepEditor::~CLockstepEditor() {
    // The host view closes the editor before the plug-in deletes it; a frame still open here
    // must not keep pointers to the controls that are about to go.
    close();
    releaseAll();
}

void CLockstepEditor::releaseAll() {
    // The tag table is the owning list. mModelName and the other named pointers refer to the same
    // objects, so releasing through them as well would drop a reference twice; they are not
    // cleared here and must not be used afterwards.
    for (CControl*& control : mTagTable) {
        if (control) control->forget();
        control = nullptr;
    }
    // The casts give the braced list a single element type, without which the loop would not
    // compile.
    for (CReferenceCounter* owned : {static_cast<CReferenceCounter*>(mBackground),
                                     static_cast<CReferenceCounter*>(mLampStrip),
                                     static_cast<CReferenceCounter*>(mFont12),
                                     static_cast<CReferenceCounter*>(mFont10)}) {
        if (owned) owned->forget();
    }
    mBackground = mLampStrip = nullptr;
    mFont12 = mFont10 = nullptr;
}

void CLockstepEditor::createControls() {
    mBlack = CColor{0, 0, 0, 255};
    mCream = CColor{228, 228, 201, 255};
    mGreen = CColor{109, 214, 3, 255};
    mRed = CColor{237, 31, 36, 255};
    mAmber = CColor{207, 198, 58, 255};

    auto makeText = [this](const CRect& size, long tag, const CColor& fontColour,
                           CFontDesc* font) {
        // The background picture is passed with the box's own corner as offset, (267, 28) for the
        // model name, matching the box's place in the window.
        CPoint backOffset = size.getTopLeft();
        auto* box = new CKelvoTextBox(size, this, tag, &backOffset, mBackground, 0);
        box->setBackColor(mBlack);
        box->setFontColor(fontColour);
        box->setFont(font);
        box->setHoriAlign(kLeftText);
        box->setFrameColor(mBlack);
        box->setTextTransparency(true);
        box->setMouseEnabled(false);
        // releaseAll walks only this table, so a control left out of it would never be released.
        // The tag is the index and must stay below kTagCount.
        mTagTable[tag] = box;
        return box;
    };
    mModelName = makeText(kModelNameRect, kTagModelName, mCream, mFont12);
    mSyncState = makeText(kSyncStateRect, kTagSyncState, mGreen, mFont12);
    mSyncOffset = makeText(kSyncOffsetRect, kTagSyncOffset, mCream, mFont10);

    const CRect whole(0, 0, mBackground->getWidth(), mBackground->getHeight());
    mClickArea = new CKelvoSplashScreen(whole, this, kTagClickArea, nullptr);
    mClickArea->setNoDraw(true);
    mClickArea->setOffset(CPoint(0, 0));
    mTagTable[kTagClickArea] = mClickArea;

    mModeLamp = new CKelvoMovieBitmap(kModeLampRect, this, kTagModeLamp, kLampFrames,
                                      kLampImageHeight, mLampStrip, CPoint(0, 0), false);
    mModeLamp->setSkin(0, mLampStrip, kLampImageHeight);
    mModeLamp->setMouseEnabled(false);
    mModeLamp->setRightButtonAsLeft(false);
    mTagTable[kTagModeLamp] = mModeLamp;
}

void CLockstepEditor::addControlsToFrame() {
    // The click area goes last: topmost, it takes every click in the window.
    frame->addView(mModelName);
    frame->addView(mSyncState);
    frame->addView(mSyncOffset);
    frame->addView(mModeLamp);
    frame->addView(mClickArea);
}

long CLockstepEditor::open(void* window) {
    PluginGUIEditor::open(window);
    frame = new CFrame(CRect(0, 0, mBackground->getWidth(), mBackground->getHeight()), window,
                       this);
    frame->setBackground(mBackground);
    addControlsToFrame();
    frame->setDirty(true);
    // Must follow the creation of the frame, since it does nothing without one. Messages that came
    // while the window was closed were discarded, so the controls may hold old values until this
    // call.
    updateDisplay();
    return 1;
}

void CLockstepEditor::close() {
    // The destructor's call after an ordinary close stops here, so the base class is not closed
    // twice.
    if (!frame) return;
    // The controls stay the editor's, with their texts and values, for the next open.
    frame->removeAll(false);
    delete frame;
    frame = nullptr;
    PluginGUIEditor::close();
}

void CLockstepEditor::idle() {
    // The kernel follows the block from here while the transport stands, window open or not.
    CKelvoPluginShell::PluginOf(effect)->IdlePoll();
    if (!frame) {
        // Nobody sees these; the next open refreshes from the kernel.
        mMessageQueue->Clear();
        // A refresh request stays pending here until open calls updateDisplay, which clears it.
        return;
    }
    // Runs after the poll, so what that poll posted is shown in the same idle call. An unknown
    // code is popped too and cannot hold up the queue.
    while (!mMessageQueue->IsEmpty()) {
        KelvoDelay(0);
        const KelvoMessage message = *mMessageQueue->Front();
        switch (message.code) {
            case kMsgLatencySamples:
                showSyncOffset(message.value);
                break;
            case kMsgMachineType:
                showMachineType(message.value);
                break;
            case kMsgSyncState:
                showSyncState(message.value == 1);
                break;
            default:
                break;
        }
        mMessageQueue->Pop();
    }
    // The kernel posts no message for this state, so it is compared with the one last shown.
    const int state = mHost->GetIndicatorState();
    if (state != mLastIndicatorState) showIndicatorState(state);
    if (mRefreshRequested.load()) updateDisplay();
    PluginGUIEditor::idle();
}

// The cast truncates: 1.0 turns bypass on, while 0.9 would count as off.
void CLockstepEditor::valueChanged(CControl* control) {
    // The lamp follows at the next idle.
    if (control->getTag() == kTagClickArea)
        mHost->SetBypassMode(static_cast<int>(control->getValue()) != 0);
}

void CLockstepEditor::updateDisplay() {
    // Checked before frame is looked at, because open and close change that pointer on the
    // user-interface thread.
    if (!OSIsMainThread()) {
        mRefreshRequested.store(true);
        return;
    }
    if (!frame) return;
    // Cleared before the values are read: a request arriving during the refresh sets it again and
    // the next idle repeats the work. Clearing it last could lose that request.
    mRefreshRequested.store(false);
    mHost->PollSharedBlock();
    showMachineType(mHost->GetCurrentMachineType());
    const int offset = mHost->GetSyncOffset();
    showSyncOffset(offset);
    // The same rule as the kernel's sync message: an offset other than 0, even a negative one,
    // counts as synchronized.
    showSyncState(offset != 0);
    showIndicatorState(mHost->GetIndicatorState());
}

void CLockstepEditor::getValueText(long parameter, long value, char* text) {
    // Written first, so each early return leaves a valid string.
    std::snprintf(text, kValueTextSize, "%s", "ERR");
    if (parameter != 0) return;
    // Tested as a long, before the cast to int could change an oversized value.
    if (value < 0 || value >= kMachineModelCount) return;
    if (const char* name = KelvoMachineModelName(static_cast<int>(value)))
        std::snprintf(text, kValueTextSize, "%s", name);
}

CControl* CLockstepEditor::getControl(long tag) const {
    return tag >= 0 && tag < kTagCount ? mTagTable[tag] : nullptr;
}

void CLockstepEditor::showMachineType(int machineType) {
    char text[kValueTextSize];
    getValueText(0, machineType, text);
    mModelName->setText(text);
    // Model 0 is amber and 7 green; other numbers are cream, including one outside the table, such
    // as -1, whose text is "ERR".
    const CColor colour = machineType == kModelNotSynchronized ? mAmber
                          : machineType == kModelOther         ? mGreen
                                                               : mCream;
    if (mModelName->getFontColor() != colour) {
        mModelName->setFontColor(colour);
        mModelName->setDirty(true);
    }
}

void CLockstepEditor::showSyncState(bool synced) {
    const CColor colour = synced ? mGreen : mRed;
    if (mSyncState->getFontColor() != colour) {
        mSyncState->setFontColor(colour);
        mSyncState->setDirty(true);
    }
    mSyncState->setText(synced ? "SYNC" : "NOT SYNCED");
}

void CLockstepEditor::showSyncOffset(int offset) {
    char text[16];
    // The longest 32-bit value, -2147483648, takes 12 bytes with its zero.
    std::snprintf(text, sizeof text, "%d", offset);
    mSyncOffset->setText(text);
}

void CLockstepEditor::showIndicatorState(int state) {
    // The lamp's value runs 0..1 over its four frames; a state above 3 shows the last one.
    mLastIndicatorState = state;
    // The divisor is the last frame's index, not the frame count: state 1 gives 0.333 and state 3
    // gives 1.
    mModeLamp->setValue(static_cast<float>(state) / kLampLastState);
    // Keeps the click area's own value in step with bypass mode, which a loaded chunk can change
    // without a click.
    mClickArea->setValue(mHost->GetBypassMode() ? 1.f : 0.f);
}
