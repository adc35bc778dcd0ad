/*
 * Turns the host's plain calls on a process into vectors and single steps. Chunk records pass
 * through KitChunk storage, which gives them the alignment of a header, and are copied to or from
 * the caller's bytes. The process pointer must not be null, since no method checks it.
 */
#include "sdk/host/CKitInstance.h"

#include <cstring>

CKitInstance::~CKitInstance() { mProcess->Destroy(); }

int16_t CKitInstance::Click(int16_t v, int16_t h) {
    EventRecord event{};
    event.what = kMouseDownEvent;
    event.where = Point{v, h};
    return MouseDown(event);
}

std::vector<OSType> CKitInstance::ChunkIds() {
    std::vector<OSType> ids;
    const int32_t count = mProcess->GetChunkCount();
    for (int32_t i = 0; i < count; ++i) {
        ids.push_back(mProcess->GetChunkId(i));
    }
    return ids;
}

int32_t CKitInstance::GetChunk(OSType chunkId, std::vector<uint8_t>* record) {
    record->clear();
    int32_t size = 0;
    int32_t result = mProcess->GetChunkSize(chunkId, &size);
    if (result != kKitNoError) {
        return result;
    }
    if (size < kKitChunkHeaderSize) {
        return kKitErrGeneral;
    }
    // Whole headers for the record, so that the kit may read it as one.
    std::vector<KitChunk> storage(size_t(size + kKitChunkHeaderSize - 1) / kKitChunkHeaderSize);
    // The storage is rounded up to whole headers: a size of 100 gives (100 + 55) / 56 = 2 of them,
    // so the capacity passed on is 112.
    KitChunk* chunk = storage.data();
    result = mProcess->GetChunk(chunkId, chunk, int32_t(storage.size()) * kKitChunkHeaderSize);
    if (result != kKitNoError) {
        return result;
    }
    int32_t written = chunk->mSize;
    // The process may write less than it announced, and the record is then shorter; more is
    // refused even where it fits the rounded capacity.
    if (written < kKitChunkHeaderSize || written > size) {
        return kKitErrGeneral;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage.data());
    record->assign(bytes, bytes + written);
    return kKitNoError;
}

int32_t CKitInstance::SetChunk(OSType chunkId, const std::vector<uint8_t>& record) {
    if (record.size() < size_t(kKitChunkHeaderSize)) {
        return kKitErrGeneral;
    }
    std::vector<KitChunk> storage((record.size() + kKitChunkHeaderSize - 1) / kKitChunkHeaderSize);
    std::memcpy(storage.data(), record.data(), record.size());
    KitChunk* chunk = storage.data();
    // The length is the caller's byte count, not the rounded storage, so the size field is checked
    // against real data.
    return mProcess->SetChunk(chunkId, chunk, int32_t(record.size()));
}

int32_t CKitInstance::SetMasterBypass(bool on) {
    const int32_t index = MasterBypassIndex();
    if (index == 0) {
        return kKitErrBadControl;
    }
    return SetControlValue(index, on ? 1 : 0);
}
