#pragma once

#include <cstdint>

#include "sdk/CEffectGroup.h"
#include "sdk/KitEntryPoints.h"

class CEffectProcess;

// The plug-in group registered with the host: one effect type, 'jcaa' with the product's ID,
// mono in and mono out, whose process factory is NewPlugInProcess. Built by NewPlugInGroup
// (declared with the kit's entry points) on the thread that loads the bundle.
class RTASPlugInGroup : public CEffectGroup {
public:
    RTASPlugInGroup() = default;
    // Installs the framework's allocation-failure handler, then the kit's initialisation.
    void Initialize() override;
    // Removes the framework's allocation-failure handler when it is still this bundle's.
    ~RTASPlugInGroup() override;
    int32_t CreateEffectTypes() override;

    // The kit's stem format for a channel count: 1..8 -> 0, 1, 2, 3, 5, 6, 8, 10; else -1.
    static int32_t StemFormatForChannels(int channels);
};

constexpr OSType kKelvoEffectTypeId = FourCharCode("jcaa");
constexpr int32_t kKelvoEffectCategory = 0x2000;
constexpr int32_t kKelvoEffectProperty = 6;
constexpr int32_t kKelvoPlugInVersion = 0x30100;
constexpr OSType kKelvoManufacturerCode = FourCharCode("VORT");
constexpr const char kKelvoManufacturerName[] = "Harrow Vale";
constexpr int kKelvoInputChannels = 1;
constexpr int kKelvoOutputChannels = 1;

// The process factory: a new plug-in object, as the kit holds every process. Thread that
// instantiates the plug-in.
CEffectProcess* NewPlugInProcess();
