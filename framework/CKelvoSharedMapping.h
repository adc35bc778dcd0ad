#pragma once

#include <cstddef>

// A shared mapping of a named object that another process may shrink at any moment.
//
// Every process of our user can truncate the shared objects (an older build, a cleanup
// script, a crash half-way through a create), and the first access to a page that then lies
// past the object's end raises SIGBUS, which would end the host and the session with it. So,
// as display servers do for shared buffers their clients hand them, a SIGBUS handler that is
// installed once per process and chained to the handler that was there before puts private
// zero pages (see KeepImage) over a faulting mapping of ours and marks it lost: the access
// completes on the new pages, and the owner sees the loss at its next look. A fault anywhere else goes on to the
// previous handler, so a fault in memory that is not ours ends the process as it always did.
//
// The handler finds our mappings in a fixed table of atomics (no lock, no allocation), so it is
// safe whatever the faulting thread was doing.
class CKelvoSharedMapping {
public:
    CKelvoSharedMapping() = default;
    ~CKelvoSharedMapping() { Unmap(); }
    CKelvoSharedMapping(const CKelvoSharedMapping&) = delete;
    CKelvoSharedMapping& operator=(const CKelvoSharedMapping&) = delete;

    // User-interface thread. Maps length bytes of the object from offset 0, shared, and enters
    // the mapping in the handler's table, replacing any mapping this holds. 0, or 1 when the
    // map fails or the table is full (nothing is mapped then).
    int Map(int descriptor, size_t length, int protection) noexcept;
    // User-interface thread. The zero pages of a later loss get the same protection. 0 or 1.
    int Protect(int protection) noexcept;
    // User-interface thread. Leaves the table, then unmaps.
    void Unmap() noexcept;
    // User-interface thread. Leaves the table and keeps the pages mapped for the rest of the
    // process: for a mapping that a thread's list of held robust mutexes may still point into.
    void Abandon() noexcept;

    void* Address() const noexcept { return mAddress; }
    size_t Length() const noexcept { return mLength; }

    // Any thread, the audio thread included: one atomic load. Lost stays lost until Map.
    bool IsLost() const noexcept;
    // Any thread: the owner found the object shorter than the mapping without a fault.
    void MarkLost() noexcept;

    // Any thread, one at a time (the caller serialises). What the handler puts at the start of
    // a writable mapping's new pages in place of zeros, up to kImageCapacity bytes: for memory
    // that code interrupted by the fault goes on reading as it left it (a mutex's list links).
    void KeepImage(const void* bytes, size_t length) noexcept;

    static constexpr int kCapacity = 512;  // mappings a process can hold at once
    static constexpr size_t kImageCapacity = 64;

private:
    void Leave() noexcept;

    void* mAddress = nullptr;
    size_t mLength = 0;
    int mSlot = -1;
};
