// The bundle's exported entry points, compiled into each bundle. The host's loading thread.
#include "sdk/KitEntryPoints.h"

extern "C" __attribute__((visibility("default"))) int32_t NewMachOPlugIn(
    const char* bundlePath, CKitHost* host, CKitPlugInInterface** plugIn) {
    return KitOpenPlugIn(&NewPlugInGroup, bundlePath, host, plugIn);
}

extern "C" __attribute__((visibility("default"))) int32_t CloseMachOPlugIn() {
    return KitClosePlugIn();
}
