#include "CKelvoSettings.h"

#include <cstring>
#include <new>

#include "KelvoUtilities.h"

namespace {

// The chunk counts entries in 16 bits.
constexpr int kMaxEntries = 65535;

int ClampCount(int count) { return count < 0 ? 0 : (count > kMaxEntries ? kMaxEntries : count); }

const std::string kEmpty;

void PutU16(uint8_t*& p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p += 2;
}

void PutU32(uint8_t*& p, uint32_t value) {
    p[0] = uint8_t(value);
    p[1] = uint8_t(value >> 8);
    p[2] = uint8_t(value >> 16);
    p[3] = uint8_t(value >> 24);
    p += 4;
}

uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
           (uint32_t(p[3]) << 24);
}

}  // namespace

// Throws std::bad_alloc when memory runs out: the new-handler has shown its alert, and the
// memory check here sets the flag back so the next shortage alerts again.
CKelvoSettings::CKelvoSettings(const std::string& prefix, const std::string& name,
                               int integerCount, int stringCount, const std::string& marker)
try : mPrefix(prefix),
      mName(name),
      mMarker(marker),
      mIntegerCount(ClampCount(integerCount)),
      mIntValues(new std::atomic<int32_t>[size_t(mIntegerCount)]),
      mIntDefaults(size_t(mIntegerCount), -1),
      mIntStorage(size_t(mIntegerCount), kStorageNone),
      mIntKeys(size_t(mIntegerCount)),
      mStringCount(ClampCount(stringCount)),
      mStringValues(size_t(mStringCount)),
      mStringDefaults(size_t(mStringCount)),
      mStringStorage(size_t(mStringCount), kStorageNone),
      mStringKeys(size_t(mStringCount)) {
    for (int i = 0; i < mIntegerCount; ++i) mIntValues[i].store(-1, std::memory_order_relaxed);
} catch (const std::bad_alloc&) {
    KelvoMemoryRanOut();
}

// Owner's thread, right after construction.
void CKelvoSettings::DefineInt(int index, const std::string& key, int defaultValue,
                               bool persistent) {
    if (index < 0 || index >= mIntegerCount) return;
    mIntKeys[size_t(index)] = key;
    mIntDefaults[size_t(index)] = defaultValue;
    mIntStorage[size_t(index)] = persistent ? kStoragePreferences : kStorageChunk;
    mIntValues[index].store(defaultValue, std::memory_order_relaxed);
}

// Owner's thread, right after construction.
void CKelvoSettings::DefineString(int index, const std::string& key,
                                  const std::string& defaultValue, bool persistent) {
    if (index < 0 || index >= mStringCount) return;
    mStringKeys[size_t(index)] = key;
    mStringDefaults[size_t(index)] = defaultValue;
    mStringStorage[size_t(index)] = persistent ? kStoragePreferences : kStorageChunk;
    mStringValues[size_t(index)] = defaultValue;
}

// Any thread: each value is read and written whole.
int32_t CKelvoSettings::GetInt(int index) const {
    if (index < 0 || index >= mIntegerCount) return -1;
    return mIntValues[index].load(std::memory_order_relaxed);
}

// Lock-free: the audio thread publishes through here.
void CKelvoSettings::SetInt(int index, int32_t value) {
    if (index < 0 || index >= mIntegerCount) return;
    std::atomic<int32_t>& entry = mIntValues[index];
    if (entry.load(std::memory_order_relaxed) == value) return;
    entry.store(value, std::memory_order_relaxed);
    // Released after the value, so that a save which sees the count sees the value too.
    if (mIntStorage[size_t(index)] == kStoragePreferences)
        mPreferenceChanges.fetch_add(1, std::memory_order_release);
}

bool CKelvoSettings::PreferencesChanged() const {
    return mPreferenceChanges.load(std::memory_order_acquire) != mChangesAtLastSave;
}

int32_t CKelvoSettings::IntDefault(int index) const {
    return (index < 0 || index >= mIntegerCount) ? -1 : mIntDefaults[size_t(index)];
}

KelvoStorage CKelvoSettings::IntStorage(int index) const {
    return (index < 0 || index >= mIntegerCount) ? kStorageNone : mIntStorage[size_t(index)];
}

const std::string& CKelvoSettings::IntKey(int index) const {
    return (index < 0 || index >= mIntegerCount) ? kEmpty : mIntKeys[size_t(index)];
}

const std::string& CKelvoSettings::StringValue(int index) const {
    return (index < 0 || index >= mStringCount) ? kEmpty : mStringValues[size_t(index)];
}

// User-interface thread (kernel construction, idle and destruction). Never throws.
int CKelvoSettings::Save() {
    // Changes made from here on are the next save's, whatever becomes of this one.
    mChangesAtLastSave = mPreferenceChanges.load(std::memory_order_acquire);
    try {
        if (mPreferences.Open(mPrefix, mName, true) != 0) return 1;
        for (int i = 0; i < mIntegerCount; ++i) {
            if (mIntStorage[size_t(i)] != kStoragePreferences) continue;
            if (mPreferences.SetInt(mIntKeys[size_t(i)], GetInt(i)) != 0) {
                mPreferences.Close();
                return 1;
            }
        }
        for (int i = 0; i < mStringCount; ++i) {
            if (mStringStorage[size_t(i)] != kStoragePreferences) continue;
            if (mPreferences.SetString(mStringKeys[size_t(i)], mStringValues[size_t(i)]) != 0) {
                mPreferences.Close();
                return 1;
            }
        }
        // A domain that could not be written out is a failed save.
        return mPreferences.Close();
    } catch (const std::bad_alloc&) {
        KelvoMemoryRanOut();
    } catch (...) {
    }
    if (mPreferences.IsOpen()) mPreferences.Close();
    return 1;
}

// User-interface thread (kernel construction). Reads every preference entry it can: a key
// that is missing or unreadable leaves its entry's value as it is and makes the result 1, so
// that the save which follows writes back what was read and the defaults only where nothing
// was. Values taken from the domain are what it holds already: they do not count as changes.
int CKelvoSettings::Load() {
    try {
        if (mPreferences.Open(mPrefix, mName, false) != 0) return 1;
        int result = 0;
        for (int i = 0; i < mIntegerCount; ++i) {
            if (mIntStorage[size_t(i)] != kStoragePreferences) continue;
            int value = 0;
            if (mPreferences.GetInt(mIntKeys[size_t(i)], &value) == 0)
                mIntValues[i].store(value, std::memory_order_relaxed);
            else
                result = 1;
        }
        for (int i = 0; i < mStringCount; ++i) {
            if (mStringStorage[size_t(i)] != kStoragePreferences) continue;
            std::string value;
            if (mPreferences.GetString(mStringKeys[size_t(i)], &value) == 0)
                mStringValues[size_t(i)].swap(value);
            else
                result = 1;
        }
        mPreferences.Close();
        return result;
    } catch (const std::bad_alloc&) {
        KelvoMemoryRanOut();
    } catch (...) {
    }
    if (mPreferences.IsOpen()) mPreferences.Close();
    return 1;
}

uint32_t CKelvoSettings::ChunkSize() const {
    uint64_t size = 2 * uint64_t(mMarker.size()) + 4;
    for (int i = 0; i < mIntegerCount; ++i)
        if (mIntStorage[size_t(i)] == kStorageChunk) size += 6;
    for (int i = 0; i < mStringCount; ++i)
        if (mStringStorage[size_t(i)] == kStorageChunk) size += 7 + mStringValues[size_t(i)].size();
    return uint32_t(size);
}

// Writes exactly ChunkSize() bytes and returns that size; writes nothing and returns 0 when
// the buffer is smaller.
uint32_t CKelvoSettings::WriteChunk(uint8_t* buffer, uint32_t size) const {
    const uint32_t needed = ChunkSize();
    if (buffer == nullptr || size < needed) return 0;
    uint8_t* p = buffer;
    std::memcpy(p, mMarker.data(), mMarker.size());
    p += mMarker.size();

    uint32_t n = 0;
    for (int i = 0; i < mIntegerCount; ++i)
        if (mIntStorage[size_t(i)] == kStorageChunk) ++n;
    PutU16(p, n);
    for (int i = 0; i < mIntegerCount; ++i) {
        if (mIntStorage[size_t(i)] != kStorageChunk) continue;
        PutU16(p, uint32_t(i));
        PutU32(p, uint32_t(GetInt(i)));
    }

    uint32_t m = 0;
    for (int i = 0; i < mStringCount; ++i)
        if (mStringStorage[size_t(i)] == kStorageChunk) ++m;
    PutU16(p, m);
    for (int i = 0; i < mStringCount; ++i) {
        if (mStringStorage[size_t(i)] != kStorageChunk) continue;
        const std::string& text = mStringValues[size_t(i)];
        PutU16(p, uint32_t(i));
        PutU32(p, uint32_t(text.size()));
        std::memcpy(p, text.data(), text.size());
        p += text.size();
        *p++ = 0;
    }

    std::memcpy(p, mMarker.data(), mMarker.size());
    return needed;
}

// User-interface thread (the host restores a session). The data is outside input: every read
// is checked against size first, in 64-bit arithmetic so that no count or length can wrap the
// position. Entries are stored as they are read, so a rejected chunk may leave earlier
// entries changed.
int CKelvoSettings::ParseChunk(const uint8_t* data, uint32_t size) {
    const uint64_t L = mMarker.size();
    const uint64_t end = size;
    if (data == nullptr) return 1;
    if (end < 2 * L + 4) return 1;
    if (std::memcmp(data, mMarker.data(), L) != 0) return 1;
    if (std::memcmp(data + (end - L), mMarker.data(), L) != 0) return 1;

    auto within = [end](uint64_t position, uint64_t count) {
        return position <= end && count <= end - position;
    };

    uint64_t p = L;
    const uint32_t n = GetU16(data + p);
    p += 2;
    for (uint32_t e = 0; e < n; ++e) {
        if (!within(p, 6)) return 1;
        const uint32_t index = GetU16(data + p);
        const int32_t value = int32_t(GetU32(data + p + 2));
        p += 6;
        if (index >= uint32_t(mIntegerCount)) return 1;
        if (mIntStorage[index] != kStorageChunk) return 1;
        mIntValues[index].store(value, std::memory_order_relaxed);
    }

    if (!within(p, 2)) return 1;
    const uint32_t m = GetU16(data + p);
    p += 2;
    for (uint32_t e = 0; e < m; ++e) {
        if (!within(p, 6)) return 1;
        const uint32_t index = GetU16(data + p);
        const uint64_t k = GetU32(data + p + 2);
        p += 6;
        if (index >= uint32_t(mStringCount)) return 1;
        if (mStringStorage[index] != kStorageChunk) return 1;
        if (!within(p, k + 1)) return 1;
        if (data[p + k] != 0) return 1;
        const uint8_t* text = data + p;
        if (k > 0 && std::memchr(text, 0, size_t(k)) != nullptr) return 1;
        try {
            mStringValues[index].assign(reinterpret_cast<const char*>(text), size_t(k));
        } catch (const std::bad_alloc&) {
            KelvoMemoryRanOut();
            return 1;
        }
        p += k + 1;
    }

    if (!within(p, L)) return 1;
    if (std::memcmp(data + p, mMarker.data(), L) != 0) return 1;
    return 0;
}
