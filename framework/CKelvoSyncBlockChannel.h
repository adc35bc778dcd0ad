#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "CKelvoSharedMapping.h"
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
// sequence object read-only too, once it is set up; whoever attaches and finds it not set up
// (new, or left unfinished by a creator that died) sets it up, one process at a time.
//
// Another process may cut either object short under the mappings (see CKelvoSharedMapping).
// The channel is then lost: a reader gets an unfilled block, a writer writes nothing, until
// the block is opened again and the channel attached again. Not covered: the sequence object
// cut to a size inside the mutex while a writer holds it; that zeroes the mutex in place, as a
// write by another process could, and the C library's robust-mutex code then follows zeroed
// links.
class CKelvoSyncBlockChannel {
public:
    CKelvoSyncBlockChannel() = default;
    ~CKelvoSyncBlockChannel() { Close(); }
    CKelvoSyncBlockChannel(const CKelvoSyncBlockChannel&) = delete;
    CKelvoSyncBlockChannel& operator=(const CKelvoSyncBlockChannel&) = delete;

    // Opens (creating owner-only when missing) the sequence object beside block's object and
    // binds to block's mapping, which must stay mapped until Close (attach again after the
    // block is reopened or remapped). User-interface thread. 0 success, 1 failure: no
    // mapping, the sequence object cannot be opened, belongs to another user, holds another
    // layout, or another live process is still setting it up after a second.
    int Attach(CKelvoSharedMemory& block);
    void Close();  // user-interface thread; the sequence object stays in the system
    bool IsAttached() const { return mSequence != nullptr && mBlock != nullptr; }
    bool IsWriter() const { return IsAttached() && mWritable; }

    // Any thread, the audio thread included: atomic loads only.
    bool IsLost() const noexcept;
    // User-interface thread: also looks at both objects' sizes, which finds a shrink that
    // leaves the mapped pages in place (two system calls).
    bool CheckLost() noexcept;

    // After a failed Attach: the sequence object belongs to another user (never changed).
    bool OwnedByAnotherUser(uid_t* owner) const;
    const char* SequenceName() const { return mName; }  // as of the last Attach

    // Any thread but an audio thread. Writes the whole record, waiting while another writer
    // (in any process) holds the mutex. True when written; false when detached, lost, when the
    // block is not mapped for writing, or when the mutex cannot be recovered.
    bool WriteWholeRecord(const SharedSyncBlock& record) noexcept;
    bool WriteWholeBytes(const uint8_t bytes[SharedSyncBlock::kSize]) noexcept;

    // Any thread, the audio thread included: never waits, makes no system call. Gives up at
    // once (false, nothing written) when another writer holds the mutex; otherwise as above.
    bool TryWriteWholeRecord(const SharedSyncBlock& record) noexcept;
    bool TryWriteWholeBytes(const uint8_t bytes[SharedSyncBlock::kSize]) noexcept;

    // Any thread, the audio thread included; never waits, makes no system call. True with a
    // consistent copy; a lost channel gives 25 zero bytes, an unfilled block. False when
    // writes overlapped every try (a few, fixed) or nothing is attached: keep the old values
    // and try again at the next poll.
    bool TryReadWholeRecord(SharedSyncBlock* record) const noexcept;
    bool TryReadWholeBytes(uint8_t bytes[SharedSyncBlock::kSize]) const noexcept;

    // Test seam: takes the writers' mutex, makes the count odd and writes the first `count`
    // bytes, then returns still holding the mutex, as a writer that stops mid-record would.
    // 0 when the mutex is held, 1 otherwise.
    int BeginWriteForTesting(const uint8_t bytes[SharedSyncBlock::kSize], size_t count) noexcept;
    // Test seam: ends what BeginWriteForTesting began on this thread: the count even again
    // and the mutex released (the record keeps whatever bytes were written).
    void EndWriteForTesting() noexcept;

    static constexpr int kReadAttempts = 3;

private:
    struct SequenceObject;
    bool SetUpSequence(bool created, bool damaged);
    void KeepSequenceImage(bool held) noexcept;
    enum class Wait { kUntilFree, kNever };
    bool LockWriters(Wait wait) noexcept;
    void UnlockWriters() noexcept;
    bool WriteBytes(const uint8_t bytes[SharedSyncBlock::kSize], Wait wait) noexcept;

    CKelvoSharedMapping mSequenceMapping;
    SequenceObject* mSequence = nullptr;
    int mDescriptor = -1;
    CKelvoSharedMemory* mBlockHandle = nullptr;
    uint8_t* mBlock = nullptr;
    bool mWritable = false;
    // Set by a writer that found the sequence object lost while it held the mutex (any
    // thread): this thread's list of robust mutexes may point into the pages, which must then
    // stay mapped.
    std::atomic<bool> mLostUnderMutex{false};
    bool mForeign = false;
    uid_t mForeignOwner = 0;
    char mName[256] = "";
};
