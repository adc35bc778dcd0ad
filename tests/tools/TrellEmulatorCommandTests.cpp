// The trell-emulator command as the bench session runs it: a separate process, commands on
// standard input, what it receives printed, and a clean stop on a signal or at end of input.
#include "TrellPeer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// One trell-emulator process with pipes on its standard input and output.
class CEmulatorProcess {
public:
    // Starts the command with its input and output on pipes, and a thread that collects what it
    // prints. When a pipe or the spawn fails, mPid stays or becomes -1 and Started() returns
    // false.
    explicit CEmulatorProcess(std::vector<std::string> arguments) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The child performs the actions in the order they were added, so the pipe ends are copied
        // to 0 and 1 before the originals close. Its copy of in[1] has to close as well, or the
        // child would hold its own input open and never see the end of it.
        for (int fd : {in[0], in[1], out[0], out[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        arguments.insert(arguments.begin(), TRELL_EMULATOR_COMMAND);
        // The pointers lead into the strings of arguments, which must not change between here and
        // the spawn. The null marks the end of the list.
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. If it kept out[1], the reader would never see end
        // of file and the join in the destructor would hang.
        close(in[0]);
        close(out[1]);
        mStdin = in[1];
        // Reads all the time, so the child cannot block on a full pipe. The descriptor is copied
        // into the lambda because the array is gone once the constructor returns, and the thread
        // closes it itself.
        mReader = std::thread([this, fd = out[0]] {
            char buffer[1024];
            ssize_t got;
            while ((got = read(fd, buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> hold(mLock);
                mOutput.append(buffer, static_cast<std::size_t>(got));
            }
            close(fd);
        });
    }
    ~CEmulatorProcess() {
        CloseInput();
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGTERM);
            Wait(10s);
        }
        // Joined last, since the read loop ends only when the child's side of the pipe has closed.
        // Destroying a thread that is still joinable would terminate the test program.
        if (mReader.joinable()) mReader.join();
    }

    bool Started() const { return mPid > 0; }
    pid_t Pid() const { return mPid; }
    void Write(const std::string& text) {
        ssize_t ignored = write(mStdin, text.data(), text.size());
        (void)ignored;
    }
    void CloseInput() {
        if (mStdin >= 0) close(mStdin);
        // Makes a second call do nothing. The destructor calls this again, and by then the same
        // number could belong to another open file.
        mStdin = -1;
    }
    void Signal(int signal) { kill(mPid, signal); }
    std::string Output() {
        std::lock_guard<std::mutex> hold(mLock);
        return mOutput;
    }
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        // Searches all the output since the start, so text that arrived before the call counts
        // too.
        while (Output().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // The exit status, or -1 when the process did not exit in time.
    int Wait(std::chrono::milliseconds timeout) {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (!mExited) {
            int status = 0;
            pid_t done = waitpid(mPid, &status, WNOHANG);
            if (done == mPid) {
                // A child can be reaped only once, so the status is kept and later calls return it
                // without asking the system again.
                mExited = true;
                mStatus = status;
                break;
            }
            if (std::chrono::steady_clock::now() > end) return -1;
            std::this_thread::sleep_for(10ms);
        }
        // This is the raw status from waitpid, which callers take apart with WIFEXITED and
        // WEXITSTATUS.
        return mStatus;
    }

private:
    pid_t mPid = -1;
    int mStdin = -1;
    bool mExited = false;
    int mStatus = -1;
    std::thread mReader;
    std::mutex mLock;
    std::string mOutput;
};

// The peer finds the process's ports once it has opened them.
bool ConnectWhenListed(CTrellPeer& peer, const CTrellEmulator& names) {
    // 100 tries with pauses of 50 ms allow about 5 seconds, plus the time the attempts take.
    for (int i = 0; i < 100; ++i) {
        if (peer.Connect(names)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(TrellEmulatorCommand, RunsCommandsPrintsWhatArrivesAndStopsOnSigterm) {
    CEmulatorProcess process({"--no-ping", "--client", KelvoMidiClientName("TRELL Command Test")});
    ASSERT_TRUE(process.Started());
    ASSERT_TRUE(process.WaitForOutput("ready on", 10s)) << process.Output();
    CTrellPeer peer;
    CTrellEmulator names;  // default port names, never opened
    ASSERT_TRUE(ConnectWhenListed(peer, names));

    const TrellBytes result = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 34, 37, 0xF7};
    bool arrived = false;
    for (int attempt = 0; attempt < 5 && !arrived; ++attempt) {
        process.Write("sync-test 4321 10\n");
        arrived = peer.WaitForCount(result, 1, 2s);
    }
    EXPECT_TRUE(arrived);

    const TrellBytes note = {0x90, 0x01, 0x00};
    bool printed = false;
    // Sends the note again for up to 20 waits of 250 ms, about 5 seconds, and stops at the first
    // printed line.
    for (int attempt = 0; attempt < 20 && !printed; ++attempt) {
        peer.Send(note);
        printed = process.WaitForOutput("received kCmdNote1  90 01 00", 250ms);
    }
    EXPECT_TRUE(printed) << process.Output();

    // An unknown command must not turn the exit status below into a failure.
    process.Write("bogus\n");
    process.Signal(SIGTERM);
    int status = process.Wait(10s);
    ASSERT_NE(status, -1) << "still running after SIGTERM";
    // A process killed by the signal itself would make WIFEXITED false, so this shows that the
    // command handled SIGTERM and ended on its own.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The reader thread may still be taking the last lines out of the pipe.
    EXPECT_TRUE(process.WaitForOutput("stopped", 5s)) << process.Output();
}

TEST(TrellEmulatorCommand, StopsAtTheEndOfStandardInput) {
    CEmulatorProcess process({"--ping-ms", "20"});
    ASSERT_TRUE(process.Started());
    ASSERT_TRUE(process.WaitForOutput("ready on", 10s)) << process.Output();
    // Its client's name is its own, so that no other process's client takes its socket.
    EXPECT_TRUE(process.WaitForOutput("\"TRELL Emulator " + std::to_string(process.Pid()), 1s))
        << process.Output();
    // The child closed its copy of the write end at the start, so this close gives it end of file.
    process.CloseInput();
    int status = process.Wait(10s);
    ASSERT_NE(status, -1) << "still running after its input ended";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(TrellEmulatorCommand, RefusesABadScriptBeforeOpeningAnything) {
    char path[] = "/tmp/trell-script-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string script = "speed 1\nmodel 11\nsync-test 99999\n";
    ASSERT_EQ(write(fd, script.data(), script.size()), static_cast<ssize_t>(script.size()));
    close(fd);
    CEmulatorProcess process({"--script", path});
    ASSERT_TRUE(process.Started());
    int status = process.Wait(10s);
    // Removed only after the wait, since the command opens the path at its own pace, and before
    // the checks, so that a failing ASSERT leaves no file behind.
    unlink(path);
    ASSERT_NE(status, -1);
    // Status 2 sets a refused script apart from a normal stop, which ends with 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    EXPECT_EQ(process.Output().find("ready on"), std::string::npos);
}

}  // namespace
