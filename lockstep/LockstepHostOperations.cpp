// Lockstep's host operations: the editor's only way into the kernel. User-interface thread;
// each forwards to the kernel and none of them locks anything.

#include "CKelvoAudioPluginHost.h"
#include "CLockstepKernel.h"

int CKelvoAudioPluginHost::GetCurrentMachineType() {
    return mKernel ? mKernel->GetMachineType() : 0;
}

int CKelvoAudioPluginHost::GetSyncOffset() {
    return mKernel ? mKernel->GetSyncOffset() : 0;
}

bool CKelvoAudioPluginHost::GetBypassMode() {
    return mKernel ? mKernel->GetBypassMode() : false;
}

int CKelvoAudioPluginHost::GetIndicatorState() {
    return mKernel ? mKernel->GetIndicatorState() : 0;
}

void CKelvoAudioPluginHost::SetBypassMode(bool on) {
    if (mKernel) {
        mKernel->SetBypassMode(on);
    }
}

void CKelvoAudioPluginHost::PollSharedBlock() {
    if (mKernel) {
        mKernel->Poll();
    }
}
