// The plug-in shell through Testbed, in-process: construction and destruction, the 'TREL'
// chunk framing, the view port and view rectangle, the host view, registration helpers.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "CKelvoMessageQueue.h"
#include "CustomUIView.h"
#include "KelvoProductParts.h"
#include "RTASPlugInGroup.h"
#include "TestbedProbe.h"
#include "os/OSAlert.h"
#include "os/OSWindow.h"
#include "sdk/CPluginControl_OnOff.h"
#include "sdk/host/CKitTestHost.h"

namespace {

constexpr OSType kTrel = FourCharCode("TREL");

// Copies the four bytes out, so offset needs no alignment; the value is taken in the machine's own
// byte order. Nothing checks the range: the caller must make sure that offset + 4 bytes exist.
int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void WriteInt32(std::vector<uint8_t>* bytes, size_t offset, int32_t value) {
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

// A host window port that nobody draws in.
class CPort {
public:
    // Owns the window for as long as the object lives; the port and window handed out are borrowed
    // and end with it.
    CPort() : mWindow(OSNewWindow(nullptr)) {}
    ~CPort() { OSDisposeWindow(mWindow); }
    GrafPtr Get() const { return GetWindowPort(mWindow); }
    WindowRef Window() const { return mWindow; }

private:
    WindowRef mWindow;
};

// Gives each test a fresh plug-in instance in its own host. The Testbed() probe is shared by
// everything in the process, so it is put back to its defaults on both sides of a test.
class PluginShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testbed() = TestbedProbe{};
        ASSERT_EQ(mHost.OpenResult(), 0);
        mInstance = mHost.NewInstance();
        ASSERT_NE(mInstance, nullptr);
    }
    void TearDown() override {
        // The instance goes first, so that whatever its destruction does to the probe is wiped by
        // the reset below and cannot reach the next test.
        mInstance.reset();
        Testbed() = TestbedProbe{};
    }

    // The pointers from these three accessors belong to the instance and are dead once mInstance
    // is reset.
    CTestbedPlugin* Plugin() { return CKitTestHost::ProcessAs<CTestbedPlugin>(*mInstance); }
    CTestbedEditor* Editor() { return Plugin()->GetEditor(); }
    CTestbedKernel* Kernel() { return Plugin()->GetKernel(); }

    // The settings chunk as the kernel would write it now.
    std::vector<uint8_t> SettingsChunk() {
        CKelvoSettings& settings = *Kernel()->GetSettings();
        std::vector<uint8_t> bytes(settings.ChunkSize());
        settings.WriteChunk(bytes.data(), uint32_t(bytes.size()));
        return bytes;
    }

    CKitTestHost mHost;
    // Declared after mHost, so it is destroyed before the host even if TearDown did not release
    // it.
    std::unique_ptr<CKitInstance> mInstance;
};

// ---- construction

TEST_F(PluginShellTest, ConstructionBuildsPartsAndRegistersTheChunkOnce) {
    // Looks at the instance before InitEffect: the parts and the chunk exist already, while the
    // watcher, the MIDI node and the bypass control do not.
    CTestbedPlugin* plugin = Plugin();
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->GetMessageQueue(), nullptr);
    EXPECT_EQ(plugin->GetMessageQueue()->SlotCount(), 256);
    EXPECT_EQ(plugin->GetMessageQueue()->SlotSize(), 12);
    EXPECT_EQ(Kernel()->MaximumLatency(), 16832);
    EXPECT_EQ(Kernel()->Host(), static_cast<CKelvoAudioPluginHost*>(plugin));
    // The editor found the queue while it was being built.
    EXPECT_EQ(Editor()->Queue(), plugin->GetMessageQueue());
    EXPECT_EQ(CKelvoPluginShell::PluginOf(Editor()->getEffect()), plugin);

    EXPECT_STREQ(plugin->GetChunkName(kTrel), "Plugin Data");
    EXPECT_EQ(plugin->GetChunkAttribute(kTrel), -152);
    EXPECT_EQ(mInstance->ChunkIds(),
              (std::vector<OSType>{FourCharCode("elck"), FourCharCode("midi"), kTrel}));
    EXPECT_EQ(plugin->Watcher(), nullptr);
    EXPECT_FALSE(plugin->IsMidiNodeSetUp());
    EXPECT_EQ(mInstance->ControlCount(), 0);  // "Master Bypass" comes with effect initialisation
}

TEST_F(PluginShellTest, TwoProcessesAreIndependent) {
    std::unique_ptr<CKitInstance> other = mHost.NewInstance();
    ASSERT_NE(other, nullptr);
    auto* second = CKitTestHost::ProcessAs<CTestbedPlugin>(*other);
    ASSERT_NE(second, Plugin());
    EXPECT_NE(second->GetKernel(), Kernel());
    EXPECT_NE(second->GetEditor(), Editor());
    EXPECT_NE(second->GetMessageQueue(), Plugin()->GetMessageQueue());

    // A setting shared between instances would show here: after 42 is stored in the first, the
    // second must still read 3.
    Kernel()->GetSettings()->SetInt(CTestbedKernel::kGain, 42);
    EXPECT_EQ(second->GetKernel()->GetSettings()->GetInt(CTestbedKernel::kGain), 3);
    KelvoMessage message{kMsgTapeSpeed, 1, 0};
    ASSERT_EQ(Plugin()->GetMessageQueue()->Push(&message, sizeof message), 1);
    EXPECT_TRUE(second->GetMessageQueue()->IsEmpty());
}

struct ConstructionFailure {
    const char* mName;
    bool mFailKernel;
    bool mFailEditor;
    std::vector<std::string> mDestroyed;  // parts destroyed while the construction unwinds
};
// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of its
// type; without it a failing case is shown as raw bytes.
void PrintTo(const ConstructionFailure& c, std::ostream* os) { *os << c.mName; }

// Stands apart from PluginShellTest because that fixture's SetUp demands a construction that
// succeeds.
class ConstructionFailureTest : public ::testing::TestWithParam<ConstructionFailure> {};

TEST_P(ConstructionFailureTest, ReportsOnceAndDestroysWhatWasBuilt) {
    const ConstructionFailure& failure = GetParam();
    CKitTestHost host;
    std::vector<OSAlertRequest> alerts;
    // The presenter captures the local alerts by reference, so the previous one must be put back
    // before the test ends.
    OSAlertPresenter previous = OSSetAlertPresenter([&](const OSAlertRequest& request) {
        alerts.push_back(request);
        return kOSAlertItemDefault;
    });
    std::vector<std::string> destroyed;
    // The reset has to come before the callback and the failure switches are set, as assigning a
    // new probe drops them all.
    Testbed() = TestbedProbe{};
    Testbed().mDestroyed = [&](const char* part) { destroyed.push_back(part); };
    Testbed().mFailKernelConstruction = failure.mFailKernel;
    Testbed().mFailEditorConstruction = failure.mFailEditor;

    std::unique_ptr<CKitInstance> instance = host.NewInstance();
    // Clears the failure switches so that the construction at the end can succeed, and drops the
    // callback that refers to the local destroyed.
    Testbed() = TestbedProbe{};

    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(host.LastError(), -7401);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Fatal Error");
    EXPECT_EQ(alerts[0].explanation, "Not enough memory for this operation");
    EXPECT_EQ(destroyed, failure.mDestroyed);

    // The abandoned construction ends its memory check: the next shortage, in whatever
    // operation, alerts again.
    EXPECT_THROW(std::get_new_handler()(), std::bad_alloc);
    OSSetAlertPresenter(previous);
    EXPECT_EQ(alerts.size(), 2u);

    // The next construction installs the handler again and succeeds.
    EXPECT_NE(host.NewInstance(), nullptr);
}

// The kernel is built before the editor. If the kernel fails there is nothing to unwind and the
// list stays empty; if the editor fails, the finished kernel is destroyed, which gives {"kernel"}.
INSTANTIATE_TEST_SUITE_P(
    Parts, ConstructionFailureTest,
    ::testing::Values(ConstructionFailure{"Kernel", true, false, {}},
                      ConstructionFailure{"Editor", false, true, {"kernel"}}),
    [](const ::testing::TestParamInfo<ConstructionFailure>& param) { return param.param.mName; });

// ---- destruction

struct DestructionCase {
    const char* mName;
    bool mInitEffect;
    int32_t mMidiNodeResult;
    int mTearDowns;         // MIDI node tear-downs, all before the editor goes
    int mWatchersAtKernel;  // watchers still attached when the kernel goes
};
void PrintTo(const DestructionCase& c, std::ostream* os) { *os << c.mName; }

class DestructionTest : public ::testing::TestWithParam<DestructionCase> {};

// The order cannot be seen once the instance is gone, so the probe's callback notes the host's
// counters at the moment each part is destroyed. In the Initialised case the editor sees 1 node
// torn down already, the kernel still sees 1 watcher, and afterwards 0 are left: node, editor,
// kernel, watcher.
TEST_P(DestructionTest, EditorKernelQueueWatcherInOrder) {
    const DestructionCase& c = GetParam();
    CKitTestHost host;
    host.Host().SetMidiNodeSetUpResult(c.mMidiNodeResult);
    std::unique_ptr<CKitInstance> instance = host.NewInstance();
    ASSERT_NE(instance, nullptr);
    if (c.mInitEffect) {
        ASSERT_EQ(instance->InitEffect(), 0);
    }
    struct Seen {
        std::string mPart;
        int mTearDowns;
        int mWatchers;
    };
    std::vector<Seen> seen;
    Testbed().mDestroyed = [&](const char* part) {
        seen.push_back({part, host.Host().MidiNodesTornDown(), host.Host().TransportWatchers()});
    };

    instance.reset();
    // The callback refers to the locals seen and host, so it is removed as soon as the destruction
    // is over.
    Testbed() = TestbedProbe{};

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].mPart, "editor");
    EXPECT_EQ(seen[0].mTearDowns, c.mTearDowns);
    EXPECT_EQ(seen[1].mPart, "kernel");
    EXPECT_EQ(seen[1].mWatchers, c.mWatchersAtKernel);
    EXPECT_EQ(host.Host().MidiNodesTornDown(), c.mTearDowns);
    EXPECT_EQ(host.Host().TransportWatchers(), 0);
}

// A refused MIDI node (-20) does not fail InitEffect, but no watcher is attached and there is no
// node to tear down. That leaves the same counts as an instance that was never initialised.
INSTANTIATE_TEST_SUITE_P(
    States, DestructionTest,
    ::testing::Values(DestructionCase{"Initialised", true, 0, 1, 1},
                      DestructionCase{"MidiNodeRefused", true, -20, 0, 0},
                      DestructionCase{"NeverInitialised", false, 0, 0, 0}),
    [](const ::testing::TestParamInfo<DestructionCase>& param) { return param.param.mName; });

// ---- the 'TREL' chunk

TEST_F(PluginShellTest, GetChunkWritesHeaderAndSettingsChunkOfTheReportedSize) {
    // Changes a setting first, so the comparison covers the kernel's present state.
    // SettingsChunk() asks the settings directly and thereby gives the expected payload without
    // going through the shell's framing.
    Kernel()->GetSettings()->SetInt(CTestbedKernel::kGain, 77);
    const std::vector<uint8_t> expected = SettingsChunk();
    int32_t size = 0;
    ASSERT_EQ(mInstance->GetChunkSize(kTrel, &size), 0);
    EXPECT_EQ(size, 56 + int32_t(Kernel()->GetSettings()->ChunkSize()));

    std::vector<uint8_t> record;
    ASSERT_EQ(mInstance->GetChunk(kTrel, &record), 0);
    ASSERT_EQ(record.size(), size_t(size));
    // The record starts with its total size, header included, then 0x30100 at byte 4 and 'VORT' at
    // byte 8; the settings chunk begins at byte 56. A settings chunk of 40 bytes would make a
    // record, and a size field, of 96.
    EXPECT_EQ(ReadInt32(record, 0), size);
    EXPECT_EQ(ReadInt32(record, 4), 0x30100);
    EXPECT_EQ(uint32_t(ReadInt32(record, 8)), FourCharCode("VORT"));
    EXPECT_EQ(std::vector<uint8_t>(record.begin() + 56, record.end()), expected);
    // The kernel must not keep the buffer it built for the chunk once the call is over, neither
    // after the first save nor after a repeated one.
    EXPECT_FALSE(Kernel()->HoldsChunkBuffer());

    std::vector<uint8_t> again;
    ASSERT_EQ(mInstance->GetChunk(kTrel, &again), 0);
    EXPECT_EQ(again, record);
    EXPECT_FALSE(Kernel()->HoldsChunkBuffer());
}

TEST_F(PluginShellTest, ChunkRoundTripsIntoAnotherInstance) {
    // A new instance reads 3 for kGain, as TwoProcessesAreIndependent shows, so a 9 in the other
    // instance can only have come from the record.
    Kernel()->GetSettings()->SetInt(CTestbedKernel::kGain, 9);
    Kernel()->GetSettings()->SetInt(CTestbedKernel::kMode, 2);
    std::vector<uint8_t> record;
    ASSERT_EQ(mInstance->GetChunk(kTrel, &record), 0);

    std::unique_ptr<CKitInstance> other = mHost.NewInstance();
    ASSERT_EQ(other->SetChunk(kTrel, record), 0);
    CKelvoSettings* settings =
        CKitTestHost::ProcessAs<CTestbedPlugin>(*other)->GetKernel()->GetSettings();
    EXPECT_EQ(settings->GetInt(CTestbedKernel::kGain), 9);
    EXPECT_EQ(settings->GetInt(CTestbedKernel::kMode), 2);
}

struct SetChunkCase {
    const char* mName;
    int32_t mSizeField;  // written at offset 0 (0: the record's own size); up to 56: 56 bytes
    bool mGarbleData;    // data the settings parser refuses
    int32_t mResult;
    int mLoads;          // calls that reach the kernel's loader
};
void PrintTo(const SetChunkCase& c, std::ostream* os) { *os << c.mName; }

// Takes the parameter through WithParamInterface because TestWithParam derives from
// ::testing::Test itself and would bring in a second such base beside the fixture's.
class SetChunkTest : public PluginShellTest, public ::testing::WithParamInterface<SetChunkCase> {
};

TEST_P(SetChunkTest, FramingDecidesWhatReachesTheKernel) {
    const SetChunkCase& c = GetParam();
    // Saves the record with the gain at 50 and then sets 5, so the gain tells afterwards what
    // happened: 50 means the record was loaded, 5 that the settings were left alone.
    Kernel()->GetSettings()->SetInt(CTestbedKernel::kGain, 50);
    std::vector<uint8_t> saved;
    ASSERT_EQ(mInstance->GetChunk(kTrel, &saved), 0);
    Kernel()->GetSettings()->SetInt(CTestbedKernel::kGain, 5);

    std::vector<uint8_t> record(saved);
    // Sizes of 56 and below, -1 among them, are tried on a record holding the bare 56-byte header.
    // Only the size field then differs between these cases: 56 is accepted as a record without
    // settings, 55 and -1 are refused.
    if (c.mSizeField != 0 && c.mSizeField <= 56) {
        record.resize(56);
    }
    // Spoils only what follows the header. The framing stays valid, so the record gets as far as
    // the kernel's loader, and the refusal comes from there.
    if (c.mGarbleData) {
        std::memset(record.data() + 56, 0xA5, record.size() - 56);
    }
    // Written last, after the resize, so that 0 in the table stands for the record's final length.
    WriteInt32(&record, 0, c.mSizeField == 0 ? int32_t(record.size()) : c.mSizeField);

    EXPECT_EQ(mInstance->SetChunk(kTrel, record), c.mResult);
    EXPECT_EQ(Kernel()->LoadCalls(), c.mLoads);
    if (c.mResult != 0 || c.mSizeField == 56) {
        EXPECT_EQ(Kernel()->GetSettings()->GetInt(CTestbedKernel::kGain), 5);  // nothing loaded
    } else {
        EXPECT_EQ(Kernel()->GetSettings()->GetInt(CTestbedKernel::kGain), 50);
    }
}

// -7401 alone does not tell who refused the record; the load count does. It is 0 when the framing
// stopped the record and 1 when the loader rejected its data.
INSTANTIATE_TEST_SUITE_P(
    Records, SetChunkTest,
    ::testing::Values(SetChunkCase{"HeaderOnly", 56, false, 0, 0},
                      SetChunkCase{"SizeBelowHeader", 55, false, -7401, 0},
                      SetChunkCase{"NegativeSize", -1, false, -7401, 0},
                      SetChunkCase{"RefusedData", 0, true, -7401, 1},
                      SetChunkCase{"SavedRecord", 0, false, 0, 1}),
    [](const ::testing::TestParamInfo<SetChunkCase>& param) { return param.param.mName; });

TEST_F(PluginShellTest, KitChunksAndUnknownIdsNeverReachTheKernel) {
    ASSERT_EQ(mInstance->InitEffect(), 0);
    const OSType unknown = FourCharCode("abcd");
    for (OSType id : {FourCharCode("elck"), FourCharCode("midi"), unknown}) {
        SCOPED_TRACE(id);
        int32_t size = 0;
        std::vector<uint8_t> record;
        const int32_t expected = id == unknown ? kKitErrUnknownChunk : 0;
        EXPECT_EQ(mInstance->GetChunkSize(id, &size), expected);
        EXPECT_EQ(mInstance->GetChunk(id, &record), expected);
        // When GetChunk has filled in nothing, a record is made by hand. Its 60 bytes exceed the
        // 56-byte header and its size field agrees, so bad framing cannot be what keeps it from
        // the kernel; only the id can.
        if (record.empty()) {
            record.assign(60, 0);
            WriteInt32(&record, 0, 60);
        }
        EXPECT_EQ(mInstance->SetChunk(id, record), expected);
    }
    // The counters run over the whole loop, so a single call for one of the three ids would show
    // here.
    EXPECT_EQ(Kernel()->BuildCalls(), 0);
    EXPECT_EQ(Kernel()->LoadCalls(), 0);
}

TEST_F(PluginShellTest, MasterBypassTravelsInTheKitsControlChunk) {
    ASSERT_EQ(mInstance->InitEffect(), 0);
    ASSERT_EQ(mInstance->SetMasterBypass(true), 0);
    std::vector<uint8_t> controls;
    ASSERT_EQ(mInstance->GetChunk(FourCharCode("elck"), &controls), 0);

    std::unique_ptr<CKitInstance> other = mHost.NewInstance();
    // The receiving instance has to be initialised before SetChunk, since the bypass control the
    // chunk restores does not exist until then.
    ASSERT_EQ(other->InitEffect(), 0);
    ASSERT_EQ(other->SetChunk(FourCharCode("elck"), controls), 0);
    // Checks both the plug-in's own bypass state and the control's value, as restoring one without
    // the other would leave the host's display and the sound at odds.
    EXPECT_TRUE(CKitTestHost::ProcessAs<CTestbedPlugin>(*other)->IsBypassed());
    int32_t value = 0;
    ASSERT_EQ(other->GetControlValue(other->MasterBypassIndex(), &value), 0);
    EXPECT_EQ(value, 1);
}

// ---- effect initialisation and render through the shell's helpers

TEST_F(PluginShellTest, EffectInitialisationAddsMasterBypassAsControlOne) {
    ASSERT_EQ(mInstance->InitEffect(), 0);
    // Control indices start at 1, so the only control is number 1, not 0.
    ASSERT_EQ(mInstance->ControlCount(), 1);
    EXPECT_EQ(mInstance->ControlId(1), FourCharCode("bypa"));
    EXPECT_EQ(mInstance->MasterBypassIndex(), 1);
    auto* control = dynamic_cast<CPluginControl_OnOff*>(Plugin()->GetControl(1));
    ASSERT_NE(control, nullptr);
    // One string carries all the names, separated by newlines and running from the longest to the
    // shortest.
    EXPECT_EQ(control->GetNames(), "Master Bypass\nMastrByp\nMByp\nByp");
    EXPECT_EQ(control->GetDefaultValue(), 0);
    EXPECT_TRUE(control->IsAutomatable());
    EXPECT_EQ(control->GetOnText(), kKitDefaultOnText);
    EXPECT_EQ(control->GetOffText(), kKitDefaultOffText);
    EXPECT_EQ(Editor()->Refreshes(), 1);
}

struct HostValuesCase {
    const char* mName;
    int32_t mSampleRate;
    bool mContext;
    int32_t mBlockSize;
    long mKernelRate;
    long mKernelBlock;
};
void PrintTo(const HostValuesCase& c, std::ostream* os) { *os << c.mName; }

class HostValuesTest : public PluginShellTest,
                       public ::testing::WithParamInterface<HostValuesCase> {};

TEST_P(HostValuesTest, MissingValuesBecomeTheDefaults) {
    const HostValuesCase& c = GetParam();
    // The host's values must be set before InitEffect, which hands them to the kernel.
    mHost.Host().SetSampleRate(c.mSampleRate);
    if (c.mContext) {
        mHost.Host().SetBlockSize(c.mBlockSize);
    } else {
        mHost.Host().RemoveProcessingContext();
    }
    ASSERT_EQ(mInstance->InitEffect(), 0);
    EXPECT_EQ(Kernel()->SampleRate(), c.mKernelRate);
    EXPECT_EQ(Kernel()->BlockSize(), c.mKernelBlock);
    // The default goes to the kernel alone. With RateZero the kernel gets 44100 while the process
    // group still holds the 0 that the host reported.
    EXPECT_EQ(Plugin()->GetProcessGroup()->GetSampleRate(), c.mSampleRate);  // as reported
}

// Each value is replaced on its own: a zero rate leaves the block size of 128 as it is, and a zero
// block size leaves the rate of 96000. A missing processing context counts like a zero block size
// and gives 512.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostValuesTest,
    ::testing::Values(HostValuesCase{"Reported", 48000, true, 256, 48000, 256},
                      HostValuesCase{"RateZero", 0, true, 128, 44100, 128},
                      HostValuesCase{"BlockZero", 96000, true, 0, 96000, 512},
                      HostValuesCase{"NoContext", 44100, false, 0, 44100, 512}),
    [](const ::testing::TestParamInfo<HostValuesCase>& param) { return param.param.mName; });

struct TransportCase {
    const char* mName;
    int32_t mMidiNodeResult;
    int32_t mMidiVersion;
    bool mHostPlaying;
    bool mWatcher;
    bool mSeenPlaying;
};
void PrintTo(const TransportCase& c, std::ostream* os) { *os << c.mName; }

class TransportTest : public PluginShellTest,
                      public ::testing::WithParamInterface<TransportCase> {};

// Separates having a watcher from getting an answer through it: the first is checked after
// InitEffect, the second after a render, through LastHostPlaying.
TEST_P(TransportTest, WatcherAnswersOnlyWhenItCan) {
    const TransportCase& c = GetParam();
    mHost.Host().SetMidiNodeSetUpResult(c.mMidiNodeResult);
    mHost.Host().SetMidiInterfaceVersion(c.mMidiVersion);
    mHost.Host().SetTransportPlaying(c.mHostPlaying);
    ASSERT_EQ(mInstance->InitEffect(), 0);
    EXPECT_EQ(Plugin()->Watcher() != nullptr, c.mWatcher);
    float in[4] = {1, 2, 3, 4};
    float out[4] = {};
    mInstance->Render(in, out, 4);
    EXPECT_EQ(Plugin()->LastHostPlaying(), c.mSeenPlaying);
}

// The host is playing in both of the last two cases, yet the plug-in sees it stopped. With
// interface version 1 the watcher exists but gives no playing state; with the node refused there
// is no watcher to ask.
INSTANTIATE_TEST_SUITE_P(
    Hosts, TransportTest,
    ::testing::Values(TransportCase{"Playing", 0, 2, true, true, true},
                      TransportCase{"Stopped", 0, 2, false, true, false},
                      TransportCase{"OldMidiInterface", 0, 1, true, true, false},
                      TransportCase{"MidiNodeRefused", -20, 2, true, false, false}),
    [](const ::testing::TestParamInfo<TransportCase>& param) { return param.param.mName; });

TEST_F(PluginShellTest, SecondEffectInitialisationReplacesTheWatcherAndKeepsTheControl) {
    ASSERT_EQ(mInstance->InitEffect(), 0);
    // Bypass is switched on between the two initialisations, so a control that was created anew or
    // put back to its default of 0 would show.
    ASSERT_EQ(mInstance->SetMasterBypass(true), 0);
    ASSERT_EQ(mInstance->InitEffect(), 0);
    EXPECT_EQ(mInstance->ControlCount(), 1);
    EXPECT_EQ(mInstance->MasterBypassIndex(), 1);
    EXPECT_TRUE(Plugin()->IsBypassed());
    // One watcher, not two: the first must have been detached when the second took its place.
    EXPECT_EQ(mHost.Host().TransportWatchers(), 1);
    EXPECT_EQ(mHost.Host().MidiNodesSetUp(), 1);  // the node stays set up
}

TEST_F(PluginShellTest, RenderWithoutInputChannelIsSilentAndBypassPassesThrough) {
    ASSERT_EQ(mInstance->InitEffect(), 0);
    float in[3] = {0.5f, -1.0f, 0.25f};
    // Starts from 9 so that silence has to be written; output left untouched would not pass for
    // zeros.
    float out[3] = {9, 9, 9};
    mInstance->Render(nullptr, out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0, 0, 0}));
    mInstance->Render(in, out, 3);
    // Without bypass the test plug-in halves its input, 0.5 to 0.25. These values are exact in
    // binary, which is why the floats can be compared for equality.
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.25f, -0.5f, 0.125f}));
    ASSERT_EQ(mInstance->SetMasterBypass(true), 0);
    mInstance->Render(in, out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>(in, in + 3)));
}

// ---- view port, view rectangle, host view

TEST_F(PluginShellTest, BeforeCreateViewOnlyTheKitDefaultsRun) {
    CPort port;
    mInstance->SetViewPort(port.Get());
    // Four different values, which must come back unchanged: without a view, neither zeros nor the
    // editor's size may be written.
    Rect rect{1, 2, 3, 4};
    mInstance->GetViewRect(&rect);
    EXPECT_EQ(Editor()->Opens(), 0);
    EXPECT_EQ(Editor()->Closes(), 0);
    EXPECT_EQ(rect.top, 1);
    EXPECT_EQ(rect.left, 2);
    EXPECT_EQ(rect.bottom, 3);
    EXPECT_EQ(rect.right, 4);
}

TEST_F(PluginShellTest, SetViewPortClosesBeforeEveryOpen) {
    ASSERT_EQ(mInstance->CreateView(), 0);
    CPort first;
    CPort second;
    mInstance->SetViewPort(first.Get());
    EXPECT_TRUE(Editor()->IsOpen());
    EXPECT_EQ(Editor()->Window(), first.Window());
    mInstance->SetViewPort(second.Get());
    // The second port brings the count to two opens and one close, so the editor was closed in
    // between. OpensWhileOpen would catch an open that came before its close even where the totals
    // agree.
    EXPECT_EQ(Editor()->Opens(), 2);
    EXPECT_EQ(Editor()->Closes(), 1);
    EXPECT_EQ(Editor()->OpensWhileOpen(), 0);
    EXPECT_EQ(Editor()->Window(), second.Window());

    mInstance->SetViewPort(nullptr);
    EXPECT_FALSE(Editor()->IsOpen());
    EXPECT_EQ(Editor()->Opens(), 2);
    mInstance->SetViewPort(nullptr);
    EXPECT_FALSE(Editor()->IsOpen());
    // Two closes in all: the first null port closed the window, and the second found nothing open
    // and added none.
    EXPECT_EQ(Editor()->Closes(), 2);

    mInstance->Idle();  // the editor's idle runs with the window closed as well
    EXPECT_EQ(Editor()->Idles(), 1);
}

struct ViewRectCase {
    ERect mEditor;
    Rect mReported;
};
// The suite below passes no name generator, so its cases are merely numbered and this text is what
// tells them apart in a failure.
void PrintTo(const ViewRectCase& c, std::ostream* os) {
    *os << c.mEditor.top << "," << c.mEditor.left << "," << c.mEditor.bottom << ","
        << c.mEditor.right;
}

class ViewRectTest : public PluginShellTest, public ::testing::WithParamInterface<ViewRectCase> {
};

// The editor's rectangle may lie anywhere; the host gets its height and width with the top left
// corner moved to 0, 0. For {-5, -8, 5, 8} the bottom is 5 - (-5) = 10 and the right 8 - (-8) =
// 16.
TEST_P(ViewRectTest, HostSeesTheEditorSizeAtTheOrigin) {
    const ViewRectCase& c = GetParam();
    Editor()->SetEditorRect(c.mEditor);
    ASSERT_EQ(mInstance->CreateView(), 0);
    // Starts at -1 on all sides so that the zeros expected for the origin and for the empty editor
    // must really be written.
    Rect rect{-1, -1, -1, -1};
    mInstance->GetViewRect(&rect);
    EXPECT_EQ(rect.top, c.mReported.top);
    EXPECT_EQ(rect.left, c.mReported.left);
    EXPECT_EQ(rect.bottom, c.mReported.bottom);
    EXPECT_EQ(rect.right, c.mReported.right);

    CPort port;
    mInstance->SetViewPort(port.Get());
    const Rect& view = Plugin()->GetView()->GetRect();
    EXPECT_EQ(view.bottom, c.mReported.bottom);
    EXPECT_EQ(view.right, c.mReported.right);
}

INSTANTIATE_TEST_SUITE_P(Rects, ViewRectTest,
                         ::testing::Values(ViewRectCase{{10, 20, 110, 220}, {0, 0, 100, 200}},
                                           ViewRectCase{{0, 0, 0, 0}, {0, 0, 0, 0}},
                                           ViewRectCase{{-5, -8, 5, 8}, {0, 0, 10, 16}}));

TEST_F(PluginShellTest, HostViewDrawsThroughTheEditorAndTakesClicksInside) {
    ASSERT_EQ(mInstance->CreateView(), 0);
    EXPECT_NE(dynamic_cast<CustomUIView*>(Plugin()->GetView()), nullptr);
    Rect rect{};
    mInstance->GetViewRect(&rect);  // the view takes the editor's size, 100 x 200

    mInstance->DrawView(Rect{5, 6, 50, 60});
    EXPECT_EQ(Editor()->Draws(), 1);  // the background adds no drawing of its own
    EXPECT_EQ(Editor()->LastDraw().top, 5);
    EXPECT_EQ(Editor()->LastDraw().left, 6);
    EXPECT_EQ(Editor()->LastDraw().bottom, 50);
    EXPECT_EQ(Editor()->LastDraw().right, 60);

    // The vertical position comes first. In a view 100 high and 200 wide, 50, 150 lies inside,
    // whereas 100, 150 does not, because the last row is 99.
    EXPECT_EQ(mInstance->Click(50, 150), 1);
    EXPECT_EQ(mInstance->Click(100, 150), 0);  // bottom edge lies outside
    EXPECT_EQ(mInstance->Click(-1, 10), 0);
}

TEST_F(PluginShellTest, DestroyingTheHostViewClosesAnOpenEditorOnly) {
    ASSERT_EQ(mInstance->CreateView(), 0);
    CPort port;
    mInstance->SetViewPort(port.Get());
    ASSERT_TRUE(Editor()->IsOpen());
    // Releases the view while the window is still open, with no null port set beforehand, so the
    // close has to come from the view's destruction. The editor belongs to the plug-in and can
    // still be asked afterwards.
    mInstance->ReleaseView();
    EXPECT_FALSE(Editor()->IsOpen());
    EXPECT_EQ(Editor()->Closes(), 1);

    // The second view never gets a port, so the editor stays closed and both counts must keep
    // their values.
    ASSERT_EQ(mInstance->CreateView(), 0);
    mInstance->ReleaseView();  // closed already: nothing changes
    EXPECT_EQ(Editor()->Closes(), 1);
    EXPECT_EQ(Editor()->Opens(), 1);
}

// ---- group registration

TEST(StemFormatTest, ChannelCountsMapToTheKitsFormats) {
    // The format is not simply the channel count less one: that holds up to 4 channels, but 5
    // gives 5, 7 gives 8 and 8 gives 10. Counts outside 1 to 8, tried here with 0, 9 and -1, give
    // -1.
    const struct {
        int mChannels;
        int32_t mFormat;
    } cases[] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 5},
                 {6, 6},  {7, 8}, {8, 10}, {9, -1}, {-1, -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(RTASPlugInGroup::StemFormatForChannels(c.mChannels), c.mFormat)
            << c.mChannels << " channels";
    }
}

}  // namespace
