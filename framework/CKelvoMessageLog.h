#pragma once

#include <list>
#include <mutex>
#include <string>

// Texts queued by category from any thread, shown later on the user-interface thread as
// modal alerts (main message: the title; explanation: the text). The list has a lock of its
// own, held only while the list changes or is taken, never while an alert is shown.
class CKelvoMessageLog {
public:
    CKelvoMessageLog();
    ~CKelvoMessageLog();
    CKelvoMessageLog(const CKelvoMessageLog&) = delete;
    CKelvoMessageLog& operator=(const CKelvoMessageLog&) = delete;

    void SetTitle(const std::string& title);
    // Builds the category table with every flag set to enabled; 0, or 1 when memory ran out
    // (the log then has no categories and refuses every text).
    int SetCategories(unsigned count, bool enabled);
    // 0 done, 1 category out of range.
    int SetCategoryEnabled(unsigned category, bool enabled);

    // Any thread. 0 queued or category switched off; 1 category out of range or out of memory.
    int Add(unsigned category, const std::string& text);
    // User-interface thread. Shows and discards everything queued; 0, or 1 when memory ran out.
    int ShowPending();

private:
    std::string mTitle;
    unsigned mCategoryCount = 0;
    unsigned char* mEnabled = nullptr;
    // A list, so that a text is copied outside the lock and linked in without allocating.
    std::list<std::string> mPending;
    std::mutex mLock;
};
