#include "CDelayLine.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The block copies are loops of vector moves of our own rather than calls to memcpy, so that
// their cost does not depend on where the host's buffers lie against the ring: a library
// copy switches to a string instruction for long blocks, and some processors run that many
// times slower when the destination lies a few bytes past the source modulo 4 KB. Only
// short copies, which a library does as a few overlapping vector moves, go to memcpy.
constexpr int32_t kLibraryCopyLimit = 256;  // samples

#define KELVO_ALWAYS_INLINE __attribute__((always_inline)) inline

// kBytes / 4 samples as one value. Loads may be unaligned (they go through memcpy of the
// value, which the compiler makes one unaligned move); stores go to aligned groups.
template <int kBytes>
struct CSampleGroup {
    typedef float Value __attribute__((vector_size(kBytes)));
    static constexpr int32_t kSamples = kBytes / int32_t(sizeof(float));

    static KELVO_ALWAYS_INLINE void Load(Value& value, const float* src) noexcept {
        std::memcpy(&value, src, sizeof value);
    }
    // dst is group-aligned.
    template <bool kAdd>
    static KELVO_ALWAYS_INLINE void Put(float* dst, const Value& value) noexcept {
        if (kAdd) {
            Value sum;
            std::memcpy(&sum, dst, sizeof sum);
            sum += value;
            std::memcpy(__builtin_assume_aligned(dst, kBytes), &sum, sizeof sum);
        } else {
            std::memcpy(__builtin_assume_aligned(dst, kBytes), &value, sizeof value);
        }
    }
    template <bool kAdd>
    static KELVO_ALWAYS_INLINE void Move(float* dst, const float* src) noexcept {
        Value value;
        Load(value, src);
        Put<kAdd>(dst, value);
    }
    // Four groups, every load before any store.
    template <bool kAdd>
    static KELVO_ALWAYS_INLINE void MoveFour(float* dst, const float* src) noexcept {
        Value a, b, c, d;
        Load(a, src);
        Load(b, src + kSamples);
        Load(c, src + 2 * kSamples);
        Load(d, src + 3 * kSamples);
        Put<kAdd>(dst, a);
        Put<kAdd>(dst + kSamples, b);
        Put<kAdd>(dst + 2 * kSamples, c);
        Put<kAdd>(dst + 3 * kSamples, d);
    }
    // The samples [first, end) before dst's first group boundary or after its last one. The
    // copy form moves a whole unaligned group over them instead: writing a few samples twice
    // is harmless.
    template <bool kAdd>
    static KELVO_ALWAYS_INLINE void MoveEdge(float* dst, const float* src, int32_t count,
                                             int32_t first, int32_t end) noexcept {
        if (!kAdd && count >= kSamples) {
            const int32_t at = first == 0 ? 0 : count - kSamples;
            Value value;
            Load(value, src + at);
            std::memcpy(dst + at, &value, sizeof value);
            return;
        }
        for (int32_t i = first; i < end; ++i) {
            dst[i] = kAdd ? dst[i] + src[i] : src[i];
        }
    }
};

// dst[0..count) := src, or += src (single-precision addition), in groups of kBytes. When
// dst lies just past src modulo 4 KB, a forward loop would have each load wait on a recent
// store whose address looks the same to the processor's first check, so then it runs from
// the end.
template <int kBytes, bool kAdd>
KELVO_ALWAYS_INLINE void MoveSamplesBody(float* __restrict dst, const float* __restrict src,
                                         int32_t count) noexcept {
    typedef CSampleGroup<kBytes> Group;
    constexpr int32_t kStep = 4 * Group::kSamples;
    constexpr uintptr_t kPage = 4096;
    constexpr uintptr_t kNear = 256;  // bytes
    const uintptr_t dstAddress = reinterpret_cast<uintptr_t>(dst);
    const uintptr_t ahead = (dstAddress - reinterpret_cast<uintptr_t>(src)) % kPage;
    if (ahead == 0 || ahead >= kNear) {
        const uintptr_t headBytes = (uintptr_t(kBytes) - dstAddress % kBytes) % kBytes;
        int32_t i = std::min(count, int32_t(headBytes / sizeof(float)));
        if (i > 0) {
            Group::template MoveEdge<kAdd>(dst, src, count, 0, i);
        }
        for (; i + kStep <= count; i += kStep) {
            Group::template MoveFour<kAdd>(dst + i, src + i);
        }
        for (; i + Group::kSamples <= count; i += Group::kSamples) {
            Group::template Move<kAdd>(dst + i, src + i);
        }
        if (i < count) {
            Group::template MoveEdge<kAdd>(dst, src, count, i, count);
        }
        return;
    }
    const uintptr_t tailBytes = (dstAddress + uintptr_t(count) * sizeof(float)) % kBytes;
    int32_t end = count - std::min(count, int32_t(tailBytes / sizeof(float)));
    if (end < count) {
        Group::template MoveEdge<kAdd>(dst, src, count, end, count);
    }
    for (; end >= kStep; end -= kStep) {
        Group::template MoveFour<kAdd>(dst + end - kStep, src + end - kStep);
    }
    for (; end >= Group::kSamples; end -= Group::kSamples) {
        Group::template Move<kAdd>(dst + end - Group::kSamples, src + end - Group::kSamples);
    }
    if (end > 0) {
        Group::template MoveEdge<kAdd>(dst, src, count, 0, end);
    }
}

template <bool kAdd>
void MoveSamplesNarrow(float* __restrict dst, const float* __restrict src,
                       int32_t count) noexcept {
    MoveSamplesBody<16, kAdd>(dst, src, count);
}

// KELVO_DELAY_LINE_NARROW_MOVES leaves the wider loop out, so that the tests can run the
// 16-byte one on any processor.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(KELVO_DELAY_LINE_NARROW_MOVES)
// The same loop in 32-byte moves where the processor has them, chosen once at load time.
template <bool kAdd>
__attribute__((target("avx"))) void MoveSamplesWide(float* __restrict dst,
                                                    const float* __restrict src,
                                                    int32_t count) noexcept {
    MoveSamplesBody<32, kAdd>(dst, src, count);
}

bool ProcessorHasWideMoves() noexcept {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}
const bool gWideMoves = ProcessorHasWideMoves();
#else
template <bool kAdd>
void MoveSamplesWide(float* __restrict dst, const float* __restrict src,
                     int32_t count) noexcept {
    MoveSamplesNarrow<kAdd>(dst, src, count);
}
const bool gWideMoves = false;
#endif

template <bool kAdd>
inline void MoveSamples(float* __restrict dst, const float* __restrict src,
                        int32_t count) noexcept {
    if (count <= 0) {
        return;
    }
    if (!kAdd && count < kLibraryCopyLimit) {
        std::memcpy(dst, src, size_t(count) * sizeof(float));
    } else if (gWideMoves) {
        MoveSamplesWide<kAdd>(dst, src, count);
    } else {
        MoveSamplesNarrow<kAdd>(dst, src, count);
    }
}

// dst[0..count) := src.
inline void CopySamples(float* __restrict dst, const float* __restrict src,
                        int32_t count) noexcept {
    MoveSamples<false>(dst, src, count);
}

// out[0..count) := src, or += src in the add form.
inline void EmitSamples(float* __restrict out, const float* __restrict src, int32_t count,
                        bool replace) noexcept {
    if (replace) {
        MoveSamples<false>(out, src, count);
    } else {
        MoveSamples<true>(out, src, count);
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
