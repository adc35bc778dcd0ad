// The delay line is Lockstep's audio hot path. Its cost must not depend on where the host's
// buffers lie: a copy whose destination sits a few bytes past its source modulo 4 KB can run
// many times slower on some processors, and which case a block hits depends on the host's
// buffers against the ring. So each benchmark sweeps the host-buffer offset from 0 to 64
// floats and reports the best, median and worst block time over the sweep (line_*), and the
// same for a reference copy of one block between two 64-byte-aligned buffers half a page
// apart (copy_*), timed at every sweep point beside the line so that it shows how steady
// the machine was. Offset 32 puts the input at the ring's write position and the output at
// its read position modulo 4 KB, so the sweep passes every small distance either way.
//
// The line reads the block's output from the ring and stores its input, so two block copies
// (ratio_to_copy 2) is the floor of the copy work it does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "CDelayLine.h"
#include "lockstep/kernel/ReferenceDelayLine.h"

namespace {

constexpr int32_t kTapeDelay = 16832 - 1000;  // Tape mode, sync offset 1000
constexpr int kOffsets = 65;                  // host-buffer offsets 0 to 64 floats
constexpr int kRounds = 150;                  // each point's time is its best round
constexpr uintptr_t kPage = 4096;             // bytes
constexpr long kMaxFrames = 4096;

// Page-aligned memory for the buffers the benchmark places itself.
struct PageMemory {
    explicit PageMemory(size_t bytes)
        : data(static_cast<char*>(::operator new(bytes, std::align_val_t(kPage)))) {
        std::memset(data, 0, bytes);
    }
    ~PageMemory() { ::operator delete(data, std::align_val_t(kPage)); }
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;
    char* data;
};

// The float in `memory` (past its first page) that lies `floats` floats from `anchor`
// modulo 4 KB.
float* CongruentTo(char* memory, const float* anchor, long floats) {
    const uintptr_t phase = (reinterpret_cast<uintptr_t>(anchor) + kPage * 4 +
                             uintptr_t(floats * long(sizeof(float)))) % kPage;
    return reinterpret_cast<float*>(memory + kPage + phase);
}

// Nanoseconds per call of work, the mean of enough calls to take some 10 microseconds.
template <typename Work>
double NanosecondsPerCall(Work&& work, long frames) {
    const int calls = int(std::max(5L, 25000L / std::max(frames, 1L)));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        work();
        benchmark::ClobberMemory();
    }
    const auto stop = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::nano>(stop - start).count() / calls;
}

struct Spread {
    double best, median, worst;
};

Spread SpreadOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// One form of the line over the whole sweep. The rounds run across all offsets in turn, so a
// moment of load elsewhere on the machine costs one round of a few points, not a point's
// every round.
void SweepHostOffsets(benchmark::State& state, bool replace) {
    const long frames = long(state.range(0));
    const size_t bytes = size_t(frames) * sizeof(float);
    const size_t span = 2 * kPage + bytes + kOffsets * sizeof(float);
    PageMemory inMemory(span), outMemory(span), copyMemory(2 * kPage + 2 * bytes + kPage);
    CDelayLine line;
    line.SetDelay(kTapeDelay);

    // Where the line is now: the input's and the output's anchors in the ring.
    auto input = [&](int offset) {
        return CongruentTo(inMemory.data, line.Buffer() + line.WritePosition(), offset - 32);
    };
    auto output = [&](int offset) {
        const int32_t read = (line.WritePosition() - kTapeDelay) & CDelayLine::kMask;
        return CongruentTo(outMemory.data, line.Buffer() + read, offset - 32);
    };
    // The reference: 64-byte-aligned, half a page apart modulo 4 KB.
    const float* copySource = reinterpret_cast<float*>(copyMemory.data + kPage);
    float* copyTarget =
        reinterpret_cast<float*>(copyMemory.data + kPage + ((bytes + kPage / 2 + 63) & ~63ul));
    float* samples = reinterpret_cast<float*>(inMemory.data);
    for (size_t i = 0; i < span / sizeof(float); ++i) samples[i] = float(i % 97) * 0.01f - 0.5f;

    auto runLine = [&](float* in, float* out) {
        line.Process(in, out, frames, replace);
        benchmark::DoNotOptimize(out);
    };
    auto runCopy = [&] {
        std::memcpy(copyTarget, copySource, bytes);
        benchmark::DoNotOptimize(copyTarget);
    };

    // The host's own loop: one block per call, the offset moving on each time.
    int offset = 0;
    for (auto _ : state) {
        runLine(input(offset), output(offset));
        benchmark::ClobberMemory();
        offset = (offset + 1) % kOffsets;
    }
    state.SetItemsProcessed(state.iterations() * frames);

    std::vector<double> lineNs(kOffsets, 1e300), copyNs(kOffsets, 1e300);
    for (int round = 0; round < kRounds; ++round) {
        for (int point = 0; point < kOffsets; ++point) {
            float* in = input(point);
            float* out = output(point);
            lineNs[size_t(point)] = std::min(
                lineNs[size_t(point)], NanosecondsPerCall([&] { runLine(in, out); }, frames));
            copyNs[size_t(point)] =
                std::min(copyNs[size_t(point)], NanosecondsPerCall(runCopy, frames));
        }
    }
    const Spread lineSpread = SpreadOf(lineNs);
    const Spread copySpread = SpreadOf(copyNs);
    state.counters["line_best"] = lineSpread.best;
    state.counters["line_median"] = lineSpread.median;
    state.counters["line_worst"] = lineSpread.worst;
    state.counters["worst_to_best"] = lineSpread.worst / lineSpread.best;
    state.counters["copy_best"] = copySpread.best;
    state.counters["copy_median"] = copySpread.median;
    state.counters["copy_worst"] = copySpread.worst;
    state.counters["ratio_to_copy"] = lineSpread.median / copySpread.median;
}

// The replace form: output := delayed input.
void DelayLineReplace(benchmark::State& state) {
    SweepHostOffsets(state, true);
}

// The add form: the delayed input added to what the output holds.
void DelayLineAdd(benchmark::State& state) {
    SweepHostOffsets(state, false);
}

// The plain per-sample loop, for the absolute figure beside the line's.
void PerSampleLoop(benchmark::State& state) {
    const long frames = long(state.range(0));
    std::vector<float> in(static_cast<size_t>(frames), 0.25f);
    std::vector<float> out(static_cast<size_t>(frames));
    CReferenceDelayLine loop;
    loop.SetDelay(kTapeDelay);
    for (auto _ : state) {
        loop.Process(in.data(), out.data(), frames, true);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

// A fixed count of host blocks (a thousand sweeps), so that the sweep is timed once.
BENCHMARK(DelayLineReplace)->Arg(64)->Arg(512)->Arg(1024)->Arg(kMaxFrames)->Iterations(65000);
BENCHMARK(DelayLineAdd)->Arg(64)->Arg(512)->Arg(1024)->Arg(kMaxFrames)->Iterations(65000);
BENCHMARK(PerSampleLoop)->Arg(64)->Arg(512)->Arg(1024)->Arg(kMaxFrames);

}  // namespace

BENCHMARK_MAIN();
