#include "CKelvoPreferences.h"

#include <cmath>
#include <cstdint>

#include "os/OSPreferences.h"

const char* const kKelvoMakerPrefix = "com.harrowvale";
const char* const kKelvoPreferencesMarkerValue = "QUORVEL";

namespace {
// Everything that crosses the preferences service is ASCII text.
bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c > 0x7F) return false;
    return true;
}

constexpr std::string::size_type kMaxStringLength = 255;  // 256 bytes with the terminating zero
}  // namespace

// User-interface thread, like every operation of the store.
int CKelvoPreferences::Open(const std::string& prefix, const std::string& name, bool create) {
    if (mOpen) return 1;
    try {
        mDomain = prefix + "." + name;
        if (!IsAscii(mDomain)) return 1;
        OSPreferenceValue marker;
        if (OSPreferencesCopyValue(mDomain, mDomain, &marker)) {
            mOpen = true;
        } else if (create) {
            // A new domain is written out at once, so that it exists even if the host never
            // gets to close the store. If it cannot be written, the store stays closed.
            if (OSPreferencesSetValue(mDomain, mDomain,
                                      OSPreferenceValue::Text(kKelvoPreferencesMarkerValue)) &&
                OSPreferencesSynchronize(mDomain))
                mOpen = true;
        }
    } catch (...) {
        return 1;
    }
    return mOpen ? 0 : 1;
}

// Closes the store even when writing out fails, but then reports the failure: the values
// are still held for this process and go out with the next successful write.
int CKelvoPreferences::Close() {
    if (!mOpen) return 1;
    mOpen = false;
    return OSPreferencesSynchronize(mDomain) ? 0 : 1;
}

int CKelvoPreferences::SetInt(const std::string& key, int value) {
    if (!mOpen || !IsAscii(key)) return 1;
    try {
        return OSPreferencesSetValue(mDomain, key, OSPreferenceValue::Integer(int32_t(value))) ? 0
                                                                                           : 1;
    } catch (...) {
        return 1;
    }
}

int CKelvoPreferences::SetString(const std::string& key, const std::string& value) {
    if (!mOpen || !IsAscii(key) || !IsAscii(value)) return 1;
    try {
        return OSPreferencesSetValue(mDomain, key, OSPreferenceValue::Text(value)) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int CKelvoPreferences::GetInt(const std::string& key, int* value) {
    if (!mOpen || value == nullptr || !IsAscii(key)) return 1;
    try {
        OSPreferenceValue found;
        if (!OSPreferencesCopyValue(mDomain, key, &found)) return 1;
        if (found.kind == OSPreferenceValue::kInteger) {
            if (found.integer < INT32_MIN || found.integer > INT32_MAX) return 1;
            *value = int(found.integer);
            return 0;
        }
        if (found.kind == OSPreferenceValue::kReal) {
            // Only a whole number in range is held exactly by a 32-bit integer.
            double number = found.real;
            if (!std::isfinite(number) || std::trunc(number) != number) return 1;
            if (number < double(INT32_MIN) || number > double(INT32_MAX)) return 1;
            *value = int(number);
            return 0;
        }
        return 1;
    } catch (...) {
        return 1;
    }
}

int CKelvoPreferences::GetString(const std::string& key, std::string* value) {
    if (!mOpen || value == nullptr || !IsAscii(key)) return 1;
    try {
        OSPreferenceValue found;
        if (!OSPreferencesCopyValue(mDomain, key, &found)) return 1;
        if (found.kind != OSPreferenceValue::kText) return 1;
        if (found.text.size() > kMaxStringLength || !IsAscii(found.text)) return 1;
        *value = found.text;
        return 0;
    } catch (...) {
        return 1;
    }
}
