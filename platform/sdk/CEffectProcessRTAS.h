#pragma once

#include <atomic>

#include "sdk/CEffectProcess.h"
#include "sdk/CRTASProcessingContext.h"

// A real-time effect process: renders float buffers and keeps the bypass flag.
class CEffectProcessRTAS : public virtual CEffectProcess {
public:
    CEffectProcessRTAS();
    ~CEffectProcessRTAS() override;

    // Audio thread: one block of frames samples per channel. inputs[0] is null when the host
    // connects no input channel (HasInputChannel). The default copies input to output (zeroes
    // without input).
    virtual void Render(float** inputs, float** outputs, long frames);

    // The kit's default control-value handling for real-time processes; overrides call it
    // with their arguments and return its result.
    int ControlValueChanged(long controlIndex, long value) override;

    // The bypass flag: written by control changes on any thread, read by the render.
    void SetBypassed(bool bypassed) noexcept { mBypassed.store(bypassed, std::memory_order_relaxed); }
    bool IsBypassed() const noexcept { return mBypassed.load(std::memory_order_relaxed); }

    // The host's processing context, or null when the host runs none. Any thread.
    CRTASProcessingContext* GetProcessingContext() noexcept;

    static bool HasInputChannel(float* const* inputs) noexcept {
        return inputs != nullptr && inputs[0] != nullptr;
    }

    // The kit's render dispatch (audio thread): no allocation, no lock, no system call; an
    // exception from Render leaves the block silent.
    void RenderBlock(float** inputs, float** outputs, long frames) noexcept;

private:
    std::atomic<bool> mBypassed{false};
    CRTASProcessingContext mContext;
};
