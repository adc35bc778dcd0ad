// Test programs linked with this file run without a MIDI service: their RtMidi clients look
// for a JACK server of a name nobody runs and never start one.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

struct NoMidiService {
    NoMidiService() {
        char name[64];
        std::snprintf(name, sizeof name, "kelvo-no-such-server-%d", int(getpid()));
        setenv("JACK_DEFAULT_SERVER", name, 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
    }
};

const NoMidiService gNoMidiService;

}  // namespace

// RtMidi 5.0.0's JACK output object makes a new ring buffer each time it tries to reach a
// server that is not there (at every getPortCount) and frees only the last one: a leak of the
// library, not ours, that only a machine without a MIDI service sees.
extern "C" const char* __lsan_default_suppressions() { return "leak:jack_ringbuffer_create\n"; }
