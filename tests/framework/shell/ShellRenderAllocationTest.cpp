// The render path through the kit's dispatch and the shell's helpers (host rate and block
// size, the transport watcher, the copy) allocates nothing on the audio thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "KelvoProductParts.h"
#include "sdk/host/CKitTestHost.h"
#include "support/AudioThreadAllocationGuard.h"

namespace {

TEST(ShellRenderAllocationTest, AudioThreadRendersWithoutAllocating) {
    CKitTestHost host;
    std::unique_ptr<CKitInstance> instance = host.NewInstance();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->InitEffect(), 0);
    ASSERT_NE(CKitTestHost::ProcessAs<CTestbedPlugin>(*instance)->Watcher(), nullptr);
    std::vector<float> in(512, 0.25f);
    std::vector<float> out(512);

    int allocations = -1;
    std::thread audio([&] {
        KelvoTest::AudioThreadScope scope;
        const int before = KelvoTest::AudioThreadAllocations();
        for (int block = 0; block < 64; ++block) {
            host.Host().SetTransportPlaying(block % 2 == 0);
            instance->SetMasterBypass(block % 3 == 0);  // the host automating from this thread
            instance->Render(block % 5 == 0 ? nullptr : in.data(), out.data(), 512);
        }
        allocations = KelvoTest::AudioThreadAllocations() - before;
    });
    audio.join();
    EXPECT_EQ(allocations, 0);
}

}  // namespace
