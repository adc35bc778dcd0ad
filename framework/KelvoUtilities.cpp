#include "KelvoUtilities.h"

#include <cstdio>
#include <new>

#include "CKelvoAlert.h"
#include "os/OSDelay.h"

std::atomic<unsigned char> gKelvoMemoryOk{1};

void KelvoNewHandler() {
    // The flag drops before the alert is built, so an allocation that fails while the alert
    // itself is being shown finds it cleared and shows no second one.
    if (gKelvoMemoryOk.exchange(0, std::memory_order_relaxed) == 1) {
        try {
            CKelvoAlert(0, "Not enough memory for this operation", "Fatal Error").show();
        } catch (...) {
            std::fputs("Fatal Error: Not enough memory for this operation\n", stderr);
        }
    }
    throw std::bad_alloc();
}

void KelvoInstallNewHandler() {
    std::set_new_handler(KelvoNewHandler);
    gKelvoMemoryOk.store(1, std::memory_order_relaxed);
}

bool KelvoMemoryRanOut() {
    return gKelvoMemoryOk.exchange(1, std::memory_order_relaxed) == 0;
}

void KelvoTrace(const char* format, ...) {}

void KelvoTraceString(const std::string& text) {}

void KelvoDelay(unsigned milliseconds) {
    // Unsigned 32-bit arithmetic, rounded down: 0 to 16 ms wait no tick.
    uint32_t ticks = uint32_t(milliseconds) * 60u / 1000u;
    if (ticks == 0) return;
    OSDelay(ticks);
}
