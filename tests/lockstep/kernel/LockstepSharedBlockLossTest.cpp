// Another process cuts the shared block or its sequence object short while Lockstep reads it:
// the process lives, Lockstep is silent while the block is lost, and it follows the block again
// after its next initialisation.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "framework/shared/SharedBlockTestSupport.h"
#include "lockstep/kernel/LockstepTestHost.h"

namespace {

bool Silent(const std::vector<float>& samples) {
    for (float sample : samples) {
        if (sample != 0.0f) return false;
    }
    return true;
}

// What `blocks` blocks of 512 frames of a constant input give (replace form), all together.
std::vector<float> Render(CLockstepKernel& kernel, int blocks) {
    std::vector<float> in(512, 1.0f);
    std::vector<float> out(512);
    std::vector<float> all;
    float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    for (int block = 0; block < blocks; ++block) {
        kernel.Process(true, 512, inputs, outputs);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

}  // namespace

TEST(LockstepSharedBlockLoss, AReaderThatLosesTheBlockIsSilentUntilItsNextInitialisation) {
    CPrivateSyncBlockName name;
    CLockstepTestHost host;
    CLockstepKernel& kernel = host.Kernel();
    for (int round = 0; round < 300; ++round) {
        const KelvoSharedTest::ObjectCut& c = KelvoSharedTest::kObjectCuts[round % 4];
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(round);
        CTestSyncBlockWriter writer;  // opens afresh; the block gets its size back
        writer.Write(TestSyncBlock(16000));  // a delay of 832 samples in Tape mode
        ASSERT_EQ(0, kernel.Init(44100, 512));
        kernel.Resync();
        ASSERT_EQ(16000, kernel.GetSyncOffset());
        ASSERT_FALSE(Silent(Render(kernel, 2)));  // the delayed input comes through

        // The audio thread polls (as at a transport start) and renders while the object goes.
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            std::vector<float> in(64, 1.0f);
            std::vector<float> out(64);
            float* inputs[1] = {in.data()};
            float* outputs[1] = {out.data()};
            while (!stop.load()) {
                kernel.Poll();
                kernel.Process(true, 64, inputs, outputs);
            }
        });
        KelvoSharedTest::TruncateFromAnotherProcess(name.Name() + (c.sequence ? ".seq" : ""), c.size);
        kernel.IdlePoll();
        stop = true;
        audio.join();
        // A poll the audio thread began before the loss may have stored its value last.
        kernel.Poll();
        EXPECT_EQ(0, kernel.GetSyncOffset());
        writer.Write(TestSyncBlock(15000));  // a writer that has not noticed yet
        kernel.IdlePoll();
        kernel.Poll();
        EXPECT_EQ(0, kernel.GetSyncOffset());
        EXPECT_TRUE(Silent(Render(kernel, 4)));
    }
}

TEST(LockstepSharedBlockOwner, ABlockOfAnotherUserIsNotReadAndLockstepStaysSilent) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "handing an object to another user needs root; this run is uid "
                     << geteuid();
    }
    CPrivateSyncBlockName name;
    {
        // A filled block, then handed to another account, open to everybody, as if that
        // account had made it first to feed Lockstep its own delays.
        CTestSyncBlockWriter writer;
        writer.Write(TestSyncBlock(16000));
    }
    for (const std::string& object : {name.Name(), name.Name() + ".seq"}) {
        const int descriptor = shm_open(object.c_str(), O_RDWR, 0);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(0, fchmod(descriptor, 0666));
        ASSERT_EQ(0, fchown(descriptor, 65534, gid_t(-1)));
        close(descriptor);
    }
    CLockstepTestHost host;
    CLockstepKernel& kernel = host.Kernel();
    EXPECT_EQ(1, kernel.Init(44100, 512));
    kernel.Resync();
    kernel.IdlePoll();
    EXPECT_EQ(0, kernel.GetSyncOffset());
    EXPECT_TRUE(Silent(Render(kernel, 4)));
}
