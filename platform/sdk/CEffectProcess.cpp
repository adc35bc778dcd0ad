/*
 * Saves and restores the control values as one chunk, keeps the list of registered chunks and
 * manages the host view. The chunk calls answer one ID themselves and pass others to the base
 * class; registering an ID only lists it and does not route its data. GetChunk relies on a buffer
 * as large as GetChunkSize reports. Port and view may arrive in either order, since SetViewPort
 * stores the port and PrepareUserInterface hands it to a view created later.
 */
#include "sdk/CEffectProcess.h"

#include <cstring>

#include "sdk/CPlugInView.h"
#include "sdk/CPluginControl.h"

// The kit's 'elck' chunk: the values of all controls, in the machine's byte order like the
// header: count(i32) | count x {control ID(u32), value(i32)}.
namespace {
constexpr int32_t kControlEntrySize = 8;

int32_t ReadInt32(const uint8_t* at) {
    // Copied bytewise because chunk data need not be aligned for an int32_t.
    int32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void WriteInt32(uint8_t* at, int32_t value) { std::memcpy(at, &value, sizeof value); }
}  // namespace

CEffectProcess::CEffectProcess() {
    DefineChunk(kKitControlsChunkId, "Controls", kKitChunkAttribute);
}

CEffectProcess::~CEffectProcess() { ReleaseUserInterface(); }

// The size counts the header, the 4-byte count and 8 bytes per control: three controls give the
// header plus 28.
int32_t CEffectProcess::GetChunkSize(OSType chunkId, int32_t* size) {
    if (chunkId != kKitControlsChunkId) {
        return CDSPProcess::GetChunkSize(chunkId, size);
    }
    *size = kKitChunkHeaderSize + 4 + int32_t(GetNumControls()) * kControlEntrySize;
    return kKitNoError;
}

int32_t CEffectProcess::GetChunk(OSType chunkId, KitChunk* chunk) {
    if (chunkId != kKitControlsChunkId) {
        return CDSPProcess::GetChunk(chunkId, chunk);
    }
    const long count = GetNumControls();
    uint8_t* data = chunk->Data();
    WriteInt32(data, int32_t(count));
    // Control indexes start at 1 while entries are packed from 0, so control 1 sits at data + 4
    // and control 2 at data + 12.
    for (long i = 1; i <= count; ++i) {
        uint8_t* entry = data + 4 + (i - 1) * kControlEntrySize;
        WriteInt32(entry, int32_t(GetControl(i)->GetId()));
        WriteInt32(entry + 4, int32_t(GetControl(i)->GetValue()));
    }
    chunk->mSize = kKitChunkHeaderSize + 4 + int32_t(count) * kControlEntrySize;
    return kKitNoError;
}

int32_t CEffectProcess::SetChunk(OSType chunkId, KitChunk* chunk) {
    if (chunkId != kKitControlsChunkId) {
        return CDSPProcess::SetChunk(chunkId, chunk);
    }
    const int32_t size = chunk->mSize;
    if (size < kKitChunkHeaderSize + 4) {
        return kKitErrBadChunk;
    }
    const uint8_t* data = chunk->Data();
    const int32_t count = ReadInt32(data);
    // Dividing the space left, instead of multiplying the count, keeps a huge count from
    // overflowing. With 20 bytes after the count field, at most 2 entries are accepted; surplus
    // bytes are ignored.
    if (count < 0 || count > (size - kKitChunkHeaderSize - 4) / kControlEntrySize) {
        return kKitErrBadChunk;
    }
    // Controls the record names and the process has get their value; others are skipped.
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* entry = data + 4 + i * kControlEntrySize;
        // Matching by ID rather than position lets a chunk load after controls were reordered,
        // added or removed. Index 0 means not found, which is why indexes start at 1.
        const long index = FindControl(OSType(ReadInt32(entry)));
        if (index != 0) {
            SetControlValue(index, ReadInt32(entry + 4));
        }
    }
    return kKitNoError;
}

CPlugInView* CEffectProcess::CreateView() { return nullptr; }

void CEffectProcess::SetViewPort(GrafPtr port) {
    mViewPort = port;
    if (mView) {
        mView->SetPort(port);
    }
}

void CEffectProcess::GetViewRect(Rect* rect) {
    if (mView && rect) {
        mView->GetRect(rect);
    }
}

void CEffectProcess::InitEffect() {}

void CEffectProcess::DefineChunk(OSType chunkId, const char* name, int32_t attribute) {
    // The first registration wins, so a derived class cannot rename a chunk its base constructor
    // has already defined.
    if (IsChunkDefined(chunkId)) {
        return;
    }
    mChunks.push_back(ChunkEntry{chunkId, name ? name : "", attribute});
}

OSType CEffectProcess::GetChunkId(int index) const {
    return index >= 0 && index < int(mChunks.size()) ? mChunks[size_t(index)].mId : 0;
}

bool CEffectProcess::IsChunkDefined(OSType chunkId) const {
    // Works for unnamed chunks too: a null name is stored as an empty string, whose c_str() is not
    // null.
    return GetChunkName(chunkId) != nullptr;
}

const char* CEffectProcess::GetChunkName(OSType chunkId) const {
    for (const ChunkEntry& entry : mChunks) {
        if (entry.mId == chunkId) {
            return entry.mName.c_str();
        }
    }
    return nullptr;
}

int32_t CEffectProcess::GetChunkAttribute(OSType chunkId) const {
    for (const ChunkEntry& entry : mChunks) {
        if (entry.mId == chunkId) {
            return entry.mAttribute;
        }
    }
    return 0;
}

void CEffectProcess::PrepareUserInterface() {
    // When CreateView returns null, mView stays null and the next call asks again.
    if (!mView) {
        mView = CreateView();
        if (mView) {
            mView->SetPort(mViewPort);
        }
    }
}

void CEffectProcess::ReleaseUserInterface() {
    CPlugInView* view = mView;
    // Cleared before the delete, so code that runs during the view's destruction finds no view
    // here instead of a half-destroyed one.
    mView = nullptr;
    delete view;
}
