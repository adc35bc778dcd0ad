// The bench session end to end: kelvo-session with both bundles, the TRELL emulator and the
// private JACK server of this build tree. Each case runs a short session as its own process
// and reads its log; the preferences go to this test's own XDG_CONFIG_HOME.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/KelvoTestPaths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct SessionRun {
    int mStatus = -1;  // exit status; -1 when it did not exit by itself
    std::string mLog;
};

// Runs kelvo-session with the arguments, its output into a file; a session that outlives the
// timeout is stopped by its pid (it then stops its emulator).
SessionRun RunSession(const std::vector<std::string>& arguments, int timeoutSeconds = 90) {
    static int runs = 0;
    const fs::path logPath =
        fs::path(KelvoTest::ConfigHome()) / ("session-" + std::to_string(++runs) + ".log");
    std::vector<std::string> all = {KELVO_SESSION_COMMAND, "--bundles", KelvoTest::BundleDir(),
                                    "--emulator", KELVO_EMULATOR_COMMAND};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    SessionRun run;
    if (spawned != 0) {
        run.mLog = "cannot start kelvo-session";
        return run;
    }
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (done == 0) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        run.mStatus = WEXITSTATUS(status);
    }
    std::ifstream file(logPath);
    std::stringstream text;
    text << file.rdbuf();
    run.mLog = text.str();
    return run;
}

// Every "N of M returned clicks at 0 samples, K missing, S stray" line: {N, M, K, S}.
std::vector<std::vector<int>> Alignments(const std::string& log) {
    std::vector<std::vector<int>> found;
    const std::regex line(R"((\d+) of (\d+) returned clicks at 0 samples, (\d+) missing, (\d+) stray)");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it) {
        found.push_back({std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[3]),
                         std::stoi((*it)[4])});
    }
    return found;
}

bool Has(const std::string& log, const std::string& text) {
    return log.find(text) != std::string::npos;
}

void ExpectAligned(const std::vector<int>& a, int atLeast, const std::string& log) {
    ASSERT_EQ(a.size(), 4u);
    EXPECT_GE(a[1], atLeast) << log;
    EXPECT_EQ(a[0], a[1]) << "clicks off their place\n" << log;
    EXPECT_EQ(a[2], 0) << "clicks missing\n" << log;
    EXPECT_EQ(a[3], 0) << "stray clicks\n" << log;
}

struct AlignmentCase {
    const char* mName;
    int mRate;
    const char* mMode;
    int mOffset;
    int mBlock;
};

class TapeSessionAlignment : public ::testing::TestWithParam<AlignmentCase> {};

TEST_P(TapeSessionAlignment, ReturnedClicksLineUpWithTheSession) {
    const AlignmentCase& c = GetParam();
    const SessionRun run =
        RunSession({"--rate", std::to_string(c.mRate), "--mode", c.mMode, "--offset",
                    std::to_string(c.mOffset), "--block", std::to_string(c.mBlock), "--seconds",
                    "2"});
    ASSERT_EQ(run.mStatus, 0) << run.mLog;
    const auto alignments = Alignments(run.mLog);
    ASSERT_EQ(alignments.size(), 1u) << run.mLog;
    ExpectAligned(alignments[0], 3, run.mLog);
    EXPECT_TRUE(Has(run.mLog, "result: alignment 0")) << run.mLog;
    // What Lockstep derives from the block: the delay converted to the session's rate, plus
    // the offset typed into Deckhand.
    const int offset = int(double(c.mRate) / 44100.0 * 4321.0) + c.mOffset;
    const int delay = std::string(c.mMode) == "tape" ? 16832 - offset : 16832;
    EXPECT_TRUE(Has(run.mLog, "Lockstep: sync offset " + std::to_string(offset) +
                                  " samples, " + (std::string(c.mMode) == "tape" ? "Tape" : "Direct") +
                                  " mode: delays its input by " + std::to_string(delay)))
        << run.mLog;
    EXPECT_TRUE(Has(run.mLog, std::string(c.mMode) == "tape" ? "received kCmdTapeModeOn"
                                                              : "received kCmdTapeModeOff"))
        << run.mLog;
    EXPECT_TRUE(Has(run.mLog, "unit: emulator stopped (exited with 0)")) << run.mLog;
}

INSTANTIATE_TEST_SUITE_P(
    RatesAndModes, TapeSessionAlignment,
    ::testing::Values(AlignmentCase{"Tape44100", 44100, "tape", 0, 512},
                      AlignmentCase{"Tape96000", 96000, "tape", 0, 512},
                      AlignmentCase{"Direct44100", 44100, "direct", 0, 512},
                      AlignmentCase{"Direct96000", 96000, "direct", 0, 512},
                      AlignmentCase{"TapeWithOffsetSmallBlocks", 48000, "tape", -300, 64}),
    [](const ::testing::TestParamInfo<AlignmentCase>& param) { return param.param.mName; });

// The offset the user typed does not match what the sync test missed: every click comes back
// 20 samples early, and the session says so.
TEST(TapeSession, ReportsClicksThatDoNotLineUp) {
    const SessionRun run =
        RunSession({"--offset", "120", "--unmeasured", "100", "--seconds", "1.5"});
    EXPECT_EQ(run.mStatus, 1) << run.mLog;
    const auto alignments = Alignments(run.mLog);
    ASSERT_EQ(alignments.size(), 1u) << run.mLog;
    EXPECT_GE(alignments[0][1], 2) << run.mLog;
    EXPECT_EQ(alignments[0][0], 0);
    EXPECT_TRUE(Has(run.mLog, "worst -20 samples")) << run.mLog;
    EXPECT_TRUE(Has(run.mLog, "result: NOT aligned")) << run.mLog;
}

TEST(TapeSession, UnitGoingSilentSilencesLockstepUntilItPingsAgain) {
    const SessionRun run = RunSession({"--seconds", "1.5", "--unit-drops"});
    ASSERT_EQ(run.mStatus, 0) << run.mLog;
    EXPECT_TRUE(Has(run.mLog, "Deckhand withholds the delays")) << run.mLog;
    // The watchdog counts rendered audio from the last ping: 20 s and at most a block, plus
    // what passes before the session sees the block change. The session counts from the
    // moment it silences the unit, and the last ping came up to one ping interval (250 ms of
    // audio played in real time) before that, so its figure may be that much short of 20 s.
    std::smatch after;
    const std::regex notFound(R"(not found after ([0-9.]+) s of rendered audio)");
    ASSERT_TRUE(std::regex_search(run.mLog, after, notFound)) << run.mLog;
    EXPECT_GE(std::stod(after[1]), 19.7);
    EXPECT_LE(std::stod(after[1]), 22.5);
    EXPECT_TRUE(Has(run.mLog, "Lockstep gave 0 clicks")) << run.mLog;
    const auto alignments = Alignments(run.mLog);
    ASSERT_EQ(alignments.size(), 2u) << run.mLog;
    ExpectAligned(alignments[0], 2, run.mLog);
    ExpectAligned(alignments[1], 2, run.mLog);
}

TEST(TapeSession, ReloadedSessionKeepsTheSlotDelays) {
    const std::string file = (fs::path(KelvoTest::ConfigHome()) / "tape.session").string();
    const SessionRun first = RunSession({"--delay", "5000", "--seconds", "1", "--save", file});
    ASSERT_EQ(first.mStatus, 0) << first.mLog;
    ASSERT_TRUE(fs::exists(file));

    // No sync test this time: the delay comes back with the session and the preferences.
    const SessionRun reloaded =
        RunSession({"--load", file, "--no-sync-test", "--delay", "5000", "--seconds", "1"});
    ASSERT_EQ(reloaded.mStatus, 0) << reloaded.mLog;
    EXPECT_TRUE(Has(reloaded.mLog, "session restored from")) << reloaded.mLog;
    EXPECT_FALSE(Has(reloaded.mLog, "runs a sync test")) << reloaded.mLog;
    EXPECT_TRUE(Has(reloaded.mLog, "delays 5000 0 0")) << reloaded.mLog;
    const auto alignments = Alignments(reloaded.mLog);
    ASSERT_EQ(alignments.size(), 1u) << reloaded.mLog;
    ExpectAligned(alignments[0], 1, reloaded.mLog);

    // A session that expects another delay than the slot holds does not pass.
    const SessionRun other =
        RunSession({"--load", file, "--no-sync-test", "--delay", "4321", "--seconds", "1"});
    EXPECT_EQ(other.mStatus, 1) << other.mLog;
    EXPECT_TRUE(Has(other.mLog, "does not carry a delay of 4321")) << other.mLog;
}

TEST(TapeSession, RefusesOptionsItCannotRun) {
    const std::vector<std::vector<std::string>> bad = {
        {"--rate", "0"},
        {"--rate", "44100x"},
        {"--offset", "2501"},
        {"--mode", "programmer"},
        {"--unmeasured", "-2501"},
        {"--delay", "100", "--unmeasured", "-200"},  // a return before the click was sent
        {"--delay", "16128"},
        {"--seconds", "0"},
        {"--block", "8193"},
        {"--rate", "96000", "--delay", "16000"},  // 34829 samples: beyond Lockstep's latency
        {"--delay", "0"},                         // nothing for Lockstep to delay by
        {"--frobnicate"},
    };
    for (const auto& arguments : bad) {
        const SessionRun run = RunSession(arguments, 10);
        EXPECT_EQ(run.mStatus, 2) << arguments[0] << "\n" << run.mLog;
        EXPECT_FALSE(Has(run.mLog, "emulator started")) << run.mLog;
    }
}

}  // namespace
