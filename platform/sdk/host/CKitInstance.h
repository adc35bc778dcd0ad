#pragma once

#include <cstdint>
#include <vector>

#include "sdk/KitPlugInInterface.h"

// One plug-in instance as a host drives it; owns the bundle's process interface and destroys
// the process with itself. User-interface thread unless noted.
class CKitInstance {
public:
    explicit CKitInstance(CKitProcessInterface* process) : mProcess(process) {}
    ~CKitInstance();
    CKitInstance(const CKitInstance&) = delete;
    CKitInstance& operator=(const CKitInstance&) = delete;

    int32_t InitEffect() { return mProcess->InitEffect(); }
    // Audio thread: one mono block (input null: no input channel).
    void Render(const float* input, float* output, int32_t frames) noexcept {
        mProcess->Render(input, output, frames);
    }
    void Idle() { mProcess->Idle(); }

    int32_t CreateView() { return mProcess->CreateView(); }
    void ReleaseView() { mProcess->ReleaseView(); }
    bool HasView() { return mProcess->HasView(); }
    void SetViewPort(GrafPtr port) { mProcess->SetViewPort(port); }
    void GetViewRect(Rect* rect) { mProcess->GetViewRect(rect); }
    void DrawView(const Rect& update) { mProcess->DrawView(&update); }
    int16_t MouseDown(const EventRecord& event) { return mProcess->MouseDown(&event); }
    int16_t Click(int16_t v, int16_t h);  // a mouse-down at that point of the view

    std::vector<OSType> ChunkIds();
    int32_t GetChunkSize(OSType chunkId, int32_t* size) {
        return mProcess->GetChunkSize(chunkId, size);
    }
    // The whole record as the host reads it (size, then GetChunk); record empty on an error.
    int32_t GetChunk(OSType chunkId, std::vector<uint8_t>* record);
    // A whole record as the host restores it; the record's own size field says how much of it
    // the process reads, and a size field beyond the bytes given is refused.
    int32_t SetChunk(OSType chunkId, const std::vector<uint8_t>& record);

    int32_t ControlCount() { return mProcess->GetControlCount(); }
    OSType ControlId(int32_t index) { return mProcess->GetControlId(index); }
    int32_t GetControlValue(int32_t index, int32_t* value) {
        return mProcess->GetControlValue(index, value);
    }
    // Any thread (automation).
    int32_t SetControlValue(int32_t index, int32_t value) {
        return mProcess->SetControlValue(index, value);
    }
    int32_t MasterBypassIndex() { return mProcess->GetMasterBypassControlIndex(); }
    // "Master Bypass" on or off, as a host automating it; kKitErrBadControl while the
    // plug-in declared none.
    int32_t SetMasterBypass(bool on);

    int32_t GetLatency(int32_t* samples) { return mProcess->GetLatency(samples); }

    // Only for a host in the same image as the plug-in (a test).
    CEffectProcess* Process() { return mProcess->GetProcess(); }

private:
    CKitProcessInterface* mProcess;
};
