// Cost of the shared block's channel on the audio thread: Lockstep's poll (TryReadWholeRecord)
// and Deckhand's publication (WriteWholeRecord), alone and while another thread writes.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "framework/shared/SharedBlockTestSupport.h"

namespace {

// A private block (never the product's), a writer side and a read-only side.
struct BlockPair {
    KelvoSharedTest::CPrivateBlockName name;
    CKelvoSharedMemory writerBlock;
    CKelvoSharedMemory readerBlock;
    CKelvoSyncBlockChannel writer;
    CKelvoSyncBlockChannel reader;

    bool Open() {
        return writerBlock.Open(SharedSyncBlock::kSize) == 0 && writerBlock.Map() == 0 &&
               writer.Attach(writerBlock) == 0 && readerBlock.Open(SharedSyncBlock::kSize) == 0 &&
               readerBlock.MapReadOnly() == 0 && reader.Attach(readerBlock) == 0;
    }
    ~BlockPair() {
        writer.Close();
        reader.Close();
    }
};

void BM_TryReadWholeRecord(benchmark::State& state) {
    BlockPair pair;
    if (!pair.Open()) {
        state.SkipWithError("cannot open the block");
        return;
    }
    pair.writer.WriteWholeRecord(KelvoSharedTest::TapeMachineRecord());
    SharedSyncBlock record;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pair.reader.TryReadWholeRecord(&record));
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_TryReadWholeRecord);

void BM_WriteWholeRecord(benchmark::State& state) {
    BlockPair pair;
    if (!pair.Open()) {
        state.SkipWithError("cannot open the block");
        return;
    }
    SharedSyncBlock record = KelvoSharedTest::TapeMachineRecord();
    for (auto _ : state) {
        ++record.userOffset;
        pair.writer.WriteWholeRecord(record);
    }
}
BENCHMARK(BM_WriteWholeRecord);

// The poll while a writer thread publishes without pause: the worst case for refusals.
void BM_TryReadWhileWriting(benchmark::State& state) {
    BlockPair pair;
    if (!pair.Open()) {
        state.SkipWithError("cannot open the block");
        return;
    }
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        SharedSyncBlock record = KelvoSharedTest::TapeMachineRecord();
        while (!stop.load(std::memory_order_relaxed)) {
            ++record.userOffset;
            pair.writer.WriteWholeRecord(record);
        }
    });
    SharedSyncBlock record;
    int64_t refused = 0;
    for (auto _ : state) {
        if (!pair.reader.TryReadWholeRecord(&record)) ++refused;
        benchmark::DoNotOptimize(record);
    }
    stop = true;
    writer.join();
    state.counters["refused"] =
        benchmark::Counter(static_cast<double>(refused) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_TryReadWhileWriting)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
