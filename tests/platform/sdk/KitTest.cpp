// The kit on its own: entry-point results, the chunk record and the kit's own chunks, the
// control list, the MIDI node and the host-transport watcher, the render dispatch.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "sdk/KitSDK.h"
#include "sdk/host/CKitTestHost.h"

namespace {

constexpr OSType kElck = FourCharCode("elck");
constexpr OSType kMidi = FourCharCode("midi");
constexpr OSType kNote = FourCharCode("note");

// Copies the bytes out, so the offset needs no alignment. The value is read in the machine's own
// byte order, and the caller must make sure that offset + 4 lies within the vector.
int32_t ReadInt32(const std::vector<uint8_t>& bytes, size_t offset) {
    int32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

void WriteInt32(std::vector<uint8_t>* bytes, size_t offset, int32_t value) {
    std::memcpy(bytes->data() + offset, &value, sizeof value);
}

// A process with two controls, one chunk of its own ('note', 4 data bytes) and a render that
// throws on request.
class CProbeProcess : public CEffectProcessMIDI, public CEffectProcessRTAS {
public:
    // Controls are numbered from 1 in the order they are added, so 'bypa' is 1 and 'gain' is 2.
    // The bypass index is declared after its control is added, because an index without a control
    // is ignored.
    CProbeProcess() {
        AddControl(new CPluginControl_OnOff(FourCharCode("bypa"), "Bypass\nByp", false, true));
        AddControl(new CPluginControl(FourCharCode("gain"), "Gain", -10, 10, 2, true));
        DefineMasterBypassControlIndex(1);
        DefineChunk(kNote, "Note", 7);
    }

    // 60 is the 56-byte record header plus the 4 bytes of mNote. Other ids go on to the base
    // class, which serves the kit's own chunks, such as the control list.
    int32_t GetChunkSize(OSType id, int32_t* size) override {
        if (id != kNote) return CEffectProcessMIDI::GetChunkSize(id, size);
        *size = 60;
        return 0;
    }
    // Writes the size and the data only. The other header fields are left to the kit, which the
    // header test relies on.
    int32_t GetChunk(OSType id, KitChunk* chunk) override {
        if (id != kNote) return CEffectProcessMIDI::GetChunk(id, chunk);
        chunk->mSize = 60;
        std::memcpy(chunk->Data(), &mNote, 4);
        return 0;
    }
    // The counter separates a record that was refused before it got here from one that was loaded.
    int32_t SetChunk(OSType id, KitChunk* chunk) override {
        if (id != kNote) return CEffectProcessMIDI::SetChunk(id, chunk);
        ++mNoteLoads;
        std::memcpy(&mNote, chunk->Data(), 4);
        return 0;
    }
    // Throws before any output is written, so zeros in the output after a throw must come from the
    // kit's dispatch.
    void Render(float** inputs, float** outputs, long frames) override {
        if (mThrow) throw std::runtime_error("render");
        CEffectProcessRTAS::Render(inputs, outputs, frames);
    }
    // Keeps the value as it was passed in, before the base class fits it to the control's range.
    int ControlValueChanged(long index, long value) override {
        mLastChange = value;
        return CEffectProcessRTAS::ControlValueChanged(index, value);
    }

    int32_t mNote = 0x01020304;
    int mNoteLoads = 0;
    bool mThrow = false;
    // Lies outside the values the tests send, so a change call that never came can be told from
    // one that did.
    long mLastChange = -100;
};

CEffectProcess* NewProbeProcess() { return new CProbeProcess; }
CEffectProcess* NewFailingProcess() { throw CDAEError(-4321); }

// Groups that fail in each way the entry point must tell apart.
enum class GroupMode { kGood, kDaeError, kPositiveDaeError, kBadAlloc, kOther, kInFactory };
// Read while KitOpenPlugIn runs the factory and CreateEffectTypes, so it has to be set before the
// open. It must be back at kGood afterwards, since the KitTest fixture opens the same group and
// needs it to work.
GroupMode gMode = GroupMode::kGood;

class CProbeGroup : public CEffectGroup {
public:
    int32_t CreateEffectTypes() override {
        // The two modes that reach the default are kGood and kInFactory, and the latter has
        // already thrown in NewProbeGroup, before a group existed.
        switch (gMode) {
            case GroupMode::kDaeError: throw CDAEError(-1234);
            case GroupMode::kPositiveDaeError: throw CDAEError(5);
            case GroupMode::kBadAlloc: throw std::bad_alloc();
            case GroupMode::kOther: throw std::runtime_error("types");
            default: break;
        }
        // The order of the AddEffectType calls gives the indexes the host uses: 0 is the type that
        // works, 1 the one whose process factory throws.
        auto* type = new CEffectTypeRTAS(FourCharCode("jcaa"), FourCharCode("prob"), 0x2000);
        type->SetTypeName("Probe");
        type->SetTypeProperty(6);
        type->DefineStemFormats(0, 1, 0);
        type->AddGestalt(8);
        type->SetProcessFactory(&NewProbeProcess);
        AddEffectType(type);
        auto* failing = new CEffectTypeRTAS(FourCharCode("jcab"), FourCharCode("fail"), 1);
        failing->SetProcessFactory(&NewFailingProcess);
        return AddEffectType(failing);
    }
};

// In kInFactory mode the exception comes before there is a group, so this covers a failure with
// nothing yet to register.
CEffectGroup* NewProbeGroup() {
    if (gMode == GroupMode::kInFactory) throw std::bad_alloc();
    auto* group = new CProbeGroup;
    group->SetManufacturer("Harrow Vale", FourCharCode("VORT"));
    group->SetPlugIn("Probe", 0x30100);
    group->AddGestalt(14);
    return group;
}

CEffectGroup* NewNullGroup() { return nullptr; }

struct OpenCase {
    const char* mName;
    CEffectGroup* (*mFactory)();
    GroupMode mMode;
    int32_t mResult;
};
// GoogleTest finds this by name and prints the case name in place of the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.mName; }

class KitOpenTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(KitOpenTest, EntryPointResults) {
    const OpenCase& c = GetParam();
    gMode = c.mMode;
    CKitHostBehaviour host;
    // Starts as a non-null value that is never dereferenced, so a null after a failed open shows
    // that the entry point cleared the pointer itself.
    CKitPlugInInterface* plugIn = reinterpret_cast<CKitPlugInInterface*>(1);
    EXPECT_EQ(KitOpenPlugIn(c.mFactory, "/tmp/Probe.bundle", &host, &plugIn), c.mResult);
    // Reset before the checks, because a failing ASSERT leaves the test at once and would carry
    // the mode into the next test.
    gMode = GroupMode::kGood;
    if (c.mResult == 0) {
        ASSERT_NE(plugIn, nullptr);
        ASSERT_NE(KitGetProcessGroup(), nullptr);
        EXPECT_EQ(KitGetProcessGroup()->GetBundlePath(), "/tmp/Probe.bundle");
        EXPECT_EQ(KitGetProcessGroup()->GetHost(), &host);
    } else {
        EXPECT_EQ(plugIn, nullptr);
        EXPECT_EQ(KitGetProcessGroup(), nullptr);  // a failed registration keeps nothing
    }
    // Closing succeeds after a failed open as well as after a good one, and leaves no group, so
    // the next case can open again.
    EXPECT_EQ(KitClosePlugIn(), 0);
    EXPECT_EQ(KitGetProcessGroup(), nullptr);
}

// A negative CDAEError code reaches the caller unchanged, so -1234 stays -1234. A code that is not
// negative, such as 5, would not read as an error and becomes -7401, as do the other exceptions
// tried here. A factory that returns null has a result of its own, -7003.
INSTANTIATE_TEST_SUITE_P(
    Groups, KitOpenTest,
    ::testing::Values(OpenCase{"Good", &NewProbeGroup, GroupMode::kGood, 0},
                      OpenCase{"NullGroup", &NewNullGroup, GroupMode::kGood, -7003},
                      OpenCase{"DaeError", &NewProbeGroup, GroupMode::kDaeError, -1234},
                      OpenCase{"DaeErrorNotNegative", &NewProbeGroup,
                               GroupMode::kPositiveDaeError, -7401},
                      OpenCase{"OutOfMemory", &NewProbeGroup, GroupMode::kBadAlloc, -7401},
                      OpenCase{"OtherException", &NewProbeGroup, GroupMode::kOther, -7401},
                      OpenCase{"FactoryThrows", &NewProbeGroup, GroupMode::kInFactory, -7401}),
    [](const ::testing::TestParamInfo<OpenCase>& param) { return param.param.mName; });

// Opens the good probe group through the test host and makes one instance of type 0 for each test,
// so the tests start with default control values and no MIDI node.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(mHost.OpenResult(), 0);
        mInstance = mHost.NewInstance(0);
        ASSERT_NE(mInstance, nullptr);
    }
    // The cast holds because type 0's factory makes a CProbeProcess. The pointer belongs to the
    // instance and must not outlive it.
    CProbeProcess* Probe() { return CKitTestHost::ProcessAs<CProbeProcess>(*mInstance); }

    // Declared before mInstance, so members are destroyed in the order the kit needs: first the
    // instance, then the host it came from.
    CKitTestHost mHost{&NewProbeGroup};
    std::unique_ptr<CKitInstance> mInstance;
};

TEST_F(KitTest, RegistrationCopiesTheGroupInOrder) {
    const KitRegistration* r = mHost.Registration();
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->mManufacturerName, "Harrow Vale");
    EXPECT_EQ(r->mManufacturerCode, FourCharCode("VORT"));
    EXPECT_STREQ(r->mPlugInName, "Probe");
    EXPECT_EQ(r->mVersion, 0x30100);
    ASSERT_EQ(r->mGestaltCount, 1);
    EXPECT_EQ(r->mGestalts[0], 14);
    ASSERT_EQ(r->mTypeCount, 2);
    const KitEffectTypeInfo& type = r->mTypes[0];
    EXPECT_EQ(type.mTypeId, FourCharCode("jcaa"));
    EXPECT_EQ(type.mProductId, FourCharCode("prob"));
    EXPECT_EQ(type.mCategory, 0x2000);
    EXPECT_STREQ(type.mName, "Probe");
    EXPECT_EQ(type.mProperty, 6);
    EXPECT_EQ(type.mInputStemFormat, 0);
    EXPECT_EQ(type.mOutputStemFormat, 1);
    // The stem-format call adds its gestalt before those added after it.
    EXPECT_EQ(std::vector<int32_t>(type.mGestalts, type.mGestalts + type.mGestaltCount),
              (std::vector<int32_t>{29, 8}));
}

TEST_F(KitTest, ASecondOpenIsRefusedAndKeepsTheOpenGroup) {
    // The fixture already holds the one group a process can have. The refused open must leave that
    // group and its host in place, and must not hand out the interface of the open one.
    CEffectGroup* open = KitGetProcessGroup();
    CKitHostBehaviour other;
    CKitPlugInInterface* plugIn = nullptr;
    EXPECT_EQ(KitOpenPlugIn(&NewProbeGroup, "", &other, &plugIn), -7401);
    EXPECT_EQ(plugIn, nullptr);
    EXPECT_EQ(KitGetProcessGroup(), open);
    EXPECT_EQ(open->GetHost(), &mHost.Host());
}

// Type 1's factory throws CDAEError(-4321), which gives a null instance and leaves the code in
// LastError. There are two types, so index 2 is just past the end and gives the general error
// -7401.
TEST_F(KitTest, FactoryErrorsReachTheHost) {
    EXPECT_EQ(mHost.NewInstance(1), nullptr);
    EXPECT_EQ(mHost.LastError(), -4321);
    EXPECT_EQ(mHost.NewInstance(2), nullptr);  // no such type
    EXPECT_EQ(mHost.LastError(), -7401);
}

// Only the size and the data at offset 56 come from the process. The kit fills in the rest: the
// plug-in version at 4, the manufacturer at 8, the product at 12, the type at 16, the chunk id at
// 20, then the 7 and the name given to DefineChunk at 24 and 28.
TEST_F(KitTest, KitFillsTheHeaderWhenTheHostReadsAChunk) {
    std::vector<uint8_t> record;
    ASSERT_EQ(mInstance->GetChunk(kNote, &record), 0);
    ASSERT_EQ(record.size(), 60u);
    EXPECT_EQ(ReadInt32(record, 0), 60);
    EXPECT_EQ(ReadInt32(record, 4), 0x30100);
    EXPECT_EQ(uint32_t(ReadInt32(record, 8)), FourCharCode("VORT"));
    EXPECT_EQ(uint32_t(ReadInt32(record, 12)), FourCharCode("prob"));
    EXPECT_EQ(uint32_t(ReadInt32(record, 16)), FourCharCode("jcaa"));
    EXPECT_EQ(uint32_t(ReadInt32(record, 20)), kNote);
    EXPECT_EQ(ReadInt32(record, 24), 7);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 28), "Note");
    EXPECT_EQ(ReadInt32(record, 56), 0x01020304);
}

// The size in the first four bytes is compared with the bytes really handed over before the
// process sees the record: 61 against 60 is refused. The 40-byte record cannot even hold the
// 56-byte header. mNoteLoads staying at 0 shows that neither reached SetChunk of the process.
TEST_F(KitTest, ARecordLongerThanWhatTheHostHoldsIsRefused) {
    std::vector<uint8_t> record;
    ASSERT_EQ(mInstance->GetChunk(kNote, &record), 0);
    WriteInt32(&record, 0, 61);  // one byte more than given
    EXPECT_EQ(mInstance->SetChunk(kNote, record), -7401);
    std::vector<uint8_t> shortRecord(40, 0);
    EXPECT_EQ(mInstance->SetChunk(kNote, shortRecord), -7401);
    EXPECT_EQ(Probe()->mNoteLoads, 0);
    WriteInt32(&record, 0, 60);
    EXPECT_EQ(mInstance->SetChunk(kNote, record), 0);
    EXPECT_EQ(Probe()->mNoteLoads, 1);
}

TEST_F(KitTest, ControlChunkRestoresKnownControlsAndRefusesBadCounts) {
    ASSERT_EQ(mInstance->SetControlValue(2, 7), 0);
    ASSERT_EQ(mInstance->SetControlValue(1, 1), 0);
    std::vector<uint8_t> record;
    ASSERT_EQ(mInstance->GetChunk(kElck, &record), 0);
    // The header takes 56 bytes and the count 4, then each control has 8: a 4-byte id followed by
    // its 4-byte value. Two controls make 76 bytes, in list order.
    ASSERT_EQ(record.size(), 56u + 4 + 2 * 8);
    EXPECT_EQ(ReadInt32(record, 56), 2);
    EXPECT_EQ(uint32_t(ReadInt32(record, 60)), FourCharCode("bypa"));
    EXPECT_EQ(ReadInt32(record, 64), 1);
    EXPECT_EQ(uint32_t(ReadInt32(record, 68)), FourCharCode("gain"));
    EXPECT_EQ(ReadInt32(record, 72), 7);

    // Moves 'gain' away from the stored 7, so that a bad record applied even in part would show
    // when the value is read back.
    ASSERT_EQ(mInstance->SetControlValue(2, -3), 0);
    std::vector<uint8_t> bad(record);
    // Three entries need 4 + 3 * 8 = 28 bytes after the header, and the record has only 20 there.
    WriteInt32(&bad, 56, 3);  // more entries than the record holds
    EXPECT_EQ(mInstance->SetChunk(kElck, bad), kKitErrBadChunk);
    WriteInt32(&bad, 56, -1);
    EXPECT_EQ(mInstance->SetChunk(kElck, bad), kKitErrBadChunk);
    int32_t value = 0;
    ASSERT_EQ(mInstance->GetControlValue(2, &value), 0);
    EXPECT_EQ(value, -3);

    // The first entry now matches no control. The entry behind it must still load, so 'gain' goes
    // from -3 back to 7.
    WriteInt32(&record, 60, int32_t(FourCharCode("none")));  // unknown controls are skipped
    ASSERT_EQ(mInstance->SetChunk(kElck, record), 0);
    ASSERT_EQ(mInstance->GetControlValue(2, &value), 0);
    EXPECT_EQ(value, 7);
}

TEST_F(KitTest, MidiChunkKeepsTheConnection) {
    mHost.Host().SetMidiNodeSetUpResult(0);
    ASSERT_EQ(Probe()->ConnectMidiNode(FourCharCode("src1")), -7401);  // no node yet
    ASSERT_EQ(Probe()->SetUpMidiNode(), 0);
    ASSERT_EQ(Probe()->ConnectMidiNode(FourCharCode("src1")), 0);
    std::vector<uint8_t> record;
    ASSERT_EQ(mInstance->GetChunk(kMidi, &record), 0);
    ASSERT_EQ(record.size(), 60u);
    // Offset 24 is the same header field that holds 7 in the note chunk; the kit's MIDI chunk has
    // its own value there.
    EXPECT_EQ(ReadInt32(record, 24), -152);

    // Drops the connection first, so that 'src1' can come back only from the record. The node
    // itself stays set up, which is why the later teardown reaches the host and is counted.
    Probe()->DisconnectMidiNode();
    ASSERT_EQ(mInstance->SetChunk(kMidi, record), 0);
    EXPECT_EQ(Probe()->GetMidiNodeConnection(), FourCharCode("src1"));
    Probe()->TearDownMidiNode();
    EXPECT_EQ(mHost.Host().MidiNodesTornDown(), 1);
}

TEST_F(KitTest, ControlListNumbersFromOneAndClampsStoredValues) {
    CProbeProcess* p = Probe();
    EXPECT_EQ(p->GetNumControls(), 2);
    EXPECT_EQ(p->FindControl(FourCharCode("gain")), 2);
    // Zero can mean "not found" because numbering starts at 1. For the same reason GetControl
    // gives null for 0, and for 3, one past the last.
    EXPECT_EQ(p->FindControl(FourCharCode("none")), 0);
    EXPECT_EQ(p->GetControl(0), nullptr);
    EXPECT_EQ(p->GetControl(3), nullptr);
    p->DefineMasterBypassControlIndex(5);  // no such control: the declaration stays
    EXPECT_EQ(p->GetMasterBypassControlIndex(), 1);

    // The host's value reaches ControlValueChanged unchanged; the control keeps its range.
    EXPECT_EQ(mInstance->SetControlValue(1, -1), 0);
    EXPECT_EQ(p->mLastChange, -1);
    // The on/off control runs from 0 to 1, so -1 is stored as 0. In the same way 99 is stored as
    // 10, the top of the range of 'gain'.
    EXPECT_EQ(p->GetControl(1)->GetValue(), 0);
    EXPECT_EQ(mInstance->SetControlValue(2, 99), 0);
    EXPECT_EQ(p->GetControl(2)->GetValue(), 10);
    // An index without a control is refused with the same code on the host's path and in a direct
    // call to the process.
    EXPECT_EQ(mInstance->SetControlValue(3, 1), kKitErrBadControl);
    EXPECT_EQ(p->ControlValueChanged(9, 1), kKitErrBadControl);
}

// One string holds the name's variants, separated by line breaks and picked by index. An index
// past the last one gives the last, so 9 yields "Byp" just as 3 does.
TEST(KitControlTest, OnOffNamesAndTexts) {
    CPluginControl_OnOff control(FourCharCode("bypa"), "Master Bypass\nMastrByp\nMByp\nByp",
                                 true, true);
    EXPECT_EQ(control.GetName(0), "Master Bypass");
    EXPECT_EQ(control.GetName(2), "MByp");
    EXPECT_EQ(control.GetName(3), "Byp");
    EXPECT_EQ(control.GetName(9), "Byp");
    EXPECT_EQ(control.GetDefaultValue(), 1);
    EXPECT_EQ(control.GetValue(), 1);
    EXPECT_EQ(control.GetValueString(1), "on");
    EXPECT_EQ(control.GetValueString(0), "off");
    CPluginControl_OnOff custom(FourCharCode("solo"), "Solo", false, false, "yes", "no");
    // A value below the range reads as the off text.
    EXPECT_EQ(custom.GetValueString(-5), "no");
    EXPECT_FALSE(custom.IsAutomatable());
}

// mAnswer is what the output argument must hold after the call, also when mResult is an error.
struct WatcherCase {
    int32_t mVersion;
    bool mPlaying;
    int32_t mResult;
    bool mAnswer;
};

TEST_F(KitTest, TransportWatcherNeedsMidiInterfaceVersionTwo) {
    // Below version 2 the call fails with -9145 and answers false although the host is playing.
    // From 2 on, the answer follows the transport.
    const WatcherCase cases[] = {
        {1, true, -9145, false}, {0, true, -9145, false}, {2, true, 0, true},
        {2, false, 0, false},    {3, true, 0, true},
    };
    // One watcher serves all the rows. Its result changes with the version set on the host, so the
    // version is looked at when IsPlaying is called and not fixed when the watcher is made.
    CHostTransportWatcher watcher(Probe()->GetHostMidiInterface());
    EXPECT_EQ(mHost.Host().TransportWatchers(), 1);
    for (const WatcherCase& c : cases) {
        mHost.Host().SetMidiInterfaceVersion(c.mVersion);
        mHost.Host().SetTransportPlaying(c.mPlaying);
        // Starts as the opposite of the expected answer, so a call that leaves it untouched fails,
        // on the error rows too.
        bool playing = !c.mAnswer;
        EXPECT_EQ(watcher.IsPlaying(&playing), c.mResult) << "version " << c.mVersion;
        EXPECT_EQ(playing, c.mAnswer) << "version " << c.mVersion;
    }
    // An interface with no host behind it can still be given a watcher. The question then fails
    // with -7401, and the answer is written as false.
    CHostMidiInterface none(nullptr);
    CHostTransportWatcher orphan(&none);
    bool playing = true;
    EXPECT_EQ(orphan.IsPlaying(&playing), -7401);
    EXPECT_FALSE(playing);
}

TEST_F(KitTest, MidiNodeFollowsTheHostsAnswer) {
    // The host's error code passes through unchanged and the node counts as not set up, so a later
    // attempt is allowed and can succeed.
    mHost.Host().SetMidiNodeSetUpResult(-20);
    EXPECT_EQ(Probe()->SetUpMidiNode(), -20);
    EXPECT_FALSE(Probe()->IsMidiNodeSetUp());
    Probe()->TearDownMidiNode();  // not set up: the host hears nothing
    EXPECT_EQ(mHost.Host().MidiNodesTornDown(), 0);

    mHost.Host().SetMidiNodeSetUpResult(0);
    EXPECT_EQ(Probe()->SetUpMidiNode(), 0);
    // A repeated set-up succeeds without making another node: the host's count stays at 1.
    EXPECT_EQ(Probe()->SetUpMidiNode(), 0);
    EXPECT_EQ(mHost.Host().MidiNodesSetUp(), 1);
    EXPECT_TRUE(Probe()->IsMidiNodeSetUp());
}

TEST_F(KitTest, ProcessGroupAndContextReportTheHost) {
    mHost.Host().SetSampleRate(0);
    // A rate of 0 is passed on as it is, with no default put in its place, so code that divides by
    // the rate has to check it.
    EXPECT_EQ(Probe()->GetProcessGroup()->GetSampleRate(), 0);
    mHost.Host().SetSampleRate(48000);
    EXPECT_EQ(Probe()->GetProcessGroup()->GetSampleRate(), 48000);
    mHost.Host().SetBlockSize(64);
    ASSERT_NE(Probe()->GetProcessingContext(), nullptr);
    EXPECT_EQ(Probe()->GetProcessingContext()->GetBlockSize(), 64);
    // The context can go away while the process lives. Callers have to test the pointer for null
    // each time they ask for it.
    mHost.Host().RemoveProcessingContext();
    EXPECT_EQ(Probe()->GetProcessingContext(), nullptr);
}

TEST_F(KitTest, RenderDispatchCopiesSilencesAndSwallowsExceptions) {
    const float in[4] = {1, 2, 3, 4};
    float out[4] = {7, 7, 7, 7};
    mInstance->Render(in, out, 4);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 2, 3, 4}));
    // Without input the block is silence. The output still holds 1 to 4 from the pass before, so
    // the zeros show that it was really overwritten.
    mInstance->Render(nullptr, out, 4);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0}));
    Probe()->mThrow = true;
    // Refilled with 7, because the zeros of the silent pass would otherwise hide a dispatch that
    // leaves the output alone after an exception.
    std::fill(out, out + 4, 7.0f);
    mInstance->Render(in, out, 4);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0, 0, 0, 0}));
    mInstance->Render(in, out, 0);  // an empty block is fine
}

TEST_F(KitTest, WithoutAViewTheHostCallsChangeNothing) {
    EXPECT_EQ(mInstance->CreateView(), -7401);  // the kit's default makes no view
    EXPECT_FALSE(mInstance->HasView());
    Rect rect{1, 2, 3, 4};
    mInstance->GetViewRect(&rect);
    // Bottom is the third field of Rect, after top and left, so 3 means the rectangle was left as
    // it was.
    EXPECT_EQ(rect.bottom, 3);
    EXPECT_EQ(mInstance->Click(1, 1), 0);
    // Starts at -1, so the 0 below must have been written by the call.
    int32_t latency = -1;
    EXPECT_EQ(mInstance->GetLatency(&latency), 0);
    EXPECT_EQ(latency, 0);
}

// The top and left edges belong to the rectangle, the bottom and right edges do not. In {0, 0,
// 100, 200} the point v 99, h 199 is taken, while v 100 or h 200 is not. The last row lies inside
// but is no mouse-down event, so it is refused.
TEST(KitViewTest, CustomViewTakesMouseDownsInsideItsRect) {
    CCustomView view;
    view.SetRect(Rect{0, 0, 100, 200});
    const struct {
        uint16_t mWhat;
        int16_t mV;
        int16_t mH;
        int16_t mResult;
    } cases[] = {{kMouseDownEvent, 0, 0, 1},   {kMouseDownEvent, 99, 199, 1},
                 {kMouseDownEvent, 100, 5, 0}, {kMouseDownEvent, 5, 200, 0},
                 {kMouseDownEvent, -1, 5, 0},  {2, 10, 10, 0}};
    for (const auto& c : cases) {
        EventRecord event{};
        event.what = c.mWhat;
        event.where = Point{c.mV, c.mH};
        EXPECT_EQ(view.MouseDown(&event), c.mResult) << c.mV << "," << c.mH;
    }
    // A null event is answered as not handled, without being read.
    EXPECT_EQ(view.MouseDown(nullptr), 0);
}

}  // namespace
