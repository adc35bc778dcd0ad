#pragma once

#include <cstdint>

class CKitHost;

// The host's MIDI interface, as the kit hands it to a process's MIDI node and its
// host-transport watcher.
class CHostMidiInterface {
public:
    explicit CHostMidiInterface(CKitHost* host) : mHost(host) {}

    // The interface's version; 0 without a host. Any thread.
    int32_t GetVersion() const noexcept;
    CKitHost* GetHost() const noexcept { return mHost; }

private:
    CKitHost* mHost;
};
