#pragma once

// Everything a plug-in uses of the kit.
#include "sdk/CCustomView.h"
#include "sdk/CDAEError.h"
#include "sdk/CEffectGroup.h"
#include "sdk/CEffectProcessMIDI.h"
#include "sdk/CEffectProcessRTAS.h"
#include "sdk/CEffectTypeRTAS.h"
#include "sdk/CHostTransportWatcher.h"
#include "sdk/CPlugInView.h"
#include "sdk/CPluginControl_OnOff.h"
#include "sdk/KitEntryPoints.h"
#include "sdk/KitTypes.h"
