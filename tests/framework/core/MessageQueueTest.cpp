// The kernel-to-editor queue: capacity, record sizes, slot reuse, order across the wrap, Clear,
// and several producers against one consumer.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "CKelvoMessageQueue.h"

namespace {

constexpr int kSlots = 256;
constexpr int kSlotSize = 12;

int PushFull(CKelvoMessageQueue& queue, int32_t code, int32_t value, int32_t value2) {
    KelvoMessage message{code, value, value2};
    return queue.Push(&message, kKelvoMessageFullSize);
}

int PushShort(CKelvoMessageQueue& queue, int32_t code, int32_t value) {
    KelvoMessage message{code, value, 0};
    return queue.Push(&message, kKelvoMessageShortSize);
}

int Drain(CKelvoMessageQueue& queue) {
    int count = 0;
    while (!queue.IsEmpty()) {
        queue.Pop();
        ++count;
    }
    return count;
}

TEST(MessageQueue, HoldsOneRecordFewerThanItsSlots) {
    CKelvoMessageQueue queue(kSlots, kSlotSize);
    for (int i = 0; i < kSlots - 1; ++i) ASSERT_EQ(PushShort(queue, kMsgTapeSpeed, i), 1) << i;
    EXPECT_EQ(PushShort(queue, kMsgPostRoll, 999), 0);

    // The refused push changed nothing: the oldest record is still first, 255 are queued.
    ASSERT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Front()->code, kMsgTapeSpeed);
    EXPECT_EQ(queue.Front()->value, 0);
    queue.Pop();
    EXPECT_EQ(PushShort(queue, kMsgPostRoll, 255), 1);
    EXPECT_EQ(PushShort(queue, kMsgPostRoll, 256), 0);
    EXPECT_EQ(Drain(queue), kSlots - 1);
}

TEST(MessageQueue, RecordSizesUpToTheSlotAreStored) {
    struct Case {
        int size;
        int stored;
    };
    const Case cases[] = {{12, 1}, {8, 1}, {4, 1}, {0, 1}, {13, 0}, {-1, 0}, {1000, 0}};
    for (const Case& c : cases) {
        CKelvoMessageQueue queue(kSlots, kSlotSize);
        unsigned char record[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        EXPECT_EQ(queue.Push(record, c.size), c.stored) << "size " << c.size;
        EXPECT_EQ(queue.IsEmpty(), c.stored == 0) << "size " << c.size;
    }
}

TEST(MessageQueue, ShortRecordLeavesTheSlotsSecondValue) {
    // Two slots: every push after the first goes back into slot 0 or 1.
    CKelvoMessageQueue queue(2, kSlotSize);
    ASSERT_EQ(PushFull(queue, kMsgTapeTime, 12, 34), 1);
    queue.Pop();
    ASSERT_EQ(PushFull(queue, kMsgArmStatus, 3, 0xA5), 1);  // slot 1
    queue.Pop();
    ASSERT_EQ(PushShort(queue, kMsgRtz, 1), 1);  // slot 0 again, 8 bytes
    const KelvoMessage* front = queue.Front();
    EXPECT_EQ(front->code, kMsgRtz);
    EXPECT_EQ(front->value, 1);
    EXPECT_EQ(front->value2, 34);
}

TEST(MessageQueue, KeepsOrderAcrossManyWraps) {
    CKelvoMessageQueue queue(kSlots, kSlotSize);
    int32_t nextIn = 0;
    int32_t nextOut = 0;
    // Batches of varying length move the indexes around the ring many times.
    for (int round = 0; round < 200; ++round) {
        const int batch = 1 + (round * 37) % 150;  // leftovers stay below the capacity
        for (int32_t i = nextIn; i < nextIn + batch; ++i)
            ASSERT_EQ(PushFull(queue, kMsgTapeTime, i, ~i), 1);
        nextIn += batch;
        const int take = batch - (round % 3 == 0 ? 1 : 0);
        for (int i = 0; i < take && !queue.IsEmpty(); ++i) {
            ASSERT_EQ(queue.Front()->value, nextOut);
            ASSERT_EQ(queue.Front()->value2, ~nextOut);
            queue.Pop();
            ++nextOut;
        }
    }
    while (!queue.IsEmpty()) {
        ASSERT_EQ(queue.Front()->value, nextOut++);
        queue.Pop();
    }
    EXPECT_EQ(nextOut, nextIn);
    EXPECT_GT(nextIn, 10 * kSlots);
    // After all that wrapping the capacity is still exactly 255.
    int accepted = 0;
    while (PushShort(queue, kMsgStop, 0) == 1) ++accepted;
    EXPECT_EQ(accepted, kSlots - 1);
}

TEST(MessageQueue, ClearDiscardsWhatIsQueued) {
    CKelvoMessageQueue queue(kSlots, kSlotSize);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(PushShort(queue, kMsgTapeSpeed, 1), 1);
    EXPECT_EQ(queue.Front()->value, 1);

    for (int i = 0; i < 10; ++i) PushShort(queue, kMsgPostRoll, i);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(PushShort(queue, kMsgChannelBank, 7), 1);
    ASSERT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Front()->code, kMsgChannelBank);
    EXPECT_EQ(Drain(queue), 1);
}

TEST(MessageQueue, PopOnAnEmptyQueueKeepsItEmpty) {
    CKelvoMessageQueue queue(kSlots, kSlotSize);
    queue.Pop();
    EXPECT_TRUE(queue.IsEmpty());
    int accepted = 0;
    while (PushShort(queue, kMsgStop, 0) == 1) ++accepted;
    EXPECT_EQ(accepted, kSlots - 1);
}

// A producer stopped in the middle of its copy (here: its record lies in a page that faults
// until the test lets it go) must not hold up another producer, as when the MIDI receive
// thread is preempted while the audio thread posts.
namespace stall {
std::atomic<bool> gInside{false};
std::atomic<bool> gRelease{false};
void* gPage = nullptr;
size_t gPageSize = 0;

void OnFault(int, siginfo_t* info, void*) {
    const auto* address = static_cast<const char*>(info->si_addr);
    const auto* page = static_cast<const char*>(gPage);
    if (address < page || address >= page + gPageSize) _exit(3);  // not the test's fault
    gInside.store(true);
    while (!gRelease.load()) sched_yield();
    mprotect(gPage, gPageSize, PROT_READ | PROT_WRITE);  // the copy resumes and completes
}
}  // namespace stall

TEST(MessageQueue, AProducerStoppedInItsCopyHoldsUpNoOtherProducer) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizer runtimes take the fault before the test's handler";
#endif
#endif
    using namespace stall;
    gPageSize = size_t(sysconf(_SC_PAGESIZE));
    gPage = mmap(nullptr, gPageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(gPage, MAP_FAILED);
    *static_cast<KelvoMessage*>(gPage) = KelvoMessage{kMsgTapeSpeed, 1, 0};
    ASSERT_EQ(mprotect(gPage, gPageSize, PROT_NONE), 0);
    struct sigaction action {}, previous {};
    action.sa_sigaction = &OnFault;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGSEGV, &action, &previous), 0);

    CKelvoMessageQueue queue(kSlots, kSlotSize);
    std::thread stopped([&] { queue.Push(gPage, kKelvoMessageShortSize); });
    while (!gInside.load()) std::this_thread::yield();

    std::atomic<bool> pushed{false};
    std::thread other([&] {
        PushShort(queue, kMsgPostRoll, 2);
        pushed.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!pushed.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(pushed.load()) << "the second producer waited for the stopped one";
    EXPECT_TRUE(queue.IsEmpty());  // the stopped producer's record comes first

    gRelease.store(true);
    stopped.join();
    other.join();
    sigaction(SIGSEGV, &previous, nullptr);
    munmap(gPage, gPageSize);
    ASSERT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Front()->code, kMsgTapeSpeed);
    queue.Pop();
    ASSERT_FALSE(queue.IsEmpty());
    EXPECT_EQ(queue.Front()->code, kMsgPostRoll);
    queue.Pop();
    EXPECT_TRUE(queue.IsEmpty());
}

// Three producers (as the MIDI, audio and user-interface threads of a kernel) and the
// editor's idle as consumer. Producers retry a refused push, so every record must arrive
// exactly once, whole, and in each producer's own order.
TEST(MessageQueue, SeveralProducersLoseAndDuplicateNothing) {
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 40000;
    CKelvoMessageQueue queue(kSlots, kSlotSize);
    std::atomic<bool> go{false};
    std::atomic<int> finished{0};

    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&queue, &go, &finished, p] {
            while (!go.load()) std::this_thread::yield();
            for (int32_t i = 0; i < kPerProducer; ++i) {
                KelvoMessage message{p, i, (p * 7919) ^ i};
                while (queue.Push(&message, kKelvoMessageFullSize) == 0) std::this_thread::yield();
            }
            finished.fetch_add(1);
        });
    }

    int32_t expected[kProducers] = {};
    int outOfOrder = 0, torn = 0, foreign = 0;
    go.store(true);
    // Runs until every producer is done and the queue is drained, so a lost record shows as
    // a short count instead of a hang.
    for (;;) {
        if (queue.IsEmpty()) {
            if (finished.load() == kProducers && queue.IsEmpty()) break;
            std::this_thread::yield();
            continue;
        }
        const KelvoMessage message = *queue.Front();
        queue.Pop();
        if (message.code < 0 || message.code >= kProducers) {
            ++foreign;
            continue;
        }
        if (message.value2 != ((message.code * 7919) ^ message.value)) ++torn;
        if (message.value != expected[message.code]) ++outOfOrder;
        expected[message.code] = message.value + 1;
    }
    for (std::thread& t : producers) t.join();

    EXPECT_EQ(foreign, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(outOfOrder, 0);
    for (int p = 0; p < kProducers; ++p) EXPECT_EQ(expected[p], kPerProducer) << "producer " << p;
}

}  // namespace
