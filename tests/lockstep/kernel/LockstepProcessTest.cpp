// The delay the kernel sets from the sync offset, the latency mode and BypassMode, and the
// block processing that runs the delay line.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "lockstep/kernel/LockstepTestHost.h"

namespace {

constexpr long kImpulseAt = 5;

class LockstepProcess : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(mKernel.Init(44100, 512), 0); }

    // The effect initialisation's resync, with the block set so that the sync offset is
    // `offset` (44.1 kHz, no user offset).
    void SyncAt(int32_t offset, uint8_t latencyMode = kLatencyModeTape) {
        mWriter.Write(TestSyncBlock(offset, 0, latencyMode));
        mKernel.Resync();
    }

    // Runs `in` through Process in blocks of blockSize (replace form).
    std::vector<float> Run(const std::vector<float>& in, long blockSize = 1024) {
        std::vector<float> out(in.size(), -1.0f);
        for (size_t start = 0; start < in.size(); start += size_t(blockSize)) {
            const long frames = std::min<long>(blockSize, long(in.size() - start));
            float* inputs[1] = {const_cast<float*>(in.data()) + start};
            float* outputs[1] = {out.data() + start};
            EXPECT_EQ(mKernel.Process(true, frames, inputs, outputs), 1);
        }
        return out;
    }

    CPrivateSyncBlockName mName;
    CTestSyncBlockWriter mWriter;
    CLockstepTestHost mHost;
    CLockstepKernel& mKernel = mHost.Kernel();
};

std::vector<long> NonZeroIndexes(const std::vector<float>& samples) {
    std::vector<long> indexes;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0.0f) indexes.push_back(long(i));
    }
    return indexes;
}

struct ModeCase {
    uint8_t latencyMode;
    bool bypassMode;
    int32_t syncOffset;
    int32_t delay;     // the delay the kernel sets
    long distance;     // where an impulse comes out: the delay itself, 0 at once
};

class LockstepDelayByMode : public LockstepProcess,
                            public testing::WithParamInterface<ModeCase> {};

TEST_P(LockstepDelayByMode, ImpulseComesOutAtTheModesDelay) {
    const ModeCase c = GetParam();
    mHost.SetBypassMode(c.bypassMode);
    SyncAt(c.syncOffset, c.latencyMode);
    std::vector<float> in(size_t(kImpulseAt + c.distance + 3000), 0.0f);
    in[kImpulseAt] = 1.0f;
    const auto out = Run(in);
    EXPECT_TRUE(mKernel.IsActive());
    EXPECT_EQ(mKernel.GetDelayLine()->GetDelay(), c.delay);
    EXPECT_EQ(NonZeroIndexes(out), std::vector<long>{kImpulseAt + c.distance});
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LockstepDelayByMode,
    testing::Values(ModeCase{kLatencyModeTape, false, 1000, 15832, 15832},
                    ModeCase{kLatencyModeTape, false, 16832, 0, 0},
                    ModeCase{kLatencyModeTape, true, 1000, 16832, 16832},
                    ModeCase{kLatencyModeTape, false, 1, 16831, 16831},
                    ModeCase{kLatencyModeDirect, false, 1000, 16832, 16832},
                    ModeCase{kLatencyModeDirect, true, 1000, 17832, 17832},
                    ModeCase{kLatencyModeDirect, true, 16000, 32832, 32832},
                    ModeCase{kLatencyModeDirect, true, 16832, 33664, 33664},
                    ModeCase{kLatencyModeProgrammer, false, 1000, 1, 1},
                    ModeCase{kLatencyModeProgrammer, true, 1000, 1001, 1001},
                    ModeCase{7, false, 1000, 0, 0}, ModeCase{7, true, 1000, 1000, 1000}));

// Offsets outside 1..16832 stop the line: silence in the replace form, an untouched output
// in the add form, and nothing read or stored.
TEST_F(LockstepProcess, UnusableOffsetLeavesTheLineInactive) {
    for (int32_t userOffset : {0, -5, 16833}) {
        mWriter.Write(TestSyncBlock(0, userOffset));
        mKernel.Resync();
        const int32_t writePosition = mKernel.GetDelayLine()->WritePosition();
        std::vector<float> in(256, 1.0f);
        std::vector<float> out(256, 0.25f);
        float* inputs[1] = {in.data()};
        float* outputs[1] = {out.data()};
        mKernel.Process(false, 256, inputs, outputs);
        EXPECT_FALSE(mKernel.IsActive()) << userOffset;
        EXPECT_EQ(out, std::vector<float>(256, 0.25f)) << userOffset;
        mKernel.Process(true, 256, inputs, outputs);
        EXPECT_EQ(out, std::vector<float>(256, 0.0f)) << userOffset;
        EXPECT_EQ(mKernel.GetDelayLine()->WritePosition(), writePosition) << userOffset;
    }
}

// After a new delay the output goes on from the samples already stored at the new distance.
TEST_F(LockstepProcess, NewDelayReadsTheStoredSamplesWithoutClearing) {
    SyncAt(1000);  // delay 15832
    std::vector<float> ramp(20000);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i + 1);
    Run(ramp, 500);
    ASSERT_EQ(mKernel.GetDelayLine()->GetDelay(), 15832);

    mWriter.Write(TestSyncBlock(1832));  // delay 15000
    mKernel.Poll();
    ASSERT_TRUE(mKernel.IsDirty());
    const auto out = Run(std::vector<float>(100, 0.0f), 100);
    EXPECT_EQ(mKernel.GetDelayLine()->GetDelay(), 15000);
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], float(20000 + i - 15000 + 1)) << i;
    }
}

TEST_F(LockstepProcess, BypassModeSwitchChangesTheDelayAtTheNextBlockAndStaysActive) {
    SyncAt(1000);
    Run(std::vector<float>(64, 0.0f));
    ASSERT_EQ(mKernel.GetDelayLine()->GetDelay(), 15832);
    mHost.SetBypassMode(true);
    EXPECT_EQ(mKernel.GetDelayLine()->GetDelay(), 15832);
    Run(std::vector<float>(64, 0.0f));
    EXPECT_EQ(mKernel.GetDelayLine()->GetDelay(), 16832);
    EXPECT_TRUE(mKernel.IsActive());
}

TEST_F(LockstepProcess, EmptyBlockStillTakesThePendingRecomputation) {
    SyncAt(1000);
    float sample = 3.0f;
    float* inputs[1] = {&sample};
    float* outputs[1] = {&sample};
    ASSERT_TRUE(mKernel.IsDirty());
    EXPECT_EQ(mKernel.Process(true, 0, inputs, outputs), 1);
    EXPECT_FALSE(mKernel.IsDirty());
    EXPECT_EQ(mKernel.GetDelayLine()->GetDelay(), 15832);
    EXPECT_EQ(mKernel.GetDelayLine()->WritePosition(), 0);
    EXPECT_EQ(sample, 3.0f);
}

// The user-interface thread changes what the delay depends on while the audio thread
// processes; once both stop, the next block recomputes from the last values.
TEST_F(LockstepProcess, ChangesFromTheInterfaceThreadReachTheAudioThread) {
    SyncAt(1000);
    std::atomic<bool> running{true};
    std::thread audio([&] {
        std::vector<float> in(256, 0.5f), out(256);
        float* inputs[1] = {in.data()};
        float* outputs[1] = {out.data()};
        while (running.load()) mKernel.Process(false, 256, inputs, outputs);
    });
    for (int i = 0; i < 2000; ++i) {
        mHost.SetBypassMode(i % 2 == 0);
        mWriter.Write(TestSyncBlock(1000 + i % 7));
        mKernel.IdlePoll();
        mHost.DrainQueue();
    }
    running.store(false);
    audio.join();
    Run(std::vector<float>(16, 0.0f));
    EXPECT_TRUE(mKernel.IsActive());
    EXPECT_EQ(mKernel.GetSyncOffset(), 1000 + 1999 % 7);
    EXPECT_FALSE(mKernel.GetBypassMode());
    EXPECT_EQ(mKernel.GetDelayLine()->GetDelay(), 16832 - (1000 + 1999 % 7));
}

}  // namespace
