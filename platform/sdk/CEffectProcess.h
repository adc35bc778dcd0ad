#pragma once

#include <string>
#include <vector>

#include "sdk/CDSPProcess.h"

// An effect process: the kit's defaults for the host view, the view port and the kit's own
// 'elck' chunk (the values of all controls), and the chunk registry. A virtual base shared by
// CEffectProcessMIDI and CEffectProcessRTAS; the host addresses every process through it.
class CEffectProcess : public CDSPProcess {
public:
    CEffectProcess();
    ~CEffectProcess() override;  // deletes the host view, if the kit still keeps one

    // 'elck' here; any other ID that no override answers: kKitErrUnknownChunk.
    int32_t GetChunkSize(OSType chunkId, int32_t* size) override;
    int32_t GetChunk(OSType chunkId, KitChunk* chunk) override;
    int32_t SetChunk(OSType chunkId, KitChunk* chunk) override;

    // No view of its own.
    CPlugInView* CreateView() override;
    // Binds the host view (when there is one) to the port; null detaches it.
    void SetViewPort(GrafPtr port) override;
    // Copies the host view's rectangle into rect; without a host view rect stays as it was.
    void GetViewRect(Rect* rect) override;

    // The host's effect initialisation; the default does nothing.
    virtual void InitEffect();

    // The host view the kit keeps: what CreateView returned, or null before that.
    CPlugInView* GetView() const { return mView; }
    GrafPtr GetViewPort() const { return mViewPort; }

    // Chunk registration: once per ID (a second registration of an ID changes nothing).
    void DefineChunk(OSType chunkId, const char* name, int32_t attribute);
    int GetChunkCount() const { return int(mChunks.size()); }
    OSType GetChunkId(int index) const;               // 0 outside 0..count-1
    bool IsChunkDefined(OSType chunkId) const;
    const char* GetChunkName(OSType chunkId) const;   // null when not registered
    int32_t GetChunkAttribute(OSType chunkId) const;  // 0 when not registered

    // The kit's side of the host's user-interface calls (user-interface thread).
    void PrepareUserInterface();   // CreateView, once; the kit owns the view
    void ReleaseUserInterface();   // deletes the view

private:
    struct ChunkEntry {
        OSType mId;
        std::string mName;
        int32_t mAttribute;
    };
    std::vector<ChunkEntry> mChunks;
    CPlugInView* mView = nullptr;
    GrafPtr mViewPort = nullptr;
};
