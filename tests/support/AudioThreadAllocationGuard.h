#pragma once

// Counts every allocation made while the calling thread is marked as the audio thread. A
// test program that compiles AudioThreadAllocationGuard.cpp in (it is not part of the shared
// test library) counts them: in a plain build by replacing the global operator new, in a
// sanitizer build, whose runtime owns operator new, through the runtime's allocator hook.

namespace KelvoTest {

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

}  // namespace KelvoTest
