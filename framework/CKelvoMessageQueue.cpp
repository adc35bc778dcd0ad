#include "CKelvoMessageQueue.h"

#include <cstring>
#include <new>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {
inline void SpinPause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}
}  // namespace

// A slot is never smaller than a record, so Front() always points at a whole KelvoMessage.
// Slots start zeroed so that a field a record does not fill reads 0 until written.
CKelvoMessageQueue::CKelvoMessageQueue(int slotCount, int slotSize)
    : mSlotCount(slotCount < 1 ? 1 : slotCount),
      mSlotSize(slotSize < 0 ? 0 : slotSize),
      mSlots(nullptr) {
    const size_t bytes = size_t(mSlotSize) < sizeof(KelvoMessage) ? sizeof(KelvoMessage)
                                                                   : size_t(mSlotSize);
    mSlots = new unsigned char*[size_t(mSlotCount)]();
    try {
        for (int i = 0; i < mSlotCount; ++i) mSlots[i] = new unsigned char[bytes]();
    } catch (...) {
        for (int i = 0; i < mSlotCount; ++i) delete[] mSlots[i];
        delete[] mSlots;
        throw;
    }
}

CKelvoMessageQueue::~CKelvoMessageQueue() {
    for (int i = 0; i < mSlotCount; ++i) delete[] mSlots[i];
    delete[] mSlots;
}

// Any thread. The producer lock is a spin lock held for the full test, a copy of at most one
// slot and the index store, so a producer on the audio thread never waits on a sleeping one.
int CKelvoMessageQueue::Push(const void* data, int size) noexcept {
    if (size < 0 || size > mSlotSize) return 0;
    if (size > 0 && data == nullptr) return 0;

    while (mProducerLock.test_and_set(std::memory_order_acquire)) SpinPause();

    const int write = mWriteIndex.load(std::memory_order_relaxed);
    const int next = (write + 1 == mSlotCount) ? 0 : write + 1;
    int stored = 0;
    // Acquire: the consumer has finished with the slot it released before we overwrite it.
    if (next != mReadIndex.load(std::memory_order_acquire)) {
        if (size > 0) std::memcpy(mSlots[write], data, size_t(size));
        // Release: the record's bytes are in the slot before the consumer can see it.
        mWriteIndex.store(next, std::memory_order_release);
        stored = 1;
    }

    mProducerLock.clear(std::memory_order_release);
    return stored;
}

bool CKelvoMessageQueue::IsEmpty() const noexcept {
    return mReadIndex.load(std::memory_order_relaxed) ==
           mWriteIndex.load(std::memory_order_acquire);
}

const KelvoMessage* CKelvoMessageQueue::Front() const noexcept {
    return reinterpret_cast<const KelvoMessage*>(
        mSlots[mReadIndex.load(std::memory_order_relaxed)]);
}

// A pop on an empty queue does nothing: moving the read index past the write index would
// turn the empty queue into a full one of stale records.
void CKelvoMessageQueue::Pop() noexcept {
    const int read = mReadIndex.load(std::memory_order_relaxed);
    if (read == mWriteIndex.load(std::memory_order_acquire)) return;
    const int next = (read + 1 == mSlotCount) ? 0 : read + 1;
    mReadIndex.store(next, std::memory_order_release);
}

// Discards what was queued when the write index was read; later pushes stay queued.
void CKelvoMessageQueue::Clear() noexcept {
    mReadIndex.store(mWriteIndex.load(std::memory_order_acquire), std::memory_order_release);
}
