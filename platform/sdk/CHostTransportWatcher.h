#pragma once

#include <cstdint>

class CHostMidiInterface;

// Answers whether the host transport is playing. Built on the host MIDI interface of a
// process whose MIDI node is set up; construction and deletion on the user-interface thread.
class CHostTransportWatcher {
public:
    explicit CHostTransportWatcher(CHostMidiInterface* midiInterface);
    ~CHostTransportWatcher();
    CHostTransportWatcher(const CHostTransportWatcher&) = delete;
    CHostTransportWatcher& operator=(const CHostTransportWatcher&) = delete;

    // Audio thread (any thread): one lock-free query. 0 and *playing; kKitErrOldMidiInterface
    // when the host's MIDI interface is older than version 2, kKitErrGeneral without a host;
    // on an error *playing is false.
    int32_t IsPlaying(bool* playing) const noexcept;

private:
    CHostMidiInterface* mMidiInterface;
};
