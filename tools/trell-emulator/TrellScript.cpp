/*
 * Turns one line of text into a TrellScriptCommand, then carries that command out on a
 * CTrellEmulator. Parsing never touches the emulator: it splits the line into words, picks a
 * branch by the first word, and stores either finished message bytes or one or two numbers. Verbs
 * that stand for a fixed or computed report all become kSend, so running them is a single Send
 * call. The two halves share no state but the command, so a caller can check a whole script before
 * running any of it.
 */
#include "TrellScript.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// The limits in this text are typed out, while the parser takes several from constants such as
// kTrellBankCount and kTrellLargestSyncDelay. Changing a constant means changing the text here
// too.
const char kHelp[] =
    "Commands, one per line ('#' starts a comment):\n"
    "  ping                 one ping now\n"
    "  ping on | ping off   resume or stop pinging (off: the unit goes silent)\n"
    "  ping-ms N            N milliseconds between pings (1 to 60000)\n"
    "  speed S              tape speed: 0 = 7.5, 1 = 15, 2 = 30 ips\n"
    "  post-roll P          post-roll: 0 = off, 1 = 3 s, 2 = 6 s, 3 = 9 s, 4 = 12 s\n"
    "  monitor M            monitor mode 0 to 13\n"
    "  model M              tape-machine model 1 to 10\n"
    "  bank B               8-track bank shown on the unit, 0 to 8\n"
    "  clock MIN SEC        tape clock (MIN -32 to 95, SEC 0 to 59)\n"
    "  rolling | recording | stop\n"
    "  rtz-start | rtz-complete\n"
    "  tape disconnected | tape reconnected\n"
    "  reset-complete\n"
    "  sync-test [D [MS]]   'Sync test started', then after MS ms the result D samples\n"
    "                       (0 to 16127; default: --sync-delay and --sync-pause-ms)\n"
    "  arm BANK MASK        the arming mask (0 to 255) the unit reports for BANK\n"
    "  arming-status        every bank's arming status, then 'update ... complete'\n"
    "  send HEX             any message, e.g. send F0 7F 7F 00 01 45 F7\n"
    "  wait MS              pause the commands for MS milliseconds\n"
    "  quit                 stop the emulator\n";

// A whole-string decimal integer within [low, high].
bool ParseInt(const std::string& text, int low, int high, int* value) {
    if (text.empty() || text.size() > 12) return false;
    // strtol reports overflow only through errno and leaves it alone on success, so an old value
    // would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text.c_str(), &end, 10);
    // Requiring the end of the string refuses trailing characters, such as "12x", and words with
    // no digits, where end stays at the start.
    if (errno != 0 || end == nullptr || *end != '\0') return false;
    // Compared as long, before the cast, so the narrowing cannot change the value. *value is
    // written only on success.
    if (parsed < low || parsed > high) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Returns false so that a refusal can be a single return statement; a null error just drops the
// message.
bool Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

const char* TrellScriptHelp() { return kHelp; }

bool TrellParseScriptLine(const std::string& rawLine, TrellScriptCommand* command,
                          std::string* error) {
    if (command == nullptr) return Fail(error, "no command to fill");
    *command = TrellScriptCommand{};
    // The limit counts the raw line, comment included: 1024 characters pass, 1025 do not.
    if (rawLine.size() > kTrellScriptLineLimit) return Fail(error, "line too long");
    // Without a '#', find gives npos and substr keeps the whole line. A '#' cuts even inside a
    // word, so "speed 1#fast" reads as "speed 1".
    std::string line = rawLine.substr(0, rawLine.find('#'));
    std::istringstream in(line);
    std::vector<std::string> words;
    // Splitting on whitespace also drops tabs and the carriage return of a Windows line ending.
    for (std::string word; in >> word;) words.push_back(word);
    // The command was reset above, so a blank line succeeds as kNothing.
    if (words.empty()) return true;

    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    // Testing i against args first keeps a missing argument from indexing past the end of words.
    auto value = [&](std::size_t i, int low, int high, int* out) {
        return i <= args && ParseInt(words[i], low, high, out);
    };
    // Dereferences without a test, so callers must pass an optional that holds bytes. The ranges
    // checked before each make call must therefore stay within those the report function accepts.
    auto report = [&](std::optional<TrellBytes> bytes) {
        command->mKind = TrellScriptKind::kSend;
        command->mBytes = std::move(*bytes);
        return true;
    };
    // "speed 2" calls make(2); "speed 3" is refused with "speed takes one number from 0 to 2" and
    // make is not called.
    auto oneValue = [&](int low, int high, std::optional<TrellBytes> (*make)(int)) {
        int v = 0;
        if (args != 1 || !value(1, low, high, &v)) {
            return Fail(error, verb + " takes one number from " + std::to_string(low) + " to " +
                                   std::to_string(high));
        }
        return report(make(v));
    };
    auto noArgs = [&](TrellBytes bytes) {
        if (args != 0) return Fail(error, verb + " takes no arguments");
        command->mKind = TrellScriptKind::kSend;
        command->mBytes = std::move(bytes);
        return true;
    };

    if (verb == "ping") {
        if (args == 0) {
            command->mKind = TrellScriptKind::kPing;
            return true;
        }
        if (args == 1 && (words[1] == "on" || words[1] == "off")) {
            command->mKind = TrellScriptKind::kPinging;
            command->mValue = words[1] == "on" ? 1 : 0;
            return true;
        }
        return Fail(error, "ping takes nothing, 'on' or 'off'");
    }
    if (verb == "ping-ms") {
        if (args != 1 || !value(1, 1, 60000, &command->mValue)) {
            return Fail(error, "ping-ms takes a number of milliseconds from 1 to 60000");
        }
        command->mKind = TrellScriptKind::kPingRate;
        return true;
    }
    if (verb == "speed") return oneValue(0, 2, &TrellTapeSpeedReport);
    if (verb == "post-roll") return oneValue(0, 4, &TrellPostRollReport);
    if (verb == "monitor") return oneValue(0, 13, &TrellMonitorModeReport);
    if (verb == "model") return oneValue(1, 10, &TrellModelReport);
    if (verb == "bank") return oneValue(0, kTrellBankCount - 1, &TrellBankReport);
    if (verb == "clock") {
        int minutes = 0, seconds = 0;
        // The minutes go out with 32 added, so -32 to 95 becomes 0 to 127, which just fills a
        // 7-bit data byte.
        if (args != 2 || !value(1, -32, 95, &minutes) || !value(2, 0, 59, &seconds)) {
            return Fail(error, "clock takes minutes (-32 to 95) and seconds (0 to 59)");
        }
        return report(TrellClockPulse(minutes, seconds));
    }
    if (verb == "rolling") return noArgs(TrellTapeRolling());
    if (verb == "recording") return noArgs(TrellReport(kTrellRecording));
    if (verb == "stop") return noArgs(TrellReport(kTrellStop));
    if (verb == "rtz-start") return noArgs(TrellReport(kTrellRtzStarted));
    if (verb == "rtz-complete") return noArgs(TrellReport(kTrellRtzComplete));
    if (verb == "reset-complete") return noArgs(TrellReport(kTrellResetComplete));
    if (verb == "tape") {
        if (args == 1 && words[1] == "disconnected") {
            return report(TrellReport(kTrellTapeDisconnected));
        }
        if (args == 1 && words[1] == "reconnected") {
            return report(TrellReport(kTrellTapeReconnected));
        }
        return Fail(error, "tape takes 'disconnected' or 'reconnected'");
    }
    if (verb == "sync-test") {
        command->mKind = TrellScriptKind::kSyncTest;
        // -1 marks an omitted value. It cannot clash with a typed one, because both ranges start
        // at 0 and a typed "-1" is refused.
        command->mValue = -1;
        command->mValue2 = -1;
        // The delay is stored before the pause is checked, so "sync-test 500 x" fails with 500
        // already in mValue. The reset below clears it, and a refused line leaves an empty
        // command.
        if (args > 2 || (args >= 1 && !value(1, 0, kTrellLargestSyncDelay, &command->mValue)) ||
            (args == 2 && !value(2, 0, kTrellScriptLongestWaitMs, &command->mValue2))) {
            *command = TrellScriptCommand{};
            return Fail(error, "sync-test takes a delay from 0 to " +
                                   std::to_string(kTrellLargestSyncDelay) +
                                   " samples and a pause in milliseconds, both optional");
        }
        return true;
    }
    if (verb == "arm") {
        // As with sync-test, a good bank followed by a bad mask has already filled mValue, hence
        // the reset.
        if (args != 2 || !value(1, 0, kTrellBankCount - 1, &command->mValue) ||
            !value(2, 0, 255, &command->mValue2)) {
            *command = TrellScriptCommand{};
            return Fail(error, "arm takes a bank (0 to 8) and a mask (0 to 255)");
        }
        command->mKind = TrellScriptKind::kArm;
        return true;
    }
    if (verb == "arming-status") {
        if (args != 0) return Fail(error, "arming-status takes no arguments");
        command->mKind = TrellScriptKind::kArmingStatus;
        return true;
    }
    if (verb == "send") {
        // Takes the text after the verb rather than the split words, since the bytes may be
        // written with or without spaces. The first "send" found is the verb itself, as only
        // whitespace can precede it.
        std::string hex = line.substr(line.find("send") + 4);
        std::optional<TrellBytes> bytes = TrellParseHex(hex, kTrellScriptMessageLimit);
        if (!bytes || (*bytes)[0] < 0x80) {
            return Fail(error, "send takes hexadecimal bytes starting with a status byte, at most " +
                                   std::to_string(kTrellScriptMessageLimit));
        }
        return report(std::move(bytes));
    }
    if (verb == "wait") {
        if (args != 1 || !value(1, 0, kTrellScriptLongestWaitMs, &command->mValue)) {
            return Fail(error, "wait takes milliseconds from 0 to " +
                                   std::to_string(kTrellScriptLongestWaitMs));
        }
        command->mKind = TrellScriptKind::kWait;
        return true;
    }
    if (verb == "quit") {
        if (args != 0) return Fail(error, "quit takes no arguments");
        command->mKind = TrellScriptKind::kQuit;
        return true;
    }
    // Verbs match exactly, case included, so "Ping" ends up here.
    return Fail(error, "unknown command '" + verb + "'");
}

bool TrellRunScriptCommand(CTrellEmulator& emulator, const TrellScriptCommand& command,
                           std::string* error) {
    bool ok = true;
    // There is no default case: a new kind without its own case would fall through with ok still
    // true and count as success.
    switch (command.mKind) {
        case TrellScriptKind::kNothing:
        case TrellScriptKind::kWait:
        case TrellScriptKind::kQuit:
            return true;
        case TrellScriptKind::kSend:
            ok = emulator.Send(command.mBytes);
            break;
        case TrellScriptKind::kPing:
            ok = emulator.SendPing();
            break;
        case TrellScriptKind::kPinging:
            // The two ping settings give no result to test, so they return true directly.
            emulator.SetPinging(command.mValue != 0);
            return true;
        case TrellScriptKind::kPingRate:
            emulator.SetPingIntervalMs(command.mValue);
            return true;
        case TrellScriptKind::kSyncTest: {
            // Omitted values are filled in here, from the emulator's options at the time of
            // running. A typed 0 is kept: "sync-test 0" uses delay 0 with the pause from
            // mSyncPauseMs.
            int delay = command.mValue >= 0 ? command.mValue : emulator.Options().mSyncDelay;
            int pause = command.mValue2 >= 0 ? command.mValue2 : emulator.Options().mSyncPauseMs;
            ok = emulator.StartSyncTest(delay, pause);
            break;
        }
        case TrellScriptKind::kArm:
            ok = emulator.SetArmMask(command.mValue, command.mValue2);
            break;
        case TrellScriptKind::kArmingStatus:
            ok = emulator.SendArmingStatus();
            break;
    }
    if (!ok && error) {
        // LastError is read only after a failed call, and an empty text is reported as an emulator
        // that is not open. On success *error keeps whatever it held.
        std::string why = emulator.LastError();
        *error = why.empty() ? "the emulator is not open" : why;
    }
    return ok;
}
