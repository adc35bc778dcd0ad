/*
 * Provides default audio rendering, which copies the first input channel to the first output, and
 * the guard that keeps exceptions away from the host. RenderBlock calls the virtual Render, so a
 * plug-in's override runs inside that guard. The processing context is handed out only while the
 * host reports one.
 */
#include "sdk/CEffectProcessRTAS.h"

#include <cstring>

#include "sdk/CEffectGroup.h"
#include "sdk/CKitHost.h"

long CRTASProcessingContext::GetBlockSize() const noexcept {
    return mHost ? long(mHost->GetContextBlockSize()) : 0;
}

namespace {
CKitHost* HostOf(CEffectGroup* group) { return group ? group->GetHost() : nullptr; }

void CopyOrSilence(float** inputs, float** outputs, long frames) noexcept {
    if (!outputs || !outputs[0] || frames <= 0) {
        return;
    }
    if (CEffectProcessRTAS::HasInputChannel(inputs)) {
        // In-place processing passes the same buffer for both, so there is nothing to copy.
        // memmove below also copes with buffers that overlap only partly.
        if (inputs[0] != outputs[0]) {
            std::memmove(outputs[0], inputs[0], size_t(frames) * sizeof(float));
        }
    } else {
        // Without an input the output is cleared, since the buffer may still hold earlier samples.
        std::memset(outputs[0], 0, size_t(frames) * sizeof(float));
    }
}
}  // namespace

CEffectProcessRTAS::CEffectProcessRTAS() : mContext(HostOf(GetProcessGroup())) {}

CEffectProcessRTAS::~CEffectProcessRTAS() = default;

void CEffectProcessRTAS::Render(float** inputs, float** outputs, long frames) {
    CopyOrSilence(inputs, outputs, frames);
}

int CEffectProcessRTAS::ControlValueChanged(long controlIndex, long value) {
    return CEffectProcess::ControlValueChanged(controlIndex, value);
}

CRTASProcessingContext* CEffectProcessRTAS::GetProcessingContext() noexcept {
    CKitHost* host = HostOf(GetProcessGroup());
    // Asked anew on each call, so the result can change between calls and callers must check for
    // null.
    return host && host->HasProcessingContext() ? &mContext : nullptr;
}

void CEffectProcessRTAS::RenderBlock(float** inputs, float** outputs, long frames) noexcept {
    try {
        Render(inputs, outputs, frames);
    } catch (...) {
        // Nothing may reach the host's audio thread; the block stays silent instead.
        if (outputs && outputs[0] && frames > 0) {
            std::memset(outputs[0], 0, size_t(frames) * sizeof(float));
        }
    }
}
