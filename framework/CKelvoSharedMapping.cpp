#include "CKelvoSharedMapping.h"

#include <dlfcn.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

// Several threads may fault on one mapping at once: the first puts the new pages in, the others
// wait for it and then repeat their accesses on those pages.
enum : int { kUncovered, kCovering, kCovered, kCoverFailed };

// One entry of the handler's table. The handler reads it while the owner may be leaving it, so
// every field is an atomic and the owner waits for handlers in the entry before it unmaps.
struct MappingSlot {
    std::atomic<uintptr_t> start{0};  // 0 free, kClaimed while the owner fills it in
    std::atomic<size_t> length{0};    // whole pages
    std::atomic<int> protection{PROT_NONE};
    std::atomic<bool> lost{false};
    std::atomic<int> cover{kUncovered};  // which fault handler puts the new pages in
    std::atomic<int> handlers{0};        // fault handlers looking at this entry right now
    // The owner's image for the new pages, under a sequence count: odd while it is rewritten.
    std::atomic<uint32_t> imageVersion{0};
    std::atomic<size_t> imageLength{0};
    uint8_t image[CKelvoSharedMapping::kImageCapacity] = {};
};

static_assert(std::atomic<uintptr_t>::is_always_lock_free && std::atomic<size_t>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the fault handler may only touch lock-free atomics");

constexpr uintptr_t kClaimed = 1;  // never the start of a page

// Copies the entry's image into the new pages. The one who keeps the image may be rewriting it
// on another thread at this moment, for a few nanoseconds: copy again until it held still.
void CopyImage(MappingSlot& slot, uint8_t* pages) noexcept {
    for (int attempt = 0; attempt < 1000000; ++attempt) {
        const uint32_t before = slot.imageVersion.load(std::memory_order_acquire);
        if ((before & 1u) != 0) continue;
        const size_t length = slot.imageLength.load(std::memory_order_relaxed);
        for (size_t i = 0; i < length; ++i)
            __atomic_store_n(&pages[i], __atomic_load_n(&slot.image[i], __ATOMIC_RELAXED), __ATOMIC_RELAXED);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.imageVersion.load(std::memory_order_relaxed) == before) return;
    }
}

MappingSlot gSlots[CKelvoSharedMapping::kCapacity];
struct sigaction gPreviousHandler {};

// Puts private pages over [start, start + length) with the entry's image at their start (for
// a writable mapping) and zeros after it. On Linux the pages are made ready elsewhere and moved
// into place in one step, so that no other thread of ours ever sees them half filled; and the
// system calls are made directly, since a sanitizer's wrapper would take the new pages for a
// write by this thread racing the others' accesses.
bool CoverWithImage(MappingSlot& slot, uintptr_t start, size_t length, int protection) noexcept {
#if defined(__linux__)
    const long fresh = syscall(SYS_mmap, 0L, length, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0L);
    if (fresh < 0 && fresh >= -4095) return false;
    if ((protection & PROT_WRITE) != 0) CopyImage(slot, reinterpret_cast<uint8_t*>(fresh));
    if (protection != (PROT_READ | PROT_WRITE)) syscall(SYS_mprotect, fresh, length, protection);
    const long moved = syscall(SYS_mremap, fresh, length, length, MREMAP_MAYMOVE | MREMAP_FIXED, start);
    if (moved < 0 && moved >= -4095) {
        syscall(SYS_munmap, fresh, length);
        return false;
    }
    return true;
#else
    void* pages = mmap(reinterpret_cast<void*>(start), length, protection,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (pages == MAP_FAILED) return false;
    if ((protection & PROT_WRITE) != 0) CopyImage(slot, static_cast<uint8_t*>(pages));
    return true;
#endif
}

// Runs on the faulting thread, in the middle of whatever it was doing: atomics and one system
// call, nothing else. True when the fault lay in one of our mappings and the access can be
// repeated on zero pages.
bool CoverFault(uintptr_t address) noexcept {
    for (MappingSlot& slot : gSlots) {
        slot.handlers.fetch_add(1);
        const uintptr_t start = slot.start.load();
        bool covered = false;
        if (start > kClaimed && address - start < slot.length.load()) {
            // Lost before the pages change: whoever meets the zero pages also finds the flag.
            slot.lost.store(true);
            int state = kUncovered;
            if (slot.cover.compare_exchange_strong(state, kCovering)) {
                const bool done = CoverWithImage(slot, start, slot.length.load(), slot.protection.load());
                state = done ? kCovered : kCoverFailed;
                slot.cover.store(state);
            } else {
                // Yield: the thread covering it may be of lower priority on this core.
                while (state == kCovering) {
                    sched_yield();
                    state = slot.cover.load();
                }
            }
            covered = state == kCovered;
        }
        slot.handlers.fetch_sub(1);
        if (covered) return true;
    }
    return false;
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    // Only a fault has an address worth looking at; a SIGBUS another process sent has none.
    const bool fault = info != nullptr && info->si_code > 0;
    if (fault && CoverFault(reinterpret_cast<uintptr_t>(info->si_addr))) return;

    const struct sigaction& previous = gPreviousHandler;
    if ((previous.sa_flags & SA_SIGINFO) != 0) {
        if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN && !fault) return;
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        // End the process as it would have ended without us: a fault repeats when this
        // returns, a sent signal is sent again; either now meets the default action.
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(SIGBUS, &standard, nullptr);
        if (!fault) raise(SIGBUS);
        return;
    }
    previous.sa_handler(signal);
}

// The handler must stay where it is for the rest of the process, even after the host unloads
// the bundle that holds it: the process's SIGBUS handler (ours, or a later one that chains to
// ours) would otherwise point into code that is gone. A module that is not a loaded library
// (a test program) cannot be unloaded anyway, and this then does nothing.
void KeepThisModuleLoaded() noexcept {
    Dl_info module{};
    if (dladdr(reinterpret_cast<void*>(&OnBusError), &module) != 0 && module.dli_fname != nullptr) {
        (void)dlopen(module.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

bool InstallHandlerOnce() noexcept {
    static std::once_flag once;
    static bool installed = false;
    std::call_once(once, [] {
        // The previous handler is read first so that it is in place before ours can run.
        if (sigaction(SIGBUS, nullptr, &gPreviousHandler) != 0) return;
        struct sigaction ours {};
        ours.sa_sigaction = OnBusError;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
        sigemptyset(&ours.sa_mask);
        struct sigaction replaced {};
        if (sigaction(SIGBUS, &ours, &replaced) != 0) return;
        if (replaced.sa_sigaction != gPreviousHandler.sa_sigaction ||
            replaced.sa_flags != gPreviousHandler.sa_flags) {
            gPreviousHandler = replaced;  // another thread installed one in between
        }
        KeepThisModuleLoaded();
        installed = true;
    });
    return installed;
}

int ClaimSlot() noexcept {
    for (int index = 0; index < CKelvoSharedMapping::kCapacity; ++index) {
        uintptr_t expected = 0;
        if (gSlots[index].start.compare_exchange_strong(expected, kClaimed)) return index;
    }
    return -1;
}

size_t WholePages(size_t length) noexcept {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t size = page > 0 ? size_t(page) : 4096;
    return (length + size - 1) / size * size;
}

}  // namespace

// User-interface thread.
int CKelvoSharedMapping::Map(int descriptor, size_t length, int protection) noexcept {
    Unmap();
    if (descriptor < 0 || length == 0 || !InstallHandlerOnce()) return 1;
    const int slot = ClaimSlot();
    if (slot < 0) return 1;
    void* address = mmap(nullptr, length, protection, MAP_SHARED, descriptor, 0);
    MappingSlot& entry = gSlots[slot];
    if (address == MAP_FAILED) {
        entry.start.store(0);
        return 1;
    }
    entry.length.store(WholePages(length));
    entry.protection.store(protection);
    entry.lost.store(false);
    entry.cover.store(kUncovered);
    entry.imageLength.store(0);
    entry.start.store(reinterpret_cast<uintptr_t>(address));  // from here the handler covers it
    mAddress = address;
    mLength = length;
    mSlot = slot;
    return 0;
}

// User-interface thread.
int CKelvoSharedMapping::Protect(int protection) noexcept {
    if (mSlot < 0) return 1;
    gSlots[mSlot].protection.store(protection);
    return mprotect(mAddress, mLength, protection) == 0 ? 0 : 1;
}

void CKelvoSharedMapping::Leave() noexcept {
    if (mSlot < 0) return;
    MappingSlot& entry = gSlots[mSlot];
    entry.start.store(0);
    // A handler that found the entry before it was cleared finishes with it first; one that
    // looks now finds it free. Only then may the pages go and the address be reused.
    while (entry.handlers.load() != 0) sched_yield();
    mSlot = -1;
}

// User-interface thread.
void CKelvoSharedMapping::Unmap() noexcept {
    if (mAddress == nullptr) return;
    Leave();
    munmap(mAddress, mLength);
    mAddress = nullptr;
    mLength = 0;
}

// User-interface thread.
void CKelvoSharedMapping::Abandon() noexcept {
    Leave();
    mAddress = nullptr;
    mLength = 0;
}

// Any thread.
bool CKelvoSharedMapping::IsLost() const noexcept {
    return mSlot >= 0 && gSlots[mSlot].lost.load(std::memory_order_acquire);
}

// Any thread.
void CKelvoSharedMapping::MarkLost() noexcept {
    if (mSlot >= 0) gSlots[mSlot].lost.store(true);
}

// Any thread, one at a time.
void CKelvoSharedMapping::KeepImage(const void* bytes, size_t length) noexcept {
    if (mSlot < 0) return;
    MappingSlot& entry = gSlots[mSlot];
    if (length > kImageCapacity) length = kImageCapacity;
    const uint32_t version = entry.imageVersion.load(std::memory_order_relaxed);
    entry.imageVersion.store(version + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) __atomic_store_n(&entry.image[i], from[i], __ATOMIC_RELAXED);
    entry.imageLength.store(length, std::memory_order_relaxed);
    entry.imageVersion.store(version + 2, std::memory_order_release);
}
