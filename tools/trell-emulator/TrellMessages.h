#pragma once

// The TRELL unit's side of its MIDI message set: the reports the unit sends, byte for byte,
// and the recognition of the commands a host sends to it. Pure functions, any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

using TrellBytes = std::vector<unsigned char>;

// Code bytes of the unit's seven-byte reports F0 7F 7F 00 01 code F7.
inline constexpr unsigned char kTrellPing = 0x00;
inline constexpr unsigned char kTrellRtzStarted = 0x02;
inline constexpr unsigned char kTrellRecording = 0x03;
inline constexpr unsigned char kTrellRtzComplete = 0x0E;
inline constexpr unsigned char kTrellSyncTest = 0x11;  // alone: started; with two bytes: result
inline constexpr unsigned char kTrellStop = 0x12;
inline constexpr unsigned char kTrellTapeDisconnected = 0x1B;
inline constexpr unsigned char kTrellTapeReconnected = 0x46;
inline constexpr unsigned char kTrellResetComplete = 0x49;
inline constexpr unsigned char kTrellArmingDone = 0x54;
// Code bytes of the reports that carry data after the code.
inline constexpr unsigned char kTrellClockPulse = 0x01;
inline constexpr unsigned char kTrellArmingStatus = 0x3C;

inline constexpr int kTrellBankCount = 9;          // banks of eight tracks, 0 to 8
inline constexpr int kTrellLargestSyncDelay = 127 * 126 + 125;  // two 7-bit bytes, base 126

// F0 7F 7F 00 01 code F7.
TrellBytes TrellReport(unsigned char code);
// The ten-byte "tape rolling" report F0 7F 00 07 48 03 02 7F 01 F7.
TrellBytes TrellTapeRolling();

// Reports with a value; empty when the value has no report. Speed index 0 to 2 (7.5, 15,
// 30 ips); post-roll index 0 to 4 (off, 3, 6, 9, 12 s); monitor mode 0 to 13; machine model
// 1 to 10; bank 0 to 8.
std::optional<TrellBytes> TrellTapeSpeedReport(int speed);
std::optional<TrellBytes> TrellPostRollReport(int postRoll);
std::optional<TrellBytes> TrellMonitorModeReport(int mode);
std::optional<TrellBytes> TrellModelReport(int model);
std::optional<TrellBytes> TrellBankReport(int bank);
// Tape clock F0 7F 7F 00 01 01 (minutes + 32) seconds F7; minutes -32 to 95, seconds 0 to 59.
std::optional<TrellBytes> TrellClockPulse(int minutes, int seconds);
// Arming status of one bank, F0 7F 7F 00 01 3C bank low-nibble high-nibble F7; mask 0 to 255.
std::optional<TrellBytes> TrellArmingStatus(int bank, int mask);
// Sync-test result F0 7F 7F 00 01 11 b6 b7 F7 for a delay D (samples at 44.1 kHz) with
// D = b6 x 126 + b7; D from 0 to kTrellLargestSyncDelay.
std::optional<TrellBytes> TrellSyncTestResult(int delaySamples);

// Commands a host sends to the unit, by the host's names for them.
enum class TrellCommand {
    kUnknown,
    kPrevBank,
    kNextBank,
    kArmAll,
    kDisarmAll,
    kAudibleRewindOn,
    kAudibleRewindOff,
    kSelectMachine1,
    kSelectMachine2,
    kSelectMachine3,
    kPingAnswer,  // with any eight 7-bit identity bytes
    kRtz,
    kReset,
    kTapeModeOff,
    kTapeModeOn,
    kNote1,
    kNote2,
};

// Recognises one received message by its exact bytes.
TrellCommand TrellIdentifyCommand(const unsigned char* bytes, std::size_t size);
inline TrellCommand TrellIdentifyCommand(const TrellBytes& bytes) {
    return TrellIdentifyCommand(bytes.data(), bytes.size());
}
// "kCmdPingAnswer" and so on; "unknown" for anything else.
const char* TrellCommandName(TrellCommand command);

// "F0 7F 7F 00 01 00 F7".
std::string TrellHexText(const TrellBytes& bytes);
// Reads hexadecimal byte pairs, spaces between bytes allowed ("F07F", "f0 7f"); empty on a
// malformed text or one longer than maxBytes.
std::optional<TrellBytes> TrellParseHex(const std::string& text, std::size_t maxBytes);
