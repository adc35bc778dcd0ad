// The kernel's three threads at once: renders ticking the watchdog (audio), pings and reports
// from the unit (MIDI receive), the editor's setters and reads (user interface). Run under
// ThreadSanitizer this finds any data race; on its own it finds any lost ping.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;

namespace {

const Bytes kPing = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};

// Rendered time between pings: 100 blocks of 512 frames at 44.1 kHz are 1.1 s; the audio
// thread never runs more than 300 blocks (3.3 s) ahead of the last ping, so with no ping lost
// the link, once connected, stays connected (it would fall back after 5 s).
constexpr int kBlocksPerPing = 100;
constexpr int kMaxBlocksAhead = 300;
constexpr int kPings = 1000;

}  // namespace

TEST(DeckhandKernelThreads, NoRaceAndNoLostPing) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    k.SetCurrentMachine(0);
    k.SetOffsetSamples(0);

    std::atomic<int> blocks{0};
    std::atomic<int> blockOfLastPing{0};
    std::atomic<bool> pingInFlight{false};
    std::atomic<bool> done{false};
    std::atomic<bool> fellBack{false};
    std::atomic<bool> everConnected{false};

    std::thread audio([&] {
        bool playing = false;
        while (!done.load()) {
            if (pingInFlight.load() || blocks.load() > blockOfLastPing.load() + kMaxBlocksAhead) {
                std::this_thread::yield();
                continue;
            }
            k.TickWatchdog(512);
            int state = k.ConnectionState();
            if (state == kConnConnected) everConnected.store(true);
            if (everConnected.load() && (state == kConnSearching || state == kConnNotFound))
                fellBack.store(true);
            if ((blocks.fetch_add(1) & 63) == 0) {
                playing = !playing;
                k.NoteHostPlaying(playing);
            }
        }
    });

    std::thread midi([&] {
        for (int ping = 0; ping < kPings; ++ping) {
            while (blocks.load() < blockOfLastPing.load() + kBlocksPerPing) std::this_thread::yield();
            // The audio thread holds still while the ping goes in, so that the block count
            // recorded here is the ping's own, however long this thread is descheduled.
            pingInFlight.store(true);
            blockOfLastPing.store(blocks.load());
            Feed(k, kPing);
            pingInFlight.store(false);
            // Reports between pings: publications and field updates from this thread.
            Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x04 + ping % 3, 0xF7}));
            Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x1C + ping % 10, 0xF7}));
            Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, ping % 9, ping & 15, 3, 0xF7}));
            if (ping % 7 == 0) {
                Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0xF7}));
                Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, ping % 100, ping % 126, 0xF7}));
            }
        }
        done.store(true);
    });

    // The user-interface thread: the editor's setters, getters and the queue's one consumer.
    BlockReader reader;
    int connectionPosts = 0;
    int round = 0;
    while (!done.load()) {
        TestHost& host = *rig.host;
        host.SetOffsetSamples(round % 50);
        host.SetLatencyMode(round % 3);
        host.SelectMachine(round % 3);
        host.SetAllArmed(round % 2 == 0);
        host.SetAudibleRewind(round % 4 == 0);
        char name[17];
        host.GetMachineTypeName(round % 3, name);
        (void)host.GetDetectedLatency(round % 3);
        (void)host.GetArmMask(round % 9);
        (void)host.GetPingCount();
        (void)reader.ReadOrEmpty();
        for (const KelvoMessage& record : host.Drain())
            if (record.code == kMsgConnectionState) ++connectionPosts;
        ++round;
        std::this_thread::yield();
    }
    midi.join();
    audio.join();

    EXPECT_TRUE(everConnected.load());
    EXPECT_FALSE(fellBack.load()) << "a ping was lost against a tick";
    EXPECT_EQ(k.PingCount(), kPings);
    EXPECT_GE(rig.sink.Sent().size(), size_t(kPings));  // every ping answered
    EXPECT_GE(connectionPosts, 1);
}
