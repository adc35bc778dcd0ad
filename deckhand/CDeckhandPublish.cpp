// Deckhand kernel: publication of the shared sync block and the ping watchdog. Everything here
// runs on the audio thread as well as on the others: no allocation, no blocking call.

#include <cmath>
#include <cstdint>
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
    std::lock_guard<SpinLock> guard(mStateLock);
    PublishLocked();
}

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
        mBlockChannel.WriteWholeRecord(record);
    }

    if (mSlotHasValue.load(std::memory_order_relaxed))
        mSettings->SetInt(kSettingCurrentTapeMachine, slot);
    mSettings->SetInt(kSettingCurrentMidiInput, mMidiInPort.load(std::memory_order_relaxed));
    mSettings->SetInt(kSettingCurrentMidiOutput, mMidiOutPort.load(std::memory_order_relaxed));
    mSettings->SetInt(kSettingLatencyMode, LatencyMode());
    if (mOffsetHasValue.load(std::memory_order_relaxed))
        mSettings->SetInt(kSettingOffsetSamples, offset);
}

void CDeckhandKernel::TickWatchdog(long frames) noexcept {
    std::lock_guard<SpinLock> guard(mStateLock);
    uint32_t timer = mWatchdogTimer.load(std::memory_order_relaxed);
    if (mSyncTestRunning.load(std::memory_order_relaxed) ||
        mRewindToZero.load(std::memory_order_relaxed)) {
        // The unit stops pinging while it measures or rewinds: time does not count.
        timer = 0;
        mWatchdogTimer.store(0, std::memory_order_relaxed);
    } else {
        int from = ConnectionState();
        int to = from;
        switch (from) {
            case kConnRestart:
                to = kConnSearching;
                timer = 0;
                break;
            case kConnSearching:
                if (timer > kNotFoundAfterMs) to = kConnNotFound;
                break;
            case kConnPingReceived:
                to = kConnConnected;
                timer = 0;
                break;
            case kConnConnected:
                if (timer > kSearchingAfterMs) to = kConnSearching;
                break;
            default:  // kConnNotFound stays until a ping
                break;
        }
        mWatchdogTimer.store(timer, std::memory_order_relaxed);
        if (to != from) {
            mConnectionState.store(to, std::memory_order_relaxed);
            PostPrepared(mConnectionRecord, to);
            PublishLocked();
        }
    }

    // The block's duration in whole milliseconds, truncated on every call.
    int rate = SampleRate();
    if (rate >= 1 && frames > 0) {
        double ms = double(frames) / (double(rate) * 0.001);
        uint32_t step = ms >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(ms);
        mWatchdogTimer.store(mWatchdogTimer.load(std::memory_order_relaxed) + step,
                             std::memory_order_relaxed);
    }
}

void CDeckhandKernel::NotePing() noexcept {
    std::lock_guard<SpinLock> guard(mStateLock);
    if (ConnectionState() != kConnConnected)
        mConnectionState.store(kConnPingReceived, std::memory_order_relaxed);
    mWatchdogTimer.store(0, std::memory_order_relaxed);
}

void CDeckhandKernel::RestartWatchdog() noexcept {
    std::lock_guard<SpinLock> guard(mStateLock);
    RestartWatchdogLocked();
}

void CDeckhandKernel::RestartWatchdogLocked() noexcept {
    mConnectionState.store(kConnRestart, std::memory_order_relaxed);
    mWatchdogTimer.store(0, std::memory_order_relaxed);
}
