#pragma once

#include <cstdint>

#include "sdk/KitPlugInInterface.h"

class CEffectGroup;
class CEffectProcess;

// The plug-in's group factory, defined once per plug-in; the entry point calls it.
CEffectGroup* NewPlugInGroup();

// The work of NewMachOPlugIn and CloseMachOPlugIn with the factory as a parameter, so that a
// host in the same image (a test) opens the plug-in without loading a bundle. One plug-in is
// open at a time per image: opening again before KitClosePlugIn gives kKitErrGeneral.
int32_t KitOpenPlugIn(CEffectGroup* (*groupFactory)(), const char* bundlePath, CKitHost* host,
                      CKitPlugInInterface** plugIn);
int32_t KitClosePlugIn();

// The group of the open plug-in, or null.
CEffectGroup* KitGetProcessGroup();
