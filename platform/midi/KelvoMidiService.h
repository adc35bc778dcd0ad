#pragma once

#include <RtMidi.h>

#include <string>
#include <vector>

// The MIDI service of this machine: the API that every RtMidiIn and RtMidiOut in the project
// is created with. On the target platform this is RtMidi's own default (CoreMIDI). On a
// Linux machine RtMidi's default tries ALSA first and throws when the kernel has no sound
// support, so the service is named here instead: ALSA only where its sequencer device exists,
// else JACK.

// The chosen API. Worked out once, on first use; afterwards only a load. Any thread.
RtMidi::Api KelvoMidiApi();

// The choice itself, for a given list of compiled APIs (in RtMidi's order of preference) and
// whether the ALSA sequencer device is present: the first API of the list that can serve.
// RTMIDI_DUMMY is taken only when nothing else can serve; UNSPECIFIED when not even that is
// compiled (RtMidi then searches by itself, and fails cleanly where nothing works).
RtMidi::Api KelvoMidiChooseApi(const std::vector<RtMidi::Api>& compiledApis,
                               bool haveAlsaSequencer);

// A MIDI client name for our own tools and tests: base, a space and this process's id. JACK 2
// names a client's notification socket after the client's name and the user, not the server,
// so two processes that open clients of one name at the same moment, even on two servers, can
// take each other's socket. (The plug-ins' client names are fixed; these are ours to choose.)
std::string KelvoMidiClientName(const std::string& base);

// The device that ALSA's sequencer needs: ALSA is chosen only where it exists and this
// process may read and write it.
inline constexpr const char* kKelvoAlsaSequencerDevice = "/dev/snd/seq";

// How long the JACK process thread is given, after the ports are closed, before the RtMidi
// objects may be deleted (milliseconds).
inline constexpr unsigned kKelvoMidiSettleMs = 20;

// Deletes RtMidi objects the one safe way: RtMidi 5.0.0 on JACK can crash when an object is
// destroyed while its port is open, or straight after the port closed while the JACK process
// thread still runs a cycle on it. So: close the ports, wait kKelvoMidiSettleMs, then delete.
// Either pointer may be null; nothing is thrown. Blocks for the settle time when there was an
// object to delete, so it is called from the thread that owns the objects (user-interface
// thread, or the thread that destroys the owner), never from the audio thread or from inside
// an RtMidi callback.
void KelvoMidiSettleBeforeDelete(RtMidiIn* input, RtMidiOut* output) noexcept;
