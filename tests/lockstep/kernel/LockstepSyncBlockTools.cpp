/*
 * Builds test data for the shared sync block: a writer on mapped memory, filled records, private
 * object names and state chunks. A private name must be set before a writer is constructed,
 * because that constructor opens the memory at once.
 */
#include "lockstep/kernel/LockstepSyncBlockTools.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

namespace {
std::atomic<int> gNameCount{0};
}

CTestSyncBlockWriter::CTestSyncBlockWriter() {
    mMemory.Open(uint32_t(SharedSyncBlock::kSize));
    mMemory.Map();
    mChannel.Attach(mMemory);
}

void CTestSyncBlockWriter::Zero() {
    const uint8_t zeros[SharedSyncBlock::kSize] = {};
    WriteBytes(zeros);
}

SharedSyncBlock TestSyncBlock(int32_t delay, int32_t userOffset, uint8_t latencyMode,
                              uint8_t model, uint8_t slot) {
    SharedSyncBlock block;
    block.filled = true;
    block.userOffset = userOffset;
    block.latencyMode = latencyMode;
    block.currentSlot = slot;
    // With slot 0 and delay 1000 the delays end as 1000, 30001, 30002; a slot of 3 or more leaves
    // all three fillers.
    for (int s = 0; s < 3; ++s) {
        block.slotDelay[s] = 30000 + s;
        block.slotModel[s] = uint8_t(8 + s);
    }
    if (slot < 3) {
        block.slotDelay[slot] = delay;
        block.slotModel[slot] = model;
    }
    return block;
}

// The process id separates test processes running in parallel, the counter the names within one
// process.
CPrivateSyncBlockName::CPrivateSyncBlockName()
    : mName("/kelvo-lockstep-test-" + std::to_string(getpid()) + "-" +
            std::to_string(gNameCount.fetch_add(1))) {
    CKelvoSharedMemory::SetObjectNameForTesting(mName);
}

CPrivateSyncBlockName::~CPrivateSyncBlockName() {
    shm_unlink(mName.c_str());
    shm_unlink((mName + ".seq").c_str());
}

std::vector<uint8_t> LockstepChunk(int32_t directMode, int32_t bypassMode) {
    std::vector<uint8_t> chunk;
    // Appends the low byte first, so put(2, 2) adds 02 00.
    auto put = [&chunk](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) chunk.push_back(uint8_t(value >> (8 * i)));
    };
    const char marker[] = "y38d10OP";
    // Stops before the string's terminating zero.
    chunk.insert(chunk.end(), marker, marker + 8);
    put(2, 2);
    put(0, 2);
    put(uint32_t(directMode), 4);
    put(1, 2);
    put(uint32_t(bypassMode), 4);
    put(0, 2);
    chunk.insert(chunk.end(), marker, marker + 8);
    return chunk;
}
