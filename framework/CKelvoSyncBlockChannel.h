#pragma once

#include <cstddef>
#include <cstdint>

#include "SharedSyncBlock.h"

class CKelvoSharedMemory;

// Keeps every reader of the shared block from acting on a half-written or mixed record,
// without changing the 25-byte block. A second small named object beside it (the block's
// name + ".seq", owner-only) holds a sequence count and a process-shared robust mutex that
// serialises all writers in all processes. A writer takes the mutex, makes the count odd,
// writes the 25 bytes, makes it even again and releases. A reader copies the 25 bytes between
// two reads of the count and uses the copy only when both are equal and even; it never waits
// and never takes the mutex. A writer that died holding the mutex does not block the next one:
// the next writer takes the mutex over, rewrites the whole block and leaves the count even.
//
// A channel bound to a block mapped read-only (Lockstep) is a reader only and maps the
// sequence object read-only too; it needs write access to that object only when it is the
// first to create it, to set up the mutex.
class CKelvoSyncBlockChannel {
public:
    CKelvoSyncBlockChannel() = default;
    ~CKelvoSyncBlockChannel() { Close(); }
    CKelvoSyncBlockChannel(const CKelvoSyncBlockChannel&) = delete;
    CKelvoSyncBlockChannel& operator=(const CKelvoSyncBlockChannel&) = delete;

    // Opens (creating owner-only when missing) the sequence object beside block's object and
    // binds to block's mapping, which must stay mapped until Close (attach again after the
    // block is reopened or remapped). User-interface thread. 0 success, 1 failure: no
    // mapping, or the sequence object cannot be opened or was never set up by its creator.
    int Attach(CKelvoSharedMemory& block);
    void Close();  // user-interface thread; the sequence object stays in the system
    bool IsAttached() const { return mSequence != nullptr && mBlock != nullptr; }
    bool IsWriter() const { return IsAttached() && mWritable; }

    // Any thread, the audio thread included. Writes the whole record; nothing when detached
    // or when the block is not mapped for writing. Waits only for another writer's 25 bytes.
    void WriteWholeRecord(const SharedSyncBlock& record) noexcept;
    void WriteWholeBytes(const uint8_t bytes[SharedSyncBlock::kSize]) noexcept;

    // Any thread, the audio thread included; never waits, makes no system call. True with a
    // consistent copy. False when writes overlapped every try (a few, fixed) or nothing is
    // attached: keep the old values and try again at the next poll.
    bool TryReadWholeRecord(SharedSyncBlock* record) const noexcept;
    bool TryReadWholeBytes(uint8_t bytes[SharedSyncBlock::kSize]) const noexcept;

    // Test seam: takes the writers' mutex, makes the count odd and writes the first `count`
    // bytes, then returns still holding the mutex, as a writer that stops mid-record would.
    // 0 when the mutex is held, 1 otherwise.
    int BeginWriteForTesting(const uint8_t bytes[SharedSyncBlock::kSize], size_t count) noexcept;

    static constexpr int kReadAttempts = 3;

private:
    struct SequenceObject;
    bool LockWriters() noexcept;

    SequenceObject* mSequence = nullptr;
    int mDescriptor = -1;
    uint8_t* mBlock = nullptr;
    bool mWritable = false;
};
