/*
 * Pins down the byte form of a SharedSyncBlock in both directions against one hand-written array.
 * Encode must give exactly those bytes and Decode must give the record's fields back, so a mistake
 * made alike in both directions still shows. The marker at the front decides filled and nothing
 * else: the fields are decoded whether or not it matches.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SharedBlockTestSupport.h"
#include "SharedSyncBlock.h"

using KelvoSharedTest::Bytes;

namespace {

// Leaves filled out, so that a record whose marker was wrong can still be compared; callers check
// filled on their own.
void ExpectSameFields(const SharedSyncBlock& actual, const SharedSyncBlock& expected) {
    EXPECT_EQ(actual.userOffset, expected.userOffset);
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(actual.slotDelay[slot], expected.slotDelay[slot]) << "slot " << slot;
        EXPECT_EQ(actual.slotModel[slot], expected.slotModel[slot]) << "slot " << slot;
    }
    EXPECT_EQ(actual.latencyMode, expected.latencyMode);
    EXPECT_EQ(actual.currentSlot, expected.currentSlot);
}

}  // namespace

TEST(SharedSyncBlock, EncodesLittleEndianWithoutPadding) {
    Bytes bytes{};
    // This value occurs nowhere in the expected array, so a byte that Encode skips, as it would
    // padding, fails the comparison.
    bytes.fill(0xEE);
    KelvoSharedTest::TapeMachineRecord().Encode(bytes.data());
    EXPECT_EQ(bytes, KelvoSharedTest::TapeMachineBytes());
}

TEST(SharedSyncBlock, DecodesTheSameBytesBackToSignedFields) {
    const Bytes bytes = KelvoSharedTest::TapeMachineBytes();
    const SharedSyncBlock record = SharedSyncBlock::Decode(bytes.data());
    EXPECT_TRUE(record.filled);
    ExpectSameFields(record, KelvoSharedTest::TapeMachineRecord());
}

TEST(SharedSyncBlock, EncodeWritesTheMarkerEvenForAnUnfilledRecord) {
    SharedSyncBlock record;  // filled is false: it only reports what Decode found
    Bytes bytes{};
    record.Encode(bytes.data());
    EXPECT_EQ(0, std::memcmp(bytes.data(), "y34d", 4));
    EXPECT_TRUE(SharedSyncBlock::Decode(bytes.data()).filled);
}

TEST(SharedSyncBlock, AnyWrongMarkerByteLeavesTheBlockUnfilled) {
    struct Case {
        size_t index;
        uint8_t value;
    };
    const Case cases[] = {
        {0, 'Y'}, {1, '4'}, {2, '3'},  {3, 'D'},  // letter case counts
        {0, 0},   {3, 0},   {1, 0xB3},            // a zeroed byte, a high bit set
    };
    for (const Case& wrong : cases) {
        SCOPED_TRACE(testing::Message() << "byte " << wrong.index << " = " << int(wrong.value));
        Bytes bytes = KelvoSharedTest::TapeMachineBytes();
        bytes[wrong.index] = wrong.value;
        const SharedSyncBlock record = SharedSyncBlock::Decode(bytes.data());
        EXPECT_FALSE(record.filled);
        ExpectSameFields(record, KelvoSharedTest::TapeMachineRecord());  // nothing else is lost
    }
}

TEST(SharedSyncBlock, ZeroBytesAreAnUnfilledBlock) {
    const Bytes zeros{};
    // Zeros fail the marker test, and the fields must then equal those of a default-constructed
    // record.
    const SharedSyncBlock record = SharedSyncBlock::Decode(zeros.data());
    EXPECT_FALSE(record.filled);
    ExpectSameFields(record, SharedSyncBlock{});
}
