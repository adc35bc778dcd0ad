// trell-emulator: a stand-in TRELL unit on this machine's MIDI service, for tests and for the
// bench session. See --help.
#include "CTrellEmulator.h"
#include "TrellScript.h"
#include "midi/KelvoMidiService.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Printed by --help with TrellScriptHelp() after it. The ranges and defaults are written out by
// hand here, while main's parser and TrellEmulatorOptions hold the ones that take effect, so a
// change to either must be repeated in this text.
const char kUsage[] =
    "Usage: trell-emulator [options] [--script FILE]\n"
    "A stand-in TRELL unit: opens the MIDI ports \"<client>:TRELL Out\" (what the unit says)\n"
    "and \"<client>:TRELL In\" (what it hears), pings, answers a reset with \"reset complete\"\n"
    "and the arming status, and prints every message it receives. Commands come from FILE,\n"
    "or else from standard input, one per line.\n"
    "It stops at 'quit', on SIGTERM or SIGINT, and at the end of standard input; after a\n"
    "script file it keeps running (pinging, answering) until 'quit' or a signal.\n"
    "\n"
    "Options:\n"
    "  --ping-ms N         milliseconds between pings (1 to 60000; default 1000)\n"
    "  --no-ping           start silent (the 'ping on' command starts pinging)\n"
    "  --sync-delay D      result of 'sync-test' without a delay, in samples (0 to 16127)\n"
    "  --sync-pause-ms MS  between 'Sync test started' and the result (default 500)\n"
    "  --model M           machine model 1 to 10, reported when a host first answers a ping\n"
    "  --speed S           tape speed 0 to 2 (7.5, 15, 30 ips), reported likewise\n"
    "  --client NAME       MIDI client name (default \"TRELL Emulator <pid>\")\n"
    "  --out-port NAME     name of the unit's output port (default \"TRELL Out\")\n"
    "  --in-port NAME      name of the unit's input port (default \"TRELL In\")\n"
    "  --peer-in TEXT      connect the unit's output to the input port whose name has TEXT\n"
    "  --peer-out TEXT     connect the unit's input to the output port whose name has TEXT\n"
    "  --script FILE       run the commands of FILE (at most 1 MiB), checked before anything\n"
    "                      is sent\n"
    "  --help              this text\n"
    "\n"
    "On JACK, every client needs JACK_DEFAULT_SERVER naming the server (and\n"
    "JACK_NO_START_SERVER=1 so that no server is started behind your back).\n"
    "\n";

// 1 << 20 is 1048576 bytes, the "1 MiB" of the help text and of ReadScript's error message.
constexpr std::size_t kScriptFileLimit = 1 << 20;
constexpr std::size_t kNameLimit = 64;

// A signal may be handled on any thread, where it would not interrupt a poll in the main thread. A
// byte in this pipe wakes that poll in either case. Nothing reads the byte back, so once a stop is
// requested the read end stays readable for later polls too.
int gWakePipe[2] = {-1, -1};
std::atomic<bool> gStop{false};

// Signal handler: only async-signal-safe work.
void OnSignal(int) {
    // The flag is set before the byte is written, so a thread woken by the pipe already finds
    // gStop true.
    gStop.store(true);
    const char byte = 1;
    ssize_t ignored = write(gWakePipe[1], &byte, 1);
    (void)ignored;
}

// Held for a whole output line, because the main thread and main's printer thread both call Print.
std::mutex gPrintLock;
// Set once at the top of main, before any other thread exists, and only read afterwards; that is
// why it needs no lock.
TrellClock::time_point gStart;

// Writes one line stamped with the milliseconds since gStart. The time is taken under the lock, so
// stamps never run backwards from one line to the next, and the flush lets a program reading
// through a pipe see each line at once.
void Print(std::FILE* stream, const std::string& text) {
    std::lock_guard<std::mutex> hold(gPrintLock);
    double ms = std::chrono::duration<double, std::milli>(TrellClock::now() - gStart).count();
    std::fprintf(stream, "%10.1f ms  %s\n", ms, text.c_str());
    std::fflush(stream);
}

// Sleeps up to milliseconds, returning early when a signal asks to stop.
void Pause(int milliseconds) {
    // The end is fixed once on the steady clock, so neither repeated polls nor changes to the wall
    // clock lengthen the wait.
    TrellClock::time_point end = TrellClock::now() + std::chrono::milliseconds(milliseconds);
    while (!gStop.load()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - TrellClock::now());
        if (left.count() <= 0) return;
        pollfd wake{gWakePipe[0], POLLIN, 0};
        // A poll lasts at most 1000 ms, so a pause of 2500 ms takes about three rounds. The result
        // is not needed: after a timeout, an interruption or a wake byte, the loop looks at gStop
        // and the remaining time again.
        poll(&wake, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
}

// Accepts a decimal number only when the whole text is used up and lies within low..high. "500"
// passes, while "500ms" fails because strtol stops at the 'm'. Null, which main passes when an
// option is the last argument, fails as well, and *value keeps its default on every failure.
bool ParseNumber(const char* text, int low, int high, int* value) {
    if (text == nullptr || *text == '\0') return false;
    // strtol sets errno on overflow but does not clear it on success, so a leftover value would
    // make a good number fail.
    errno = 0;
    char* end = nullptr;
    long parsed = std::strtol(text, &end, 10);
    // The range is tested on the long, before the narrowing to int could change the value.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = static_cast<int>(parsed);
    return true;
}

// Takes a name of 1 to kNameLimit bytes without control characters or ':', the character that
// separates client from port in the full port names. *name is left alone on failure.
bool ParseName(const char* text, std::string* name) {
    if (text == nullptr || *text == '\0' || std::strlen(text) > kNameLimit) return false;
    for (const char* c = text; *c; ++c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters, which would rule out UTF-8 names.
        if (static_cast<unsigned char>(*c) < 0x20 || *c == ':') return false;
    }
    *name = text;
    return true;
}

// Runs one parsed command; false when it asks to quit.
bool Execute(CTrellEmulator& emulator, const TrellScriptCommand& command, const std::string& where) {
    if (command.mKind == TrellScriptKind::kQuit) return false;
    if (command.mKind == TrellScriptKind::kWait) {
        Pause(command.mValue);
        // A wait cut short by a signal also returns false, so the caller stops instead of going on
        // to the next command.
        return !gStop.load();
    }
    // A command that fails is reported under `where` but does not end the run; the caller
    // continues with the next one. Successful commands other than a send or a sync test print
    // nothing.
    std::string error;
    if (!TrellRunScriptCommand(emulator, command, &error)) {
        Print(stderr, where + ": " + error);
    } else if (command.mKind == TrellScriptKind::kSend) {
        Print(stdout, "sent " + TrellHexText(command.mBytes));
    } else if (command.mKind == TrellScriptKind::kSyncTest) {
        Print(stdout, "sent Sync test started; the result follows");
    }
    return true;
}

// Parses the whole file before main opens a port. A bad line does not stop the loop, so one run
// reports every faulty line by number, and the false result then makes main exit with nothing
// sent.
bool ReadScript(const std::string& path, std::vector<TrellScriptCommand>* commands) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "trell-emulator: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    std::string text;
    // Asking for one byte beyond the limit tells a file of exactly 1048576 bytes, which is
    // accepted, from a larger one, without reading the rest of it.
    text.resize(kScriptFileLimit + 1);
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(file.gcount()));
    if (text.size() > kScriptFileLimit) {
        std::fprintf(stderr, "trell-emulator: %s is larger than 1 MiB\n", path.c_str());
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    bool good = true;
    for (int number = 1; std::getline(lines, line); ++number) {
        TrellScriptCommand command;
        std::string error;
        if (!TrellParseScriptLine(line, &command, &error)) {
            std::fprintf(stderr, "trell-emulator: %s:%d: %s\n", path.c_str(), number, error.c_str());
            good = false;
        } else if (command.mKind != TrellScriptKind::kNothing) {
            commands->push_back(command);
        }
    }
    return good;
}

// Reads standard input line by line without blocking signals out; false at its end.
bool RunStandardInput(CTrellEmulator& emulator) {
    std::string pending;
    char buffer[4096];
    int number = 0;
    while (!gStop.load()) {
        // Standard input and the wake pipe are watched together, so a signal ends the wait even
        // when no input arrives.
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {gWakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, 1000) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A stop request goes before input that is ready at the same moment.
        if (fds[1].revents & POLLIN) return true;
        // A hangup or error is passed on to read, which returns any data still buffered before it
        // reports the end.
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        pending.append(buffer, static_cast<std::size_t>(got));
        std::size_t end;
        // One read may bring several lines or part of one. If "pi" arrives first and "ng on\nqu"
        // next, "ping on" is run and "qu" waits in pending for the rest.
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            ++number;
            TrellScriptCommand command;
            std::string error;
            if (!TrellParseScriptLine(line, &command, &error)) {
                Print(stderr, "line " + std::to_string(number) + ": " + error);
            } else if (!Execute(emulator, command, "line " + std::to_string(number))) {
                return true;
            }
        }
        // Only an unfinished line is left here, not yet counted, hence number + 1. The limit keeps
        // pending from growing without end when no newline comes.
        if (pending.size() > kTrellScriptLineLimit) {
            Print(stderr, "line " + std::to_string(number + 1) + ": line too long");
            pending.clear();
        }
    }
    return true;
}

}  // namespace

// Works in a fixed order: options, script check, wake pipe and signal handlers, ports, printer
// thread, commands, then shutdown in reverse. Exit status 2 means a bad option or script, 1 that
// the pipe or the ports could not be had, and 0 a normal stop or --help.
int main(int argc, char** argv) {
    gStart = TrellClock::now();
    TrellEmulatorOptions options;
    std::string scriptPath;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        // Null when the option is the last argument; each branch that takes a value refuses null.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        bool takesValue = true;
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            std::fputs(TrellScriptHelp(), stdout);
            return 0;
        } else if (option == "--no-ping") {
            options.mPinging = false;
            takesValue = false;
        } else if (option == "--ping-ms") {
            ok = ParseNumber(value, 1, 60000, &options.mPingIntervalMs);
        } else if (option == "--sync-delay") {
            ok = ParseNumber(value, 0, kTrellLargestSyncDelay, &options.mSyncDelay);
        } else if (option == "--sync-pause-ms") {
            ok = ParseNumber(value, 0, kTrellScriptLongestWaitMs, &options.mSyncPauseMs);
        } else if (option == "--model") {
            ok = ParseNumber(value, 1, 10, &options.mModel);
        } else if (option == "--speed") {
            ok = ParseNumber(value, 0, 2, &options.mTapeSpeed);
        } else if (option == "--client") {
            ok = ParseName(value, &options.mClientName);
        } else if (option == "--out-port") {
            ok = ParseName(value, &options.mOutPortName);
        } else if (option == "--in-port") {
            ok = ParseName(value, &options.mInPortName);
        } else if (option == "--peer-in") {
            ok = ParseName(value, &options.mPeerInput);
        } else if (option == "--peer-out") {
            ok = ParseName(value, &options.mPeerOutput);
        } else if (option == "--script") {
            ok = value != nullptr && *value != '\0';
            if (ok) scriptPath = value;
        } else {
            std::fprintf(stderr, "trell-emulator: unknown option %s (see --help)\n", option.c_str());
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "trell-emulator: %s needs a valid value (see --help)\n",
                         option.c_str());
            return 2;
        }
        // Steps over the value just used, so in "--ping-ms 500" the "500" is not taken for an
        // option.
        if (takesValue) ++i;
    }

    std::vector<TrellScriptCommand> script;
    if (!scriptPath.empty() && !ReadScript(scriptPath, &script)) return 2;

    // The pipe must exist before the handlers are installed, since OnSignal writes to it.
    if (pipe(gWakePipe) != 0) {
        std::perror("trell-emulator: pipe");
        return 1;
    }
    // A handler must not block. With a full pipe the write now fails at once, which does no harm
    // because the bytes already there keep the read end readable.
    fcntl(gWakePipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // When the reader of our output goes away, writes fail with an error instead of killing the
    // process before the ports are closed.
    std::signal(SIGPIPE, SIG_IGN);

    CTrellEmulator emulator(options);
    std::string error;
    if (!emulator.Open(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // Printed only once the ports are open, so a test can wait for this line before connecting.
    // The names come from the emulator, not the options, because JACK may have renamed the client.
    Print(stdout, "ready on " + RtMidi::getApiDisplayName(KelvoMidiApi()) + ": output \"" +
                      emulator.OutPortFullName() + "\", input \"" + emulator.InPortFullName() +
                      "\"");

    std::atomic<bool> printing{true};
    // Prints received messages while the main thread runs commands. It starts from sequence 0, so
    // messages that arrived between Open and the start of this thread are printed too. The 100 ms
    // timeout bounds how long it takes to notice that printing was turned off.
    std::thread printer([&] {
        std::size_t seen = 0;
        while (printing.load()) {
            if (!emulator.WaitForReceived(seen, std::chrono::milliseconds(100))) continue;
            for (const TrellReceived& r : emulator.ReceivedSince(seen, &seen)) {
                Print(stdout, std::string("received ") + TrellCommandName(r.mCommand) + "  " +
                                  TrellHexText(r.mBytes));
            }
        }
    });

    if (!scriptPath.empty()) {
        bool going = true;
        for (std::size_t i = 0; i < script.size() && going && !gStop.load(); ++i) {
            // False after 'quit' or an interrupted wait, which skips both the remaining commands
            // and the idle loop below.
            going = Execute(emulator, script[i], scriptPath);
        }
        while (going && !gStop.load()) Pause(kTrellScriptLongestWaitMs);
    } else {
        // The result is not used: 'quit', a signal and the end of input all lead to the same
        // shutdown.
        RunStandardInput(emulator);
    }

    printing.store(false);
    // The thread uses emulator, printing and gStart by reference or directly, and destroying a
    // joinable std::thread ends the program, so it has to finish before main returns.
    printer.join();
    emulator.Close();
    Print(stdout, "stopped");
    return 0;
}
