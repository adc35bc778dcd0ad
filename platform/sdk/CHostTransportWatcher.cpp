/*
 * Answers the host transport question for a process and tells the host when a watcher comes and
 * goes. A query runs from the watcher through the MIDI interface to the host, and a null link on
 * the way ends it with an error. The interface is borrowed and must outlive the watcher, whose
 * destructor still reads it.
 */
#include "sdk/CHostTransportWatcher.h"

#include "sdk/CHostMidiInterface.h"
#include "sdk/CKitHost.h"
#include "sdk/KitTypes.h"

namespace {
// The oldest host MIDI interface that reports the transport.
constexpr int32_t kTransportMidiInterfaceVersion = 2;
}  // namespace

int32_t CHostMidiInterface::GetVersion() const noexcept {
    return mHost ? mHost->GetMidiInterfaceVersion() : 0;
}

CHostTransportWatcher::CHostTransportWatcher(CHostMidiInterface* midiInterface)
    : mMidiInterface(midiInterface) {
    if (mMidiInterface && mMidiInterface->GetHost()) {
        mMidiInterface->GetHost()->TransportWatcherAttached();
    }
}

CHostTransportWatcher::~CHostTransportWatcher() {
    if (mMidiInterface && mMidiInterface->GetHost()) {
        mMidiInterface->GetHost()->TransportWatcherDetached();
    }
}

int32_t CHostTransportWatcher::IsPlaying(bool* playing) const noexcept {
    bool answer = false;
    int32_t result = kKitErrGeneral;
    CKitHost* host = mMidiInterface ? mMidiInterface->GetHost() : nullptr;
    if (host) {
        if (host->GetMidiInterfaceVersion() < kTransportMidiInterfaceVersion) {
            result = kKitErrOldMidiInterface;
        } else {
            answer = host->IsTransportPlaying();
            result = kKitNoError;
        }
    }
    // Written on errors too, so the caller's old value never survives; a null pointer asks for the
    // result code alone.
    if (playing) {
        *playing = answer;
    }
    return result;
}
