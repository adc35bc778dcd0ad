/*
 * Feeds single script lines to the parser and compares the command that comes out, then runs two
 * parsed commands on an emulator that was never opened. Parsing needs no emulator: a line becomes
 * a kind plus either finished message bytes or up to two numbers. Running is a separate step, and
 * only there does a closed emulator matter.
 */
#include "TrellScript.h"

#include <gtest/gtest.h>

namespace {

TrellBytes Seven(unsigned char code) { return {0xF0, 0x7F, 0x7F, 0x00, 0x01, code, 0xF7}; }

TEST(TrellScript, ParsesEveryCommand) {
    // `value` and `value2` hold the numbers of the line. -1 marks a sync-test argument that was
    // left out, which differs from a given 0.
    struct Case {
        const char* line;
        TrellScriptKind kind;
        TrellBytes bytes;
        int value;
        int value2;
    };
    const Case cases[] = {
        {"", TrellScriptKind::kNothing, {}, 0, 0},
        {"   # only a comment", TrellScriptKind::kNothing, {}, 0, 0},
        {"ping", TrellScriptKind::kPing, {}, 0, 0},
        {"ping off", TrellScriptKind::kPinging, {}, 0, 0},
        {"  ping on   # resume", TrellScriptKind::kPinging, {}, 1, 0},
        {"ping-ms 250", TrellScriptKind::kPingRate, {}, 250, 0},
        {"speed 1", TrellScriptKind::kSend, Seven(0x05), 0, 0},
        {"post-roll 4", TrellScriptKind::kSend, Seven(0x0B), 0, 0},
        {"monitor 9", TrellScriptKind::kSend, Seven(0x14), 0, 0},
        {"model 10", TrellScriptKind::kSend, Seven(0x25), 0, 0},
        {"bank 8", TrellScriptKind::kSend, Seven(0x35), 0, 0},
        {"clock 5 30", TrellScriptKind::kSend, {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x01, 0x25, 0x1E, 0xF7}, 0, 0},
        {"rolling", TrellScriptKind::kSend, {0xF0, 0x7F, 0x00, 0x07, 0x48, 0x03, 0x02, 0x7F, 0x01, 0xF7}, 0, 0},
        {"recording", TrellScriptKind::kSend, Seven(0x03), 0, 0},
        {"stop", TrellScriptKind::kSend, Seven(0x12), 0, 0},
        {"rtz-start", TrellScriptKind::kSend, Seven(0x02), 0, 0},
        {"rtz-complete", TrellScriptKind::kSend, Seven(0x0E), 0, 0},
        {"tape disconnected", TrellScriptKind::kSend, Seven(0x1B), 0, 0},
        {"tape reconnected", TrellScriptKind::kSend, Seven(0x46), 0, 0},
        {"reset-complete", TrellScriptKind::kSend, Seven(0x49), 0, 0},
        {"sync-test", TrellScriptKind::kSyncTest, {}, -1, -1},
        {"sync-test 4321", TrellScriptKind::kSyncTest, {}, 4321, -1},
        {"sync-test 16127 0", TrellScriptKind::kSyncTest, {}, 16127, 0},
        {"arm 2 90", TrellScriptKind::kArm, {}, 2, 90},
        {"arming-status", TrellScriptKind::kArmingStatus, {}, 0, 0},
        {"send f0 7F 7F 00 01 45 F7", TrellScriptKind::kSend, Seven(0x45), 0, 0},
        {"send 900100", TrellScriptKind::kSend, {0x90, 0x01, 0x00}, 0, 0},
        {"wait 0", TrellScriptKind::kWait, {}, 0, 0},
        {"quit", TrellScriptKind::kQuit, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TrellScriptCommand command;
        std::string error;
        ASSERT_TRUE(TrellParseScriptLine(c.line, &command, &error)) << error;
        EXPECT_EQ(command.mKind, c.kind);
        EXPECT_EQ(command.mBytes, c.bytes);
        // The table's zeros for kSend rows are only fillers: the message is already complete in
        // the bytes, so the numbers are not compared.
        if (c.kind != TrellScriptKind::kSend) {
            EXPECT_EQ(command.mValue, c.value);
            EXPECT_EQ(command.mValue2, c.value2);
        }
    }
}

// A line that is not a command is refused whole, with a message, and leaves a command that
// does nothing.
TEST(TrellScript, RefusesMalformedLines) {
    // 16128 is one above the largest sync delay accepted in the test above, and 256 one above an
    // 8-bit mask. A negative sync-test argument is refused even though -1 stands for an omitted
    // one. The long row of nines does not fit an int and must be refused, not wrapped.
    const char* lines[] = {
        "bogus",          "ping twice",      "ping-ms 0",         "ping-ms 60001",
        "speed",          "speed 3",         "speed 1 2",         "speed 1x",
        "model 0",        "bank -1",         "clock 96 0",        "clock 5",
        "sync-test 16128", "sync-test -1",   "sync-test 5 -2",    "sync-test 1 2 3",
        "arm 9 0",        "arm 0 256",       "tape",              "tape gone",
        "send",           "send 7F 00",      "send F0 7",         "send F0 ZZ",
        "wait",           "wait 3600001",    "quit now",          "stop 1",
        "speed 99999999999999999999",
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        TrellScriptCommand command;
        // Set to another kind first, so that kNothing afterwards shows the parser resetting the
        // command, not merely leaving a fresh one alone.
        command.mKind = TrellScriptKind::kQuit;
        std::string error;
        EXPECT_FALSE(TrellParseScriptLine(line, &command, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(command.mKind, TrellScriptKind::kNothing);
    }
    TrellScriptCommand command;
    std::string error;
    // Two digits make a byte, so the zeros alone are as many bytes as the limit and F0 makes one
    // too many.
    EXPECT_FALSE(TrellParseScriptLine("send F0" + std::string(2 * kTrellScriptMessageLimit, '0'),
                                      &command, &error));
    // Blanks alone are a valid empty line, so it is the length that has to be refused here.
    EXPECT_FALSE(TrellParseScriptLine(std::string(kTrellScriptLineLimit + 1, ' '), &command, &error));
}

TEST(TrellScript, RunningOnAClosedEmulatorReportsIt) {
    CTrellEmulator emulator;
    TrellScriptCommand command;
    std::string error;
    ASSERT_TRUE(TrellParseScriptLine("speed 1", &command, &error));
    // `speed 1` parses, since its bytes can be built without a port; only sending them fails.
    EXPECT_FALSE(TrellRunScriptCommand(emulator, command, &error));
    EXPECT_NE(error.find("not open"), std::string::npos) << error;
    // Settings need no port.
    ASSERT_TRUE(TrellParseScriptLine("arm 3 255", &command, &error));
    EXPECT_TRUE(TrellRunScriptCommand(emulator, command, &error));
    EXPECT_EQ(emulator.ArmMask(3), 255);
}

}  // namespace
