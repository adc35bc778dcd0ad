/*
 * Records what a plug-in group declares about one effect type, so that the kit can copy it into
 * the host's registration and build processes from it. That copy is made once, while the plug-in
 * opens; later changes do not reach it.
 */
#include "sdk/CEffectTypeRTAS.h"

namespace {
// The gestalt the kit adds for a type whose stem formats are defined.
constexpr int32_t kStemFormatsGestalt = 29;
}  // namespace

CEffectTypeRTAS::CEffectTypeRTAS(OSType typeId, OSType productId, int32_t category)
    : mTypeId(typeId), mProductId(productId), mCategory(category) {}

CEffectTypeRTAS::~CEffectTypeRTAS() = default;

void CEffectTypeRTAS::SetTypeName(const char* name) { mName = name ? name : ""; }

void CEffectTypeRTAS::SetTypeProperty(int32_t property) { mProperty = property; }

void CEffectTypeRTAS::DefineStemFormats(int32_t inputFormat, int32_t outputFormat,
                                        int32_t extra) {
    mInputFormat = inputFormat;
    mOutputFormat = outputFormat;
    mStemExtra = extra;
    // Gestalts are appended without a duplicate check, so a second call lists 29 twice.
    AddGestalt(kStemFormatsGestalt);
}

void CEffectTypeRTAS::AddGestalt(int32_t gestalt) { mGestalts.push_back(gestalt); }

void CEffectTypeRTAS::SetProcessFactory(ProcessFactory factory) { mFactory = factory; }

CEffectProcess* CEffectTypeRTAS::CreateProcess() const { return mFactory ? mFactory() : nullptr; }
