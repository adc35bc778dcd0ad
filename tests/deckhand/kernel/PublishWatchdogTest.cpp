// Publication of the shared block and the ping watchdog.

#include <gtest/gtest.h>

#include "CKelvoSettings.h"
#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;

namespace {

const Bytes kPing = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};
const Bytes kSyncStarted = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0xF7};

// An initialised kernel at 48 kHz, slot 0 current, with models and delays in its slots.
class PublishTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(k.Init(48000, 512), 0);
        k.SetCurrentMachine(0);
        k.SetOffsetSamples(0);
        k.SetLatencyMode(kLatencyModeTape);
        for (int slot = 0; slot < kMachineSlotCount; ++slot) k.SetMachineType(slot, slot + 1);
        rig.host->Drain();
    }
    void SetDelay(int slot, int samples) {
        // The unit's sync-test result: byte 6 x 126 + byte 7.
        int current = k.CurrentMachine();
        k.SetCurrentMachine(slot);
        Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, samples / 126, samples % 126, 0xF7}));
        k.SetCurrentMachine(current);
        rig.host->Drain();
    }
    std::vector<KelvoMessage> Posts() { return rig.host->Drain(); }

    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    BlockReader reader;
};

}  // namespace

TEST_F(PublishTest, BlockCarriesTheRecordAndSettingsMirrorTheFields) {
    SetDelay(0, 1000);
    SetDelay(1, 2000);
    SetDelay(2, 3000);
    k.SetOffsetSamples(-25);
    k.SetLatencyMode(kLatencyModeProgrammer);
    k.SetCurrentMachine(2);
    k.Publish();
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(-25, 1000, 2000, 3000, 2, 1, 2, 3, 2));
    CKelvoSettings& s = *k.GetSettings();
    EXPECT_EQ(s.GetInt(kSettingCurrentTapeMachine), 2);
    EXPECT_EQ(s.GetInt(kSettingCurrentMidiInput), -1);
    EXPECT_EQ(s.GetInt(kSettingCurrentMidiOutput), 0);
    EXPECT_EQ(s.GetInt(kSettingLatencyMode), 2);
    EXPECT_EQ(s.GetInt(kSettingOffsetSamples), -25);
    // Nothing changed: the same bytes again, nothing posted.
    Posts();
    k.Publish();
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(-25, 1000, 2000, 3000, 2, 1, 2, 3, 2));
    EXPECT_TRUE(Posts().empty());
}

TEST_F(PublishTest, LatencyLimitWithholdsAndReleasesTheDelays) {
    // A sync result of 16000 (17414 samples at 48 kHz) publishes, which goes over the limit.
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 126, 124, 0xF7}));
    EXPECT_EQ(k.DetectedLatency(0), 17414);
    std::vector<KelvoMessage> over = {{kMsgLatencyOutOfRange, 1, 0}, {kMsgSyncTest, 0, 0},
                                      {kMsgLatencySamples, 17414, 0}, {kMsgMachineType, 1, 0}};
    EXPECT_EQ(Posts(), over);
    EXPECT_TRUE(k.LatencyOverLimit());
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 0, 0, 0, 0, 1, 2, 3, 0));
    k.Publish();
    EXPECT_TRUE(Posts().empty());  // the flag did not change

    // The total falls to the limit exactly: released, and the watchdog starts over.
    k.TickWatchdog(0);  // restart -> searching
    Posts();
    k.SetOffsetSamples(16832 - 17414);
    k.Publish();
    std::vector<KelvoMessage> back = {{kMsgLatencyOutOfRange, 0, 0}};
    EXPECT_EQ(Posts(), back);
    EXPECT_FALSE(k.LatencyOverLimit());
    EXPECT_EQ(k.ConnectionState(), kConnRestart);
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(16832 - 17414, 16000, 0, 0, 0, 1, 2, 3, 0));
    k.TickWatchdog(512);
    std::vector<KelvoMessage> searching = {{kMsgConnectionState, kConnSearching, 0}};
    EXPECT_EQ(Posts(), searching);
}

TEST_F(PublishTest, ReleaseWhileConnectedKeepsTheConnection) {
    SetDelay(0, 16000);
    Feed(k, kPing);
    k.TickWatchdog(512);
    ASSERT_EQ(k.ConnectionState(), kConnConnected);
    k.Publish();
    Posts();
    k.SetOffsetSamples(-1000);
    k.Publish();
    EXPECT_EQ(k.ConnectionState(), kConnConnected);
    std::vector<KelvoMessage> back = {{kMsgLatencyOutOfRange, 0, 0}};
    EXPECT_EQ(Posts(), back);
}

TEST_F(PublishTest, NegativeTotalCountsAsZero) {
    SetDelay(0, 92);  // 100 samples at 48 kHz
    ASSERT_EQ(k.DetectedLatency(0), 100);
    k.SetOffsetSamples(-20000);
    k.Publish();
    EXPECT_FALSE(k.LatencyOverLimit());
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(-20000, 92, 0, 0, 0, 1, 2, 3, 0));
}

TEST_F(PublishTest, NotFoundWithholdsAndCountsOnlyTheOffset) {
    SetDelay(0, 10000);  // 10884 samples at 48 kHz
    k.TickWatchdog(0);
    k.TickWatchdog(48000 * 21);  // searching, timer 21 s
    k.TickWatchdog(0);           // not found
    ASSERT_EQ(k.ConnectionState(), kConnNotFound);
    EXPECT_EQ(k.DetectedLatency(0), 0);
    k.SetOffsetSamples(10000);  // with the delay 20884 would be over the limit
    k.Publish();
    EXPECT_FALSE(k.LatencyOverLimit());
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 0, 0, 0, 0, 1, 2, 3, 0));
}

TEST(DeckhandWatchdog, TimelineFromRestartToNotFound) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    rig.host->Drain();
    k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnSearching);
    int ticks = 0;
    while (k.ConnectionState() == kConnSearching && ticks < 5000) {
        k.TickWatchdog(512);
        ++ticks;
    }
    // 1723 blocks of 512 frames are 20002.6 ms, the first count above 19999 ms.
    EXPECT_EQ(ticks, 1723);
    EXPECT_EQ(k.ConnectionState(), kConnNotFound);
    EXPECT_EQ(k.WatchdogTimer(), 1724u * 512u * 1000u / 44100u);  // and the finding tick's block
    std::vector<KelvoMessage> expected = {{kMsgConnectionState, kConnSearching, 0},
                                          {kMsgConnectionState, kConnNotFound, 0}};
    EXPECT_EQ(rig.host->Drain(), expected);
    // A ping in kConnNotFound: connected again at the next tick.
    Feed(k, kPing);
    EXPECT_EQ(k.ConnectionState(), kConnPingReceived);
    k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnConnected);
}

TEST(DeckhandWatchdog, PingsKeepTheLinkConnectedSilently) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    k.TickWatchdog(512);
    rig.host->Drain();
    // A ping in kConnSearching posts nothing by itself; the next tick posts and publishes.
    Feed(k, kPing);
    EXPECT_TRUE(rig.host->Drain().empty());
    BlockReader reader;
    reader.WriteZeros();
    k.TickWatchdog(512);
    std::vector<KelvoMessage> connected = {{kMsgConnectionState, kConnConnected, 0}};
    EXPECT_EQ(rig.host->Drain(), connected);
    EXPECT_EQ(reader.ReadOrEmpty().at(0), 'y');  // republished
    // A ping every second for a minute of audio: nothing posted, still connected.
    for (int second = 0; second < 60; ++second) {
        for (int block = 0; block < 86; ++block) k.TickWatchdog(512);
        Feed(k, kPing);
        EXPECT_EQ(k.WatchdogTimer(), 0u);
    }
    EXPECT_EQ(k.ConnectionState(), kConnConnected);
    EXPECT_TRUE(rig.host->Drain().empty());
    // Silence: searching after 5 s, not found after 20 s, both counted from the last ping.
    int ticks = 0;
    while (k.ConnectionState() == kConnConnected) ++ticks, k.TickWatchdog(512);
    EXPECT_EQ(ticks, 432);  // the 432nd tick finds 431 blocks, 5003.8 ms > 4999
    while (k.ConnectionState() == kConnSearching) ++ticks, k.TickWatchdog(512);
    EXPECT_EQ(ticks, 1724);  // finds 1723 blocks, 20002.6 ms > 19999
}

TEST(DeckhandWatchdog, SyncTestAndRewindFreezeTheState) {
    const Bytes enders[] = {
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x45, 0xF7},              // sync test cancelled
        {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0x01, 0x02, 0xF7},  // sync test result
    };
    for (const Bytes& ender : enders) {
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        ASSERT_EQ(k.Init(44100, 512), 0);
        k.TickWatchdog(512);
        Feed(k, kSyncStarted);
        rig.host->Drain();
        for (int i = 0; i < 3000; ++i) k.TickWatchdog(512);  // 33 s of audio
        EXPECT_EQ(k.ConnectionState(), kConnSearching);
        EXPECT_EQ(k.WatchdogTimer(), 11u);  // the duration of the last block
        Feed(k, kPing);                      // still noted
        EXPECT_EQ(k.ConnectionState(), kConnPingReceived);
        k.TickWatchdog(512);
        EXPECT_EQ(k.ConnectionState(), kConnPingReceived);
        Feed(k, ender);
        EXPECT_FALSE(k.SyncTestRunning());
        EXPECT_EQ(k.WatchdogTimer(), 0u);
        k.TickWatchdog(512);
        EXPECT_EQ(k.ConnectionState(), kConnConnected);
    }
    // A return to zero freezes it the same way.
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    k.TickWatchdog(512);
    Feed(k, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x02, 0xF7});
    for (int i = 0; i < 3000; ++i) k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnSearching);
    Feed(k, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x0E, 0xF7});
    EXPECT_EQ(k.WatchdogTimer(), 0u);
}

// One block from a zeroed timer adds its whole milliseconds; the rest waits for the next block.
TEST(DeckhandWatchdog, OneBlockAddsItsWholeMilliseconds) {
    struct Case {
        int rate;
        long frames;
        uint32_t ms;
    };
    const Case cases[] = {
        {44100, 512, 11}, {44100, 441, 10}, {48000, 48000, 1000}, {96000, 95, 0},
        {44100, 0, 0},    {0, 512, 0},      {44100, -512, 0},     {1, 5000000, 4294967295u},  // saturated
    };
    for (const Case& c : cases) {
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        k.SetSampleRate(c.rate);
        k.TickWatchdog(0);  // restart -> searching, timer 0
        k.TickWatchdog(c.frames);
        EXPECT_EQ(k.WatchdogTimer(), c.ms) << c.rate << " Hz, " << c.frames << " frames";
    }
}

// The timer follows rendered time exactly, however short the blocks: the link falls back to
// searching 5 s and to not found 20 s after the last ping, at the first tick that has that
// much audio behind it.
TEST(DeckhandWatchdog, ThresholdsFollowRenderedTimeAtEveryRateAndBlockSize) {
    struct Case {
        int rate;
        long frames;
    };
    const Case cases[] = {{44100, 32}, {96000, 64}, {44100, 512}, {192000, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.rate << " Hz");
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        k.SetSampleRate(c.rate);
        k.TickWatchdog(c.frames);  // restart -> searching
        Feed(k, kPing);
        k.TickWatchdog(c.frames);  // -> connected: the timer starts from 0 with this block
        ASSERT_EQ(k.ConnectionState(), kConnConnected);
        int64_t rendered = c.frames;  // frames since the timer was zeroed
        // Runs ticks until the state leaves `state`; returns the audio the leaving tick found.
        auto secondsUntilLeaving = [&](int state) {
            const int64_t limit = int64_t(c.rate) * 30;
            while (rendered < limit) {
                const int64_t before = rendered;
                k.TickWatchdog(c.frames);
                rendered += c.frames;
                if (k.ConnectionState() != state) return double(before) / c.rate;
            }
            return -1.0;
        };
        const double block = double(c.frames) / c.rate;
        const double searching = secondsUntilLeaving(kConnConnected);
        EXPECT_EQ(k.ConnectionState(), kConnSearching);
        EXPECT_GE(searching, 5.0);
        EXPECT_LT(searching, 5.0 + block);
        const double notFound = secondsUntilLeaving(kConnSearching);
        EXPECT_EQ(k.ConnectionState(), kConnNotFound);
        EXPECT_GE(notFound, 20.0);
        EXPECT_LT(notFound, 20.0 + block);
    }
}

TEST(DeckhandWatchdog, DetectedLatencyScalesAndTruncates) {
    struct Case {
        int rate;
        int delay;
        int latency;
    };
    const Case cases[] = {{44100, 1000, 1000}, {96000, 1000, 2176}, {48000, 16000, 17414},
                          {88200, -3, -6},     {22050, 3, 1},       {44100, 2000000000, 2000000000},
                          {192000, 2000000000, 2147483647}};
    for (const Case& c : cases) {
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        ASSERT_EQ(k.Init(c.rate, 512), 0);
        k.GetSettings()->SetInt(DeckhandSyncSetting(0, 0), c.delay);
        Feed(k, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x04, 0xF7});  // 7.5 ips: takes the entries
        EXPECT_EQ(k.DetectedLatency(0), c.latency) << c.rate << " " << c.delay;
        EXPECT_EQ(rig.host->GetDetectedLatency(0), c.latency);
    }
}
