#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/OSTypes.h"

class CKitHost;
class CEffectTypeRTAS;

// A plug-in group: the maker and the plug-in as the host lists them, and the effect types
// they offer. One per loaded bundle, built by the plug-in's NewPlugInGroup and kept by the
// kit from NewMachOPlugIn until CloseMachOPlugIn. Loading thread unless noted.
class CEffectGroup {
public:
    CEffectGroup();
    // The kit's own group initialisation: creates the effect types (CreateEffectTypes, once).
    // What CreateEffectTypes throws passes on.
    virtual void Initialize();
    virtual ~CEffectGroup();  // deletes the effect types
    // Adds the group's effect types; returns the result of adding them. The default adds none.
    virtual int32_t CreateEffectTypes();

    CEffectGroup(const CEffectGroup&) = delete;
    CEffectGroup& operator=(const CEffectGroup&) = delete;

    void SetManufacturer(const char* name, OSType code);
    void SetPlugIn(const char* name, int32_t version);
    void AddGestalt(int32_t gestalt);
    // Takes ownership; 0 (kKitErrGeneral for a null type).
    int32_t AddEffectType(CEffectTypeRTAS* type);

    const std::string& GetManufacturerName() const { return mManufacturerName; }
    OSType GetManufacturerCode() const { return mManufacturerCode; }
    const std::string& GetPlugInName() const { return mPlugInName; }
    int32_t GetPlugInVersion() const { return mVersion; }
    const std::vector<int32_t>& GetGestalts() const { return mGestalts; }
    int GetEffectTypeCount() const { return int(mTypes.size()); }
    CEffectTypeRTAS* GetEffectType(int index) const;  // null outside 0..count-1

    // The sample rate the host reports (may be 0). Any thread, lock-free.
    long GetSampleRate() const noexcept;

    // Set by the kit's entry point.
    void SetHost(CKitHost* host) { mHost = host; }
    CKitHost* GetHost() const noexcept { return mHost; }
    void SetBundlePath(const char* path) { mBundlePath = path ? path : ""; }
    const std::string& GetBundlePath() const { return mBundlePath; }

private:
    std::string mManufacturerName;
    OSType mManufacturerCode = 0;
    std::string mPlugInName;
    int32_t mVersion = 0;
    std::vector<int32_t> mGestalts;
    std::vector<CEffectTypeRTAS*> mTypes;
    bool mTypesCreated = false;
    CKitHost* mHost = nullptr;
    std::string mBundlePath;
};
