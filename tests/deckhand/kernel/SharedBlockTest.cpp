// The kernel's shared block against other processes of the machine: one that cuts the block
// or its sequence object short while the kernel publishes, and another user's objects lying
// under the block's names.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "DeckhandKernelTestSupport.h"
#include "framework/shared/SharedBlockTestSupport.h"

using namespace DeckhandTest;

namespace {

// The object's size and first bytes, read past any mapping.
struct ObjectImage {
    off_t size = -1;
    std::vector<uint8_t> bytes;
    bool operator==(const ObjectImage& other) const {
        return size == other.size && bytes == other.bytes;
    }
};

ObjectImage ImageOf(const std::string& name) {
    ObjectImage image;
    const int descriptor = shm_open(name.c_str(), O_RDONLY, 0);
    if (descriptor < 0) return image;
    struct stat status {};
    if (fstat(descriptor, &status) == 0) image.size = status.st_size;
    image.bytes.assign(size_t(image.size > 0 ? image.size : 0), 0);
    if (!image.bytes.empty()) {
        EXPECT_EQ(ssize_t(image.bytes.size()), pread(descriptor, image.bytes.data(), image.bytes.size(), 0));
    }
    close(descriptor);
    return image;
}

int CountContaining(const std::vector<std::string>& texts, const std::string& part) {
    int count = 0;
    for (const std::string& text : texts) count += text.find(part) != std::string::npos ? 1 : 0;
    return count;
}

}  // namespace

TEST(DeckhandSharedBlock, AWriterThatLosesTheBlockStopsLogsItOnceAndPublishesAfterItsNextInit) {
    const std::string block = CKelvoSharedMemory::ObjectName();
    KernelRig rig;
    CDeckhandKernel& kernel = *rig.kernel;
    for (int round = 0; round < 200; ++round) {
        const KelvoSharedTest::ObjectCut& c = KelvoSharedTest::kObjectCuts[round % 4];
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(round);
        ASSERT_EQ(0, kernel.Init(44100, 512));
        kernel.SetOffsetSamples(round % 100 + 1);
        kernel.Publish();
        {
            BlockReader reader;
            const Bytes published = reader.ReadOrEmpty();
            ASSERT_EQ(25u, published.size());
            ASSERT_EQ(round % 100 + 1, published[4]);
        }

        // The audio thread publishes (as from the watchdog tick) while the object goes; except
        // when the sequence object is cut inside its mutex, which zeroes the mutex in place
        // under a holder (see the channel).
        const bool mutexZeroedInPlace = c.sequence && c.size > 0;
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            while (!mutexZeroedInPlace && !stop.load()) kernel.Publish();
        });
        KelvoSharedTest::TruncateFromAnotherProcess(block + (c.sequence ? ".seq" : ""), c.size);
        kernel.Publish();
        stop = true;
        audio.join();

        kernel.CheckSharedBlock();  // the editor's idle
        const std::vector<std::string> alerts = TakeAlerts(kernel);
        ASSERT_EQ(1u, alerts.size());
        EXPECT_EQ(1, CountContaining(alerts, "cut the shared memory object " + block + " short"));
        kernel.CheckSharedBlock();
        EXPECT_TRUE(TakeAlerts(kernel).empty());  // once

        // It writes nothing more into either object.
        const ObjectImage blockBefore = ImageOf(block);
        const ObjectImage sequenceBefore = ImageOf(block + ".seq");
        kernel.SetOffsetSamples(99);
        kernel.Publish();
        EXPECT_TRUE(ImageOf(block) == blockBefore);
        EXPECT_TRUE(ImageOf(block + ".seq") == sequenceBefore);
    }
    // And after the next initialisation it publishes again.
    ASSERT_EQ(0, kernel.Init(44100, 512));
    kernel.SetOffsetSamples(42);
    kernel.Publish();
    BlockReader reader;
    const Bytes published = reader.ReadOrEmpty();
    ASSERT_EQ(25u, published.size());
    EXPECT_EQ(42, published[4]);
    EXPECT_TRUE(TakeAlerts(kernel).empty());
}

TEST(DeckhandSharedBlock, ObjectsOfAnotherUserAreNotPublishedToAndTheLogNamesTheirOwner) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing an object to another user needs root; this run is uid "
                     << geteuid();
    }
    constexpr uid_t kNobody = 65534;
    const std::string block = CKelvoSharedMemory::ObjectName();
    for (const std::string& name : {block, block + ".seq"}) {
        SCOPED_TRACE(name);
        shm_unlink(block.c_str());
        shm_unlink((block + ".seq").c_str());
        // Another account made the name first, open to everybody.
        const int descriptor = shm_open(name.c_str(), O_CREAT | O_EXCL | O_RDWR, 0600);
        ASSERT_GE(descriptor, 0);
        const uint8_t pattern[64] = {0x5A, 0x5A, 0x5A, 0x5A};
        ASSERT_EQ(ssize_t{64}, pwrite(descriptor, pattern, sizeof pattern, 0));
        ASSERT_EQ(0, fchmod(descriptor, 0666));
        ASSERT_EQ(0, fchown(descriptor, kNobody, gid_t(-1)));
        close(descriptor);
        const ObjectImage before = ImageOf(name);

        KernelRig rig;
        EXPECT_EQ(1, rig.kernel->Init(44100, 512));
        EXPECT_FALSE(rig.kernel->IsBlockMapped());
        rig.kernel->SetOffsetSamples(12);
        rig.kernel->Publish();
        const std::vector<std::string> alerts = TakeAlerts(*rig.kernel);
        ASSERT_EQ(1u, alerts.size());
        EXPECT_NE(std::string::npos, alerts[0].find(name + " belongs to user nobody (uid 65534)"))
            << alerts[0];
        EXPECT_TRUE(ImageOf(name) == before);  // never changed, never removed
        struct stat status {};
        const int check = shm_open(name.c_str(), O_RDONLY, 0);
        ASSERT_GE(check, 0);
        ASSERT_EQ(0, fstat(check, &status));
        close(check);
        EXPECT_EQ(kNobody, status.st_uid);
        EXPECT_EQ(0666u, status.st_mode & 07777);
    }
    shm_unlink(block.c_str());
    shm_unlink((block + ".seq").c_str());
}
