/*
 * Waits by calling the installed waiter when there is one, else by sleeping the thread.
 */
#include "os/OSDelay.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {
std::atomic<OSTickWaiter> gTickWaiter{nullptr};
}

void OSDelay(uint32_t ticks) {
    if (ticks == 0) return;
    if (OSTickWaiter waiter = gTickWaiter.load(std::memory_order_acquire)) {
        waiter(ticks);
        return;
    }
    using Tick = std::chrono::duration<int64_t, std::ratio<1, kOSTicksPerSecond>>;
    // A Tick is 1/60 s, so 30 ticks sleep at least half a second.
    std::this_thread::sleep_for(Tick(ticks));
}

OSTickWaiter OSSetTickWaiter(OSTickWaiter waiter) {
    return gTickWaiter.exchange(waiter, std::memory_order_acq_rel);
}
