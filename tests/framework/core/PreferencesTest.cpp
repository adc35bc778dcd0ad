// The preferences store on the per-user service: the domain's marker, the open and close
// rules, value types and lengths, and what survives a corrupt file or an interrupted write.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CKelvoPreferences.h"
#include "os/OSPreferences.h"
#include "support/KelvoTestPaths.h"

namespace {

using Json = nlohmann::json;

// Reads the exact bytes. A file that cannot be opened gives an empty string, the same as an empty
// file, so tests that care about absence use Exists.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Replaces the whole content. The stream closes on return, so the bytes are in the file before the
// service reads it.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// Names come in the order readdir gives them, and a folder that does not exist gives an empty
// list. Names starting with a dot are kept, because the interrupted-write test looks for one.
std::vector<std::string> FolderEntries() {
    std::vector<std::string> names;
    const std::string folder = KelvoTest::ConfigHome() + "/kelvo-preferences";
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

// Each test has a domain of its own: com.harrowvale.<test name>.
class Preferences : public testing::Test {
protected:
    // Naming the domain after the running test keeps the tests from finding each other's values
    // and files.
    void SetUp() override {
        mName = testing::UnitTest::GetInstance()->current_test_info()->name();
        mDomain = std::string(kKelvoMakerPrefix) + "." + mName;
        mPath = OSPreferencesDomainPath(mDomain);
        ASSERT_FALSE(mPath.empty());
    }
    // The interrupt switch belongs to the service and not to this fixture, so it is cleared here
    // even when a failed ASSERT left the test early.
    void TearDown() override { OSPreferencesSetInterruptBeforeRename(false); }

    // Parsing without exceptions turns a missing or broken file into a discarded value, which
    // fails the comparison instead of ending the test with a throw.
    Json OnDisk() { return Json::parse(ReadFile(mPath), nullptr, false); }

    // As a fresh process would: the domain is read from its file again.
    void Restart() { OSPreferencesDiscardCache(); }

    std::string mName;
    std::string mDomain;
    std::string mPath;
    CKelvoPreferences mStore;
};

TEST_F(Preferences, DomainPathFollowsTheConfigFolder) {
    EXPECT_EQ(mPath, KelvoTest::ConfigHome() + "/kelvo-preferences/" + mDomain + ".json");
    // The variable is changed for the whole process, so its value is kept and put back; otherwise
    // later tests would work in the user's own configuration folder.
    const std::string saved = KelvoTest::ConfigHome();
    unsetenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Without HOME there is no fallback path to compare, so that check is skipped.
    if (home) {
        EXPECT_EQ(OSPreferencesDomainPath("d"),
                  std::string(home) + "/.config/kelvo-preferences/d.json");
    }
    setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST_F(Preferences, FirstOpenCreatesTheDomainWithItsMarkerAtOnce) {
    EXPECT_EQ(std::string(kKelvoPreferencesMarkerValue), "QUORVEL");
    // A file left by an earlier run would make the creation check below meaningless.
    ASSERT_FALSE(Exists(mPath));
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    EXPECT_TRUE(mStore.IsOpen());
    EXPECT_EQ(mStore.Domain(), mDomain);
    // The marker is an entry whose key is the domain's own name, and it is on disk before any
    // Close.
    EXPECT_EQ(OnDisk(), (Json{{mDomain, "QUORVEL"}}));

    // Values set afterwards are found at once but reach the file only at Close.
    ASSERT_EQ(mStore.SetInt("CurrentOffsetSamples", -12), 0);
    int value = 0;
    EXPECT_EQ(mStore.GetInt("CurrentOffsetSamples", &value), 0);
    EXPECT_EQ(value, -12);
    EXPECT_FALSE(OnDisk().contains("CurrentOffsetSamples"));
    ASSERT_EQ(mStore.Close(), 0);
    EXPECT_EQ(OnDisk(), (Json{{mDomain, "QUORVEL"}, {"CurrentOffsetSamples", -12}}));

    // Dropping the cache makes the next Open depend on the file. It succeeds without create only
    // because the marker was written there.
    Restart();
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 0);
    EXPECT_EQ(mStore.GetInt("CurrentOffsetSamples", &value), 0);
    EXPECT_EQ(value, -12);
}

TEST_F(Preferences, DomainWithoutMarkerDoesNotOpenWithoutCreate) {
    // Going through the service bypasses the store, which gives a domain that has a value but no
    // marker.
    OSPreferencesSetValue(mDomain, "Machine1TypeID", OSPreferenceValue::Integer(3));
    ASSERT_TRUE(OSPreferencesSynchronize(mDomain));
    Restart();
    EXPECT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 1);
    EXPECT_FALSE(mStore.IsOpen());
    int value = 0;
    // The value exists in the domain, but the failed Open left the store closed, so it cannot be
    // read through it.
    EXPECT_EQ(mStore.GetInt("Machine1TypeID", &value), 1);

    // With create the marker joins the entries already there.
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    EXPECT_EQ(OnDisk(), (Json{{mDomain, "QUORVEL"}, {"Machine1TypeID", 3}}));
}

TEST_F(Preferences, MissingDomainWithoutCreateWritesNothing) {
    EXPECT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 1);
    EXPECT_FALSE(Exists(mPath));
}

TEST_F(Preferences, SecondOpenFailsAndKeepsTheFirstDomain) {
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    // The refusal comes before anything is created: the first domain stays current and the other
    // one gets no file.
    EXPECT_EQ(mStore.Open(kKelvoMakerPrefix, "Other", true), 1);
    EXPECT_TRUE(mStore.IsOpen());
    EXPECT_EQ(mStore.Domain(), mDomain);
    EXPECT_FALSE(Exists(OSPreferencesDomainPath(std::string(kKelvoMakerPrefix) + ".Other")));
}

TEST_F(Preferences, CloseTwiceAndUseWhileClosed) {
    // These starting values are compared at the end, to show that reads on a closed store leave
    // the caller's variables alone.
    int value = 7;
    std::string text = "kept";
    EXPECT_EQ(mStore.Close(), 1);
    EXPECT_EQ(mStore.SetInt("A", 1), 1);
    EXPECT_EQ(mStore.SetString("B", "b"), 1);
    EXPECT_EQ(mStore.GetInt("A", &value), 1);
    EXPECT_EQ(mStore.GetString("B", &text), 1);
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    EXPECT_EQ(mStore.Close(), 0);
    EXPECT_EQ(mStore.Close(), 1);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(text, "kept");
}

TEST_F(Preferences, ReadingAsIntegerTakesOnlyWholeNumbersInRange) {
    struct Case {
        const char* key;
        OSPreferenceValue stored;
        int result;
        int value;  // when read
    };
    // Nothing is rounded, clipped or parsed: 7.0 reads as 7, but 2.5 is refused, 1e12 is whole yet
    // beyond 32 bits, and the text "12" is not a number. INT32_MAX + 1 and INT32_MIN - 1 are the
    // first integers refused on each side.
    const Case cases[] = {
        {"int", OSPreferenceValue::Integer(42), 0, 42},
        {"negative", OSPreferenceValue::Integer(-1), 0, -1},
        {"lowest", OSPreferenceValue::Integer(INT32_MIN), 0, INT32_MIN},
        {"highest", OSPreferenceValue::Integer(INT32_MAX), 0, INT32_MAX},
        {"tooHigh", OSPreferenceValue::Integer(int64_t(INT32_MAX) + 1), 1, 0},
        {"tooLow", OSPreferenceValue::Integer(int64_t(INT32_MIN) - 1), 1, 0},
        {"fraction", OSPreferenceValue::Real(2.5), 1, 0},
        {"wholeReal", OSPreferenceValue::Real(7.0), 0, 7},
        {"hugeReal", OSPreferenceValue::Real(1e12), 1, 0},
        {"text", OSPreferenceValue::Text("12"), 1, 0},
    };
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    // Written through the service so that reals and 64-bit integers are stored as such.
    for (const Case& c : cases) ASSERT_TRUE(OSPreferencesSetValue(mDomain, c.key, c.stored));
    ASSERT_EQ(mStore.Close(), 0);
    Restart();  // the types survive the file
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 0);
    for (const Case& c : cases) {
        // A refused read must leave the variable at 555; the 0 in those rows is not compared.
        int value = 555;
        EXPECT_EQ(mStore.GetInt(c.key, &value), c.result) << c.key;
        EXPECT_EQ(value, c.result == 0 ? c.value : 555) << c.key;
    }
    int value = 555;
    EXPECT_EQ(mStore.GetInt("absent", &value), 1);
    std::string text = "kept";
    // No conversion happens in the other direction either: an integer is not returned as text.
    EXPECT_EQ(mStore.GetString("int", &text), 1);
    EXPECT_EQ(text, "kept");
}

TEST_F(Preferences, StringsOfUpTo255CharactersAreRead) {
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    for (size_t length : {size_t(0), size_t(255), size_t(256), size_t(1000)}) {
        const std::string key = "s" + std::to_string(length);
        const std::string stored(length, 'a');
        // The limit applies to reading only. Strings of 256 and 1000 characters are stored with
        // result 0 and then refused by GetString.
        ASSERT_EQ(mStore.SetString(key, stored), 0);
        std::string read = "untouched";
        const int expected = length <= 255 ? 0 : 1;
        EXPECT_EQ(mStore.GetString(key, &read), expected) << length;
        EXPECT_EQ(read, expected == 0 ? stored : "untouched") << length;
    }
}

TEST_F(Preferences, NonAsciiTextIsRefused) {
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    EXPECT_EQ(mStore.SetString("name", "Caf\xC3\xA9"), 1);
    EXPECT_EQ(mStore.SetInt("Caf\xC3\xA9", 1), 1);
    // The service accepts valid UTF-8 beyond ASCII, so such text can be in a domain although the
    // store would not write it; the store then refuses to read it. The byte FF cannot occur in
    // UTF-8, and the service itself turns it away.
    ASSERT_TRUE(OSPreferencesSetValue(mDomain, "stored", OSPreferenceValue::Text("\xC3\xA9")));
    EXPECT_FALSE(OSPreferencesSetValue(mDomain, "broken", OSPreferenceValue::Text("\xFF")));
    std::string read = "untouched";
    EXPECT_EQ(mStore.GetString("stored", &read), 1);
    EXPECT_EQ(read, "untouched");
    EXPECT_EQ(mStore.Close(), 0);  // the refused text did not spoil the write
    CKelvoPreferences other;
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "ckhand" is one.
    EXPECT_EQ(other.Open(kKelvoMakerPrefix, "D\xC3\xA9" "ckhand", true), 1);
}

TEST_F(Preferences, UnreadableFileIsKeptAsideAndTheDomainCreatedAgain) {
    ASSERT_EQ(OSPreferencesDomainPath(mDomain), mPath);
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);  // makes the folder
    ASSERT_EQ(mStore.Close(), 0);
    // The first content is cut off in the middle of an object; the second is valid JSON but an
    // array, which cannot hold a domain's entries.
    const std::string broken[] = {"{\"" + mDomain + "\": \"QUORVEL\", ", "[1, 2, 3]\n"};
    // The second broken file gets a numbered name because the first one still occupies the plain
    // ".corrupt".
    std::vector<std::string> asides = {mPath + ".corrupt", mPath + ".corrupt-1"};
    for (size_t i = 0; i < 2; ++i) {
        WriteFile(mPath, broken[i]);
        // With the domain still cached, the broken file would not be read at all.
        Restart();
        // The broken file is moved aside even by an Open without create, which then fails because
        // the domain has no marker.
        EXPECT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 1) << i;
        EXPECT_EQ(ReadFile(asides[i]), broken[i]) << i;
        EXPECT_FALSE(Exists(mPath)) << i;

        ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0) << i;
        ASSERT_EQ(mStore.SetInt("Machine1TypeID", int(i)), 0);
        ASSERT_EQ(mStore.Close(), 0);
        // The new domain starts empty: nothing is salvaged from the broken file.
        EXPECT_EQ(OnDisk(), (Json{{mDomain, "QUORVEL"}, {"Machine1TypeID", int(i)}})) << i;
    }
    EXPECT_EQ(ReadFile(asides[0]), broken[0]);  // the second one did not replace the first
}

TEST_F(Preferences, WriteInterruptedBeforeItsRenameLeavesTheOldDomain) {
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    ASSERT_EQ(mStore.SetInt("CurrentOffsetSamples", 1), 0);
    ASSERT_EQ(mStore.Close(), 0);
    const std::string before = ReadFile(mPath);

    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 0);
    ASSERT_EQ(mStore.SetInt("CurrentOffsetSamples", 2), 0);
    // The switch stops the write after the temporary file is made and before it takes the real
    // file's name, so the old content stays in place.
    OSPreferencesSetInterruptBeforeRename(true);
    EXPECT_EQ(mStore.Close(), 1);  // reported, not hidden
    OSPreferencesSetInterruptBeforeRename(false);
    EXPECT_EQ(ReadFile(mPath), before);
    bool leftover = false;
    // The temporary file's name is a dot, the domain and ".json." followed by more characters, so
    // only the start is compared.
    for (const std::string& name : FolderEntries())
        if (name.rfind("." + mDomain + ".json.", 0) == 0) leftover = true;
    EXPECT_TRUE(leftover) << "the interrupted write should have left its temporary file";

    Restart();  // the process died: the next one reads the old domain whole
    int value = 0;
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, false), 0);
    EXPECT_EQ(mStore.GetInt("CurrentOffsetSamples", &value), 0);
    EXPECT_EQ(value, 1);
}

TEST_F(Preferences, FailedWriteKeepsTheChangesForTheNextOne) {
    ASSERT_EQ(mStore.Open(kKelvoMakerPrefix, mName, true), 0);
    ASSERT_EQ(mStore.SetInt("A", 9), 0);
    OSPreferencesSetInterruptBeforeRename(true);
    EXPECT_EQ(mStore.Close(), 1);
    OSPreferencesSetInterruptBeforeRename(false);
    // There is no Restart here, because the unsaved value lives only in the cache. Synchronizing
    // the domain writes it without setting it again.
    EXPECT_TRUE(OSPreferencesSynchronize(mDomain));
    EXPECT_EQ(OnDisk()["A"], 9);
}

TEST(PreferencesService, NamesThatCouldReachAnotherFileAreRefused) {
    // The last name is built with an explicit length of 5 to keep its embedded zero; as a plain
    // literal it would end at "nul" and test something else.
    const std::string bad[] = {"", "..", "../escape", "a/b", "/abs", "com.harrowvale..x",
                               std::string("nul\0d", 5)};
    // Taken before any attempt, so that a file created by one of the refused calls shows up as a
    // difference at the end.
    const std::vector<std::string> before = FolderEntries();
    for (const std::string& name : bad) {
        OSPreferenceValue value;
        EXPECT_FALSE(OSPreferencesSetValue(name, "key", OSPreferenceValue::Integer(1))) << name;
        // Keys follow the same rule as domain names, checked here inside a domain whose own name
        // is valid.
        EXPECT_FALSE(OSPreferencesSetValue("com.harrowvale.ok", name, OSPreferenceValue::Integer(1)))
            << name;
        EXPECT_FALSE(OSPreferencesCopyValue(name, "key", &value)) << name;
        EXPECT_FALSE(OSPreferencesSynchronize(name)) << name;
        EXPECT_EQ(OSPreferencesDomainPath(name), "") << name;
        if (name.empty()) continue;  // prefix + "." alone is a harmless domain name
        CKelvoPreferences store;
        // Putting the prefix in front does not make a bad name acceptable, and the refusal holds
        // even with create.
        EXPECT_EQ(store.Open(kKelvoMakerPrefix, name, true), 1) << name;
    }
    EXPECT_EQ(FolderEntries(), before);
}

TEST(PreferencesService, ThreadsSetAndLookUpTogether) {
    const std::string domain = "com.harrowvale.Threads";
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The number is captured by value because the loop changes it while threads run; the
        // domain can be captured by reference because the threads are joined before it goes away.
        threads.emplace_back([t, &domain] {
            for (int i = 0; i < 200; ++i) {
                const std::string key = "k" + std::to_string(t);
                OSPreferencesSetValue(domain, key, OSPreferenceValue::Integer(i));
                OSPreferenceValue value;
                OSPreferencesCopyValue(domain, key, &value);
                // Writes the file at rounds 0, 50, 100 and 150, while the other threads are still
                // changing the same domain.
                if (i % 50 == 0) OSPreferencesSynchronize(domain);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) {
        OSPreferenceValue value;
        ASSERT_TRUE(OSPreferencesCopyValue(domain, "k" + std::to_string(t), &value));
        EXPECT_EQ(value.kind, OSPreferenceValue::kInteger);
        // Each thread has its own key, so the last value it set, 199, must remain whatever the
        // interleaving. It was set after that thread's last synchronize, so this checks the lookup
        // and not the file.
        EXPECT_EQ(value.integer, 199);
    }
}

}  // namespace
