// The commands sent to the unit, byte for byte, and the two switches that send them.

#include <gtest/gtest.h>

#include "DeckhandKernelTestSupport.h"

using namespace DeckhandTest;

namespace {

// Only the sixth byte varies: Short(0x2B) gives F0 7F 7F 00 01 2B F7.
Bytes Short(int code) { return Message({0xF0, 0x7F, 0x7F, 0x00, 0x01, code, 0xF7}); }

// Taking the array by reference to exactly 8 bytes makes the compiler refuse an identity of
// another length.
Bytes PingAnswer(const uint8_t (&identity)[8]) {
    Bytes bytes = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3D};
    for (uint8_t b : identity) bytes.push_back(b);
    bytes.push_back(0xF7);
    return bytes;
}

}  // namespace

// Each row is sent through the same rig, with the sink cleared in between, so a row sees its own
// messages only. The last three rows give codes that must send nothing: 18, a negative one and a
// large one.
TEST(DeckhandCommands, EveryCommandSendsItsExactMessages) {
    struct Case {
        int command;
        std::vector<Bytes> messages;
    };
    const Case cases[] = {
        {kCmdPrevBank, {Short(0x2B)}},
        {kCmdNextBank, {Short(0x2C)}},
        {kCmdArmAll, {Short(0x29)}},
        {kCmdDisarmAll, {Short(0x2A)}},
        {kCmdAudibleRewindOn, {Short(0x28)}},
        {kCmdAudibleRewindOff, {Message({0xF0, 0x7F, 0x00, 0x07, 0x48, 0x00, 0x05, 0x00, 0x00, 0xF7})}},
        {kCmdSelectMachine1, {Short(0x42)}},
        {kCmdSelectMachine2, {Short(0x43)}},
        {kCmdSelectMachine3, {Short(0x44)}},
        {kCmdPingAnswer, {PingAnswer(kPingAnswerIdentity)}},
        {kCmdPingAnswerAlt, {PingAnswer(kPingAnswerAltIdentity)}},
        {kCmdRtz, {Short(0x3B)}},
        {kCmdReset, {Short(0x49)}},
        {kCmdTapeModeOff, {Short(0x50)}},
        {kCmdTapeModeOn, {Short(0x3A)}},
        {kCmdNote1, {Message({0x90, 0x01, 0x00})}},
        {kCmdNote2, {Message({0x90, 0x02, 0x00})}},
        {kCmdResetAlt, {Short(0x49)}},
        {18, {}},
        {-1, {}},
        {1000, {}},
    };
    KernelRig rig;
    for (const Case& c : cases) {
        rig.sink.Clear();
        rig.kernel->SendCommand(c.command);
        EXPECT_EQ(rig.sink.Sent(), c.messages) << "command " << c.command;
    }
    // Holds for the whole table: even the codes that send nothing raise no alert and post nothing
    // to the editor.
    EXPECT_TRUE(TakeAlerts(*rig.kernel).empty());
    EXPECT_TRUE(rig.host->Drain().empty());
}

// The identity bytes travel inside a system-exclusive message, where a byte of 0x80 or more would
// be read as a status byte and break the message off.
TEST(DeckhandCommands, IdentityAnswersAreSevenBitAndDistinct) {
    bool differ = false;
    for (int i = 0; i < 8; ++i) {
        EXPECT_LT(kPingAnswerIdentity[i], 0x80);
        EXPECT_LT(kPingAnswerAltIdentity[i], 0x80);
        differ = differ || kPingAnswerIdentity[i] != kPingAnswerAltIdentity[i];
    }
    EXPECT_TRUE(differ);
    // Six bytes up to the code 3D, eight of identity and the closing F7 make 15.
    EXPECT_EQ(CommandBytes(kCmdPingAnswer).size(), 15u);
}

// Covers both ways of having no output: a sink with port -1, and no sink. Either way the command
// is dropped without an alert.
TEST(DeckhandCommands, NothingIsSentWithoutAnOpenOutputPort) {
    KernelRig rig;
    rig.kernel->SetMidiSinkForTesting(&rig.sink, -1);  // an output object, no port
    for (int command = 0; command < kDeckhandCommandCount; ++command)
        rig.kernel->SendCommand(command);
    rig.kernel->SetMidiSinkForTesting(nullptr, -1);  // no output object at all
    rig.kernel->SendCommand(kCmdRtz);
    EXPECT_TRUE(rig.sink.Sent().empty());
    EXPECT_TRUE(TakeAlerts(*rig.kernel).empty());
}

TEST(DeckhandCommands, SendErrorsAreLoggedUnlessWarnings) {
    struct Case {
        RtMidiError::Type type;
        size_t alerts;
    };
    for (const Case& c : {Case{RtMidiError::DRIVER_ERROR, 1}, Case{RtMidiError::WARNING, 0},
                          Case{RtMidiError::DEBUG_WARNING, 0}}) {
        // A new rig for each error type starts with no failure pending in the sink and nothing
        // sent.
        KernelRig rig;
        rig.sink.ThrowOnNextSend(c.type);
        rig.kernel->SendCommand(kCmdRtz);
        // The sink throws before it records, so the failed command leaves no entry.
        EXPECT_TRUE(rig.sink.Sent().empty());
        std::vector<std::string> alerts = TakeAlerts(*rig.kernel);
        ASSERT_EQ(alerts.size(), c.alerts) << c.type;
        if (c.alerts) {
            EXPECT_NE(alerts[0].find("the test's send failure"), std::string::npos);
        }
        rig.kernel->SendCommand(kCmdRtz);  // the next command goes out as usual
        EXPECT_EQ(rig.sink.Sent().size(), 1u);
    }
}

// A repeated call isn't filtered out: arming twice sends the command twice and posts twice.
// Without a port the kernel's arm bytes and the post to the editor must change all the same, only
// the message is missing.
TEST(DeckhandCommands, SetAllArmed) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    k.SetAllArmed(true);
    k.SetAllArmed(true);
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{Short(0x29), Short(0x29)}));
    std::vector<KelvoMessage> twice = {{kMsgAllArmed, 1, 0}, {kMsgAllArmed, 1, 0}};
    EXPECT_EQ(rig.host->Drain(), twice);
    // All armed means all eight bits set in each bank's byte.
    for (int bank = 0; bank < kArmBankCount; ++bank) EXPECT_EQ(k.ArmMask(bank), 0xFF);

    rig.sink.Clear();
    k.SetMidiSinkForTesting(&rig.sink, -1);  // no port: the state changes all the same
    k.SetAllArmed(false);
    EXPECT_TRUE(rig.sink.Sent().empty());
    std::vector<KelvoMessage> off = {{kMsgAllArmed, 0, 0}};
    EXPECT_EQ(rig.host->Drain(), off);
    for (int bank = 0; bank < kArmBankCount; ++bank) EXPECT_EQ(k.ArmMask(bank), 0x00);
}

// The flag and the post to the editor follow each call, but a command goes out only during a
// return to zero and only when the value changes.
TEST(DeckhandCommands, SetAudibleRewind) {
    KernelRig rig;
    CDeckhandKernel& k = *rig.kernel;
    // Outside a return to zero: only the flag.
    k.SetAudibleRewind(true);
    EXPECT_TRUE(rig.sink.Sent().empty());
    EXPECT_TRUE(k.AudibleRewind());
    std::vector<KelvoMessage> on = {{kMsgAudibleRewind, 1, 0}};
    EXPECT_EQ(rig.host->Drain(), on);

    Feed(k, Short(0x02));  // return to zero started: sends kCmdAudibleRewindOn
    // Drops what the start of the return to zero sent and posted, so the checks below see the
    // effects of the switch alone.
    rig.sink.Clear();
    rig.host->Drain();
    k.SetAudibleRewind(false);
    EXPECT_EQ(rig.sink.Sent(), (std::vector<Bytes>{CommandBytes(kCmdAudibleRewindOff)}));
    k.SetAudibleRewind(false);  // unchanged: nothing sent, posted again
    EXPECT_EQ(rig.sink.Sent().size(), 1u);
    std::vector<KelvoMessage> offTwice = {{kMsgAudibleRewind, 0, 0}, {kMsgAudibleRewind, 0, 0}};
    EXPECT_EQ(rig.host->Drain(), offTwice);
    // The return to zero is still running and the flag was off, so this is a change and sends the
    // command.
    k.SetAudibleRewind(true);
    EXPECT_EQ(rig.sink.Sent().back(), CommandBytes(kCmdAudibleRewindOn));
}
