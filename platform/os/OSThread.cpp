#include "os/OSThread.h"

#include <atomic>
#include <thread>

namespace {
// Static initialisation of this library runs on the process's first thread, which is the
// host's user-interface thread unless the host names another one.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
static_assert(std::atomic<std::thread::id>::is_always_lock_free,
              "the audio thread asks without a lock");
}  // namespace

bool OSIsMainThread() {
    return std::this_thread::get_id() == gMainThread.load(std::memory_order_relaxed);
}

void OSSetMainThread() { gMainThread.store(std::this_thread::get_id(), std::memory_order_relaxed); }
