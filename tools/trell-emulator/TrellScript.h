#pragma once

// The command language of the trell-emulator program, one command per line, read from a
// script file or from standard input. Parsing is separate from running so that a bad line is
// refused before anything is sent. Any thread.

#include "CTrellEmulator.h"

#include <string>

enum class TrellScriptKind {
    kNothing,      // blank line or comment
    kSend,         // send mBytes now
    kPing,         // one ping now
    kPinging,      // pinging on (mValue 1) or off (0)
    kPingRate,     // mValue ms between pings
    kSyncTest,     // mValue samples, mValue2 ms pause (-1: the emulator's own pause)
    kArm,          // arming mask mValue2 for bank mValue
    kArmingStatus, // all banks, then "update track arming status complete"
    kWait,         // mValue ms
    kQuit,
};

struct TrellScriptCommand {
    TrellScriptKind mKind = TrellScriptKind::kNothing;
    TrellBytes mBytes;
    int mValue = 0;
    int mValue2 = 0;
};

// Longest line and longest raw message the language accepts.
inline constexpr std::size_t kTrellScriptLineLimit = 1024;
inline constexpr std::size_t kTrellScriptMessageLimit = 256;
inline constexpr int kTrellScriptLongestWaitMs = 3600 * 1000;

// Parses one line. false, with a message in *error, for a line that is not a command.
bool TrellParseScriptLine(const std::string& line, TrellScriptCommand* command, std::string* error);

// Carries out every kind but kWait and kQuit, which belong to the caller's loop. false, with
// a message in *error, when the emulator refused or could not send.
bool TrellRunScriptCommand(CTrellEmulator& emulator, const TrellScriptCommand& command,
                           std::string* error);

// The language, for --help.
const char* TrellScriptHelp();
