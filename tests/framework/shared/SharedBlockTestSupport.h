#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>

#include "CKelvoSharedMemory.h"
#include "SharedSyncBlock.h"

namespace KelvoSharedTest {

using Bytes = std::array<uint8_t, SharedSyncBlock::kSize>;

// Gives a test its own object names, "/kelvo-test-<pid>-<n>" and the same + ".seq", and
// removes both before and after, so that no test ever touches a running session's block.
// Forked children inherit the name with the rest of the process.
class CPrivateBlockName {
public:
    CPrivateBlockName() {
        static int counter = 0;
        mName = "/kelvo-test-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        CKelvoSharedMemory::SetObjectNameForTesting(mName);
        Unlink();
    }
    ~CPrivateBlockName() { Unlink(); }
    CPrivateBlockName(const CPrivateBlockName&) = delete;
    CPrivateBlockName& operator=(const CPrivateBlockName&) = delete;

    const std::string& Block() const { return mName; }
    std::string Sequence() const { return mName + ".seq"; }

private:
    void Unlink() const {
        shm_unlink(mName.c_str());
        shm_unlink(Sequence().c_str());
    }
    std::string mName;
};

// Slot 0 on a machine of model 4 with a delay of 1200 samples, the user offset -100, direct
// latency mode; slot 2 holds a delay past the latency limit.
inline SharedSyncBlock TapeMachineRecord() {
    SharedSyncBlock record;
    record.userOffset = -100;
    record.slotDelay[0] = 1200;
    record.slotDelay[1] = 0;
    record.slotDelay[2] = 35000;
    record.latencyMode = kLatencyModeDirect;
    record.slotModel[0] = 4;
    record.slotModel[1] = 0;
    record.slotModel[2] = 10;
    record.currentSlot = 0;
    return record;
}

inline Bytes TapeMachineBytes() {
    return {'y',  '3',  '4',  'd',  0x9C, 0xFF, 0xFF, 0xFF, 0xB0, 0x04, 0x00, 0x00, 0x00,
            0x00, 0x00, 0x00, 0xB8, 0x88, 0x00, 0x00, 0x01, 0x04, 0x00, 0x0A, 0x00};
}

// Two valid records that differ in every byte after the marker, so that any mixture of the
// two is told from both.
inline Bytes RecordBytes(const SharedSyncBlock& record) {
    Bytes bytes{};
    record.Encode(bytes.data());
    return bytes;
}

inline SharedSyncBlock AlternateRecord(bool second) {
    SharedSyncBlock record;
    record.userOffset = second ? -0x1E2D3C4B : 0x11223344;
    record.slotDelay[0] = second ? 0x5A6B7C0D : 0x01020304;
    record.slotDelay[1] = second ? -0x2F3E4D5C : 0x05060708;
    record.slotDelay[2] = second ? 0x7E6D5C4B : 0x090A0B0C;
    record.latencyMode = second ? 2 : 1;
    record.slotModel[0] = second ? 10 : 1;
    record.slotModel[1] = second ? 9 : 2;
    record.slotModel[2] = second ? 8 : 3;
    record.currentSlot = second ? 2 : 0;
    return record;
}

// The ways another process cuts our objects short: emptied, the next access faults; cut to
// 10 bytes, the mapped page stays and only a look at the size finds it.
struct ObjectCut {
    const char* name;
    bool sequence;  // the ".seq" companion, else the block
    off_t size;
};
inline constexpr ObjectCut kObjectCuts[] = {
    {"block emptied", false, 0},
    {"block cut to 10 bytes", false, 10},
    {"sequence object emptied", true, 0},
    {"sequence object cut to 10 bytes", true, 10},
};

// Truncates the named object from a child process, as another program of our user would.
// The child leaves by the system call itself: a sanitizer's exit checks would report the
// parent's threads, which the child only inherited the records of.
inline void TruncateFromAnotherProcess(const std::string& name, off_t size) {
    const pid_t child = fork();
    if (child == 0) {
        const int descriptor = shm_open(name.c_str(), O_RDWR, 0);
        syscall(SYS_exit_group, descriptor >= 0 && ftruncate(descriptor, size) == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace KelvoSharedTest
