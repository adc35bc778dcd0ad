// Deckhand's render thread under strace while each load of DeckhandRenderRig.h runs beside
// it: the trace, attached to that thread alone, sees not one system call but the getppid
// that the render thread makes on purpose halfway through (which shows that the trace sees
// the thread at all).

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "DeckhandRenderRig.h"

extern char** environ;

namespace {

// Whether a tracer is attached to the thread, from /proc.
bool Traced(pid_t thread) {
    std::ifstream status("/proc/self/task/" + std::to_string(thread) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

// strace attached to one thread, writing what it sees to a file; stopped by its pid.
class CThreadTrace {
public:
    CThreadTrace(pid_t thread, const std::string& file) : mFile(file) {
        std::vector<std::string> arguments = {"strace", "-qq", "-o", file, "-p",
                                              std::to_string(thread)};
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&mPid, "strace", nullptr, nullptr, argv.data(), environ) != 0) mPid = -1;
    }
    ~CThreadTrace() { Stop(); }
    bool Started() const { return mPid > 0; }
    // Everything strace printed once it has let the thread go.
    std::string Stop() {
        if (mPid > 0) {
            kill(mPid, SIGINT);
            waitpid(mPid, nullptr, 0);
            mPid = -1;
        }
        std::ifstream in(mFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    pid_t mPid = -1;
    std::string mFile;
};

class RenderSystemCalls : public testing::TestWithParam<DeckhandLoad> {
protected:
    static void SetUpTestSuite() {
        // Each test runs in a process of its own: no thread exists yet.
        std::string why;
        sPrepared = CDeckhandRenderRig::PrepareProcess(&why);
        sWhy = why;
    }
    static void TearDownTestSuite() { CDeckhandRenderRig::FinishProcess(); }
    static bool sPrepared;
    static std::string sWhy;
};
bool RenderSystemCalls::sPrepared = false;
std::string RenderSystemCalls::sWhy;

}  // namespace

TEST_P(RenderSystemCalls, NoneOnTheRenderThreadButTheDeliberateOne) {
    ASSERT_TRUE(sPrepared) << sWhy;
    CDeckhandRenderRig rig;
    std::string why;
    ASSERT_TRUE(rig.Ready(&why)) << why;
    const std::string file =
        (std::filesystem::temp_directory_path() / ("kelvo-render-trace-" +
                                                   std::to_string(getpid()) + ".txt"))
            .string();
    std::string trace;
    bool attached = false;
    rig.Run(GetParam(), std::chrono::milliseconds(0), nullptr, [&](pid_t thread) {
        CThreadTrace strace(thread, file);
        if (!strace.Started()) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(attached = Traced(thread)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!attached) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        rig.AskForOneSystemCall();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        trace = strace.Stop();
    });
    std::filesystem::remove(file);
    ASSERT_TRUE(attached) << "strace could not attach to the render thread (is ptrace allowed?)";
    // One line: getppid, with the parent's pid as its result.
    const std::string expected = "= " + std::to_string(getppid()) + "\n";
    EXPECT_TRUE(trace.rfind("getppid()", 0) == 0 && trace.find('\n') == trace.size() - 1 &&
                trace.size() >= expected.size() &&
                trace.compare(trace.size() - expected.size(), expected.size(), expected) == 0)
        << "under the " << DeckhandLoadName(GetParam()) << " load the render thread made:\n"
        << trace;
}

INSTANTIATE_TEST_SUITE_P(Loads, RenderSystemCalls,
                         testing::Values(DeckhandLoad::kQuiet, DeckhandLoad::kMidiFlood,
                                         DeckhandLoad::kChunkLoop,
                                         DeckhandLoad::kFloodAndWriter),
                         [](const testing::TestParamInfo<DeckhandLoad>& param) {
                             switch (param.param) {
                                 case DeckhandLoad::kQuiet: return "Quiet";
                                 case DeckhandLoad::kMidiFlood: return "MidiFlood";
                                 case DeckhandLoad::kChunkLoop: return "ChunkLoop";
                                 case DeckhandLoad::kFloodAndWriter: return "FloodAndWriter";
                             }
                             return "Other";
                         });
