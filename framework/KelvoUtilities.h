#pragma once

#include <atomic>
#include <string>

// 1 while no allocation has failed since the last memory check; KelvoNewHandler clears it.
// A plain flag in meaning (a lost update costs at most one alert more or less); atomic only so
// that threads may touch it without a data race.
extern std::atomic<unsigned char> gKelvoMemoryOk;

// The process-wide allocation-failure handler: shows "Fatal Error" / "Not enough memory for
// this operation" once while gKelvoMemoryOk is 1, clears the flag, and lets the allocation
// fail (throws std::bad_alloc; never asks the allocator to retry). Any thread.
void KelvoNewHandler();

// Installs KelvoNewHandler as the new-handler and sets gKelvoMemoryOk to 1.
void KelvoInstallNewHandler();

// The memory check that ends an operation which must survive a shortage: true when memory ran
// out since the last check (the flag read 0). Always sets gKelvoMemoryOk back to 1.
bool KelvoMemoryRanOut();

// Diagnostic traces; they do nothing in the product. Any thread. The text form allocates
// nothing, for the MIDI receive thread.
void KelvoTrace(const char* format, ...);
void KelvoTraceString(const std::string& text);

// Blocks the calling thread for milliseconds x 60 / 1000 ticks of 1/60 s (rounded down, in
// unsigned 32-bit arithmetic): 0 to 16 ms return at once.
void KelvoDelay(unsigned milliseconds);
