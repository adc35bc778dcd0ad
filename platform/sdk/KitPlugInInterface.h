#pragma once

#include <cstdint>

#include "os/OSTypes.h"
#include "os/OSWindow.h"
#include "sdk/KitTypes.h"

class CKitHost;
class CEffectProcess;

// What a loaded bundle offers its host. These interfaces cross the bundle boundary: pure
// virtual, plain types only, no exception ever leaves them.

constexpr int kKitNameCapacity = 64;  // names are cut to 63 characters and 0-terminated
constexpr int kKitMaxGestalts = 16;
constexpr int kKitMaxEffectTypes = 4;

struct KitEffectTypeInfo {
    OSType mTypeId;
    OSType mProductId;
    int32_t mCategory;
    char mName[kKitNameCapacity];
    int32_t mProperty;
    int32_t mInputStemFormat;
    int32_t mOutputStemFormat;
    int32_t mStemExtra;  // the third stem value
    int32_t mGestaltCount;
    int32_t mGestalts[kKitMaxGestalts];  // in the order they were added
};

struct KitRegistration {
    char mManufacturerName[kKitNameCapacity];
    OSType mManufacturerCode;
    char mPlugInName[kKitNameCapacity];
    int32_t mVersion;
    int32_t mGestaltCount;
    int32_t mGestalts[kKitMaxGestalts];
    int32_t mTypeCount;
    KitEffectTypeInfo mTypes[kKitMaxEffectTypes];
};

// One instance, as the host drives it. User-interface thread unless noted.
class CKitProcessInterface {
public:
    virtual ~CKitProcessInterface() = default;

    virtual int32_t InitEffect() noexcept = 0;  // 0, or the error the process threw
    // Audio thread. input null: the host connects no input channel. No allocation, no lock.
    virtual void Render(const float* input, float* output, int32_t frames) noexcept = 0;
    virtual void Idle() noexcept = 0;

    // The host view: created when the host prepares the instance's user interface, deleted
    // when it releases it (or destroys the instance).
    virtual int32_t CreateView() noexcept = 0;  // 0 with a view, kKitErrGeneral without
    virtual void ReleaseView() noexcept = 0;
    virtual bool HasView() noexcept = 0;
    virtual void SetViewPort(GrafPtr port) noexcept = 0;  // null takes the window away
    virtual void GetViewRect(Rect* rect) noexcept = 0;
    virtual void DrawView(const Rect* update) noexcept = 0;
    virtual int16_t MouseDown(const EventRecord* event) noexcept = 0;  // 0 without a view

    // State chunks. GetChunk fills at most capacity bytes: the process writes the size and
    // the data, the kit the rest of the header. SetChunk refuses a record whose size field
    // exceeds the length the host holds.
    virtual int32_t GetChunkCount() noexcept = 0;
    virtual OSType GetChunkId(int32_t index) noexcept = 0;  // 0 outside 0..count-1
    virtual int32_t GetChunkSize(OSType chunkId, int32_t* size) noexcept = 0;
    virtual int32_t GetChunk(OSType chunkId, KitChunk* record, int32_t capacity) noexcept = 0;
    virtual int32_t SetChunk(OSType chunkId, KitChunk* record, int32_t length) noexcept = 0;

    // Controls, numbered from 1. SetControlValue is the host's change (automation): any thread.
    virtual int32_t GetControlCount() noexcept = 0;
    virtual OSType GetControlId(int32_t index) noexcept = 0;  // 0 for no such control
    virtual int32_t GetControlValue(int32_t index, int32_t* value) noexcept = 0;
    virtual int32_t SetControlValue(int32_t index, int32_t value) noexcept = 0;
    virtual int32_t GetMasterBypassControlIndex() noexcept = 0;  // 0 while none is declared

    virtual int32_t GetLatency(int32_t* samples) noexcept = 0;

    // The process object itself; only a host in the same image (a test) may use it.
    virtual CEffectProcess* GetProcess() noexcept = 0;

    // Deletes the process (and its host view) and this interface.
    virtual void Destroy() noexcept = 0;
};

// The loaded plug-in: its registration and its process factory. The thread that loads it.
class CKitPlugInInterface {
public:
    virtual ~CKitPlugInInterface() = default;
    virtual const KitRegistration* GetRegistration() noexcept = 0;
    // 0 and *process, or the error of the failed construction (kKitErrGeneral for any
    // exception but a CDAEError) and *process null.
    virtual int32_t NewProcess(int32_t typeIndex, CKitProcessInterface** process) noexcept = 0;
};

// The bundle's exported entry points. NewMachOPlugIn keeps the bundle path and the host,
// builds the group with the plug-in's factory and initialises it: 0, kKitErrNoPlugInGroup
// for a null group, a CDAEError's code, kKitErrGeneral for any other exception.
// CloseMachOPlugIn deletes the group; 0.
extern "C" {
int32_t NewMachOPlugIn(const char* bundlePath, CKitHost* host, CKitPlugInInterface** plugIn);
int32_t CloseMachOPlugIn();
}
using KitNewMachOPlugInProc = int32_t (*)(const char*, CKitHost*, CKitPlugInInterface**);
using KitCloseMachOPlugInProc = int32_t (*)();
