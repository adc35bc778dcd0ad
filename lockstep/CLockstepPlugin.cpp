// Lockstep's plug-in object: effect initialisation, render, latency and bypass.

#include "CLockstepPlugin.h"

#include <cstring>

#include "CLockstepEditor.h"
#include "CLockstepKernel.h"

namespace {

void Silence(float** outputs, long frames) noexcept {
    if (outputs && outputs[0] && frames > 0) {
        std::memset(outputs[0], 0, size_t(frames) * sizeof(float));
    }
}

}  // namespace

// Any thread. The editor carries out a request made off the main thread at its next idle,
// so the audio thread's first render may ask too.
void CKelvoAudioPluginHost::RefreshEditor() {
    if (mEditor) mEditor->updateDisplay();
}

int CLockstepPlugin::GetLatency(long* samples) {
    if (samples) *samples = kKelvoMaximumLatency;
    return 0;
}

void CLockstepPlugin::InitEffect() {
    AddMasterBypassControl();
    RenewTransportWatcher();  // no watcher when the MIDI node cannot be set up
    const long sampleRate = HostSampleRate();
    const long blockSize = HostBlockSize();
    CLockstepKernel* kernel = mKernel;
    if (!kernel) {
        return;
    }
    kernel->Init(sampleRate, blockSize);  // without the block the kernel stays unsynced
    kernel->SetSampleRate(int32_t(sampleRate));
    kernel->Resync();  // sets dirty: the first processed block recomputes the delay
}

void CLockstepPlugin::Render(float** inputs, float** outputs, long frames) {
    CLockstepKernel* kernel = mKernel;
    if (!kernel) {
        CopyInputToOutput(inputs, outputs, frames);
        return;
    }

    if (!mFirstBlockRendered) {
        // The host may change its rate between initialisation and playback.
        kernel->SetSampleRate(int32_t(HostSampleRate()));
        try {
            kernel->Resync();  // off the user-interface thread the refresh is only recorded
        } catch (...) {
        }
        mFirstBlockRendered = true;
        CopyInputToOutput(inputs, outputs, frames);  // the first block passes undelayed
        return;
    }

    if (IsBypassed()) {
        CopyInputToOutput(inputs, outputs, frames);
        if (kernel->IsDirty()) {
            kernel->UpdateDelay();  // the line stores nothing while bypassed
        }
        return;
    }

    // A transport start polls at once, so that a change Deckhand made while the transport
    // stood already holds in the first block that plays.
    const bool playing = HostTransportPlaying();
    if (playing && !mLastHostPlaying) {
        mLastHostPlaying = true;
        kernel->Poll();
        kernel->UpdateDelay();
    } else if (!playing) {
        mLastHostPlaying = false;
    }

    // An enabled line (no hold; a usable sync, or a hold just ended) recomputes what is
    // pending and runs at once if the sync allows, so a changed offset or mode holds in this
    // block. Otherwise the block only recomputes: it stays silent even when that makes the
    // sync usable, and the line starts with the next one. The replace form writes every
    // output sample, delayed or silent, so the output is not cleared first (adding to a
    // cleared output would give the same samples in one more pass), and a host that renders
    // in place is served by the same call.
    if (kernel->IsEnabled()) {
        kernel->Process(true, frames, inputs, outputs);
    } else {
        Silence(outputs, frames);
        if (kernel->IsDirty()) {
            kernel->UpdateDelay();
        }
    }
}

int CLockstepPlugin::ControlValueChanged(long controlIndex, long value) {
    SetBypassed(value > 0);
    return CEffectProcessRTAS::ControlValueChanged(controlIndex, value);
}

int CLockstepPlugin::IdlePoll() {
    if (mKernel) {
        mKernel->IdlePoll();
    }
    return 0;
}
