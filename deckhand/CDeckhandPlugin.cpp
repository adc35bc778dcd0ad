// Deckhand's plug-in object: effect initialisation, render, latency and bypass.

#include "CDeckhandPlugin.h"

#include "CDeckhandEditor.h"
#include "CDeckhandKernel.h"
#include "CKelvoMessageLog.h"
#include "sdk/CEffectGroup.h"

// Any thread. The editor carries out a request made off the main thread at its next idle,
// so the audio thread's first render may ask too.
void CKelvoAudioPluginHost::RefreshEditor() {
    if (mEditor) mEditor->updateDisplay();
}

int CDeckhandPlugin::GetLatency(long* samples) {
    if (samples) *samples = 0;
    return 0;
}

void CDeckhandPlugin::InitEffect() {
    AddMasterBypassControl();
    RenewTransportWatcher();  // no watcher when the MIDI node cannot be set up
    long sampleRate = HostSampleRate();
    long blockSize = HostBlockSize();
    if (mKernel) {
        mKernel->Init(sampleRate, blockSize);  // a failure leaves the plug-in passing audio
        mKernel->SetSampleRate(int(sampleRate));
        mKernel->SetBlockSize(int(blockSize));
        mKernel->Publish();
    }
    RefreshEditor();
}

void CDeckhandPlugin::Render(float** inputs, float** outputs, long frames) {
    CDeckhandKernel* kernel = mKernel;
    if (!mFirstBlockRendered) {
        // The host may change rate or block size between initialisation and playback.
        if (kernel) {
            kernel->SetSampleRate(int(HostSampleRate()));
            kernel->SetBlockSize(int(HostBlockSize()));
            kernel->PublishFromAudioThread();
        }
        RefreshEditor();
        mFirstBlockRendered = true;
        CopyInputToOutput(inputs, outputs, frames);
        return;
    }
    if (IsBypassed()) {
        CopyInputToOutput(inputs, outputs, frames);
        if (kernel) kernel->TickWatchdog(frames);
        return;
    }
    bool playing = HostTransportPlaying();
    if (playing != mLastHostPlaying) {
        if (kernel) kernel->NoteHostPlaying(playing);  // posts kMsgHostPlaying
        mLastHostPlaying = playing;
    }
    if (kernel) kernel->TickWatchdog(frames);
    CopyInputToOutput(inputs, outputs, frames);
}

int CDeckhandPlugin::ControlValueChanged(long controlIndex, long value) {
    SetBypassed(value > 0);
    return CEffectProcessRTAS::ControlValueChanged(controlIndex, value);
}

void CDeckhandPlugin::Idle() {
    if (mKernel) {
        mKernel->FlushPublication();
        mKernel->SaveChangedPreferences();
    }
    CKelvoPluginShell::Idle();
}

float CDeckhandPlugin::GetSampleRate() {
    CEffectGroup* group = GetProcessGroup();
    return group ? float(group->GetSampleRate()) : 0.0f;
}

int CDeckhandPlugin::ShowPendingMessages() {
    if (mKernel) mKernel->CheckSharedBlock();
    if (mKernel && mKernel->GetMessageLog()) mKernel->GetMessageLog()->ShowPending();
    return 0;
}
