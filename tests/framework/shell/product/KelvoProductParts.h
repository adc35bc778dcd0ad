#pragma once

#include "CTestbedEditor.h"
#include "CTestbedKernel.h"
#include "CTestbedPlugin.h"
