/*
 * Builds the byte messages a TRELL unit sends and recognises the ones a host sends back. The
 * report builders check their argument first and return nullopt when it is out of range; otherwise
 * they turn it into a code or data bytes inside a fixed frame, most of them through TrellReport.
 * TrellIdentifyCommand goes the other way and maps received bytes to a TrellCommand by exact
 * comparison, with kUnknown for whatever does not match. The hex functions convert messages to and
 * from text. Nothing here keeps state between calls.
 */
#include "TrellMessages.h"

#include <cstdio>

namespace {
// The monitor mode reports are not in code order.
constexpr unsigned char kMonitorModeCodes[14] = {0x0C, 0x0D, 0x10, 0x13, 0x15, 0x16, 0x17,
                                                0x18, 0x19, 0x14, 0x3E, 0x3F, 0x40, 0x41};

// The size is compared first, so short input is never read past its end. The frame is the one
// TrellReport writes; only the sixth byte differs between commands.
bool IsSevenByteCommand(const unsigned char* bytes, std::size_t size, unsigned char code) {
    return size == 7 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[2] == 0x7F &&
           bytes[3] == 0x00 && bytes[4] == 0x01 && bytes[5] == code && bytes[6] == 0xF7;
}

// Returns 0 to 15, or -1 for a character that is not a hex digit; 'b' gives 98 - 97 + 10 = 11.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
}  // namespace

// The code is not checked here. It must stay below 0x80, because MIDI allows only seven-bit data
// bytes between F0 and F7.
TrellBytes TrellReport(unsigned char code) { return {0xF0, 0x7F, 0x7F, 0x00, 0x01, code, 0xF7}; }

TrellBytes TrellTapeRolling() { return {0xF0, 0x7F, 0x00, 0x07, 0x48, 0x03, 0x02, 0x7F, 0x01, 0xF7}; }

// Speeds 0 to 2 become codes 0x04 to 0x06, just below the post-roll codes that start at 0x07.
std::optional<TrellBytes> TrellTapeSpeedReport(int speed) {
    if (speed < 0 || speed > 2) return std::nullopt;
    return TrellReport(static_cast<unsigned char>(0x04 + speed));
}

std::optional<TrellBytes> TrellPostRollReport(int postRoll) {
    if (postRoll < 0 || postRoll > 4) return std::nullopt;
    return TrellReport(static_cast<unsigned char>(0x07 + postRoll));
}

std::optional<TrellBytes> TrellMonitorModeReport(int mode) {
    // The upper bound must match the 14 entries of the table. Mode 8 gives 0x19 and mode 9 gives
    // 0x14, so the code cannot be computed from the mode.
    if (mode < 0 || mode > 13) return std::nullopt;
    return TrellReport(kMonitorModeCodes[mode]);
}

std::optional<TrellBytes> TrellModelReport(int model) {
    if (model < 1 || model > 10) return std::nullopt;
    // Models count from 1, so the base is one below the first code: model 1 gives 0x1C and model
    // 10 gives 0x25.
    return TrellReport(static_cast<unsigned char>(0x1B + model));
}

std::optional<TrellBytes> TrellBankReport(int bank) {
    if (bank < 0 || bank >= kTrellBankCount) return std::nullopt;
    return TrellReport(static_cast<unsigned char>(0x2D + bank));
}

std::optional<TrellBytes> TrellClockPulse(int minutes, int seconds) {
    // Adding 32 lets negative minutes travel in a seven-bit byte: -32 becomes 0, -1 becomes 31 and
    // 95 becomes 127, which is why the range ends there.
    if (minutes < -32 || minutes > 95 || seconds < 0 || seconds > 59) return std::nullopt;
    return TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, kTrellClockPulse,
                      static_cast<unsigned char>(minutes + 32), static_cast<unsigned char>(seconds),
                      0xF7};
}

// An eight-bit mask does not fit a seven-bit data byte, so it is sent as two halves, low four bits
// first: 0xA5 goes out as 05 0A.
std::optional<TrellBytes> TrellArmingStatus(int bank, int mask) {
    if (bank < 0 || bank >= kTrellBankCount || mask < 0 || mask > 0xFF) return std::nullopt;
    return TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, kTrellArmingStatus,
                      static_cast<unsigned char>(bank), static_cast<unsigned char>(mask & 0x0F),
                      static_cast<unsigned char>(mask >> 4), 0xF7};
}

// Splits the delay in base 126, high part first: 300 samples become 2 and 48, since 2 * 126 + 48 =
// 300. The 16127 named in the help text gives 127 and 125, the most a seven-bit high part can
// carry.
std::optional<TrellBytes> TrellSyncTestResult(int delaySamples) {
    if (delaySamples < 0 || delaySamples > kTrellLargestSyncDelay) return std::nullopt;
    return TrellBytes{0xF0, 0x7F, 0x7F, 0x00, 0x01, kTrellSyncTest,
                      static_cast<unsigned char>(delaySamples / 126),
                      static_cast<unsigned char>(delaySamples % 126), 0xF7};
}

// Each group of tests requires its own length (7, 10, 15 or 3 bytes), so no message can match two
// groups and their order does not matter. Within the table the codes must stay distinct, because
// the first match wins.
TrellCommand TrellIdentifyCommand(const unsigned char* bytes, std::size_t size) {
    struct Simple {
        unsigned char code;
        TrellCommand command;
    };
    static constexpr Simple kSimple[] = {
        {0x2B, TrellCommand::kPrevBank},        {0x2C, TrellCommand::kNextBank},
        {0x29, TrellCommand::kArmAll},          {0x2A, TrellCommand::kDisarmAll},
        {0x28, TrellCommand::kAudibleRewindOn}, {0x42, TrellCommand::kSelectMachine1},
        {0x43, TrellCommand::kSelectMachine2},  {0x44, TrellCommand::kSelectMachine3},
        {0x3B, TrellCommand::kRtz},             {0x49, TrellCommand::kReset},
        {0x50, TrellCommand::kTapeModeOff},     {0x3A, TrellCommand::kTapeModeOn},
    };
    if (bytes == nullptr) return TrellCommand::kUnknown;
    for (const Simple& s : kSimple) {
        if (IsSevenByteCommand(bytes, size, s.code)) return s.command;
    }
    static constexpr unsigned char kRewindOff[] = {0xF0, 0x7F, 0x00, 0x07, 0x48,
                                                   0x00, 0x05, 0x00, 0x00, 0xF7};
    if (size == sizeof kRewindOff) {
        bool same = true;
        for (std::size_t i = 0; i < size; ++i) same = same && bytes[i] == kRewindOff[i];
        if (same) return TrellCommand::kAudibleRewindOff;
    }
    if (size == 15 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[2] == 0x7F &&
        bytes[3] == 0x00 && bytes[4] == 0x01 && bytes[5] == 0x3D && bytes[14] == 0xF7) {
        // The eight bytes between the code and F7 may hold any seven-bit values. A single one of
        // 0x80 or more makes the message kUnknown.
        bool sevenBit = true;
        for (std::size_t i = 6; i < 14; ++i) sevenBit = sevenBit && bytes[i] < 0x80;
        if (sevenBit) return TrellCommand::kPingAnswer;
    }
    // Both notes count only as 90 01 00 and 90 02 00; another channel or a velocity other than
    // zero gives kUnknown.
    if (size == 3 && bytes[0] == 0x90 && bytes[2] == 0x00) {
        if (bytes[1] == 0x01) return TrellCommand::kNote1;
        if (bytes[1] == 0x02) return TrellCommand::kNote2;
    }
    return TrellCommand::kUnknown;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points out a
// command added without a name. The results are string literals and stay valid for the whole run.
const char* TrellCommandName(TrellCommand command) {
    switch (command) {
        case TrellCommand::kPrevBank: return "kCmdPrevBank";
        case TrellCommand::kNextBank: return "kCmdNextBank";
        case TrellCommand::kArmAll: return "kCmdArmAll";
        case TrellCommand::kDisarmAll: return "kCmdDisarmAll";
        case TrellCommand::kAudibleRewindOn: return "kCmdAudibleRewindOn";
        case TrellCommand::kAudibleRewindOff: return "kCmdAudibleRewindOff";
        case TrellCommand::kSelectMachine1: return "kCmdSelectMachine1";
        case TrellCommand::kSelectMachine2: return "kCmdSelectMachine2";
        case TrellCommand::kSelectMachine3: return "kCmdSelectMachine3";
        case TrellCommand::kPingAnswer: return "kCmdPingAnswer";
        case TrellCommand::kRtz: return "kCmdRtz";
        case TrellCommand::kReset: return "kCmdReset";
        case TrellCommand::kTapeModeOff: return "kCmdTapeModeOff";
        case TrellCommand::kTapeModeOn: return "kCmdTapeModeOn";
        case TrellCommand::kNote1: return "kCmdNote1";
        case TrellCommand::kNote2: return "kCmdNote2";
        case TrellCommand::kUnknown: break;
    }
    return "unknown";
}

std::string TrellHexText(const TrellBytes& bytes) {
    std::string text;
    // Two digits and a separator per byte, one character more than is used because the first byte
    // has no space before it.
    text.reserve(bytes.size() * 3);
    char pair[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        if (i > 0) text += ' ';
        text += pair;
    }
    return text;
}

// Reads two digits per byte, with blanks allowed between bytes but not inside a pair: "F07F" and
// "F0 7F" give the same result, while "F 0" and a lone last digit fail. Text without any byte
// gives nullopt, not an empty message.
std::optional<TrellBytes> TrellParseHex(const std::string& text, std::size_t maxBytes) {
    TrellBytes bytes;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size()) return std::nullopt;
        int high = HexDigit(text[i]);
        int low = HexDigit(text[i + 1]);
        // The limit is tested before the byte is added, so exactly maxBytes bytes are accepted and
        // one more rejects the whole text instead of cutting it short.
        if (high < 0 || low < 0 || bytes.size() >= maxBytes) return std::nullopt;
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
        i += 2;
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}
