/*
 * Passes the host's draw requests to the plug-in's editor and closes that editor in the
 * destructor.
 */
#include "CustomUIView.h"

#include "CKelvoAudioPluginHost.h"
#include "KelvoProductParts.h"

CustomUIView::CustomUIView(CKelvoAudioPluginHost* plugin) : CCustomView(), mPlugin(plugin) {}

CustomUIView::~CustomUIView() {
    if (mPlugin && mPlugin->GetEditor()) {
        mPlugin->GetEditor()->close();
    }
}

int16_t CustomUIView::MouseDown(EventRecord* event) { return CCustomView::MouseDown(event); }

void CustomUIView::DrawBackground(Rect*) {}

void CustomUIView::Draw(Rect* update) {
    // Without an update rectangle, a plug-in or an open editor there is nothing to paint.
    if (!update || !mPlugin || !mPlugin->GetEditor()) {
        return;
    }
    ERect area{update->top, update->left, update->bottom, update->right};
    mPlugin->GetEditor()->draw(&area);
}
