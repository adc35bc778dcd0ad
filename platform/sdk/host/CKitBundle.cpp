/*
 * Loads a plug-in module, keeps its factory and wraps the processes it makes in CKitInstance
 * objects. Load works out the module path, claims its resolved form in a process-wide set, and
 * then calls dlopen and the entry point; a failure after the claim gives it back, so that a later
 * attempt can go ahead. Close undoes this in reverse: the plug-in's own close, dlclose, then the
 * release of the claim.
 */
#include "sdk/host/CKitBundle.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <mutex>
#include <set>

#include "sdk/host/CKitInstance.h"

namespace {
// The modules this host has open: a module loaded twice would be the same image, with one
// group for both.
std::mutex gLoadedLock;
std::set<std::string> gLoaded;

// Resolves links and relative parts, so that two spellings of one file make one entry in gLoaded.
// A path that cannot be resolved comes back unchanged.
std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}
}  // namespace

CKitBundle::~CKitBundle() { Close(); }

std::string CKitBundle::ModulePath(const std::string& bundlePath) {
    std::string folder = bundlePath;
    // "/a/Foo.bundle//" becomes "/a/Foo.bundle", which gives "/a/Foo.bundle/Contents/MacOS/Foo".
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    const std::string suffix = ".bundle";
    const size_t slash = folder.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? folder : folder.substr(slash + 1);
    // The <= also refuses a folder called just ".bundle", which would leave an empty module name.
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
    const std::string real = RealPath(module);
    {
        std::lock_guard<std::mutex> lock(gLoadedLock);
        // Test and claim are one step under the lock, so two threads cannot both go on to load one
        // module. mModule is still empty here, so a refused load cannot release the other bundle's
        // claim.
        if (!gLoaded.insert(real).second) {
            mError = "loaded already: " + module;
            return kKitErrGeneral;
        }
    }
    // Each bundle keeps its own kit and framework: nothing of it joins the global namespace.
    mHandle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) {
        const char* why = dlerror();
        mError = why ? why : "cannot load " + module;
        // Unload releases the claim through mModule, which is not set yet, so it is given back
        // directly.
        Forget(real);
        return kKitErrGeneral;
    }
    mModule = real;
    auto open = reinterpret_cast<KitNewMachOPlugInProc>(dlsym(mHandle, "NewMachOPlugIn"));
    mClose = reinterpret_cast<KitCloseMachOPlugInProc>(dlsym(mHandle, "CloseMachOPlugIn"));
    if (!open || !mClose) {
        mError = "no entry points in " + module;
        Unload();
        return kKitErrGeneral;
    }
    CKitPlugInInterface* plugIn = nullptr;
    const int32_t result = open(bundlePath.c_str(), host, &plugIn);
    if (result != kKitNoError || !plugIn) {
        // A failed open keeps no group: there is nothing to close.
        mError = "NewMachOPlugIn returned " + std::to_string(result);
        Unload();
        return result != kKitNoError ? result : kKitErrGeneral;
    }
    mPlugIn = plugIn;
    return kKitNoError;
}

void CKitBundle::Close() {
    // The close function lives in the module, so it must run before Unload unmaps it.
    if (mPlugIn && mClose) {
        mClose();
    }
    mPlugIn = nullptr;
    Unload();
}

void CKitBundle::Unload() {
    mClose = nullptr;
    if (mHandle) {
        dlclose(mHandle);
        mHandle = nullptr;
    }
    if (!mModule.empty()) {
        Forget(mModule);
        mModule.clear();
    }
}

void CKitBundle::Forget(const std::string& module) {
    std::lock_guard<std::mutex> lock(gLoadedLock);
    gLoaded.erase(module);
}

const KitRegistration* CKitBundle::Registration() const {
    return mPlugIn ? mPlugIn->GetRegistration() : nullptr;
}

int32_t CKitBundle::NewInstance(int32_t typeIndex, std::unique_ptr<CKitInstance>* instance) {
    // The caller's previous instance is destroyed first, even if no new one can be made.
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
