// The kernel's poll of the sync block, its posts, its flags and its state chunk.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "lockstep/kernel/LockstepTestHost.h"

namespace {

// Drives a Lockstep kernel through a sync block that the tests fill themselves, and checks the
// offset, flags, posts and saved state that result. Data goes from the writer into the block, then
// through Poll or IdlePoll into the kernel, where the getters show it; IdlePoll also leaves posts
// in the host's queue. The dirty flag stays set until UpdateDelay takes it, so a test consumes it
// before the step whose effect on the flag it checks. State chunks and the settings registry are
// the other two ways in, for DirectMode and BypassMode.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// The test framework builds a new fixture for each test, so flags, queue and writer start fresh.
// Members are destroyed in reverse order: the host goes first and the private name last.
class LockstepKernel : public testing::Test {
protected:
    // A failed ASSERT in a helper returns from the helper only; the test body would still go on.
    void InitAt(long sampleRate) { ASSERT_EQ(mKernel.Init(sampleRate, 512), 0); }
    void PollBlock(const SharedSyncBlock& block) {
        mWriter.Write(block);
        mKernel.Poll();
    }
    // Takes the pending recomputation, as the next audio block would.
    void ConsumeDirty() { mKernel.UpdateDelay(); }
    // Returns everything queued, posts from earlier steps included. Tests also call it and drop
    // the result, to start the next step with an empty queue.
    std::vector<KelvoMessage> IdlePollPosts() {
        mKernel.IdlePoll();
        return mHost.DrainQueue();
    }

    CPrivateSyncBlockName mName;  // before anything opens a block
    CTestSyncBlockWriter mWriter;
    CLockstepTestHost mHost;
    // Refers to the kernel inside mHost, so it must be declared after it.
    CLockstepKernel& mKernel = mHost.Kernel();
};

// The order of the posts counts too. The size is asserted first, so that the loop never indexes
// past the shorter list.
void ExpectPosts(const std::vector<KelvoMessage>& posts,
                 const std::vector<std::pair<int32_t, int32_t>>& expected) {
    ASSERT_EQ(posts.size(), expected.size());
    for (size_t i = 0; i < posts.size(); ++i) {
        EXPECT_EQ(posts[i].code, expected[i].first) << "post " << i;
        EXPECT_EQ(posts[i].value, expected[i].second) << "post " << i;
        EXPECT_EQ(posts[i].value2, 0) << "post " << i;
    }
}

struct OffsetCase {
    long sampleRate;
    int32_t delay;       // samples at 44.1 kHz
    int32_t userOffset;  // samples at the host's rate
    int32_t expected;
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LockstepSyncOffset : public LockstepKernel,
                           public testing::WithParamInterface<OffsetCase> {};

// Delay converted with the division first, truncated toward zero, plus the user offset; a
// result beyond 32 bits saturates (outside input must not overflow).
TEST_P(LockstepSyncOffset, ConvertsTheSlotDelayToTheSessionRate) {
    const OffsetCase c = GetParam();
    InitAt(c.sampleRate);
    PollBlock(TestSyncBlock(c.delay, c.userOffset));
    EXPECT_EQ(mKernel.GetSyncOffset(), c.expected);
    // A new kernel starts at offset 0, so a block that also gives 0 is no change and asks for no
    // new delay.
    EXPECT_EQ(mKernel.IsDirty(), c.expected != 0);
}

// At 48000 a delay of 10000 gives 10000 / 44100 * 48000 = 10884.35, cut to 10884; the negative
// delay gives -10884, where rounding down would give -10885. At 96000 the result is 21768.7, cut
// to 21768. The largest delay more than doubles at 96000 and stays at the 32-bit maximum, as do
// the sums of two maxima or two minima at their limits.
INSTANTIATE_TEST_SUITE_P(
    Rates, LockstepSyncOffset,
    testing::Values(OffsetCase{48000, 10000, 0, 10884}, OffsetCase{96000, 10000, 0, 21768},
                    OffsetCase{44100, 4321, 25, 4346}, OffsetCase{44100, 0, 100, 100},
                    OffsetCase{44100, 0, 0, 0}, OffsetCase{48000, -10000, 0, -10884},
                    OffsetCase{96000, kMax, 0, kMax}, OffsetCase{44100, kMax, kMax, kMax},
                    OffsetCase{44100, kMin, kMin, kMin}));

TEST_F(LockstepKernel, CurrentSlotPicksDelayAndModelAndAnUnknownSlotOnlyTheUserOffset) {
    InitAt(44100);
    const int32_t delays[3] = {1000, 2000, 3000};
    const uint8_t models[3] = {4, 5, 6};
    for (uint8_t slot = 0; slot < 3; ++slot) {
        // The arguments are delay, user offset, latency mode, model and current slot. Each slot
        // has its own delay and model, so reading the wrong slot shows in both checks.
        PollBlock(TestSyncBlock(delays[slot], 7, 0, models[slot], slot));
        EXPECT_EQ(mKernel.GetSyncOffset(), delays[slot] + 7) << int(slot);
        EXPECT_EQ(mKernel.GetMachineType(), models[slot]) << int(slot);
    }
    for (uint8_t slot : {uint8_t(3), uint8_t(255)}) {
        PollBlock(TestSyncBlock(0, 7, 0, 0, slot));
        EXPECT_EQ(mKernel.GetSyncOffset(), 7) << int(slot);
        // The block carries model 0 here, yet 6 must remain: it is the model of slot 2, the last
        // known slot polled.
        EXPECT_EQ(mKernel.GetMachineType(), 6) << int(slot);
    }
}

TEST_F(LockstepKernel, NeverFilledBlockReadsAsUnsyncedAndPostsNothing) {
    EXPECT_EQ(mKernel.GetSyncOffset(), 0);
    mKernel.Poll();  // before Init: no block at all
    EXPECT_EQ(mKernel.GetSyncOffset(), 0);
    InitAt(44100);
    // Init has opened the block, but nobody has written the marker, so even the first idle poll
    // has nothing to tell.
    EXPECT_TRUE(IdlePollPosts().empty());
    EXPECT_EQ(mKernel.GetSyncOffset(), 0);
    EXPECT_EQ(mKernel.GetMachineType(), 0);
    EXPECT_EQ(mKernel.GetLatencyMode(), 0);
    EXPECT_FALSE(mKernel.IsDirty());
}

// The marker must be exactly "y34d", letter case included; a block without it is unfilled:
// the offset drops to 0, the machine type and the latency mode stay.
TEST_F(LockstepKernel, AnyWrongMarkerByteMakesTheBlockUnfilled) {
    InitAt(44100);
    const char* const markers[] = {"Y34d", "x34d", "y44d", "y35d", "y34D", "y34e"};
    for (const char* marker : markers) {
        // Each round starts from a synced kernel again, so the drop to 0 is seen anew for each
        // marker. The latency mode and the model are not 0, so a reset of either would show.
        PollBlock(TestSyncBlock(1200, 0, 2, 7));
        ASSERT_EQ(mKernel.GetSyncOffset(), 1200);
        ConsumeDirty();
        uint8_t bytes[SharedSyncBlock::kSize];
        TestSyncBlock(1200, 0, 2, 7).Encode(bytes);
        // The rest of the block stays valid, so the marker alone decides the result.
        std::memcpy(bytes, marker, 4);
        mWriter.WriteBytes(bytes);
        mKernel.Poll();
        EXPECT_EQ(mKernel.GetSyncOffset(), 0) << marker;
        EXPECT_TRUE(mKernel.IsDirty()) << marker;
        EXPECT_EQ(mKernel.GetLatencyMode(), 2) << marker;
        EXPECT_EQ(mKernel.GetMachineType(), 7) << marker;
    }
}

TEST_F(LockstepKernel, MarkerGoneLosesTheSyncAndPostsOffsetThenState) {
    InitAt(44100);
    mWriter.Write(TestSyncBlock(1200));
    // Takes the posts of gaining the sync, so that the next call returns only those of losing it.
    IdlePollPosts();
    ASSERT_EQ(mKernel.GetSyncOffset(), 1200);
    ConsumeDirty();
    mWriter.Zero();
    // No machine type post comes with the loss, since the kernel keeps the last model.
    ExpectPosts(IdlePollPosts(), {{kMsgLatencySamples, 0}, {kMsgSyncState, 0}});
    EXPECT_EQ(mKernel.GetSyncOffset(), 0);
    EXPECT_TRUE(mKernel.IsDirty());
}

TEST_F(LockstepKernel, IdlePollPostsOffsetStateAndModelInOrderAndOnlyOnChange) {
    InitAt(44100);
    mWriter.Write(TestSyncBlock(1500, 0, 0, 9));
    ExpectPosts(IdlePollPosts(),
                {{kMsgLatencySamples, 1500}, {kMsgSyncState, 1}, {kMsgMachineType, 9}});
    // The same block a second time is no change, so nothing is posted.
    EXPECT_TRUE(IdlePollPosts().empty());

    // A new model alone is posted but needs no new delay.
    ConsumeDirty();
    mWriter.Write(TestSyncBlock(1500, 0, 0, 3));
    ExpectPosts(IdlePollPosts(), {{kMsgMachineType, 3}});
    EXPECT_FALSE(mKernel.IsDirty());
}

// The render polls at a transport start without posting; the editor still learns of what
// that poll found at its next idle poll.
TEST_F(LockstepKernel, ChangeTakenByAnotherPollStillReachesTheEditor) {
    InitAt(44100);
    mWriter.Write(TestSyncBlock(1500, 0, 0, 9));
    // This poll already takes the new values, so the next idle poll finds the block unchanged. It
    // must still post, which means posting cannot depend on that poll having found the change
    // itself.
    mKernel.Poll();
    ExpectPosts(IdlePollPosts(),
                {{kMsgLatencySamples, 1500}, {kMsgSyncState, 1}, {kMsgMachineType, 9}});
    mWriter.Zero();
    mKernel.Poll();
    // The model stayed 9 when the sync was lost, so only the offset and the state are posted.
    ExpectPosts(IdlePollPosts(), {{kMsgLatencySamples, 0}, {kMsgSyncState, 0}});
}

TEST_F(LockstepKernel, LeavingDirectModeClearsTheLatchAndDirectMode) {
    // The chunk's arguments are DirectMode, then BypassMode. DirectMode is a saved flag, while the
    // latch follows the latency mode in the block; the test needs both set before it leaves direct
    // mode.
    ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(1, 0).data(), 32), 0);
    InitAt(44100);
    ASSERT_TRUE(mKernel.GetDirectMode());
    PollBlock(TestSyncBlock(1000, 0, kLatencyModeDirect));
    ASSERT_TRUE(mKernel.GetDirectLatch());
    ConsumeDirty();

    // Delay and user offset are the same as before, so the dirty flag below can only come from the
    // change of mode.
    PollBlock(TestSyncBlock(1000, 0, kLatencyModeTape));
    EXPECT_FALSE(mKernel.GetDirectLatch());
    EXPECT_FALSE(mKernel.GetDirectMode());
    // The registry entry is cleared along with the flag, so the two agree after the change.
    EXPECT_EQ(mKernel.GetSettings()->GetInt(CLockstepKernel::kSettingDirectMode), 0);
    EXPECT_TRUE(mKernel.IsDirty());
}

TEST_F(LockstepKernel, EnteringDirectModeSetsTheLatchAndKeepsDirectMode) {
    for (int32_t direct : {0, 1}) {
        ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(direct, 0).data(), 32), 0);
        InitAt(44100);
        // Another mode has to come first, so that the next block is a real change into direct
        // mode.
        PollBlock(TestSyncBlock(1000, 0, kLatencyModeTape));
        ConsumeDirty();
        // The offset stays at 1000, so the recomputation asked for comes from the mode alone.
        // Unlike leaving, entering must not touch DirectMode, whichever value the chunk gave it.
        PollBlock(TestSyncBlock(1000, 0, kLatencyModeDirect));
        EXPECT_TRUE(mKernel.GetDirectLatch()) << direct;
        EXPECT_EQ(mKernel.GetDirectMode(), direct == 1) << direct;
        EXPECT_TRUE(mKernel.IsDirty()) << direct;
    }
}

// A writer that stops between its first and last byte leaves the count odd: the poll gets no
// consistent copy and must change nothing at all; the next writer recovers the block.
TEST_F(LockstepKernel, PollWithoutAConsistentCopyChangesNothing) {
    InitAt(44100);
    mWriter.Write(TestSyncBlock(1200, 0, 2, 7));
    IdlePollPosts();
    ConsumeDirty();

    uint8_t next[SharedSyncBlock::kSize];
    // Offset, latency mode and model all differ from the block polled before, so a value taken
    // from the unfinished write would show in one of the checks.
    TestSyncBlock(3000, 0, 0, 1).Encode(next);
    int begun = 1;
    // The result starts at 1, so the assertion below fails unless the write really began. Joining
    // the thread first makes reading the result well defined.
    std::thread stoppedWriter([&] { begun = mWriter.Channel().BeginWriteForTesting(next, 10); });
    stoppedWriter.join();
    ASSERT_EQ(begun, 0);

    EXPECT_TRUE(IdlePollPosts().empty());
    EXPECT_EQ(mKernel.GetSyncOffset(), 1200);
    EXPECT_EQ(mKernel.GetLatencyMode(), 2);
    EXPECT_EQ(mKernel.GetMachineType(), 7);
    EXPECT_FALSE(mKernel.IsDirty());

    // A complete write over the unfinished one makes the block readable again, and the next poll
    // takes the new values.
    mWriter.Write(TestSyncBlock(3000, 0, 0, 1));
    mKernel.Poll();
    EXPECT_EQ(mKernel.GetSyncOffset(), 3000);
    EXPECT_EQ(mKernel.GetMachineType(), 1);
}

TEST_F(LockstepKernel, InitTakesTheFlagsFromTheSettingsAndGivesAZeroedLine) {
    mKernel.GetSettings()->SetInt(CLockstepKernel::kSettingDirectMode, 1);
    mKernel.GetSettings()->SetInt(CLockstepKernel::kSettingBypassMode, 1);
    // The line exists only from Init on, so code that runs earlier must expect a null pointer.
    EXPECT_EQ(mKernel.GetDelayLine(), nullptr);
    InitAt(48000);
    EXPECT_TRUE(mKernel.GetDirectMode());
    EXPECT_TRUE(mKernel.GetBypassMode());
    EXPECT_FALSE(mKernel.IsActive());  // nothing computed for the new line yet
    EXPECT_FALSE(mKernel.IsHeld());
    EXPECT_EQ(mKernel.GetSampleRate(), 48000);
    ASSERT_NE(mKernel.GetDelayLine(), nullptr);

    std::vector<float> in(100, 1.0f), out(100);
    // Runs 100 samples of 1.0 through the line, so that its position, delay and buffer are no
    // longer those of a new one when Init runs again.
    mKernel.GetDelayLine()->SetDelay(5);
    mKernel.GetDelayLine()->Process(in.data(), out.data(), 100, true);
    InitAt(44100);
    // Fetched again after Init, so the test does not rely on the old pointer still being the
    // kernel's line.
    const CDelayLine* line = mKernel.GetDelayLine();
    EXPECT_EQ(line->WritePosition(), 0);
    EXPECT_EQ(line->GetDelay(), 0);
    // The bound is inclusive: the buffer has one element beyond kSize, and that one must be zero
    // too.
    for (int i = 0; i <= CDelayLine::kSize; ++i) ASSERT_EQ(line->Buffer()[i], 0.0f) << i;
}

TEST_F(LockstepKernel, ResyncWritesTheFlagsBackPollsAndAsksForARefresh) {
    ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(0, 1).data(), 32), 0);
    InitAt(44100);
    // Neither flag has the value 5, so finding 0 and 1 after Resync proves that the kernel's flags
    // were written over the registry, and not the other way round.
    mKernel.GetSettings()->SetInt(CLockstepKernel::kSettingDirectMode, 5);
    mKernel.GetSettings()->SetInt(CLockstepKernel::kSettingBypassMode, 5);
    mWriter.Write(TestSyncBlock(900));
    // Takes the recomputation already pending, so that the dirty flag checked below is the work of
    // Resync.
    ConsumeDirty();
    const int refreshes = mHost.RefreshCount();

    mKernel.Resync();
    EXPECT_EQ(mKernel.GetSettings()->GetInt(CLockstepKernel::kSettingDirectMode), 0);
    EXPECT_EQ(mKernel.GetSettings()->GetInt(CLockstepKernel::kSettingBypassMode), 1);
    EXPECT_EQ(mKernel.GetSyncOffset(), 900);
    EXPECT_TRUE(mKernel.IsDirty());
    EXPECT_FALSE(mKernel.IsHeld());  // the hold ends with it
    EXPECT_EQ(mHost.RefreshCount(), refreshes + 1);
    // The poll inside Resync took offset 900 but posts nothing; posting is left to IdlePoll.
    EXPECT_TRUE(mHost.DrainQueue().empty());
}

TEST_F(LockstepKernel, LoadedChunkSetsTheFlagsAndEndsTheHold) {
    InitAt(44100);
    const int refreshes = mHost.RefreshCount();
    ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(0, 1).data(), 32), 0);
    EXPECT_FALSE(mKernel.GetDirectMode());
    EXPECT_TRUE(mKernel.GetBypassMode());
    // 3 is the indicator's value for bypass, so the loaded flag shows without another poll.
    EXPECT_EQ(mKernel.GetIndicatorState(), 3);
    EXPECT_FALSE(mKernel.IsHeld());
    EXPECT_TRUE(mKernel.IsDirty());
    EXPECT_EQ(mHost.RefreshCount(), refreshes + 1);
}

// Each refused chunk carries 0 for both flags while the kernel holds 1 for both, so a flag taken
// from a refused chunk would show.
TEST_F(LockstepKernel, RefusedChunkKeepsTheFlags) {
    std::vector<std::vector<uint8_t>> refused;
    std::vector<uint8_t> otherMarker = LockstepChunk(0, 0);
    // As long as a good chunk, and different from it only in the third character of the leading
    // marker, "y34d" for "y38d".
    std::memcpy(otherMarker.data(), "y34d10OP", 8);
    refused.push_back(otherMarker);
    std::vector<uint8_t> tooShort = LockstepChunk(0, 0);
    // The marker takes 8 bytes, the count 2 and the first entry 6, so the second entry starts at
    // byte 16. A length of 19 cuts it off inside its value.
    tooShort.resize(19);
    refused.push_back(tooShort);
    std::vector<uint8_t> badIndex = LockstepChunk(0, 0);
    badIndex[16] = 2;  // the second entry names index 2; the first (entry 0 = 0) is taken
    refused.push_back(badIndex);

    InitAt(44100);
    for (const auto& chunk : refused) {
        // Loads a good chunk in each round to set both flags to 1 again, so no round depends on
        // the one before.
        ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(1, 1).data(), 32), 0);
        EXPECT_EQ(mKernel.LoadChunk(chunk.data(), uint32_t(chunk.size())), 1);
        EXPECT_TRUE(mKernel.GetDirectMode());
        EXPECT_TRUE(mKernel.GetBypassMode());
        EXPECT_FALSE(mKernel.IsHeld());
        EXPECT_TRUE(mKernel.IsDirty());
        // The next resynchronisation writes the kept flags back into the registry.
        mKernel.Resync();
        // With the bad index, the entry for DirectMode was already taken as 0 before the refusal;
        // the kept flag must replace it with 1.
        EXPECT_EQ(mKernel.GetSettings()->GetInt(CLockstepKernel::kSettingDirectMode), 1);
    }
    // A null pointer is refused even though the size given is that of a full chunk.
    EXPECT_EQ(mKernel.LoadChunk(nullptr, 32), 1);
    EXPECT_TRUE(mKernel.GetBypassMode());
}

struct ChunkCase {
    bool loadDirect;  // DirectMode comes only from the state
    bool bypass;      // set through the editor's click area
    // The low byte expected in the DirectMode entry; entry1 is the same for BypassMode.
    uint8_t entry0;
    uint8_t entry1;
};

class LockstepChunkBytes : public LockstepKernel, public testing::WithParamInterface<ChunkCase> {};

TEST_P(LockstepChunkBytes, BuildChunkWritesTheFixed32Bytes) {
    const ChunkCase c = GetParam();
    ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(c.loadDirect ? 1 : 0, 0).data(), 32), 0);
    InitAt(44100);
    mHost.SetBypassMode(c.bypass);
    ConsumeDirty();
    // Starts at a wrong value, so the check of 32 proves that BuildChunk wrote the size.
    uint32_t size = 99;
    const uint8_t* data = mKernel.BuildChunk(&size);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(size, 32u);
    // Each entry is a 2-byte index and a 4-byte value, low byte first. That gives 8 + 2 + 2 * 6 +
    // 2 + 8 = 32 bytes, with the marker repeated at the end.
    const uint8_t expected[32] = {'y', '3', '8', 'd', '1', '0', 'O', 'P',  // marker
                                  2,   0,                                  // two entries
                                  0,   0,   c.entry0, 0, 0, 0,             // DirectMode
                                  1,   0,   c.entry1, 0, 0, 0,             // BypassMode
                                  0,   0,                                  // no strings
                                  'y', '3', '8', 'd', '1', '0', 'O', 'P'};
    EXPECT_EQ(std::vector<uint8_t>(data, data + 32), std::vector<uint8_t>(expected, expected + 32));
    // Saving changes nothing the audio thread uses: no hold, nothing to recompute.
    EXPECT_FALSE(mKernel.IsHeld());
    // This holds only because the changes made by the load and by SetBypassMode were consumed
    // before the chunk was built.
    EXPECT_FALSE(mKernel.IsDirty());

    // Another instance restores the same flags from it.
    const std::vector<uint8_t> saved(data, data + size);
    // The test reads the kernel's buffer only up to this call; the copy in saved is what the other
    // instance loads.
    mKernel.ReleaseChunk();
    CLockstepTestHost other;
    // The other kernel has not been through Init, so loading a state must work before the block is
    // opened.
    ASSERT_EQ(other.Kernel().LoadChunk(saved.data(), uint32_t(saved.size())), 0);
    EXPECT_EQ(other.Kernel().GetDirectMode(), c.loadDirect);
    EXPECT_EQ(other.Kernel().GetBypassMode(), c.bypass);
}

// All four combinations of the two flags, so an exchange of the two entries cannot pass unnoticed.
INSTANTIATE_TEST_SUITE_P(Flags, LockstepChunkBytes,
                         testing::Values(ChunkCase{true, false, 1, 0}, ChunkCase{false, true, 0, 1},
                                         ChunkCase{false, false, 0, 0},
                                         ChunkCase{true, true, 1, 1}));

TEST_F(LockstepKernel, IndicatorShowsBypassThenDirectThenTheLatencyMode) {
    struct Case {
        int32_t chunkDirect;
        bool bypass;
        uint8_t blockMode;
        int expected;
    };
    // Without flags the block's mode shows as it is, 7 included. DirectMode shows 1 even over mode
    // 0, and bypass shows 3 over modes 1 and 2.
    const Case cases[] = {{0, false, 0, 0}, {0, false, 2, 2}, {0, false, 7, 7},
                          {0, false, 1, 1}, {1, false, 0, 1}, {0, true, 1, 3},
                          {0, true, 2, 3}};
    for (const Case& c : cases) {
        // Sets DirectMode for this case and clears the BypassMode left by the one before.
        ASSERT_EQ(mKernel.LoadChunk(LockstepChunk(c.chunkDirect, 0).data(), 32), 0);
        InitAt(44100);
        PollBlock(TestSyncBlock(1000, 0, c.blockMode));
        mHost.SetBypassMode(c.bypass);
        EXPECT_EQ(mHost.GetIndicatorState(), c.expected)
            << c.chunkDirect << " " << c.bypass << " " << int(c.blockMode);
        // Leaves the next case an unfilled block instead of this case's mode.
        mWriter.Zero();
    }
}

TEST_F(LockstepKernel, HostOperationsForwardToTheKernel) {
    InitAt(44100);
    mWriter.Write(TestSyncBlock(2500, 0, 0, 6));
    mHost.PollSharedBlock();
    EXPECT_EQ(mHost.GetSyncOffset(), 2500);
    EXPECT_EQ(mHost.GetCurrentMachineType(), 6);
    EXPECT_TRUE(mHost.DrainQueue().empty());  // the refresh's poll posts nothing
    // Clears what the poll left pending, so the dirty flag checked below comes from SetBypassMode.
    ConsumeDirty();
    mHost.SetBypassMode(true);
    EXPECT_TRUE(mHost.GetBypassMode());
    EXPECT_EQ(mKernel.GetSettings()->GetInt(CLockstepKernel::kSettingBypassMode), 1);
    EXPECT_TRUE(mKernel.IsDirty());
    mHost.SetBypassMode(false);
    EXPECT_FALSE(mHost.GetBypassMode());
    EXPECT_EQ(mKernel.GetSettings()->GetInt(CLockstepKernel::kSettingBypassMode), 0);
}

// Init is not called here; building the host and its kernel is all that comes before the check.
// The two reads return 1 because neither flag has an entry in the domain, so a first start stores
// no flag values there.
TEST_F(LockstepKernel, FirstRunCreatesThePreferencesDomainWithItsMarkerOnly) {
    CKelvoPreferences preferences;
    ASSERT_EQ(preferences.Open(kKelvoMakerPrefix, "Lockstep", false), 0);
    int value = 0;
    EXPECT_EQ(preferences.GetInt("DirectMode", &value), 1);
    EXPECT_EQ(preferences.GetInt("BypassMode", &value), 1);
}

}  // namespace
