#include "os/OSPreferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

struct Domain {
    Json values = Json::object();
    bool dirty = false;
    bool unreadable = false;  // the file exists but could not be read: never overwrite it
};

std::mutex gLock;
std::map<std::string, Domain> gDomains;  // guarded by gLock
std::atomic<bool> gInterruptBeforeRename{false};

const char* const kFolderName = "kelvo-preferences";
const char* const kCorruptSuffix = ".corrupt";

// A name that is used as (part of) a file name, or as a key, must not be able to reach
// another file.
bool IsSafeName(const std::string& name) {
    if (name.empty()) return false;
    if (name.find('/') != std::string::npos) return false;
    if (name.find('\0') != std::string::npos) return false;
    if (name.find("..") != std::string::npos) return false;
    return true;
}

std::string ConfigHome() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') return xdg;  // relative values are ignored, as the convention says
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config";
    return {};
}

std::string FolderPath() {
    std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/" + kFolderName;
}

std::string FilePath(const std::string& domain) {
    std::string folder = FolderPath();
    return folder.empty() ? std::string() : folder + "/" + domain + ".json";
}

bool MakeFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) return true;
    if (errno != ENOENT) return false;
    std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    if (!MakeFolder(path.substr(0, slash))) return false;
    return mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool ReadWhole(int fd, std::string* content) {
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        content->append(buffer, size_t(got));
    }
}

bool WriteWhole(int fd, const std::string& content) {
    const char* p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t put = write(fd, p, left);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += put;
        left -= size_t(put);
    }
    return true;
}

// Keeps an unreadable domain file under a new name; the first free of
// <file>.corrupt, <file>.corrupt-1, <file>.corrupt-2, ... False when it could not be moved.
bool MoveAside(const std::string& path) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string target = path + kCorruptSuffix;
        if (attempt > 0) target += "-" + std::to_string(attempt);
        struct stat info;
        if (lstat(target.c_str(), &info) == 0) continue;
        // link + unlink so that an existing file of that name is never replaced; a file
        // system without hard links gets a plain rename to the name just found free.
        if (link(path.c_str(), target.c_str()) == 0) {
            unlink(path.c_str());
            return true;
        }
        if (errno == EEXIST) continue;
        return rename(path.c_str(), target.c_str()) == 0;
    }
    return false;
}

// Reads a domain from its file; a missing file is an empty domain. Called with gLock held.
Domain LoadDomain(const std::string& domain) {
    Domain loaded;
    std::string path = FilePath(domain);
    if (path.empty()) return loaded;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        loaded.unreadable = (errno != ENOENT);
        return loaded;
    }
    std::string content;
    bool readOk = ReadWhole(fd, &content);
    close(fd);
    if (!readOk) {
        loaded.unreadable = true;
        return loaded;
    }
    Json parsed = Json::parse(content, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // Counts as missing; if it cannot be kept aside it must not be overwritten either.
        if (!MoveAside(path)) {
            std::fprintf(stderr, "preferences: could not move aside the unreadable %s\n",
                         path.c_str());
            loaded.unreadable = true;
        }
        return loaded;
    }
    loaded.values = std::move(parsed);
    return loaded;
}

Domain& DomainFor(const std::string& domain) {
    auto found = gDomains.find(domain);
    if (found != gDomains.end()) return found->second;
    return gDomains.emplace(domain, LoadDomain(domain)).first->second;
}

// Temporary file in the domain's folder, flushed to disk, then renamed over the domain
// file, so the file always holds either the old or the new content in full.
bool WriteDomain(const std::string& domain, const Json& values) {
    std::string folder = FolderPath();
    if (folder.empty() || !MakeFolder(folder)) return false;
    std::string path = folder + "/" + domain + ".json";
    std::string temporary = folder + "/." + domain + ".json.XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    std::string content = values.dump(2) + "\n";
    bool ok = WriteWhole(fd, content) && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    if (!ok) {
        unlink(temporary.c_str());
        return false;
    }
    if (gInterruptBeforeRename.load()) return false;
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        fsync(folderFd);  // makes the rename itself durable
        close(folderFd);
    }
    return true;
}

}  // namespace

OSPreferenceValue OSPreferenceValue::Integer(int64_t value) {
    OSPreferenceValue v;
    v.kind = kInteger;
    v.integer = value;
    return v;
}

OSPreferenceValue OSPreferenceValue::Real(double value) {
    OSPreferenceValue v;
    v.kind = kReal;
    v.real = value;
    return v;
}

OSPreferenceValue OSPreferenceValue::Text(const std::string& value) {
    OSPreferenceValue v;
    v.kind = kText;
    v.text = value;
    return v;
}

bool OSPreferencesCopyValue(const std::string& domain, const std::string& key,
                            OSPreferenceValue* value) {
    if (!IsSafeName(domain) || !IsSafeName(key) || value == nullptr) return false;
    try {
        std::lock_guard<std::mutex> guard(gLock);
        const Json& values = DomainFor(domain).values;
        auto found = values.find(key);
        if (found == values.end()) return false;
        OSPreferenceValue result;
        if (found->is_number_integer() && !found->is_number_unsigned()) {
            result = OSPreferenceValue::Integer(found->get<int64_t>());
        } else if (found->is_number_unsigned()) {
            uint64_t number = found->get<uint64_t>();
            if (number <= uint64_t(INT64_MAX))
                result = OSPreferenceValue::Integer(int64_t(number));
            else
                result = OSPreferenceValue::Real(double(number));
        } else if (found->is_number_float()) {
            result = OSPreferenceValue::Real(found->get<double>());
        } else if (found->is_string()) {
            result = OSPreferenceValue::Text(found->get<std::string>());
        }
        *value = std::move(result);
        return true;
    } catch (...) {
        return false;
    }
}

bool OSPreferencesSetValue(const std::string& domain, const std::string& key,
                           const OSPreferenceValue& value) {
    if (!IsSafeName(domain) || !IsSafeName(key)) return false;
    try {
        Json stored;
        switch (value.kind) {
        case OSPreferenceValue::kInteger: stored = value.integer; break;
        case OSPreferenceValue::kReal:
            if (!std::isfinite(value.real)) return false;  // JSON has no form for them
            stored = value.real;
            break;
        case OSPreferenceValue::kText:
            stored = value.text;
            (void)stored.dump();  // throws for text that is not UTF-8: refused, not written
            break;
        case OSPreferenceValue::kOther: return false;
        }
        std::lock_guard<std::mutex> guard(gLock);
        Domain& entry = DomainFor(domain);
        entry.values[key] = std::move(stored);
        entry.dirty = true;
        return true;
    } catch (...) {
        return false;
    }
}

bool OSPreferencesSynchronize(const std::string& domain) {
    if (!IsSafeName(domain)) return false;
    try {
        std::lock_guard<std::mutex> guard(gLock);
        auto found = gDomains.find(domain);
        if (found == gDomains.end() || !found->second.dirty) return true;
        if (found->second.unreadable) return false;
        if (!WriteDomain(domain, found->second.values)) return false;
        found->second.dirty = false;
        return true;
    } catch (...) {
        return false;
    }
}

std::string OSPreferencesDomainPath(const std::string& domain) {
    if (!IsSafeName(domain)) return {};
    return FilePath(domain);
}

void OSPreferencesDiscardCache() {
    std::lock_guard<std::mutex> guard(gLock);
    gDomains.clear();
}

void OSPreferencesSetInterruptBeforeRename(bool interrupt) { gInterruptBeforeRename.store(interrupt); }
