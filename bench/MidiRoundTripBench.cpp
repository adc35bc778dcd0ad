// MIDI round trips on a private JACK server (dummy backend, 64 frames at 48 kHz), which this
// program starts for itself and stops by its pid:
//   BM_JackRoundTrip        the bare service: a message from one RtMidi client to another,
//                           which echoes it from its input callback, and back. The floor.
//   BM_PingToDeckhandAnswer a ping leaving the TRELL emulator until Deckhand's kernel's
//                           kCmdPingAnswer arrives back at the emulator (built when the
//                           Deckhand kernel is).
// Each reports the mean (as its time) and, as counters, the median and the 99th percentile
// in microseconds over its round trips, and how many of them JACK lost (left out).
#include "BenchJackServer.h"
#include "CTrellEmulator.h"
#include "midi/KelvoMidiService.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CDeckhandKernel.h"
#include "CKelvoAudioPluginHost.h"
#include "CKelvoMessageQueue.h"


namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 3000;
constexpr auto kLostAfter = std::chrono::milliseconds(200);

// Round-trip times of one run; publishes the median and the 99th percentile.
class CRoundTrips {
public:
    void Add(Clock::duration trip) {
        mMicroseconds.push_back(std::chrono::duration<double, std::micro>(trip).count());
    }
    void Lost() { ++mLost; }
    void Report(benchmark::State& state) {
        state.counters["lost"] = static_cast<double>(mLost);
        if (mMicroseconds.empty()) return;
        std::sort(mMicroseconds.begin(), mMicroseconds.end());
        const std::size_t n = mMicroseconds.size();
        state.counters["median_us"] = mMicroseconds[n / 2];
        state.counters["p99_us"] =
            mMicroseconds[static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n))) - 1];
    }

private:
    std::vector<double> mMicroseconds;
    int mLost = 0;
};

int FindPort(RtMidi& midi, const std::string& fragment) {
    return CTrellEmulator::FindPort(midi, fragment);
}

// --- The bare service --------------------------------------------------------------------

// The far end: echoes every message from its input callback.
struct CEcho {
    RtMidiIn* mIn = new RtMidiIn(KelvoMidiApi(), KelvoMidiClientName("Bench Echo"));
    RtMidiOut* mOut = new RtMidiOut(KelvoMidiApi(), KelvoMidiClientName("Bench Echo"));
    // MIDI receive thread of the echo.
    static void Receive(double, std::vector<unsigned char>* message, void* echo) {
        try {
            static_cast<CEcho*>(echo)->mOut->sendMessage(message);
        } catch (const RtMidiError&) {
        }
    }
    ~CEcho() { KelvoMidiSettleBeforeDelete(mIn, mOut); }
};

// The near end: notes when the echo of a numbered message arrives.
struct CNear {
    RtMidiIn* mIn = new RtMidiIn(KelvoMidiApi(), KelvoMidiClientName("Bench Near"));
    RtMidiOut* mOut = new RtMidiOut(KelvoMidiApi(), KelvoMidiClientName("Bench Near"));
    std::atomic<unsigned> mArrived{0};
    std::atomic<Clock::rep> mArrivedAt{0};
    // MIDI receive thread of the near end.
    static void Receive(double, std::vector<unsigned char>* message, void* near) {
        auto* self = static_cast<CNear*>(near);
        if (message->size() != 5) return;
        self->mArrivedAt.store(Clock::now().time_since_epoch().count());
        self->mArrived.store((*message)[2] * 128u + (*message)[3], std::memory_order_release);
    }
    ~CNear() { KelvoMidiSettleBeforeDelete(mIn, mOut); }
};

void BM_JackRoundTrip(benchmark::State& state) {
    CEcho echo;
    CNear near;
    try {
        echo.mIn->setCallback(&CEcho::Receive, &echo);
        echo.mIn->ignoreTypes(false, true, true);
        echo.mIn->openVirtualPort("Echo In");
        near.mIn->setCallback(&CNear::Receive, &near);
        near.mIn->ignoreTypes(false, true, true);
        near.mIn->openVirtualPort("Near In");
        int echoIn = FindPort(*near.mOut, ":Echo In");
        int nearIn = FindPort(*echo.mOut, ":Near In");
        if (echoIn < 0 || nearIn < 0) {
            state.SkipWithError("the benchmark's own ports are not listed");
            return;
        }
        near.mOut->openPort(static_cast<unsigned>(echoIn), "Near Out");
        echo.mOut->openPort(static_cast<unsigned>(nearIn), "Echo Out");
    } catch (const RtMidiError& e) {
        state.SkipWithError(e.getMessage().c_str());
        return;
    }

    CRoundTrips trips;
    unsigned sequence = 0;
    std::vector<unsigned char> message = {0xF0, 0x7D, 0x00, 0x00, 0xF7};  // non-commercial id
    for (auto _ : state) {
        sequence = (sequence + 1) % (128 * 128);
        message[2] = static_cast<unsigned char>(sequence / 128);
        message[3] = static_cast<unsigned char>(sequence % 128);
        const Clock::time_point sent = Clock::now();
        near.mOut->sendMessage(&message);
        bool arrived = false;
        while (Clock::now() - sent < kLostAfter) {
            if (near.mArrived.load(std::memory_order_acquire) == sequence) {
                arrived = true;
                break;
            }
            std::this_thread::yield();
        }
        Clock::duration trip = Clock::duration(near.mArrivedAt.load()) - sent.time_since_epoch();
        if (arrived) {
            trips.Add(trip);
            state.SetIterationTime(std::chrono::duration<double>(trip).count());
        } else {
            trips.Lost();
            state.SetIterationTime(std::chrono::duration<double>(kLostAfter).count());
        }
    }
    trips.Report(state);
}
BENCHMARK(BM_JackRoundTrip)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- Deckhand's answer to a ping ----------------------------------------------------------

// The plug-in object's part that the kernel sees, without an editor.
class CBenchHost : public CKelvoAudioPluginHost {
public:
    CBenchHost() {
        mMessageQueue = new CKelvoMessageQueue(256, 12);
        mKernel = new CDeckhandKernel(this, 16832);
    }
    ~CBenchHost() override {
        delete mKernel;
        delete mMessageQueue;
    }
    CDeckhandKernel& Kernel() { return *mKernel; }
};

int IndexOf(const std::vector<std::string>& names, const std::string& fragment) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].find(fragment) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
}

void BM_PingToDeckhandAnswer(benchmark::State& state) {
    TrellEmulatorOptions options;
    options.mPinging = false;  // one ping per round trip, sent by the loop
    CTrellEmulator emulator(options);
    std::string error;
    if (!emulator.Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CBenchHost host;
    CDeckhandKernel& kernel = host.Kernel();
    std::vector<std::string> inputs, outputs;
    if (kernel.Init(44100, 512) != 0 || kernel.GetMidiInputNames(&inputs) != 0 ||
        kernel.GetMidiOutputNames(&outputs) != 0 ||
        kernel.OpenMidiInput(IndexOf(inputs, "TRELL Out")) != 0 ||
        kernel.OpenMidiOutput(IndexOf(outputs, "TRELL In")) != 0) {
        state.SkipWithError("Deckhand's kernel cannot open the emulator's ports");
        return;
    }
    // The first answer proves the link before timing starts.
    bool linked = false;
    for (int i = 0; i < 20 && !linked; ++i) {
        emulator.SendPing();
        linked = emulator.WaitForCount(TrellCommand::kPingAnswer, 1, kLostAfter);
    }
    if (!linked) {
        state.SkipWithError("Deckhand's kernel does not answer the emulator's pings");
        return;
    }

    CRoundTrips trips;
    for (auto _ : state) {
        const std::size_t answers = emulator.CountOf(TrellCommand::kPingAnswer);
        const Clock::time_point sent = Clock::now();
        emulator.SendPing();
        if (emulator.WaitForCount(TrellCommand::kPingAnswer, answers + 1, kLostAfter)) {
            Clock::duration trip = *emulator.LastReceived(TrellCommand::kPingAnswer) - sent;
            trips.Add(trip);
            state.SetIterationTime(std::chrono::duration<double>(trip).count());
        } else {
            trips.Lost();
            state.SetIterationTime(std::chrono::duration<double>(kLostAfter).count());
        }
    }
    trips.Report(state);
    emulator.Close();
}
BENCHMARK(BM_PingToDeckhandAnswer)->Iterations(kRoundTrips)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

// The kernel asks the editor to refresh; there is none here.
void CKelvoAudioPluginHost::RefreshEditor() {}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    // The kernel saves preferences when it goes: keep them out of the user's own.
    std::string config = (std::filesystem::temp_directory_path() / "kelvo-bench-XXXXXX").string();
    if (mkdtemp(config.data()) == nullptr) return 1;
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    // SIGINT and SIGTERM (an impatient user, a timeout) stop the server before the program
    // goes: they are blocked in every thread, JACK's included, and taken by one watcher.
    sigset_t stopping;
    sigemptyset(&stopping);
    sigaddset(&stopping, SIGINT);
    sigaddset(&stopping, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopping, nullptr);

    const std::string server = "kelvo-bench-" + std::to_string(getpid());
    const std::string pid = RunJackServerScript({"start", server});
    if (pid.empty() || pid.find_first_not_of("0123456789\n") != std::string::npos) {
        std::fprintf(stderr, "midi_round_trip_bench: cannot start the JACK server %s\n",
                     server.c_str());
        return 1;
    }
    const std::string pidNumber = pid.substr(0, pid.find('\n'));
    std::thread([stopping, pidNumber, config] {
        int signal = 0;
        if (sigwait(&stopping, &signal) != 0) return;
        RunJackServerScript({"stop", pidNumber});
        std::error_code ignored;
        std::filesystem::remove_all(config, ignored);
        _exit(128 + signal);
    }).detach();
    setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (RunJackServerScript({"stop", pidNumber}).empty()) {
        std::fprintf(stderr, "midi_round_trip_bench: could not stop jackd %s\n", pidNumber.c_str());
    }
    std::error_code ignored;
    std::filesystem::remove_all(config, ignored);
    return 0;
}
