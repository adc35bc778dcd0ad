#include "CLockstepKernel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"
#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "CKelvoSharedMemory.h"
#include "KelvoMessage.h"
#include "KelvoUtilities.h"

namespace {

int32_t SaturateToInt32(double value) noexcept {
    constexpr double kLowest = double(std::numeric_limits<int32_t>::min());
    constexpr double kHighest = double(std::numeric_limits<int32_t>::max());
    return int32_t(std::clamp(value, kLowest, kHighest));
}

// The slot's delay (samples at 44.1 kHz) at the host's rate, division first, truncated
// toward zero, plus the user offset unconverted. The block is outside input: a delay or an
// offset whose result leaves the 32-bit range saturates (any such value is far outside the
// usable 1..maximum latency) instead of overflowing.
int32_t SyncOffsetFrom(int32_t sampleRate, double tapeDelay, int32_t userOffset) noexcept {
    const double converted = std::trunc((double(sampleRate) / CLockstepKernel::kBlockSampleRate) *
                                        tapeDelay);
    return SaturateToInt32(double(SaturateToInt32(converted)) + double(userOffset));
}

}  // namespace

// Keeps the delay line silent while what it uses is being changed. Holds may overlap (a
// chunk load resynchronises inside its own hold; the first render's resynchronisation may
// meet one on the other thread), so they are counted. What a hold changes is marked dirty
// inside it, so the first block after it recomputes before it runs the line.
class CLockstepKernel::CHold {
public:
    explicit CHold(CLockstepKernel& kernel) noexcept : mKernel(kernel) {
        mKernel.mHolds.fetch_add(1);
    }
    ~CHold() {
        // The last hold to end lets the next block resume; what it changed is marked dirty.
        if (mKernel.mHolds.fetch_sub(1) == 1) mKernel.mResumePending.store(true);
    }
    CHold(const CHold&) = delete;
    CHold& operator=(const CHold&) = delete;

private:
    CLockstepKernel& mKernel;
};

CLockstepKernel::CLockstepKernel(CKelvoAudioPluginHost* host, int maximumLatency)
    : mHost(host),
      mSharedMemory(std::make_unique<CKelvoSharedMemory>()),
      mSettings(std::make_unique<CKelvoSettings>(kKelvoMakerPrefix, "Lockstep", 2, 0,
                                                 kChunkMarker)),
      mMessageQueue(host ? host->GetMessageQueue() : nullptr),
      mMaximumLatency(maximumLatency) {
    mSettings->DefineInt(kSettingDirectMode, "DirectMode", 0, false);
    mSettings->DefineInt(kSettingBypassMode, "BypassMode", 0, false);
    // Neither entry lives in the preferences: a first run only creates the domain's marker.
    if (mSettings->Load() != 0) {
        mSettings->Save();
    }
    mSettings->SetInt(kSettingDirectMode, 0);
    mSettings->SetInt(kSettingBypassMode, 0);
}

CLockstepKernel::~CLockstepKernel() {
    try {
        mSettings->Save();
    } catch (...) {
        // Nothing to save but the domain's marker; a failure here loses nothing.
    }
    mSettings.reset();
    mChannel.Close();
    mSharedMemory->Close();  // the block keeps its contents and its name
}

int CLockstepKernel::Init(long sampleRate, long blockSize) {
    const CHold hold(*this);
    mSyncUsable.store(false);  // nothing has been computed for the new line yet
    mSampleRate.store(int32_t(sampleRate));
    mDirectMode.store(mSettings->GetInt(kSettingDirectMode) != 0);
    mDirectLatch.store(false);
    mBypassMode.store(mSettings->GetInt(kSettingBypassMode) != 0);

    // A later effect initialisation gets a zeroed line; the ring is allocated once.
    try {
        if (mDelayLine) {
            mDelayLine->Clear();
        } else {
            mDelayLine = std::make_unique<CDelayLine>();
        }
    } catch (const std::bad_alloc&) {
        // Reported by the new-handler; without a line the delay never becomes active. The
        // memory check ends here, so that the next shortage alerts again.
        KelvoMemoryRanOut();
    }

    mChannel.Close();
    if (mSharedMemory->Open(uint32_t(SharedSyncBlock::kSize)) != 0) {
        return 1;
    }
    if (mSharedMemory->MapReadOnly() != 0) {
        return 1;
    }
    // Without the reader's half of the torn-read guard the block is never read.
    return mChannel.Attach(*mSharedMemory) == 0 ? 0 : 1;
}

void CLockstepKernel::Poll() noexcept {
    const int32_t previousOffset = mSyncOffset.load();
    const int32_t previousMode = mLatencyMode.load();

    SharedSyncBlock block;
    const bool readable = mSharedMemory->Data() != nullptr && mChannel.IsAttached();
    if (readable && !mChannel.TryReadWholeRecord(&block)) {
        return;  // a write overlapped the copy: keep everything, the next poll tries again
    }
    if (!readable || !block.filled) {
        if (mSyncOffset.exchange(0) != 0) {
            mDirty.store(true);
        }
        return;
    }

    double tapeDelay = 0.0;
    const unsigned slot = block.currentSlot;
    if (slot <= 2) {
        mMachineType.store(block.slotModel[slot]);
        tapeDelay = double(block.slotDelay[slot]);
    }

    const int32_t mode = block.latencyMode;
    mLatencyMode.store(mode);

    const bool latch = mode == kLatencyModeDirect;
    if (latch != mDirectLatch.load()) {
        mDirectLatch.store(latch);
        if (!latch) {
            mDirectMode.store(false);
            mSettings->SetInt(kSettingDirectMode, 0);
        }
        mDirty.store(true);
    }

    const int32_t offset = SyncOffsetFrom(mSampleRate.load(), tapeDelay, block.userOffset);
    mSyncOffset.store(offset);
    if (offset != previousOffset || mode != previousMode) {
        mDirty.store(true);
    }
}

void CLockstepKernel::IdlePoll() noexcept {
    // The user-interface thread may look at the objects' sizes: a block cut short within its
    // page raises no fault, and the poll must find it lost all the same.
    mChannel.CheckLost();
    Poll();
    // Compared with what the editor was last told rather than with the values just before
    // this poll: a change the render's poll took at a transport start reaches it too.
    const int32_t offset = mSyncOffset.load();
    if (offset != mPostedSyncOffset) {
        mPostedSyncOffset = offset;
        PostMessage(kMsgLatencySamples, offset);
        PostMessage(kMsgSyncState, offset != 0 ? 1 : 0);
    }
    const int32_t type = mMachineType.load();
    if (type != mPostedMachineType) {
        mPostedMachineType = type;
        PostMessage(kMsgMachineType, type);
    }
}

void CLockstepKernel::PostMessage(int32_t code, int32_t value) noexcept {
    if (!mMessageQueue) {
        return;
    }
    const KelvoMessage message{code, value, 0};
    mMessageQueue->Push(&message, int(sizeof message));  // a full queue drops it
}

void CLockstepKernel::Resync() {
    const CHold hold(*this);
    mSettings->SetInt(kSettingDirectMode, mDirectMode.load() ? 1 : 0);
    mSettings->SetInt(kSettingBypassMode, mBypassMode.load() ? 1 : 0);
    Poll();
    mDirty.store(true);
    if (mHost) {
        mHost->RefreshEditor();
    }
}

int CLockstepKernel::LoadChunk(const uint8_t* data, uint32_t size) noexcept {
    const CHold hold(*this);
    try {
        if (!data || mSettings->ParseChunk(data, size) != 0) {
            mDirty.store(true);
            return 1;
        }
        mDirectMode.store(mSettings->GetInt(kSettingDirectMode) != 0);
        mBypassMode.store(mSettings->GetInt(kSettingBypassMode) != 0);
        Resync();
    } catch (...) {
        // The editor's refresh ran out of memory (already reported); the values are loaded.
    }
    mDirty.store(true);
    return 0;
}

const uint8_t* CLockstepKernel::BuildChunk(uint32_t* size) noexcept {
    uint32_t built = 0;
    const uint8_t* data = nullptr;
    try {
        data = mChunk.Build(*mSettings, &built);
    } catch (...) {
        data = nullptr;
        built = 0;
    }
    if (!data) {
        built = 0;
    }
    if (size) {
        *size = built;
    }
    return data;
}

void CLockstepKernel::ReleaseChunk() noexcept {
    mChunk.Release();
}

void CLockstepKernel::SetBypassMode(bool on) noexcept {
    mBypassMode.store(on);
    mSettings->SetInt(kSettingBypassMode, on ? 1 : 0);
    mDirty.store(true);
}

int CLockstepKernel::GetIndicatorState() const noexcept {
    if (mBypassMode.load()) {
        return 3;
    }
    if (mDirectLatch.load() || mDirectMode.load()) {
        return 1;
    }
    return mLatencyMode.load();
}

void CLockstepKernel::UpdateDelay() noexcept {
    // Taken before the fields are read: a change made meanwhile leaves dirty set.
    mDirty.store(false);
    RecomputeDelay();
}

void CLockstepKernel::RecomputeDelay() noexcept {
    mResumePending.store(false);  // from here on the result below decides
    const int32_t offset = mSyncOffset.load();
    const int32_t latency = mMaximumLatency;
    CDelayLine* line = mDelayLine.get();
    if (offset <= 0 || offset > latency || !line) {
        mSyncUsable.store(false);
        return;
    }
    int32_t delay;
    switch (mLatencyMode.load()) {
        case kLatencyModeTape:
            delay = std::max(latency - offset, 0);
            break;
        case kLatencyModeDirect:
            delay = latency;
            break;
        case kLatencyModeProgrammer:
            delay = 1;
            break;
        default:
            delay = 0;
            break;
    }
    if (mBypassMode.load()) {
        delay += offset;
    }
    line->SetDelay(delay);
    mSyncUsable.store(true);
}

int CLockstepKernel::Process(bool replace, long frames, float** in, float** out) noexcept {
    if (mDirty.exchange(false)) {
        RecomputeDelay();
    }
    if (frames <= 0 || !out || !out[0]) {
        return 1;
    }
    CDelayLine* line = mDelayLine.get();
    const bool haveInput = in && in[0];
    if (IsActive() && line && haveInput) {
        line->Process(in[0], out[0], frames, replace);
    } else if (replace) {
        std::fill(out[0], out[0] + frames, 0.0f);
    }
    return 1;
}
