// The cost of one push (the audio thread's post) and of draining the queue (the editor's
// idle), uncontended and with a second producer pushing at the same time.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "CKelvoMessageQueue.h"

namespace {

void BM_PushThenDrain(benchmark::State& state) {
    CKelvoMessageQueue queue(256, 12);
    const KelvoMessage record{kMsgConnectionState, 3, 0};
    for (auto _ : state) {
        for (int i = 0; i < 128; ++i) benchmark::DoNotOptimize(queue.Push(&record, 8));
        while (!queue.IsEmpty()) {
            benchmark::DoNotOptimize(queue.Front()->value);
            queue.Pop();
        }
    }
    state.SetItemsProcessed(state.iterations() * 128);
}
BENCHMARK(BM_PushThenDrain);

// One push while another thread pushes and a consumer drains: the spin lock's contended cost.
void BM_PushContended(benchmark::State& state) {
    CKelvoMessageQueue queue(256, 12);
    std::atomic<bool> running{true};
    std::thread rival([&] {
        const KelvoMessage record{kMsgTapeTime, 1, 2};
        while (running.load(std::memory_order_relaxed)) queue.Push(&record, 12);
    });
    std::thread consumer([&] {
        while (running.load(std::memory_order_relaxed)) {
            if (!queue.IsEmpty()) queue.Pop();
        }
    });
    const KelvoMessage record{kMsgHostPlaying, 1, 0};
    for (auto _ : state) benchmark::DoNotOptimize(queue.Push(&record, 8));
    running = false;
    rival.join();
    consumer.join();
}
BENCHMARK(BM_PushContended)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
