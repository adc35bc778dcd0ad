// The settings registry: the state chunk byte for byte, every rejection of the parser with
// the partial-store rule, and saving and loading the preference entries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CKelvoChunkBuffer.h"
#include "CKelvoPreferences.h"
#include "CKelvoSettings.h"
#include "os/OSPreferences.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both markers are 8 characters long and differ only in the third, so a chunk framed by the wrong
// one is a single byte away from being right at that end. That length is the L in the case names
// further down.
const char* const kDeckhandMarker = "y34d10OP";
const char* const kLockstepMarker = "y38d10OP";

// Little helpers to write chunks by hand.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Shifting the value puts the low byte first whatever the byte order of the host: 0x0102 becomes
// 02 01. The casts are needed because a braced list refuses narrowing conversions.
Bytes U16(uint16_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes U32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// An integer entry takes 6 bytes, index then value. The cast to unsigned keeps the bit pattern of
// negative values, so -1 is written as FF FF FF FF.
Bytes Int(uint16_t index, int32_t value) {
    Bytes b = U16(index);
    Bytes v = U32(uint32_t(value));
    b.insert(b.end(), v.begin(), v.end());
    return b;
}
// The length field counts the text without its terminator: "abc" gives 2 + 4 + 3 + 1 = 10 bytes
// with a length of 3. Passing another terminator builds an entry the parser must refuse.
Bytes Str(uint16_t index, const std::string& text, uint8_t terminator = 0) {
    Bytes b = U16(index);
    Bytes k = U32(uint32_t(text.size()));
    b.insert(b.end(), k.begin(), k.end());
    b.insert(b.end(), text.begin(), text.end());
    b.push_back(terminator);
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The data in a heap block of exactly its size, so a read past the end is caught by the
// address sanitizer.
int Parse(CKelvoSettings& settings, const Bytes& data) {
    // Empty data still gets a one-byte block, but the size handed to the parser stays 0. The copy
    // is skipped then because data() of an empty vector may be null, which memcpy must not be
    // given.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[data.size() + (data.empty() ? 1 : 0)]);
    if (!data.empty()) std::memcpy(exact.get(), data.data(), data.size());
    return settings.ParseChunk(exact.get(), uint32_t(data.size()));
}

Bytes Write(const CKelvoSettings& settings) {
    // The 0xEE filling makes a byte that WriteChunk leaves untouched show up in the comparisons,
    // where a zero could pass for part of a count or value.
    Bytes out(settings.ChunkSize(), 0xEE);
    EXPECT_EQ(settings.WriteChunk(out.data(), uint32_t(out.size())), out.size());
    return out;
}

// The position in this table is the entry's index in the registry, and the tests rely on it for
// both the keys and the 4..16 preference range. Reordering it changes which keys are stored where.
const char* const kDeckhandKeys[17] = {
    "CurrentTapeMachine",    "CurrentMidiInput",      "CurrentMidiOutput",
    "LatencyMode",           "CurrentOffsetSamples",  "Machine1SyncSamples7",
    "Machine2SyncSamples7",  "Machine3SyncSamples7",  "Machine1SyncSamples15",
    "Machine2SyncSamples15", "Machine3SyncSamples15", "Machine1SyncSamples30",
    "Machine2SyncSamples30", "Machine3SyncSamples30", "Machine1TypeID",
    "Machine2TypeID",        "Machine3TypeID"};

// A registry laid out as Deckhand's: entries 0..3 in the chunk, 4..16 in the preferences.
std::unique_ptr<CKelvoSettings> DeckhandLike(const std::string& name) {
    // The name becomes part of the preferences domain, so tests that save or load each pass their
    // own. Sharing one would let values stored by one test reach another.
    auto settings = std::make_unique<CKelvoSettings>(kKelvoMakerPrefix, name, 17, 0, kDeckhandMarker);
    // The last argument picks the storage: true for the preferences, false for the chunk. Only
    // entries 1 and 2 start at -1, which the expected 44-byte chunk depends on.
    for (int i = 0; i < 17; ++i)
        settings->DefineInt(i, kDeckhandKeys[i], (i == 1 || i == 2) ? -1 : 0, i >= 4);
    return settings;
}

std::unique_ptr<CKelvoSettings> LockstepLike() {
    auto settings =
        std::make_unique<CKelvoSettings>(kKelvoMakerPrefix, "Lockstep", 2, 0, kLockstepMarker);
    settings->DefineInt(0, "DirectMode", 0, false);
    settings->DefineInt(1, "BypassMode", 0, false);
    return settings;
}

// Deckhand-like integers plus two string entries: 0 in the chunk, 1 in the preferences.
std::unique_ptr<CKelvoSettings> WithStrings() {
    auto settings =
        std::make_unique<CKelvoSettings>(kKelvoMakerPrefix, "Strings", 2, 2, kDeckhandMarker);
    settings->DefineInt(0, "A", 0, false);
    settings->DefineInt(1, "B", 0, true);
    settings->DefineString(0, "Name", "default", false);
    settings->DefineString(1, "Kept", "prefs", true);
    return settings;
}

TEST(SettingsRegistry, NewEntriesAreUndefined) {
    CKelvoSettings settings(kKelvoMakerPrefix, "Fresh", 3, 2, kLockstepMarker);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(settings.GetInt(i), -1);
        EXPECT_EQ(settings.IntDefault(i), -1);
        EXPECT_EQ(settings.IntStorage(i), kStorageNone);
        EXPECT_EQ(settings.IntKey(i), "");
    }
    EXPECT_EQ(settings.StringValue(1), "");
    // Defining an entry sets its current value along with its default, so 9 is read back without
    // any SetInt.
    settings.DefineInt(2, "K", 9, true);
    EXPECT_EQ(settings.GetInt(2), 9);
    EXPECT_EQ(settings.IntDefault(2), 9);
    EXPECT_EQ(settings.IntStorage(2), kStoragePreferences);
    // Indexes outside the registry are ignored, never written.
    settings.SetInt(3, 1);
    // For three entries, 3 and -1 are the nearest indexes on either side of the valid range.
    // Reading index 3 gives -1, the same answer as for an undefined entry, so that value alone
    // does not tell the two apart.
    settings.SetInt(-1, 1);
    EXPECT_EQ(settings.GetInt(3), -1);
}

TEST(SettingsChunk, LockstepChunkIsThe32BytesOfItsFormat) {
    auto settings = LockstepLike();
    settings->SetInt(0, 1);  // DirectMode on, BypassMode off
    // In order: marker (8), integer count 2, index 0 with value 1, index 1 with value 0, string
    // count 0, marker (8). That is 8 + 2 + 2 * 6 + 2 + 8 = 32 bytes, spelled out here without the
    // byte helpers above.
    const Bytes expected = {'y', '3', '8', 'd', '1', '0', 'O', 'P', 0x02, 0x00, 0x00, 0x00, 0x01,
                            0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                            'y',  '3',  '8',  'd',  '1',  '0',  'O',  'P'};
    EXPECT_EQ(settings->ChunkSize(), 32u);
    EXPECT_EQ(Write(*settings), expected);

    CKelvoChunkBuffer chunk;
    uint32_t size = 0;
    const uint8_t* data = chunk.Build(*settings, &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + size), expected);
}

TEST(SettingsChunk, DeckhandChunkIs44Bytes) {
    // The 13 preference entries take no room and are not counted: 8 + 2 + 4 * 6 + 2 + 8 = 44.
    auto settings = DeckhandLike("Chunk44");
    EXPECT_EQ(settings->ChunkSize(), 44u);
    EXPECT_EQ(Write(*settings),
              Cat({Text(kDeckhandMarker), U16(4), Int(0, 0), Int(1, -1), Int(2, -1), Int(3, 0),
                   U16(0), Text(kDeckhandMarker)}));
}

TEST(SettingsChunk, RegistryWithoutChunkEntriesWritesMarkersAndTwoZeroCounts) {
    CKelvoSettings settings(kKelvoMakerPrefix, "Empty", 2, 1, kLockstepMarker);
    settings.DefineInt(0, "P", 3, true);
    // Entry 0 belongs to the preferences, while entry 1 and the string are never defined, so
    // neither count includes them. The result is 8 + 2 + 2 + 8 = 20 bytes, one more than the 2L+3
    // size rejected below.
    const Bytes expected = Cat({Text(kLockstepMarker), U16(0), U16(0), Text(kLockstepMarker)});
    EXPECT_EQ(Write(settings), expected);
    EXPECT_EQ(Parse(settings, expected), 0);
    EXPECT_EQ(settings.GetInt(0), 3);
    EXPECT_EQ(settings.GetInt(1), -1);
}

TEST(SettingsChunk, WriteThenParseRestoresEveryChunkEntry) {
    auto source = WithStrings();
    source->SetInt(0, -1);
    source->SetInt(1, 77);
    auto target = WithStrings();
    // The target starts with values unlike both the source and the defaults. Entry 0 must
    // therefore change to -1, while entry 1 must stay 6 instead of picking up the source's 77.
    target->SetInt(0, 5);
    target->SetInt(1, 6);
    const Bytes chunk = Write(*source);
    EXPECT_EQ(chunk, Cat({Text(kDeckhandMarker), U16(1), Int(0, -1), U16(1), Str(0, "default"),
                          Text(kDeckhandMarker)}));
    EXPECT_EQ(Parse(*target, chunk), 0);
    EXPECT_EQ(target->GetInt(0), -1);
    EXPECT_EQ(target->GetInt(1), 6);  // a preference entry is not in the chunk
    EXPECT_EQ(target->StringValue(0), "default");
    EXPECT_EQ(target->StringValue(1), "prefs");

    auto lockstep = LockstepLike();
    // The extreme negative value and -1 check that the sign survives the trip through unsigned
    // bytes.
    lockstep->SetInt(0, INT32_MIN);
    lockstep->SetInt(1, -1);
    auto restored = LockstepLike();
    EXPECT_EQ(Parse(*restored, Write(*lockstep)), 0);
    EXPECT_EQ(restored->GetInt(0), INT32_MIN);
    EXPECT_EQ(restored->GetInt(1), -1);
}

TEST(SettingsChunk, WriteRefusesABufferTooSmall) {
    auto settings = LockstepLike();
    // One byte short of the 32 needed. The untouched filling shows that the size is checked before
    // anything is written, the leading marker included.
    Bytes out(31, 0xEE);
    EXPECT_EQ(settings->WriteChunk(out.data(), 31), 0u);
    EXPECT_EQ(out, Bytes(31, 0xEE));
}

struct Rejection {
    const char* name;
    Bytes data;
};

// Every rejection against the same registry: 2 integer entries (0 chunk, 1 preferences) and
// 2 string entries (0 chunk, 1 preferences).
TEST(SettingsChunk, ParserRejectsWhatItMust) {
    const Bytes M = Text(kDeckhandMarker);
    // The well-formed chunk of 36 bytes, accepted at the end of the test. Without its last byte,
    // the final 8 bytes no longer line up with the marker.
    const Bytes ok = Cat({M, U16(1), Int(0, 5), U16(1), Str(0, "abc"), M});
    const Bytes foreign = Text(kLockstepMarker);
    // Counts and lengths have to fit before the final marker. Three integers need 18 bytes where
    // only 14 are left, and a string may not borrow marker bytes. A length of 0xFFFFFFFF plus one
    // for the terminator is 0 in 32 bits, so a check that adds first would let it through. The 'z'
    // case ends in a valid marker, which shows that the bytes straight after the entries are
    // compared as well.
    const Rejection cases[] = {
        {"empty", {}},
        {"2L+3 zero bytes", Bytes(19, 0)},
        {"2L+3 with both markers", Cat({M, Bytes(3, 0), M})},
        {"foreign marker at both ends", Cat({foreign, U16(0), U16(0), foreign})},
        {"foreign marker at the start", Cat({foreign, U16(0), U16(0), M})},
        {"foreign marker at the end", Cat({M, U16(0), U16(0), foreign})},
        {"integer count past the end", Cat({M, U16(3), Int(0, 1), Int(0, 2), U16(0), M})},
        {"huge integer count", Cat({M, U16(0xFFFF), Int(0, 1), M})},
        {"integer index out of range", Cat({M, U16(1), Int(2, 1), U16(0), M})},
        {"integer of the preferences class", Cat({M, U16(1), Int(1, 1), U16(0), M})},
        {"no room for the string count", Cat({M, U16(1), Int(0, 1), M})},
        {"string count past the end", Cat({M, U16(0), U16(2), Str(0, "abc"), M})},
        {"string index out of range", Cat({M, U16(0), U16(1), Str(2, "abc"), M})},
        {"string of the preferences class", Cat({M, U16(0), U16(1), Str(1, "abc"), M})},
        {"string terminator not zero", Cat({M, U16(0), U16(1), Str(0, "abc", 'x'), M})},
        {"string holding a zero", Cat({M, U16(0), U16(1), Str(0, std::string("a\0c", 3)), M})},
        {"string length past the end", Cat({M, U16(0), U16(1), U16(0), U32(100), Text("abc"), M})},
        {"string length that would wrap",
         Cat({M, U16(0), U16(1), U16(0), U32(0xFFFFFFFF), Text("abc"), Bytes(1, 0), M})},
        {"no marker after the entries", Cat({M, U16(1), Int(0, 5), U16(0), Bytes(8, 'z'), M})},
        {"final marker cut short", Bytes(ok.begin(), ok.end() - 1)},
    };
    for (const Rejection& c : cases) {
        // A new registry for each case, since a rejected chunk may already have stored some of its
        // entries.
        auto settings = WithStrings();
        EXPECT_EQ(Parse(*settings, c.data), 1) << c.name;
        // Only the preference entries are checked, because they must hold in every case. Chunk
        // entries may have changed: the 'z' case carries a valid 5 for integer 0 ahead of the bad
        // bytes.
        EXPECT_EQ(settings->GetInt(1), 0) << c.name;
        EXPECT_EQ(settings->StringValue(1), "prefs") << c.name;
    }
    auto settings = WithStrings();
    EXPECT_EQ(Parse(*settings, ok), 0);
    EXPECT_EQ(settings->GetInt(0), 5);
    EXPECT_EQ(settings->StringValue(0), "abc");
}

TEST(SettingsChunk, DeckhandRejectsIndex17AndEveryPreferenceEntry) {
    const Bytes M = Text(kDeckhandMarker);
    // Indexes 4 to 16 exist but belong to the preferences, and 17 is the first one past the end.
    for (int index = 4; index <= 17; ++index) {
        auto settings = DeckhandLike("Reject");
        EXPECT_EQ(Parse(*settings, Cat({M, U16(1), Int(uint16_t(index), 9), U16(0), M})), 1)
            << index;
        // The preference defaults are 0 and the chunk carries 9, so a value stored before the
        // rejection would show. Index 17 has no entry to look at.
        if (index < 17) {
            EXPECT_EQ(settings->GetInt(index), 0) << index;
        }
    }
}

TEST(SettingsChunk, EntriesReadBeforeARejectionKeepTheirValues) {
    const Bytes M = Text(kDeckhandMarker);
    auto settings = DeckhandLike("Partial");
    // Differs from the 1 that the chunk holds for entry 3, so reading on after the bad index would
    // be noticed.
    settings->SetInt(3, 2);
    // Entry 0 is stored, then the second entry (index 17) rejects the chunk.
    EXPECT_EQ(Parse(*settings, Cat({M, U16(3), Int(0, 2), Int(17, 1), Int(3, 1), U16(0), M})), 1);
    EXPECT_EQ(settings->GetInt(0), 2);
    EXPECT_EQ(settings->GetInt(3), 2);  // never reached
    EXPECT_EQ(settings->GetInt(1), -1);  // not named

    // A string stored before a later check fails stays as read.
    auto strings = WithStrings();
    // The closing marker is compared after both lists have been read, so the 'z' bytes are found
    // too late to hold back 4 and "new".
    EXPECT_EQ(Parse(*strings, Cat({M, U16(1), Int(0, 4), U16(1), Str(0, "new"), Bytes(8, 'z'), M})),
              1);
    EXPECT_EQ(strings->GetInt(0), 4);
    EXPECT_EQ(strings->StringValue(0), "new");
}

TEST(SettingsChunk, ParserAcceptsRepeatsAndBytesBeforeTheFinalMarker) {
    const Bytes M = Text(kDeckhandMarker);
    auto settings = DeckhandLike("Accept");
    EXPECT_EQ(Parse(*settings, Cat({M, U16(2), Int(0, 1), Int(0, 2), U16(0), M,
                                    Text("anything at all"), M})),
              0);
    EXPECT_EQ(settings->GetInt(0), 2);  // the last occurrence stands
    // The entries' closing marker may be the final one itself, overlapping nothing else.
    EXPECT_EQ(Parse(*settings, Cat({M, U16(0), U16(0), M})), 0);
}

TEST(SettingsPreferences, FirstRunSavesAndTheNextRunLoads) {
    auto first = DeckhandLike("FirstRun");
    EXPECT_EQ(first->Load(), 1);  // no domain yet: nothing changes
    for (int i = 4; i < 17; ++i) EXPECT_EQ(first->GetInt(i), 0);
    first->SetInt(4, -300);
    first->SetInt(16, 8);
    EXPECT_EQ(first->Save(), 0);

    // Without this the second registry could be served from memory, and the test would not show
    // that Save reached the stored domain.
    OSPreferencesDiscardCache();
    auto next = DeckhandLike("FirstRun");
    EXPECT_EQ(next->Load(), 0);
    EXPECT_EQ(next->GetInt(4), -300);
    EXPECT_EQ(next->GetInt(16), 8);
    EXPECT_EQ(next->GetInt(0), 0);  // chunk entries are not in the domain
    OSPreferenceValue value;
    EXPECT_FALSE(OSPreferencesCopyValue(std::string(kKelvoMakerPrefix) + ".FirstRun",
                                        "CurrentTapeMachine", &value));
}

TEST(SettingsPreferences, LoadReadsEveryKeyItCan) {
    // The domain is the maker prefix, a dot and the registry's name, so it has to match the name
    // given to DeckhandLike. The same string is also the key of the marker inside the domain.
    const std::string domain = std::string(kKelvoMakerPrefix) + ".MissingKey";
    // A domain with its marker and every preference key but entry 6's.
    ASSERT_TRUE(OSPreferencesSetValue(domain, domain, OSPreferenceValue::Text("QUORVEL")));
    for (int i = 4; i < 17; ++i)
        if (i != 6) {
            ASSERT_TRUE(OSPreferencesSetValue(domain, kDeckhandKeys[i],
                                              OSPreferenceValue::Integer(100 + i)));
        }
    ASSERT_TRUE(OSPreferencesSynchronize(domain));
    OSPreferencesDiscardCache();

    auto settings = DeckhandLike("MissingKey");
    // Each entry gets its own negative value, so a kept one is easy to tell from a loaded one:
    // entry 6 stays -6 while entry 7 becomes 107.
    for (int i = 4; i < 17; ++i) settings->SetInt(i, -i);
    EXPECT_EQ(settings->Load(), 1) << "not every key was found";
    for (int i = 4; i < 17; ++i) EXPECT_EQ(settings->GetInt(i), i == 6 ? -6 : 100 + i) << i;

    // The kernel then saves: what was read goes back unchanged, the missing key is added.
    EXPECT_EQ(settings->Save(), 0);
    OSPreferencesDiscardCache();
    // This registry starts from defaults of 0, so the -6 in entry 6 can only come from the domain.
    auto again = DeckhandLike("MissingKey");
    EXPECT_EQ(again->Load(), 0);
    for (int i = 4; i < 17; ++i) EXPECT_EQ(again->GetInt(i), i == 6 ? -6 : 100 + i) << i;
}

TEST(SettingsPreferences, UnreadableValueKeepsItsEntryAndTheOthersAreRead) {
    const std::string domain = std::string(kKelvoMakerPrefix) + ".Unreadable";
    ASSERT_TRUE(OSPreferencesSetValue(domain, domain, OSPreferenceValue::Text("QUORVEL")));
    // A real number does not count as an integer, so it is not rounded or cut to 1: the entry
    // keeps its default of 3 and Load reports 1.
    ASSERT_TRUE(OSPreferencesSetValue(domain, "B", OSPreferenceValue::Real(1.5)));
    ASSERT_TRUE(OSPreferencesSetValue(domain, "Kept", OSPreferenceValue::Text("stored")));
    CKelvoSettings settings(kKelvoMakerPrefix, "Unreadable", 2, 2, kDeckhandMarker);
    settings.DefineInt(1, "B", 3, true);
    settings.DefineString(1, "Kept", "prefs", true);
    EXPECT_EQ(settings.Load(), 1);
    EXPECT_EQ(settings.GetInt(1), 3);
    EXPECT_EQ(settings.StringValue(1), "stored");  // read although an earlier key was not

    // Now the roles are swapped: the integer is readable and the string key holds a number. The
    // string keeps "stored" from the previous load and does not fall back to its default "prefs".
    ASSERT_TRUE(OSPreferencesSetValue(domain, "B", OSPreferenceValue::Integer(4)));
    ASSERT_TRUE(OSPreferencesSetValue(domain, "Kept", OSPreferenceValue::Integer(9)));
    EXPECT_EQ(settings.Load(), 1);
    EXPECT_EQ(settings.GetInt(1), 4);
    EXPECT_EQ(settings.StringValue(1), "stored");
}

TEST(SettingsPreferences, ChangedTellsWhetherAPreferenceEntryTookANewValueSinceTheLastSave) {
    auto settings = DeckhandLike("Changed");
    EXPECT_FALSE(settings->PreferencesChanged());
    settings->SetInt(0, 2);  // a chunk entry
    settings->SetInt(5, 0);  // the value it has
    EXPECT_FALSE(settings->PreferencesChanged());
    settings->SetInt(5, 640);
    EXPECT_TRUE(settings->PreferencesChanged());
    EXPECT_EQ(settings->Save(), 0);
    EXPECT_FALSE(settings->PreferencesChanged());

    // A failed save takes the changes as well: the next one comes with the next change.
    settings->SetInt(4, -12);
    // The switch is a free function's setting, not part of this registry, so it stays on until
    // turned off. Left on, it would make the later Save fail too.
    OSPreferencesSetInterruptBeforeRename(true);
    EXPECT_EQ(settings->Save(), 1);
    OSPreferencesSetInterruptBeforeRename(false);
    EXPECT_FALSE(settings->PreferencesChanged());
    // It has to differ from the -12 already held, since setting an equal value does not count as a
    // change.
    settings->SetInt(4, -13);
    EXPECT_TRUE(settings->PreferencesChanged());

    // Values loaded from the domain are not changes.
    EXPECT_EQ(settings->Save(), 0);
    OSPreferencesDiscardCache();
    auto next = DeckhandLike("Changed");
    EXPECT_EQ(next->Load(), 0);
    EXPECT_EQ(next->GetInt(4), -13);
    EXPECT_FALSE(next->PreferencesChanged());
}

TEST(SettingsPreferences, SaveFailsWhenTheDomainCannotBeWritten) {
    OSPreferencesSetInterruptBeforeRename(true);
    auto settings = DeckhandLike("CannotWrite");
    EXPECT_EQ(settings->Save(), 1);
    // Reached even if the check above fails, because EXPECT_EQ does not leave the test as
    // ASSERT_EQ would. Tests that run afterwards in this process need the switch off to save.
    OSPreferencesSetInterruptBeforeRename(false);
}

}  // namespace
