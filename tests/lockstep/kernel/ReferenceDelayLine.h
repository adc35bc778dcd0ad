#pragma once

#include <cstdint>
#include <vector>

// The plain per-sample ring buffer that the delay line's block processing must match sample
// for sample: read the sample `delay` steps back (modulo the ring), then store the input.
class CReferenceDelayLine {
public:
    static constexpr uint32_t kSize = 32768;

    void SetDelay(int32_t samples) { mDelay = uint32_t(samples); }

    float Step(float x) {
        const float y = mRing[(mWrite - mDelay) & (kSize - 1)];
        mRing[mWrite] = x;
        mWrite = (mWrite + 1) & (kSize - 1);
        return y;
    }

    void Process(const float* in, float* out, long frames, bool replace) {
        for (long i = 0; i < frames; ++i) {
            const float y = Step(in[i]);
            out[i] = replace ? y : out[i] + y;
        }
    }

private:
    std::vector<float> mRing = std::vector<float>(kSize, 0.0f);
    uint32_t mWrite = 0;
    uint32_t mDelay = 0;
};
