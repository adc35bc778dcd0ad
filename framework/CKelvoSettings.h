#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CKelvoPreferences.h"

enum KelvoStorage : int {
    kStorageNone = 0,         // an entry that was never defined
    kStorageChunk = 1,        // travels in the session's state chunk
    kStoragePreferences = 2,  // lives in the per-user preferences domain
};

// Numbered integer and string entries with a key, a default and a storage class. The
// registry takes no lock; integer values are atomic so that the threads of a kernel can read
// and write them whole. Strings are touched on the user-interface thread only.
//
// Chunk format (KelvoSettingsChunk; little-endian, no padding; L = marker length):
//   marker(L) | n(u16) | n x {index(u16), value(i32)} | m(u16) |
//   m x {index(u16), length k(u32), k bytes, 0} | marker(L)
class CKelvoSettings {
public:
    // Entry counts are kept within 0..65535. When memory runs out the construction is
    // abandoned with std::bad_alloc (the new-handler has shown its alert once and the memory
    // check has set gKelvoMemoryOk back to 1).
    CKelvoSettings(const std::string& prefix, const std::string& name, int integerCount,
                   int stringCount, const std::string& marker);
    ~CKelvoSettings() = default;  // does not save
    CKelvoSettings(const CKelvoSettings&) = delete;
    CKelvoSettings& operator=(const CKelvoSettings&) = delete;

    void DefineInt(int index, const std::string& key, int defaultValue, bool persistent);
    // The string half of the registry; neither plug-in has string entries today.
    void DefineString(int index, const std::string& key, const std::string& defaultValue,
                      bool persistent);

    int32_t GetInt(int index) const;        // any thread; -1 for an index outside the registry
    void SetInt(int index, int32_t value);  // any thread; an index outside is ignored

    // User-interface thread. Save writes every preference entry; 0 success, 1 failure. Load
    // reads every preference key it can and leaves the entries of missing or unreadable keys
    // as they are; 0 when every one was read, 1 otherwise (also when there is no domain).
    int Save();
    int Load();
    // User-interface thread: a preference entry took a new value (SetInt) since the last Save
    // began, whether that Save succeeded or not.
    bool PreferencesChanged() const;

    uint32_t ChunkSize() const;
    uint32_t WriteChunk(uint8_t* buffer, uint32_t size) const;
    int ParseChunk(const uint8_t* data, uint32_t size);  // 0 accepted, 1 rejected

    // Read access for the owner and for tests.
    int IntegerCount() const { return mIntegerCount; }
    int StringCount() const { return mStringCount; }
    int32_t IntDefault(int index) const;
    KelvoStorage IntStorage(int index) const;
    const std::string& IntKey(int index) const;
    const std::string& StringValue(int index) const;
    const std::string& Marker() const { return mMarker; }

private:
    CKelvoPreferences mPreferences;
    std::string mPrefix;
    std::string mName;
    std::string mMarker;
    int mIntegerCount;
    std::unique_ptr<std::atomic<int32_t>[]> mIntValues;
    std::vector<int32_t> mIntDefaults;
    std::vector<KelvoStorage> mIntStorage;
    std::vector<std::string> mIntKeys;
    int mStringCount;
    std::vector<std::string> mStringValues;
    std::vector<std::string> mStringDefaults;
    std::vector<KelvoStorage> mStringStorage;
    std::vector<std::string> mStringKeys;
    std::atomic<uint32_t> mPreferenceChanges{0};  // new values of preference entries
    uint32_t mChangesAtLastSave = 0;              // user-interface thread
};
