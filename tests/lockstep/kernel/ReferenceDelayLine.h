#pragma once

#include <cstdint>
#include <vector>

// The plain per-sample ring buffer that the delay line's block processing must match sample
// for sample: store the input, then read the sample `delay` steps back (0 is the input
// itself). The delay must lie in 0..kSize - 1.
class CReferenceDelayLine {
public:
    static constexpr uint32_t kSize = 65536;

    void SetDelay(int32_t samples) { mDelay = uint32_t(samples); }

    float Step(float x) {
        mRing[mWrite] = x;
        const float y = mRing[(mWrite - mDelay) & (kSize - 1)];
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
