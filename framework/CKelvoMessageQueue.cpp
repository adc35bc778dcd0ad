#include "CKelvoMessageQueue.h"

#include <cstring>
#include <new>

// A slot is never smaller than a record, so Front() always points at a whole KelvoMessage.
// Slots start zeroed so that a field a record does not fill reads 0 until written.
CKelvoMessageQueue::CKelvoMessageQueue(int slotCount, int slotSize)
    : mSlotCount(slotCount < 1 ? 1 : slotCount),
      mSlotSize(slotSize < 0 ? 0 : slotSize),
      mSlots(nullptr),
      mSequences(nullptr) {
    const size_t bytes = size_t(mSlotSize) < sizeof(KelvoMessage) ? sizeof(KelvoMessage)
                                                                   : size_t(mSlotSize);
    mSlots = new unsigned char*[size_t(mSlotCount)]();
    try {
        for (int i = 0; i < mSlotCount; ++i) mSlots[i] = new unsigned char[bytes]();
        mSequences = new std::atomic<uint64_t>[size_t(mSlotCount)];
    } catch (...) {
        for (int i = 0; i < mSlotCount; ++i) delete[] mSlots[i];
        delete[] mSlots;
        throw;
    }
    for (int i = 0; i < mSlotCount; ++i) mSequences[i].store(uint64_t(i));
    if ((mSlotCount & (mSlotCount - 1)) == 0) mSlotMask = uint64_t(mSlotCount) - 1;
}

CKelvoMessageQueue::~CKelvoMessageQueue() {
    for (int i = 0; i < mSlotCount; ++i) delete[] mSlots[i];
    delete[] mSlots;
    delete[] mSequences;
}

// Any thread. Lock-free: a producer only retries when another claimed the same position first,
// which means that one made progress; it never waits for a producer that stopped.
int CKelvoMessageQueue::Push(const void* data, int size) noexcept {
    if (size < 0 || size > mSlotSize) return 0;
    if (size > 0 && data == nullptr) return 0;

    const uint64_t slots = uint64_t(mSlotCount);
    uint64_t position = mWritePosition.load(std::memory_order_relaxed);
    uint64_t slot;
    for (;;) {
        // One slot stays free: N - 1 records at most, as the consumer has not popped yet. A
        // position read before others pushed and the consumer popped past it is stale.
        const uint64_t read = mReadPosition.load(std::memory_order_acquire);
        if (position < read) {
            position = mWritePosition.load(std::memory_order_relaxed);
            continue;
        }
        if (position - read >= slots - 1) return 0;
        slot = mSlotMask != 0 ? (position & mSlotMask) : position % slots;
        // Acquire: the consumer has finished with this slot's previous record.
        const uint64_t sequence = mSequences[slot].load(std::memory_order_acquire);
        if (sequence == position) {
            if (mWritePosition.compare_exchange_weak(position, position + 1,
                                                     std::memory_order_relaxed)) {
                break;
            }
        } else if (sequence < position) {
            return 0;  // the slot still holds a record a whole ring back: full
        } else {
            position = mWritePosition.load(std::memory_order_relaxed);  // claimed meanwhile
        }
    }
    if (size > 0) std::memcpy(mSlots[slot], data, size_t(size));
    // Release: the record's bytes are in the slot before the consumer can see it.
    mSequences[slot].store(position + 1, std::memory_order_release);
    return 1;
}

bool CKelvoMessageQueue::IsReady() const noexcept {
    return mSequences[mReadSlot].load(std::memory_order_acquire) ==
           mReadPosition.load(std::memory_order_relaxed) + 1;
}

bool CKelvoMessageQueue::IsEmpty() const noexcept {
    return !IsReady();
}

const KelvoMessage* CKelvoMessageQueue::Front() const noexcept {
    return reinterpret_cast<const KelvoMessage*>(mSlots[mReadSlot]);
}

// A pop on an empty queue does nothing: moving the read position past a record that is not
// there would lose the one that comes next.
void CKelvoMessageQueue::Pop() noexcept {
    if (!IsReady()) return;
    const uint64_t read = mReadPosition.load(std::memory_order_relaxed);
    // Release: the slot is free for the producer of the position a whole ring later.
    mSequences[mReadSlot].store(read + uint64_t(mSlotCount), std::memory_order_release);
    mReadSlot = (mReadSlot + 1 == mSlotCount) ? 0 : mReadSlot + 1;
    mReadPosition.store(read + 1, std::memory_order_release);
}

// Discards what was queued when the write position was read; later pushes stay queued. A
// record still being copied ends the discard there and stays queued.
void CKelvoMessageQueue::Clear() noexcept {
    const uint64_t end = mWritePosition.load(std::memory_order_acquire);
    while (mReadPosition.load(std::memory_order_relaxed) < end && IsReady()) Pop();
}
