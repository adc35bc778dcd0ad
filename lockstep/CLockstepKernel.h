#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CDelayLine.h"
#include "CKelvoChunkBuffer.h"
#include "CKelvoSyncBlockChannel.h"
#include "SharedSyncBlock.h"

class CKelvoAudioPluginHost;
class CKelvoMessageQueue;
class CKelvoSettings;
class CKelvoSharedMemory;

// The state of one Lockstep instance. It follows the sync block that Deckhand publishes,
// turns it into the sync offset (samples at the host's rate), keeps the latency mode and the
// two user flags, runs the delay line and owns the instance's settings and state chunk.
//
// Two threads enter it: the user-interface thread (editor idle and refresh, the click area,
// chunk calls, effect initialisation) and the audio thread (render: first-block resync,
// the poll at a transport start, Process and the delay recomputation). No lock guards it:
// every field both threads use is atomic, and the dirty flag is taken in one atomic step
// before the values it stands for are read.
//
// A block runs the delay line only while two things hold at once: no hold is in progress
// (effect initialisation, a resynchronisation or a chunk load, on either thread), and the
// last recomputation found the sync offset usable. The two are kept apart, so that the end
// of a hold can never make a block run on a sync the recomputation had refused.
//
// Final: the plug-in object deletes it as a CLockstepKernel, so its destructor need not be
// virtual.
class CLockstepKernel final {
public:
    enum : int { kSettingDirectMode = 0, kSettingBypassMode = 1 };
    static constexpr const char* kChunkMarker = "y38d10OP";
    static constexpr double kBlockSampleRate = 44100.0;  // the block's delays are at 44.1 kHz

    // User-interface thread (plug-in construction). Loads the settings, creating the
    // preferences domain on the first run. Throws std::bad_alloc when memory runs out.
    CLockstepKernel(CKelvoAudioPluginHost* host, int maximumLatency);
    ~CLockstepKernel();  // saves the settings; closes the block without changing it
    CLockstepKernel(const CLockstepKernel&) = delete;
    CLockstepKernel& operator=(const CLockstepKernel&) = delete;

    // User-interface thread (effect initialisation), inside a hold: takes the flags from the
    // settings, creates the delay line (or zeroes the one there is) and opens and maps the
    // block read-only. 0 when the block can be read, 1 when not (the kernel then sees it
    // unfilled). blockSize is not used.
    virtual int Init(long sampleRate, long blockSize);

    // Any thread (the audio thread at a transport start): reads one consistent copy of the
    // block and updates the machine type, latency mode, direct latch, DirectMode and sync
    // offset. Never waits; a poll that gets no consistent copy changes nothing.
    void Poll() noexcept;
    // User-interface thread (editor idle): Poll, then posts the sync offset (with the sync
    // state) and the machine type when they differ from what it posted last.
    void IdlePoll() noexcept;
    // Either thread (effect initialisation; first render on the audio thread; chunk load):
    // inside a hold, writes the flags into the settings, polls, marks the delay for
    // recomputation and asks the editor to refresh. Only the editor's refresh on the
    // user-interface thread can throw (out of memory); the hold ends either way.
    void Resync();

    // User-interface thread (host chunk calls). LoadChunk, inside a hold: 0 loaded, 1 refused
    // (flags kept).
    int LoadChunk(const uint8_t* data, uint32_t size) noexcept;
    // Reads the two settings entries and changes nothing the audio thread uses, so it holds
    // nothing: a host that saves while it plays loses no block. The chunk buffer stays the
    // kernel's until ReleaseChunk or the next BuildChunk; null and *size 0 when memory ran
    // out.
    const uint8_t* BuildChunk(uint32_t* size) noexcept;
    void ReleaseChunk() noexcept;
    CKelvoSettings* GetSettings() const { return mSettings.get(); }

    // Audio thread: recomputes the delay, and whether the sync offset is usable, from the
    // kernel's fields.
    void UpdateDelay() noexcept;
    // Audio thread: one mono block (channel 0) through the delay line; replace writes the
    // delayed samples to out, otherwise adds them. Silence (replace) or an untouched output
    // (add) while not active. Always 1.
    int Process(bool replace, long frames, float** in, float** out) noexcept;

    // User-interface thread (click area): BypassMode and its settings entry; the delay is
    // recomputed at the next block.
    void SetBypassMode(bool on) noexcept;
    // Any thread: 3 bypass mode, 1 direct (latched or from the state), else the latency mode.
    int GetIndicatorState() const noexcept;

    // Any thread.
    int32_t GetSyncOffset() const noexcept { return mSyncOffset.load(); }
    int32_t GetMachineType() const noexcept { return mMachineType.load(); }
    int32_t GetLatencyMode() const noexcept { return mLatencyMode.load(); }
    bool GetDirectMode() const noexcept { return mDirectMode.load(); }
    bool GetBypassMode() const noexcept { return mBypassMode.load(); }
    bool GetDirectLatch() const noexcept { return mDirectLatch.load(); }
    // Any thread: the delay line runs (no hold, and the sync usable at the last recompute).
    bool IsActive() const noexcept { return mHolds.load() == 0 && mSyncUsable.load(); }
    bool IsHeld() const noexcept { return mHolds.load() != 0; }
    // Any thread: the render hands the block to Process, that is no hold and either the sync
    // was usable at the last recomputation or a hold has ended since (Process recomputes
    // first, so a line that resumes after a hold runs in its first block if the sync allows).
    bool IsEnabled() const noexcept {
        return mHolds.load() == 0 && (mSyncUsable.load() || mResumePending.load());
    }
    bool IsDirty() const noexcept { return mDirty.load(); }
    void SetDirty() noexcept { mDirty.store(true); }
    int32_t GetSampleRate() const noexcept { return mSampleRate.load(); }
    void SetSampleRate(int32_t samplesPerSecond) noexcept { mSampleRate.store(samplesPerSecond); }
    int32_t GetMaximumLatency() const noexcept { return mMaximumLatency; }
    // Null until Init.
    CDelayLine* GetDelayLine() const noexcept { return mDelayLine.get(); }

private:
    class CHold;

    void PostMessage(int32_t code, int32_t value) noexcept;
    void RecomputeDelay() noexcept;

    CKelvoAudioPluginHost* mHost;
    std::unique_ptr<CKelvoSharedMemory> mSharedMemory;
    std::unique_ptr<CKelvoSettings> mSettings;
    CKelvoMessageQueue* mMessageQueue;
    std::unique_ptr<CDelayLine> mDelayLine;
    std::atomic<int32_t> mSampleRate{0};      // samples per second
    int32_t mMaximumLatency;                  // samples; the latency reported to the host
    CKelvoChunkBuffer mChunk;
    std::atomic<int32_t> mHolds{0};           // holds in progress, on either thread
    std::atomic<bool> mSyncUsable{false};     // set only by the delay recomputation
    std::atomic<bool> mResumePending{false};  // a hold ended; cleared by the recomputation
    std::atomic<int32_t> mMachineType{0};
    std::atomic<int32_t> mSyncOffset{0};      // samples at the host's rate
    std::atomic<bool> mDirty{false};
    std::atomic<int32_t> mLatencyMode{0};
    std::atomic<bool> mDirectMode{false};
    std::atomic<bool> mBypassMode{false};
    std::atomic<bool> mDirectLatch{false};
    CKelvoSyncBlockChannel mChannel;          // the torn-read-safe reader of the block
    int32_t mPostedSyncOffset = 0;            // what IdlePoll last told the editor (UI thread)
    int32_t mPostedMachineType = 0;
};
