/*
 * Exercises the handle on the shared block, and the channel attached to it, against real POSIX
 * shared memory objects. Open yields a descriptor and a size, Map or MapReadOnly then yields Data,
 * and Attach comes last because it needs a mapped block. State passes from one handle to the next
 * through the object, which stays under its name after handles close. The later tests build or
 * loosen objects with raw calls, run the handle and channel over them, then read back owner, mode
 * and contents through a separate descriptor.
 */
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
    // Copies the block out so it can be compared as a value. The handle must be mapped first,
    // since Data() is null otherwise and memcpy would read from it.
    static Bytes Contents(const CKelvoSharedMemory& handle) {
        Bytes bytes{};
        std::memcpy(bytes.data(), handle.Data(), bytes.size());
        return bytes;
    }

    // Puts this test's own object name in force, which CKelvoSharedMemory::ObjectName() then
    // returns, so each Open below lands on that object.
    KelvoSharedTest::CPrivateBlockName mName;
};

// The mask keeps the setuid, setgid and sticky bits besides the nine permission bits, so a
// comparison with 0600 fails on a stray one of those too.
mode_t PermissionBits(int descriptor) {
    struct stat status {};
    EXPECT_EQ(0, fstat(descriptor, &status));
    return status.st_mode & 07777;
}

}  // namespace

// Both bad names are dropped without changing anything: one lacks the leading slash, the other has
// a second slash. The name set by the fixture must still be in force afterwards.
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
        // The scope ends both handles before the third opens, so what the third reads can only
        // have come from the object itself.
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
    // Close must leave a handle as unable to map as one that was never opened, so both states
    // expect the same results from both map methods.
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
    // A descriptor number can be given out again once closed, so a second close of the same number
    // could hit an unrelated file. The -1 checked below marks that nothing is left to close.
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
    // A nonzero byte tells kept contents from a fresh object, which would read as zero here.
    static_cast<uint8_t*>(handle.Data())[24] = 2;
    // Pointers taken from Data() before this second Open are dead after it; the caller has to map
    // again.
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
    // The cut comes after Open, so the size known at Open is out of date. mmap itself can succeed
    // on an object that is too short, so the refusal has to rest on the object's present size.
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
    // Starts as a failure, so a failed Open or Map, which skips Attach, also fails the check
    // below.
    int attached = 1;
    if (opened == 0 && handle.Map() == 0) attached = channel.Attach(handle);
    // The umask belongs to the whole process. It is restored before the first ASSERT, because a
    // failing ASSERT returns at once and would leave later tests running with umask 0.
    umask(previous);
    ASSERT_EQ(0, opened);
    ASSERT_EQ(0, attached);

    EXPECT_EQ(0600u, PermissionBits(handle.Descriptor()));
    // Without O_CREAT this succeeds only if Attach has already made the object.
    const int sequence = shm_open(mName.Sequence().c_str(), O_RDONLY, 0);
    ASSERT_GE(sequence, 0);
    EXPECT_EQ(0600u, PermissionBits(sequence));
    close(sequence);
}

namespace {

constexpr uid_t kOtherUser = 65534;  // "nobody"

// An object under one of the test's names, 100 bytes of 0x5A, handed to owner with mode.
void MakeObject(const std::string& name, uid_t owner, mode_t mode) {
    // Clears any leftover so that O_EXCL can succeed and the object is sure to be new.
    shm_unlink(name.c_str());
    const int descriptor = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
    ASSERT_GE(descriptor, 0);
    uint8_t pattern[100];
    std::memset(pattern, 0x5A, sizeof pattern);
    // Writing at offset 0 grows the empty object to 100 bytes, so no ftruncate is needed.
    ASSERT_EQ(ssize_t{100}, pwrite(descriptor, pattern, sizeof pattern, 0));
    // The mode given to shm_open is reduced by the umask, while fchmod sets it exactly; with umask
    // 022, asking for 0666 there would give 0644.
    ASSERT_EQ(0, fchmod(descriptor, mode));
    if (owner != geteuid()) {
        ASSERT_EQ(0, fchown(descriptor, owner, static_cast<gid_t>(-1)));
    }
    close(descriptor);
}

// Owner, mode and size of an object, and whether it still holds the 100 bytes of 0x5A.
struct ObjectState {
    uid_t owner = 0;
    mode_t mode = 0;
    off_t size = 0;
    bool pattern = false;
};

ObjectState StateOf(const std::string& name) {
    ObjectState state;
    const int descriptor = shm_open(name.c_str(), O_RDONLY, 0);
    EXPECT_GE(descriptor, 0);
    struct stat status {};
    EXPECT_EQ(0, fstat(descriptor, &status));
    state.owner = status.st_uid;
    state.mode = status.st_mode & 07777;
    state.size = status.st_size;
    uint8_t bytes[100] = {};
    // A short read already makes this false, and one wrong byte below keeps it false. An object
    // cut to 25 bytes, for instance, returns 25 and not 100.
    state.pattern = pread(descriptor, bytes, sizeof bytes, 0) == ssize_t{100};
    for (uint8_t byte : bytes) state.pattern = state.pattern && byte == 0x5A;
    close(descriptor);
    return state;
}

}  // namespace

TEST_F(SharedMemoryTest, ObjectsOfAnotherUserAreNeitherUsedNorChanged) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing an object to another user needs root; this run is uid "
                     << geteuid();
    }
    // Another account made the names first, open to everybody.
    struct Case {
        const char* name;
        bool sequence;  // else the block
    };
    for (const Case& c : {Case{"the block", false}, Case{"the sequence object", true}}) {
        SCOPED_TRACE(c.name);
        // Both names are cleared because the first case leaves a foreign block behind, which would
        // make Open fail in the second case before the sequence object is reached.
        shm_unlink(mName.Block().c_str());
        shm_unlink(mName.Sequence().c_str());
        const std::string name = c.sequence ? mName.Sequence() : mName.Block();
        MakeObject(name, kOtherUser, 0666);

        CKelvoSharedMemory block;
        CKelvoSyncBlockChannel channel;
        uid_t owner = 0;
        if (c.sequence) {
            ASSERT_EQ(0, block.Open(SharedSyncBlock::kSize));
            ASSERT_EQ(0, block.Map());
            EXPECT_EQ(1, channel.Attach(block));
            EXPECT_FALSE(channel.IsAttached());
            EXPECT_TRUE(channel.OwnedByAnotherUser(&owner));
            EXPECT_EQ(mName.Sequence(), channel.SequenceName());
            // The refused channel must drop this record; the state read below would show any
            // change to the foreign object.
            channel.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
        } else {
            EXPECT_EQ(1, block.Open(SharedSyncBlock::kSize));
            EXPECT_EQ(1, block.Map());
            EXPECT_TRUE(block.OwnedByAnotherUser(&owner));
        }
        // The variable began as 0, which is root's own id here, so this value proves that the call
        // filled it in.
        EXPECT_EQ(kOtherUser, owner);
        const ObjectState state = StateOf(name);
        EXPECT_EQ(kOtherUser, state.owner);
        EXPECT_EQ(0666u, state.mode);
        EXPECT_EQ(100, state.size);
        EXPECT_TRUE(state.pattern);  // nothing written into it
    }
}

TEST_F(SharedMemoryTest, ObjectsOfOursOpenToOthersAreMadeOwnerOnlyAndUsed) {
    // An older build made both objects 0777 (here 0666; the umask decides what it got).
    {
        CKelvoSharedMemory block;
        CKelvoSyncBlockChannel channel;
        ASSERT_EQ(0, block.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, block.Map());
        ASSERT_EQ(0, channel.Attach(block));
        channel.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
        // Loosened only now, after Open and Attach, since those leave the objects at 0600.
        ASSERT_EQ(0, fchmod(block.Descriptor(), 0666));
        const int sequence = shm_open(mName.Sequence().c_str(), O_RDWR, 0);
        ASSERT_GE(sequence, 0);
        ASSERT_EQ(0, fchmod(sequence, 0666));
        close(sequence);
    }
    for (bool writer : {false, true}) {
        SCOPED_TRACE(writer ? "Deckhand's side" : "Lockstep's side");
        if (writer) {
            // The reader's pass has just tightened both objects, so they are opened up again;
            // otherwise the writer's pass would find them at 0600 and prove nothing.
            for (const std::string& name : {mName.Block(), mName.Sequence()}) {
                const int descriptor = shm_open(name.c_str(), O_RDWR, 0);
                ASSERT_GE(descriptor, 0);
                ASSERT_EQ(0, fchmod(descriptor, 0666));
                close(descriptor);
            }
        }
        CKelvoSharedMemory block;
        CKelvoSyncBlockChannel channel;
        ASSERT_EQ(0, block.Open(SharedSyncBlock::kSize));
        ASSERT_EQ(0, writer ? block.Map() : block.MapReadOnly());
        ASSERT_EQ(0, channel.Attach(block));
        // Holds in the read-only pass as well: tightening the mode does not depend on mapping for
        // writing.
        EXPECT_EQ(0600u, StateOf(mName.Block()).mode);
        EXPECT_EQ(0600u, StateOf(mName.Sequence()).mode);
        Bytes read{};
        ASSERT_TRUE(channel.TryReadWholeBytes(read.data()));
        EXPECT_EQ(KelvoSharedTest::TapeMachineBytes(), read);  // used, contents kept
        uid_t owner = 0;
        EXPECT_FALSE(block.OwnedByAnotherUser(&owner));
        EXPECT_FALSE(channel.OwnedByAnotherUser(&owner));
    }
}
