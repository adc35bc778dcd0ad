// The kernel's three threads at once: renders ticking the watchdog (audio), pings and reports
// from the unit (MIDI receive), the editor's setters and reads (user interface). Run under
// ThreadSanitizer this finds any data race; on its own it finds any lost ping. Then the audio
// thread against a kernel or a block that another thread holds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "CKelvoSettings.h"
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
    // The block holds the newest publication, not one that another thread wrote over it.
    const Bytes last = reader.ReadOrEmpty();
    k.Publish();
    EXPECT_EQ(reader.ReadOrEmpty(), last);
}

namespace {

// Runs ticks on a thread of its own, standing for the audio thread, while the calling thread
// holds something the tick might wait for; true when the thread finished within two seconds.
// The thread is joined by the caller once it lets go.
bool FinishesWhileHeld(std::thread* audio, const std::function<void()>& work) {
    auto finished = std::make_shared<std::atomic<bool>>(false);
    *audio = std::thread([work, finished] {
        work();
        finished->store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!finished->load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return finished->load();
}

const Bytes kZeros(SharedSyncBlock::kSize, 0);

}  // namespace

// While another thread is inside the kernel, ticks and the render's publication return at
// once; the next tick counts every block they kept and makes the publication.
TEST(DeckhandKernelThreads, TheAudioThreadNeverWaitsForTheKernel) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    k.TickWatchdog(512);  // restart -> searching, one block counted
    BlockReader reader;
    reader.WriteZeros();
    rig.host->Drain();

    std::thread audio;
    bool returned = false;
    k.RunInCriticalSectionForTesting([&] {
        returned = FinishesWhileHeld(&audio, [&] {
            for (int i = 0; i < 10; ++i) k.TickWatchdog(512);
            k.PublishFromAudioThread();
        });
    });
    audio.join();
    ASSERT_TRUE(returned) << "the audio thread waited for the kernel";
    EXPECT_EQ(k.WatchdogTimer(), 512u * 1000u / 44100u);
    EXPECT_EQ(reader.ReadOrEmpty(), kZeros);

    k.TickWatchdog(512);
    EXPECT_EQ(k.WatchdogTimer(), 12u * 512u * 1000u / 44100u);  // twelve blocks, none lost
    EXPECT_EQ(reader.ReadOrEmpty().at(0), 'y');
    EXPECT_EQ(k.ConnectionState(), kConnSearching);
}

// While another writer (here a thread; as well another process) holds the block's writer
// mutex, a tick that changes the connection state returns at once; its publication reaches
// the block at the first tick after the writer lets go.
// What the audio thread could not write is written by its next tick, or by the idle of a host
// that has stopped rendering.
TEST(DeckhandKernelThreads, TheAudioThreadNeverWaitsForAnotherWriterOfTheBlock) {
    for (bool idle : {false, true}) {
        SCOPED_TRACE(idle ? "written at idle" : "written by the next tick");
        KernelRig rig;
        CDeckhandKernel& k = *rig.kernel;
        ASSERT_EQ(k.Init(44100, 512), 0);
        k.TickWatchdog(512);  // restart -> searching
        Feed(k, kPing);
        rig.host->Drain();

        std::atomic<int> stage{0};  // 1: the writer holds the mutex; 2: it may let go
        std::thread writer([&] {
            CKelvoSharedMemory memory;
            CKelvoSyncBlockChannel channel;
            if (memory.Open(SharedSyncBlock::kSize) != 0 || memory.Map() != 0 ||
                channel.Attach(memory) != 0 ||
                channel.BeginWriteForTesting(kZeros.data(), 25) != 0) {
                stage.store(-1);
                return;
            }
            stage.store(1);
            while (stage.load() != 2) std::this_thread::yield();
            channel.EndWriteForTesting();
            channel.Close();
            memory.Close();
        });
        while (stage.load() == 0) std::this_thread::yield();
        ASSERT_EQ(stage.load(), 1);

        std::thread audio;
        const bool returned = FinishesWhileHeld(&audio, [&] { k.TickWatchdog(512); });
        stage.store(2);
        writer.join();
        audio.join();
        ASSERT_TRUE(returned) << "the audio thread waited for the block's other writer";
        EXPECT_EQ(k.ConnectionState(), kConnConnected);
        const std::vector<KelvoMessage> connected = {{kMsgConnectionState, kConnConnected, 0}};
        EXPECT_EQ(rig.host->Drain(), connected);
        BlockReader reader;
        EXPECT_EQ(reader.ReadOrEmpty(), kZeros);

        if (idle) {
            k.FlushPublication();
        } else {
            k.TickWatchdog(512);
        }
        EXPECT_EQ(reader.ReadOrEmpty().at(0), 'y');
        EXPECT_TRUE(rig.host->Drain().empty());
    }
}

// State chunks restored while the unit floods the kernel with tape-speed reports and pings and
// the watchdog falls back and reconnects at every ping: each publication on those threads
// mirrors the kernel's slot, ports and mode into the settings, yet every restore takes the
// chunk's values, in the kernel and in the settings it saves next (ports of -1 keep the open
// ones).
TEST(DeckhandKernelThreads, ARestoreTakesTheChunksValuesWhateverIsPublishedMeanwhile) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    ASSERT_EQ(k.Init(44100, 512), 0);
    const CKelvoSettings& settings = *k.GetSettings();
    int output = -1;
    ASSERT_EQ(k.GetMidiOutputPort(&output), 0);  // the rig's sink, as if port 0 were open
    std::atomic<bool> done{false};

    std::thread midi([&] {
        for (int report = 0; !done.load(); ++report) {
            Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x04 + report % 3, 0xF7}));
            if (report % 4 == 0) Feed(k, kPing);
        }
    });
    std::thread audio([&] {
        while (!done.load()) k.TickWatchdog(44100 * 6);  // 6 s a block: searching at once
    });

    constexpr int kRestores = 200000;
    int wrong = 0;
    for (int restore = 0; restore < kRestores; ++restore) {
        const int slot = restore % 3;
        const int mode = (restore / 3) % 3;
        const Bytes chunk = FramedChunk({{0, slot}, {1, -1}, {2, -1}, {3, mode}});
        ASSERT_EQ(k.LoadChunk(chunk.data(), uint32_t(chunk.size())), 0);
        if (k.CurrentMachine() != slot || k.LatencyMode() != mode ||
            settings.GetInt(kSettingCurrentTapeMachine) != slot ||
            settings.GetInt(kSettingLatencyMode) != mode ||
            settings.GetInt(kSettingCurrentMidiInput) != -1 ||
            settings.GetInt(kSettingCurrentMidiOutput) != output)
            ++wrong;
    }
    done.store(true);
    midi.join();
    audio.join();
    EXPECT_EQ(wrong, 0) << "of " << kRestores << " restores";
}
