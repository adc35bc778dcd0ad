#pragma once

#include <cstdint>

// The platform's wait in ticks of 1/60 second.

constexpr uint32_t kOSTicksPerSecond = 60;

// Blocks the calling thread for ticks/60 s; 0 returns at once. Any thread but the audio thread.
void OSDelay(uint32_t ticks);

// Replaces the wait itself (a test counts the ticks asked for instead of sleeping); null
// restores the real wait. Returns the waiter it replaces. Install before the waiting starts.
using OSTickWaiter = void (*)(uint32_t ticks);
OSTickWaiter OSSetTickWaiter(OSTickWaiter waiter);
