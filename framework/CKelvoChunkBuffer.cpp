#include "CKelvoChunkBuffer.h"

#include <cstring>
#include <new>

#include "CKelvoSettings.h"
#include "KelvoUtilities.h"

// User-interface thread (the plug-in's chunk calls).
const uint8_t* CKelvoChunkBuffer::Build(const CKelvoSettings& settings, uint32_t* size) {
    Release();
    const uint32_t chunkSize = settings.ChunkSize();
    // The nothrow form still calls the new-handler, which shows the memory alert once.
    mData = new (std::nothrow) uint8_t[chunkSize];
    if (mData == nullptr) {
        KelvoMemoryRanOut();  // the build is abandoned; the next shortage alerts again
        if (size) *size = 0;
        return nullptr;
    }
    std::memset(mData, 0, chunkSize);
    settings.WriteChunk(mData, chunkSize);
    if (size) *size = chunkSize;
    return mData;
}

void CKelvoChunkBuffer::Release() {
    delete[] mData;
    mData = nullptr;
}
