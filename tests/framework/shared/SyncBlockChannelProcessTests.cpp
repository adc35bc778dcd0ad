// The channel across processes: writers and readers are forked from the test, each opening the
// block and attaching on its own as separate plug-in processes would.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "SharedBlockTestSupport.h"

using KelvoSharedTest::Bytes;
using namespace std::chrono_literals;

namespace {

// Control words shared with the forked children (an anonymous shared page).
struct Control {
    std::atomic<int> started{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<long> writes{0};
};

class CControlPage {
public:
    CControlPage() {
        void* page = mmap(nullptr, sizeof(Control), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        mControl = page == MAP_FAILED ? nullptr : new (page) Control;
    }
    ~CControlPage() {
        if (mControl != nullptr) munmap(mControl, sizeof(Control));
    }
    Control* operator->() const { return mControl; }
    bool Ok() const { return mControl != nullptr; }

private:
    Control* mControl = nullptr;
};

// Runs body in a child process that leaves with body's result and nothing of the test's own
// clean-up (no gtest, no destructors).
pid_t Fork(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

// The child's exit status, or -1 when it did not end in time (it is then killed by its pid).
int WaitForExit(pid_t pid, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Runs call on another thread and reports whether it came back within limit; a call that is
// stuck is reported instead of hanging the test (release() then unsticks it before the join).
bool ReturnsWithin(const std::function<void()>& call, std::chrono::milliseconds limit,
                   const std::function<void()>& release) {
    std::mutex mutex;
    std::condition_variable returned;
    bool done = false;
    std::thread runner([&] {
        call();
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        returned.notify_all();
    });
    bool inTime;
    {
        std::unique_lock<std::mutex> lock(mutex);
        inTime = returned.wait_for(lock, limit, [&] { return done; });
    }
    if (!inTime) release();
    runner.join();
    return inTime;
}

// One plug-in process's side of the block.
struct Side {
    CKelvoSharedMemory block;
    CKelvoSyncBlockChannel channel;

    int Open(bool writer) {
        if (block.Open(SharedSyncBlock::kSize) != 0) return 1;
        if ((writer ? block.Map() : block.MapReadOnly()) != 0) return 1;
        return channel.Attach(block);
    }
    ~Side() { channel.Close(); }
};

class SyncBlockProcessTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mControl.Ok());
        ASSERT_EQ(0, mReader.Open(false));
    }

    // A writer process that stops halfway through a record with the mutex held, as one that is
    // preempted or killed mid-write. Returns its pid once it holds the mutex.
    pid_t StartStalledWriter(const Bytes& partial, size_t count) {
        const pid_t pid = Fork([&] {
            Side writer;
            if (writer.Open(true) != 0) return 3;
            if (writer.channel.BeginWriteForTesting(partial.data(), count) != 0) return 4;
            mControl->started.fetch_add(1);
            for (;;) pause();
        });
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(WaitUntil([&] { return mControl->started.load() == 1; }));
        return pid;
    }

    KelvoSharedTest::CPrivateBlockName mName;
    CControlPage mControl;
    Side mReader;
    const Bytes mFirst = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(false));
    const Bytes mSecond = KelvoSharedTest::RecordBytes(KelvoSharedTest::AlternateRecord(true));
};

}  // namespace

TEST_F(SyncBlockProcessTest, AReaderNeverAcceptsAMixOfTwoWritersRecords) {
    {
        Side seed;
        ASSERT_EQ(0, seed.Open(true));
        seed.channel.WriteWholeBytes(mFirst.data());
    }
    // Two Deckhand processes, each alternating the two records as fast as it can.
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        writers.push_back(Fork([&, w] {
            Side writer;
            if (writer.Open(true) != 0) return 3;
            mControl->started.fetch_add(1);
            long n = w;
            while (!mControl->stop.load(std::memory_order_relaxed)) {
                writer.channel.WriteWholeBytes((++n & 1) ? mSecond.data() : mFirst.data());
            }
            mControl->writes.fetch_add(n - w);
            return 0;
        }));
        ASSERT_GT(writers.back(), 0);
    }
    ASSERT_TRUE(WaitUntil([&] { return mControl->started.load() == 2; }));

    // Millions of polls, and on until both records have been seen, so that the writers really
    // overlapped the polling.
    long polls = 0, accepted = 0, mixed = 0, sawFirst = 0, sawSecond = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((polls < 2000000 || sawFirst == 0 || sawSecond == 0) &&
           std::chrono::steady_clock::now() < deadline) {
        ++polls;
        Bytes copy{};
        if (!mReader.channel.TryReadWholeBytes(copy.data())) continue;
        ++accepted;
        if (copy == mFirst) {
            ++sawFirst;
        } else if (copy == mSecond) {
            ++sawSecond;
        } else {
            ++mixed;
        }
    }
    mControl->stop = true;
    for (pid_t writer : writers) EXPECT_EQ(0, WaitForExit(writer));

    RecordProperty("polls", std::to_string(polls));
    RecordProperty("refused", std::to_string(polls - accepted));
    RecordProperty("writes", std::to_string(mControl->writes.load()));
    EXPECT_EQ(0, mixed);
    EXPECT_GT(sawFirst, 0);
    EXPECT_GT(sawSecond, 0);
    EXPECT_GE(polls, 2000000);
}

TEST_F(SyncBlockProcessTest, AReaderReturnsAtOnceWhileAWriterHoldsTheMutex) {
    const pid_t stalled = StartStalledWriter(mSecond, 12);
    ASSERT_GT(stalled, 0);
    int refused = 0;
    const bool returned = ReturnsWithin(
        [&] {
            for (int poll = 0; poll < 100000; ++poll) {
                Bytes copy{};
                if (!mReader.channel.TryReadWholeBytes(copy.data())) ++refused;
            }
        },
        20s, [&] { kill(stalled, SIGKILL); });
    EXPECT_TRUE(returned);
    EXPECT_EQ(100000, refused);  // a record under way is never used, half-written as it is
    kill(stalled, SIGKILL);
    WaitForExit(stalled);
}

TEST_F(SyncBlockProcessTest, AWriterKilledHoldingTheMutexDoesNotBlockTheNextWriter) {
    {
        Side seed;
        ASSERT_EQ(0, seed.Open(true));
        seed.channel.WriteWholeBytes(mFirst.data());
    }
    const pid_t stalled = StartStalledWriter(mSecond, 12);
    ASSERT_GT(stalled, 0);
    ASSERT_EQ(0, kill(stalled, SIGKILL));
    EXPECT_EQ(128 + SIGKILL, WaitForExit(stalled));

    // The dead writer left a mixture and an odd count: nobody may use it.
    Bytes copy{};
    EXPECT_FALSE(mReader.channel.TryReadWholeBytes(copy.data()));

    // The next writer, in this process, takes the mutex over and leaves a whole record.
    Side next;
    ASSERT_EQ(0, next.Open(true));
    const Bytes record = KelvoSharedTest::TapeMachineBytes();
    EXPECT_TRUE(ReturnsWithin([&] { next.channel.WriteWholeBytes(record.data()); }, 20s, [] {}));
    ASSERT_TRUE(mReader.channel.TryReadWholeBytes(copy.data()));
    EXPECT_EQ(record, copy);

    // The mutex is usable again by every process: a later writer process finishes too.
    const pid_t later = Fork([&] {
        Side writer;
        if (writer.Open(true) != 0) return 3;
        writer.channel.WriteWholeBytes(mSecond.data());
        return 0;
    });
    ASSERT_GT(later, 0);
    EXPECT_EQ(0, WaitForExit(later));
    ASSERT_TRUE(mReader.channel.TryReadWholeBytes(copy.data()));
    EXPECT_EQ(mSecond, copy);
}

TEST(SyncBlockProcessStart, ProcessesAttachingAtTheSameMomentShareOneMutex) {
    // The sequence object is set up exactly once however many processes create it at once;
    // the others wait for it and then write through the same mutex.
    constexpr int kProcesses = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        KelvoSharedTest::CPrivateBlockName name;
        CControlPage control;
        ASSERT_TRUE(control.Ok());
        std::vector<pid_t> children;
        for (int p = 0; p < kProcesses; ++p) {
            children.push_back(Fork([&, p] {
                control->started.fetch_add(1);
                while (!control->go.load()) {
                }
                Side side;
                if (side.Open(p % 2 == 0) != 0) return 3;
                SharedSyncBlock record = KelvoSharedTest::TapeMachineRecord();
                record.userOffset = p;
                side.channel.WriteWholeRecord(record);  // a reader's write does nothing
                return 0;
            }));
            ASSERT_GT(children.back(), 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return control->started.load() == kProcesses; }));
        control->go = true;
        for (pid_t child : children) EXPECT_EQ(0, WaitForExit(child));

        Side reader;
        ASSERT_EQ(0, reader.Open(false));
        SharedSyncBlock record;
        ASSERT_TRUE(reader.channel.TryReadWholeRecord(&record));
        EXPECT_TRUE(record.filled);
        EXPECT_EQ(0, record.userOffset % 2);  // written by one of the writers, whole
        EXPECT_EQ(KelvoSharedTest::TapeMachineRecord().slotDelay[2], record.slotDelay[2]);
    }
}
