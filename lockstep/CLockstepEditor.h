#pragma once

#include <atomic>

#include "CKelvoMenuListener.h"
#include "gui/CColor.h"
#include "gui/CControlListener.h"
#include "gui/PluginGUIEditor.h"

class CBitmap;
class CControl;
class CFontDesc;
class CKelvoAudioPluginHost;
class CKelvoMessageQueue;
class CKelvoMovieBitmap;
class CKelvoSplashScreen;
class CKelvoTextBox;

// Lockstep's editor window: the background picture, the model name of the current tape
// machine, the sync state, the sync offset in samples, the mode lamp, and an invisible click
// area over the whole window that switches bypass mode. It reaches the kernel only through
// the plug-in's host operations and the messages the idle poll posts.
//
// The controls, bitmaps and fonts are made once, by the constructor, and live until the
// destructor; the frame exists only while the window is open.
class CLockstepEditor : public PluginGUIEditor, public CControlListener, public CKelvoMenuListener {
public:
    enum Tag : long {
        kTagModelName = 0,
        kTagSyncState = 1,
        kTagSyncOffset = 2,
        kTagClickArea = 3,
        kTagModeLamp = 4,
        kTagCount = 5,
    };
    static constexpr int kValueTextSize = 17;  // bytes getValueText may write, zero included

    // The thread that constructs the plug-in object; effect is the CLockstepPlugin.
    explicit CLockstepEditor(void* effect);
    ~CLockstepEditor() override;
    CLockstepEditor(const CLockstepEditor&) = delete;
    CLockstepEditor& operator=(const CLockstepEditor&) = delete;

    // User-interface thread (the host's view calls and idle).
    long open(void* window) override;
    void close() override;
    void idle() override;  // every host idle call, window open or not
    void setParameter(long index, float value) override {}

    // User-interface thread (the click area).
    void valueChanged(CControl* control) override;

    // Refreshes every control from the kernel; nothing while the window is closed. Any thread:
    // called off the user-interface thread (the first render, on the audio thread) it only
    // records the request, which the next idle carries out.
    void updateDisplay();

    // The text for a value: parameter 0 is the machine type (its model name); anything else,
    // or a model outside the table, gives "ERR". text holds at least kValueTextSize bytes.
    void getValueText(long parameter, long value, char* text);

    // The control with this tag (0..4), or null. For the bench host and tests.
    CControl* getControl(long tag) const;
    int getLastIndicatorState() const { return mLastIndicatorState; }

private:
    void createControls();
    void releaseAll();  // the controls, bitmaps and fonts
    void addControlsToFrame();
    void showMachineType(int machineType);
    void showSyncState(bool synced);
    void showSyncOffset(int offset);
    void showIndicatorState(int state);

    CKelvoAudioPluginHost* mHost;  // the plug-in's host part: the way into the kernel
    CKelvoMessageQueue* mMessageQueue;
    CKelvoTextBox* mModelName = nullptr;
    CKelvoTextBox* mSyncState = nullptr;
    CKelvoTextBox* mSyncOffset = nullptr;
    CKelvoSplashScreen* mClickArea = nullptr;
    CKelvoMovieBitmap* mModeLamp = nullptr;
    CBitmap* mBackground = nullptr;  // bitmap 128
    CBitmap* mLampStrip = nullptr;   // bitmap 129
    CFontDesc* mFont12 = nullptr;
    CFontDesc* mFont10 = nullptr;
    CColor mBlack{};
    CColor mCream{};
    CColor mGreen{};
    CColor mRed{};
    CColor mAmber{};
    CControl* mTagTable[kTagCount] = {};
    int mLastIndicatorState = 0;
    // A refresh asked for off the user-interface thread, carried out by the next idle.
    std::atomic<bool> mRefreshRequested{false};
};
