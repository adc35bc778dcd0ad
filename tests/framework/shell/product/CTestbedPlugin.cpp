/*
 * Sets up the test plug-in and renders its audio. InitEffect adds the bypass control and renews
 * the transport watcher before the kernel gets the host's rate and block size; ControlValueChanged
 * sets the bypass flag that Render reads.
 */
#include "CTestbedPlugin.h"

#include "KelvoProductParts.h"

void CKelvoAudioPluginHost::RefreshEditor() {
    if (mEditor) {
        mEditor->updateDisplay();
    }
}

int CTestbedPlugin::GetLatency(long* samples) {
    *samples = kLatency;
    return 0;
}

void CTestbedPlugin::InitEffect() {
    AddMasterBypassControl();
    RenewTransportWatcher();
    mKernel->Init(HostSampleRate(), HostBlockSize());
    RefreshEditor();
}

void CTestbedPlugin::Render(float** inputs, float** outputs, long frames) {
    mFirstBlockRendered = true;
    mLastHostPlaying = HostTransportPlaying();
    // The copy comes first because the halving works in place on outputs; under bypass the plain
    // copy is the result.
    CopyInputToOutput(inputs, outputs, frames);
    if (!IsBypassed()) {
        for (long i = 0; i < frames; ++i) {
            outputs[0][i] *= 0.5f;
        }
    }
}

int CTestbedPlugin::ControlValueChanged(long controlIndex, long value) {
    SetBypassed(value > 0);
    return CEffectProcessRTAS::ControlValueChanged(controlIndex, value);
}
