// kelvo-session: one bench session along the tape path. Deckhand and Lockstep in one host,
// the TRELL emulator on the MIDI service, a click track sent to tape through Deckhand and
// returned through Lockstep, and the alignment of the returned clicks after the host's
// latency compensation. Exits 0 when every measured click came back at 0 samples.
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchArguments.h"
#include "CTapeSession.h"
#include "os/OSAlert.h"

namespace {

// Fills a CTapeSessionOptions from build-time defaults and the command line, has it checked as a
// whole, and runs one CTapeSession whose result becomes the exit status; a refused command line
// gives 2. A signal handler takes no argument of the program's own, so this pointer is its way to
// the session. It is set while Run can be stopped and null otherwise. The handler merely asks for
// a stop; the winding down happens in Run, on the main thread.
std::atomic<CTapeSession*> gSession{nullptr};

// Signal handler: an atomic store only.
void OnSignal(int) {
    // The pointer is loaded once, so the test and the call see the same value. While it is null,
    // the signal is dropped.
    if (CTapeSession* session = gSession.load()) session->RequestStop();
}

// Ranges and defaults are written out by hand here. Changing a check in main or a default in
// CTapeSessionOptions, such as 4321 for the delay, means changing this text too.
void Usage(std::FILE* out) {
    std::fputs(
        "usage: kelvo-session [options]\n"
        "Runs Deckhand and Lockstep in one bench session against an emulated TRELL unit:\n"
        "Deckhand opens the unit's ports from its port menu, the unit pings and runs a sync\n"
        "test, a click track goes to tape and back into Lockstep, and the session measures how\n"
        "the returned clicks line up with the session's after the host's latency compensation.\n"
        "Needs a JACK server: set JACK_DEFAULT_SERVER (and JACK_NO_START_SERVER=1).\n"
        "\n"
        "  --rate N         session sample rate, 8000 to 192000 (default 44100)\n"
        "  --block N        frames per render call, 1 to 8192 (default 512)\n"
        "  --delay D        the tape path's delay the unit's sync test measures, in samples at\n"
        "                   44.1 kHz, 0 to 16127 (default 4321)\n"
        "  --offset N       user offset typed into Deckhand, -2500 to 2500 (default 0)\n"
        "  --unmeasured N   samples of the tape route that the sync test does not see\n"
        "                   (converters outside the unit's loop), -2500 to 2500 (default: the\n"
        "                   offset, which then lines the clicks up)\n"
        "  --mode M         latency mode chosen in Deckhand's menu: tape (default) or direct\n"
        "                   (the unit routes the return around the tape)\n"
        "  --seconds S      seconds of audio measured once the sync took effect (default 5)\n"
        "  --unit-drops     the unit then stops pinging until the watchdog gives it up, and\n"
        "                   pings again (rendered faster than real time while it is silent)\n"
        "  --save FILE      save the session (the instances' state chunks) at the end\n"
        "  --load FILE      restore the instances saved in FILE instead of inserting new ones\n"
        "  --no-sync-test   run no sync test: the delays the session and the preferences hold\n"
        "                   must already be --delay\n"
        "  --pictures DIR   save a PNG of each editor window there at the end\n"
        "  --bundles DIR    where Deckhand.bundle and Lockstep.bundle are\n"
        "  --emulator PATH  the trell-emulator command\n"
        "  --help           this text\n"
        "Preferences (the slot delays among them) are the plug-ins' own, in $XDG_CONFIG_HOME.\n",
        out);
}

// Accepts a text that is a number from beginning to end, from 0.5 to 3600, and leaves *value
// untouched otherwise, so the default survives a refusal.
bool ParseSeconds(const char* text, double* value) {
    char* end = nullptr;
    // strtod reports overflow through errno but does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    const double parsed = std::strtod(text, &end);
    // end == text catches a text without a number, *end a tail as in "5s". The range is tested as
    // a negated "inside" because strtod accepts "nan", for which every comparison is false; the
    // negation refuses it.
    if (errno != 0 || end == text || *end != 0 || !(parsed >= 0.5 && parsed <= 3600.0)) return false;
    *value = parsed;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CTapeSessionOptions options;
#ifdef KELVO_SESSION_BUNDLE_DIR
    // Set before the loop so that --bundles overrides it. Without the macro the folder stays empty
    // unless the option is given.
    options.mBundleFolder = KELVO_SESSION_BUNDLE_DIR;
#endif
#ifdef KELVO_SESSION_EMULATOR
    options.mEmulatorPath = KELVO_SESSION_EMULATOR;
#endif
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Null when the option is the last argument, which is why the branches test value before
        // using it.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        bool ok = true;
        // Flags clear this; for the other options the end of the loop steps over the value.
        bool takesValue = true;
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        } else if (arg == "--rate") {
            ok = value && ParseWholeNumber(value, 8000, 192000, &number);
            // Also runs when the value was refused, but the check of ok after the chain then
            // returns before the options are used.
            options.mSampleRate = int32_t(number);
        } else if (arg == "--block") {
            ok = value && ParseWholeNumber(value, 1, CBenchSession::kMaximumBlockSize, &number);
            options.mBlockSize = int32_t(number);
        } else if (arg == "--delay") {
            ok = value && ParseWholeNumber(value, 0, 16127, &number);
            // Kept in samples at 44.1 kHz whatever the session's rate; ConvertedDelay converts it.
            // At 48000 Hz, 4321 becomes 4703.1, truncated to 4703.
            options.mSyncDelay = int32_t(number);
        } else if (arg == "--offset") {
            ok = value && ParseWholeNumber(value, -2500, 2500, &number);
            options.mUserOffset = int32_t(number);
        } else if (arg == "--unmeasured") {
            ok = value && ParseWholeNumber(value, -2500, 2500, &number);
            // Left out, the field keeps kUnmeasuredAsOffset, which lies outside this range, so an
            // explicit 0 differs from unset. "--offset 100" alone makes the tape route follow the
            // offset; adding "--unmeasured 0" sets the two 100 samples apart.
            options.mUnmeasured = int32_t(number);
        } else if (arg == "--mode") {
            ok = value && (std::strcmp(value, "tape") == 0 || std::strcmp(value, "direct") == 0);
            // The test above let two words through, so what is not "tape" is "direct". The numbers
            // 0 and 1 have to agree with the latency mode constants that the options' default
            // uses.
            if (ok) options.mLatencyMode = std::strcmp(value, "tape") == 0 ? 0 : 1;
        } else if (arg == "--seconds") {
            ok = value && ParseSeconds(value, &options.mSeconds);
        } else if (arg == "--save") {
            // An empty path is refused because an empty string in the options means that nothing
            // is to be saved. The other path options refuse it too.
            ok = value && *value;
            if (ok) options.mSavePath = value;
        } else if (arg == "--load") {
            ok = value && *value;
            if (ok) options.mLoadPath = value;
        } else if (arg == "--pictures") {
            ok = value && *value;
            if (ok) options.mPictureFolder = value;
        } else if (arg == "--bundles") {
            ok = value && *value;
            if (ok) options.mBundleFolder = value;
        } else if (arg == "--emulator") {
            ok = value && *value;
            if (ok) options.mEmulatorPath = value;
        } else if (arg == "--unit-drops") {
            options.mUnitDrops = true;
            takesValue = false;
        } else if (arg == "--no-sync-test") {
            options.mRunSyncTest = false;
            takesValue = false;
        } else {
            std::fprintf(stderr, "kelvo-session: unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
        // One message serves both a missing value and one out of range.
        if (!ok) {
            std::fprintf(stderr, "kelvo-session: %s needs a valid value (see --help)\n",
                         arg.c_str());
            return 2;
        }
        // With "--rate 48000" at index 1, this moves i to 2 and the loop's own step to 3, the next
        // option.
        if (takesValue) ++i;
    }
    // Asked after the loop, when the options are final, so their order on the command line does
    // not affect the verdict.
    const std::string problem = options.Problem();
    if (!problem.empty()) {
        std::fprintf(stderr, "kelvo-session: %s\n", problem.c_str());
        return 2;
    }

    // Nobody is there to click: alerts go to the terminal and take their default button.
    OSSetAlertPresenter(&OSConsoleAlertPresenter);
    // The emulator is a child process fed through a pipe. If it ends early, writing to it would by
    // default kill this process; with the signal ignored, the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    CTapeSession session(options, stdout);
    // Published before the handlers are installed, so the first signal they catch already finds
    // the session. Until then SIGINT and SIGTERM keep the action they had.
    gSession = &session;
    // The word struct is needed because a function has the same name. The empty braces zero
    // sa_flags, so SA_RESTART is off and a blocking system call may return early with EINTR when a
    // signal arrives.
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    const int result = session.Run();
    // The handlers stay installed while the session is destroyed on return. Clearing the pointer
    // first keeps a late signal from reaching an object that is going away.
    gSession = nullptr;
    return result;
}
