// The kernel's preference entries across sessions: a domain that lacks a key, or holds one the
// store cannot read, keeps every other stored value through construction, destruction and
// the next construction.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "DeckhandKernelTestSupport.h"
#include "os/OSPreferences.h"

using namespace DeckhandTest;

namespace {

const std::string kDomain = std::string(kKelvoMakerPrefix) + ".Deckhand";

// What the domain holds before a session: the offset, nine delays and three models, each a
// value no default has.
int32_t StoredValue(int entry) { return entry == kSettingOffsetSamples ? -37 : 1000 + entry; }

enum class Broken { kMissing, kText, kFraction, kBeyond32Bits };

// Writes the domain file anew with every preference key but one as StoredValue, and the one
// as broken says; the next lookup reads the file, as a new host process would.
void WriteDomain(const std::vector<std::string>& keys, int brokenEntry, Broken broken) {
    unlink(OSPreferencesDomainPath(kDomain).c_str());
    OSPreferencesDiscardCache();
    ASSERT_TRUE(OSPreferencesSetValue(kDomain, kDomain, OSPreferenceValue::Text("QUORVEL")));
    for (int i = kSettingOffsetSamples; i < kDeckhandSettingCount; ++i) {
        OSPreferenceValue value = OSPreferenceValue::Integer(StoredValue(i));
        if (i == brokenEntry) {
            if (broken == Broken::kMissing) continue;
            if (broken == Broken::kText) value = OSPreferenceValue::Text("646");
            if (broken == Broken::kFraction) value = OSPreferenceValue::Real(646.5);
            if (broken == Broken::kBeyond32Bits) value = OSPreferenceValue::Integer(1LL << 32);
        }
        ASSERT_TRUE(OSPreferencesSetValue(kDomain, keys[size_t(i)], value));
    }
    ASSERT_TRUE(OSPreferencesSynchronize(kDomain));
    OSPreferencesDiscardCache();
}

// The preference entries as a new process reads them from the file; -99 for a key it cannot
// read.
std::vector<int32_t> OnDisk(const std::vector<std::string>& keys) {
    OSPreferencesDiscardCache();
    std::vector<int32_t> values;
    CKelvoPreferences domain;
    EXPECT_EQ(domain.Open(kKelvoMakerPrefix, "Deckhand", false), 0);
    for (int i = kSettingOffsetSamples; i < kDeckhandSettingCount; ++i) {
        int value = -99;
        domain.GetInt(keys[size_t(i)], &value);
        values.push_back(value);
    }
    domain.Close();
    OSPreferencesDiscardCache();
    return values;
}

std::vector<int32_t> InRegistry(const CKelvoSettings& settings) {
    std::vector<int32_t> values;
    for (int i = kSettingOffsetSamples; i < kDeckhandSettingCount; ++i)
        values.push_back(settings.GetInt(i));
    return values;
}

// One session's kernel on a test host, constructed and destroyed as the plug-in does.
struct Session {
    TestHost host;
    Session() { host.SetKernel(new CDeckhandKernel(&host, kDeckhandMaximumLatency)); }
    CKelvoSettings& Settings() { return *host.GetKernel()->GetSettings(); }
};

}  // namespace

TEST(DeckhandPreferencesLoad, OneMissingOrUnreadableKeyKeepsEveryOtherValue) {
    std::vector<std::string> keys;
    {
        Session keysOf;
        for (int i = 0; i < kDeckhandSettingCount; ++i) keys.push_back(keysOf.Settings().IntKey(i));
    }

    for (Broken broken : {Broken::kMissing, Broken::kText, Broken::kFraction,
                          Broken::kBeyond32Bits}) {
        for (int entry = kSettingOffsetSamples; entry < kDeckhandSettingCount; ++entry) {
            SCOPED_TRACE(testing::Message() << keys[size_t(entry)] << ", case "
                                            << static_cast<int>(broken));
            WriteDomain(keys, entry, broken);
            // Every stored value, and the entry's default (0) where nothing could be read.
            std::vector<int32_t> expected;
            for (int i = kSettingOffsetSamples; i < kDeckhandSettingCount; ++i)
                expected.push_back(i == entry ? 0 : StoredValue(i));

            {
                Session first;
                EXPECT_EQ(InRegistry(first.Settings()), expected) << "first construction";
            }
            EXPECT_EQ(OnDisk(keys), expected) << "after the first session";
            Session second;
            EXPECT_EQ(InRegistry(second.Settings()), expected) << "second construction";
        }
    }
}
