#include "sdk/host/CKitBundle.h"

#include <dlfcn.h>

#include "sdk/host/CKitInstance.h"

CKitBundle::~CKitBundle() { Close(); }

std::string CKitBundle::ModulePath(const std::string& bundlePath) {
    std::string folder = bundlePath;
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string suffix = ".bundle";
    const size_t slash = folder.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
    if (leaf.size() <= suffix.size() ||
        leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return std::string();
    }
    return folder + "/Contents/MacOS/" + leaf.substr(0, leaf.size() - suffix.size());
}

int32_t CKitBundle::Load(const std::string& bundlePath, CKitHost* host) {
    Close();
    mError.clear();
    mPath = bundlePath;
    const std::string module = ModulePath(bundlePath);
    if (module.empty()) {
        mError = "not a bundle folder: " + bundlePath;
        return kKitErrGeneral;
    }
    // Each bundle keeps its own kit and framework: nothing of it joins the global namespace.
    mHandle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        const char* why = dlerror();
        mError = why ? why : "cannot load " + module;
        return kKitErrGeneral;
    }
    auto open = reinterpret_cast<KitNewMachOPlugInProc>(dlsym(mHandle, "NewMachOPlugIn"));
    mClose = reinterpret_cast<KitCloseMachOPlugInProc>(dlsym(mHandle, "CloseMachOPlugIn"));
    if (!open || !mClose) {
        mError = "no entry points in " + module;
        dlclose(mHandle);
        mHandle = nullptr;
        mClose = nullptr;
        return kKitErrGeneral;
    }
    CKitPlugInInterface* plugIn = nullptr;
    const int32_t result = open(bundlePath.c_str(), host, &plugIn);
    if (result != kKitNoError || !plugIn) {
        mError = "NewMachOPlugIn returned " + std::to_string(result);
        mClose();
        dlclose(mHandle);
        mHandle = nullptr;
        mClose = nullptr;
        return result != kKitNoError ? result : kKitErrGeneral;
    }
    mPlugIn = plugIn;
    return kKitNoError;
}

void CKitBundle::Close() {
    if (mPlugIn && mClose) {
        mClose();
    }
    mPlugIn = nullptr;
    mClose = nullptr;
    if (mHandle) {
        dlclose(mHandle);
        mHandle = nullptr;
    }
}

const KitRegistration* CKitBundle::Registration() const {
    return mPlugIn ? mPlugIn->GetRegistration() : nullptr;
}

int32_t CKitBundle::NewInstance(int32_t typeIndex, std::unique_ptr<CKitInstance>* instance) {
    instance->reset();
    if (!mPlugIn) {
        return kKitErrGeneral;
    }
    CKitProcessInterface* process = nullptr;
    const int32_t result = mPlugIn->NewProcess(typeIndex, &process);
    if (result != kKitNoError || !process) {
        return result != kKitNoError ? result : kKitErrGeneral;
    }
    instance->reset(new CKitInstance(process));
    return kKitNoError;
}
