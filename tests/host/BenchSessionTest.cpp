// The bench host's session engine with the Testbed bundle: audio thread and idle, the chain,
// session files, and the kelvo-bench command as the README runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CBenchSession.h"
#include "support/KelvoTestPaths.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own session with the Testbed bundle loaded; the tests insert the instances
// themselves.
class BenchSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(mSession.LoadBundle(KelvoTest::BundlePath("Testbed"), &error), 0) << error;
    }
    std::string SessionFile(const char* name) {
        return (fs::path(KelvoTest::ConfigHome()) / name).string();
    }

    CBenchSession mSession;
};

TEST_F(BenchSessionTest, AudioThreadRendersTheChainWhileTheCallerIdles) {
    ASSERT_EQ(mSession.InsertInstance(0), 0);
    ASSERT_EQ(mSession.InsertInstance(0), 0);
    // Run returns only after the audio thread has finished, so the count is exactly 20 and
    // AudioRunning is already false in the checks that follow.
    mSession.Run(20, 64, false);
    EXPECT_EQ(mSession.BlocksRendered(), 20u);
    EXPECT_FALSE(mSession.AudioRunning());
    // Two Testbeds halve the 0.5 tone twice.
    EXPECT_NEAR(mSession.OutputPeak(), 0.125f, 0.01f);
    EXPECT_EQ(mSession.InsertInstance(7), -7401);  // no such effect type
    EXPECT_EQ(mSession.InstanceCount(), 2u);
}

TEST_F(BenchSessionTest, ChainFollowsMasterBypass) {
    ASSERT_EQ(mSession.InsertInstance(0), 0);
    ASSERT_EQ(mSession.InsertInstance(0), 0);
    // Two halvings take 0.8 to 0.4 and then to 0.2. Exact comparison works because halving a float
    // of this size changes only its exponent, so no rounding creeps in.
    const float in[3] = {0.8f, -0.4f, 0.2f};
    float out[3] = {};
    mSession.RenderChain(in, out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{0.2f, -0.1f, 0.05f}));
    ASSERT_EQ(mSession.Instance(0).SetMasterBypass(true), 0);
    ASSERT_EQ(mSession.Instance(1).SetMasterBypass(true), 0);
    mSession.RenderChain(in, out, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(in, in + 3));
}

// A host loads a bundle once: the session is saved by one bench session and restored by the
// next, as across two runs of the bench host.
TEST(BenchSessionFileTest, SavedSessionRestoresInstancesAndTheirChunks) {
    const std::string path = (fs::path(KelvoTest::ConfigHome()) / "saved.session").string();
    std::string error;
    // The outer index is the instance; each inner entry pairs a chunk id with the bytes recorded
    // for it.
    std::vector<std::vector<std::pair<OSType, std::vector<uint8_t>>>> saved(2);
    {
        CBenchSession original;
        ASSERT_EQ(original.LoadBundle(KelvoTest::BundlePath("Testbed"), &error), 0) << error;
        ASSERT_EQ(original.InsertInstance(0), 0);
        ASSERT_EQ(original.InsertInstance(0), 0);
        // Only the second instance is bypassed, so the two differ and a restore that mixed them up
        // or left defaults in place would fail the comparison.
        ASSERT_EQ(original.Instance(1).SetMasterBypass(true), 0);
        ASSERT_EQ(original.SaveSession(path, &error), 0) << error;
        // A completed save leaves no temporary file beside the session.
        EXPECT_FALSE(fs::exists(path + ".tmp"));
        for (size_t i = 0; i < 2; ++i) {
            for (OSType id : original.Instance(i).ChunkIds()) {
                std::vector<uint8_t> record;
                ASSERT_EQ(original.Instance(i).GetChunk(id, &record), 0);
                saved[i].emplace_back(id, record);
            }
        }
    }

    CBenchSession restored;
    ASSERT_EQ(restored.LoadBundle(KelvoTest::BundlePath("Testbed"), &error), 0) << error;
    ASSERT_EQ(restored.RestoreSession(path, &error), 0) << error;
    ASSERT_EQ(restored.InstanceCount(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Without this count an empty list would let the loop below pass with nothing compared.
        ASSERT_EQ(saved[i].size(), 3u);  // 'elck', 'midi', 'TREL'
        for (const auto& [id, record] : saved[i]) {
            std::vector<uint8_t> after;
            ASSERT_EQ(restored.Instance(i).GetChunk(id, &after), 0);
            EXPECT_EQ(after, record) << "instance " << i << " chunk " << id;
        }
    }
    // Reads the control as well as the chunk bytes, to show that the restored record took effect
    // in the running instance.
    int32_t bypass = 0;
    ASSERT_EQ(restored.Instance(1).GetControlValue(restored.Instance(1).MasterBypassIndex(),
                                                   &bypass),
              0);
    EXPECT_EQ(bypass, 1);
}

TEST_F(BenchSessionTest, BadSessionFilesRestoreNothing) {
    ASSERT_EQ(mSession.InsertInstance(0), 0);
    const std::string good = SessionFile("good.session");
    std::string error;
    ASSERT_EQ(mSession.SaveSession(good, &error), 0) << error;
    std::ifstream in(good, std::ios::binary);
    // The parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The edit to hugeRecord below writes index 37 + 3 = 40, so the file needs at least 41 bytes.
    ASSERT_GT(bytes.size(), 40u);

    std::string renamed = bytes;  // "Testbed" -> "Testbad": no bundle of that name
    // The replacement has the same seven letters' length, so every later offset stays valid and
    // only the name is wrong.
    renamed.replace(renamed.find("Testbed"), 7, "Testbad");
    std::string hugeRecord = bytes;  // the first chunk's length far beyond the file
    // The terms add up to 37: the 8-byte magic, the 4-byte version, further fixed fields and the 7
    // letters of "Testbed". Byte 3 of the little-endian length is its highest, so 0x7F there makes
    // the length at least 0x7F000000, about 2.1 billion.
    const size_t firstLength = 8 + 4 + 4 + 2 + 7 + 4 + 4 + 4;
    hugeRecord[firstLength + 3] = char(0x7F);
    // Each case spoils one thing in a good file. The version bytes are passed with an explicit
    // length of 4, since a plain C string would end at the first zero byte.
    const struct {
        const char* mName;
        std::string mBytes;
    } cases[] = {
        {"Empty", ""},
        {"BadMagic", "KLVOSESX" + bytes.substr(8)},
        {"Version2", bytes.substr(0, 8) + std::string("\x02\0\0\0", 4) + bytes.substr(12)},
        {"Truncated", bytes.substr(0, bytes.size() - 1)},
        {"TrailingByte", bytes + "x"},
        {"HugeRecord", hugeRecord},
        {"UnknownPlugIn", renamed},
    };
    for (const auto& c : cases) {
        const std::string path = SessionFile(c.mName);
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before RestoreSession opens it.
        std::ofstream(path, std::ios::binary) << c.mBytes;
        error.clear();
        EXPECT_EQ(mSession.RestoreSession(path, &error), -7401) << c.mName;
        EXPECT_FALSE(error.empty()) << c.mName;
        EXPECT_EQ(mSession.InstanceCount(), 1u) << c.mName;  // nothing inserted
    }
    EXPECT_EQ(mSession.RestoreSession(SessionFile("missing.session"), &error), -7401);
    // The same session still accepts a good file after all the refusals. Restoring adds to the
    // chain instead of replacing it: one instance before, two after.
    ASSERT_EQ(mSession.RestoreSession(good, &error), 0) << error;
    EXPECT_EQ(mSession.InstanceCount(), 2u);
}

// Runs a shell command and returns what it printed. *status receives the wait status from pclose,
// which is zero for a normal exit with code 0; if popen fails, the output is empty and *status
// keeps the caller's value.
std::string RunCommand(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    // Longer lines arrive in pieces of up to 511 characters and are joined again by the appending.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
    *status = pclose(pipe);
    return output;
}

TEST(BenchCommandTest, LoadsRendersSavesAndRestores) {
    const std::string bundle = KelvoTest::BundlePath("Testbed");
    const std::string session = (fs::path(KelvoTest::ConfigHome()) / "command.session").string();
    int status = -1;
    // The single quotes keep paths with spaces together in the shell, and 2>&1 brings error
    // messages into the text that a failed check prints.
    std::string output = RunCommand(std::string(KELVO_BENCH_COMMAND) + " --fast --seconds 1 --save '" +
                                        session + "' '" + bundle + "' 2>&1",
                                    &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("'jcaa' product 'tstb' category 0x2000 name \"Testbed\""),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("gestalts 29 8 48 7 30"), std::string::npos) << output;
    // One second at 44100 Hz holds 44100 / 512 = 86.13 blocks, of which the whole ones are
    // rendered.
    EXPECT_NE(output.find("rendered 86 blocks of 512 frames at 44100 Hz"), std::string::npos)
        << output;
    ASSERT_TRUE(fs::exists(session));

    // With zero seconds to render, this run is about the restore: the instance must come from the
    // session file saved above.
    output = RunCommand(std::string(KELVO_BENCH_COMMAND) + " --seconds 0 --restore '" + session +
                            "' '" + bundle + "' 2>&1",
                        &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("instance 1: Testbed, latency 7 samples"), std::string::npos) << output;

    // A block size of zero must end the command with a failure status.
    output = RunCommand(std::string(KELVO_BENCH_COMMAND) + " --block 0 '" + bundle + "' 2>&1",
                        &status);
    EXPECT_NE(status, 0) << output;
}

}  // namespace
