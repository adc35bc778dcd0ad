/*
 * Holds a plug-in's description and owns its effect types. Creation runs from Initialize rather
 * than the constructor, where a virtual call would not yet reach a derived CreateEffectTypes.
 */
#include "sdk/CEffectGroup.h"

#include "sdk/CEffectTypeRTAS.h"
#include "sdk/CKitHost.h"
#include "sdk/KitTypes.h"

CEffectGroup::CEffectGroup() = default;

void CEffectGroup::Initialize() {
    if (mTypesCreated) {
        return;
    }
    // Set before the call, so a second Initialize does nothing even when CreateEffectTypes threw
    // or returned an error.
    mTypesCreated = true;
    CreateEffectTypes();
}

CEffectGroup::~CEffectGroup() {
    for (CEffectTypeRTAS* type : mTypes) {
        delete type;
    }
}

int32_t CEffectGroup::CreateEffectTypes() { return kKitNoError; }

void CEffectGroup::SetManufacturer(const char* name, OSType code) {
    mManufacturerName = name ? name : "";
    mManufacturerCode = code;
}

void CEffectGroup::SetPlugIn(const char* name, int32_t version) {
    mPlugInName = name ? name : "";
    mVersion = version;
}

void CEffectGroup::AddGestalt(int32_t gestalt) { mGestalts.push_back(gestalt); }

int32_t CEffectGroup::AddEffectType(CEffectTypeRTAS* type) {
    if (!type) {
        return kKitErrGeneral;
    }
    // Ownership passes with the call: if the vector cannot grow, the type is deleted here, and the
    // caller must not delete it again.
    try {
        mTypes.push_back(type);
    } catch (...) {
        delete type;
        throw;
    }
    return kKitNoError;
}

CEffectTypeRTAS* CEffectGroup::GetEffectType(int index) const {
    return index >= 0 && index < int(mTypes.size()) ? mTypes[size_t(index)] : nullptr;
}

long CEffectGroup::GetSampleRate() const noexcept {
    return mHost ? long(mHost->GetSampleRate()) : 0;
}
