#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "CDelayLine.h"
#include "lockstep/kernel/ReferenceDelayLine.h"

namespace {

constexpr long kImpulseAt = 7;
constexpr float kBackground = 0.5f;  // what the output holds before the add form adds to it

enum class Form { kReplace, kAdd, kReplaceInPlace, kAddInPlace };

// Feeds an impulse of `value` at sample kImpulseAt and returns every output sample, run in
// blocks of blockSize through Process in the given form (or sample by sample through Step
// when blockSize is 0). The add form adds to kBackground, or in place to the input itself.
std::vector<float> RunImpulse(CDelayLine& line, float value, long total, long blockSize,
                              Form form = Form::kReplace) {
    std::vector<float> in(size_t(total), 0.0f);
    in[kImpulseAt] = value;
    std::vector<float> out(size_t(total), form == Form::kAdd ? kBackground : -1.0f);
    if (blockSize == 0) {
        for (long i = 0; i < total; ++i) out[size_t(i)] = line.Step(in[size_t(i)]);
        return out;
    }
    const bool inPlace = form == Form::kReplaceInPlace || form == Form::kAddInPlace;
    const bool replace = form == Form::kReplace || form == Form::kReplaceInPlace;
    if (inPlace) out = in;
    for (long start = 0; start < total; start += blockSize) {
        const long frames = std::min(blockSize, total - start);
        line.Process(inPlace ? out.data() + start : in.data() + start, out.data() + start,
                     frames, replace);
    }
    return out;
}

std::vector<long> NonZeroIndexes(const std::vector<float>& samples) {
    std::vector<long> indexes;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (!(samples[i] == 0.0f)) indexes.push_back(long(i));  // NaN counts as non-zero
    }
    return indexes;
}

TEST(DelayLine, StartsAsAnEmptyPureDelay) {
    CDelayLine line;
    EXPECT_EQ(line.GetDelay(), 0);
    EXPECT_EQ(line.WritePosition(), 0);
    EXPECT_EQ(line.Feedback(), 0.0);
    for (int i = 0; i <= CDelayLine::kSize; ++i) ASSERT_EQ(line.Buffer()[i], 0.0f) << i;
}

struct DistanceCase {
    int32_t delay;
    long distance;  // steps between storing a sample and reading it back
};

class DelayLineDistance : public testing::TestWithParam<DistanceCase> {};

// Every delay the kernel can ask for comes out exactly, 0 being the input itself, in both
// forms, in place or not, in blocks shorter and longer than the ring.
TEST_P(DelayLineDistance, ImpulseComesOutOnceAfterTheDistance) {
    const DistanceCase c = GetParam();
    const long total = kImpulseAt + c.distance + 40000;
    for (Form form : {Form::kReplace, Form::kAdd, Form::kReplaceInPlace, Form::kAddInPlace}) {
        for (long blockSize : {0L, 1L, 700L, 4096L, 50000L, 70000L}) {
            if (blockSize == 0 && form != Form::kReplace) continue;
            CDelayLine line;
            line.SetDelay(c.delay);
            EXPECT_EQ(line.GetDelay(), c.distance);
            const auto out = RunImpulse(line, 1.0f, total, blockSize, form);
            std::vector<float> expected(size_t(total), form == Form::kAdd ? kBackground : 0.0f);
            if (form == Form::kAddInPlace) expected[kImpulseAt] = 1.0f;  // the input it adds to
            expected[size_t(kImpulseAt + c.distance)] += 1.0f;
            ASSERT_EQ(out, expected) << "block size " << blockSize << " form " << int(form);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayLineDistance,
                         testing::Values(DistanceCase{0, 0}, DistanceCase{1, 1},
                                         DistanceCase{1001, 1001}, DistanceCase{15832, 15832},
                                         DistanceCase{32767, 32767}, DistanceCase{32768, 32768},
                                         DistanceCase{32832, 32832}, DistanceCase{33664, 33664},
                                         DistanceCase{65535, 65535}, DistanceCase{-1, 0},
                                         DistanceCase{70000, 65535}));

struct NonFiniteCase {
    float value;
    int32_t delay;
};

class DelayLineNonFinite : public testing::TestWithParam<NonFiniteCase> {};

// A pure delay returns every input sample exactly once: a NaN or an infinity that entered
// the line must not circle through it once a ring later.
TEST_P(DelayLineNonFinite, ComesOutOnceAndNeverRecirculates) {
    const NonFiniteCase c = GetParam();
    const long distance = c.delay;
    const long total = kImpulseAt + distance + 3 * CDelayLine::kSize + 500;
    for (long blockSize : {0L, 512L}) {
        CDelayLine line;
        line.SetDelay(c.delay);
        const auto out = RunImpulse(line, c.value, total, blockSize);
        ASSERT_EQ(NonZeroIndexes(out), std::vector<long>{kImpulseAt + distance})
            << "block size " << blockSize;
        const float y = out[size_t(kImpulseAt + distance)];
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(y));
        } else {
            EXPECT_EQ(y, c.value);
        }
        for (int i = 0; i < CDelayLine::kSize; ++i) ASSERT_EQ(line.Buffer()[i], 0.0f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, DelayLineNonFinite,
    testing::Values(NonFiniteCase{std::numeric_limits<float>::quiet_NaN(), 100},
                    NonFiniteCase{std::numeric_limits<float>::quiet_NaN(), 0},
                    NonFiniteCase{std::numeric_limits<float>::infinity(), 100},
                    NonFiniteCase{-std::numeric_limits<float>::infinity(), 0}));

// The block form must give exactly what the plain per-sample loop gives, whatever the
// delay, the block size (longer than the ring included), the form and buffer sharing.
TEST(DelayLine, BlockProcessingMatchesThePerSampleLoop) {
    std::mt19937 random(20261218);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    const int32_t specialDelays[] = {0,     1,     2,     63,    64,    15832,
                                     16832, 32767, 32768, 32832, 33664, 65535};
    for (int scenario = 0; scenario < 4; ++scenario) {
        CDelayLine line;
        CReferenceDelayLine reference;
        for (int block = 0; block < 120; ++block) {
            if (random() % 3 == 0) {
                const int32_t delay =
                    random() % 2 ? specialDelays[random() % 12] : int32_t(random() % 65536);
                line.SetDelay(delay);
                reference.SetDelay(delay);
            }
            const long frames = random() % 23 == 0 ? 70000 : long(random() % 5000);
            const bool replace = random() % 2 == 0;
            const bool inPlace = random() % 4 == 0;
            std::vector<float> in(static_cast<size_t>(frames));
            std::vector<float> out(static_cast<size_t>(frames));
            for (auto& x : in) x = sample(random);
            for (auto& x : out) x = sample(random);

            std::vector<float> expected = out;
            std::vector<float> actual = out;
            if (inPlace) {
                expected = in;
                actual = in;
                reference.Process(expected.data(), expected.data(), frames, replace);
                line.Process(actual.data(), actual.data(), frames, replace);
            } else {
                reference.Process(in.data(), expected.data(), frames, replace);
                line.Process(in.data(), actual.data(), frames, replace);
            }
            ASSERT_TRUE(expected.empty() ||
                        std::memcmp(expected.data(), actual.data(),
                                    expected.size() * sizeof(float)) == 0)
                << "scenario " << scenario << " block " << block << " frames " << frames
                << " delay " << line.GetDelay() << (replace ? " replace" : " add")
                << (inPlace ? " in place" : "");
        }
    }
}

// The block copies take their way by where the host's buffers lie against the ring (how the
// stores align, and which direction when a buffer lies just past another modulo 4 KB): every
// placement around the ring's write and read positions gives the per-sample result.
TEST(DelayLine, EveryHostBufferPlacementGivesThePerSampleResult) {
    constexpr uintptr_t kPage = 4096;
    std::vector<float> inMemory(8192), outMemory(8192);
    // The float in memory that lies `floats` floats from anchor modulo 4 KB.
    auto placed = [&](std::vector<float>& memory, const float* anchor, long floats) {
        const uintptr_t base = (reinterpret_cast<uintptr_t>(memory.data()) + kPage - 1) & ~(kPage - 1);
        const uintptr_t phase =
            (reinterpret_cast<uintptr_t>(anchor) + 4 * kPage + uintptr_t(floats * 4)) % kPage;
        return reinterpret_cast<float*>(base + phase);
    };
    std::mt19937 random(4096);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    for (int32_t delay : {0, 1, 15832}) {
        for (long frames : {5L, 64L, 333L, 1024L}) {
            for (bool replace : {true, false}) {
                CDelayLine line;
                CReferenceDelayLine reference;
                line.SetDelay(delay);
                reference.SetDelay(delay);
                for (int offset = 0; offset <= 64; ++offset) {
                    const float* ring = line.Buffer();
                    float* in = placed(inMemory, ring + line.WritePosition(), offset - 32);
                    const int32_t read = (line.WritePosition() - delay) & CDelayLine::kMask;
                    float* out = placed(outMemory, ring + read, offset - 32);
                    for (long i = 0; i < frames; ++i) in[i] = sample(random);
                    for (long i = 0; i < frames; ++i) out[i] = sample(random);
                    std::vector<float> expected(out, out + frames);
                    reference.Process(in, expected.data(), frames, replace);
                    line.Process(in, out, frames, replace);
                    ASSERT_EQ(std::memcmp(expected.data(), out, size_t(frames) * sizeof(float)), 0)
                        << "delay " << delay << " frames " << frames << " offset " << offset
                        << (replace ? " replace" : " add");
                }
            }
        }
    }
}

TEST(DelayLine, AddFormAddsTheDelayedSampleToTheOutput) {
    CDelayLine line;
    line.SetDelay(3);
    const float in[6] = {1.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float out[6] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    line.Process(in, out, 6, false);
    const float expected[6] = {0.5f, 0.5f, 0.5f, 1.5f, 2.5f, 0.5f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

TEST(DelayLine, EmptyOrNegativeBlockTouchesNothing) {
    CDelayLine line;
    line.SetDelay(10);
    const float in[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float out[4] = {9.0f, 9.0f, 9.0f, 9.0f};
    for (long frames : {0L, -4L}) {
        line.Process(in, out, frames, true);
        EXPECT_EQ(line.WritePosition(), 0);
        for (float y : out) EXPECT_EQ(y, 9.0f);
    }
}

TEST(DelayLine, ClearReturnsToANewLine) {
    CDelayLine line;
    line.SetDelay(5);
    std::vector<float> in(1000, 1.0f), out(1000);
    line.Process(in.data(), out.data(), 1000, true);
    line.Clear();
    EXPECT_EQ(line.GetDelay(), 0);
    EXPECT_EQ(line.WritePosition(), 0);
    for (int i = 0; i <= CDelayLine::kSize; ++i) ASSERT_EQ(line.Buffer()[i], 0.0f) << i;
}

}  // namespace
