#pragma once

#include <cstdint>

// How the host behaves, as the kit inside a bundle sees it. The host implements this and
// hands it to NewMachOPlugIn; the kit's process group keeps it until CloseMachOPlugIn. The
// interface crosses the bundle boundary, so it is pure virtual and carries only plain types.
class CKitHost {
public:
    virtual ~CKitHost() = default;

    // Any thread, the audio thread included: lock-free, no system call.
    virtual int32_t GetSampleRate() const noexcept = 0;          // samples per second; may be 0
    virtual bool HasProcessingContext() const noexcept = 0;      // false: no processing context
    virtual int32_t GetContextBlockSize() const noexcept = 0;    // frames; may be 0
    virtual int32_t GetMidiInterfaceVersion() const noexcept = 0;
    virtual bool IsTransportPlaying() const noexcept = 0;

    // User-interface thread: a plug-in's MIDI node and the watchers of the host transport.
    virtual int32_t SetUpMidiNode(const char* name) noexcept = 0;  // 0, or a negative error
    virtual void TearDownMidiNode() noexcept = 0;
    virtual void TransportWatcherAttached() noexcept = 0;
    virtual void TransportWatcherDetached() noexcept = 0;
};
