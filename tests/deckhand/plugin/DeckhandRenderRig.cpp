/*
 * Times the plug-in's render on a thread of its own while background threads and a second process
 * compete with it. PrepareProcess comes first: the names it sets must be in place before the fork
 * and before an instance is made. A rig object then builds the instance and a MIDI peer joined to
 * it by virtual ports, and Run starts the load, renders until the time is up and joins its
 * threads. The writer process is steered by a pipe, which wakes it, and by a flag in shared
 * memory, which ends a round of writing. FinishProcess ends that process and removes what was left
 * behind.
 */
#include "DeckhandRenderRig.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

#include <RtMidi.h>

#include "CDeckhandKernel.h"
#include "CDeckhandPlugin.h"
#include "CKelvoPluginShell.h"
#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "midi/KelvoMidiService.h"
#include "sdk/host/CKitTestHost.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kSampleRate = 48000;
// A block stands for 64 / 48000 s, about 1.33 ms of audio, but Run does not pace itself by that.
constexpr int32_t kFrames = 64;

// --- The other process that writes the block ----------------------------------------------

// Forked before any thread exists; waits on a pipe for 'w' (write until the shared flag says
// stop) or 'q' (leave).
struct CBlockWriterProcess {
    pid_t mPid = -1;
    int mCommands = -1;
    std::atomic<int>* mStop = nullptr;  // in a page shared with the child
};
CBlockWriterProcess gWriter;
std::string gConfigFolder;

// The child's whole life. read blocks between rounds; 'q', a closed pipe or an error ends the
// loop. Attaching waits for the first 'w', and if it fails the round writes nothing and the next
// 'w' tries again.
[[noreturn]] void RunBlockWriter(int commands, std::atomic<int>* stop) {
    CKelvoSharedMemory block;
    CKelvoSyncBlockChannel channel;
    bool attached = false;
    // The records differ in their fifth byte, so writing them in turn changes the block's contents
    // each time.
    uint8_t records[2][SharedSyncBlock::kSize] = {{'y', '3', '4', 'd', 1}, {'y', '3', '4', 'd', 2}};
    char command = 0;
    while (read(commands, &command, 1) == 1 && command == 'w') {
        if (!attached)
            attached = block.Open(SharedSyncBlock::kSize) == 0 && block.Map() == 0 &&
                       channel.Attach(block) == 0;
        for (unsigned n = 0; attached && stop->load(std::memory_order_relaxed) == 0; ++n)
            channel.WriteWholeBytes(records[n & 1u]);
    }
    // _exit, not exit: the child must not run the exit handlers or flush the stdio buffers it
    // inherited from the parent.
    _exit(0);
}

// The flag is cleared before the byte is sent. The other way round, the child could wake, still
// find 1 there and go back to waiting without a single write.
void StartWriter() {
    gWriter.mStop->store(0);
    const char command = 'w';
    (void)!write(gWriter.mCommands, &command, 1);
}

// Does not wait for the child, which sees the flag before its next write and returns to reading
// the pipe.
void StopWriter() { gWriter.mStop->store(1); }

// Looks for a part of the name, since the MIDI system may add client or port details around it.
// The first match wins; -1 means no match.
int FindPort(const std::vector<std::string>& names, const std::string& fragment) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].find(fragment) != std::string::npos) return int(i);
    return -1;
}

}  // namespace

const char* DeckhandLoadName(DeckhandLoad load) {
    switch (load) {
        case DeckhandLoad::kQuiet: return "quiet";
        case DeckhandLoad::kMidiFlood: return "MIDI flood";
        case DeckhandLoad::kChunkLoop: return "chunk save/load loop";
        case DeckhandLoad::kFloodAndWriter: return "flood + block writer process";
    }
    return "?";
}

bool CDeckhandRenderRig::PrepareProcess(std::string* why) {
    // Named before the fork, so that the child inherits the name and opens the same block as this
    // process.
    const std::string name = "/kelvo-render-rig-" + std::to_string(getpid());
    CKelvoSharedMemory::SetObjectNameForTesting(name);
    std::string config =
        (std::filesystem::temp_directory_path() / "kelvo-render-rig-XXXXXX").string();
    // mkdtemp replaces the X's in place. If it fails, gConfigFolder stays empty and FinishProcess
    // has no folder to remove.
    if (mkdtemp(config.data()) != nullptr) {
        gConfigFolder = config;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    // MAP_SHARED keeps this one page common to both processes after the fork; an ordinary global
    // would become a separate copy in each.
    void* page = mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    int pipeEnds[2];
    if (page == MAP_FAILED || pipe(pipeEnds) != 0) {
        if (why) *why = "no shared page or pipe for the block writer";
        return false;
    }
    // Starts at 1, the stopped state, until StartWriter clears it.
    gWriter.mStop = new (page) std::atomic<int>(1);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        if (why) *why = "cannot fork the block writer";
        return false;
    }
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test or the benchmark
        // The death signal covers only a parent that dies after prctl. A changed parent id shows
        // that it died between fork and that call.
        if (getppid() != parent) _exit(0);
        // If the child kept its own copy of the write end, read would never report the end of the
        // pipe when the parent goes.
        close(pipeEnds[1]);
        RunBlockWriter(pipeEnds[0], gWriter.mStop);
    }
    close(pipeEnds[0]);
    gWriter.mPid = pid;
    gWriter.mCommands = pipeEnds[1];
    return true;
}

// The flag is raised first, because a child still in its write loop would not read 'q' and waitpid
// would block. Setting mPid to -1 makes a second call skip this part.
void CDeckhandRenderRig::FinishProcess() {
    if (gWriter.mPid > 0) {
        StopWriter();
        const char command = 'q';
        (void)!write(gWriter.mCommands, &command, 1);
        close(gWriter.mCommands);
        waitpid(gWriter.mPid, nullptr, 0);  // it leaves on 'q' or when the pipe closes
        gWriter.mPid = -1;
    }
    shm_unlink(CKelvoSharedMemory::ObjectName());
    shm_unlink((std::string(CKelvoSharedMemory::ObjectName()) + ".seq").c_str());
    if (!gConfigFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(gConfigFolder, ignored);
    }
}

// --- The rig ------------------------------------------------------------------------------

struct CDeckhandRenderRig::Parts {
    CKitTestHost kit;
    std::unique_ptr<CKitInstance> instance;
    CDeckhandKernel* kernel = nullptr;
    // The peer: floods Deckhand's input, takes its answers. Names unique to this process.
    std::string peerName = "Render Rig Peer " + std::to_string(getpid());
    RtMidiIn* peerIn = nullptr;
    RtMidiOut* peerOut = nullptr;
    // Empty means ready; otherwise the reason that Ready hands out.
    std::string problem;

    // MIDI receive thread of the peer: the answers are only taken.
    static void Receive(double, std::vector<unsigned char>*, void*) {}

    ~Parts() {
        instance.reset();  // Deckhand's ports close before the peer's go
        KelvoMidiSettleBeforeDelete(peerIn, peerOut);
    }
};

CDeckhandRenderRig::CDeckhandRenderRig() : mParts(new Parts) {
    Parts& p = *mParts;
    // Rate and block size are set before the instance exists, so that its initialisation already
    // finds them.
    p.kit.Host().SetSampleRate(kSampleRate);
    p.kit.Host().SetBlockSize(kFrames);
    p.instance = p.kit.NewInstance();
    CDeckhandPlugin* plugin =
        p.instance ? CKitTestHost::ProcessAs<CDeckhandPlugin>(*p.instance) : nullptr;
    if (plugin == nullptr) {
        p.problem = "no Deckhand instance";
        return;
    }
    p.instance->InitEffect();
    p.kernel = plugin->GetKernel();
    try {
        p.peerIn = new RtMidiIn(KelvoMidiApi(), p.peerName);
        p.peerOut = new RtMidiOut(KelvoMidiApi(), p.peerName);
        // The callback is set before the port opens, so no answer lands in RtMidi's own input
        // queue.
        p.peerIn->setCallback(&Parts::Receive, nullptr);
        p.peerIn->openVirtualPort(p.peerName + " In");
        p.peerOut->openVirtualPort(p.peerName + " Out");
    } catch (const RtMidiError& error) {
        p.problem = error.getMessage();
        return;
    }
    std::vector<std::string> inputs, outputs;
    p.kernel->GetMidiInputNames(&inputs);
    p.kernel->GetMidiOutputNames(&outputs);
    // The ports are crossed: Deckhand's input takes the peer's Out and its output feeds the peer's
    // In.
    if (p.kernel->OpenMidiInput(FindPort(inputs, p.peerName + " Out")) != 0 ||
        p.kernel->OpenMidiOutput(FindPort(outputs, p.peerName + " In")) != 0)
        p.problem = "Deckhand cannot open the peer's ports";
}

CDeckhandRenderRig::~CDeckhandRenderRig() = default;

bool CDeckhandRenderRig::Ready(std::string* why) const {
    if (why) *why = mParts->problem;
    return mParts->problem.empty();
}

// The threads capture locals by reference, so each must be joined before this returns.
void CDeckhandRenderRig::Run(DeckhandLoad load, std::chrono::milliseconds duration,
                             std::vector<uint32_t>* renderTimes,
                             const std::function<void(pid_t)>& whileRendering) {
    Parts& p = *mParts;
    std::atomic<bool> stop{false};
    std::vector<std::thread> loads;
    const bool flood = load == DeckhandLoad::kMidiFlood || load == DeckhandLoad::kFloodAndWriter;
    if (flood) {
        loads.emplace_back([&] {
            std::vector<unsigned char> ping = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x00, 0xF7};
            std::vector<unsigned char> result = {0xF0, 0x7F, 0x7F, 0x00, 0x01, 0x11, 0, 0, 0xF7};
            for (unsigned n = 0; !stop.load(); ++n) {
                // For n = 250 the bytes are 50 and 124, a delay of 50 * 126 + 124 = 6424. Both
                // stay below 0x80, as SysEx data must, and the pair repeats only after 6300
                // rounds.
                result[6] = (unsigned char)(n % 100);  // a new delay each time: stored, published
                result[7] = (unsigned char)(n % 126);
                // An exception leaving the thread would end the process, so a failed send is
                // dropped and the flood goes on.
                try {
                    p.peerOut->sendMessage(&ping);
                    p.peerOut->sendMessage(&result);
                } catch (const RtMidiError&) {
                }
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    if (load == DeckhandLoad::kChunkLoop) {
        loads.emplace_back([&] {  // as the host's user-interface thread
            std::vector<uint8_t> record;
            while (!stop.load()) {
                if (p.instance->GetChunk(kKelvoChunkId, &record) == 0)
                    p.instance->SetChunk(kKelvoChunkId, record);
            }
        });
    }
    if (load == DeckhandLoad::kFloodAndWriter) StartWriter();

    // 0 means not started yet; no thread has that id.
    std::atomic<pid_t> renderThread{0};
    std::thread render([&] {
        renderThread.store(gettid());
        std::vector<float> input(kFrames, 0.25f), output(kFrames);
        while (!stop.load(std::memory_order_relaxed)) {
            // exchange takes and clears the request in one step; several requests made before one
            // render give a single call.
            if (mSystemCallWanted.exchange(false)) (void)getppid();
            if (renderTimes == nullptr) {
                p.instance->Render(input.data(), output.data(), kFrames);
                continue;
            }
            const Clock::time_point start = Clock::now();
            p.instance->Render(input.data(), output.data(), kFrames);
            const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(
                Clock::now() - start);
            // push_back within the capacity never reallocates, so recording adds no allocation to
            // this thread. The caller must reserve: a vector without capacity records nothing.
            if (renderTimes->size() < renderTimes->capacity())
                renderTimes->push_back(uint32_t(spent.count()));
        }
    });
    while (renderThread.load() == 0) std::this_thread::yield();
    // Counted from when the render thread is running. If whileRendering overruns this moment,
    // sleep_until returns at once.
    const Clock::time_point end = Clock::now() + duration;
    if (whileRendering) whileRendering(renderThread.load());
    std::this_thread::sleep_until(end);

    stop.store(true);
    render.join();
    for (std::thread& thread : loads) thread.join();
    if (load == DeckhandLoad::kFloodAndWriter) StopWriter();
}
