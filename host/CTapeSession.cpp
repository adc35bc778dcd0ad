/*
 * Runs a scripted check of two plug-ins against an emulated tape unit: clicks go through Deckhand,
 * along a simulated tape path and into Lockstep, and should come out shifted by exactly Lockstep's
 * reported latency. Run takes the steps in order (start the unit, load the plug-ins, start audio,
 * work Deckhand's editor, run the sync test, wait while clicks pass) and leaves the verdict to
 * Report. The calling thread does the user-interface work: WaitFor repeatedly idles the bench and
 * looks at the unit's lines, the shared block and Lockstep's output. An audio thread renders and
 * shares frame count, click list, speed and routing through atomics, while a reader thread queues
 * the unit's lines under a mutex.
 */
#include "CTapeSession.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>

#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "KelvoMachineModels.h"
#include "gui/CHostWindow.h"
#include "gui/COptionMenu.h"
#include "gui/CView.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kRateOfTheUnit = 44100;  // the unit measures its delays at 44.1 kHz
// 127 * 126 + 125 = 16127 samples, the largest tape delay that Problem() accepts.
constexpr int32_t kLargestSyncDelay = 127 * 126 + 125;
constexpr int kPingIntervalMs = 250;       // the emulated unit pings four times a second
constexpr int kSyncPauseMs = 300;          // between the test's start and its result
constexpr int kTapeSpeed = 1;              // 15 ips
constexpr int kMachineModel = 4;           // a Studer 827 in slot 1
// At 48 kHz this puts a click on each 24000th frame. Judge looks half an interval to either side
// of an expected click, so the spacing also limits how large a misalignment it can measure.
constexpr double kClickSeconds = 0.5;
constexpr int kFastSpeed = 20;             // while nothing needs real-time MIDI
// 65536 clicks; at two a second they last for about nine hours of audio.
constexpr size_t kOutputClickCapacity = size_t(1) << 16;
// Must stay a power of two, since AudioLoop wraps its index with a mask. Problem() keeps the route
// to at most 21832 frames: a converted delay of up to 19332 when the offset is -2500, plus an
// unmeasured part of up to 2500.
constexpr size_t kTapeLength = size_t(1) << 16;  // frames; longer than any path we allow
constexpr double kPumpSeconds = 0.005;

// Deckhand's editor, in window pixels: the centres of the fields a user clicks.
constexpr CPoint kPortField(231, 257);    // MIDI port field, 195,248 - 267,266
constexpr CPoint kModeField(432, 257);    // latency mode field, 377,248 - 488,266
constexpr CPoint kOffsetEntry(265, 146);  // offset entry, 251,142 - 279,150

// ChooseLatencyMode also builds the menu text it searches for from these words, such as "Tape
// Mode", so changing one breaks the lookup in Deckhand's menu.
const char* ModeName(int mode) {
    switch (mode) {
        case kLatencyModeTape: return "Tape";
        case kLatencyModeDirect: return "Direct";
        case kLatencyModeProgrammer: return "Programmer";
        default: return "unknown";
    }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

// ---------------------------------------------------------------------------------------------

std::string CTapeSessionOptions::Problem() const {
    // The first failing check gives the message, and an empty string means the options can be run.
    // The ranges of rate and delay come before ConvertedDelay() is used, so its result fits an
    // int32_t: at most 70212 samples, at 192 kHz.
    if (mSampleRate < 8000 || mSampleRate > 192000) return "the sample rate must be 8000 to 192000";
    if (mBlockSize < 1 || mBlockSize > CBenchSession::kMaximumBlockSize) {
        return "the block size must be 1 to " + std::to_string(CBenchSession::kMaximumBlockSize);
    }
    if (mSyncDelay < 0 || mSyncDelay > kLargestSyncDelay) {
        return "the tape delay must be 0 to " + std::to_string(kLargestSyncDelay) + " samples";
    }
    if (mUserOffset < -2500 || mUserOffset > 2500) return "the offset must be -2500 to 2500";
    if (mLatencyMode != kLatencyModeTape && mLatencyMode != kLatencyModeDirect) {
        return "the latency mode must be tape or direct";
    }
    // Written as a negated range so that a NaN is refused too: both comparisons with it are false.
    if (!(mSeconds >= 0.5 && mSeconds <= 3600.0)) return "the length must be 0.5 to 3600 seconds";
    // The same sum that LockstepOffset() computes from the block. At 48 kHz a delay of 1000
    // converts to 1088, and a user offset of 10 makes it 1098. Since the sum must be at least 1,
    // delay and offset cannot both be zero, which BlockWithholdsDelays() relies on.
    const int64_t offset = int64_t(ConvertedDelay()) + mUserOffset;
    if (offset < 1 || offset > 16832) {
        return "Lockstep's sync offset would be " + std::to_string(offset) +
               " samples, outside 1 to 16832: there would be nothing to align";
    }
    // kUnmeasuredAsOffset is a marker rather than a sample count, so it is let through before the
    // range applies.
    if (mUnmeasured != kUnmeasuredAsOffset && (mUnmeasured < -2500 || mUnmeasured > 2500)) {
        return "the unmeasured part of the path must be -2500 to 2500 samples";
    }
    // A negative unmeasured part can outweigh the delay: 100 samples at 44.1 kHz with -200
    // unmeasured gives a route of -100, which the audio loop would have to read before it was
    // written.
    if (TapeRoute() < 0) return "the tape route cannot return clicks before they were sent";
    if (mBundleFolder.empty()) return "no bundle folder";
    if (mEmulatorPath.empty()) return "no emulator command";
    return {};
}

// Length of the simulated path: the delay the unit reports plus a part it does not measure. With
// kUnmeasuredAsOffset that part equals the user offset, so the offset corrects it exactly. Other
// values leave the difference uncorrected: 25 unmeasured against an offset of 10 is 15 samples.
int64_t CTapeSessionOptions::TapeRoute() const {
    return int64_t(ConvertedDelay()) + (mUnmeasured == kUnmeasuredAsOffset ? mUserOffset : mUnmeasured);
}

int32_t CTapeSessionOptions::ConvertedDelay() const {
    // Truncates instead of rounding: 1000 samples become 1088.4 at 48 kHz and count as 1088.
    // LockstepOffset() uses the same expression; keep the two alike, or the simulated path and the
    // predicted offset may differ by a sample.
    return int32_t(std::trunc(double(mSampleRate) / double(kRateOfTheUnit) * double(mSyncDelay)));
}

// ---------------------------------------------------------------------------------------------
// The emulator as a child process: commands go down its standard input, its report lines come
// back on its standard output and are collected by a reader thread. It is stopped by its pid.

class CTapeSession::CEmulator {
public:
    // After an explicit Stop this finds the pid and both descriptors at -1 and the reader joined,
    // and does nothing more.
    ~CEmulator() { Stop(nullptr); }

    // Connects two pipes to the child's standard input and output, starts it and then the reader
    // thread. On failure *error says why, and the descriptors opened so far are closed. The path
    // is used as it stands: posix_spawn does not search PATH.
    bool Start(const std::string& path, const std::vector<std::string>& arguments,
               std::string* error) {
        int toChild[2];
        int fromChild[2];
        // Close-on-exec keeps the pipe ends themselves out of the child; the copies made by dup2
        // lose the flag and remain. If the child inherited the writing end of its own input,
        // closing ours would not give it an end of file.
        if (pipe2(toChild, O_CLOEXEC) != 0) {
            *error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        if (pipe2(fromChild, O_CLOEXEC) != 0) {
            *error = std::string("pipe: ") + std::strerror(errno);
            close(toChild[0]);
            close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        // The pointers refer to path and arguments, which outlive the call. The list has to end
        // with a null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&mPid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The child's ends are closed here so that the reader gets an end of file when the child
        // exits; with our own copy of the writing end open it would wait for ever.
        close(toChild[0]);
        close(fromChild[1]);
        // posix_spawn returns the error number itself and does not report through errno. The pid
        // is set back to -1 on this path because its value is unspecified after a failure and Stop
        // sends a signal to any positive one.
        if (spawned != 0) {
            *error = path + ": " + std::strerror(spawned);
            close(toChild[1]);
            close(fromChild[0]);
            mPid = -1;
            return false;
        }
        mToChild = toChild[1];
        mFromChild = fromChild[0];
        // Started last, since Read uses mFromChild as soon as it runs.
        mReader = std::thread(&CEmulator::Read, this);
        return true;
    }

    pid_t Pid() const { return mPid; }

    // One command line; false when the emulator no longer reads.
    bool Send(const std::string& line) {
        if (mToChild < 0) return false;
        const std::string text = line + "\n";
        size_t done = 0;
        // A pipe may take part of the text, and a signal may interrupt the write before anything
        // is taken; both cases go round again from where the text stands.
        while (done < text.size()) {
            const ssize_t wrote = write(mToChild, text.data() + done, text.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) return false;
            done += size_t(wrote);
        }
        return true;
    }

    // The lines the emulator printed since the last call, without its time stamps.
    std::vector<std::string> TakeLines() {
        // The queue is emptied under the lock that Read takes to append, so a line is handed out
        // once and none is lost between the copy and the clear.
        std::lock_guard<std::mutex> hold(mLock);
        std::vector<std::string> lines(mLines.begin(), mLines.end());
        mLines.clear();
        return lines;
    }
    // True once the child's output has ended. Lines read before that may still be waiting in the
    // queue.
    bool Ended() const { return mEnded.load(); }

    // SIGTERM to its pid and a wait for it; *status gets how it ended.
    void Stop(std::string* status) {
        // Asks with WNOHANG every 10 ms, where 0 means still running, so that an emulator that
        // ignores the signal cannot hold the host for longer than 10 s. A successful waitpid also
        // reaps the child. When there is no child, *status is left as it was.
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int waitStatus = 0;
            pid_t done = 0;
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while ((done = waitpid(mPid, &waitStatus, WNOHANG)) == 0 && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (status) {
                if (done == mPid && WIFEXITED(waitStatus)) {
                    *status = "exited with " + std::to_string(WEXITSTATUS(waitStatus));
                } else if (done == mPid && WIFSIGNALED(waitStatus)) {
                    *status = "ended by signal " + std::to_string(WTERMSIG(waitStatus));
                } else {
                    *status = "did not stop within 10 s of SIGTERM";
                }
            }
            mPid = -1;
        }
        // Its standard input closes too: an emulator that ignored the signal stops at its end.
        if (mToChild >= 0) close(mToChild);
        mToChild = -1;
        // The join comes before mFromChild is closed, because the reader uses that descriptor
        // until the end of file. Closed earlier, its number could be given to another file while
        // the thread still reads from it.
        if (mReader.joinable()) mReader.join();
        if (mFromChild >= 0) close(mFromChild);
        mFromChild = -1;
    }

private:
    void Read() {
        // Holds the beginning of a line whose end has not arrived yet, since a read can stop
        // anywhere. Text without a closing newline is not passed on.
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(mFromChild, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            pending.append(buffer, size_t(got));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                // "   123.4 ms  text": keep the text.
                const size_t stamp = line.find(" ms  ");
                if (stamp != std::string::npos) line.erase(0, stamp + 5);
                std::lock_guard<std::mutex> hold(mLock);
                mLines.push_back(std::move(line));
            }
        }
        // Set after the last line is queued, so whoever sees it can still fetch everything the
        // emulator printed.
        mEnded.store(true);
    }

    // -1 means no child to signal; the two descriptors use -1 for closed in the same way.
    pid_t mPid = -1;
    int mToChild = -1;
    int mFromChild = -1;
    std::thread mReader;
    // Guards mLines, which the reader thread fills and the user-interface thread empties.
    std::mutex mLock;
    std::deque<std::string> mLines;
    std::atomic<bool> mEnded{false};
};

// ---------------------------------------------------------------------------------------------
// The host's own read-only look at the block, through the framework's reader.

class CTapeSession::CBlockReader {
public:
    // The memory has to be mapped before the channel can attach to it. The framework calls used
    // here return 0 on success.
    bool Open() {
        if (mMemory.Open(SharedSyncBlock::kSize) != 0 || mMemory.MapReadOnly() != 0) return false;
        return mChannel.Attach(mMemory) == 0;
    }
    // False when no whole record could be read; ObserveBlock then skips its turn.
    bool Read(SharedSyncBlock* block) const { return mChannel.TryReadWholeRecord(block); }

private:
    // Declared before mChannel, so it is destroyed after the channel that is attached to it.
    CKelvoSharedMemory mMemory;
    CKelvoSyncBlockChannel mChannel;
};

namespace {

// Compares the fields one by one, so that other bytes in the record do not count as a change.
// ObserveBlock uses it to log a state once and not at each pump.
bool SameBlock(const SharedSyncBlock& a, const SharedSyncBlock& b) {
    return a.filled == b.filled && a.userOffset == b.userOffset &&
           std::equal(a.slotDelay, a.slotDelay + 3, b.slotDelay) && a.latencyMode == b.latencyMode &&
           std::equal(a.slotModel, a.slotModel + 3, b.slotModel) && a.currentSlot == b.currentSlot;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

CTapeSession::CTapeSession(CTapeSessionOptions options, std::FILE* log)
    : mOptions(std::move(options)), mLog(log) {}

CTapeSession::~CTapeSession() {
    // Audio stops first because AudioLoop holds references to instances that mBench owns. The
    // emulator goes last, so that it still runs while Deckhand closes its ports. After Report this
    // finds little left to do.
    StopAudio();
    mBench.reset();  // Deckhand closes its ports and saves its preferences
    mBlock.reset();
    if (mEmulator) {
        std::string status;
        mEmulator->Stop(&status);
    }
}

// The stamp is rendered audio, not wall time: it stays at 0.000 until audio starts and runs faster
// while mSpeed is raised. Text beyond 1023 characters is cut off.
void CTapeSession::Log(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    std::fprintf(mLog, "[%8.3f s] %s\n", double(Frames()) / mOptions.mSampleRate, text);
    // Flushed at once, so the log is complete up to the last step if the process dies.
    std::fflush(mLog);
}

// Returns 0 when all checks passed and 1 otherwise. Unusable options end the run before anything
// is started; from Prepare on, each way out goes through Report, which also closes what was
// opened.
int CTapeSession::Run() {
    const std::string problem = mOptions.Problem();
    if (!problem.empty()) {
        Log("cannot run: %s", problem.c_str());
        return 1;
    }
    // The order matters. Prepare learns the unit's port names, which ChoosePorts looks for in
    // Deckhand's menu, and sets the numbers the audio thread reads; InsertInstances creates the
    // instances it renders.
    if (!Prepare() || !InsertInstances() || !StartAudio() || !ChoosePorts()) {
        return Report();
    }

    // Connected once the unit has had answers to its pings; the watchdog saw them.
    if (!WaitFor([this] { return mPingAnswers >= 2; }, 10.0)) {
        Log("the unit's pings got no answers: Deckhand did not connect");
        return Report();
    }
    Log("watchdog: Deckhand answers the unit's pings; the link is connected");
    if (!ConfirmMachine()) return Report();

    if (!ChooseLatencyMode()) return Report();
    TypeOffset();
    if (!RunSyncTest()) return Report();

    // Set only now, so that a matching block seen during the setup, for example from a restored
    // session, does not open a window.
    mWindowsAllowed = true;
    if (!WaitFor([this] { return !mWindows.empty() && mWindows.back().mOpen; }, 5.0)) {
        Log("the block never carried the session's sync");
        return Report();
    }
    // The wait is longer than the measured length because Judge drops a margin at both ends and a
    // click needs the latency to come out. For 10 s at 48 kHz with a latency of 20000 and a margin
    // of 12000 it is 480000 + 20000 + 24000 = 524000 frames, about 10.9 s.
    const int64_t measured = int64_t(mOptions.mSeconds * mOptions.mSampleRate);
    const double wallLimit = mOptions.mSeconds + 10.0;
    WaitForAudio(mWindows.back().mStart + uint64_t(measured + mLockstepLatency + 2 * mMargin),
                 wallLimit);

    if (mOptions.mUnitDrops && !Stopping()) {
        // Nothing needs real-time MIDI while the unit is silent: the watchdog counts rendered
        // audio, so the 20 s pass quickly.
        Log("unit: stops pinging");
        // Set before the pings stop, so that ObserveBlock does not count the expected loss as a
        // lost sync.
        mUnitSilenced = true;
        mEmulator->Send("ping off");
        mSpeed.store(kFastSpeed);
        // Taken before the wait, to log how much audio passed until Deckhand gave up on the unit.
        const uint64_t silentSince = Frames();
        if (!WaitFor([this] { return mWithheldSeen; }, 60.0)) {
            Log("Deckhand kept publishing the delays without pings");
            return Report();
        }
        Log("watchdog: the unit counts as not found after %.1f s of rendered audio without pings",
            double(mWithheldFrame - silentSince) / mOptions.mSampleRate);
        // Lockstep learns of the withheld delays a little later, and clicks may still leave it
        // meanwhile; the stretch that must be silent therefore starts a margin later.
        mSilentFrom = mWithheldFrame + uint64_t(mMargin);
        // Two seconds of audio, about 0.1 s of wall time at 20 times the speed. They cover several
        // click positions, so silence there means something.
        WaitForAudio(mWithheldFrame + uint64_t(2 * mOptions.mSampleRate), 10.0);
        mSilentTo = Frames();
        // Back to real time before the pings resume, because the answers travel over MIDI in wall
        // time.
        mSpeed.store(1);
        // Counted before the command is sent, so that an early answer is not mistaken for an old
        // one.
        const size_t answersBefore = mPingAnswers;
        Log("unit: pings again");
        mLogNextAnswer = true;
        mEmulator->Send("ping on");
        if (!WaitFor([this, answersBefore] { return mPingAnswers > answersBefore; }, 10.0)) {
            Log("the unit's pings got no answers after it came back");
            return Report();
        }
        // The start is compared as well, so that the window from before the drop cannot satisfy
        // the wait.
        if (!WaitFor([this] { return !mWindows.empty() && mWindows.back().mOpen &&
                                     mWindows.back().mStart > mSilentTo; },
                     10.0)) {
            Log("Deckhand did not publish the delays again");
            return Report();
        }
        Log("watchdog: connected again; Deckhand publishes the delays");
        // Cleared once the new window is open; from here on a loss of the sync counts against the
        // session again.
        mUnitSilenced = false;
        WaitForAudio(mWindows.back().mStart + uint64_t(measured + mLockstepLatency + 2 * mMargin),
                     wallLimit);
    }
    return Report();
}

// Sets the numbers the other steps and the audio thread depend on, starts the emulator and opens
// the block. mBench does not exist yet, so WaitFor watches nothing but the emulator here.
bool CTapeSession::Prepare() {
    mClickInterval = std::max<int32_t>(1, int32_t(kClickSeconds * mOptions.mSampleRate));
    mTapeDelay = int32_t(mOptions.TapeRoute());
    // A poll of the block reaches the audio within a couple of blocks of the idle call.
    mMargin = std::max<int32_t>(4 * mOptions.mBlockSize, int32_t(0.25 * mOptions.mSampleRate));
    // Given its full size before audio starts: the audio thread then writes without allocating,
    // and the entries do not move while the other thread reads them.
    mOutputClicks.assign(kOutputClickCapacity, 0);

    Log("session: %d Hz, %d frames a block, clicks every %.1f s; tape delay %d samples at 44.1 kHz "
        "(%d at the session's rate), tape route %d samples, offset %d, %s mode",
        int(mOptions.mSampleRate), int(mOptions.mBlockSize), kClickSeconds, int(mOptions.mSyncDelay),
        int(mOptions.ConvertedDelay()), int(mTapeDelay), int(mOptions.mUserOffset),
        ModeName(mOptions.mLatencyMode));

    // The process number keeps the port names of sessions running side by side apart.
    const std::string client = "TRELL Session " + std::to_string(getpid());
    mEmulator = std::make_unique<CEmulator>();
    std::string error;
    if (!mEmulator->Start(mOptions.mEmulatorPath,
                          {"--client", client, "--ping-ms", std::to_string(kPingIntervalMs),
                           "--model", std::to_string(kMachineModel), "--speed",
                           std::to_string(kTapeSpeed), "--sync-pause-ms",
                           std::to_string(kSyncPauseMs)},
                          &error)) {
        Log("cannot start the emulator: %s", error.c_str());
        return false;
    }
    Log("unit: emulator started, process %d", int(mEmulator->Pid()));
    // An emulator that ends also stops the wait, so the missing port name is what tells failure
    // from success.
    if (!WaitFor([this] { return !mUnitOutPort.empty() || mEmulator->Ended(); }, 10.0) ||
        mUnitOutPort.empty()) {
        Log("the emulator did not open its ports (is the JACK server running, and "
            "JACK_DEFAULT_SERVER set?)");
        return false;
    }
    // Has to be open before InsertInstances creates mBench, because from then on WaitFor pumps and
    // ObserveBlock reads through it.
    mBlock = std::make_unique<CBlockReader>();
    if (!mBlock->Open()) {
        Log("cannot read the shared block");
        return false;
    }
    return true;
}

bool CTapeSession::InsertInstances() {
    mBench = std::make_unique<CBenchSession>();
    CKitHostBehaviour& host = mBench->Host();
    // Rate and block size are set before a bundle is loaded, and are the same values AudioLoop
    // renders with.
    host.SetSampleRate(mOptions.mSampleRate);
    host.SetBlockSize(mOptions.mBlockSize);
    // This order gives Deckhand index 0 and Lockstep index 1, which InsertInstance is called with
    // below.
    for (const char* name : {"Deckhand", "Lockstep"}) {
        const std::string path =
            (std::filesystem::path(mOptions.mBundleFolder) / (std::string(name) + ".bundle")).string();
        std::string error;
        if (mBench->LoadBundle(path, &error) != 0) {
            Log("cannot load %s: %s", path.c_str(), error.c_str());
            return false;
        }
    }
    // A restored session brings its own instances, so nothing is inserted in that case.
    if (!mOptions.mLoadPath.empty()) {
        std::string error;
        if (mBench->RestoreSession(mOptions.mLoadPath, &error) != 0) {
            Log("cannot restore %s: %s", mOptions.mLoadPath.c_str(), error.c_str());
            return false;
        }
        Log("session restored from %s", mOptions.mLoadPath.c_str());
    } else {
        for (size_t bundle = 0; bundle < 2; ++bundle) {
            const int32_t result = mBench->InsertInstance(bundle);
            if (result != 0) {
                Log("inserting %s gave %d", bundle == 0 ? "Deckhand" : "Lockstep", int(result));
                return false;
            }
        }
    }
    // Found by name, since a restored session may hold them in another order or among others; the
    // first of each name is used. Only Deckhand needs a window, because the user's steps happen
    // there.
    bool haveDeckhand = false;
    bool haveLockstep = false;
    for (size_t i = 0; i < mBench->InstanceCount(); ++i) {
        if (mBench->InstanceName(i) == "Deckhand" && !haveDeckhand) {
            mDeckhand = i;
            haveDeckhand = true;
        } else if (mBench->InstanceName(i) == "Lockstep" && !haveLockstep) {
            mLockstep = i;
            haveLockstep = true;
        }
    }
    if (!haveDeckhand || !haveLockstep || !mBench->Window(mDeckhand)) {
        Log("the session needs a Deckhand with its editor and a Lockstep");
        return false;
    }
    int32_t latency = 0;
    mBench->Instance(mLockstep).GetLatency(&latency);
    mLockstepLatency = latency;
    Log("Deckhand and Lockstep inserted and initialised; Lockstep reports a latency of %d "
        "samples, which the host compensates",
        int(latency));
    // Accepts 0 to 32767. A negative latency would wrap to a huge number when Judge converts it to
    // unsigned.
    if (latency < 0 || latency >= int32_t(kTapeLength / 2)) {
        Log("a latency of %d samples is more than this host compensates", int(latency));
        return false;
    }
    return true;
}

// The thread reads the instance indices, click interval and tape delay without a lock, so Prepare
// and InsertInstances must be finished, and those values must stay as they are until StopAudio.
bool CTapeSession::StartAudio() {
    mStopAudio.store(false);
    mAudio = std::thread(&CTapeSession::AudioLoop, this);
    Log("audio: rendering in real time");
    return true;
}

// Both Report and the destructor call this; the second call finds nothing to join.
void CTapeSession::StopAudio() {
    mStopAudio.store(true);
    if (mAudio.joinable()) mAudio.join();
}

// Audio thread. The click track goes through Deckhand, then along the simulated tape path
// (or around it while the unit routes the return directly), then through Lockstep, whose
// output clicks are noted by frame.
void CTapeSession::AudioLoop() noexcept {
    const int32_t frames = mOptions.mBlockSize;
    std::vector<float> clicks(size_t(frames), 0.0f);
    std::vector<float> sent(size_t(frames), 0.0f);
    std::vector<float> returned(size_t(frames), 0.0f);
    std::vector<float> output(size_t(frames), 0.0f);
    // A ring: the entry for a frame is its number masked to 16 bits, which is why the length is a
    // power of two. The buffers are allocated before the loop so that rendering does not have to.
    std::vector<float> tape(kTapeLength, 0.0f);
    const size_t mask = kTapeLength - 1;
    CKitInstance& deckhand = mBench->Instance(mDeckhand);
    CKitInstance& lockstep = mBench->Instance(mLockstep);
    const double blockSeconds = double(frames) / mOptions.mSampleRate;
    auto due = Clock::now();
    int speed = 1;
    uint64_t frame = 0;
    size_t clickCount = 0;
    while (!mStopAudio.load(std::memory_order_relaxed)) {
        for (int32_t i = 0; i < frames; ++i) {
            // Clicks sit on multiples of mClickInterval counted from frame 0. Judge works out the
            // sent clicks from this rule and keeps no list of them.
            clicks[size_t(i)] = (frame + uint64_t(i)) % uint64_t(mClickInterval) == 0 ? 1.0f : 0.0f;
        }
        deckhand.Render(clicks.data(), sent.data(), frames);
        // Read once a block, so a change of routing takes effect between blocks and not inside
        // one.
        const bool routed = mTapeRouted.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < frames; ++i) {
            const uint64_t at = frame + uint64_t(i);
            // Written before it is read, so a route of 0 returns the current sample. With a route
            // of 1098, frame 1098 returns frame 0; earlier frames give silence, as the subtraction
            // would wrap below zero. The tape is also recorded while bypassed, so it holds recent
            // audio when the routing switches back.
            tape[at & mask] = sent[size_t(i)];
            returned[size_t(i)] = routed ? (at >= uint64_t(mTapeDelay)
                                                ? tape[(at - uint64_t(mTapeDelay)) & mask]
                                                : 0.0f)
                                         : sent[size_t(i)];
        }
        lockstep.Render(returned.data(), output.data(), frames);
        for (int32_t i = 0; i < frames; ++i) {
            // Half the height of a click as sent, which is 1.0.
            if (std::fabs(output[size_t(i)]) > 0.5f) {
                if (clickCount < mOutputClicks.size()) {
                    // The entry is written before the count that covers it is released. Readers
                    // load the count with acquire and stay below it, so they see finished entries,
                    // and these ascend, as Judge's binary search needs.
                    mOutputClicks[clickCount++] = frame + uint64_t(i);
                    mOutputClickCount.store(clickCount, std::memory_order_release);
                } else {
                    mOutputOverflow.store(true, std::memory_order_relaxed);
                }
            }
        }
        frame += uint64_t(frames);
        // Published after the clicks of the block have been noted.
        mFrames.store(frame, std::memory_order_release);

        const int wanted = mSpeed.load(std::memory_order_relaxed);
        // The schedule starts afresh at a change of speed, so that lead or lag from the old pace
        // is not carried into the new one.
        if (wanted != speed) {
            speed = wanted;
            due = Clock::now();
        }
        // 512 frames at 48 kHz take 10.7 ms, or 0.53 ms at 20 times the speed. Adding to the due
        // time, instead of sleeping for a fixed span, keeps the rendering time from accumulating;
        // a late block is caught up by sleeping less.
        due += std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(blockSeconds / speed));
        std::this_thread::sleep_until(due);
    }
}

// ---------------------------------------------------------------------------------------------
// The user-interface thread.

void CTapeSession::Pump() {
    // Read before Idle, so that whatever the block shows in this round is dated to the round's
    // beginning. The plug-ins get their idle time first, and the observers then see its effects.
    const uint64_t before = Frames();
    mBench->Idle();
    ObserveEmulator();
    ObserveBlock(before);
    ObserveOutput();
    std::this_thread::sleep_for(std::chrono::duration<double>(kPumpSeconds));
}

// Pumps at least once and tests the condition before the limit, so a condition that is met in the
// last round still counts. False means a timeout, a stop request or an emulator that has ended.
// The limit is wall time, whatever speed the audio runs at.
template <typename Condition>
bool CTapeSession::WaitFor(Condition condition, double wallSeconds) {
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(wallSeconds));
    for (;;) {
        if (mBench) {
            Pump();
        } else {
            ObserveEmulator();
            std::this_thread::sleep_for(std::chrono::duration<double>(kPumpSeconds));
        }
        if (condition()) return true;
        if (Stopping() || Clock::now() >= deadline) return false;
        if (mEmulator && mEmulator->Ended()) {
            Log("the emulator ended unexpectedly");
            return false;
        }
    }
}

bool CTapeSession::WaitForAudio(uint64_t frame, double wallSeconds) {
    return WaitFor([this, frame] { return Frames() >= frame; }, wallSeconds);
}

// Turns the unit's report lines into state the waits test: port names, ping answers, slot
// selections and routing. Lines it does not know are just logged. mEmulator has to exist.
void CTapeSession::ObserveEmulator() {
    for (const std::string& line : mEmulator->TakeLines()) {
        const std::string ready = "ready on ";
        if (line.compare(0, ready.size(), ready) == 0) {
            // ready on JACK: output "<client>:TRELL Out", input "<client>:TRELL In"
            const size_t o1 = line.find("output \"");
            const size_t i1 = line.find("input \"");
            if (o1 != std::string::npos && i1 != std::string::npos) {
                // The skipped text, output " with its quote, has eight characters, and input " has
                // seven. Both names are stored together, so once mUnitOutPort is filled
                // mUnitInPort has been set too.
                const size_t o2 = line.find('"', o1 + 8);
                const size_t i2 = line.find('"', i1 + 7);
                if (o2 != std::string::npos && i2 != std::string::npos) {
                    mUnitOutPort = line.substr(o1 + 8, o2 - o1 - 8);
                    mUnitInPort = line.substr(i1 + 7, i2 - i1 - 7);
                }
            }
            Log("unit: %s", line.c_str());
            continue;
        }
        const std::string received = "received ";
        if (line.compare(0, received.size(), received) == 0) {
            // The command is the text up to the next space. Without a space the length stays huge
            // and substr takes the rest of the line.
            const std::string command = line.substr(received.size(), line.find(' ', received.size()) -
                                                                         received.size());
            if (command == "kCmdPingAnswer") {
                ++mPingAnswers;
                // With four pings a second, one line in twenty answers is about one every 5 s.
                // mLogNextAnswer forces a line for the first answer after the unit was silent.
                if (mPingAnswers == 1 || mPingAnswers % 20 == 0 || mLogNextAnswer) {
                    Log("unit: pings answered: %zu", mPingAnswers);
                    mLogNextAnswer = false;
                }
                continue;
            }
            // A prefix test, so that whatever follows in the command name does not matter.
            if (command.rfind("kCmdSelectMachine", 0) == 0) ++mSlotSelections;
            if (command == "kCmdTapeModeOff" || command == "kCmdTapeModeOn") ++mTapeModeCommands;
            if (command == "kCmdTapeModeOff") {
                // The audio thread picks this up at its next block.
                mTapeRouted.store(false);
                Log("unit: received %s: the return now bypasses the tape", command.c_str());
            } else if (command == "kCmdTapeModeOn") {
                mTapeRouted.store(true);
                Log("unit: received %s: the return goes through the tape", command.c_str());
            } else {
                Log("unit: received %s", command.c_str());
            }
            continue;
        }
        Log("unit: %s", line.c_str());
    }
}

// Predicts the offset Lockstep derives from a block. Delay 1000 and user offset 10 give 1088 + 10
// = 1098 at 48 kHz. An unfilled block gives 0, and a current slot beyond the third leaves just the
// user offset.
int32_t CTapeSession::LockstepOffset(const SharedSyncBlock& block) const {
    if (!block.filled) return 0;
    const double delay = block.currentSlot < 3 ? double(block.slotDelay[block.currentSlot]) : 0.0;
    return int32_t(std::trunc(double(mOptions.mSampleRate) / double(kRateOfTheUnit) * delay)) +
           block.userOffset;
}

// The slot holds the delay as the unit measured it, at 44.1 kHz, so it is compared with mSyncDelay
// and not with the converted value.
bool CTapeSession::BlockCarriesSync(const SharedSyncBlock& block) const {
    return block.filled && block.currentSlot < 3 &&
           block.slotDelay[block.currentSlot] == mOptions.mSyncDelay &&
           block.userOffset == mOptions.mUserOffset && block.latencyMode == mOptions.mLatencyMode;
}

// This cannot be the session's own sync, as Problem() refuses a delay and an offset that are both
// zero.
bool CTapeSession::BlockWithholdsDelays(const SharedSyncBlock& block) const {
    return block.filled && block.userOffset == 0 && block.slotDelay[0] == 0 &&
           block.slotDelay[1] == 0 && block.slotDelay[2] == 0;
}

// Logs the block when it changes, and at each pump keeps the list of windows, the stretches of
// audio during which the block carried the session's sync.
void CTapeSession::ObserveBlock(uint64_t frameBeforeIdle) {
    SharedSyncBlock block;
    if (!mBlock->Read(&block)) return;  // a writer was busy; the next pump looks again
    if (!mHaveBlock || !SameBlock(block, mLastBlock)) {
        mHaveBlock = true;
        mLastBlock = block;
        if (!block.filled) {
            Log("block: not filled (no marker)");
        } else {
            Log("block: marker y34d, offset %d, delays %d %d %d, mode %s, models %d %d %d "
                "(%s), slot %d",
                int(block.userOffset), int(block.slotDelay[0]), int(block.slotDelay[1]),
                int(block.slotDelay[2]), ModeName(block.latencyMode), int(block.slotModel[0]),
                int(block.slotModel[1]), int(block.slotModel[2]),
                block.currentSlot < 3 ? KelvoMachineModelName(block.slotModel[block.currentSlot])
                                      : "no slot",
                int(block.currentSlot) + 1);
        }
        const int32_t offset = LockstepOffset(block);
        const int32_t latency = mLockstepLatency;
        if (offset < 1 || offset > latency) {
            Log("Lockstep: sync offset %d samples, %s mode: silent", int(offset),
                ModeName(block.latencyMode));
        } else {
            // Worked out for the log. In tape mode path and delay add up to the latency: with a
            // latency of 16832 and an offset of 1098 the delay is 15734. In direct mode the return
            // has no path to make up for, so the delay is the whole latency.
            int32_t delay = 0;
            if (block.latencyMode == kLatencyModeTape) delay = latency - offset;
            else if (block.latencyMode == kLatencyModeDirect) delay = latency;
            else if (block.latencyMode == kLatencyModeProgrammer) delay = 1;
            Log("Lockstep: sync offset %d samples, %s mode: delays its input by %d samples",
                int(offset), ModeName(block.latencyMode), int(delay));
        }
        // Asks for an earlier window, so that zeros in the block before the first sync are not
        // taken for the unit dropping out.
        if (mOptions.mUnitDrops && BlockWithholdsDelays(block) && !mWithheldSeen &&
            mWindowsAllowed && !mWindows.empty()) {
            mWithheldSeen = true;
            mWithheldFrame = frameBeforeIdle;
            Log("Deckhand withholds the delays: the unit is not found");
        }
    }
    const bool good = mWindowsAllowed && BlockCarriesSync(block);
    if (good) {
        // Open a window at the second check that finds the sync: Lockstep's idle has polled
        // the block between the two.
        if (mWindows.empty() || !mWindows.back().mOpen) {
            // The first good check sets the flag and the next one opens the window. A bad check in
            // between clears the flag, so the two must follow each other.
            if (mPendingWindow) {
                SyncWindow window;
                window.mStart = frameBeforeIdle;
                window.mOpen = true;
                mWindows.push_back(window);
                mPendingWindow = false;
                Log("the sync took effect; measuring the returned clicks");
            } else {
                mPendingWindow = true;
            }
        }
        // Becomes the window's end when the sync goes. The block may have changed at any time
        // since this pump, so later audio is not counted.
        mLastGoodFrame = frameBeforeIdle;
    } else {
        mPendingWindow = false;
        if (!mWindows.empty() && mWindows.back().mOpen) {
            mWindows.back().mOpen = false;
            mWindows.back().mEnd = mLastGoodFrame;
            // Only a unit gone silent takes the sync away. (The block is one object for the
            // whole machine: a Deckhand in another session or test rewrites it too.)
            if (!mUnitSilenced) {
                ++mLostSyncs;
                Log("the block no longer carries the session's sync");
            }
        }
    }
}

// Follows the output for the log: one line when clicks begin and one when they stop. Judge works
// from the recorded frames and does not use this state.
void CTapeSession::ObserveOutput() {
    const size_t count = mOutputClickCount.load(std::memory_order_acquire);
    if (count > mOutputSeen) {
        mLastOutputClick = mOutputClicks[count - 1];
        if (!mOutputDelayed) {
            mOutputDelayed = true;
            Log("Lockstep output: clicks return (first at %.3f s)",
                double(mOutputClicks[mOutputSeen]) / mOptions.mSampleRate);
        }
        mOutputSeen = count;
    } else if (mOutputDelayed &&
               Frames() > mLastOutputClick + uint64_t(mClickInterval) + uint64_t(mMargin)) {
        // Reached when the next click is overdue by more than the margin. At 48 kHz with a margin
        // of 12000 that is 36000 frames after the last one, or 0.75 s.
        mOutputDelayed = false;
        Log("Lockstep output: silent");
    }
}

// ---------------------------------------------------------------------------------------------
// The user's steps in Deckhand's editor.

bool CTapeSession::ChooseFromMenu(const CPoint& field, const std::string& wanted, bool outputPart,
                                  std::string* chosenText) {
    // Installs a driver that answers the menu while the click is handled, then removes it. The
    // driver refers to locals of this call, so it must not stay installed after the return.
    // *chosenText gets the entry's text and number for the log.
    CHostWindow* window = mBench->Window(mDeckhand);
    long chosen = -1;
    bool shown = false;
    // The port menu lists the inputs after its first "None" and the outputs after the second;
    // the mode menu has one part. The entry is found by its text, as a user reads it.
    window->setPopupMenuDriver([&](const COptionMenu& menu, const CPoint&) -> long {
        shown = true;
        const long count = menu.getNbEntries();
        long part = 0;
        for (long i = 0; i < count; ++i) {
            const std::string text = menu.getEntryText(i);
            // For the entries None, A, None, B the count is 1 at A and 2 at B, so A belongs to the
            // inputs and B to the outputs.
            if (text == "None") ++part;
            if (field == kPortField && part != (outputPart ? 2 : 1)) continue;
            // The wanted text may be just a part of the entry. "None" itself is not taken as a
            // port.
            if (menu.isSelectableEntry(i) && text.find(wanted) != std::string::npos &&
                (field != kPortField || text != "None")) {
                chosen = i;
                *chosenText = Quoted(text);
                return i;
            }
        }
        return -1;
    });
    window->click(field);
    window->setPopupMenuDriver(nullptr);
    // Tells a click that opened no menu from a menu without the entry; both return false.
    if (!shown) Log("Deckhand's editor showed no menu");
    if (chosen >= 0) *chosenText += " (entry " + std::to_string(chosen) + ")";
    return chosen >= 0;
}

// The directions cross: the unit's output is Deckhand's input, and the unit's input is Deckhand's
// output.
bool CTapeSession::ChoosePorts() {
    std::string text;
    if (!ChooseFromMenu(kPortField, mUnitOutPort, false, &text)) {
        Log("Deckhand's port menu lists no input %s", Quoted(mUnitOutPort).c_str());
        return false;
    }
    Log("Deckhand: MIDI input %s chosen in the port menu", text.c_str());
    if (!ChooseFromMenu(kPortField, mUnitInPort, true, &text)) {
        Log("Deckhand's port menu lists no output %s", Quoted(mUnitInPort).c_str());
        return false;
    }
    Log("Deckhand: MIDI output %s chosen in the port menu", text.c_str());
    return true;
}

bool CTapeSession::ChooseLatencyMode() {
    // Gives "Tape Mode" or "Direct Mode", the modes Problem() lets through.
    const std::string wanted = std::string(ModeName(mOptions.mLatencyMode)) + " Mode";
    const bool throughTape = mOptions.mLatencyMode == kLatencyModeTape;
    // The choice also switches the unit's tape mode; a command that MIDI lost is chosen again.
    for (int attempt = 1; attempt <= 2 && !Stopping(); ++attempt) {
        // Remembered before the choice, so that an earlier command cannot pass for the answer to
        // this one.
        const size_t heard = mTapeModeCommands;
        std::string text;
        if (!ChooseFromMenu(kModeField, wanted, false, &text)) {
            Log("Deckhand's latency-mode menu has no entry %s", Quoted(wanted).c_str());
            return false;
        }
        Log("Deckhand: %s chosen in the latency-mode menu", text.c_str());
        // Waits until both sides agree: the unit heard a new command and the routing fits the
        // mode, and the block shows the mode.
        if (WaitFor([this, heard, throughTape] {
                return mTapeModeCommands > heard && mTapeRouted.load() == throughTape &&
                       mHaveBlock && mLastBlock.latencyMode == mOptions.mLatencyMode;
            },
                    2.0)) {
            return true;
        }
        Log("the unit did not hear the tape mode");
    }
    return false;
}

void CTapeSession::TypeOffset() {
    CHostWindow* window = mBench->Window(mDeckhand);
    window->click(kOffsetEntry);
    // Sixteen backspaces empty the field; the longest offset accepted, such as -2500, has five
    // characters. Return then enters the typed value.
    for (int i = 0; i < 16; ++i) window->keyDown(kKeyBackspace);
    const std::string digits = std::to_string(mOptions.mUserOffset);
    window->typeText(digits.c_str());
    window->keyDown(kKeyReturn);
    Log("Deckhand: offset %s typed into the offset field", digits.c_str());
    // The result is not used, because RunSyncTest does not succeed until the block carries this
    // offset too.
    WaitFor([this] { return mHaveBlock && mLastBlock.userOffset == mOptions.mUserOffset; }, 2.0);
}

// The unit reports its tape speed and machine model when a host first answers; a slot
// stores a measured delay only once it knows its model. The model shows in the block, the
// speed does not, so the unit states the speed once more, and the model again when the block
// lacks it (MIDI may have lost a report).
bool CTapeSession::ConfirmMachine() {
    // A slot number beyond the third indexes nothing, so it is tested before the model is looked
    // up.
    const auto hasModel = [this] {
        return mHaveBlock && mLastBlock.currentSlot < 3 &&
               mLastBlock.slotModel[mLastBlock.currentSlot] == kMachineModel;
    };
    Log("unit: reports its tape speed, 15 ips");
    mEmulator->Send("speed " + std::to_string(kTapeSpeed));
    // Waits before it sends, so a model that already shows in the block is not reported again.
    for (int attempt = 1; attempt <= 3 && !Stopping(); ++attempt) {
        if (WaitFor(hasModel, 1.5)) return true;
        Log("unit: reports its machine model again");
        mEmulator->Send("model " + std::to_string(kMachineModel));
    }
    Log("the block never showed the machine model %s", KelvoMachineModelName(kMachineModel));
    return false;
}

bool CTapeSession::RunSyncTest() {
    // Without a test the delay must already be in the block, for example from a restored session,
    // and has to equal mSyncDelay.
    if (!mOptions.mRunSyncTest) {
        Log("no sync test: the session keeps the slot delays it holds");
        if (WaitFor([this] { return mHaveBlock && BlockCarriesSync(mLastBlock); }, 3.0)) {
            return true;
        }
        Log("the block does not carry a delay of %d samples for the current slot",
            int(mOptions.mSyncDelay));
        return false;
    }
    for (int attempt = 1; attempt <= 2 && !Stopping(); ++attempt) {
        // Compared during the wait: the count has to rise, or a delay left from before could pass
        // as the result of this test.
        const size_t selections = mSlotSelections;
        Log("unit: runs a sync test%s; its result: %d samples", attempt > 1 ? " again" : "",
            int(mOptions.mSyncDelay));
        mEmulator->Send("sync-test " + std::to_string(mOptions.mSyncDelay) + " " +
                        std::to_string(kSyncPauseMs));
        // The unit hears the slot selection at the start; the result shows in the block (or,
        // when the slot held that delay already, changes nothing once its pause is over).
        const auto resultDue = Clock::now() + std::chrono::milliseconds(kSyncPauseMs + 100);
        // The earliest success is 400 ms after the command, and the wait gives up after 3.3 s.
        if (WaitFor([this, selections, resultDue] {
                return mSlotSelections > selections && mHaveBlock &&
                       BlockCarriesSync(mLastBlock) && Clock::now() >= resultDue;
            },
                    1.0 + kSyncPauseMs / 1000.0 + 2.0)) {
            return true;
        }
        Log("the sync test's result did not arrive");
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The measurement.

CTapeSession::WindowResult CTapeSession::Judge(const SyncWindow& window) const {
    // Compares the recorded clicks with where they should be: a click sent at frame c is expected
    // at c plus the latency, whatever path it took. Report calls this after the audio has stopped,
    // so the list no longer grows.
    WindowResult result;
    const size_t count = mOutputClickCount.load(std::memory_order_acquire);
    const uint64_t latency = uint64_t(mLockstepLatency);
    const uint64_t path = mTapeRouted.load() ? uint64_t(mTapeDelay) : 0;
    const uint64_t interval = uint64_t(mClickInterval);
    const uint64_t margin = uint64_t(mMargin);
    const uint64_t end = window.mOpen ? Frames() : window.mEnd;
    // Too short to judge anything. The result keeps zero judged clicks, which Report does not
    // accept as aligned.
    if (end < margin) return result;
    // Clicks that went to tape after Lockstep took the sync, and whose compensated return
    // falls before the window closed.
    uint64_t first = window.mStart + margin > path ? window.mStart + margin - path : 0;
    // Rounds up to the next click position. With a start of 100000, a margin of 12000, a path of
    // 1098 and clicks every 24000, 110902 becomes 120000. The line above stops at 0 because the
    // unsigned subtraction would wrap.
    first = (first + interval - 1) / interval * interval;
    std::vector<bool> matched(count, false);
    // The last click judged is one whose expected return lies at least a margin before the end.
    for (uint64_t click = first; click + latency + margin <= end; click += interval) {
        const uint64_t expected = click + latency;
        ++result.mJudged;
        // The nearest output click within half a click interval.
        const uint64_t low = expected > interval / 2 ? expected - interval / 2 : 0;
        const uint64_t high = expected + interval / 2;
        const auto begin = mOutputClicks.begin();
        // Searches up to count, since the entries beyond it are unused and would break the
        // ascending order.
        auto at = std::lower_bound(begin, begin + long(count), low);
        int64_t best = 0;
        bool found = false;
        for (; at != begin + long(count) && *at <= high; ++at) {
            // Positive when the click came late and negative when it came early.
            const int64_t alignment = int64_t(*at) - int64_t(expected);
            if (!found || std::llabs(alignment) < std::llabs(best)) {
                best = alignment;
                found = true;
            }
            matched[size_t(at - begin)] = true;
        }
        if (!found) {
            ++result.mMissing;
        } else if (best == 0) {
            ++result.mAligned;
        } else if (std::llabs(best) > std::llabs(result.mWorst)) {
            // Keeps the sign with the largest distance, so the log shows the direction of the
            // error.
            result.mWorst = best;
        }
    }
    // After a full latency past the start only this window's clicks can come out of Lockstep.
    for (size_t i = 0; i < count; ++i) {
        const uint64_t at = mOutputClicks[i];
        // Clicks within a margin of either end are left out, as Lockstep may still be changing
        // over there.
        if (at >= window.mStart + latency + margin && at + margin <= end && !matched[i]) {
            ++result.mExtra;
        }
    }
    return result;
}

// Reads the windows from mBench, so Report calls it before the bench is released. An empty folder
// name turns it off. A failure to create the folder is not reported here; it shows when the
// picture cannot be written.
void CTapeSession::SavePictures() {
    if (mOptions.mPictureFolder.empty() || !mBench) return;
    std::error_code error;
    std::filesystem::create_directories(mOptions.mPictureFolder, error);
    for (size_t i = 0; i < mBench->InstanceCount(); ++i) {
        CHostWindow* window = mBench->Window(i);
        if (!window) continue;
        std::string name = mBench->InstanceName(i);
        // tolower is undefined for negative values, hence the unsigned char.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return char(std::tolower(c)); });
        const std::string path =
            (std::filesystem::path(mOptions.mPictureFolder) / (name + ".png")).string();
        if (window->savePNG(path.c_str())) {
            Log("picture of %s's editor: %s", mBench->InstanceName(i).c_str(), path.c_str());
        } else {
            Log("cannot write %s", path.c_str());
        }
    }
}

int CTapeSession::Report() {
    // With the audio thread joined, the click list and the frame count are final.
    StopAudio();
    if (mBench) {
        // A last round for late messages and clicks. The block is not observed again, so a window
        // that is open stays open and is judged up to the last frame.
        mBench->Idle();
        ObserveEmulator();
        ObserveOutput();
    }
    // Without a window nothing was measured, so the run cannot pass. Later checks can turn this to
    // false but not back to true.
    bool good = !mWindows.empty() && !Stopping();
    if (Stopping()) Log("stopped before the end");
    // The sync holds for the whole session, or, when the unit drops out, for the stretch
    // before and the stretch after; any other loss left Lockstep silent for a while.
    if (mLostSyncs > 0) {
        Log("the block lost the session's sync %zu time%s", mLostSyncs, mLostSyncs == 1 ? "" : "s");
        good = false;
    }
    uint64_t judged = 0;
    for (size_t w = 0; w < mWindows.size(); ++w) {
        const WindowResult r = Judge(mWindows[w]);
        judged += r.mJudged;
        // Needs at least one judged click, each of them at exactly 0 samples, and no stray ones.
        const bool aligned = r.mJudged > 0 && r.mAligned == r.mJudged && r.mExtra == 0;
        std::string stretch = "of the returned clicks";
        if (mOptions.mUnitDrops && mWindows.size() == 2) {
            stretch = w == 0 ? "before the unit went silent" : "after it came back";
        } else if (mWindows.size() > 1) {
            stretch = "in stretch " + std::to_string(w + 1) + " of the sync";
        }
        Log("alignment %s: %llu of %llu returned clicks at 0 samples, %llu missing, %llu stray%s",
            stretch.c_str(),
            static_cast<unsigned long long>(r.mAligned), static_cast<unsigned long long>(r.mJudged),
            static_cast<unsigned long long>(r.mMissing), static_cast<unsigned long long>(r.mExtra),
            r.mWorst != 0 ? (", worst " + std::to_string(r.mWorst) + " samples").c_str() : "");
        good = good && aligned;
    }
    // Checked when the alignment held. It then needs a silent stretch of some length, no clicks
    // inside it and exactly two windows, one before the drop and one after.
    if (mOptions.mUnitDrops && good) {
        size_t during = 0;
        const size_t count = mOutputClickCount.load();
        for (size_t i = 0; i < count; ++i) {
            if (mOutputClicks[i] >= mSilentFrom && mOutputClicks[i] < mSilentTo) ++during;
        }
        const bool silent = mSilentTo > mSilentFrom && during == 0 && mWindows.size() == 2;
        Log("while the unit was not found Lockstep gave %zu clicks over %.1f s: %s", during,
            double(mSilentTo - mSilentFrom) / mOptions.mSampleRate, silent ? "silent" : "NOT silent");
        good = good && silent;
    }
    // Clicks beyond the capacity were not recorded, so the counts above cannot be relied on.
    if (mOutputOverflow.load()) {
        Log("more output clicks than this host keeps");
        good = false;
    }
    if (judged == 0) Log("no click was measured");
    Log("unit: %zu pings answered in all", mPingAnswers);
    SavePictures();
    // Saved while the instances still exist; a failed save also fails the run.
    if (!mOptions.mSavePath.empty() && mBench) {
        std::string error;
        if (mBench->SaveSession(mOptions.mSavePath, &error) == 0) {
            Log("session saved to %s", mOptions.mSavePath.c_str());
        } else {
            Log("cannot save the session: %s", error.c_str());
            good = false;
        }
    }
    // The same order as in the destructor: the plug-ins go first, while the unit is still there,
    // and the emulator last.
    mBench.reset();
    mBlock.reset();
    if (mEmulator) {
        std::string status;
        mEmulator->Stop(&status);
        Log("unit: emulator stopped (%s)", status.c_str());
    }
    Log(good ? "result: alignment 0" : "result: NOT aligned");
    return good ? 0 : 1;
}
