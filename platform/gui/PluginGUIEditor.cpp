/*
 * Keeps the host's window pointer between open and close and passes idle and drawing on to the
 * frame, doing nothing while there is none.
 */
#include "gui/PluginGUIEditor.h"

#include "gui/CFrame.h"

PluginGUIEditor::PluginGUIEditor(void* effectPointer) : effect(effectPointer) {}

PluginGUIEditor::~PluginGUIEditor() = default;

bool PluginGUIEditor::getRect(ERect** editorRect) {
    if (!editorRect) return false;
    *editorRect = &rect;
    return true;
}

long PluginGUIEditor::open(void* window) {
    systemWindow = window;
    return 1;
}

void PluginGUIEditor::close() { systemWindow = nullptr; }

void PluginGUIEditor::idle() {
    if (frame) frame->idle();
}

void PluginGUIEditor::draw(ERect* area) {
    if (!frame) return;
    if (area) {
        // ERect starts with top, CRect with left, hence the changed order.
        frame->drawRect(CRect(area->left, area->top, area->right, area->bottom));
    } else {
        frame->draw();
    }
}
