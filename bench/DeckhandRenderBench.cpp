// Deckhand's render, 64 frames at 48 kHz, timed one render at a time on a thread of its own
// while the loads its audio thread must never feel run beside it (DeckhandRenderRig.h): quiet,
// a MIDI flood from a peer, the state chunk saved and loaded in a loop, and the flood with
// another process writing the shared block as fast as it can. Each scenario reports, as
// counters, the 50th, 99th and 99.9th percentile and the longest render in microseconds
// over all its renders, side by side in one run. The quiet scenario is the reference: it
// runs first and again last, so that a machine that was busier during one run shows as two
// different references rather than as a load's cost.
//
// It starts a private JACK server (dummy backend, 64 frames at 48 kHz) through
// scripts/jack-server and stops it by its pid.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchJackServer.h"
#include "deckhand/plugin/DeckhandRenderRig.h"

namespace {

constexpr auto kScenarioLength = std::chrono::seconds(4);
constexpr size_t kMaxRenders = 40'000'000;

CDeckhandRenderRig* gRig = nullptr;

double Percentile(const std::vector<uint32_t>& sorted, double fraction) {
    const size_t index = size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<size_t>(index, 1)) - 1] / 1000.0;
}

void BM_DeckhandRender(benchmark::State& state, DeckhandLoad load) {
    std::string why;
    if (gRig == nullptr || !gRig->Ready(&why)) {
        state.SkipWithError(why.empty() ? "no rig" : why.c_str());
        return;
    }
    std::vector<uint32_t> times;
    times.reserve(kMaxRenders);
    for (auto _ : state) {
        gRig->Run(load, std::chrono::duration_cast<std::chrono::milliseconds>(kScenarioLength),
                  &times);
        state.SetIterationTime(std::chrono::duration<double>(kScenarioLength).count());
    }
    if (times.empty()) return;
    std::sort(times.begin(), times.end());
    state.counters["renders"] = double(times.size());
    state.counters["p50_us"] = Percentile(times, 0.50);
    state.counters["p99_us"] = Percentile(times, 0.99);
    state.counters["p99.9_us"] = Percentile(times, 0.999);
    state.counters["max_us"] = times.back() / 1000.0;
}

void Register(const char* name, DeckhandLoad load) {
    benchmark::RegisterBenchmark(name, BM_DeckhandRender, load)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    std::string why;
    if (!CDeckhandRenderRig::PrepareProcess(&why)) {  // before any thread: forks the writer
        std::fprintf(stderr, "deckhand_render_bench: %s\n", why.c_str());
        return 1;
    }
    const std::string server = "kelvo-render-bench-" + std::to_string(getpid());
    const std::string pid = RunJackServerScript({"start", server});
    if (pid.empty() || pid.find_first_not_of("0123456789\n") != std::string::npos) {
        std::fprintf(stderr, "deckhand_render_bench: cannot start the JACK server %s\n",
                     server.c_str());
        CDeckhandRenderRig::FinishProcess();
        return 1;
    }
    const std::string pidNumber = pid.substr(0, pid.find('\n'));
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    {
        CDeckhandRenderRig rig;
        gRig = &rig;
        Register("DeckhandRender/quiet", DeckhandLoad::kQuiet);
        Register("DeckhandRender/midi_flood", DeckhandLoad::kMidiFlood);
        Register("DeckhandRender/chunk_loop", DeckhandLoad::kChunkLoop);
        Register("DeckhandRender/flood_and_block_writer", DeckhandLoad::kFloodAndWriter);
        Register("DeckhandRender/quiet_again", DeckhandLoad::kQuiet);
        benchmark::RunSpecifiedBenchmarks();
        gRig = nullptr;
    }
    benchmark::Shutdown();
    CDeckhandRenderRig::FinishProcess();
    if (RunJackServerScript({"stop", pidNumber}).empty())
        std::fprintf(stderr, "deckhand_render_bench: could not stop jackd %s\n", pidNumber.c_str());
    return 0;
}
