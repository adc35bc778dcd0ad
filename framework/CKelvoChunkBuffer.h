#pragma once

#include <cstdint>

class CKelvoSettings;

// A kernel's state-chunk buffer: the one chunk-building routine both kernels share. The
// buffer belongs to the kernel from one Build to the plug-in's Release (or the next Build).
// User-interface thread.
class CKelvoChunkBuffer {
public:
    CKelvoChunkBuffer() = default;
    ~CKelvoChunkBuffer() { Release(); }
    CKelvoChunkBuffer(const CKelvoChunkBuffer&) = delete;
    CKelvoChunkBuffer& operator=(const CKelvoChunkBuffer&) = delete;

    // Frees the previous buffer, allocates ChunkSize bytes, zeroes them and writes the chunk.
    // When memory runs out (reported once by the new-handler): *size = 0, no buffer, null.
    const uint8_t* Build(const CKelvoSettings& settings, uint32_t* size);
    void Release();
    const uint8_t* Data() const { return mData; }

private:
    uint8_t* mData = nullptr;
};
