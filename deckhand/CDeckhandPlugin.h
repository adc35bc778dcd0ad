#pragma once

#include "CKelvoPluginShell.h"

// Deckhand's plug-in object: a mono pass-through whose render is the clock of the kernel.
// Every render after the first advances the ping watchdog by the block's duration and, while
// not bypassed, follows the host transport. The shell builds the kernel (CDeckhandKernel),
// the editor (CDeckhandEditor) and the queue, and handles views, idle and the state chunk.
class CDeckhandPlugin : public CKelvoPluginShell {
public:
    CDeckhandPlugin() = default;
    ~CDeckhandPlugin() override = default;

    // Any thread: Deckhand adds no latency. *samples := 0; result 0.
    int GetLatency(long* samples) override;
    // User-interface thread: "Master Bypass", the transport watcher, the kernel's Init with
    // the host's rate and block size, the first publication and an editor refresh.
    void InitEffect() override;
    // Audio thread. No allocation, no lock that another thread holds across I/O.
    void Render(float** inputs, float** outputs, long frames) override;
    // Whatever thread the host changes controls on: bypass := value > 0, then the kit's
    // default handling, whose result is returned.
    int ControlValueChanged(long controlIndex, long value) override;
    // User-interface thread, every host idle call: writes out the preference entries that a
    // sync result or a new offset changed (within an idle call of the change, never on the
    // MIDI receive or audio thread that made it), then runs the editor's idle, which shows a
    // failed write's alert.
    void Idle() override;

    // User-interface thread (the editor shows it): the host's integer rate, no fallback.
    float GetSampleRate();
    // User-interface thread (the editor's idle): shows the kernel's queued alerts. 0.
    int ShowPendingMessages();
};
