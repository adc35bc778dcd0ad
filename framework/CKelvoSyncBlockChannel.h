#pragma once

#include <cstdint>

#include "SharedSyncBlock.h"

class CKelvoSharedMemory;

// Keeps every reader of the shared block from acting on a half-written or mixed record,
// without changing the 25-byte block. A second small named object beside it holds a
// sequence count and a process-shared robust mutex that serialises all writers in all
// processes. A writer takes the mutex, makes the count odd, writes the 25 bytes, makes it
// even again and releases. A reader copies the 25 bytes between two reads of the count and
// uses the copy only when both are equal and even; it never waits.
class CKelvoSyncBlockChannel {
public:
    CKelvoSyncBlockChannel() = default;
    ~CKelvoSyncBlockChannel() { Close(); }
    CKelvoSyncBlockChannel(const CKelvoSyncBlockChannel&) = delete;
    CKelvoSyncBlockChannel& operator=(const CKelvoSyncBlockChannel&) = delete;

    // Opens (creating owner-only when missing) the sequence object beside block's object and
    // binds to block's mapping. User-interface thread. 0 success, 1 failure.
    int Attach(CKelvoSharedMemory& block);
    void Close();
    bool IsAttached() const;

    // Any thread, the audio thread included. Writes the whole record; nothing when detached
    // or when the block is not mapped for writing.
    void WriteWholeRecord(const SharedSyncBlock& record) noexcept;
    void WriteWholeBytes(const uint8_t bytes[SharedSyncBlock::kSize]) noexcept;

    // Any thread, the audio thread included; never waits. True with a consistent copy.
    // False when a write overlapped the copy (or nothing is attached): keep the old values.
    bool TryReadWholeRecord(SharedSyncBlock* record) const noexcept;
    bool TryReadWholeBytes(uint8_t bytes[SharedSyncBlock::kSize]) const noexcept;

private:
    struct SequenceObject;
    SequenceObject* mSequence = nullptr;
    int mDescriptor = -1;
    uint8_t* mBlock = nullptr;
    bool mWritable = false;
};
