/*
 * Backs the simulated host's calls with atomic values and counters.
 */
#include "sdk/host/CKitHostBehaviour.h"

void CKitHostBehaviour::SetBlockSize(int32_t frames) noexcept {
    // Size first: a reader that sees the context appear then reads this size or a later one.
    mBlockSize.store(frames);
    mHasContext.store(true);
}

int32_t CKitHostBehaviour::SetUpMidiNode(const char*) noexcept {
    const int32_t result = mMidiNodeResult.load();
    if (result == 0) {
        mNodesSetUp.fetch_add(1);
    }
    return result;
}

void CKitHostBehaviour::TearDownMidiNode() noexcept { mNodesTornDown.fetch_add(1); }

void CKitHostBehaviour::TransportWatcherAttached() noexcept { mWatchers.fetch_add(1); }

void CKitHostBehaviour::TransportWatcherDetached() noexcept { mWatchers.fetch_sub(1); }
