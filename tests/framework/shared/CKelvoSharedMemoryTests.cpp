#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "SharedBlockTestSupport.h"

using KelvoSharedTest::Bytes;

namespace {

class SharedMemoryTest : public testing::Test {
protected:
    static Bytes Contents(const CKelvoSharedMemory& handle) {
        Bytes bytes{};
        std::memcpy(bytes.data(), handle.Data(), bytes.size());
        return bytes;
    }

    KelvoSharedTest::CPrivateBlockName mName;
};

mode_t PermissionBits(int descriptor) {
    struct stat status {};
    EXPECT_EQ(0, fstat(descriptor, &status));
    return status.st_mode & 07777;
}

}  // namespace

TEST_F(SharedMemoryTest, TheNameSeamTakesOnlyASingleComponentName) {
    EXPECT_EQ(mName.Block(), CKelvoSharedMemory::ObjectName());
    CKelvoSharedMemory::SetObjectNameForTesting("no-leading-slash");
    CKelvoSharedMemory::SetObjectNameForTesting("/two/parts");
    EXPECT_EQ(mName.Block(), CKelvoSharedMemory::ObjectName());
}

TEST_F(SharedMemoryTest, ANewObjectReadsAsTwentyFiveZeroBytes) {
    CKelvoSharedMemory handle;
    ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
    EXPECT_EQ(SharedSyncBlock::kSize, handle.Size());
    EXPECT_GE(handle.Descriptor(), 0);
    ASSERT_EQ(0, handle.MapReadOnly());
    ASSERT_NE(nullptr, handle.Data());
    EXPECT_FALSE(handle.IsWritable());
    EXPECT_EQ(Bytes{}, Contents(handle));
    EXPECT_FALSE(SharedSyncBlock::Decode(Contents(handle).data()).filled);
}

TEST_F(SharedMemoryTest, ASecondHandleSeesTheFirstsContentsAndTheyOutliveBoth) {
    const Bytes written = KelvoSharedTest::TapeMachineBytes();
    {
        CKelvoSharedMemory writer;
        ASSERT_EQ(0, writer.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, writer.Map());
        EXPECT_TRUE(writer.IsWritable());
        std::memcpy(writer.Data(), written.data(), written.size());

        CKelvoSharedMemory reader;
        ASSERT_EQ(0, reader.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, reader.MapReadOnly());
        EXPECT_EQ(written, Contents(reader));
    }
    // Both handles closed: nothing unlinks the object, a later plug-in finds the last record.
    CKelvoSharedMemory later;
    ASSERT_EQ(0, later.Open(SharedSyncBlock::kSize));
    ASSERT_EQ(0, later.MapReadOnly());
    EXPECT_EQ(written, Contents(later));
}

TEST_F(SharedMemoryTest, MappingWithoutAnOpenObjectFails) {
    struct Case {
        const char* name;
        int (CKelvoSharedMemory::*map)();
        bool openThenClose;
    };
    const Case cases[] = {
        {"Map, never opened", &CKelvoSharedMemory::Map, false},
        {"MapReadOnly, never opened", &CKelvoSharedMemory::MapReadOnly, false},
        {"Map after Close", &CKelvoSharedMemory::Map, true},
        {"MapReadOnly after Close", &CKelvoSharedMemory::MapReadOnly, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKelvoSharedMemory handle;
        if (c.openThenClose) {
            ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
            handle.Close();
        }
        EXPECT_EQ(1, (handle.*c.map)());
        EXPECT_EQ(nullptr, handle.Data());
        EXPECT_FALSE(handle.IsWritable());
    }
}

TEST_F(SharedMemoryTest, CloseTwiceDoesNothingTheSecondTime) {
    CKelvoSharedMemory handle;
    ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
    ASSERT_EQ(0, handle.Map());
    handle.Close();
    handle.Close();
    EXPECT_EQ(nullptr, handle.Data());
    EXPECT_EQ(-1, handle.Descriptor());
    EXPECT_EQ(0u, handle.Size());
    // And the handle can be used again.
    ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
    EXPECT_EQ(0, handle.MapReadOnly());
}

TEST_F(SharedMemoryTest, OpeningAgainRemovesTheMappingAndKeepsTheContents) {
    CKelvoSharedMemory handle;
    ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
    ASSERT_EQ(0, handle.Map());
    static_cast<uint8_t*>(handle.Data())[24] = 2;
    ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
    EXPECT_EQ(nullptr, handle.Data());
    EXPECT_EQ(SharedSyncBlock::kSize, handle.Size());
    ASSERT_EQ(0, handle.Map());
    ASSERT_EQ(0, handle.Map());  // mapping again replaces the mapping
    EXPECT_EQ(2, static_cast<uint8_t*>(handle.Data())[24]);
}

TEST_F(SharedMemoryTest, AnObjectShorterThanTheMappingIsNotMapped) {
    // Touching a mapping past the object's end raises SIGBUS; such an object is refused.
    CKelvoSharedMemory handle;
    ASSERT_EQ(0, handle.Open(SharedSyncBlock::kSize));
    ASSERT_EQ(0, ftruncate(handle.Descriptor(), 0));
    EXPECT_EQ(1, handle.Map());
    EXPECT_EQ(1, handle.MapReadOnly());
    EXPECT_EQ(nullptr, handle.Data());
}

TEST_F(SharedMemoryTest, BothObjectsAreOwnerOnlyWhateverTheUmask) {
    const mode_t previous = umask(0);  // the widest umask: nothing is masked away for us
    CKelvoSharedMemory handle;
    const int opened = handle.Open(SharedSyncBlock::kSize);
    CKelvoSyncBlockChannel channel;
    int attached = 1;
    if (opened == 0 && handle.Map() == 0) attached = channel.Attach(handle);
    umask(previous);
    ASSERT_EQ(0, opened);
    ASSERT_EQ(0, attached);

    EXPECT_EQ(0600u, PermissionBits(handle.Descriptor()));
    const int sequence = shm_open(mName.Sequence().c_str(), O_RDONLY, 0);
    ASSERT_GE(sequence, 0);
    EXPECT_EQ(0600u, PermissionBits(sequence));
    close(sequence);
}
