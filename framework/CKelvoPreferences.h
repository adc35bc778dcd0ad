#pragma once

#include <string>

// Handle on one per-user preferences domain, named prefix + "." + name. A domain exists only
// when it holds its marker entry (key = the domain name, value "QUORVEL"). Every operation
// returns 0 for success and 1 for failure. Used only inside the settings registry's save and
// load, on the user-interface thread.
class CKelvoPreferences {
public:
    CKelvoPreferences() = default;
    ~CKelvoPreferences() = default;  // neither closes nor writes anything out

    int Open(const std::string& prefix, const std::string& name, bool create);
    int Close();  // writes the domain out
    int SetInt(const std::string& key, int value);
    int SetString(const std::string& key, const std::string& value);
    int GetInt(const std::string& key, int* value);
    int GetString(const std::string& key, std::string* value);

    bool IsOpen() const { return mOpen; }
    const std::string& Domain() const { return mDomain; }

private:
    bool mOpen = false;
    std::string mDomain;
};

// The maker prefix of every preferences domain of ours (a reverse-DNS identifier).
extern const char* const kKelvoMakerPrefix;
extern const char* const kKelvoPreferencesMarkerValue;  // "QUORVEL"
