// The kernel on a real MIDI service (the private JACK server of the test run) against the
// TRELL emulator: ports listed and opened by index, pings answered, the reset after a chunk
// load, a sync-test result, broken messages, a port that does not exist, and ports changing
// under traffic.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "BrokenSequences.h"
#include "CKelvoSettings.h"
#include "CTrellEmulator.h"
#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;
using namespace std::chrono_literals;

namespace {

template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds timeout = 5000ms) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

int IndexOf(const std::vector<std::string>& names, const std::string& fragment) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(fragment) != std::string::npos) return int(i);
    return -1;
}

// An emulator pinging every 20 ms and an initialised kernel with its real RtMidi objects.
class MidiJackTest : public testing::Test {
protected:
    void SetUp() override {
        TrellEmulatorOptions options;
        options.mPingIntervalMs = 20;
        emulator = std::make_unique<CTrellEmulator>(options);
        std::string error;
        ASSERT_TRUE(emulator->Open(&error)) << error;
        rig.kernel->SetMidiSinkForTesting(nullptr, -1);
        ASSERT_EQ(k.Init(44100, 512), 0);
        ASSERT_EQ(rig.host->GetMidiInputNames(&inputs), 0);
        ASSERT_EQ(rig.host->GetMidiOutputNames(&outputs), 0);
        unitOut = IndexOf(inputs, "TRELL Out");
        unitIn = IndexOf(outputs, "TRELL In");
        ASSERT_GE(unitOut, 0);
        ASSERT_GE(unitIn, 0);
    }
    void Connect() {
        ASSERT_EQ(k.OpenMidiInput(unitOut), 0);
        ASSERT_EQ(k.OpenMidiOutput(unitIn), 0);
    }
    void TearDown() override {
        if (emulator) emulator->Close();
    }

    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    std::unique_ptr<CTrellEmulator> emulator;
    std::vector<std::string> inputs, outputs;
    int unitOut = -1, unitIn = -1;
};

}  // namespace

TEST_F(MidiJackTest, PortsOpenByIndexAndPingsAreAnswered) {
    int count = 0;
    EXPECT_EQ(rig.host->GetMidiInputCount(&count), 0);
    EXPECT_EQ(count, int(inputs.size()));
    std::vector<std::string> names = {"stale", "entries", "gone"};
    EXPECT_EQ(rig.host->GetMidiOutputNames(&names), 0);
    EXPECT_EQ(names, outputs);  // exactly the current names
    k.TickWatchdog(512);
    ASSERT_EQ(k.ConnectionState(), kConnSearching);
    Connect();
    // A new input port restarts the watchdog (a ping may have arrived since).
    EXPECT_NE(k.ConnectionState(), kConnSearching);
    EXPECT_EQ(k.GetSettings()->GetInt(kSettingCurrentMidiInput), unitOut);
    EXPECT_EQ(k.GetSettings()->GetInt(kSettingCurrentMidiOutput), unitIn);
    int port = -1;
    EXPECT_EQ(rig.host->GetMidiInputPort(&port), 0);
    EXPECT_EQ(port, unitOut);

    // Opening the same port again changes nothing.
    k.TickWatchdog(512);
    ASSERT_NE(k.ConnectionState(), kConnRestart);
    EXPECT_EQ(k.OpenMidiInput(unitOut), 0);
    EXPECT_NE(k.ConnectionState(), kConnRestart);  // pings may move it on, a restart may not

    ASSERT_TRUE(emulator->WaitForCount(TrellCommand::kPingAnswer, 5, 5000ms));
    EXPECT_GE(k.PingCount(), 5);
    bool exact = false;
    for (const TrellReceived& received : emulator->Received())
        if (received.mCommand == TrellCommand::kPingAnswer)
            exact = received.mBytes == CommandBytes(kCmdPingAnswer);
    EXPECT_TRUE(exact);
    EXPECT_EQ(emulator->CountOf(TrellCommand::kReset), 0u);
    ASSERT_TRUE(WaitFor([&] {
        k.TickWatchdog(512);
        return k.ConnectionState() == kConnConnected;
    }));
    EXPECT_TRUE(TakeAlerts(k).empty());
}

TEST_F(MidiJackTest, ChunkLoadAsksForResetUntilTheUnitConfirms) {
    Connect();
    ASSERT_TRUE(emulator->WaitForCount(TrellCommand::kPingAnswer, 1, 5000ms));
    uint32_t size = 0;
    const uint8_t* data = k.BuildChunk(&size);
    Bytes chunk(data, data + size);
    k.ReleaseChunk();
    ASSERT_EQ(k.LoadChunk(chunk.data(), size), 0);
    ASSERT_TRUE(k.ResetPending());
    // The emulator answers the reset with "reset complete": the kernel stops asking.
    ASSERT_TRUE(WaitFor([&] { return !k.ResetPending(); }));
    size_t resets = emulator->CountOf(TrellCommand::kReset);
    EXPECT_GE(resets, 1u);
    size_t answers = emulator->CountOf(TrellCommand::kPingAnswer);
    ASSERT_TRUE(emulator->WaitForCount(TrellCommand::kPingAnswer, answers + 5, 5000ms));
    EXPECT_LE(emulator->CountOf(TrellCommand::kReset), resets + 1);  // one may still be in flight
}

TEST_F(MidiJackTest, SyncTestResultReachesKernelSettingsAndBlock) {
    Connect();
    k.SetCurrentMachine(1);
    Feed(k, Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x1E, 0xF7}));  // slot 1 holds model 3
    ASSERT_TRUE(emulator->WaitForCount(TrellCommand::kPingAnswer, 1, 5000ms));  // link up
    // JACK MIDI now and then loses a message: the unit's test is simply run again.
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        ASSERT_TRUE(emulator->StartSyncTest(4321, 30));
        measured = WaitFor([&] { return k.SyncSamples(1) == 4321; }, 2000ms);
    }
    ASSERT_TRUE(measured);
    EXPECT_FALSE(k.SyncTestRunning());
    EXPECT_EQ(k.GetSettings()->GetInt(DeckhandSyncSetting(1, 2)), 4321);
    EXPECT_EQ(k.GetSettings()->GetInt(kSettingFirstTypeId + 1), 3);
    BlockReader reader;
    Bytes block = reader.ReadOrEmpty();
    ASSERT_EQ(block.size(), 25u);
    EXPECT_EQ(block[12] | (block[13] << 8), 4321);
}

// The unit's side sends each broken sequence, one event after the other, and then a ping,
// which must be seen and answered: nothing broken swallows what follows it. Each attempt has a
// kernel of its own, so that no held bytes carry over; JACK MIDI now and then loses a message,
// so a case has three attempts.
TEST_F(MidiJackTest, BrokenMessagesFromThePortChangeNothingAndWhatFollowsStands) {
    emulator->SetPinging(false);
    const Bytes ping = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};
    for (const BrokenSequence& sequence : BrokenSequences()) {
        BrokenSequence expected = sequence;
        expected.pings += 1;
        expected.answers.push_back(CommandBytes(kCmdPingAnswer));
        std::string mismatch = "never tried";
        for (int attempt = 0; attempt < 3 && !mismatch.empty(); ++attempt) {
            KernelRig one;
            one.kernel->SetMidiSinkForTesting(nullptr, -1);
            ASSERT_EQ(one.kernel->Init(44100, 512), 0);
            ASSERT_EQ(one.kernel->OpenMidiInput(unitOut), 0);
            ASSERT_EQ(one.kernel->OpenMidiOutput(unitIn), 0);
            BlockReader block;
            PrepareForBrokenSequence(one, block);
            emulator->ClearReceived();
            for (const Bytes& event : sequence.sent) ASSERT_TRUE(emulator->Send(event));
            ASSERT_TRUE(emulator->Send(ping));
            // Every ping is answered, the last one after everything before it was handled.
            if (!emulator->WaitForCount(TrellCommand::kPingAnswer, size_t(expected.pings), 2000ms)) {
                mismatch = "not every ping was answered";
                continue;
            }
            std::vector<Bytes> answers;
            for (const TrellReceived& received : emulator->Received())
                answers.push_back(received.mBytes);
            mismatch = CheckBrokenSequence(expected, one, block, answers);
        }
        EXPECT_EQ(mismatch, "") << sequence.name;
    }
}

TEST_F(MidiJackTest, APortThatDoesNotExistIsRefused) {
    Connect();
    int count = 0;
    rig.host->GetMidiOutputCount(&count);
    // RtMidi alone would only warn here and leave a port connected to nothing.
    EXPECT_EQ(k.OpenMidiOutput(count + 2), 1);
    int port = 0;
    rig.host->GetMidiOutputPort(&port);
    EXPECT_EQ(port, -1);
    EXPECT_EQ(k.GetSettings()->GetInt(kSettingCurrentMidiOutput), -1);
    rig.host->GetMidiInputCount(&count);
    EXPECT_EQ(k.OpenMidiInput(count), 1);
    rig.host->GetMidiInputPort(&port);
    EXPECT_EQ(port, -1);
    std::vector<std::string> alerts = TakeAlerts(k);
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_NE(alerts[0].find("does not exist"), std::string::npos) << alerts[0];
}

TEST_F(MidiJackTest, OlderChunkPicksTheInputPortAmongThePorts) {
    int count = int(inputs.size());
    float a = (float(unitOut) + 1.5f) / float(count + 1);  // floor((n + 1) a) - 1 = unitOut
    Bytes data(8);
    float b = 0.5f;
    std::memcpy(data.data(), &a, 4);
    std::memcpy(data.data() + 4, &b, 4);
    ASSERT_EQ(k.LoadChunk(data.data(), 8), 0);
    int port = -1;
    rig.host->GetMidiInputPort(&port);
    EXPECT_EQ(port, unitOut);
    EXPECT_EQ(k.CurrentMachine(), 1);
    // a = 0 closes the open input port.
    float zero = 0.0f;
    std::memcpy(data.data(), &zero, 4);
    ASSERT_EQ(k.LoadChunk(data.data(), 8), 0);
    rig.host->GetMidiInputPort(&port);
    EXPECT_EQ(port, -1);
}

TEST_F(MidiJackTest, OlderChunkWhosePortFormulaGivesTheLowestIntClosesTheInput) {
    Connect();
    // a such that (n + 1) a is exactly -2^31 in single precision: the index one below it
    // lies outside the int range. n as the load will count: the open output is a port too.
    int count = 0;
    ASSERT_EQ(rig.host->GetMidiInputCount(&count), 0);
    const float ports = float(count + 1);
    const float lowest = -2147483648.0f;
    float a = lowest / ports;
    while (ports * a > lowest) a = std::nextafter(a, -INFINITY);
    while (ports * a < lowest) a = std::nextafter(a, 0.0f);
    ASSERT_EQ(ports * a, lowest);
    Bytes data(8);
    const float b = 0.0f;
    std::memcpy(data.data(), &a, 4);
    std::memcpy(data.data() + 4, &b, 4);
    ASSERT_EQ(k.LoadChunk(data.data(), 8), 0);
    int port = 0;
    rig.host->GetMidiInputPort(&port);
    EXPECT_EQ(port, -1) << "a negative index closes the open input";
    EXPECT_EQ(TakeAlerts(k), std::vector<std::string>()) << "no port was tried";
}

TEST_F(MidiJackTest, PortsChangeUnderTrafficWithoutHarm) {
    Connect();
    ASSERT_TRUE(emulator->WaitForCount(TrellCommand::kPingAnswer, 1, 5000ms));
    // The user-interface thread closes and reopens both ports while pings arrive and are
    // answered from the MIDI receive thread.
    for (int round = 0; round < 20; ++round) {
        EXPECT_EQ(rig.host->CloseMidiOutput(), 0);
        std::this_thread::sleep_for(3ms);
        EXPECT_EQ(k.OpenMidiOutput(unitIn), 0);
        if (round % 5 == 0) {
            EXPECT_EQ(rig.host->CloseMidiInput(), 0);
            EXPECT_EQ(k.OpenMidiInput(unitOut), 0);
        }
        k.SendCommand(kCmdRtz);
        std::this_thread::sleep_for(3ms);
    }
    size_t answers = emulator->CountOf(TrellCommand::kPingAnswer);
    EXPECT_TRUE(emulator->WaitForCount(TrellCommand::kPingAnswer, answers + 3, 5000ms));
    EXPECT_TRUE(TakeAlerts(k).empty());
}

TEST_F(MidiJackTest, WatchdogFollowsTheUnitGoingSilent) {
    Connect();
    ASSERT_TRUE(WaitFor([&] {
        k.TickWatchdog(512);
        return k.ConnectionState() == kConnConnected;
    }));
    emulator->SetPinging(false);
    int pings = k.PingCount();
    // Pings still on their way are let in before rendered time starts to count.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(WaitFor([&] {
        int now = k.PingCount();
        bool settled = now == pings;
        pings = now;
        return settled;
    }));
    rig.host->Drain();
    int ticks = 0;
    while (k.ConnectionState() == kConnConnected && ticks < 10000) ++ticks, k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnSearching);
    EXPECT_LE(ticks, 456);  // 5 s of 512-frame blocks at 44.1 kHz, counted from the last ping
    while (k.ConnectionState() == kConnSearching && ticks < 10000) ++ticks, k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnNotFound);
    EXPECT_LE(ticks, 1820);
    std::vector<KelvoMessage> expected = {{kMsgConnectionState, kConnSearching, 0},
                                          {kMsgConnectionState, kConnNotFound, 0}};
    EXPECT_EQ(rig.host->Drain(), expected);
    // The unit speaks again: connected at the next tick after its ping.
    emulator->SetPinging(true);
    ASSERT_TRUE(WaitFor([&] { return k.ConnectionState() == kConnPingReceived; }));
    k.TickWatchdog(512);
    EXPECT_EQ(k.ConnectionState(), kConnConnected);
}

TEST_F(MidiJackTest, InitReopensTheSavedPorts) {
    KernelRig other;
    other.kernel->SetMidiSinkForTesting(nullptr, -1);
    other.kernel->GetSettings()->SetInt(kSettingCurrentMidiInput, unitOut);
    other.kernel->GetSettings()->SetInt(kSettingCurrentMidiOutput, unitIn);
    ASSERT_EQ(other.kernel->Init(44100, 512), 0);
    int input = -1, output = -1;
    EXPECT_EQ(other.kernel->GetMidiInputPort(&input), 0);
    EXPECT_EQ(other.kernel->GetMidiOutputPort(&output), 0);
    EXPECT_EQ(input, unitOut);
    EXPECT_EQ(output, unitIn);
    EXPECT_TRUE(WaitFor([&] { return other.kernel->PingCount() > 0; }));
    EXPECT_TRUE(TakeAlerts(*other.kernel).empty());
}
