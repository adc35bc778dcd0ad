#include "CDelayLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// out[0..count) := src, or += src in the add form (single-precision addition).
inline void EmitSamples(float* __restrict out, const float* __restrict src, int32_t count,
                        bool replace) noexcept {
    if (count <= 0) {
        return;
    }
    if (replace) {
        std::memcpy(out, src, size_t(count) * sizeof(float));
    } else {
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

float CDelayLine::Step(float x) noexcept {
    const uint32_t delay = uint32_t(mDelay.load(std::memory_order_relaxed));
    const int32_t readPosition = int32_t((uint32_t(mWritePosition) - delay) & uint32_t(mMask));
    const double y = mBuffer[readPosition];
    // A pure delay stores the input itself: x + y * 0.0 would keep a NaN or an infinity that
    // once entered the line circling through it for as long as the plug-in runs.
    mBuffer[mWritePosition] = mFeedback == 0.0 ? x : float(double(x) + y * mFeedback);
    mWritePosition = (mWritePosition + 1) & mMask;
    return float(y);
}

void CDelayLine::Process(const float* in, float* out, long frames, bool replace) noexcept {
    if (frames <= 0) {
        return;
    }
    // Buffers that only partly overlap keep the step-by-step order of reads and writes.
    if (mFeedback != 0.0 || (in != out && Overlaps(in, out, frames))) {
        ProcessBySteps(in, out, frames, replace);
        return;
    }
    if (in == out) {
        // In place: each piece of the input is set aside before the output overwrites it.
        constexpr long kPiece = 256;
        float piece[kPiece];
        while (frames > 0) {
            const int32_t count = int32_t(std::min(frames, kPiece));
            std::memcpy(piece, in, size_t(count) * sizeof(float));
            ProcessSlice(piece, out, count, replace);
            in += count;
            out += count;
            frames -= count;
        }
        return;
    }
    while (frames > 0) {
        const int32_t slice = int32_t(std::min<long>(frames, mSize));
        ProcessSlice(in, out, slice, replace);
        in += slice;
        out += slice;
        frames -= slice;
    }
}

// One slice of at most one ring length. With the distance D (the delay modulo the ring, 0
// meaning a whole ring), output i < D is the sample stored D steps before it, which this
// slice has not overwritten yet when it is read; output i >= D is this slice's own input
// i - D. So the slice is at most two ring segments out, one block copy, and at most two
// ring segments in: the same samples the step-by-step loop gives.
void CDelayLine::ProcessSlice(const float* in, float* out, int32_t frames,
                              bool replace) noexcept {
    const int32_t delay = mDelay.load(std::memory_order_relaxed) & mMask;
    const int32_t distance = delay == 0 ? mSize : delay;
    const int32_t writePosition = mWritePosition;

    const int32_t fromRing = std::min(distance, frames);
    const int32_t readPosition =
        int32_t((uint32_t(writePosition) - uint32_t(distance)) & uint32_t(mMask));
    const int32_t firstRead = std::min(fromRing, mSize - readPosition);
    EmitSamples(out, mBuffer + readPosition, firstRead, replace);
    EmitSamples(out + firstRead, mBuffer, fromRing - firstRead, replace);
    EmitSamples(out + fromRing, in, frames - fromRing, replace);

    const int32_t firstStore = std::min(frames, mSize - writePosition);
    std::memcpy(mBuffer + writePosition, in, size_t(firstStore) * sizeof(float));
    if (frames > firstStore) {
        std::memcpy(mBuffer, in + firstStore, size_t(frames - firstStore) * sizeof(float));
    }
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
