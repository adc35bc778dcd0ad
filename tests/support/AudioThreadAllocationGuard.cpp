/*
 * Counts the heap allocations made by threads that are marked as audio threads. The mark is a
 * thread-local flag, so allocations that other threads make at the same time are left out. The
 * total is one atomic shared by the whole program and never goes back to zero, so a test compares
 * readings taken before and after its work. Both build variants end in Count.
 */
#include "support/AudioThreadAllocationGuard.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KELVO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KELVO_TEST_SANITIZED 1
#endif
#endif

namespace {

thread_local bool tAudioThread = false;
std::atomic<int> gAudioAllocations{0};

// Runs inside each allocation, so it must not allocate itself: on a marked thread that would call
// it again without end.
void Count() {
    if (tAudioThread) gAudioAllocations.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

#ifdef KELVO_TEST_SANITIZED
#include <sanitizer/allocator_interface.h>

namespace {
void CountAllocation(const volatile void*, size_t) { Count(); }
void IgnoreRelease(const volatile void*) {}
[[maybe_unused]] const int kHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreRelease);
}  // namespace
#else
namespace {

void* Allocate(std::size_t size) {
    Count();
    // malloc(0) may return null, which would look like a failure here, while operator new must
    // return a non-null pointer for size 0. One byte avoids that.
    void* block = std::malloc(size ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* AllocateNoThrow(std::size_t size) noexcept {
    Count();
    return std::malloc(size ? size : 1);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateNoThrow(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
#endif

namespace KelvoTest {

AudioThreadScope::AudioThreadScope() { tAudioThread = true; }
AudioThreadScope::~AudioThreadScope() { tAudioThread = false; }
int AudioThreadAllocations() { return gAudioAllocations.load(); }

}  // namespace KelvoTest
