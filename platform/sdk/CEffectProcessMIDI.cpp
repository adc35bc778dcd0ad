/*
 * Adds a MIDI node to an effect process and keeps the node's source ID in a chunk of its own.
 * Setting up goes through the host taken from the process group; connecting is refused until that
 * has succeeded, and tearing down also drops the connection. Connecting and disconnecting change
 * only the stored ID and do not call the host.
 */
#include "sdk/CEffectProcessMIDI.h"

#include <cstring>

#include "sdk/CEffectGroup.h"
#include "sdk/CKitHost.h"

// The kit's 'midi' chunk: the node's connection, one source ID (u32, machine byte order).
namespace {
constexpr int32_t kMidiChunkSize = kKitChunkHeaderSize + 4;

CKitHost* HostOf(CEffectGroup* group) { return group ? group->GetHost() : nullptr; }
}  // namespace

// The process group must already be known here, because the interface takes its host once, at
// construction.
CEffectProcessMIDI::CEffectProcessMIDI() : mMidiInterface(HostOf(GetProcessGroup())) {
    DefineChunk(kKitMidiChunkId, "MIDI", kKitChunkAttribute);
}

CEffectProcessMIDI::~CEffectProcessMIDI() = default;

int32_t CEffectProcessMIDI::GetChunkSize(OSType chunkId, int32_t* size) {
    if (chunkId != kKitMidiChunkId) {
        return CEffectProcess::GetChunkSize(chunkId, size);
    }
    *size = kMidiChunkSize;
    return kKitNoError;
}

int32_t CEffectProcessMIDI::GetChunk(OSType chunkId, KitChunk* chunk) {
    if (chunkId != kKitMidiChunkId) {
        return CEffectProcess::GetChunk(chunkId, chunk);
    }
    std::memcpy(chunk->Data(), &mConnection, sizeof mConnection);
    chunk->mSize = kMidiChunkSize;
    return kKitNoError;
}

int32_t CEffectProcessMIDI::SetChunk(OSType chunkId, KitChunk* chunk) {
    if (chunkId != kKitMidiChunkId) {
        return CEffectProcess::SetChunk(chunkId, chunk);
    }
    // Only a chunk that is too short is refused; bytes beyond the ID are ignored.
    if (chunk->mSize < kMidiChunkSize) {
        return kKitErrBadChunk;
    }
    std::memcpy(&mConnection, chunk->Data(), sizeof mConnection);
    return kKitNoError;
}

int32_t CEffectProcessMIDI::SetUpMidiNode() {
    if (mMidiNodeSetUp) {
        return kKitNoError;
    }
    CKitHost* host = mMidiInterface.GetHost();
    if (!host) {
        return kKitErrGeneral;
    }
    CEffectGroup* group = GetProcessGroup();
    const int32_t result = host->SetUpMidiNode(group ? group->GetPlugInName().c_str() : "");
    // Set only on success, so after a host error a later call tries again, while a repeated call
    // after success does not reach the host.
    mMidiNodeSetUp = result == kKitNoError;
    return result;
}

void CEffectProcessMIDI::TearDownMidiNode() {
    if (!mMidiNodeSetUp) {
        return;
    }
    // State is reset before the host is called, so a nested or repeated teardown returns at the
    // check above.
    mMidiNodeSetUp = false;
    mConnection = 0;
    if (CKitHost* host = mMidiInterface.GetHost()) {
        host->TearDownMidiNode();
    }
}

int32_t CEffectProcessMIDI::ConnectMidiNode(OSType sourceId) {
    if (!mMidiNodeSetUp) {
        return kKitErrGeneral;
    }
    mConnection = sourceId;
    return kKitNoError;
}

void CEffectProcessMIDI::DisconnectMidiNode() { mConnection = 0; }
