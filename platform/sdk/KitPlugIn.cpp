// The kit's side of the bundle boundary: the open plug-in (its group, the host it was opened
// with and its registration), and the interfaces through which the host drives the group and
// its processes. Nothing thrown inside a plug-in leaves these functions.
#include <algorithm>
#include <cstring>
#include <new>

#include "sdk/CDAEError.h"
#include "sdk/CEffectGroup.h"
#include "sdk/CEffectProcessMIDI.h"
#include "sdk/CEffectProcessRTAS.h"
#include "sdk/CEffectTypeRTAS.h"
#include "sdk/CPlugInView.h"
#include "sdk/CPluginControl.h"
#include "sdk/KitEntryPoints.h"

namespace {

// Non-null exactly while a plug-in is open or being opened. KitOpenPlugIn tests it to refuse a
// second open, and each CProcess copies it when it is built.
CEffectGroup* gGroup = nullptr;
KitRegistration gRegistration;

// The code a failure reaches the host with: a CDAEError's own (negative) code, else -7401.
int32_t CurrentErrorCode() noexcept {
    // Rethrows the exception being handled to sort it by type, so call this only inside a catch
    // block; without an active exception, the bare throw ends the program. A CDAEError with code 0
    // or above becomes kKitErrGeneral, because the host would otherwise read the failure as
    // success.
    try {
        throw;
    } catch (const CDAEError& error) {
        return error.GetCode() < 0 ? error.GetCode() : kKitErrGeneral;
    } catch (...) {
        return kKitErrGeneral;
    }
}

void CopyName(char (&target)[kKitNameCapacity], const std::string& name) {
    // Cuts a long name to leave room for the terminator: a capacity of 32, for example, would keep
    // at most 31 bytes.
    const size_t length = std::min(name.size(), size_t(kKitNameCapacity - 1));
    std::memcpy(target, name.data(), length);
    target[length] = 0;
}

void FillRegistration(const CEffectGroup& group, KitRegistration* registration) {
    // Clears the whole record first, so the unused type slots, gestalt slots and name tails hold
    // zeros instead of data from an earlier open.
    std::memset(registration, 0, sizeof *registration);
    CopyName(registration->mManufacturerName, group.GetManufacturerName());
    registration->mManufacturerCode = group.GetManufacturerCode();
    CopyName(registration->mPlugInName, group.GetPlugInName());
    registration->mVersion = group.GetPlugInVersion();
    const std::vector<int32_t>& gestalts = group.GetGestalts();
    // The count is capped to the fixed array before copy_n uses it, so surplus gestalts are
    // dropped and the copy stays inside the record. The type count and each type's gestalts below
    // follow the same rule.
    registration->mGestaltCount = int32_t(std::min(gestalts.size(), size_t(kKitMaxGestalts)));
    std::copy_n(gestalts.begin(), registration->mGestaltCount, registration->mGestalts);
    registration->mTypeCount = std::min(group.GetEffectTypeCount(), kKitMaxEffectTypes);
    for (int i = 0; i < registration->mTypeCount; ++i) {
        // The slot number in mTypes equals the group's own type index, which is what NewProcess
        // later takes as typeIndex.
        const CEffectTypeRTAS& type = *group.GetEffectType(i);
        KitEffectTypeInfo& info = registration->mTypes[i];
        info.mTypeId = type.GetTypeId();
        info.mProductId = type.GetProductId();
        info.mCategory = type.GetCategory();
        CopyName(info.mName, type.GetTypeName());
        info.mProperty = type.GetTypeProperty();
        info.mInputStemFormat = type.GetInputStemFormat();
        info.mOutputStemFormat = type.GetOutputStemFormat();
        info.mStemExtra = type.GetStemExtra();
        const std::vector<int32_t>& typeGestalts = type.GetGestalts();
        info.mGestaltCount = int32_t(std::min(typeGestalts.size(), size_t(kKitMaxGestalts)));
        std::copy_n(typeGestalts.begin(), info.mGestaltCount, info.mGestalts);
    }
}

// Drives one process for the host and owns it until Destroy. Each call that enters plug-in code
// which may throw catches the exception here, since these methods are noexcept and an escaping one
// would end the program. Processes must be destroyed before KitClosePlugIn, because chunk headers
// are filled from the group that call deletes.
class CKitProcessAdapter final : public CKitProcessInterface {
public:
    CKitProcessAdapter(CEffectProcess* process, const CEffectTypeRTAS* type)
        : mProcess(process),
          mRealTime(dynamic_cast<CEffectProcessRTAS*>(process)),
          mType(type) {}

    int32_t InitEffect() noexcept override {
        try {
            mProcess->InitEffect();
            return kKitNoError;
        } catch (...) {
            return CurrentErrorCode();
        }
    }

    void Render(const float* input, float* output, int32_t frames) noexcept override {
        if (!output || frames < 0) {
            return;
        }
        // One channel each way. A null input stays null in inputs[0], which is how HasInputChannel
        // recognises a missing connection.
        float* inputs[1] = {const_cast<float*>(input)};
        float* outputs[1] = {output};
        if (mRealTime) {
            mRealTime->RenderBlock(inputs, outputs, frames);
        } else if (input) {
            // Without a real-time process the block passes through. memmove allows the host to
            // give the same or overlapping buffers for input and output.
            std::memmove(output, input, size_t(frames) * sizeof(float));
        } else {
            std::memset(output, 0, size_t(frames) * sizeof(float));
        }
    }

    void Idle() noexcept override {
        try {
            mProcess->Idle();
        } catch (...) {
        }
    }

    int32_t CreateView() noexcept override {
        try {
            mProcess->PrepareUserInterface();
        } catch (...) {
            return CurrentErrorCode();
        }
        // PrepareUserInterface reports no result here, so success is judged by whether the process
        // now has a view.
        return mProcess->GetView() ? kKitNoError : kKitErrGeneral;
    }

    void ReleaseView() noexcept override {
        try {
            mProcess->ReleaseUserInterface();
        } catch (...) {
        }
    }

    bool HasView() noexcept override { return mProcess->GetView() != nullptr; }

    void SetViewPort(GrafPtr port) noexcept override {
        try {
            mProcess->SetViewPort(port);
        } catch (...) {
        }
    }

    void GetViewRect(Rect* rect) noexcept override {
        if (!rect) {
            return;
        }
        try {
            mProcess->GetViewRect(rect);
        } catch (...) {
        }
    }

    void DrawView(const Rect* update) noexcept override {
        CPlugInView* view = mProcess->GetView();
        if (!view || !update) {
            return;
        }
        Rect area = *update;
        try {
            view->DrawBackground(&area);
            // DrawBackground gets a writable Rect and may change it, so Draw starts again from the
            // host's area.
            area = *update;
            view->Draw(&area);
        } catch (...) {
        }
    }

    int16_t MouseDown(const EventRecord* event) noexcept override {
        CPlugInView* view = mProcess->GetView();
        if (!view || !event) {
            return 0;
        }
        // The view takes a writable event; the copy keeps the host's const record unchanged.
        EventRecord copy = *event;
        try {
            return view->MouseDown(&copy);
        } catch (...) {
            return 0;
        }
    }

    int32_t GetChunkCount() noexcept override { return mProcess->GetChunkCount(); }
    OSType GetChunkId(int32_t index) noexcept override { return mProcess->GetChunkId(index); }

    int32_t GetChunkSize(OSType chunkId, int32_t* size) noexcept override {
        if (!size) {
            return kKitErrGeneral;
        }
        try {
            return mProcess->GetChunkSize(chunkId, size);
        } catch (...) {
            return CurrentErrorCode();
        }
    }

    int32_t GetChunk(OSType chunkId, KitChunk* record, int32_t capacity) noexcept override {
        if (!record || capacity < kKitChunkHeaderSize) {
            return kKitErrGeneral;
        }
        try {
            // The process fills as much as it reported: never hand it a smaller record.
            int32_t needed = 0;
            int32_t result = mProcess->GetChunkSize(chunkId, &needed);
            if (result != kKitNoError) {
                return result;
            }
            // Refused before anything is written: with a capacity of 100 and a reported size of
            // 120, the host's record stays untouched.
            if (needed < kKitChunkHeaderSize || needed > capacity) {
                return kKitErrGeneral;
            }
            std::memset(record, 0, kKitChunkHeaderSize);
            result = mProcess->GetChunk(chunkId, record);
            if (result != kKitNoError) {
                return result;
            }
            // Runs after the process has filled the record, so the identity fields come from the
            // kit whatever the process wrote there. mSize is not among them and keeps the value
            // the process gave it.
            FillHeader(chunkId, record);
            return kKitNoError;
        } catch (...) {
            return CurrentErrorCode();
        }
    }

    int32_t SetChunk(OSType chunkId, KitChunk* record, int32_t length) noexcept override {
        // A record must hold its header, and no more than the host has is ever read.
        if (!record || length < kKitChunkHeaderSize || record->mSize > length) {
            return kKitErrGeneral;
        }
        try {
            return mProcess->SetChunk(chunkId, record);
        } catch (...) {
            return CurrentErrorCode();
        }
    }

    int32_t GetControlCount() noexcept override { return int32_t(mProcess->GetNumControls()); }

    OSType GetControlId(int32_t index) noexcept override {
        // Control indexes pass through unchanged and count from 1; an index outside the list gives
        // 0 here and kKitErrBadControl in the value calls.
        CPluginControl* control = mProcess->GetControl(index);
        return control ? control->GetId() : 0;
    }

    int32_t GetControlValue(int32_t index, int32_t* value) noexcept override {
        CPluginControl* control = mProcess->GetControl(index);
        if (!control || !value) {
            return kKitErrBadControl;
        }
        *value = int32_t(control->GetValue());
        return kKitNoError;
    }

    int32_t SetControlValue(int32_t index, int32_t value) noexcept override {
        try {
            return mProcess->SetControlValue(index, value);
        } catch (...) {
            return CurrentErrorCode();
        }
    }

    int32_t GetMasterBypassControlIndex() noexcept override {
        return int32_t(mProcess->GetMasterBypassControlIndex());
    }

    int32_t GetLatency(int32_t* samples) noexcept override {
        long latency = 0;
        int32_t result;
        try {
            result = mProcess->GetLatency(&latency);
        } catch (...) {
            result = CurrentErrorCode();
        }
        // Written on failure as well: the host then gets 0, or whatever the process had set before
        // it failed.
        if (samples) {
            *samples = int32_t(latency);
        }
        return result;
    }

    CEffectProcess* GetProcess() noexcept override { return mProcess; }

    void Destroy() noexcept override {
        // The view goes first: its destruction still reaches the process's editor.
        ReleaseView();
        try {
            delete mProcess;
        } catch (...) {
        }
        // The adapter frees itself, so it must come from new, as in NewProcess, and the host must
        // not use the pointer after this call.
        delete this;
    }

private:
    void FillHeader(OSType chunkId, KitChunk* record) {
        CEffectGroup* group = mProcess->GetProcessGroup();
        record->mVersion = group ? group->GetPlugInVersion() : 0;
        record->mManufacturerId = group ? group->GetManufacturerCode() : 0;
        record->mProductId = mType ? mType->GetProductId() : 0;
        record->mTypeId = mType ? mType->GetTypeId() : 0;
        record->mChunkId = chunkId;
        record->mAttribute = mProcess->GetChunkAttribute(chunkId);
        const char* name = mProcess->GetChunkName(chunkId);
        std::memset(record->mName, 0, sizeof record->mName);
        if (name) {
            // The field was zeroed and the copy stops one byte short, so even a name that is too
            // long ends with a terminator.
            std::strncpy(record->mName, name, sizeof record->mName - 1);
        }
    }

    CEffectProcess* mProcess;
    CEffectProcessRTAS* mRealTime;
    const CEffectTypeRTAS* mType;
};

// Holds no state of its own: it works on gGroup and gRegistration, so one static object serves
// each open in turn and the host never deletes it.
class CKitPlugInAdapter final : public CKitPlugInInterface {
public:
    const KitRegistration* GetRegistration() noexcept override { return &gRegistration; }

    int32_t NewProcess(int32_t typeIndex, CKitProcessInterface** process) noexcept override {
        if (!process) {
            return kKitErrGeneral;
        }
        *process = nullptr;
        // Also covers a call after KitClosePlugIn, when gGroup is null and the host still holds
        // this interface.
        const CEffectTypeRTAS* type = gGroup ? gGroup->GetEffectType(typeIndex) : nullptr;
        if (!type) {
            return kKitErrGeneral;
        }
        CEffectProcess* made = nullptr;
        try {
            made = type->CreateProcess();
            if (!made) {
                return kKitErrGeneral;
            }
            *process = new CKitProcessAdapter(made, type);
            return kKitNoError;
        } catch (...) {
            const int32_t code = CurrentErrorCode();
            // Frees the process when creating its adapter throws. If the factory itself threw,
            // made is still null and the delete does nothing; in both cases *process stays null.
            delete made;
            return code;
        }
    }
};

CKitPlugInAdapter gPlugIn;

}  // namespace

int32_t KitOpenPlugIn(CEffectGroup* (*groupFactory)(), const char* bundlePath, CKitHost* host,
                      CKitPlugInInterface** plugIn) {
    if (plugIn) {
        *plugIn = nullptr;
    }
    // One group per image: a second open would leave the first one's processes without theirs.
    if (gGroup) {
        return kKitErrGeneral;
    }
    CEffectGroup* group = nullptr;
    try {
        group = groupFactory ? groupFactory() : nullptr;
        if (!group) {
            return kKitErrNoPlugInGroup;
        }
        group->SetBundlePath(bundlePath);
        group->SetHost(host);
        // Published before Initialize, so that KitGetProcessGroup already finds the group, with
        // its path and host set, while it initializes.
        gGroup = group;
        group->Initialize();
        // Comes after Initialize so that the effect types and gestalts added there are included in
        // the copy.
        FillRegistration(*group, &gRegistration);
    } catch (...) {
        const int32_t code = CurrentErrorCode();
        // Withdrawn before the delete, so nothing can fetch a half-destroyed group and a later
        // open is possible again.
        gGroup = nullptr;
        try {
            delete group;
        } catch (...) {
        }
        return code;
    }
    if (plugIn) {
        *plugIn = &gPlugIn;
    }
    return kKitNoError;
}

int32_t KitClosePlugIn() {
    CEffectGroup* group = gGroup;
    // Cleared before the delete, so the group's destructor already sees no open plug-in. Closing
    // twice is harmless: the second call deletes null and still returns kKitNoError.
    gGroup = nullptr;
    // The host may still hold the pointer from GetRegistration; it stays valid, since the record
    // is static, but now reads as zeros.
    std::memset(&gRegistration, 0, sizeof gRegistration);
    try {
        delete group;
    } catch (...) {
    }
    return kKitNoError;
}

CEffectGroup* KitGetProcessGroup() { return gGroup; }
