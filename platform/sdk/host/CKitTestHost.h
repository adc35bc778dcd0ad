#pragma once

#include <cstdint>
#include <memory>

#include "sdk/KitEntryPoints.h"
#include "sdk/host/CKitHostBehaviour.h"
#include "sdk/host/CKitInstance.h"

// Plug-in objects in the test's own image, without a bundle: opens the plug-in linked into the
// test (its <name>_plugin library) as NewMachOPlugIn would, with a scripted host behaviour.
// One per test at a time; the thread that builds it is the loading thread.
class CKitTestHost {
public:
    // The factory defaults to the plug-in's NewPlugInGroup.
    explicit CKitTestHost(CEffectGroup* (*groupFactory)() = &NewPlugInGroup);
    ~CKitTestHost();  // KitClosePlugIn
    CKitTestHost(const CKitTestHost&) = delete;
    CKitTestHost& operator=(const CKitTestHost&) = delete;

    int32_t OpenResult() const { return mOpenResult; }  // what the entry point returned
    CKitHostBehaviour& Host() { return mHost; }
    CEffectGroup* Group() const { return KitGetProcessGroup(); }
    const KitRegistration* Registration() const;

    // A new instance through the process factory (null on failure, see LastError).
    std::unique_ptr<CKitInstance> NewInstance(int32_t typeIndex = 0);
    int32_t LastError() const { return mLastError; }

    // The plug-in object of an instance, as its product class.
    template <class T>
    static T* ProcessAs(CKitInstance& instance) {
        return dynamic_cast<T*>(instance.Process());
    }

private:
    CKitHostBehaviour mHost;
    CKitPlugInInterface* mPlugIn = nullptr;
    int32_t mOpenResult = 0;
    int32_t mLastError = 0;
};
