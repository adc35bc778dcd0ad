#pragma once

#include <atomic>
#include <cstdint>

#include "KelvoMessage.h"

// Fixed-slot ring from a kernel to its editor: several producers (any thread), one consumer
// (the editor's idle on the user-interface thread). One slot always stays free, so a queue of
// N slots holds at most N - 1 records. A push to a full queue, or of a record longer than a
// slot, is refused and the record is lost.
class CKelvoMessageQueue {
public:
    CKelvoMessageQueue(int slotCount, int slotSize);
    ~CKelvoMessageQueue();
    CKelvoMessageQueue(const CKelvoMessageQueue&) = delete;
    CKelvoMessageQueue& operator=(const CKelvoMessageQueue&) = delete;

    // Any thread, the audio thread included: no allocation, no blocking. 1 stored, 0 refused.
    int Push(const void* data, int size) noexcept;

    // User-interface thread (the one consumer).
    bool IsEmpty() const noexcept;
    const KelvoMessage* Front() const noexcept;  // only while not empty
    void Pop() noexcept;                         // only while not empty
    void Clear() noexcept;

    int SlotCount() const noexcept { return mSlotCount; }
    int SlotSize() const noexcept { return mSlotSize; }

private:
    int mSlotCount;
    int mSlotSize;
    unsigned char** mSlots;
    std::atomic<int> mReadIndex{0};
    std::atomic<int> mWriteIndex{0};
    std::atomic_flag mProducerLock = ATOMIC_FLAG_INIT;
};
