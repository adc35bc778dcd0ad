// RtMidi 5.0.0's JACK output object makes a new ring buffer each time it tries to reach a
// server that is not there (at every getPortCount) and frees only the last one: a leak of the
// library, not ours, that only a machine without a MIDI service sees. A program has one set of
// default suppressions, so only the kernel's own test programs (which link no toolkit) add it.
extern "C" const char* __lsan_default_suppressions() { return "leak:jack_ringbuffer_create\n"; }
