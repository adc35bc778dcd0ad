/*
 * Keeps the control list of a process and supplies the neutral answers an effect overrides:
 * unknown chunks, no view, zero latency. A host change enters at SetControlValue, which stores the
 * value and then calls the virtual ControlValueChanged.
 */
#include "sdk/CProcess.h"

#include "sdk/CPluginControl.h"
#include "sdk/KitEntryPoints.h"

// Read once, so the process keeps this pointer even after KitClosePlugIn clears the global one.
CProcess::CProcess() : mGroup(KitGetProcessGroup()) {}

CProcess::~CProcess() {
    for (CPluginControl* control : mControls) {
        delete control;
    }
}

int32_t CProcess::GetChunkSize(OSType, int32_t*) { return kKitErrUnknownChunk; }
int32_t CProcess::GetChunk(OSType, KitChunk*) { return kKitErrUnknownChunk; }
int32_t CProcess::SetChunk(OSType, KitChunk*) { return kKitErrUnknownChunk; }

void CProcess::GetViewRect(Rect*) {}
CPlugInView* CProcess::CreateView() { return nullptr; }
void CProcess::SetViewPort(GrafPtr) {}

int CProcess::GetLatency(long* samples) {
    if (samples) {
        *samples = 0;
    }
    return kKitNoError;
}

void CProcess::Idle() {}

int CProcess::ControlValueChanged(long controlIndex, long) {
    return GetControl(controlIndex) ? kKitNoError : kKitErrBadControl;
}

long CProcess::AddControl(CPluginControl* control) {
    if (!control) {
        return 0;
    }
    try {
        mControls.push_back(control);
    } catch (...) {
        delete control;  // the list took nothing: the control would be lost otherwise
        throw;
    }
    return long(mControls.size());
}

void CProcess::DefineMasterBypassControlIndex(long controlIndex) {
    if (GetControl(controlIndex)) {
        mMasterBypassIndex = controlIndex;
    }
}

CPluginControl* CProcess::GetControl(long controlIndex) const {
    // Indexes start at 1, which leaves 0 free to mean no control: with three controls, 3 gives
    // mControls[2], while 0 and 4 give null.
    if (controlIndex < 1 || controlIndex > long(mControls.size())) {
        return nullptr;
    }
    return mControls[size_t(controlIndex - 1)];
}

long CProcess::FindControl(OSType controlId) const {
    for (size_t i = 0; i < mControls.size(); ++i) {
        if (mControls[i]->GetId() == controlId) {
            return long(i + 1);
        }
    }
    return 0;
}

int CProcess::SetControlValue(long controlIndex, long value) {
    CPluginControl* control = GetControl(controlIndex);
    if (!control) {
        return kKitErrBadControl;
    }
    // Stored first, so the handler already reads the new value. For a 0..1 control, 5 is stored as
    // 1 but the handler receives 5.
    control->SetValue(value);
    return ControlValueChanged(controlIndex, value);
}
