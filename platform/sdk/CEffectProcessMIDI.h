#pragma once

#include <cstdint>

#include "sdk/CEffectProcess.h"
#include "sdk/CHostMidiInterface.h"

// An effect process with a MIDI node on the host's MIDI interface. Registers the kit's own
// 'midi' chunk (the node's connection). User-interface thread.
class CEffectProcessMIDI : public virtual CEffectProcess {
public:
    CEffectProcessMIDI();
    ~CEffectProcessMIDI() override;  // does not tear the node down: the owner does

    // 'midi' here, every other ID to CEffectProcess.
    int32_t GetChunkSize(OSType chunkId, int32_t* size) override;
    int32_t GetChunk(OSType chunkId, KitChunk* chunk) override;
    int32_t SetChunk(OSType chunkId, KitChunk* chunk) override;

    // The MIDI node. SetUpMidiNode: 0 when the host gave the node (set up afterwards), else
    // the host's error; set up already: 0. TearDownMidiNode: only while set up.
    virtual int32_t SetUpMidiNode();
    virtual void TearDownMidiNode();
    // The node's connection to a source of the host (0: none); 0, or kKitErrGeneral while
    // the node is not set up.
    virtual int32_t ConnectMidiNode(OSType sourceId);
    virtual void DisconnectMidiNode();

    bool IsMidiNodeSetUp() const { return mMidiNodeSetUp; }
    OSType GetMidiNodeConnection() const { return mConnection; }
    CHostMidiInterface* GetHostMidiInterface() { return &mMidiInterface; }

private:
    CHostMidiInterface mMidiInterface;
    bool mMidiNodeSetUp = false;
    OSType mConnection = 0;
};
