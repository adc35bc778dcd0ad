#pragma once

// Counts every allocation made while the calling thread is marked as the audio thread. A
// test program that includes AudioThreadAllocationGuard.cpp replaces the global operator new
// with one that counts; nothing else changes.

#include <atomic>

namespace DeckhandTest {

// Marks the current thread as the audio thread while it lives.
class AudioThreadScope {
public:
    AudioThreadScope();
    ~AudioThreadScope();
    AudioThreadScope(const AudioThreadScope&) = delete;
    AudioThreadScope& operator=(const AudioThreadScope&) = delete;
};

// Allocations made on a marked thread since the program started.
int AudioThreadAllocations();

}  // namespace DeckhandTest
