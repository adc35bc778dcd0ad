#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/OSTypes.h"

// Lockstep's types and registration values for the framework's plug-in shell.
class CLockstepKernel;
class CLockstepEditor;
class CLockstepPlugin;

using CKelvoProductKernel = CLockstepKernel;
using CKelvoProductEditor = CLockstepEditor;
using CKelvoProductPlugin = CLockstepPlugin;

constexpr const char kKelvoProductName[] = "Lockstep";
constexpr OSType kKelvoProductId = FourCharCode("y38D");  // product ID of the effect type
