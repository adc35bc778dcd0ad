#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/OSTypes.h"

class CEffectProcess;

// One effect type a plug-in group registers: IDs, category, name, stem formats, gestalts and
// the process factory. Built by the group's CreateEffectTypes on the loading thread.
class CEffectTypeRTAS {
public:
    using ProcessFactory = CEffectProcess* (*)();

    CEffectTypeRTAS(OSType typeId, OSType productId, int32_t category);
    virtual ~CEffectTypeRTAS();
    CEffectTypeRTAS(const CEffectTypeRTAS&) = delete;
    CEffectTypeRTAS& operator=(const CEffectTypeRTAS&) = delete;

    void SetTypeName(const char* name);
    void SetTypeProperty(int32_t property);
    // Input and output stem formats and a third value; also adds type gestalt 29.
    void DefineStemFormats(int32_t inputFormat, int32_t outputFormat, int32_t extra);
    void AddGestalt(int32_t gestalt);
    void SetProcessFactory(ProcessFactory factory);

    OSType GetTypeId() const { return mTypeId; }
    OSType GetProductId() const { return mProductId; }
    int32_t GetCategory() const { return mCategory; }
    const std::string& GetTypeName() const { return mName; }
    int32_t GetTypeProperty() const { return mProperty; }
    int32_t GetInputStemFormat() const { return mInputFormat; }
    int32_t GetOutputStemFormat() const { return mOutputFormat; }
    int32_t GetStemExtra() const { return mStemExtra; }
    const std::vector<int32_t>& GetGestalts() const { return mGestalts; }
    ProcessFactory GetProcessFactory() const { return mFactory; }

    // A new process of this type (the factory's), or null without a factory; what the
    // factory throws passes on.
    CEffectProcess* CreateProcess() const;

private:
    OSType mTypeId;
    OSType mProductId;
    int32_t mCategory;
    std::string mName;
    int32_t mProperty = 0;
    int32_t mInputFormat = -1;
    int32_t mOutputFormat = -1;
    int32_t mStemExtra = 0;
    std::vector<int32_t> mGestalts;
    ProcessFactory mFactory = nullptr;
};
