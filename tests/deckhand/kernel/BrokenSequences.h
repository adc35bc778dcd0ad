#pragma once

// Broken messages from the unit, as a flaky MIDI link gives them (a cable pulled, an interface
// dropping bytes in the middle of a message), with what the kernel must make of each. The
// parser tests feed them straight in; the JACK tests send them from the unit's side of a real
// port, where RtMidi joins a system-exclusive message without its F7 to the next event.

#include <string>
#include <vector>

#include "DeckhandKernelTestSupport.h"

namespace DeckhandTest {

struct BrokenSequence {
    const char* name;
    std::vector<Bytes> sent;  // by the unit, one MIDI event each
    // What the kernel makes of them, from PrepareForBrokenSequence's state:
    int delay;                        // slot 0's delay, in the kernel and in the settings
    int armMask;                      // bank 2's arm byte
    int pings;                        // pings counted
    std::vector<KelvoMessage> posts;  // to the editor, in order
    bool published;                   // the block rewritten, carrying the delay
    std::vector<Bytes> answers;       // sent back to the unit, in order
};

std::vector<BrokenSequence> BrokenSequences();

// An initialised kernel: slot 0 current with model 3 and delay 0, nothing armed; the queue
// is drained and the block zeroed.
void PrepareForBrokenSequence(KernelRig& rig, BlockReader& block);

// What differs from the case's expectations, one line each; empty when everything holds.
// answers: what the unit received from the kernel.
std::string CheckBrokenSequence(const BrokenSequence& sequence, KernelRig& rig,
                                BlockReader& block, const std::vector<Bytes>& answers);

// The case's events as one delivery, as RtMidi on JACK hands them over.
Bytes Joined(const std::vector<Bytes>& events);

}  // namespace DeckhandTest
