// The render allocates nothing on the audio thread, in any of its paths: the first call with
// its publication and editor refresh, bypassed and not, the transport changing, and the
// watchdog's state changes with the publications they trigger.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/AudioThreadAllocationGuard.h"
#include "CDeckhandKernel.h"
#include "CDeckhandPlugin.h"
#include "DeckhandKernelTestSupport.h"
#include "sdk/host/CKitTestHost.h"

using namespace DeckhandTest;
using KelvoTest::AudioThreadAllocations;
using KelvoTest::AudioThreadScope;

TEST(DeckhandPluginAllocation, RendersAllocateNothing) {
    CKitTestHost kit;
    std::unique_ptr<CKitInstance> instance = kit.NewInstance();
    ASSERT_NE(instance, nullptr);
    auto* plugin = CKitTestHost::ProcessAs<CDeckhandPlugin>(*instance);
    instance->InitEffect();
    CDeckhandKernel* kernel = plugin->GetKernel();
    const Bytes ping = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};

    std::vector<float> in(512, 0.5f), out(512);
    std::atomic<int> rendered{0};
    int before = AudioThreadAllocations();
    std::thread audio([&] {
        AudioThreadScope scope;
        for (int block = 0; block < 30000; ++block) {
            instance->Render(block % 97 == 0 ? nullptr : in.data(), out.data(), 512);
            rendered.store(block + 1);
        }
    });
    // Meanwhile the host automates bypass and the transport, and the unit pings now and then.
    for (int step = 0; rendered.load() < 30000; ++step) {
        kit.Host().SetTransportPlaying(step % 3 == 0);
        if (step % 5 == 0) instance->SetMasterBypass(step % 10 == 0);
        if (step % 40 == 0) Feed(*kernel, ping);
        CKelvoMessageQueue* queue = plugin->GetMessageQueue();
        while (!queue->IsEmpty()) queue->Pop();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    audio.join();
    EXPECT_EQ(AudioThreadAllocations(), before);
    EXPECT_GT(kernel->PingCount(), 0);
}
