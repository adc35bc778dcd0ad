#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/OSTypes.h"

// Deckhand's types and registration values for the framework's plug-in shell.
class CDeckhandKernel;
class CDeckhandEditor;
class CDeckhandPlugin;

using CKelvoProductKernel = CDeckhandKernel;
using CKelvoProductEditor = CDeckhandEditor;
using CKelvoProductPlugin = CDeckhandPlugin;

constexpr const char kKelvoProductName[] = "Deckhand";
constexpr OSType kKelvoProductId = FourCharCode("y34D");  // product ID of the effect type
