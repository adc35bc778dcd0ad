#pragma once

#include <atomic>
#include <cstdint>

#include "KelvoMessage.h"

// Fixed-slot ring from a kernel to its editor: several producers (any thread), one consumer
// (the editor's idle on the user-interface thread). One slot always stays free, so a queue of
// N slots holds at most N - 1 records. A push to a full queue, or of a record longer than a
// slot, is refused and the record is lost.
//
// No producer ever waits for another: each claims its slot with one compare-and-swap on the
// write position and publishes it through the slot's own sequence number, so the audio thread
// can post while a MIDI or user-interface producer that was preempted in the middle of its
// copy still holds a slot. Until that producer finishes, the consumer sees the queue end
// at its slot.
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
    // Positions count records since construction (64 bits never wrap); a position's slot is
    // position modulo the slot count. A slot's sequence number is its position while it is
    // free for that position's producer, position + 1 once the record is in it.
    bool IsReady() const noexcept;  // the record at the read position is whole

    int mSlotCount;
    int mSlotSize;
    uint64_t mSlotMask = 0;  // slot count - 1 when that is a power of two (a cheaper modulo)
    unsigned char** mSlots;
    std::atomic<uint64_t>* mSequences;
    std::atomic<uint64_t> mReadPosition{0};   // written by the consumer only
    int mReadSlot = 0;                        // the read position's slot (consumer only)
    std::atomic<uint64_t> mWritePosition{0};  // the next position a producer may claim
};
