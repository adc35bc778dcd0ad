#include "RTASPlugInGroup.h"

#include <new>

#include "KelvoProductParts.h"
#include "KelvoUtilities.h"
#include "sdk/CEffectTypeRTAS.h"

namespace {
constexpr int32_t kGroupGestalt = 14;
constexpr int32_t kTypeGestalts[] = {8, 48, 7, 30};
// The kit's stem formats for 1 to 8 channels.
constexpr int32_t kStemFormats[] = {0, 1, 2, 3, 5, 6, 8, 10};
}  // namespace

void RTASPlugInGroup::Initialize() {
    KelvoInstallNewHandler();
    CEffectGroup::Initialize();
}

RTASPlugInGroup::~RTASPlugInGroup() {
    // The bundle may be unloaded after this: the process must not keep a handler in its code.
    // Another bundle's handler, installed since, stays.
    if (std::get_new_handler() == &KelvoNewHandler) {
        std::set_new_handler(nullptr);
    }
}

int32_t RTASPlugInGroup::CreateEffectTypes() {
    auto* type = new CEffectTypeRTAS(kKelvoEffectTypeId, kKelvoProductId, kKelvoEffectCategory);
    try {
        type->SetTypeName(kKelvoProductName);
        type->SetTypeProperty(kKelvoEffectProperty);
        type->DefineStemFormats(StemFormatForChannels(kKelvoInputChannels),
                                StemFormatForChannels(kKelvoOutputChannels), 0);
        for (int32_t gestalt : kTypeGestalts) {
            type->AddGestalt(gestalt);
        }
        type->SetProcessFactory(&NewPlugInProcess);
    } catch (...) {
        delete type;
        throw;
    }
    return AddEffectType(type);
}

int32_t RTASPlugInGroup::StemFormatForChannels(int channels) {
    if (channels < 1 || channels > int(sizeof kStemFormats / sizeof kStemFormats[0])) {
        return -1;
    }
    return kStemFormats[channels - 1];
}

// Loading thread. An allocation failure here comes before the new-handler is installed: the
// allocation fails and the entry point reports it.
CEffectGroup* NewPlugInGroup() {
    auto* group = new RTASPlugInGroup;
    try {
        group->SetManufacturer(kKelvoManufacturerName, kKelvoManufacturerCode);
        group->SetPlugIn(kKelvoProductName, kKelvoPlugInVersion);
        group->AddGestalt(kGroupGestalt);
    } catch (...) {
        delete group;
        throw;
    }
    return group;
}

CEffectProcess* NewPlugInProcess() { return new CKelvoProductPlugin(); }
