#include "CKelvoSharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

// Owner-only: every plug-in that shares the block runs as the same user, and nobody else
// should be able to feed Lockstep a delay or read the session's state.
constexpr mode_t kObjectMode = 0600;

// A fixed buffer: the name is needed where nothing may allocate or throw.
char gObjectName[256] = "/KelvoSharedMemory";

}  // namespace

const char* CKelvoSharedMemory::ObjectName() {
    return gObjectName;
}

// Test set-up only, before any handle opens.
void CKelvoSharedMemory::SetObjectNameForTesting(const std::string& name) {
    if (name.size() < 2 || name.size() > 200 || name[0] != '/' ||
        name.find('/', 1) != std::string::npos || name.find('\0') != std::string::npos) {
        return;
    }
    std::memcpy(gObjectName, name.c_str(), name.size() + 1);
}

// User-interface thread.
int CKelvoSharedMemory::TakeOwnObject(int descriptor, uid_t* foreignOwner) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return 1;
    if (status.st_uid != geteuid()) {
        if (foreignOwner != nullptr) *foreignOwner = status.st_uid;
        return 1;
    }
    if ((status.st_mode & 0777) != kObjectMode && fchmod(descriptor, kObjectMode) != 0) return 1;
    return 0;
}

// User-interface thread.
int CKelvoSharedMemory::Open(uint32_t size) {
    Close();  // a handle opens afresh: the old mapping and descriptor go first
    mForeign = false;
    // Not exclusive: whichever plug-in comes first creates the object, the others share it.
    const int descriptor = shm_open(ObjectName(), O_CREAT | O_RDWR, kObjectMode);
    if (descriptor < 0) return 1;
    uid_t owner = geteuid();
    if (TakeOwnObject(descriptor, &owner) != 0) {
        mForeign = owner != geteuid();
        mForeignOwner = owner;
        close(descriptor);
        return 1;
    }
    mDescriptor = descriptor;
    // A failed resize leaves the object at the size it has; Map checks that it is big enough.
    (void)ftruncate(mDescriptor, static_cast<off_t>(size));
    mSize = size;
    return 0;
}

bool CKelvoSharedMemory::OwnedByAnotherUser(uid_t* owner) const {
    if (mForeign && owner != nullptr) *owner = mForeignOwner;
    return mForeign;
}

namespace {

// The object must cover the whole mapping when it is mapped: a page of a mapping that lies past
// the object's end raises SIGBUS at the first access. (A shrink after that is the mapping
// guard's business.)
bool CoversMapping(int descriptor, uint32_t size) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0) return false;
    return status.st_size >= static_cast<off_t>(size);
}

}  // namespace

int CKelvoSharedMemory::MapWith(int protection) {
    mMapping.Unmap();
    mWritable = false;
    if (mDescriptor < 0 || mSize == 0 || !CoversMapping(mDescriptor, mSize)) return 1;
    if (mMapping.Map(mDescriptor, mSize, protection) != 0) return 1;
    mWritable = (protection & PROT_WRITE) != 0;
    return 0;
}

// User-interface thread.
int CKelvoSharedMemory::Map() {
    return MapWith(PROT_READ | PROT_WRITE);
}

// User-interface thread.
int CKelvoSharedMemory::MapReadOnly() {
    return MapWith(PROT_READ);
}

// User-interface thread: a system call.
bool CKelvoSharedMemory::CheckLost() noexcept {
    if (Data() != nullptr && !mMapping.IsLost() && !CoversMapping(mDescriptor, mSize)) {
        mMapping.MarkLost();
    }
    return mMapping.IsLost();
}

// User-interface thread. The object and its contents stay in the system.
void CKelvoSharedMemory::Close() {
    if (Data() != nullptr) {
        mMapping.Unmap();
        mWritable = false;
        mSize = 0;
    }
    if (mDescriptor >= 0) {
        close(mDescriptor);
        mDescriptor = -1;
    }
}
