#pragma once

#include <atomic>
#include <cstdint>

// Lockstep's mono delay line: a ring of 65536 samples (one spare float past the end) that
// stores each sample before it reads, so a delay d returns the sample stored d steps
// earlier and a delay of 0 the input itself. Every delay from 0 to 65535 is exact, which
// covers all the kernel asks for (up to twice the latency, 33664).
//
// The buffer and the write position belong to the audio thread. The delay is written by the
// audio thread's recomputation and may be read from any thread.
class CDelayLine {
public:
    static constexpr int32_t kSize = 65536;
    static constexpr int32_t kMask = kSize - 1;
    static constexpr int32_t kMaximumDelay = kSize - 1;  // samples

    // Allocates the ring, all zero (throws std::bad_alloc when memory runs out).
    // User-interface thread (effect initialisation).
    CDelayLine();
    ~CDelayLine();
    CDelayLine(const CDelayLine&) = delete;
    CDelayLine& operator=(const CDelayLine&) = delete;

    // Back to the state of a new line: ring zeroed, write position 0, delay 0. Only while the
    // audio thread does not run the line (effect initialisation).
    void Clear() noexcept;

    // Audio thread: the delay in samples, held to 0..kMaximumDelay.
    void SetDelay(int32_t samples) noexcept;
    // Any thread.
    int32_t GetDelay() const noexcept { return mDelay.load(std::memory_order_relaxed); }

    // Audio thread: one sample in, the delayed sample out.
    float Step(float x) noexcept;

    // Audio thread: a block of frames samples through the line, the same result as Step on
    // each sample in turn. With replace the delayed samples are written to out, otherwise
    // added to what out holds. in and out may be the same buffer. frames <= 0 does nothing.
    void Process(const float* in, float* out, long frames, bool replace) noexcept;

    // For the owner and for tests.
    int32_t WritePosition() const noexcept { return mWritePosition; }
    const float* Buffer() const noexcept { return mBuffer; }
    double Feedback() const noexcept { return mFeedback; }

private:
    void ProcessSlice(const float* in, float* out, int32_t frames, int32_t delay,
                      bool replace) noexcept;
    void ProcessBySteps(const float* in, float* out, long frames, bool replace) noexcept;

    float* mBuffer;                // kSize + 1 samples
    int32_t mMask = kMask;
    int32_t mSize = kSize;
    std::atomic<int32_t> mDelay{0};  // samples, 0..kMaximumDelay
    double mFeedback = 0.0;        // a pure delay
    int32_t mWritePosition = 0;    // index of the next sample to store
};
