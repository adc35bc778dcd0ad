/*
 * Checks message building, command recognition and hex text without a port or an emulator, as
 * plain functions from values to bytes and back. Expected bytes are written out by hand, not made
 * with the functions under test, so a mistake in a builder cannot hide in its own check. A builder
 * gives an empty optional for a value out of range, and the tables hold such rows beside the valid
 * ones. The tests share no changing state and can run in any order.
 */
#include "TrellMessages.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

const TrellBytes kPing = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};

TrellBytes Seven(unsigned char code) { return {0xF0, 0x7F, 0x7F, 0x00, 0x01, code, 0xF7}; }

// An empty `expected` means that the builder must refuse the value; an empty `made` against real
// bytes is a failure, as is the reverse.
struct ReportCase {
    const char* what;
    std::optional<TrellBytes> made;
    std::optional<TrellBytes> expected;
};

TEST(TrellMessages, ReportsAreByteExact) {
    // The clock sends minutes plus 32: 5 becomes 0x25 and -1 becomes 0x1F, so -32 to 95 fits in 7
    // bits. Seconds go unchanged, 30 as 0x1E. Monitor codes do not rise evenly with the index: 8
    // gives 0x19 but 9 gives 0x14, so they cannot be computed from one base.
    const ReportCase cases[] = {
        {"ping", TrellReport(kTrellPing), kPing},
        {"reset complete", TrellReport(kTrellResetComplete), Seven(0x49)},
        {"arming done", TrellReport(kTrellArmingDone), Seven(0x54)},
        {"tape rolling", TrellTapeRolling(),
         TrellBytes{0xF0, 0x7F, 0x00, 0x07, 0x48, 0x03, 0x02, 0x7F, 0x01, 0xF7}},
        {"7.5 ips", TrellTapeSpeedReport(0), Seven(0x04)},
        {"30 ips", TrellTapeSpeedReport(2), Seven(0x06)},
        {"speed 3", TrellTapeSpeedReport(3), std::nullopt},
        {"post-roll off", TrellPostRollReport(0), Seven(0x07)},
        {"post-roll 12", TrellPostRollReport(4), Seven(0x0B)},
        {"post-roll 5", TrellPostRollReport(5), std::nullopt},
        {"mon 1-24", TrellMonitorModeReport(0), Seven(0x0C)},
        {"mon 49-72", TrellMonitorModeReport(2), Seven(0x10)},
        {"repro", TrellMonitorModeReport(3), Seven(0x13)},
        {"channels 1-8", TrellMonitorModeReport(4), Seven(0x15)},
        {"channels 17-32", TrellMonitorModeReport(8), Seven(0x19)},
        {"channels 33-48", TrellMonitorModeReport(9), Seven(0x14)},
        {"multi 1-48", TrellMonitorModeReport(10), Seven(0x3E)},
        {"multi 32-48", TrellMonitorModeReport(13), Seven(0x41)},
        {"monitor 14", TrellMonitorModeReport(14), std::nullopt},
        {"model 0 has no report", TrellModelReport(0), std::nullopt},
        {"model 1", TrellModelReport(1), Seven(0x1C)},
        {"model 10", TrellModelReport(10), Seven(0x25)},
        {"model 11", TrellModelReport(11), std::nullopt},
        {"bank 0", TrellBankReport(0), Seven(0x2D)},
        {"bank 8", TrellBankReport(8), Seven(0x35)},
        {"bank 9", TrellBankReport(9), std::nullopt},
        {"clock 5:30", TrellClockPulse(5, 30),
         TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x01, 0x25, 0x1E, 0xF7}},
        {"clock -1:00", TrellClockPulse(-1, 0),
         TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x01, 0x1F, 0x00, 0xF7}},
        {"clock -33", TrellClockPulse(-33, 0), std::nullopt},
        {"clock 96", TrellClockPulse(96, 0), std::nullopt},
        {"clock 60 s", TrellClockPulse(0, 60), std::nullopt},
        {"arming bank 2 0x5A", TrellArmingStatus(2, 0x5A),
         TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x02, 0x0A, 0x05, 0xF7}},
        {"arming bank 8 all", TrellArmingStatus(8, 0xFF),
         TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3C, 0x08, 0x0F, 0x0F, 0xF7}},
        {"arming bank 9", TrellArmingStatus(9, 0), std::nullopt},
        {"arming mask 256", TrellArmingStatus(0, 256), std::nullopt},
    };
    // Comparing optionals covers both presence and content, and EXPECT lets the remaining rows run
    // after a failure.
    for (const ReportCase& c : cases) EXPECT_EQ(c.made, c.expected) << c.what;
}

// The result is b6 x 126 + b7, not a 14-bit number: both bytes must stay 7-bit.
TEST(TrellMessages, SyncTestResultCountsInBase126) {
    struct Case {
        int delay;
        std::optional<std::pair<int, int>> bytes;
    };
    // 646 is 5 x 126 + 16. At 125 the second byte is at its highest, and 126 carries into the
    // first. The largest delay is 127 x 126 + 125 = 16127; one more would put 128 in the first
    // byte.
    const Case cases[] = {
        {0, std::pair{0, 0}},         {125, std::pair{0, 125}},     {126, std::pair{1, 0}},
        {646, std::pair{5, 16}},      {4321, std::pair{34, 37}},    {kTrellLargestSyncDelay, std::pair{127, 125}},
        {kTrellLargestSyncDelay + 1, std::nullopt},                 {-1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        std::optional<TrellBytes> made = TrellSyncTestResult(c.delay);
        if (!c.bytes) {
            EXPECT_FALSE(made);
            continue;
        }
        // Must hold before the dereference below; an empty optional has no bytes to compare.
        ASSERT_TRUE(made);
        EXPECT_EQ(*made, (TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11,
                                     static_cast<unsigned char>(c.bytes->first),
                                     static_cast<unsigned char>(c.bytes->second), 0xF7}));
    }
}

TEST(TrellMessages, RecognisesEveryCommandAHostSends) {
    struct Case {
        TrellBytes bytes;
        TrellCommand command;
    };
    // A match takes the whole message: the near misses fail on one trailing byte, on a payload
    // byte with its top bit set, on seven payload bytes instead of eight, and on a note velocity
    // other than 0.
    const Case cases[] = {
        {Seven(0x2B), TrellCommand::kPrevBank},
        {Seven(0x2C), TrellCommand::kNextBank},
        {Seven(0x29), TrellCommand::kArmAll},
        {Seven(0x2A), TrellCommand::kDisarmAll},
        {Seven(0x28), TrellCommand::kAudibleRewindOn},
        {{0xF0, 0x7F, 0x00, 0x07, 0x48, 0x00, 0x05, 0x00, 0x00, 0xF7},
         TrellCommand::kAudibleRewindOff},
        {Seven(0x42), TrellCommand::kSelectMachine1},
        {Seven(0x43), TrellCommand::kSelectMachine2},
        {Seven(0x44), TrellCommand::kSelectMachine3},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3D, 1, 2, 3, 4, 5, 6, 7, 0x7F, 0xF7},
         TrellCommand::kPingAnswer},
        {Seven(0x3B), TrellCommand::kRtz},
        {Seven(0x49), TrellCommand::kReset},
        {Seven(0x50), TrellCommand::kTapeModeOff},
        {Seven(0x3A), TrellCommand::kTapeModeOn},
        {{0x90, 0x01, 0x00}, TrellCommand::kNote1},
        {{0x90, 0x02, 0x00}, TrellCommand::kNote2},
        // Near misses.
        {{}, TrellCommand::kUnknown},
        {kPing, TrellCommand::kUnknown},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x49, 0xF7, 0x00}, TrellCommand::kUnknown},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3D, 1, 2, 3, 4, 5, 6, 7, 0x80, 0xF7},
         TrellCommand::kUnknown},
        {{0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x3D, 1, 2, 3, 4, 5, 6, 7, 0xF7},
         TrellCommand::kUnknown},
        {{0x90, 0x01, 0x40}, TrellCommand::kUnknown},
        {{0x90, 0x01}, TrellCommand::kUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrellIdentifyCommand(c.bytes), c.command) << TrellHexText(c.bytes);
    }
    // A null pointer is refused despite the length of 7, so it must be tested before any byte is
    // read.
    EXPECT_EQ(TrellIdentifyCommand(nullptr, 7), TrellCommand::kUnknown);
    EXPECT_STREQ(TrellCommandName(TrellCommand::kPingAnswer), "kCmdPingAnswer");
    EXPECT_STREQ(TrellCommandName(TrellCommand::kUnknown), "unknown");
}

TEST(TrellMessages, HexTextRoundTrips) {
    EXPECT_EQ(TrellHexText(kPing), "F0 7F 7F 00 01 00 F7");
    EXPECT_EQ(TrellHexText({}), "");
    // Pairs may touch or be split by spaces or tabs, in either case of letters. The second
    // argument is the most bytes allowed, not characters, so four digits pass a limit of 2 and
    // fail a limit of 1.
    EXPECT_EQ(TrellParseHex("F0 7f7F 00 01 00\tF7", 16), kPing);
    EXPECT_FALSE(TrellParseHex("F07", 16));   // half a byte
    EXPECT_FALSE(TrellParseHex("F0 7G", 16)); // not hexadecimal
    EXPECT_FALSE(TrellParseHex("F 0", 16));   // a pair split by a space
    EXPECT_FALSE(TrellParseHex("", 16));
    EXPECT_FALSE(TrellParseHex("F0F7", 1));   // longer than allowed
    EXPECT_TRUE(TrellParseHex("F0F7", 2));
}

}  // namespace
