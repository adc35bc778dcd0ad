// The bench host with the deliverables that are built: each bundle loads, its instance
// renders on the audio thread while the main thread idles, and its session round-trips.
// Deckhand writes the shared block under its real name, so these tests hold its lock.
#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CBenchSession.h"
#include "support/KelvoTestPaths.h"

#if defined(__SANITIZE_ADDRESS__)
#define BENCH_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BENCH_TEST_ASAN 1
#endif
#endif
#ifdef BENCH_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// RtMidi 5.0.0's JACK output object leaks a ring buffer each time it looks for a server that
// is not there; a machine without a MIDI service sees it in every Deckhand instance. The leak
// checker leaves aside what is allocated while this lives (other errors are still caught).
class CMidiLibraryLeaksIgnored {
public:
#ifdef BENCH_TEST_ASAN
    explicit CMidiLibraryLeaksIgnored(bool ignore) : mIgnore(ignore) {
        if (mIgnore) __lsan_disable();
    }
    ~CMidiLibraryLeaksIgnored() {
        if (mIgnore) __lsan_enable();
    }

private:
    bool mIgnore;
#else
    explicit CMidiLibraryLeaksIgnored(bool) {}
#endif
};

namespace fs = std::filesystem;

struct ProductCase {
    const char* mName;
    int32_t mLatency;
    bool mPassesThrough;  // the output equals the input once it runs
    bool mUsesMidi;
};
void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.mName; }

std::vector<ProductCase> BuiltProducts() {
    const ProductCase all[] = {{"Deckhand", 0, true, true}, {"Lockstep", 16832, false, false}};
    std::vector<ProductCase> built;
    std::stringstream list(KELVO_TEST_PRODUCTS);
    std::string item;
    while (std::getline(list, item, ',')) {
        for (const ProductCase& c : all) {
            if (item == c.mName) built.push_back(c);
        }
    }
    return built;
}

class BenchProductTest : public ::testing::TestWithParam<ProductCase> {};

TEST_P(BenchProductTest, RendersIdlesAndRestoresItsSession) {
    const ProductCase& c = GetParam();
    CMidiLibraryLeaksIgnored ignored(c.mUsesMidi);
    const std::string path =
        (fs::path(KelvoTest::ConfigHome()) / (std::string(c.mName) + ".session")).string();
    std::string error;
    {
        CBenchSession session;
        ASSERT_EQ(session.LoadBundle(KelvoTest::BundlePath(c.mName), &error), 0) << error;
        ASSERT_EQ(session.InsertInstance(0), 0);
        int32_t latency = -1;
        ASSERT_EQ(session.Instance(0).GetLatency(&latency), 0);
        EXPECT_EQ(latency, c.mLatency);
        session.Run(16, 512, false);
        EXPECT_EQ(session.BlocksRendered(), 16u);
        if (c.mPassesThrough) {
            const std::vector<float> in = {0.5f, -0.25f, 1.0f, 0.0f, -1.0f};
            std::vector<float> out(in.size(), 9.0f);
            session.RenderChain(in.data(), out.data(), int32_t(in.size()));
            EXPECT_EQ(out, in);
        }
        ASSERT_EQ(session.SaveSession(path, &error), 0) << error;
    }
    CBenchSession restored;
    ASSERT_EQ(restored.LoadBundle(KelvoTest::BundlePath(c.mName), &error), 0) << error;
    ASSERT_EQ(restored.RestoreSession(path, &error), 0) << error;
    ASSERT_EQ(restored.InstanceCount(), 1u);
    restored.Run(4, 256, false);
    EXPECT_EQ(restored.BlocksRendered(), 4u);
}

INSTANTIATE_TEST_SUITE_P(
    Products, BenchProductTest, ::testing::ValuesIn(BuiltProducts()),
    [](const ::testing::TestParamInfo<ProductCase>& param) { return param.param.mName; });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(BenchProductTest);

}  // namespace
