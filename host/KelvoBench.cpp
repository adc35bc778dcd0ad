// kelvo-bench: a small stand-in for the recording host. Loads plug-in bundles as the host
// does, prints their registration, inserts one instance of each (or the instances of a saved
// session), renders audio through them on an audio thread while this, the main thread, runs
// the user interface (idle calls, editor windows, alerts), and saves the instances' state.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchArguments.h"
#include "CBenchSession.h"
#include "os/OSAlert.h"

namespace {

// Turns the command line into settings for one CBenchSession and drives that session through fixed
// stages: set up the host's behaviour, load the bundles, insert or restore instances, render,
// save. Each stage works on what the one before left in the session, so their order matters. A
// failed load, restore, insertion or save ends the program at once with 1, skipping the stages
// after it; a command line it cannot use gives 2.
void Usage(FILE* out) {
    std::fputs(
        "usage: kelvo-bench [options] BUNDLE...\n"
        "  --rate N          session sample rate (default 44100; 0: the host reports none)\n"
        "  --block N         frames per render call (default 512)\n"
        "  --no-context      the host runs no processing context\n"
        "  --seconds S       how long to run (default 2; 0: load and insert only)\n"
        "  --fast            render as fast as possible instead of in real time\n"
        "  --playing         the host transport plays\n"
        "  --old-midi        the host's MIDI interface is older than version 2\n"
        "  --midi-node-fails the host refuses every MIDI node\n"
        "  --restore FILE    insert the instances saved in FILE instead of one per bundle\n"
        "  --save FILE       save the instances' state to FILE at the end\n"
        "  --window          open the editors in windows on the display when there is one\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    // These are long because ParseWholeNumber stores its result through a pointer to long; they
    // are narrowed to int32_t when handed to the host.
    long rate = CBenchSession::kDefaultSampleRate;
    long block = CBenchSession::kDefaultBlockSize;
    long seconds = 2;
    bool fast = false;
    bool noContext = false;
    bool playing = false;
    bool oldMidi = false;
    bool midiFails = false;
    bool windows = false;
    std::string restorePath;
    std::string savePath;
    std::vector<std::string> bundles;

    // An option that lacks its value, or whose value ParseWholeNumber turns down, matches no
    // branch of its own and falls through to the last one. With --rate as the final argument,
    // hasValue is false and the message is "bad option --rate".
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rate" && hasValue && ParseWholeNumber(argv[i + 1], 0, 1000000, &rate)) {
            ++i;
        } else if (arg == "--block" && hasValue &&
                   ParseWholeNumber(argv[i + 1], 1, CBenchSession::kMaximumBlockSize, &block)) {
            ++i;
        } else if (arg == "--seconds" && hasValue && ParseWholeNumber(argv[i + 1], 0, 86400, &seconds)) {
            ++i;
        } else if (arg == "--restore" && hasValue) {
            // The next argument is taken whatever it looks like: "--restore --fast" names a file
            // called --fast and leaves fast false.
            restorePath = argv[++i];
        } else if (arg == "--save" && hasValue) {
            savePath = argv[++i];
        } else if (arg == "--fast") {
            fast = true;
        } else if (arg == "--no-context") {
            noContext = true;
        } else if (arg == "--playing") {
            playing = true;
        } else if (arg == "--old-midi") {
            oldMidi = true;
        } else if (arg == "--midi-node-fails") {
            midiFails = true;
        } else if (arg == "--window") {
            windows = true;
        } else if (arg == "--help" || arg == "-h") {
            // Acts as soon as it is reached, so a bad option before --help still gives 2, while
            // one after it is never looked at.
            Usage(stdout);
            return 0;
        } else if (!arg.empty() && arg[0] != '-') {
            // Command-line order is kept and becomes the order of loading and insertion. An empty
            // argument or a lone dash does not count as a bundle and ends in the branch below.
            bundles.push_back(arg);
        } else {
            std::fprintf(stderr, "kelvo-bench: bad option %s\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
    }
    // Bundles are required with --restore as well: the file replaces the insertion step, not the
    // loading.
    if (bundles.empty()) {
        Usage(stderr);
        return 2;
    }

    // Nobody is there to click: alerts go to the terminal and take their default button.
    OSSetAlertPresenter(&OSConsoleAlertPresenter);

    CBenchSession session;
    session.SetWindowsOnDisplay(windows);
    // A reference into the session, so the setters below change the host the plug-ins will meet.
    // They all run before the first bundle is loaded.
    CKitHostBehaviour& host = session.Host();
    // A rate of 0 is passed on as it is, for a host that reports none; effectiveRate replaces it
    // further down, for the length of the run alone.
    host.SetSampleRate(int32_t(rate));
    host.SetBlockSize(int32_t(block));
    if (noContext) host.RemoveProcessingContext();
    host.SetTransportPlaying(playing);
    if (oldMidi) host.SetMidiInterfaceVersion(1);
    if (midiFails) host.SetMidiNodeSetUpResult(kKitErrGeneral);

    for (const std::string& path : bundles) {
        std::string error;
        const int32_t result = session.LoadBundle(path, &error);
        if (result != kKitNoError) {
            std::fprintf(stderr, "kelvo-bench: %s: %s (%d)\n", path.c_str(), error.c_str(),
                         int(result));
            return 1;
        }
        // Counts on the bundle just loaded being the last one, at BundleCount() - 1. This must
        // stay after the error check, since a failed first load could leave no such index.
        std::printf("%s: %s", path.c_str(),
                    CBenchSession::DescribeRegistration(session.Registration(session.BundleCount() - 1))
                        .c_str());
    }

    if (!restorePath.empty()) {
        std::string error;
        if (session.RestoreSession(restorePath, &error) != kKitNoError) {
            std::fprintf(stderr, "kelvo-bench: restoring %s: %s\n", restorePath.c_str(),
                         error.c_str());
            return 1;
        }
    } else {
        // One instance per bundle, in loading order. The first refusal ends the program, so a run
        // never goes on with part of the instances.
        for (size_t b = 0; b < session.BundleCount(); ++b) {
            const int32_t result = session.InsertInstance(b);
            if (result != kKitNoError) {
                std::fprintf(stderr, "kelvo-bench: inserting %s gave %d\n",
                             session.Registration(b).mPlugInName, int(result));
                return 1;
            }
        }
    }
    for (size_t i = 0; i < session.InstanceCount(); ++i) {
        // Starts at 0 so that the line below prints a defined number even if GetLatency writes
        // nothing.
        int32_t latency = 0;
        session.Instance(i).GetLatency(&latency);
        std::printf("instance %zu: %s, latency %d samples\n", i + 1,
                    session.InstanceName(i).c_str(), int(latency));
    }

    // Whole blocks for the time asked for: the audio thread renders, this thread idles.
    const int32_t effectiveRate = rate > 0 ? int32_t(rate) : CBenchSession::kDefaultSampleRate;
    // The division drops a partial block: 2 s at 44100 Hz is 88200 frames, and 88200 / 512 gives
    // 172 blocks, or 88064 frames. The 64-bit casts come before the product because 86400 s at
    // 1000000 Hz does not fit in 32 bits.
    const uint64_t blocks = uint64_t(seconds) * uint64_t(effectiveRate) / uint64_t(block);
    // Zero blocks comes from --seconds 0, but also from a time shorter than one block, such as 1 s
    // at 100 Hz with 512 frames. Rendering and its report are then both skipped.
    if (blocks > 0) {
        // A steady clock, so that a change of the system's time during the run cannot distort the
        // duration.
        const auto started = std::chrono::steady_clock::now();
        session.Run(blocks, int32_t(block), !fast);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::printf("rendered %llu blocks of %ld frames at %d Hz in %.2f s; output peak %.3f\n",
                    static_cast<unsigned long long>(session.BlocksRendered()), block,
                    int(effectiveRate), took, double(session.OutputPeak()));
    }

    // Saving comes after the run so that the file holds the state the instances have once
    // rendering is over. A failure here gives 1 even though the audio was rendered.
    if (!savePath.empty()) {
        std::string error;
        if (session.SaveSession(savePath, &error) != kKitNoError) {
            std::fprintf(stderr, "kelvo-bench: saving %s: %s\n", savePath.c_str(), error.c_str());
            return 1;
        }
        std::printf("saved %zu instances to %s\n", session.InstanceCount(), savePath.c_str());
    }
    return 0;
}
