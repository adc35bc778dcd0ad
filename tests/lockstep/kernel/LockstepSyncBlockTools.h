#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CKelvoSharedMemory.h"
#include "CKelvoSyncBlockChannel.h"
#include "SharedSyncBlock.h"

// Deckhand's side of the block: writes whole records through the torn-read guard.
class CTestSyncBlockWriter {
public:
    CTestSyncBlockWriter();
    void Write(const SharedSyncBlock& block) { mChannel.WriteWholeRecord(block); }
    void WriteBytes(const uint8_t bytes[SharedSyncBlock::kSize]) { mChannel.WriteWholeBytes(bytes); }
    void Zero();
    CKelvoSyncBlockChannel& Channel() { return mChannel; }

private:
    CKelvoSharedMemory mMemory;
    CKelvoSyncBlockChannel mChannel;
};

// A filled block whose current slot carries `delay` (samples at 44.1 kHz) and `model`; the
// other slots carry different values so that a wrong pick shows.
SharedSyncBlock TestSyncBlock(int32_t delay, int32_t userOffset = 0, uint8_t latencyMode = 0,
                              uint8_t model = 4, uint8_t slot = 0);

// Gives this test process block names of its own and removes them afterwards, so that no
// test touches a running session's "/KelvoSharedMemory" or another test's block.
class CPrivateSyncBlockName {
public:
    CPrivateSyncBlockName();
    ~CPrivateSyncBlockName();
    const std::string& Name() const { return mName; }

private:
    std::string mName;
};

// Lockstep's 32-byte state chunk with the two entries.
std::vector<uint8_t> LockstepChunk(int32_t directMode, int32_t bypassMode);
