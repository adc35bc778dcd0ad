#pragma once

// Deckhand's plug-in object rendering 64-frame blocks at 48 kHz on a thread of its own, its
// MIDI ports open on the JACK server that JACK_DEFAULT_SERVER names, under the loads its
// audio thread must never feel:
//   kQuiet            nothing else happens;
//   kMidiFlood        a peer floods Deckhand's input with pings and sync-test results (each
//                     a new delay, so each is stored and published) and takes the answers;
//   kChunkLoop        the user-interface thread saves and loads the state chunk in a loop;
//   kFloodAndWriter   the flood, and another process writing the shared block through the
//                     channel as fast as it can.
// Used by the render benchmark (per-render times) and by the system-call trace test.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class DeckhandLoad { kQuiet, kMidiFlood, kChunkLoop, kFloodAndWriter };
const char* DeckhandLoadName(DeckhandLoad load);

class CDeckhandRenderRig {
public:
    // Before any other thread exists (it forks the block writer): a private block name and
    // preferences folder for this process, and the writer process waiting for its turn.
    // False (with the reason) when the writer cannot be started.
    static bool PrepareProcess(std::string* why);
    // The writer process goes; the preferences folder is removed.
    static void FinishProcess();

    CDeckhandRenderRig();
    ~CDeckhandRenderRig();
    CDeckhandRenderRig(const CDeckhandRenderRig&) = delete;
    CDeckhandRenderRig& operator=(const CDeckhandRenderRig&) = delete;

    // The plug-in initialised with its ports open onto the peer's; else false and why.
    bool Ready(std::string* why) const;

    // Renders back to back on the render thread for `duration` with the load running, the
    // nanoseconds of each render into *renderTimes (up to its capacity; none when null).
    // `whileRendering` runs on the calling thread once the load and the renders are under way,
    // with the render thread's id; the run lasts at least as long as it does.
    void Run(DeckhandLoad load, std::chrono::milliseconds duration,
             std::vector<uint32_t>* renderTimes,
             const std::function<void(pid_t renderThread)>& whileRendering = {});

    // Test hook: the render thread makes one getppid system call before its next render.
    void AskForOneSystemCall() { mSystemCallWanted.store(true); }

private:
    struct Parts;
    std::unique_ptr<Parts> mParts;
    std::atomic<bool> mSystemCallWanted{false};
};
