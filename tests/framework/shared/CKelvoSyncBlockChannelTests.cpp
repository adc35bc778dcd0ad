#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "SharedBlockTestSupport.h"

using KelvoSharedTest::Bytes;

namespace {

// Deckhand's side (block mapped for writing) and Lockstep's side (mapped read-only), each with
// its own handle and channel as two plug-ins have.
class SyncBlockChannelTest : public testing::Test {
protected:
    void OpenWriter() {
        ASSERT_EQ(0, mWriterBlock.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, mWriterBlock.Map());
        ASSERT_EQ(0, mWriter.Attach(mWriterBlock));
    }
    void OpenReader() {
        ASSERT_EQ(0, mReaderBlock.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, mReaderBlock.MapReadOnly());
        ASSERT_EQ(0, mReader.Attach(mReaderBlock));
    }
    Bytes WriterBytes() const {
        Bytes bytes{};
        std::memcpy(bytes.data(), mWriterBlock.Data(), bytes.size());
        return bytes;
    }
    Bytes Read(const CKelvoSyncBlockChannel& channel) const {
        Bytes bytes{};
        EXPECT_TRUE(channel.TryReadWholeBytes(bytes.data()));
        return bytes;
    }

    KelvoSharedTest::CPrivateBlockName mName;
    // Channels are declared after the blocks so they detach before the blocks unmap.
    CKelvoSharedMemory mWriterBlock;
    CKelvoSharedMemory mReaderBlock;
    CKelvoSyncBlockChannel mWriter;
    CKelvoSyncBlockChannel mReader;
};

}  // namespace

TEST_F(SyncBlockChannelTest, TheWrittenRecordLiesInTheBlockByteForByte) {
    OpenWriter();
    OpenReader();
    EXPECT_TRUE(mWriter.IsWriter());
    mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
    EXPECT_EQ(KelvoSharedTest::TapeMachineBytes(), WriterBytes());

    SharedSyncBlock record;
    ASSERT_TRUE(mReader.TryReadWholeRecord(&record));
    EXPECT_TRUE(record.filled);
    EXPECT_EQ(-100, record.userOffset);
    EXPECT_EQ(35000, record.slotDelay[2]);
    EXPECT_EQ(10, record.slotModel[2]);
    EXPECT_EQ(KelvoSharedTest::TapeMachineBytes(), Read(mReader));
    EXPECT_EQ(KelvoSharedTest::TapeMachineBytes(), Read(mWriter));  // a writer reads too
}

TEST_F(SyncBlockChannelTest, AReaderFirstCreatesTheSequenceObjectAndSeesAnUnfilledBlock) {
    OpenReader();  // Lockstep before any Deckhand
    EXPECT_TRUE(mReader.IsAttached());
    EXPECT_FALSE(mReader.IsWriter());
    SharedSyncBlock record;
    record.userOffset = 77;
    ASSERT_TRUE(mReader.TryReadWholeRecord(&record));
    EXPECT_FALSE(record.filled);
    EXPECT_EQ(0, record.userOffset);

    OpenWriter();  // a Deckhand arrives later and uses the reader's sequence object
    mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
    EXPECT_EQ(KelvoSharedTest::TapeMachineBytes(), Read(mReader));
}

TEST_F(SyncBlockChannelTest, AReadOnlyChannelNeverWrites) {
    OpenWriter();
    OpenReader();
    const Bytes first = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(false));
    mWriter.WriteWholeBytes(first.data());
    // Its block page is read-only: a write would fault, so it must not even start one.
    mReader.WriteWholeRecord(KelvoSharedTest::AlternateRecord(true));
    const Bytes other = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(true));
    mReader.WriteWholeBytes(other.data());
    EXPECT_EQ(1, mReader.BeginWriteForTesting(other.data(), other.size()));
    EXPECT_EQ(first, Read(mReader));
    EXPECT_EQ(first, Read(mWriter));  // the count was left even
}

TEST_F(SyncBlockChannelTest, ZeroedBytesReadAsAnUnfilledBlock) {
    // What Deckhand's kernel writes when it is destroyed.
    OpenWriter();
    OpenReader();
    mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
    const Bytes zeros{};
    mWriter.WriteWholeBytes(zeros.data());
    SharedSyncBlock record;
    ASSERT_TRUE(mReader.TryReadWholeRecord(&record));
    EXPECT_FALSE(record.filled);
    EXPECT_EQ(zeros, WriterBytes());
}

TEST_F(SyncBlockChannelTest, ADetachedChannelReadsNothingAndWritesNothing) {
    CKelvoSyncBlockChannel channel;
    CKelvoSharedMemory unmapped;
    EXPECT_EQ(1, channel.Attach(unmapped));  // no mapping to bind to
    ASSERT_EQ(0, unmapped.Open(SharedSyncBlock::kSize));
    EXPECT_EQ(1, channel.Attach(unmapped));  // open but not mapped
    EXPECT_FALSE(channel.IsAttached());

    SharedSyncBlock record;
    record.userOffset = 5;
    EXPECT_FALSE(channel.TryReadWholeRecord(&record));
    EXPECT_EQ(5, record.userOffset);  // the caller keeps its values
    channel.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());

    OpenWriter();
    mWriter.Close();
    EXPECT_FALSE(mWriter.IsAttached());
    mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
    EXPECT_EQ(Bytes{}, WriterBytes());
}

namespace {

// The first word of the sequence object: 0 before it is set up, "KSQ1" after, and while a
// process sets it up, the top bit with that process's id.
constexpr uint32_t kReadyMark = 0x4B53'5131;
constexpr uint32_t kSettingUpBy = 0x8000'0000;

// Leaves a sequence object as a process that died (or still works) half-way through its
// creation would: `size` bytes, the first word `state`.
void MakeSequenceObject(const std::string& name, off_t size, uint32_t state) {
    shm_unlink(name.c_str());
    const int stale = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(stale, 0);
    ASSERT_EQ(0, ftruncate(stale, size));
    if (size >= 4) {
        ASSERT_EQ(ssize_t{4}, pwrite(stale, &state, 4, 0));
    }
    close(stale);
}

uint32_t SequenceState(const std::string& name) {
    uint32_t state = 0;
    const int descriptor = shm_open(name.c_str(), O_RDONLY, 0);
    EXPECT_GE(descriptor, 0);
    EXPECT_EQ(ssize_t{4}, pread(descriptor, &state, 4, 0));
    close(descriptor);
    return state;
}

// The id of a process that has ended.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

}  // namespace

TEST_F(SyncBlockChannelTest, ASequenceObjectWhoseCreatorDiedHalfWayIsSetUpAgain) {
    struct Case {
        const char* name;
        off_t size;
        uint32_t state;
    };
    const Case cases[] = {
        {"died before sizing it", 0, 0},
        {"died before claiming it (an older build)", 4096, 0},
        {"died while setting it up", 4096, kSettingUpBy | uint32_t(GonePid())},
        {"cut short after it was set up", 10, kReadyMark},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mReader.Close();
        mWriter.Close();
        MakeSequenceObject(mName.Sequence(), c.size, c.state);

        OpenReader();  // Lockstep may be the one that finds it
        OpenWriter();
        EXPECT_EQ(kReadyMark, SequenceState(mName.Sequence()));
        mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
        EXPECT_EQ(KelvoSharedTest::TapeMachineBytes(), Read(mReader));
    }
}

TEST_F(SyncBlockChannelTest, AnAttachLeavesAloneAnObjectALiveProcessSetsUpOrAnotherLayout) {
    // A live process that claimed the object, stopped (as under a debugger) before finishing;
    // and a word that is neither the mark nor a claim.
    const pid_t working = fork();
    if (working == 0) {
        for (;;) pause();
    }
    ASSERT_GT(working, 0);
    struct Case {
        const char* name;
        uint32_t state;
    };
    const Case cases[] = {
        {"being set up by a live process", kSettingUpBy | uint32_t(working)},
        {"another layout", 0x1234'5678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSequenceObject(mName.Sequence(), 4096, c.state);
        ASSERT_EQ(0, mWriterBlock.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, mWriterBlock.Map());
        EXPECT_EQ(1, mWriter.Attach(mWriterBlock));  // bounded wait, then a clear failure
        EXPECT_FALSE(mWriter.IsAttached());
        mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());  // publishes nothing
        EXPECT_EQ(Bytes{}, WriterBytes());
        EXPECT_EQ(c.state, SequenceState(mName.Sequence()));  // never set up under its owner
    }
    kill(working, SIGKILL);
    int status = 0;
    waitpid(working, &status, 0);
}

TEST_F(SyncBlockChannelTest, ProcessesFindingAnUnfinishedObjectAtOnceAllAttachToOneMutex) {
    // They all find it empty at the same moment; one claim wins, the others wait for it and
    // then write through the mutex it set up.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        MakeSequenceObject(mName.Sequence(), 0, 0);
        constexpr int kProcesses = 6;
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            const pid_t child = fork();
            if (child == 0) {
                CKelvoSharedMemory block;
                CKelvoSyncBlockChannel channel;
                if (block.Open(SharedSyncBlock::kSize) != 0 || block.Map() != 0) _exit(3);
                if (channel.Attach(block) != 0) _exit(4);
                SharedSyncBlock record = KelvoSharedTest::TapeMachineRecord();
                record.userOffset = p;
                channel.WriteWholeRecord(record);
                _exit(0);
            }
            ASSERT_GT(child, 0);
            children.push_back(child);
        }
        for (pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        EXPECT_EQ(kReadyMark, SequenceState(mName.Sequence()));
        mReader.Close();
        OpenReader();
        SharedSyncBlock record;
        ASSERT_TRUE(mReader.TryReadWholeRecord(&record));
        EXPECT_TRUE(record.filled);
        EXPECT_EQ(KelvoSharedTest::TapeMachineRecord().slotDelay[2], record.slotDelay[2]);
    }
}

TEST_F(SyncBlockChannelTest, ThreadsOfOneProcessNeverAcceptAMixedRecord) {
    // Two Deckhand threads (audio, MIDI) writing while a Lockstep thread polls; each side has
    // its own mapping as in two plug-ins.
    OpenWriter();
    OpenReader();
    const Bytes first = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(false));
    const Bytes second = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(true));
    mWriter.WriteWholeBytes(first.data());

    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        writers.emplace_back([&, w] {
            for (unsigned n = w; !stop.load(std::memory_order_relaxed); ++n)
                mWriter.WriteWholeBytes((n & 1u) ? second.data() : first.data());
        });
    }
    // Polls on until something was accepted, so that the check below has seen copies.
    long accepted = 0, mixed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (long poll = 0;
         poll < 200000 || (accepted == 0 && std::chrono::steady_clock::now() < deadline); ++poll) {
        Bytes copy{};
        if (!mReader.TryReadWholeBytes(copy.data())) continue;
        ++accepted;
        if (copy != first && copy != second) ++mixed;
    }
    stop = true;
    for (std::thread& writer : writers) writer.join();
    EXPECT_EQ(0, mixed);
    EXPECT_GT(accepted, 0);
}

TEST_F(SyncBlockChannelTest, AChannelWhoseObjectIsCutShortReadsUnfilledAndWritesNothing) {
    // Emptied, the next access faults; cut to 10 bytes, the mapped page stays and only a look
    // at the size finds it. Either way the reader gets an unfilled block, the writer writes
    // nothing, and both work again once opened and attached afresh.
    const Bytes first = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(false));
    const Bytes second = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(true));
    for (const KelvoSharedTest::ObjectCut& c : KelvoSharedTest::kObjectCuts) {
        SCOPED_TRACE(c.name);
        OpenWriter();
        OpenReader();
        mWriter.WriteWholeBytes(first.data());
        ASSERT_EQ(first, Read(mReader));

        const std::string name = c.sequence ? mName.Sequence() : mName.Block();
        const int other = shm_open(name.c_str(), O_RDWR, 0);  // as another process would
        ASSERT_GE(other, 0);
        ASSERT_EQ(0, ftruncate(other, c.size));

        EXPECT_TRUE(mReader.CheckLost());
        EXPECT_TRUE(mWriter.CheckLost());
        EXPECT_TRUE(mReader.IsLost());
        EXPECT_EQ(Bytes{}, Read(mReader));  // unfilled
        mWriter.WriteWholeBytes(second.data());
        EXPECT_EQ(Bytes{}, Read(mReader));
        struct stat status {};
        ASSERT_EQ(0, fstat(other, &status));
        EXPECT_EQ(c.size, status.st_size);  // the lost writer changed nothing
        if (!c.sequence && c.size == 10) {
            uint8_t kept[10] = {};
            ASSERT_EQ(ssize_t{10}, pread(other, kept, sizeof kept, 0));
            EXPECT_EQ(0, std::memcmp(kept, first.data(), sizeof kept));
        }
        close(other);

        mWriter.Close();
        mReader.Close();
        OpenWriter();
        OpenReader();
        EXPECT_FALSE(mReader.IsLost());
        mWriter.WriteWholeBytes(second.data());
        EXPECT_EQ(second, Read(mReader));
        mWriter.Close();
        mReader.Close();
    }
}

TEST_F(SyncBlockChannelTest, ReadersAndWritersOnOtherThreadsLiveThroughTheCuts) {
    // Two Deckhand threads write and a Lockstep thread reads while an object is emptied, over
    // and over, so that the cut meets writers inside the mutex code too: no fault ends the
    // process, and the reader never accepts anything but a whole record or an unfilled block.
    const Bytes first = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(false));
    const Bytes second = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(true));
    std::atomic<bool> stop{false};
    std::atomic<long> mixed{0};
    std::atomic<long> unfilled{0};
    for (int round = 0; round < 300; ++round) {
        const bool sequence = round % 2 == 1;
        OpenWriter();
        OpenReader();
        mWriter.WriteWholeBytes(first.data());
        std::vector<std::thread> writers;
        for (int w = 0; w < 2; ++w) {
            writers.emplace_back([&, w] {
                for (unsigned n = w; !stop.load(std::memory_order_relaxed); ++n)
                    mWriter.WriteWholeBytes((n & 1u) ? second.data() : first.data());
            });
        }
        std::thread reader([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                Bytes copy{};
                if (!mReader.TryReadWholeBytes(copy.data())) continue;
                if (copy == Bytes{}) {
                    unfilled.fetch_add(1);
                } else if (copy != first && copy != second) {
                    mixed.fetch_add(1);
                }
            }
        });
        const std::string name = sequence ? mName.Sequence() : mName.Block();
        const int other = shm_open(name.c_str(), O_RDWR, 0);
        ASSERT_GE(other, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(0, ftruncate(other, 0));
        close(other);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        stop = true;
        for (std::thread& writer : writers) writer.join();
        reader.join();
        stop = false;
        EXPECT_TRUE(mReader.CheckLost());  // what the next idle finds, had no poll met it
        EXPECT_TRUE(mWriter.CheckLost());
        mWriter.Close();
        mReader.Close();
    }
    EXPECT_EQ(0, mixed.load());
    EXPECT_GT(unfilled.load(), 0);
}

// The audio thread's writer gives up at once while another writer holds the mutex and writes
// nothing; the waiting writer waits for it and then writes. Both report what they did.
TEST_F(SyncBlockChannelTest, TheTryingWriterGivesUpWhileAnotherWriterHoldsTheMutex) {
    OpenWriter();
    const Bytes first = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(false));
    const Bytes second = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(true));
    EXPECT_TRUE(mWriter.TryWriteWholeBytes(first.data()));
    EXPECT_EQ(first, WriterBytes());

    std::atomic<int> stage{0};  // 1: the other writer holds the mutex; 2: it may let go
    std::thread other([&] {
        CKelvoSharedMemory block;
        CKelvoSyncBlockChannel channel;
        if (block.Open(SharedSyncBlock::kSize) != 0 || block.Map() != 0 ||
            channel.Attach(block) != 0 || channel.BeginWriteForTesting(first.data(), 0) != 0) {
            stage = -1;
            return;
        }
        stage = 1;
        while (stage.load() != 2) std::this_thread::yield();
        channel.EndWriteForTesting();
    });
    while (stage.load() == 0) std::this_thread::yield();
    ASSERT_EQ(1, stage.load());
    EXPECT_FALSE(mWriter.TryWriteWholeBytes(second.data()));
    EXPECT_FALSE(mWriter.TryWriteWholeRecord(KelvoSharedTest::AlternateRecord(true)));
    EXPECT_EQ(first, WriterBytes());

    std::atomic<bool> written{false};
    std::thread waiting([&] { written = mWriter.WriteWholeBytes(second.data()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(written.load());  // still waiting for the other writer
    stage = 2;
    other.join();
    waiting.join();
    EXPECT_TRUE(written.load());
    EXPECT_EQ(second, WriterBytes());
    EXPECT_TRUE(mWriter.TryWriteWholeBytes(first.data()));
    EXPECT_EQ(first, WriterBytes());
}
