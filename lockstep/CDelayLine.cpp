#include "CDelayLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// dst[0..count) := src.
inline void CopySamples(float* __restrict dst, const float* __restrict src,
                        int32_t count) noexcept {
    if (count > 0) {
        std::memcpy(dst, src, size_t(count) * sizeof(float));
    }
}

// out[0..count) := src, or += src in the add form (single-precision addition).
inline void EmitSamples(float* __restrict out, const float* __restrict src, int32_t count,
                        bool replace) noexcept {
    if (count <= 0) {
        return;
    }
    if (replace) {
        CopySamples(out, src, count);
        return;
    }
    // Fixed-width groups, so that the compiler turns them into vector additions.
    constexpr int32_t kGroup = 8;
    int32_t i = 0;
    for (; i + kGroup <= count; i += kGroup) {
        for (int32_t k = 0; k < kGroup; ++k) {
            out[i + k] += src[i + k];
        }
    }
    for (; i < count; ++i) {
        out[i] += src[i];
    }
}

inline bool Overlaps(const float* a, const float* b, long count) noexcept {
    const auto lowA = reinterpret_cast<uintptr_t>(a);
    const auto lowB = reinterpret_cast<uintptr_t>(b);
    const auto bytes = uintptr_t(count) * sizeof(float);
    return lowA < lowB + bytes && lowB < lowA + bytes;
}

}  // namespace

CDelayLine::CDelayLine() : mBuffer(new float[size_t(kSize) + 1]) {
    std::fill(mBuffer, mBuffer + kSize + 1, 0.0f);
}

CDelayLine::~CDelayLine() {
    delete[] mBuffer;
}

void CDelayLine::Clear() noexcept {
    std::fill(mBuffer, mBuffer + mSize + 1, 0.0f);
    mWritePosition = 0;
    mDelay.store(0, std::memory_order_relaxed);
}

void CDelayLine::SetDelay(int32_t samples) noexcept {
    mDelay.store(std::clamp(samples, int32_t(0), kMaximumDelay), std::memory_order_relaxed);
}

float CDelayLine::Step(float x) noexcept {
    const int32_t delay = mDelay.load(std::memory_order_relaxed);
    const int32_t writePosition = mWritePosition;
    const double y = delay == 0 ? double(x) : double(mBuffer[(writePosition - delay) & mMask]);
    // A pure delay stores the input itself: x + y * 0.0 would keep a NaN or an infinity that
    // once entered the line circling through it for as long as the plug-in runs.
    mBuffer[writePosition] = mFeedback == 0.0 ? x : float(double(x) + y * mFeedback);
    mWritePosition = (writePosition + 1) & mMask;
    return float(y);
}

void CDelayLine::Process(const float* in, float* out, long frames, bool replace) noexcept {
    if (frames <= 0) {
        return;
    }
    // One delay for the whole block. A slice stores its input before it reads its output
    // back, so the ring must still hold the oldest sample it reads: slice + delay <= kSize.
    const int32_t delay = mDelay.load(std::memory_order_relaxed);
    const long longestSlice = long(mSize - delay);
    // The same buffer for both keeps the per-sample result, since each slice stores its
    // input before it writes its output; buffers that only partly overlap go step by step.
    if (mFeedback != 0.0 || (in != out && Overlaps(in, out, frames))) {
        ProcessBySteps(in, out, frames, replace);
        return;
    }
    while (frames > 0) {
        const int32_t slice = int32_t(std::min(frames, longestSlice));
        ProcessSlice(in, out, slice, delay, replace);
        in += slice;
        out += slice;
        frames -= slice;
    }
}

// The slice's input goes into the ring (at most two segments), then its output comes back
// from the ring delay samples behind (at most two segments): two block copies.
void CDelayLine::ProcessSlice(const float* in, float* out, int32_t frames, int32_t delay,
                              bool replace) noexcept {
    const int32_t writePosition = mWritePosition;
    const int32_t firstStore = std::min(frames, mSize - writePosition);
    CopySamples(mBuffer + writePosition, in, firstStore);
    CopySamples(mBuffer, in + firstStore, frames - firstStore);

    const int32_t readPosition = (writePosition - delay) & mMask;
    const int32_t firstRead = std::min(frames, mSize - readPosition);
    EmitSamples(out, mBuffer + readPosition, firstRead, replace);
    EmitSamples(out + firstRead, mBuffer, frames - firstRead, replace);
    mWritePosition = (writePosition + frames) & mMask;
}

void CDelayLine::ProcessBySteps(const float* in, float* out, long frames,
                                bool replace) noexcept {
    for (long i = 0; i < frames; ++i) {
        const float y = Step(in[i]);
        if (replace) {
            out[i] = y;
        } else {
            out[i] += y;
        }
    }
}
