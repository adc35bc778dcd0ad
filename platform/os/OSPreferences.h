#pragma once

#include <cstdint>
#include <string>

// The platform's per-user preferences service: named domains of key-value pairs kept for
// the current user on any host. Each domain is one JSON file,
//   <config>/kelvo-preferences/<domain>.json, <config> = $XDG_CONFIG_HOME or $HOME/.config,
// read on first use and kept in memory for the process, so a lookup finds what was set even
// before the domain is written out. Writing out is atomic: the old file stays whole until
// the new one is complete on disk. A file that cannot be read as a domain is moved aside
// (renamed with a ".corrupt" suffix, never deleted) and the domain counts as missing.
// Domain names and keys that are empty or hold a '/', ".." or a NUL are refused.
// Thread-safe within the process; never used on the audio thread (it does file I/O).

// A value as the service keeps it. Numbers keep whether they are whole.
struct OSPreferenceValue {
    enum Kind { kInteger, kReal, kText, kOther };
    Kind kind = kOther;  // kOther: a value of a type this service does not hand out
    int64_t integer = 0;
    double real = 0.0;
    std::string text;

    static OSPreferenceValue Integer(int64_t value);
    static OSPreferenceValue Real(double value);
    static OSPreferenceValue Text(const std::string& value);
};

// Looks up key in domain as the current user sees it. True when found (*value filled).
bool OSPreferencesCopyValue(const std::string& domain, const std::string& key,
                            OSPreferenceValue* value);

// Sets or replaces key in domain for the current user; nothing reaches disk before
// OSPreferencesSynchronize. False when the domain or key is refused, or the value is kOther.
bool OSPreferencesSetValue(const std::string& domain, const std::string& key,
                           const OSPreferenceValue& value);

// Writes the domain's changes out. True when the file holds them (or nothing had changed);
// false when they could not be written, in which case the file keeps its previous content
// and the changes stay in memory for the next attempt.
bool OSPreferencesSynchronize(const std::string& domain);

// The file that holds a domain (empty when the name is refused or no folder is known).
std::string OSPreferencesDomainPath(const std::string& domain);

// For tests and hosts that act as a fresh process: forgets every domain held in memory,
// unwritten changes included, so the next lookup reads the files again.
void OSPreferencesDiscardCache();

// Test seam: while set, writing out stops after the temporary file is complete and before it
// replaces the domain file, as a crash at that point would (the temporary file is left
// behind); the write reports failure.
void OSPreferencesSetInterruptBeforeRename(bool interrupt);
