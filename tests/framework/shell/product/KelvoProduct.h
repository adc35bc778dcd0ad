#pragma once

#include "os/OSTypes.h"

// Testbed: the smallest product on the framework's plug-in shell, for the shell's and the
// bundle's tests.
class CTestbedKernel;
class CTestbedEditor;
class CTestbedPlugin;

using CKelvoProductKernel = CTestbedKernel;
using CKelvoProductEditor = CTestbedEditor;
using CKelvoProductPlugin = CTestbedPlugin;

constexpr const char kKelvoProductName[] = "Testbed";
constexpr OSType kKelvoProductId = FourCharCode("tstb");
