// scripts/jack-server, which the test fixture and the benchmarks use: a server is started
// under its name and stopped by its pid only, and nothing else is ever signalled.
#include "support/KelvoTestPaths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct CResult {
    int mStatus = -1;  // exit code; -1 when it did not run or exit normally
    std::string mOutput;
};

// Runs a program with extra environment entries; collects its standard output.
CResult RunProgram(std::vector<std::string> arguments, std::vector<std::string> extraEnvironment = {}) {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Both string lists are complete by now; adding to one later could move its strings and leave
    // these pointers stale.
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    CResult result;
    int out[2];
    // The untouched result carries -1, so a failed pipe looks like a program that did not run.
    if (pipe(out) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy onto standard output comes before the two closes, which then remove only the spare
    // ends. Standard error stays the test's own.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t pid = -1;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While the parent kept this end open, the read loop would never see the end of the output.
    close(out[1]);
    char buffer[256];
    ssize_t got;
    // Reads to the end before waiting, because a program that fills the pipe would otherwise block
    // and never exit. The end comes only when every holder of the write end has closed it, so a
    // server left running by the script must not keep this output open.
    while (spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0) {
        result.mOutput.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.mStatus = WEXITSTATUS(status);
    }
    return result;
}

std::string Script() { return KelvoTest::SourceDir() + "/scripts/jack-server"; }

bool Answers(const std::string& server) {
    // JACK_NO_START_SERVER keeps the client from starting a server itself, which would make the
    // answer true by asking.
    return RunProgram({"jack_lsp"}, {"JACK_DEFAULT_SERVER=" + server, "JACK_NO_START_SERVER=1"})
               .mStatus == 0;
}

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

TEST(JackServerScript, StartsReusesAndStopsByPid) {
    // The test's own pid in the name keeps parallel runs from meeting on one server.
    const std::string server = "kelvo-script-test-" + std::to_string(getpid());
    const std::string pidFile = KelvoTest::ConfigHome() + "/jack.pid";
    const std::string log = KelvoTest::ConfigHome() + "/jack.log";
    CResult started = RunProgram({Script(), "start", server, "--pid-file", pidFile, "--log", log});
    ASSERT_EQ(started.mStatus, 0) << started.mOutput;
    const std::string pid = Trimmed(started.mOutput);
    ASSERT_FALSE(pid.empty());
    std::ifstream written(pidFile);
    std::string filed;
    written >> filed;
    // The printed pid and the one in the file must agree, since stop may be given either.
    EXPECT_EQ(filed, pid);
    EXPECT_TRUE(Answers(server));

    // The same pid file keeps the running server; without it the name is taken.
    CResult again = RunProgram({Script(), "start", server, "--pid-file", pidFile});
    EXPECT_EQ(again.mStatus, 0);
    EXPECT_EQ(Trimmed(again.mOutput), pid);
    // 1 is a refusal of a well-formed call; wrong arguments give 2, as RefusesBadArguments checks.
    EXPECT_EQ(RunProgram({Script(), "start", server}).mStatus, 1);

    EXPECT_EQ(RunProgram({Script(), "stop", "--pid-file", pidFile}).mStatus, 0);
    EXPECT_FALSE(Answers(server));
    EXPECT_NE(access(pidFile.c_str(), F_OK), 0) << "the pid file outlived its server";
    EXPECT_EQ(RunProgram({Script(), "stop", "--pid-file", pidFile}).mStatus, 0);  // nothing to stop
    EXPECT_EQ(RunProgram({Script(), "stop", pid}).mStatus, 0);                    // already gone
}

TEST(JackServerScript, SignalsNothingButAJackd) {
    // This very test process is alive and no jackd: it must be left alone.
    EXPECT_EQ(RunProgram({Script(), "stop", std::to_string(getpid())}).mStatus, 1);
    const std::string pidFile = KelvoTest::ConfigHome() + "/stale.pid";
    // The temporary stream is closed at the end of the statement, so the pid is in the file before
    // the script reads it.
    std::ofstream(pidFile) << getpid() << "\n";
    // The same refusal must hold when the pid comes from a file. That the test goes on running
    // shows it was not ended.
    EXPECT_EQ(RunProgram({Script(), "stop", "--pid-file", pidFile}).mStatus, 1);
}

TEST(JackServerScript, RefusesBadArguments) {
    const std::vector<std::vector<std::string>> calls = {
        {"start"},
        {"start", "bad name"},
        {"start", "-dash-first"},
        {"start", "x;rm"},
        {"start", "kelvo-ok", "--period", "100"},
        {"start", "kelvo-ok", "--timeout", "soon"},
        {"stop"},
        {"stop", "0"},
        {"stop", "12ab"},
        {"restart", "kelvo-ok"},
    };
    // Each call is copied so that the script's path can go in front; call[1] is then the
    // subcommand.
    for (std::vector<std::string> call : calls) {
        call.insert(call.begin(), Script());
        EXPECT_EQ(RunProgram(call).mStatus, 2) << call[1] << " " << (call.size() > 2 ? call[2] : "");
    }
    // Three of the calls use this valid name with something else wrong; none of them may have
    // started a server before being refused.
    EXPECT_FALSE(Answers("kelvo-ok"));
}

}  // namespace
