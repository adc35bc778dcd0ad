#pragma once

#include "CKelvoPluginShell.h"

// Lockstep's plug-in object: reports a fixed latency of 16832 samples and delays its mono
// audio by that latency less the sync offset it reads from Deckhand's block (other amounts
// in the other modes), silent while the offset is unusable. The first block after the
// effect initialisation passes undelayed; while the host bypasses the plug-in the audio
// passes through unchanged. The shell builds the kernel (CLockstepKernel), the editor
// (CLockstepEditor) and the queue, and handles views, idle and the state chunk.
class CLockstepPlugin : public CKelvoPluginShell {
public:
    CLockstepPlugin() = default;
    ~CLockstepPlugin() override = default;

    // Any thread: 16832 samples in every state. *samples := 16832; result 0.
    int GetLatency(long* samples) override;
    // User-interface thread: "Master Bypass", the transport watcher, the kernel's Init with
    // the host's rate, then a resynchronisation (each holds the delay line while it runs).
    void InitEffect() override;
    // Audio thread. Allocates nothing; at most one transport query and one poll per block.
    void Render(float** inputs, float** outputs, long frames) override;
    // Whatever thread the host changes controls on: bypass := value > 0, then the kit's
    // default handling, whose result is returned.
    int ControlValueChanged(long controlIndex, long value) override;

    // User-interface thread (the editor's idle): the kernel follows the block and posts what
    // changed. 0.
    int IdlePoll();
};
