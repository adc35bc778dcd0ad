#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "CKelvoSharedMapping.h"

// Handle on the named POSIX shared-memory object "/KelvoSharedMemory". Nothing here ever
// unlinks the object: it stays in the system with its last contents. 0 success, 1 failure.
// The handle's own fields are used by one kernel only; its calls come from the
// user-interface thread (effect initialisation and destruction) unless they say otherwise.
//
// Only an object of our own user is used: the shared-memory folder is open to every user, and
// another account that made the name first could feed Lockstep delays, read the session's
// state or hold the writers' mutex for good. An object of ours that grants any access to
// others (an older build made it 0777) is made owner-only before it is used.
class CKelvoSharedMemory {
public:
    CKelvoSharedMemory() = default;
    ~CKelvoSharedMemory() { Close(); }
    CKelvoSharedMemory(const CKelvoSharedMemory&) = delete;
    CKelvoSharedMemory& operator=(const CKelvoSharedMemory&) = delete;

    int Open(uint32_t size);  // opens or creates the object (owner-only) and sets its size
    int Map();                // read and write, shared
    int MapReadOnly();        // read only, shared
    void* Data() const { return mMapping.Address(); }
    void Close();

    uint32_t Size() const { return mSize; }
    int Descriptor() const { return mDescriptor; }
    bool IsWritable() const { return Data() != nullptr && mWritable; }  // mapped by Map

    // Any thread, the audio thread included. True once another process has cut the object
    // short under the mapping: the mapping then reads as zeros and takes writes that reach
    // nobody, until the object is opened and mapped again.
    bool IsLost() const noexcept { return mMapping.IsLost(); }
    // Also finds a shrink that leaves the mapped page in place (and so raises no fault).
    bool CheckLost() noexcept;

    // After a failed Open: the object exists but belongs to another user, whose id is in
    // owner. Such an object is neither used nor changed.
    bool OwnedByAnotherUser(uid_t* owner) const;

    // Checks an object just opened under one of our names: 0 when it belongs to the effective
    // user (access for anyone else is taken away first), 1 when another user owns it (the
    // owner goes to foreignOwner) or it cannot be checked.
    static int TakeOwnObject(int descriptor, uid_t* foreignOwner);

    static const char* ObjectName();  // "/KelvoSharedMemory" unless a test chose another
    // Test seam: tests use a private name so that they never touch a running session's block.
    // The name must start with '/' and hold no other '/'; anything else is ignored.
    static void SetObjectNameForTesting(const std::string& name);

private:
    int MapWith(int protection);

    uint32_t mSize = 0;
    CKelvoSharedMapping mMapping;
    int mDescriptor = -1;
    bool mWritable = false;
    bool mForeign = false;
    uid_t mForeignOwner = 0;
};
