#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/KitPlugInInterface.h"

class CKitHost;
class CKitInstance;

// A plug-in bundle loaded as a host loads it: dlopen of <path>/Contents/MacOS/<name> for a
// bundle folder <path> named <name>.bundle, then NewMachOPlugIn. The thread that loads it;
// instances must be destroyed before the bundle. A module is loaded once per process (a
// second load of the same file would share its one group): loading it again while it is
// loaded is refused.
class CKitBundle {
public:
    CKitBundle() = default;
    ~CKitBundle();  // Close
    CKitBundle(const CKitBundle&) = delete;
    CKitBundle& operator=(const CKitBundle&) = delete;

    // 0 when loaded and opened; kKitErrGeneral when the module cannot be found or loaded, is
    // loaded already or lacks the entry points (Error() says why); else NewMachOPlugIn's
    // result.
    int32_t Load(const std::string& bundlePath, CKitHost* host);
    // CloseMachOPlugIn and dlclose; nothing while not loaded.
    void Close();

    bool IsLoaded() const { return mPlugIn != nullptr; }
    const std::string& Error() const { return mError; }
    const std::string& Path() const { return mPath; }
    const KitRegistration* Registration() const;  // null while not loaded

    // A new instance of effect type typeIndex: 0 and *instance, or the factory's error.
    int32_t NewInstance(int32_t typeIndex, std::unique_ptr<CKitInstance>* instance);

    // The module of a bundle folder: <path>/Contents/MacOS/<name without .bundle>; empty when
    // the folder's name does not end in .bundle.
    static std::string ModulePath(const std::string& bundlePath);

private:
    void Unload();
    static void Forget(const std::string& module);

    void* mHandle = nullptr;
    std::string mModule;  // the module's real path while loaded
    CKitPlugInInterface* mPlugIn = nullptr;
    KitCloseMachOPlugInProc mClose = nullptr;
    std::string mPath;
    std::string mError;
};
