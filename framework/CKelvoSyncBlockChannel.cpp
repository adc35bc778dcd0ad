#include "CKelvoSyncBlockChannel.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "CKelvoSharedMemory.h"

// Lives in the sequence object, shared by every process that attaches. Whoever finds it not
// set up claims `ready` for its process and sets it up; everybody else waits (bounded) for
// `ready` to show the mark before using it.
struct CKelvoSyncBlockChannel::SequenceObject {
    std::atomic<uint32_t> ready;     // kReadyMark once set up; kSettingUp | pid while being set up
    std::atomic<uint32_t> sequence;  // odd while a writer is between its first and last byte
    pthread_mutex_t writers;         // process-shared, robust
};

namespace {

// Also tells this layout from any other that might lie under the same name.
constexpr uint32_t kReadyMark = 0x4B53'5131;  // "KSQ1"
// `ready` while the process whose id is in the low bits sets the object up. The mark has the
// top bit clear, and so has every process id.
constexpr uint32_t kSettingUp = 0x8000'0000;
constexpr mode_t kObjectMode = 0600;  // owner-only, like the block

static_assert(std::atomic<uint32_t>::is_always_lock_free,
              "the count is shared between processes and must not hide a lock");

// How long an attach waits for another live process that is setting the object up (a few
// microseconds of work) before it gives up.
constexpr auto kSetUpWait = std::chrono::seconds(1);
// How long an object nobody has claimed is left alone, for an older build's creator, which
// sets the object up without claiming it (also a few microseconds).
constexpr auto kUnclaimedWait = std::chrono::milliseconds(50);
constexpr auto kSetUpPoll = std::chrono::milliseconds(1);

bool InitWriterMutex(pthread_mutex_t* mutex) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ok;
}

// The bytes are stored and loaded as relaxed atomics: readers copy them while a writer may be
// storing them, and the count tells afterwards whether the copy can be used.
inline void StoreByte(uint8_t* at, uint8_t value) noexcept {
    __atomic_store_n(at, value, __ATOMIC_RELAXED);
}
inline uint8_t LoadByte(const uint8_t* at) noexcept {
    return __atomic_load_n(at, __ATOMIC_RELAXED);
}

#if defined(__GLIBC__)
// When the object is cut short under a writer that is inside the C library's robust-mutex
// code, that code goes on with whatever mutex it finds in the new pages: it follows the
// mutex's links in the thread's list of held robust mutexes, and zeroed links would take it to
// address 0. So a writer's new pages get an image of the object instead of zeros. Once a
// writer of ours has taken the mutex, the image is the object as that holder left it (its
// links valid, so that it can give the mutex back); before that, a mutex held by a thread
// that does not exist, with links to the list node of a spare mutex that is never locked
// (written at will, and free to a list walk at the thread's end). Either way nobody else can
// take the mutex in those pages (writers never sleep on it, see LockWriters), so no two threads
// ever work on it at once. The thread's list may still keep an entry in the pages, which then
// stay mapped (see UnlockWriters).
pthread_mutex_t gSpareMutex = PTHREAD_MUTEX_INITIALIZER;
constexpr int kNoThread = 0x3FFF'FFFF;  // the largest thread id a robust mutex can hold

void MakeHeldByNoThread(pthread_mutex_t* mutex) noexcept {
    auto* spare = reinterpret_cast<__pthread_list_t*>(&gSpareMutex.__data.__list.__next);
    mutex->__data.__lock = kNoThread;
    mutex->__data.__owner = 0;
    mutex->__data.__list.__prev = spare;
    mutex->__data.__list.__next = spare;
}
#endif

off_t ObjectSize(int descriptor) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 ? status.st_size : -1;
}

bool ProcessIsGone(uint32_t pid) {
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// User-interface thread. Sees the object set up, by this process or by another, one at a time.
// `created`: this process made the object. `damaged`: it was found shorter than the layout,
// cut short after it was set up perhaps, with its mutex gone.
bool CKelvoSyncBlockChannel::SetUpSequence(bool created, bool damaged) {
    SequenceObject* object = mSequence;
    const uint32_t mine = kSettingUp | static_cast<uint32_t>(getpid());
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        uint32_t state = object->ready.load(std::memory_order_acquire);
        bool claim;
        if (state == kReadyMark) {
            // Another process may have repaired it while this one waited: its mutex is in use.
            if (!damaged || ObjectSize(mDescriptor) >= static_cast<off_t>(sizeof(SequenceObject)))
                return true;
            claim = true;
        } else if (state == 0) {
            claim = created || std::chrono::steady_clock::now() - start >= kUnclaimedWait;
        } else if ((state & kSettingUp) != 0) {
            claim = ProcessIsGone(state & ~kSettingUp);  // its creator died half-way
        } else {
            return false;  // another layout under our name: left as it is
        }
        if (claim && object->ready.compare_exchange_strong(state, mine)) {
            if (damaged && ftruncate(mDescriptor, static_cast<off_t>(sizeof(SequenceObject))) != 0) {
                object->ready.store(state, std::memory_order_release);  // as it was found
                return false;
            }
            object->sequence.store(0, std::memory_order_relaxed);
            if (!InitWriterMutex(&object->writers)) {
                object->ready.store(0, std::memory_order_release);  // the next attach tries again
                return false;
            }
            object->ready.store(kReadyMark, std::memory_order_release);
            return true;
        }
        if (std::chrono::steady_clock::now() - start >= kSetUpWait) return false;
        std::this_thread::sleep_for(kSetUpPoll);
    }
}

// Any thread: by the holder of the writers' mutex (held), or at attach before anybody writes.
void CKelvoSyncBlockChannel::KeepSequenceImage(bool held) noexcept {
#if defined(__GLIBC__)
    alignas(SequenceObject) uint8_t image[sizeof(SequenceObject)];
    const uint8_t* page = reinterpret_cast<const uint8_t*>(mSequence);
    for (size_t i = 0; i < sizeof image; ++i) image[i] = LoadByte(page + i);
    const size_t mutexAt = static_cast<size_t>(reinterpret_cast<const uint8_t*>(&mSequence->writers) -
                                               reinterpret_cast<const uint8_t*>(mSequence));
    if (!held) MakeHeldByNoThread(reinterpret_cast<pthread_mutex_t*>(image + mutexAt));
    mSequenceMapping.KeepImage(image, sizeof image);
#else
    (void)held;
#endif
}

// User-interface thread.
int CKelvoSyncBlockChannel::Attach(CKelvoSharedMemory& block) {
    Close();
    mForeign = false;
    if (block.Data() == nullptr || block.Size() < SharedSyncBlock::kSize) return 1;
    const bool writer = block.IsWritable();
    // A fixed buffer keeps Attach free of allocation, so it cannot throw into the host.
    const int length = std::snprintf(mName, sizeof mName, "%s.seq", CKelvoSharedMemory::ObjectName());
    if (length <= 0 || static_cast<size_t>(length) >= sizeof mName) return 1;
    constexpr size_t size = sizeof(SequenceObject);

    // Exclusive creation tells the process that made the object; anyone may have to set it up
    // (see SetUpSequence), so everybody opens it for writing.
    bool created = true;
    int descriptor = shm_open(mName, O_CREAT | O_EXCL | O_RDWR, kObjectMode);
    if (descriptor < 0) {
        if (errno != EEXIST) return 1;
        created = false;
        descriptor = shm_open(mName, O_RDWR, 0);
        if (descriptor < 0) return 1;
        uid_t owner = geteuid();
        if (CKelvoSharedMemory::TakeOwnObject(descriptor, &owner) != 0) {
            mForeign = owner != geteuid();
            mForeignOwner = owner;
            close(descriptor);
            return 1;
        }
    }
    mDescriptor = descriptor;

    // An empty object (new, or its creator died before sizing it, or emptied since) gets its
    // size first: its pages must exist before anybody touches them. A new object is
    // zero-filled, so `ready` reads 0 until somebody sets it up.
    const off_t found = ObjectSize(descriptor);
    bool ok = found >= 0 && (found > 0 || ftruncate(descriptor, static_cast<off_t>(size)) == 0) &&
              mSequenceMapping.Map(descriptor, size, PROT_READ | PROT_WRITE) == 0;
    if (ok) {
        mSequence = static_cast<SequenceObject*>(mSequenceMapping.Address());
        ok = SetUpSequence(created, found > 0 && found < static_cast<off_t>(size)) &&
             // A reader keeps no write access to the page it shares with the writers.
             (writer || mSequenceMapping.Protect(PROT_READ) == 0) && !mSequenceMapping.IsLost();
    }
    if (ok && writer) KeepSequenceImage(false);
    if (!ok) {
        Close();
        return 1;
    }
    mBlockHandle = &block;
    mBlock = static_cast<uint8_t*>(block.Data());
    mWritable = writer;
    return 0;
}

bool CKelvoSyncBlockChannel::OwnedByAnotherUser(uid_t* owner) const {
    if (mForeign && owner != nullptr) *owner = mForeignOwner;
    return mForeign;
}

// Any thread.
bool CKelvoSyncBlockChannel::IsLost() const noexcept {
    return mSequenceMapping.IsLost() || (mBlockHandle != nullptr && mBlockHandle->IsLost());
}

// User-interface thread.
bool CKelvoSyncBlockChannel::CheckLost() noexcept {
    if (!IsAttached()) return false;
    if (!mSequenceMapping.IsLost() && ObjectSize(mDescriptor) < static_cast<off_t>(sizeof(SequenceObject)))
        mSequenceMapping.MarkLost();
    const bool blockLost = mBlockHandle->CheckLost();
    return mSequenceMapping.IsLost() || blockLost;
}

// User-interface thread. Never unlinks: other processes keep using the sequence object.
void CKelvoSyncBlockChannel::Close() {
    if (mLostUnderMutex.exchange(false)) {
        mSequenceMapping.Abandon();
    } else {
        mSequenceMapping.Unmap();
    }
    mSequence = nullptr;
    if (mDescriptor >= 0) {
        close(mDescriptor);
        mDescriptor = -1;
    }
    mBlockHandle = nullptr;
    mBlock = nullptr;
    mWritable = false;
}

// Any thread; with Wait::kNever the audio thread too. Uncontended, the robust mutex is taken
// and given back in user space. A writer that waits polls the mutex instead of sleeping in it:
// a writer asleep in the kernel on the mutex turns its holder's unlock into a system call (the
// wake-up), and the holder may be an audio thread that took the mutex with a try. The mutex is
// held for 25 byte stores, so a waiter rarely polls more than once. (A wait in the kernel on
// pages that another process has cut away would also fail in a way the C library takes for a
// fatal error.) Nothing is taken once the channel is lost.
bool CKelvoSyncBlockChannel::LockWriters(Wait wait) noexcept {
    constexpr unsigned kYieldsBeforeSleeping = 16;
    constexpr auto kPollInterval = std::chrono::microseconds(100);
    for (unsigned attempt = 0;; ++attempt) {
        if (IsLost()) return false;
        const int result = pthread_mutex_trylock(&mSequence->writers);
        if (result == EBUSY) {
            if (wait == Wait::kNever) return false;
            if (attempt < kYieldsBeforeSleeping)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for(kPollInterval);
            continue;
        }
        if (result == EOWNERDEAD) {
            // A writer died holding the mutex, perhaps halfway through the record with the
            // count left odd. Every write is a whole record that ends with the count even, so
            // the write that follows repairs the block.
            if (pthread_mutex_consistent(&mSequence->writers) != 0) {
                // Never keep a mutex that could not be repaired: every later lock then fails
                // at once instead of waiting for ever.
                UnlockWriters();
                return false;
            }
        } else if (result != 0) {
            return false;
        }
        KeepSequenceImage(true);
        if (IsLost()) {  // cut short while this thread took the mutex
            UnlockWriters();
            return false;
        }
        return true;
    }
}

// Any thread.
void CKelvoSyncBlockChannel::UnlockWriters() noexcept {
    pthread_mutex_unlock(&mSequence->writers);
    // Lost while this thread held the mutex: the C library's list of the thread's robust
    // mutexes may still point into the pages, which therefore stay mapped after Close.
    if (mSequenceMapping.IsLost()) mLostUnderMutex.store(true);
}

namespace {

// Makes the count odd, whatever a dead writer left in it. Returns the odd value.
inline uint32_t OpenWrite(std::atomic<uint32_t>& sequence) noexcept {
    const uint32_t odd = sequence.load(std::memory_order_relaxed) | 1u;
    sequence.store(odd, std::memory_order_relaxed);
    // No byte below may become visible before the odd count.
    std::atomic_thread_fence(std::memory_order_release);
    return odd;
}

}  // namespace

bool CKelvoSyncBlockChannel::WriteBytes(const uint8_t bytes[SharedSyncBlock::kSize],
                                        Wait wait) noexcept {
    if (!IsWriter() || !LockWriters(wait)) return false;
    const uint32_t odd = OpenWrite(mSequence->sequence);
    for (size_t i = 0; i < SharedSyncBlock::kSize; ++i) StoreByte(mBlock + i, bytes[i]);
    // A fence and a relaxed store rather than a release store: the same ordering, and no
    // sanitizer holds a lock of its own across the store, which a fault in it would meet again.
    std::atomic_thread_fence(std::memory_order_release);
    mSequence->sequence.store(odd + 1, std::memory_order_relaxed);
    UnlockWriters();
    return true;
}

bool CKelvoSyncBlockChannel::WriteWholeBytes(const uint8_t bytes[SharedSyncBlock::kSize]) noexcept {
    return WriteBytes(bytes, Wait::kUntilFree);
}

bool CKelvoSyncBlockChannel::TryWriteWholeBytes(
    const uint8_t bytes[SharedSyncBlock::kSize]) noexcept {
    return WriteBytes(bytes, Wait::kNever);
}

bool CKelvoSyncBlockChannel::WriteWholeRecord(const SharedSyncBlock& record) noexcept {
    uint8_t bytes[SharedSyncBlock::kSize];
    record.Encode(bytes);
    return WriteBytes(bytes, Wait::kUntilFree);
}

bool CKelvoSyncBlockChannel::TryWriteWholeRecord(const SharedSyncBlock& record) noexcept {
    uint8_t bytes[SharedSyncBlock::kSize];
    record.Encode(bytes);
    return WriteBytes(bytes, Wait::kNever);
}

// Any thread, the audio thread included: loads only, never the mutex.
bool CKelvoSyncBlockChannel::TryReadWholeBytes(
    uint8_t bytes[SharedSyncBlock::kSize]) const noexcept {
    if (!IsAttached()) return false;
    for (int attempt = 0; attempt < kReadAttempts && !IsLost(); ++attempt) {
        const uint32_t before = mSequence->sequence.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;  // a writer is inside the record
        uint8_t copy[SharedSyncBlock::kSize];
        for (size_t i = 0; i < SharedSyncBlock::kSize; ++i) copy[i] = LoadByte(mBlock + i);
        // The second count may not be read before the bytes.
        std::atomic_thread_fence(std::memory_order_acquire);
        const uint32_t after = mSequence->sequence.load(std::memory_order_relaxed);
        if (after == before && !IsLost()) {
            std::memcpy(bytes, copy, SharedSyncBlock::kSize);
            return true;
        }
    }
    // A block or count cut short under the copy: what was read may be part zeros, part bytes
    // of a record, so only the unfilled block stands.
    if (IsLost()) {
        std::memset(bytes, 0, SharedSyncBlock::kSize);
        return true;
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
    if (!IsWriter() || !LockWriters(Wait::kUntilFree)) return 1;
    OpenWrite(mSequence->sequence);
    if (count > SharedSyncBlock::kSize) count = SharedSyncBlock::kSize;
    for (size_t i = 0; i < count; ++i) StoreByte(mBlock + i, bytes[i]);
    return 0;
}

void CKelvoSyncBlockChannel::EndWriteForTesting() noexcept {
    if (!IsWriter()) return;
    mSequence->sequence.store((mSequence->sequence.load(std::memory_order_relaxed) | 1u) + 1,
                              std::memory_order_release);
    UnlockWriters();
}
