#include "CKelvoSyncBlockChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "CKelvoSharedMemory.h"

// Lives in the sequence object, shared by every process that attaches. The creator sets it
// up once; everybody else waits (bounded) for `ready` before using it.
struct CKelvoSyncBlockChannel::SequenceObject {
    std::atomic<uint32_t> ready;     // kReadyMark once the mutex is set up; 0 before
    std::atomic<uint32_t> sequence;  // odd while a writer is between its first and last byte
    pthread_mutex_t writers;         // process-shared, robust
};

namespace {

// Also tells this layout from any other that might lie under the same name.
constexpr uint32_t kReadyMark = 0x4B53'5131;  // "KSQ1"
constexpr mode_t kObjectMode = 0600;          // owner-only, like the block

static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "the count is shared between processes and must not hide a lock");

// How long an attach waits for the creator of the sequence object (another process, a few
// microseconds of work) before it gives up.
constexpr auto kCreatorWait = std::chrono::seconds(1);
constexpr auto kCreatorPoll = std::chrono::milliseconds(1);

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + kCreatorWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(kCreatorPoll);
    }
    return true;
}

bool ObjectHoldsAtLeast(int descriptor, size_t size) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 && status.st_size >= static_cast<off_t>(size);
}

bool InitWriterMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ok;
}

}  // namespace

// User-interface thread.
int CKelvoSyncBlockChannel::Attach(CKelvoSharedMemory& block) {
    Close();
    if (block.Data() == nullptr || block.Size() < SharedSyncBlock::kSize) return 1;
    const bool writer = block.IsWritable();
    // A fixed buffer keeps Attach free of allocation, so it cannot throw into the host.
    char name[256];
    const int length = std::snprintf(name, sizeof name, "%s.seq", CKelvoSharedMemory::ObjectName());
    if (length <= 0 || static_cast<size_t>(length) >= sizeof name) return 1;
    constexpr size_t size = sizeof(SequenceObject);

    // Exclusive creation decides who sets the mutex up, even when two processes arrive at the
    // same moment; everybody else opens what is there and waits for the creator to finish.
    bool creator = true;
    int descriptor = shm_open(name, O_CREAT | O_EXCL | O_RDWR, kObjectMode);
    if (descriptor < 0) {
        if (errno != EEXIST) return 1;
        creator = false;
        descriptor = shm_open(name, writer ? O_RDWR : O_RDONLY, 0);
        if (descriptor < 0) return 1;
    }

    void* address = MAP_FAILED;
    if (creator) {
        // A new object is zero-filled, so `ready` reads 0 until the set-up below is done.
        if (ftruncate(descriptor, static_cast<off_t>(size)) == 0) {
            address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0);
        }
        if (address != MAP_FAILED) {
            auto* object = new (address) SequenceObject{};
            if (!InitWriterMutex(&object->writers)) {
                munmap(address, size);
                address = MAP_FAILED;
            } else {
                object->sequence.store(0, std::memory_order_relaxed);
                object->ready.store(kReadyMark, std::memory_order_release);
                // A reader keeps no write access to the page it shares with the writers.
                if (!writer && mprotect(address, size, PROT_READ) != 0) {
                    munmap(address, size);
                    address = MAP_FAILED;
                }
            }
        }
    } else if (WaitFor([&] { return ObjectHoldsAtLeast(descriptor, size); })) {
        // Mapping only once the creator has sized the object: touching a page past its end
        // would raise SIGBUS.
        const int protection = writer ? PROT_READ | PROT_WRITE : PROT_READ;
        address = mmap(nullptr, size, protection, MAP_SHARED, descriptor, 0);
        if (address != MAP_FAILED) {
            auto* object = static_cast<SequenceObject*>(address);
            if (!WaitFor(
                    [&] { return object->ready.load(std::memory_order_acquire) == kReadyMark; })) {
                munmap(address, size);
                address = MAP_FAILED;
            }
        }
    }
    if (address == MAP_FAILED) {
        close(descriptor);
        return 1;
    }

    mSequence = static_cast<SequenceObject*>(address);
    mDescriptor = descriptor;
    mBlock = static_cast<uint8_t*>(block.Data());
    mWritable = writer;
    return 0;
}

// User-interface thread. Never unlinks: other processes keep using the sequence object.
void CKelvoSyncBlockChannel::Close() {
    if (mSequence != nullptr) {
        munmap(mSequence, sizeof(SequenceObject));
        mSequence = nullptr;
    }
    if (mDescriptor >= 0) {
        close(mDescriptor);
        mDescriptor = -1;
    }
    mBlock = nullptr;
    mWritable = false;
}

// Any thread. Uncontended, the robust mutex is taken and given back in user space.
bool CKelvoSyncBlockChannel::LockWriters() noexcept {
    const int result = pthread_mutex_lock(&mSequence->writers);
    if (result == EOWNERDEAD) {
        // A writer died holding the mutex, perhaps halfway through the record with the count
        // left odd. Every write is a whole record that ends with the count even, so the write
        // that follows repairs the block.
        if (pthread_mutex_consistent(&mSequence->writers) == 0) return true;
        // Never keep a mutex that could not be repaired: every later lock then fails at once
        // instead of waiting for ever.
        pthread_mutex_unlock(&mSequence->writers);
        return false;
    }
    return result == 0;
}

namespace {

// The bytes are stored and loaded as relaxed atomics: readers copy them while a writer may be
// storing them, and the count tells afterwards whether the copy can be used.
inline void StoreByte(uint8_t* at, uint8_t value) noexcept {
    __atomic_store_n(at, value, __ATOMIC_RELAXED);
}
inline uint8_t LoadByte(const uint8_t* at) noexcept {
    return __atomic_load_n(at, __ATOMIC_RELAXED);
}

// Makes the count odd, whatever a dead writer left in it. Returns the odd value.
inline uint32_t OpenWrite(std::atomic<uint32_t>& sequence) noexcept {
    const uint32_t odd = sequence.load(std::memory_order_relaxed) | 1u;
    sequence.store(odd, std::memory_order_relaxed);
    // No byte below may become visible before the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    return odd;
}

}  // namespace

// Any thread, the audio thread included.
void CKelvoSyncBlockChannel::WriteWholeBytes(const uint8_t bytes[SharedSyncBlock::kSize]) noexcept {
    if (!IsWriter() || !LockWriters()) return;
    const uint32_t odd = OpenWrite(mSequence->sequence);
    for (size_t i = 0; i < SharedSyncBlock::kSize; ++i) StoreByte(mBlock + i, bytes[i]);
    mSequence->sequence.store(odd + 1, std::memory_order_release);
    pthread_mutex_unlock(&mSequence->writers);
}

// Any thread, the audio thread included.
void CKelvoSyncBlockChannel::WriteWholeRecord(const SharedSyncBlock& record) noexcept {
    uint8_t bytes[SharedSyncBlock::kSize];
    record.Encode(bytes);
    WriteWholeBytes(bytes);
}

// Any thread, the audio thread included: loads only, never the mutex.
bool CKelvoSyncBlockChannel::TryReadWholeBytes(
    uint8_t bytes[SharedSyncBlock::kSize]) const noexcept {
    if (!IsAttached()) return false;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const uint32_t before = mSequence->sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;  // a writer is inside the record
        uint8_t copy[SharedSyncBlock::kSize];
        for (size_t i = 0; i < SharedSyncBlock::kSize; ++i) copy[i] = LoadByte(mBlock + i);
        // The second count may not be read before the bytes.
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint32_t after = mSequence->sequence.load(std::memory_order_relaxed);
        if (after == before) {
            std::memcpy(bytes, copy, SharedSyncBlock::kSize);
            return true;
        }
    }
    return false;
}

// Any thread, the audio thread included.
bool CKelvoSyncBlockChannel::TryReadWholeRecord(SharedSyncBlock* record) const noexcept {
    uint8_t bytes[SharedSyncBlock::kSize];
    if (record == nullptr || !TryReadWholeBytes(bytes)) return false;
    *record = SharedSyncBlock::Decode(bytes);
    return true;
}

int CKelvoSyncBlockChannel::BeginWriteForTesting(const uint8_t bytes[SharedSyncBlock::kSize],
                                                 size_t count) noexcept {
    if (!IsWriter() || !LockWriters()) return 1;
    OpenWrite(mSequence->sequence);
    if (count > SharedSyncBlock::kSize) count = SharedSyncBlock::kSize;
    for (size_t i = 0; i < count; ++i) StoreByte(mBlock + i, bytes[i]);
    return 0;
}
