// Lockstep follows a Deckhand kernel that runs in another process, through the real shared
// objects (under a private name), and loses the sync when that kernel is destroyed.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "lockstep/kernel/LockstepTestHost.h"

// Follows a Deckhand kernel across a process boundary: the follower kernel lives in the test
// process, the writer is a spawned child, and both open the block under one private name. Two
// pipes carry the control: the child's lines on stdout tell when the block has changed, and a line
// on its stdin tells it to go on. Each idle poll that checks a change comes after the matching
// line has been read, so the test needs no guessed sleep.
extern char** environ;

namespace {

// The writer program with its stdin and stdout on pipes. Stopped by its process id only.
class CWriterProcess {
public:
    // Closing the input first gives a writer that still waits for its line an end of file, on
    // which it exits by itself. SIGTERM follows only after 5 seconds, and the blocking waitpid
    // then reaps the child.
    ~CWriterProcess() {
        CloseInput();
        if (mPid > 0 && Wait(5000) == -1) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
        if (mOutput >= 0) close(mOutput);
    }

    bool Start(const std::string& blockName, int userOffset) {
        int toChild[2];
        int fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        // The child must not keep the write end of its own stdin pipe, or CloseInput here would
        // never bring it an end of file.
        posix_spawn_file_actions_addclose(&actions, toChild[1]);
        posix_spawn_file_actions_addclose(&actions, fromChild[0]);
        const std::string offset = std::to_string(userOffset);
        char* const arguments[] = {const_cast<char*>(LOCKSTEP_DECKHAND_WRITER),
                                   const_cast<char*>(blockName.c_str()),
                                   const_cast<char*>(offset.c_str()), nullptr};
        const int result = posix_spawn(&mPid, LOCKSTEP_DECKHAND_WRITER, &actions, nullptr,
                                       arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the child's write end closed, the writer's exit ends the
        // output, so ReadLine returns false at once instead of running to its timeout.
        close(toChild[0]);
        close(fromChild[1]);
        mInput = toChild[1];
        mOutput = fromChild[0];
        // A failed spawn leaves the id unspecified; -1 keeps Wait and the destructor from waiting
        // on or signalling some other process.
        if (result != 0) mPid = -1;
        return result == 0;
    }

    // One line from the writer, waiting at most timeoutMs; false on timeout or end of output.
    bool ReadLine(std::string* line, int timeoutMs) {
        line->clear();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            // Short slices of 50 ms let the loop check the deadline again. Reading byte by byte
            // leaves a following line in the pipe for the next call.
            pollfd ready{mOutput, POLLIN, 0};
            if (poll(&ready, 1, 50) <= 0) continue;
            char c = 0;
            if (read(mOutput, &c, 1) != 1) return false;
            if (c == '\n') return true;
            line->push_back(c);
        }
        return false;
    }

    void Send(const std::string& text) {
        if (mInput >= 0) {
            (void)write(mInput, text.data(), text.size());
        }
    }

    void CloseInput() {
        if (mInput >= 0) close(mInput);
        mInput = -1;
    }

    // The writer's exit code; -1 while it still runs after timeoutMs.
    int Wait(int timeoutMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (mPid > 0) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                // A reaped id may be reused by the system, so it is forgotten here; a later Wait
                // returns -1 at once.
                mPid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t mPid = -1;
    int mInput = -1;
    int mOutput = -1;
};

TEST(LockstepAcrossProcesses, FollowsDeckhandInAnotherProcessAndLosesTheSyncWhenItGoes) {
    CPrivateSyncBlockName name;
    CLockstepTestHost host;
    CLockstepKernel& kernel = host.Kernel();
    // The session runs at 48000 while the writer runs at 44100: the user offset is not converted,
    // so 1200 must arrive as 1200.
    ASSERT_EQ(kernel.Init(48000, 512), 0);
    kernel.IdlePoll();
    ASSERT_EQ(kernel.GetSyncOffset(), 0);

    CWriterProcess writer;
    ASSERT_TRUE(writer.Start(name.Name(), 1200));
    std::string line;
    ASSERT_TRUE(writer.ReadLine(&line, 20000));
    ASSERT_EQ(line, "published");

    host.DrainQueue();
    kernel.IdlePoll();
    EXPECT_EQ(kernel.GetSyncOffset(), 1200);  // no measured delay yet: the user offset alone
    auto posts = host.DrainQueue();
    // At least two, because a machine type post may follow these.
    ASSERT_GE(posts.size(), 2u);
    EXPECT_EQ(posts[0].code, kMsgLatencySamples);
    EXPECT_EQ(posts[0].value, 1200);
    EXPECT_EQ(posts[1].code, kMsgSyncState);
    EXPECT_EQ(posts[1].value, 1);

    writer.Send("quit\n");
    ASSERT_TRUE(writer.ReadLine(&line, 20000));
    ASSERT_EQ(line, "destroyed");
    kernel.IdlePoll();
    EXPECT_EQ(kernel.GetSyncOffset(), 0);
    posts = host.DrainQueue();
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].code, kMsgLatencySamples);
    EXPECT_EQ(posts[0].value, 0);
    EXPECT_EQ(posts[1].code, kMsgSyncState);
    EXPECT_EQ(posts[1].value, 0);
    EXPECT_EQ(writer.Wait(20000), 0);
}

}  // namespace
