/*
 * Opens a linked-in plug-in through the kit's entry functions and reports failures by result code
 * instead of throwing them at the test.
 */
#include "sdk/host/CKitTestHost.h"

#include "sdk/CEffectGroup.h"

CKitTestHost::CKitTestHost(CEffectGroup* (*groupFactory)()) {
    mOpenResult = KitOpenPlugIn(groupFactory, "", &mHost, &mPlugIn);
}

CKitTestHost::~CKitTestHost() {
    // A failed open has nothing to close. The body runs before mHost is destroyed, so the host
    // outlives the plug-in.
    if (mPlugIn) {
        KitClosePlugIn();
    }
}

const KitRegistration* CKitTestHost::Registration() const {
    return mPlugIn ? mPlugIn->GetRegistration() : nullptr;
}

std::unique_ptr<CKitInstance> CKitTestHost::NewInstance(int32_t typeIndex) {
    mLastError = kKitErrGeneral;
    if (!mPlugIn) {
        return nullptr;
    }
    CKitProcessInterface* process = nullptr;
    mLastError = mPlugIn->NewProcess(typeIndex, &process);
    if (mLastError != kKitNoError || !process) {
        return nullptr;
    }
    return std::make_unique<CKitInstance>(process);
}
