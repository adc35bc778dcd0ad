// Deckhand kernel: publication of the shared sync block and the ping watchdog. Everything here
// runs on the audio thread as well as on the others: no allocation, no system call, and on
// the audio thread nothing that waits.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "CDeckhandKernel.h"
#include "CKelvoSettings.h"
#include "CKelvoSharedMemory.h"

namespace {

// The integer part of value as an int, saturated: delays and offsets come from preference
// files and MIDI bytes, and their products must not overflow.
int TruncateToInt(double value) noexcept {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<int>::max();
    if (value <= -2147483648.0) return std::numeric_limits<int>::min();
    return int(value);  // truncates toward zero
}

constexpr uint32_t kSearchingAfterMs = 4999;  // connected -> searching above this
constexpr uint32_t kNotFoundAfterMs = 19999;  // searching -> not found above this

}  // namespace

int CDeckhandKernel::DetectedLatencyOf(int syncSamples) const noexcept {
    if (ConnectionState() == kConnNotFound) return 0;
    double factor = double(SampleRate()) / kDeckhandSyncSampleRate;  // division first
    return TruncateToInt(double(syncSamples) * factor);
}

int CDeckhandKernel::DetectedLatency(int slot) const noexcept {
    if (!SlotInRange(slot)) return 0;
    return DetectedLatencyOf(mSyncSamples[slot].load(std::memory_order_relaxed));
}

void CDeckhandKernel::Publish() noexcept {
    {
        std::lock_guard<SpinLock> guard(mStateLock);
        PublishLocked();
    }
    WritePublishedBlock(BlockWait::kForWriters);
}

void CDeckhandKernel::PublishFromAudioThread() noexcept {
    if (!mStateLock.try_lock()) {
        mPublishDeferred.store(true, std::memory_order_relaxed);  // the next tick makes it
        return;
    }
    PublishLocked();
    mStateLock.unlock();
    WritePublishedBlock(BlockWait::kNever);
}

// Under mStateLock: the limit check, its posts, the snapshot of the block record and the
// settings mirror. The block itself is written by WritePublishedBlock, outside the lock.
void CDeckhandKernel::PublishLocked() noexcept {
    if (mSharedBlock == nullptr || mSettings == nullptr) return;

    int slot = CurrentMachine();
    int offset = OffsetSamples();
    int64_t total = int64_t(DetectedLatency(slot)) + offset;
    if (total < 0) total = 0;
    if (total > mLatencyLimit) {
        if (!mLatencyOverLimit.load(std::memory_order_relaxed)) {
            mLatencyOverLimit.store(true, std::memory_order_relaxed);
            PostPrepared(mLatencyRecord, 1);
        }
    } else if (mLatencyOverLimit.load(std::memory_order_relaxed)) {
        mLatencyOverLimit.store(false, std::memory_order_relaxed);
        if (ConnectionState() != kConnConnected) RestartWatchdogLocked();
        PostPrepared(mLatencyRecord, 0);
    }

    if (mSharedBlock->Data() != nullptr) {
        bool withheld = ConnectionState() == kConnNotFound ||
                        mLatencyOverLimit.load(std::memory_order_relaxed);
        SharedSyncBlock record;
        record.filled = true;
        record.userOffset = withheld ? 0 : offset;
        for (int s = 0; s < kMachineSlotCount; ++s) {
            record.slotDelay[s] = withheld ? 0 : mSyncSamples[s].load(std::memory_order_relaxed);
            record.slotModel[s] = uint8_t(mModelIndex[s].load(std::memory_order_relaxed));
        }
        record.latencyMode = uint8_t(LatencyMode());
        record.currentSlot = uint8_t(slot);
        record.Encode(mSnapshot);
        mSnapshotNumber.store(mSnapshotNumber.load(std::memory_order_relaxed) + 1);
    }

    if (!mRestoringChunk) {
        if (mSlotHasValue.load(std::memory_order_relaxed))
            mSettings->SetInt(kSettingCurrentTapeMachine, slot);
        mSettings->SetInt(kSettingCurrentMidiInput, mMidiInPort.load(std::memory_order_relaxed));
        mSettings->SetInt(kSettingCurrentMidiOutput,
                          mMidiOutPort.load(std::memory_order_relaxed));
        mSettings->SetInt(kSettingLatencyMode, LatencyMode());
    }
    if (mOffsetHasValue.load(std::memory_order_relaxed))
        mSettings->SetInt(kSettingOffsetSamples, offset);
}

// Any thread, outside mStateLock. Writes the newest snapshot unless it is in the block
// already. One kernel thread writes at a time (mBlockWriterBusy); a thread that finds another
// at work returns at once, and that writer looks again for a newer snapshot when it is done,
// so nothing published is left unwritten and no snapshot replaces a newer one. The numbers
// and the busy flag are sequentially consistent: a publisher stores its number before it
// tries the flag, the writer clears the flag before it looks again, so one of them sees the
// other. With BlockWait::kNever (audio thread) nothing here waits: a busy lock or writer
// mutex leaves the snapshot for the next tick.
void CDeckhandKernel::WritePublishedBlock(BlockWait wait) noexcept {
    for (;;) {
        uint64_t written = mWrittenNumber.load();
        if (mSnapshotNumber.load() == written) return;
        if (mBlockWriterBusy.exchange(true)) return;  // the writer at work takes ours too

        uint8_t bytes[SharedSyncBlock::kSize];
        uint64_t number = 0;
        bool copied = false;
        if (wait == BlockWait::kForWriters) {
            mStateLock.lock();
            copied = true;
        } else {
            copied = mStateLock.try_lock();
        }
        if (copied) {
            std::memcpy(bytes, mSnapshot, sizeof bytes);
            number = mSnapshotNumber.load(std::memory_order_relaxed);
            mStateLock.unlock();
        }
        bool done = copied;  // else the next tick tries again
        if (copied && number != mWrittenNumber.load()) {
            done = wait == BlockWait::kForWriters ? mBlockChannel.WriteWholeBytes(bytes)
                                                  : mBlockChannel.TryWriteWholeBytes(bytes);
            if (done) mWrittenNumber.store(number);
        }
        mBlockWriterBusy.store(false);
        // Look again for a snapshot handed over meanwhile; a write that failed is left for the
        // next tick or publication.
        if (!done) return;
    }
}

void CDeckhandKernel::TickWatchdog(long frames) noexcept {
    if (frames < 0) frames = 0;
    if (!mStateLock.try_lock()) {
        // Another thread is in the kernel: this block's time counts at the next tick.
        mDeferredFrames.fetch_add(frames, std::memory_order_relaxed);
        return;
    }
    bool publish = mPublishDeferred.exchange(false, std::memory_order_relaxed);

    if (mSyncTestRunning.load(std::memory_order_relaxed) ||
        mRewindToZero.load(std::memory_order_relaxed)) {
        // The unit stops pinging while it measures or rewinds: time does not count.
        ZeroWatchdogLocked();
    } else {
        uint32_t timer = mWatchdogTimer.load(std::memory_order_relaxed);
        int from = ConnectionState();
        int to = from;
        switch (from) {
            case kConnRestart:
                to = kConnSearching;
                ZeroWatchdogLocked();
                break;
            case kConnSearching:
                if (timer > kNotFoundAfterMs) to = kConnNotFound;
                break;
            case kConnPingReceived:
                to = kConnConnected;
                ZeroWatchdogLocked();
                break;
            case kConnConnected:
                if (timer > kSearchingAfterMs) to = kConnSearching;
                break;
            default:  // kConnNotFound stays until a ping
                break;
        }
        if (to != from) {
            mConnectionState.store(to, std::memory_order_relaxed);
            PostPrepared(mConnectionRecord, to);
            publish = true;
        }
    }
    if (publish) PublishLocked();
    // Taken after the step: a zeroing (here or by a ping meanwhile) drops the frames before it.
    AdvanceWatchdogLocked(int64_t(frames) +
                          mDeferredFrames.exchange(0, std::memory_order_relaxed));
    mStateLock.unlock();

    WritePublishedBlock(BlockWait::kNever);  // this tick's snapshot, or one left over
}

// The blocks' duration exactly: whole milliseconds into the timer, the rest carried over.
void CDeckhandKernel::AdvanceWatchdogLocked(int64_t frames) noexcept {
    int rate = SampleRate();
    if (rate < 1 || frames <= 0) return;
    constexpr int64_t kFramesCap = int64_t(1) << 40;  // far beyond the timer's range at 1 Hz
    if (frames > kFramesCap) frames = kFramesCap;
    uint64_t scaled = uint64_t(frames) * 1000u + mWatchdogRemainder;  // in 1/rate ms
    uint64_t timer = uint64_t(mWatchdogTimer.load(std::memory_order_relaxed)) + scaled / rate;
    mWatchdogRemainder = uint32_t(scaled % uint64_t(rate));
    mWatchdogTimer.store(timer > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(timer),
                         std::memory_order_relaxed);
}

void CDeckhandKernel::NotePing() noexcept {
    std::lock_guard<SpinLock> guard(mStateLock);
    if (ConnectionState() != kConnConnected)
        mConnectionState.store(kConnPingReceived, std::memory_order_relaxed);
    ZeroWatchdogLocked();
}

void CDeckhandKernel::RestartWatchdog() noexcept {
    std::lock_guard<SpinLock> guard(mStateLock);
    RestartWatchdogLocked();
}

void CDeckhandKernel::RestartWatchdogLocked() noexcept {
    mConnectionState.store(kConnRestart, std::memory_order_relaxed);
    ZeroWatchdogLocked();
}

// The time that the ticks which found the kernel busy have not counted yet lies before the
// zeroing too, so it goes with it.
void CDeckhandKernel::ZeroWatchdogLocked() noexcept {
    mWatchdogTimer.store(0, std::memory_order_relaxed);
    mWatchdogRemainder = 0;
    mDeferredFrames.store(0, std::memory_order_relaxed);
}

void CDeckhandKernel::RunInCriticalSectionForTesting(const std::function<void()>& body) {
    std::lock_guard<SpinLock> guard(mStateLock);
    body();
}
