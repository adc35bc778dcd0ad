#pragma once

#include "sdk/CCustomView.h"

class CKelvoAudioPluginHost;

// The host view of a plug-in object: hands the host's draw requests to the editor and closes
// the editor when the kit destroys it. Created by the plug-in's CreateView only. User-interface
// thread.
class CustomUIView : public CCustomView {
public:
    explicit CustomUIView(CKelvoAudioPluginHost* plugin);
    ~CustomUIView() override;  // closes the editor (an editor already closed stays closed)

    int16_t MouseDown(EventRecord* event) override;  // the kit's handling, and its result
    void DrawBackground(Rect* area) override;        // nothing: the editor paints its area
    void Draw(Rect* update) override;                // the editor redraws that part

private:
    CKelvoAudioPluginHost* mPlugin;  // not owned
};
