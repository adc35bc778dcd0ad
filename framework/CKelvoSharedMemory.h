#pragma once

#include <cstdint>
#include <string>

// Handle on the named POSIX shared-memory object "/KelvoSharedMemory". Nothing here ever
// unlinks the object: it stays in the system with its last contents. 0 success, 1 failure.
// The handle's own fields are used by one kernel only; its calls come from the
// user-interface thread (effect initialisation and destruction).
class CKelvoSharedMemory {
public:
    CKelvoSharedMemory() = default;
    ~CKelvoSharedMemory() { Close(); }
    CKelvoSharedMemory(const CKelvoSharedMemory&) = delete;
    CKelvoSharedMemory& operator=(const CKelvoSharedMemory&) = delete;

    int Open(uint32_t size);  // opens or creates the object (owner-only) and sets its size
    int Map();                // read and write, shared
    int MapReadOnly();        // read only, shared
    void* Data() const { return mAddress; }
    void Close();

    uint32_t Size() const { return mSize; }
    int Descriptor() const { return mDescriptor; }
    bool IsWritable() const { return mAddress != nullptr && mWritable; }  // mapped by Map

    static const char* ObjectName();  // "/KelvoSharedMemory" unless a test chose another
    // Test seam: tests use a private name so that they never touch a running session's block.
    // The name must start with '/' and hold no other '/'; anything else is ignored.
    static void SetObjectNameForTesting(const std::string& name);

private:
    void Unmap();

    uint32_t mSize = 0;
    void* mAddress = nullptr;
    int mDescriptor = -1;
    bool mWritable = false;
};
