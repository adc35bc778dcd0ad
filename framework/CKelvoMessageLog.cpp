#include "CKelvoMessageLog.h"

#include <new>
#include <utility>

#include "CKelvoAlert.h"
#include "KelvoUtilities.h"

CKelvoMessageLog::CKelvoMessageLog() = default;

CKelvoMessageLog::~CKelvoMessageLog() { delete[] mEnabled; }

// Owner's thread, before the log is shared with other threads.
void CKelvoMessageLog::SetTitle(const std::string& title) { mTitle = title; }

// Owner's thread. A table that cannot be allocated leaves the log without categories.
int CKelvoMessageLog::SetCategories(unsigned count, bool enabled) {
    unsigned char* flags = nullptr;
    int result = 0;
    if (count > 0) {
        flags = new (std::nothrow) unsigned char[count];
        if (flags == nullptr) {
            KelvoMemoryRanOut();
            count = 0;
            result = 1;
        } else {
            for (unsigned i = 0; i < count; ++i) flags[i] = enabled ? 1 : 0;
        }
    }
    unsigned char* previous;
    {
        std::lock_guard<std::mutex> guard(mLock);
        previous = mEnabled;
        mEnabled = flags;
        mCategoryCount = count;
    }
    delete[] previous;
    return result;
}

// Any thread.
int CKelvoMessageLog::SetCategoryEnabled(unsigned category, bool enabled) {
    std::lock_guard<std::mutex> guard(mLock);
    if (category >= mCategoryCount) return 1;
    mEnabled[category] = enabled ? 1 : 0;
    return 0;
}

// Any thread. The text is copied before the lock is taken, so a memory alert never shows
// while the list is locked.
int CKelvoMessageLog::Add(unsigned category, const std::string& text) {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (category >= mCategoryCount) return 1;
        if (mEnabled[category] == 0) return 0;
    }
    std::list<std::string> entry;
    try {
        entry.push_back(text);
    } catch (const std::bad_alloc&) {
        KelvoMemoryRanOut();
        return 1;
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (category >= mCategoryCount) return 1;
    if (mEnabled[category] == 0) return 0;
    mPending.splice(mPending.end(), entry);
    return 0;
}

// User-interface thread. The list is taken whole under the lock and shown without it, so
// texts added while the alerts are up wait for the next call.
int CKelvoMessageLog::ShowPending() {
    std::list<std::string> taken;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mPending.empty()) return 0;
        taken.swap(mPending);
    }
    try {
        for (const std::string& text : taken) CKelvoAlert(0, text, mTitle).show();
    } catch (const std::bad_alloc&) {
        KelvoMemoryRanOut();  // the texts not yet shown are dropped with the list
        return 1;
    } catch (...) {
        return 1;
    }
    return 0;
}
