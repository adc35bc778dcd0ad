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

