// The editor's way into the kernel: the host operations of the plug-in's host part.

#include <gtest/gtest.h>

#include <cstring>

#include "CKelvoSettings.h"
#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;

// The rig's kernel never runs Init here, and the call below takes away the sink it was given. Each
// port operation then returns 1, yet the getters still write their answer: port -1, count 0. The
// variables start at 7, so a getter that left them alone would fail the test.
TEST(DeckhandHostOperations, PortOperationsWithoutMidiObjects) {
    KernelRig rig;
    rig.kernel->SetMidiSinkForTesting(nullptr, -1);
    TestHost& host = *rig.host;
    int port = 7, count = 7;
    EXPECT_EQ(host.GetMidiInputPort(&port), 1);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(host.GetMidiInputCount(&count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(host.CloseMidiInput(), 1);
    EXPECT_EQ(host.OpenMidiInput(0), 1);
    port = 7, count = 7;
    EXPECT_EQ(host.GetMidiOutputPort(&port), 1);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(host.GetMidiOutputCount(&count), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(host.CloseMidiOutput(), 1);
    EXPECT_EQ(host.OpenMidiOutput(0), 1);
    // The stale entry shows that the list is emptied even though the call returns 1.
    std::vector<std::string> names = {"stale"};
    EXPECT_EQ(host.GetMidiInputNames(&names), 1);
    EXPECT_TRUE(names.empty());
    names = {"stale"};
    EXPECT_EQ(host.GetMidiOutputNames(&names), 1);
    EXPECT_TRUE(names.empty());
    // Nothing logged, and the saved choices stay until the next publication.
    EXPECT_TRUE(TakeAlerts(*rig.kernel).empty());
    EXPECT_EQ(rig.kernel->GetSettings()->GetInt(kSettingCurrentMidiOutput), -1);
}

// After Init the getters and the close calls return 0 instead of 1, while the values stay the same
// as without MIDI objects: port -1, count 0, empty lists. A caller can thus tell missing objects
// from a service that has no ports. The test expects to run on a machine without a MIDI service.
TEST(DeckhandHostOperations, PortOperationsWithObjectsButNoService) {
    KernelRig rig;
    ASSERT_EQ(rig.kernel->Init(44100, 512), 0);
    rig.kernel->SetMidiSinkForTesting(nullptr, -1);
    TestHost& host = *rig.host;
    int port = 7, count = 7;
    EXPECT_EQ(host.GetMidiOutputPort(&port), 0);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(host.GetMidiInputCount(&count), 0);
    EXPECT_EQ(count, 0);
    std::vector<std::string> names = {"stale", "entries"};
    EXPECT_EQ(host.GetMidiOutputNames(&names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(host.GetMidiInputNames(&names), 0);
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(host.CloseMidiInput(), 0);
    EXPECT_EQ(host.CloseMidiOutput(), 0);

    // A port the service does not have: refused, logged with its number, -1 everywhere.
    rig.kernel->GetSettings()->SetInt(kSettingCurrentMidiInput, 3);
    // Taken before the two opens, so that the comparison below shows whether a refused open
    // touched the connection state.
    int state = rig.kernel->ConnectionState();
    EXPECT_EQ(host.OpenMidiInput(3), 1);
    EXPECT_EQ(host.OpenMidiOutput(1), 1);
    EXPECT_EQ(rig.kernel->GetSettings()->GetInt(kSettingCurrentMidiInput), -1);
    EXPECT_EQ(rig.kernel->GetSettings()->GetInt(kSettingCurrentMidiOutput), -1);
    EXPECT_EQ(rig.kernel->ConnectionState(), state);  // a failed open restarts nothing
    std::vector<std::string> alerts = TakeAlerts(*rig.kernel);
    // An ASSERT, because the next lines index the list. The alerts come in the order of the calls,
    // input before output.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].find("input port number 3 does not exist"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[1].find("output port number 1 does not exist"), std::string::npos) << alerts[1];
}

// LogMidiError goes by the error's type: WARNING and DEBUG_WARNING are dropped, while a
// SYSTEM_ERROR is queued with its bare message as the alert text.
TEST(DeckhandHostOperations, WarningsAreNotLogged) {
    KernelRig rig;
    rig.kernel->LogMidiError(RtMidiError("just a warning", RtMidiError::WARNING));
    rig.kernel->LogMidiError(RtMidiError("debugging", RtMidiError::DEBUG_WARNING));
    EXPECT_TRUE(TakeAlerts(*rig.kernel).empty());
    rig.kernel->LogMidiError(RtMidiError("broken", RtMidiError::SYSTEM_ERROR));
    EXPECT_EQ(TakeAlerts(*rig.kernel), (std::vector<std::string>{"broken"}));
}

TEST(DeckhandHostOperations, GettersReadTheKernel) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    TestHost& host = *rig.host;
    ASSERT_EQ(k.Init(96000, 512), 0);
    // The current slot has to be set before the reports are fed, because a report carries no slot
    // number and is stored under the current one.
    k.SetCurrentMachine(1);
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x1E, 0xF7}));  // model 3 in slot 1
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 7, 118, 0xF7}));  // delay 1000
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x0A, 0xF7}));  // post-roll 3
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3F, 0xF7}));  // monitor 11
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x04, 0x01, 0x08, 0xF7}));
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7}));  // ping
    k.SetAudibleRewind(true);
    // The arm report named bank 4 and gave the mask in two halves, low one first: 0x01 + (0x08 <<
    // 4) = 0x81.
    EXPECT_EQ(host.GetArmMask(4), 0x81);
    EXPECT_EQ(host.GetMachineType(1), 3);
    EXPECT_EQ(host.GetCurrentMachine(), 1);
    EXPECT_EQ(host.GetTapeSpeed(), 2);
    EXPECT_EQ(host.GetPostRoll(), 3);
    EXPECT_EQ(host.GetMonitorMode(), 11);
    EXPECT_EQ(host.GetPingCount(), 1);
    EXPECT_EQ(host.IsHostPlaying(), 0);
    EXPECT_EQ(host.GetAudibleRewind(), 1);
    // The unit's delay counts samples at 44100 Hz and is scaled to the host's rate: the data bytes
    // 7 and 118 give 7 * 126 + 118 = 1000, and 1000 * 96000 / 44100 = 2176.9, cut to 2176.
    EXPECT_EQ(host.GetDetectedLatency(1), 2176);
    char name[17];
    host.GetMachineTypeName(1, name);
    EXPECT_STREQ(name, "Ampex MM");
    // Not found: no latency, no model name.
    k.TickWatchdog(512);
    // These ticks add up to 25 seconds at 96 kHz with no further ping, enough for the watchdog to
    // give the unit up.
    for (int i = 0; i < 25; ++i) k.TickWatchdog(96000);
    ASSERT_EQ(k.ConnectionState(), kConnNotFound);
    EXPECT_EQ(host.GetDetectedLatency(1), 0);
    host.GetMachineTypeName(1, name);
    EXPECT_STREQ(name, "Not Connected");
}

TEST(DeckhandHostOperations, SettersRepublishEvenWhenUnchanged) {
    KernelRig rig;
    ASSERT_EQ(rig.kernel->Init(44100, 512), 0);
    BlockReader reader;
    rig.host->SetOffsetSamples(0);
    rig.host->SetLatencyMode(0);
    for (int step = 0; step < 2; ++step) {
        reader.WriteZeros();
        if (step == 0) rig.host->SetOffsetSamples(0);
        if (step == 1) rig.host->SetLatencyMode(0);
        EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(0, 0, 0, 0, 0, 0, 0, 0, 0)) << step;
    }
    // No Publish call follows: the host's setters bring the offset and the mode into the block
    // themselves, and the offset into its preference entry too.
    rig.host->SetOffsetSamples(-2500);
    rig.host->SetLatencyMode(kLatencyModeProgrammer);
    EXPECT_EQ(reader.ReadOrEmpty(), BlockBytes(-2500, 0, 0, 0, 2, 0, 0, 0, 0));
    EXPECT_EQ(rig.kernel->GetSettings()->GetInt(kSettingOffsetSamples), -2500);
}

TEST(DeckhandHostOperations, SelectMachine) {
    KernelRig rig;
    ASSERT_EQ(rig.kernel->Init(44100, 512), 0);
    BlockReader reader;
    // Filled from inside the send, so it holds the block as it stood when the command went out. It
    // stays empty if nothing is sent, hence the size check before byte 24 is read.
    Bytes blockAtSend;
    rig.sink.mOnSend = [&] { blockAtSend = reader.ReadOrEmpty(); };

    // Stopped, port open: republished first, then the unit is told.
    rig.host->SelectMachine(2);
    EXPECT_EQ(rig.host->GetCurrentMachine(), 2);
    // Slots count from 0 and the command names from 1, so slot 2 goes out as kCmdSelectMachine3.
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdSelectMachine3)}));
    ASSERT_EQ(blockAtSend.size(), 25u);
    EXPECT_EQ(blockAtSend[24], 2);

    // Playing: the block follows, the unit is not told.
    rig.sink.Clear();
    rig.kernel->NoteHostPlaying(true);
    rig.host->SelectMachine(1);
    EXPECT_EQ(reader.ReadOrEmpty().at(24), 1);
    EXPECT_TRUE(rig.sink.Sent().empty());

    // Stopped but no port: nothing sent either.
    rig.kernel->NoteHostPlaying(false);
    // The sink stays in place and just the port number becomes -1, so an empty record below means
    // that the port number alone held the command back.
    rig.kernel->SetMidiSinkForTesting(&rig.sink, -1);
    rig.host->SelectMachine(0);
    EXPECT_EQ(reader.ReadOrEmpty().at(24), 0);
    EXPECT_TRUE(rig.sink.Sent().empty());
    // The queue was not drained before, so this also shows that Init and the three selections
    // posted no records of their own.
    std::vector<KelvoMessage> playing = {{kMsgHostPlaying, 1, 0}, {kMsgHostPlaying, 0, 0}};
    EXPECT_EQ(rig.host->Drain(), playing);
}

TEST(DeckhandHostOperations, ForwardersReachTheKernel) {
    KernelRig rig;
    rig.host->SendCommand(kCmdRtz);
    rig.host->SetAllArmed(true);
    rig.host->SetAudibleRewind(true);
    // Two commands for three calls: SetAudibleRewind changes the kernel's flag and sends nothing.
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdRtz), CommandBytes(kCmdArmAll)}));
    EXPECT_EQ(rig.host->GetArmMask(8), 0xFF);
    EXPECT_EQ(rig.host->GetAudibleRewind(), 1);
}
