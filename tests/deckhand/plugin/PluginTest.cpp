// Deckhand's plug-in object in the test's own image, driven as a host would: effect
// initialisation, the render as the kernel's clock, bypass and the host transport.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CDeckhandKernel.h"
#include "CDeckhandPlugin.h"
#include "CKelvoMessageQueue.h"
#include "DeckhandKernelTestSupport.h"
#include "os/OSAlert.h"
#include "sdk/CPluginControl.h"
#include "sdk/host/CKitTestHost.h"

using namespace DeckhandTest;

namespace {

// Gives each test a fresh host and one instance, not yet initialised: tests call InitEffect
// themselves, so they can look at the state before it or set up the host first. plugin and kernel
// are plain pointers obtained through instance and must not be used after it is reset.
class PluginTest : public testing::Test {
protected:
    void SetUp() override {
        instance = kit.NewInstance();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so tests may use these
        // pointers unchecked.
        ASSERT_NE(instance, nullptr);
        plugin = CKitTestHost::ProcessAs<CDeckhandPlugin>(*instance);
        ASSERT_NE(plugin, nullptr);
        kernel = plugin->GetKernel();
    }
    void TearDown() override { instance.reset(); }

    // Empties the queue as it reads, so tests also call it just to discard earlier posts. Each
    // record is copied out before Pop removes it.
    std::vector<KelvoMessage> Posts() {
        std::vector<KelvoMessage> records;
        CKelvoMessageQueue* queue = plugin->GetMessageQueue();
        while (!queue->IsEmpty()) {
            records.push_back(*queue->Front());
            queue->Pop();
        }
        return records;
    }
    // Drains the whole queue: records with other codes are lost, so a later Posts call will not
    // find them.
    std::vector<KelvoMessage> PostsOf(int code) {
        std::vector<KelvoMessage> found;
        for (const KelvoMessage& record : Posts())
            if (record.code == code) found.push_back(record);
        return found;
    }
    // One block of a ramp; returns what came out.
    std::vector<float> Render(long frames, bool withInput = true) {
        // The ramp stays strictly between 0 and 1: 4 frames give 0.2, 0.4, 0.6, 0.8. No sample is
        // 0, so audio passed through cannot be mistaken for silence, and the -9 in the output
        // shows up any sample the render left unwritten. The ramp stays in input for the test to
        // compare with, even when the render gets no input.
        input.resize(size_t(frames));
        for (long i = 0; i < frames; ++i) input[size_t(i)] = float(i + 1) / float(frames + 1);
        std::vector<float> output(size_t(frames), -9.0f);
        instance->Render(withInput ? input.data() : nullptr, output.data(), int32_t(frames));
        return output;
    }

    CKitTestHost kit;
    std::unique_ptr<CKitInstance> instance;
    CDeckhandPlugin* plugin = nullptr;
    CDeckhandKernel* kernel = nullptr;
    std::vector<float> input;
};

}  // namespace

TEST_F(PluginTest, EffectInitialisation) {
    // Starts at a wrong value, so that the 0 below must have been written by the call.
    int32_t latency = 5;
    EXPECT_EQ(instance->GetLatency(&latency), 0);
    EXPECT_EQ(latency, 0);
    EXPECT_EQ(instance->ControlCount(), 0);
    BlockReader reader;
    // Zeroed before InitEffect, so that the 'y' read later can only come from a publication made
    // since.
    reader.WriteZeros();

    instance->InitEffect();
    ASSERT_EQ(instance->ControlCount(), 1);
    // Control indices start at 1.
    EXPECT_EQ(instance->ControlId(1), FourCharCode("bypa"));
    EXPECT_EQ(instance->MasterBypassIndex(), 1);
    CPluginControl* bypass = plugin->GetControl(1);
    ASSERT_NE(bypass, nullptr);
    EXPECT_EQ(bypass->GetNames(), "Master Bypass\nMastrByp\nMByp\nByp");
    EXPECT_EQ(bypass->GetDefaultValue(), 0);
    EXPECT_TRUE(bypass->IsAutomatable());
    EXPECT_EQ(kit.Host().TransportWatchers(), 1);
    EXPECT_EQ(kernel->SampleRate(), 44100);
    EXPECT_EQ(kernel->BlockSize(), 512);
    EXPECT_TRUE(kernel->IsBlockMapped());
    EXPECT_EQ(reader.ReadOrEmpty().at(0), 'y');  // published once
    EXPECT_EQ(instance->GetLatency(&latency), 0);
    EXPECT_EQ(latency, 0);
    EXPECT_EQ(plugin->ShowPendingMessages(), 0);
}

TEST(DeckhandPluginHost, HostValuesAndTheirFallbacks) {
    struct Case {
        int32_t rate;
        bool context;
        int32_t block;
        int kernelRate, kernelBlock;
    };
    // A rate below 1 becomes 44100, and 1 is the lowest one kept. The block size falls back to 512
    // when the host reports 0 or has no processing context; in the third row the 128 is therefore
    // never set.
    const Case cases[] = {
        {0, true, 512, 44100, 512},   {-5, true, 256, 44100, 256}, {48000, false, 128, 48000, 512},
        {96000, true, 0, 96000, 512}, {1, true, 64, 1, 64},
    };
    for (const Case& c : cases) {
        CKitTestHost host;
        host.Host().SetSampleRate(c.rate);
        if (c.context)
            host.Host().SetBlockSize(c.block);
        else
            host.Host().RemoveProcessingContext();
        std::unique_ptr<CKitInstance> one = host.NewInstance();
        ASSERT_NE(one, nullptr);
        auto* p = CKitTestHost::ProcessAs<CDeckhandPlugin>(*one);
        one->InitEffect();
        EXPECT_EQ(p->GetKernel()->SampleRate(), c.kernelRate) << c.rate;
        EXPECT_EQ(p->GetKernel()->BlockSize(), c.kernelBlock) << c.block;
        EXPECT_EQ(p->GetSampleRate(), float(c.rate));  // no fallback for the editor
        // The first render takes them again, the same way.
        host.Host().SetSampleRate(c.rate == 0 ? 0 : 2 * c.rate);
        std::vector<float> in(64, 0.5f), out(64);
        one->Render(in.data(), out.data(), 64);
        // The doubled rate follows the same rule: -5 becomes -10 and still gives 44100, while
        // 48000 gives 96000 and 1 gives 2.
        EXPECT_EQ(p->GetKernel()->SampleRate(), c.rate < 1 ? 44100 : 2 * c.rate);
    }
}

TEST_F(PluginTest, FirstRenderPublishesButNeitherTicksNorWatchesTheTransport) {
    instance->InitEffect();
    kit.Host().SetTransportPlaying(true);
    BlockReader reader;
    reader.WriteZeros();
    // Discards what InitEffect posted, so that the check below sees the render's posts alone.
    Posts();
    std::vector<float> out = Render(256);
    EXPECT_EQ(out, input);
    EXPECT_EQ(reader.ReadOrEmpty().at(0), 'y');
    EXPECT_TRUE(Posts().empty());
    EXPECT_EQ(kernel->ConnectionState(), kConnRestart);
    EXPECT_EQ(kernel->WatchdogTimer(), 0u);
    EXPECT_FALSE(kernel->HostPlaying());

    // The second call ticks once and sees the transport.
    Render(512);
    EXPECT_EQ(kernel->ConnectionState(), kConnSearching);
    // 512 * 1000 / 44100 is 11.6, cut to 11 ms. Had the first render's 256 frames counted too, it
    // would be 17.
    EXPECT_EQ(kernel->WatchdogTimer(), 11u);
    EXPECT_TRUE(kernel->HostPlaying());
    // The order matters as well: the transport is posted before the watchdog's change of state.
    std::vector<KelvoMessage> expected = {{kMsgHostPlaying, 1, 0},
                                          {kMsgConnectionState, kConnSearching, 0}};
    EXPECT_EQ(Posts(), expected);
}

// A render of 0 frames (with real buffers: the kit drops a render without an output buffer
// before the plug-in sees it) is a step of the watchdog and the transport that adds no time.
TEST_F(PluginTest, ARenderOfNoFramesIsAStepThatAddsNoTime) {
    instance->InitEffect();
    Render(256);  // the first render: no step
    ASSERT_EQ(kernel->ConnectionState(), kConnRestart);
    kit.Host().SetTransportPlaying(true);
    Posts();
    float in = 0.5f, out = -9.0f;
    // No time passes, yet the step itself moves the connection from restart to searching.
    instance->Render(&in, &out, 0);
    EXPECT_EQ(out, -9.0f);  // nothing written
    EXPECT_EQ(kernel->ConnectionState(), kConnSearching);
    EXPECT_TRUE(kernel->HostPlaying());
    EXPECT_EQ(Posts(), (std::vector<KelvoMessage>{{kMsgHostPlaying, 1, 0},
                                                  {kMsgConnectionState, kConnSearching, 0}}));

    Render(512);
    uint32_t timer = kernel->WatchdogTimer();
    // The timer must have left 0, or the comparison after the next empty render would prove
    // little.
    ASSERT_GT(timer, 0u);
    instance->Render(&in, &out, 0);
    EXPECT_EQ(kernel->WatchdogTimer(), timer);
}

TEST_F(PluginTest, TransportChangesArePostedOnce) {
    instance->InitEffect();
    // The first render does not look at the transport; the second sees it stopped, so the steps
    // below start from a known state.
    Render(512);
    Render(512);
    Posts();
    struct Step {
        bool playing;
        std::vector<KelvoMessage> posts;
    };
    // Only a change is posted: repeating the same state gives an empty list.
    const Step steps[] = {
        {true, {{kMsgHostPlaying, 1, 0}}}, {true, {}}, {false, {{kMsgHostPlaying, 0, 0}}},
        {false, {}}, {true, {{kMsgHostPlaying, 1, 0}}},
    };
    for (const Step& step : steps) {
        kit.Host().SetTransportPlaying(step.playing);
        // input is bound by reference and compared after Render returns, so this checks against
        // the ramp just made.
        EXPECT_EQ(Render(512), input);
        EXPECT_EQ(PostsOf(kMsgHostPlaying), step.posts);
        EXPECT_EQ(kernel->HostPlaying(), step.playing);
    }
}

TEST_F(PluginTest, BypassPassesAudioTicksAndIgnoresTheTransport) {
    instance->InitEffect();
    Render(512);
    ASSERT_EQ(instance->SetMasterBypass(true), 0);
    Posts();
    kit.Host().SetTransportPlaying(true);
    uint32_t before = kernel->WatchdogTimer();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Render(512), input);
    // 5120 frames are 116 ms. Cutting each block to 11 ms would give only 110, so the kernel has
    // to carry the remainder from block to block.
    EXPECT_EQ(kernel->WatchdogTimer(), before + 10 * 512 * 1000 / 44100);  // ten blocks' time
    EXPECT_TRUE(PostsOf(kMsgHostPlaying).empty());
    EXPECT_FALSE(kernel->HostPlaying());
    ASSERT_EQ(instance->SetMasterBypass(false), 0);
    // The transport started during bypass, and the change is posted by the first render after it
    // ends.
    Render(512);
    EXPECT_EQ(PostsOf(kMsgHostPlaying), (std::vector<KelvoMessage>{{kMsgHostPlaying, 1, 0}}));
}

TEST_F(PluginTest, ControlValueSetsBypassByItsSign) {
    instance->InitEffect();
    struct Case {
        long value;
        bool bypassed;
    };
    // Values above 0 bypass; 0 and negative ones do not. The cases alternate, so each has to
    // change the state left by the one before.
    for (const Case& c : {Case{1, true}, Case{0, false}, Case{5, true}, Case{-1, false}}) {
        EXPECT_EQ(plugin->ControlValueChanged(1, c.value), 0);
        EXPECT_EQ(plugin->IsBypassed(), c.bypassed) << c.value;
    }
    plugin->ControlValueChanged(7, 1);  // any control index sets it; the kit's result stands
    EXPECT_TRUE(plugin->IsBypassed());
}

TEST_F(PluginTest, NoInputChannelGivesSilence) {
    instance->InitEffect();
    // Covers the first render, an ordinary one and a bypassed one, since each may take its own
    // path through the plug-in.
    for (int call = 0; call < 3; ++call) {
        if (call == 2) instance->SetMasterBypass(true);
        std::vector<float> out = Render(64, false);
        EXPECT_EQ(out, std::vector<float>(64, 0.0f)) << call;
    }
}

TEST(DeckhandPluginTransport, WithoutAWatcherTheHostNeverPlays) {
    struct Case {
        int32_t midiNodeResult;
        int32_t midiInterfaceVersion;
        int watchers;
    };
    // In the first case the node set-up fails and no watcher is registered. In the second a
    // watcher is registered, but with interface version 1 the plug-in still never sees the host
    // play.
    for (const Case& c : {Case{-1, 2, 0}, Case{0, 1, 1}}) {
        CKitTestHost kit;
        kit.Host().SetMidiNodeSetUpResult(c.midiNodeResult);
        kit.Host().SetMidiInterfaceVersion(c.midiInterfaceVersion);
        kit.Host().SetTransportPlaying(true);
        std::unique_ptr<CKitInstance> one = kit.NewInstance();
        ASSERT_NE(one, nullptr);
        auto* p = CKitTestHost::ProcessAs<CDeckhandPlugin>(*one);
        one->InitEffect();
        EXPECT_EQ(kit.Host().TransportWatchers(), c.watchers);
        std::vector<float> in(64, 0.25f), out(64);
        // More than one render is needed, because the first does not look at the transport even
        // when a watcher works.
        for (int i = 0; i < 5; ++i) one->Render(in.data(), out.data(), 64);
        EXPECT_FALSE(p->GetKernel()->HostPlaying());
        CKelvoMessageQueue* queue = p->GetMessageQueue();
        for (; !queue->IsEmpty(); queue->Pop()) EXPECT_NE(queue->Front()->code, kMsgHostPlaying);
    }
}

TEST_F(PluginTest, ShowPendingMessagesShowsTheKernelsAlerts) {
    instance->InitEffect();
    std::vector<std::string> shown;
    // The presenter is shared by the whole process and this one refers to the local shown, so the
    // previous one must be put back before the test ends.
    OSAlertPresenter previous = OSSetAlertPresenter([&shown](const OSAlertRequest& request) {
        shown.push_back(request.message + ": " + request.explanation);
        return kOSAlertItemDefault;
    });
    EXPECT_EQ(plugin->ShowPendingMessages(), 0);
    EXPECT_TRUE(shown.empty());
    // Logging alone shows nothing; the alert appears when ShowPendingMessages is next called.
    kernel->LogMidiError(RtMidiError("MIDI output gone", RtMidiError::DRIVER_ERROR));
    EXPECT_EQ(plugin->ShowPendingMessages(), 0);
    EXPECT_EQ(shown, (std::vector<std::string>{"Deckhand: MIDI output gone"}));
    OSSetAlertPresenter(previous);
}
