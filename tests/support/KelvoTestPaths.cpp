/*
 * Gives the tests their folders: the source, build and bundle folders are fixed by macros at
 * compile time, the preferences folder is read from the environment at each call.
 */
#include "support/KelvoTestPaths.h"

#include <cstdlib>

namespace KelvoTest {
std::string SourceDir() { return KELVO_SOURCE_DIR; }
std::string BuildDir() { return KELVO_BUILD_DIR; }
std::string BundleDir() { return KELVO_BUNDLE_DIR; }
std::string BundlePath(const std::string& name) { return BundleDir() + "/" + name + ".bundle"; }
std::string ConfigHome() {
    const char* home = std::getenv("XDG_CONFIG_HOME");
    return home ? home : "";
}
}  // namespace KelvoTest
