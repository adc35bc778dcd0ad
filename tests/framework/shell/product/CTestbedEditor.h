/*
 * Stands in for a real editor and keeps counts that tests read back through the accessors. open
 * and close share mOpen: a second open without a close raises mOpensWhileOpen as well as mOpens.
 * The message queue is fetched once, from the host part of the effect pointer, during
 * construction.
 */
#pragma once

#include "gui/PluginGUIEditor.h"

class CKelvoMessageQueue;

// Records what the shell and the host view ask of an editor.
class CTestbedEditor : public PluginGUIEditor {
public:
    explicit CTestbedEditor(void* effectPointer);
    ~CTestbedEditor() override;

    long open(void* window) override;
    void close() override;
    void idle() override;
    void draw(ERect* area) override;
    // CKelvoAudioPluginHost::RefreshEditor calls this when an editor exists.
    void updateDisplay() { ++mRefreshes; }

    void SetEditorRect(const ERect& area) { rect = area; }
    bool IsOpen() const { return mOpen; }
    void* Window() const { return systemWindow; }
    int Opens() const { return mOpens; }
    int Closes() const { return mCloses; }
    int OpensWhileOpen() const { return mOpensWhileOpen; }
    int Idles() const { return mIdles; }
    int Draws() const { return mDraws; }
    int Refreshes() const { return mRefreshes; }
    const ERect& LastDraw() const { return mLastDraw; }
    CKelvoMessageQueue* Queue() const { return mQueue; }

private:
    // Not owned; the destructor leaves it alone.
    CKelvoMessageQueue* mQueue;
    bool mOpen = false;
    int mOpens = 0;
    int mCloses = 0;
    int mOpensWhileOpen = 0;
    int mIdles = 0;
    int mDraws = 0;
    int mRefreshes = 0;
    ERect mLastDraw{0, 0, 0, 0};
};
