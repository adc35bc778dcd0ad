// Lockstep's plug-in object as the host drives it through the kit: latency, the first block,
// the delayed and silent blocks, bypass, the transport-start poll, and a render that never
// allocates.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "CLockstepKernel.h"
#include "CLockstepPlugin.h"
#include "os/OSAlert.h"
#include "lockstep/kernel/LockstepSyncBlockTools.h"
#include "sdk/host/CKitInstance.h"
#include "sdk/host/CKitTestHost.h"

// The allocation guard: every allocation made by a thread that set tAudioThread counts.
// Sanitizer runtimes own operator new, so there the guard hooks their allocator instead.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define LOCKSTEP_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LOCKSTEP_TEST_SANITIZED 1
#endif
#endif

namespace {
thread_local bool tAudioThread = false;
std::atomic<int> gAudioThreadAllocations{0};
}  // namespace

#ifdef LOCKSTEP_TEST_SANITIZED
#include <sanitizer/allocator_interface.h>

namespace {
void CountAllocation(const volatile void*, size_t) {
    if (tAudioThread) gAudioThreadAllocations.fetch_add(1);
}
void IgnoreRelease(const volatile void*) {}
const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(&CountAllocation,
                                                                      &IgnoreRelease);
}  // namespace
#else
namespace {
// Allocations of at least this many bytes fail, through the new-handler as the standard
// allocator's do, while a test sets it.
std::atomic<std::size_t> gFailFromSize{std::numeric_limits<std::size_t>::max()};

void* Allocate(std::size_t size) {
    if (tAudioThread) gAudioThreadAllocations.fetch_add(1);
    for (;;) {
        if (size < gFailFromSize.load()) {
            if (void* memory = std::malloc(size ? size : 1)) return memory;
        }
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}
}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
#endif

namespace {

constexpr int32_t kBlock = 512;  // the kit's default block size
constexpr int32_t kLatency = 16832;

class LockstepPlugin : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mKit.OpenResult(), 0);
        mInstance = mKit.NewInstance();
        ASSERT_NE(mInstance, nullptr);
        mPlugin = CKitTestHost::ProcessAs<CLockstepPlugin>(*mInstance);
        ASSERT_NE(mPlugin, nullptr);
    }

    CLockstepKernel& Kernel() { return *mPlugin->GetKernel(); }

    // The effect initialisation with the block showing this sync offset (44.1 kHz session).
    void InitSyncedAt(int32_t offset) {
        mWriter.Write(TestSyncBlock(offset));
        ASSERT_EQ(mInstance->InitEffect(), 0);
    }

    std::vector<float> Render(const std::vector<float>& in) {
        std::vector<float> out(in.size(), -1.0f);
        mInstance->Render(in.data(), out.data(), int32_t(in.size()));
        return out;
    }

    // Renders `in` in blocks of kBlock and returns all output.
    std::vector<float> RenderAll(const std::vector<float>& in) {
        std::vector<float> out;
        for (size_t start = 0; start < in.size(); start += kBlock) {
            const size_t end = std::min(in.size(), start + kBlock);
            const auto block = Render(std::vector<float>(in.begin() + long(start), in.begin() + long(end)));
            out.insert(out.end(), block.begin(), block.end());
        }
        return out;
    }

    CPrivateSyncBlockName mName;  // before anything opens a block
    CTestSyncBlockWriter mWriter;
    CKitTestHost mKit;
    std::unique_ptr<CKitInstance> mInstance;
    CLockstepPlugin* mPlugin = nullptr;
};

std::vector<float> Ramp(size_t count, float first) {
    std::vector<float> ramp(count);
    for (size_t i = 0; i < count; ++i) ramp[i] = first + float(i);
    return ramp;
}

TEST_F(LockstepPlugin, ReportsTheFixedLatencyInEveryState) {
    int32_t samples = 0;
    EXPECT_EQ(mInstance->GetLatency(&samples), 0);
    EXPECT_EQ(samples, kLatency);  // before the effect initialisation
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.0f));
    for (bool bypass : {false, true}) {
        for (int32_t offset : {1000, 0}) {
            mInstance->SetMasterBypass(bypass);
            mWriter.Write(TestSyncBlock(offset));
            mPlugin->IdlePoll();
            Render(std::vector<float>(kBlock, 0.0f));
            samples = 0;
            EXPECT_EQ(mInstance->GetLatency(&samples), 0);
            EXPECT_EQ(samples, kLatency) << bypass << " " << offset;
        }
    }
}

// Even with a usable sync the first block passes as it is, and the line never sees it.
TEST_F(LockstepPlugin, FirstBlockPassesUndelayedAndIsNotStored) {
    InitSyncedAt(1000);  // delay 15832
    std::vector<float> first = Ramp(kBlock, 1.0f);
    EXPECT_EQ(Render(first), first);
    EXPECT_EQ(Kernel().GetSyncOffset(), 1000);

    const auto later = RenderAll(std::vector<float>(40 * kBlock, 0.0f));
    EXPECT_TRUE(Kernel().IsActive());
    EXPECT_EQ(later, std::vector<float>(later.size(), 0.0f));
}

TEST_F(LockstepPlugin, NotBypassedAndUnsyncedIsSilent) {
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.5f));
    for (int32_t userOffset : {0, -5, 16833}) {
        mWriter.Write(TestSyncBlock(1000));
        mPlugin->IdlePoll();
        const auto synced = RenderAll(std::vector<float>(40 * kBlock, 0.5f));
        ASSERT_EQ(synced.back(), 0.5f);  // the line is full and running
        mWriter.Write(TestSyncBlock(0, userOffset));
        mPlugin->IdlePoll();
        for (int block = 0; block < 3; ++block) {
            EXPECT_EQ(Render(std::vector<float>(kBlock, 0.5f)), std::vector<float>(kBlock, 0.0f))
                << userOffset;
        }
        EXPECT_FALSE(Kernel().IsActive());
    }
}

// The block in which a recomputation first finds the sync usable stays silent and is not
// stored; the line runs from the next block on.
TEST_F(LockstepPlugin, SyncThatBecomesUsableRunsTheLineFromTheNextBlock) {
    InitSyncedAt(0);
    Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Render(std::vector<float>(kBlock, 0.5f)), std::vector<float>(kBlock, 0.0f));
    mWriter.Write(TestSyncBlock(1000));  // delay 15832
    mPlugin->IdlePoll();
    ASSERT_TRUE(Kernel().IsDirty());

    std::vector<float> in(40 * kBlock, 0.0f);
    in[10] = 1.0f;           // in the block that finds the sync usable
    in[kBlock + 20] = 2.0f;  // in the first block the line runs
    const auto out = RenderAll(in);
    EXPECT_TRUE(Kernel().IsActive());
    std::vector<size_t> found;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0.0f) found.push_back(i);
    }
    EXPECT_EQ(found, std::vector<size_t>{kBlock + 20 + 15832});
}

TEST_F(LockstepPlugin, TapeModeDelaysByTheLatencyLessTheOffset) {
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.0f));
    std::vector<float> in(40000, 0.0f);
    in[123] = 1.0f;
    const auto out = RenderAll(in);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], i == 123 + 15832 ? 1.0f : 0.0f) << i;
    }
}

// The longest delays the modes give: delay 0 (the tape path's delay equals the latency)
// comes out at once, and the latency plus an offset near it is not wrapped round the ring.
struct LongDelayCase {
    uint8_t latencyMode;
    bool bypassMode;
    int32_t syncOffset;
    long delay;
};

class LockstepPluginDelay : public LockstepPlugin,
                            public testing::WithParamInterface<LongDelayCase> {};

TEST_P(LockstepPluginDelay, ImpulseComesOutAfterTheWholeDelay) {
    const LongDelayCase c = GetParam();
    mWriter.Write(TestSyncBlock(c.syncOffset, 0, c.latencyMode));
    ASSERT_EQ(mInstance->InitEffect(), 0);
    mPlugin->SetBypassMode(c.bypassMode);
    Render(std::vector<float>(kBlock, 0.0f));  // the first block passes undelayed
    std::vector<float> in(size_t(c.delay + 4 * kBlock), 0.0f);
    in[123] = 1.0f;
    const auto out = RenderAll(in);
    std::vector<long> found;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != 0.0f) found.push_back(long(i));
    }
    EXPECT_EQ(found, std::vector<long>{123 + c.delay});
    EXPECT_EQ(out[size_t(123 + c.delay)], 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Modes, LockstepPluginDelay,
                         testing::Values(LongDelayCase{kLatencyModeTape, false, kLatency, 0},
                                         LongDelayCase{kLatencyModeDirect, true, 16000,
                                                       kLatency + 16000}));

// A host that renders in place gives one buffer for input and output.
TEST_F(LockstepPlugin, InPlaceRenderGivesTheSameDelay) {
    InitSyncedAt(1000);
    std::vector<float> buffer(kBlock, 0.0f);
    mInstance->Render(buffer.data(), buffer.data(), kBlock);
    std::vector<long> found;
    for (long start = 0; start < 40000; start += kBlock) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        if (start == 0) buffer[7] = 1.0f;
        mInstance->Render(buffer.data(), buffer.data(), kBlock);
        for (long i = 0; i < kBlock; ++i) {
            if (buffer[size_t(i)] != 0.0f) found.push_back(start + i);
        }
    }
    EXPECT_EQ(found, std::vector<long>{7 + 15832});
}

// Bypassed, the audio passes sample for sample and the line stores nothing; a new sync still
// sets the delay; afterwards the line goes on from what it stored before the bypass.
TEST_F(LockstepPlugin, BypassPassesThroughAndResumesFromTheStoredSamples) {
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.0f));
    const size_t stored = 40 * kBlock;
    RenderAll(Ramp(stored, 1.0f));  // stored sample k holds k + 1

    mInstance->SetMasterBypass(true);
    mWriter.Write(TestSyncBlock(2000));  // delay 14832
    mPlugin->IdlePoll();
    for (int block = 0; block < 5; ++block) {
        const auto in = Ramp(kBlock, -1000.0f * float(block + 1));
        EXPECT_EQ(Render(in), in);
    }
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 14832);

    mInstance->SetMasterBypass(false);
    const auto out = Render(std::vector<float>(kBlock, 0.0f));
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], float(stored + i - 14832 + 1)) << i;
    }
}

// Deckhand changes the delay while the transport stands; the first playing block already
// runs at the new delay. While the transport keeps playing only the idle poll follows.
TEST_F(LockstepPlugin, TransportStartPollsBeforeTheFirstPlayingBlock) {
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.0f));
    const size_t stored = 40 * kBlock;
    RenderAll(Ramp(stored, 1.0f));

    mWriter.Write(TestSyncBlock(2000));  // no idle poll: only the render can see it
    mKit.Host().SetTransportPlaying(true);
    auto out = Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 14832);
    EXPECT_EQ(out[0], float(stored - 14832 + 1));

    mWriter.Write(TestSyncBlock(3000));
    Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 14832);
    mPlugin->IdlePoll();
    Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 13832);

    // Stopping and starting again polls again.
    mKit.Host().SetTransportPlaying(false);
    Render(std::vector<float>(kBlock, 0.0f));
    mWriter.Write(TestSyncBlock(4000));
    mKit.Host().SetTransportPlaying(true);
    Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 12832);
}

TEST_F(LockstepPlugin, WithoutAWatcherATransportStartNeverPolls) {
    mKit.Host().SetMidiNodeSetUpResult(kKitErrGeneral);
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.0f));
    Render(std::vector<float>(kBlock, 0.0f));
    mWriter.Write(TestSyncBlock(2000));
    mKit.Host().SetTransportPlaying(true);
    Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 15832);
    mPlugin->IdlePoll();
    Render(std::vector<float>(kBlock, 0.0f));
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 14832);
}

TEST_F(LockstepPlugin, EmptyBlockStillTakesAPendingRecomputation) {
    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.0f));
    Render(std::vector<float>(kBlock, 0.0f));
    mPlugin->SetBypassMode(true);
    ASSERT_TRUE(Kernel().IsDirty());
    float sample = 2.0f;
    mInstance->Render(&sample, &sample, 0);
    EXPECT_FALSE(Kernel().IsDirty());
    EXPECT_EQ(Kernel().GetDelayLine()->GetDelay(), 16832);
    EXPECT_EQ(sample, 2.0f);
}

TEST_F(LockstepPlugin, WithoutAnInputChannelEveryBlockIsSilent) {
    InitSyncedAt(1000);
    std::vector<float> out(kBlock, 9.0f);
    for (bool bypass : {false, true, false}) {
        mInstance->SetMasterBypass(bypass);
        std::fill(out.begin(), out.end(), 9.0f);
        mInstance->Render(nullptr, out.data(), kBlock);  // the first call is the first block
        EXPECT_EQ(out, std::vector<float>(kBlock, 0.0f)) << bypass;
    }
}

TEST_F(LockstepPlugin, ControlChangeSetsBypassForPositiveValuesOnly) {
    ASSERT_EQ(mInstance->InitEffect(), 0);
    const struct {
        long value;
        bool bypassed;
    } cases[] = {{1, true}, {0, false}, {5, true}, {-1, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(mPlugin->ControlValueChanged(1, c.value), 0) << c.value;
        EXPECT_EQ(mPlugin->IsBypassed(), c.bypassed) << c.value;
    }
    // Any control index sets the flag; the kit's default answers for the index.
    EXPECT_EQ(mPlugin->ControlValueChanged(7, 1), kKitErrBadControl);
    EXPECT_TRUE(mPlugin->IsBypassed());
}

// A ring that cannot be allocated: one memory alert, the instance lives on silent, and the
// next shortage alerts again.
TEST_F(LockstepPlugin, DelayLineThatCannotBeAllocatedLeavesTheInstanceSilent) {
#ifdef LOCKSTEP_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail on demand";
#else
    std::vector<std::string> alerts;
    OSAlertPresenter previous = OSSetAlertPresenter([&](const OSAlertRequest& request) {
        alerts.push_back(request.message + "/" + request.explanation);
        return kOSAlertItemDefault;
    });
    gFailFromSize.store(CDelayLine::kSize * sizeof(float));
    InitSyncedAt(1000);
    gFailFromSize.store(std::numeric_limits<std::size_t>::max());

    EXPECT_EQ(Kernel().GetDelayLine(), nullptr);
    const std::vector<std::string> memoryAlert{
        "Fatal Error/Not enough memory for this operation"};
    EXPECT_EQ(alerts, memoryAlert);
    const std::vector<float> first = Ramp(kBlock, 1.0f);
    EXPECT_EQ(Render(first), first);
    const auto later = RenderAll(std::vector<float>(4 * kBlock, 0.5f));
    EXPECT_EQ(later, std::vector<float>(later.size(), 0.0f));

    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    OSSetAlertPresenter(previous);
    EXPECT_EQ(alerts.size(), 2u);
#endif
}

// The host saves the session (and, in one case, loads it back) on the user-interface thread
// for a few seconds while the audio thread renders. Every sample the line stores carries its
// own number, so a block that is not exactly the stored samples 15832 steps back shows.
struct ChunkTrafficCase {
    int32_t syncOffset;  // what the block says once the line is full and running
    bool loads;          // SetChunk with the saved chunk after every GetChunk
};

class LockstepChunkTraffic : public LockstepPlugin,
                             public testing::WithParamInterface<ChunkTrafficCase> {};

TEST_P(LockstepChunkTraffic, BlocksAreDelayedExactlyOnlyOnAUsableSyncAndSavingSilencesNone) {
    const ChunkTrafficCase c = GetParam();
    constexpr long kDelay = kLatency - 1000;
    constexpr uint32_t kHistoryMask = 65535;
    std::vector<float> history(kHistoryMask + 1, 0.0f);  // what the line stored, by count
    uint64_t stored = 0;
    uint32_t nextValue = 0;
    std::vector<float> in(kBlock), out(kBlock);

    struct Counts {
        long delayed = 0, silent = 0, wrong = 0;
    };
    // One block: silent, or the stored samples kDelay steps back, after which the line has
    // stored this block's input. Once the line is full no delayed block is all zeros.
    auto renderBlock = [&](Counts& counts, bool lineIsFull = true) {
        for (float& x : in) x = float(1 + (nextValue++ & 0x3fffff));  // exact in a float
        mInstance->Render(in.data(), out.data(), kBlock);
        if (lineIsFull &&
            std::all_of(out.begin(), out.end(), [](float y) { return y == 0.0f; })) {
            ++counts.silent;
            return;
        }
        ++counts.delayed;
        for (long i = 0; i < kBlock; ++i) {
            const uint64_t from = stored + uint64_t(i) - uint64_t(kDelay);
            if (out[size_t(i)] != history[from & kHistoryMask]) {
                ++counts.wrong;
                break;
            }
        }
        for (long i = 0; i < kBlock; ++i) history[(stored + uint64_t(i)) & kHistoryMask] = in[size_t(i)];
        stored += kBlock;
    };

    InitSyncedAt(1000);
    Render(std::vector<float>(kBlock, 0.5f));  // the first block passes undelayed, unstored
    stored = kDelay;                           // the new line holds kDelay zeros back
    Counts filling;
    while (stored < 3 * uint64_t(kDelay)) renderBlock(filling, stored >= 2 * uint64_t(kDelay));
    ASSERT_EQ(filling.silent + filling.wrong, 0);
    if (c.syncOffset != 1000) {
        mWriter.Write(TestSyncBlock(c.syncOffset));
        mPlugin->IdlePoll();
        Counts switching;
        renderBlock(switching);
        ASSERT_EQ(switching.silent, 1);
    }

    std::atomic<bool> running{true};
    Counts audio;
    const int allocationsBefore = gAudioThreadAllocations.load();
    std::thread audioThread([&] {
        tAudioThread = true;
        while (running.load()) renderBlock(audio);
        tAudioThread = false;
    });
    long saves = 0;
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < stop) {
        std::vector<uint8_t> record;
        ASSERT_EQ(mInstance->GetChunk(kKelvoChunkId, &record), 0);
        if (c.loads) {
            ASSERT_EQ(mInstance->SetChunk(kKelvoChunkId, record), 0);
        }
        ++saves;
    }
    running.store(false);
    audioThread.join();

    ASSERT_GT(saves, 100);
    ASSERT_GT(audio.delayed + audio.silent, 100);
    EXPECT_EQ(gAudioThreadAllocations.load(), allocationsBefore);
    if (c.syncOffset <= 0) {
        EXPECT_EQ(audio.delayed, 0) << "of " << audio.delayed + audio.silent << " blocks";
    } else {
        EXPECT_EQ(audio.wrong, 0) << "of " << audio.delayed << " delayed blocks";
        EXPECT_GT(audio.delayed, 0);
        if (!c.loads) {
            EXPECT_EQ(audio.silent, 0) << "of " << audio.delayed + audio.silent << " blocks";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, LockstepChunkTraffic,
                         testing::Values(ChunkTrafficCase{0, true}, ChunkTrafficCase{1000, true},
                                         ChunkTrafficCase{1000, false}));

// The audio thread renders through every path (first block, synced, unsynced, bypassed,
// transport starts and stops) while the user-interface thread changes the sync, bypass and
// BypassMode and runs the idle: the audio thread must not allocate once.
TEST_F(LockstepPlugin, RenderNeverAllocatesOnTheAudioThread) {
    // The guard itself sees an allocation made by a marked thread.
    tAudioThread = true;
    int* volatile probe = new int(1);
    delete probe;
    tAudioThread = false;
    ASSERT_EQ(gAudioThreadAllocations.exchange(0), 1);

    InitSyncedAt(1000);
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> in(kBlock, 0.25f), out(kBlock);
        tAudioThread = true;
        while (running.load() || blocks.load() < 2000) {
            const int block = blocks.load();
            mKit.Host().SetTransportPlaying(block % 50 < 30);
            if (block % 7 == 0) {
                mInstance->Render(in.data(), in.data(), kBlock);
            } else {
                mInstance->Render(in.data(), out.data(), block % 11 == 0 ? 0 : kBlock);
            }
            blocks.fetch_add(1);
        }
        tAudioThread = false;
    });
    for (int i = 0; i < 400 || blocks.load() < 2000; ++i) {
        mWriter.Write(TestSyncBlock(i % 5 == 0 ? 0 : 1000 + i % 300, 0, uint8_t(i % 4)));
        mInstance->SetMasterBypass(i % 9 == 0);
        mPlugin->SetBypassMode(i % 13 == 0);
        mInstance->Idle();
        std::this_thread::yield();
    }
    running.store(false);
    audio.join();
    EXPECT_GE(blocks.load(), 2000);
    EXPECT_EQ(gAudioThreadAllocations.load(), 0);
}

}  // namespace
