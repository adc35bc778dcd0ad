/*
 * Replaces the program's global operator new and delete with versions built on malloc and free,
 * and counts the allocations made while an AudioThreadScope lives on the calling thread. The mark
 * is kept per thread but the count is shared by the whole program, so other threads may allocate
 * meanwhile without adding to it. The count is never reset, so a check compares two readings.
 */
#include "AudioThreadAllocationGuard.h"

#include <cstdlib>
#include <new>

namespace {

thread_local bool tAudioThread = false;
std::atomic<int> gAudioAllocations{0};

void* Allocate(std::size_t size) {
    if (tAudioThread) gAudioAllocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a zero-byte request asks
    // for one byte.
    void* block = std::malloc(size ? size : 1);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}

void* AllocateNoThrow(std::size_t size) noexcept {
    if (tAudioThread) gAudioAllocations.fetch_add(1, std::memory_order_relaxed);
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

namespace DeckhandTest {

AudioThreadScope::AudioThreadScope() { tAudioThread = true; }
AudioThreadScope::~AudioThreadScope() { tAudioThread = false; }
int AudioThreadAllocations() { return gAudioAllocations.load(); }

}  // namespace DeckhandTest
