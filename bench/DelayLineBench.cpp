// The delay line is Lockstep's audio hot path. Each benchmark runs one mono block through it
// in Tape mode (sync offset 1000: delay 16832 - 1000 = 15832) and reports, measured in the
// same run on the same block, how long it takes against a memcpy of the block
// (ratio_to_memcpy) and against the plain per-sample ring-buffer loop (ratio_to_loop).
// The line must read the block's output from the ring and store its input, so two block
// copies (ratio 2) is the floor of the copy work it does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "CDelayLine.h"
#include "lockstep/kernel/ReferenceDelayLine.h"

namespace {

constexpr int32_t kTapeDelay = 16832 - 1000;

// Best time of a few rounds, in nanoseconds per call: the same-run figure the ratios use.
template <typename Work>
double NanosecondsPerCall(Work&& work, long frames) {
    const int calls = int(std::max(1000L, 4000000L / std::max(frames, 1L)));
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            work();
            benchmark::ClobberMemory();
        }
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::nano>(stop - start).count() / calls);
    }
    return best;
}

struct Block {
    explicit Block(long frames) : in(size_t(frames)), out(size_t(frames)) {
        for (size_t i = 0; i < in.size(); ++i) in[i] = float(i % 97) * 0.01f - 0.5f;
    }
    std::vector<float> in;
    std::vector<float> out;
};

void ReportRatios(benchmark::State& state, Block& block, double lineNs) {
    const long frames = long(block.in.size());
    const double memcpyNs = NanosecondsPerCall(
        [&] {
            std::memcpy(block.out.data(), block.in.data(), size_t(frames) * sizeof(float));
            benchmark::DoNotOptimize(block.out.data());
        },
        frames);
    CReferenceDelayLine loop;
    loop.SetDelay(kTapeDelay);
    const double loopNs = NanosecondsPerCall(
        [&] {
            loop.Process(block.in.data(), block.out.data(), frames, true);
            benchmark::DoNotOptimize(block.out.data());
        },
        frames);
    state.counters["ratio_to_memcpy"] = lineNs / memcpyNs;
    state.counters["ratio_to_loop"] = lineNs / loopNs;
    state.counters["memcpy_ns"] = memcpyNs;
    state.counters["loop_ns"] = loopNs;
    state.counters["line_ns"] = lineNs;
}

// The replace form (output := delayed input).
void DelayLineProcess(benchmark::State& state) {
    const long frames = long(state.range(0));
    Block block(frames);
    CDelayLine line;
    line.SetDelay(kTapeDelay);
    for (auto _ : state) {
        line.Process(block.in.data(), block.out.data(), frames, true);
        benchmark::DoNotOptimize(block.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    const double lineNs = NanosecondsPerCall(
        [&] {
            line.Process(block.in.data(), block.out.data(), frames, true);
            benchmark::DoNotOptimize(block.out.data());
        },
        frames);
    ReportRatios(state, block, lineNs);
}

// What the render does: clear the output, then add the delayed input to it.
void DelayLineRender(benchmark::State& state) {
    const long frames = long(state.range(0));
    Block block(frames);
    CDelayLine line;
    line.SetDelay(kTapeDelay);
    auto render = [&] {
        std::fill(block.out.begin(), block.out.end(), 0.0f);
        line.Process(block.in.data(), block.out.data(), frames, false);
        benchmark::DoNotOptimize(block.out.data());
    };
    for (auto _ : state) {
        render();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    ReportRatios(state, block, NanosecondsPerCall(render, frames));
}

// The plain per-sample loop, for the absolute figure beside the ratios.
void PerSampleLoop(benchmark::State& state) {
    const long frames = long(state.range(0));
    Block block(frames);
    CReferenceDelayLine loop;
    loop.SetDelay(kTapeDelay);
    for (auto _ : state) {
        loop.Process(block.in.data(), block.out.data(), frames, true);
        benchmark::DoNotOptimize(block.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void BlockMemcpy(benchmark::State& state) {
    const long frames = long(state.range(0));
    Block block(frames);
    for (auto _ : state) {
        std::memcpy(block.out.data(), block.in.data(), size_t(frames) * sizeof(float));
        benchmark::DoNotOptimize(block.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

BENCHMARK(DelayLineProcess)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(DelayLineRender)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(PerSampleLoop)->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(BlockMemcpy)->Arg(64)->Arg(512)->Arg(4096);

}  // namespace

BENCHMARK_MAIN();
