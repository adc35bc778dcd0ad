#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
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

TEST_F(SyncBlockChannelTest, AnAttachGivesUpOnASequenceObjectItsCreatorNeverSetUp) {
    // The creator died between creating the object and setting up the mutex.
    for (const off_t size : {off_t{0}, off_t{4096}}) {
        SCOPED_TRACE(size);
        shm_unlink(mName.Sequence().c_str());
        const int stale = shm_open(mName.Sequence().c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(stale, 0);
        ASSERT_EQ(0, ftruncate(stale, size));
        close(stale);

        ASSERT_EQ(0, mWriterBlock.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, mWriterBlock.Map());
        EXPECT_EQ(1, mWriter.Attach(mWriterBlock));  // bounded wait, then a clear failure
        EXPECT_FALSE(mWriter.IsAttached());
        mWriter.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());  // publishes nothing
        EXPECT_EQ(Bytes{}, WriterBytes());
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
