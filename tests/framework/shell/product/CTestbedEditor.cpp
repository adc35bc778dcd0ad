/*
 * Counts the calls made to the editor, passes open and close on to PluginGUIEditor, and reports
 * its own destruction to the probe.
 */
#include "CTestbedEditor.h"

#include <new>

#include "CKelvoPluginShell.h"
#include "KelvoProductParts.h"
#include "TestbedProbe.h"

CTestbedEditor::CTestbedEditor(void* effectPointer)
    : PluginGUIEditor(effectPointer), mQueue(CKelvoPluginShell::HostPartOf(effectPointer)->GetMessageQueue()) {
    // With the flag set, the installed new handler is called directly, so construction fails the
    // way an exhausted allocator would make it fail.
    if (Testbed().mFailEditorConstruction) {
        std::get_new_handler()();
    }
    rect = ERect{10, 20, 110, 220};
}

CTestbedEditor::~CTestbedEditor() {
    if (Testbed().mDestroyed) {
        Testbed().mDestroyed("editor");
    }
}

long CTestbedEditor::open(void* window) {
    if (mOpen) {
        ++mOpensWhileOpen;
    }
    mOpen = true;
    ++mOpens;
    return PluginGUIEditor::open(window);
}

void CTestbedEditor::close() {
    // A close counts only when it ends an open state, so a second close in a row leaves mCloses
    // alone.
    if (mOpen) {
        ++mCloses;
    }
    mOpen = false;
    PluginGUIEditor::close();
}

void CTestbedEditor::idle() { ++mIdles; }

void CTestbedEditor::draw(ERect* area) {
    ++mDraws;
    mLastDraw = *area;
}
