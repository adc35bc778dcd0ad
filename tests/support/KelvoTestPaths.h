#pragma once

#include <string>

// Where the tests find the source tree, the build tree and the built bundles.
namespace KelvoTest {
std::string SourceDir();
std::string BuildDir();
std::string BundleDir();                       // .../bundles
std::string BundlePath(const std::string& name);  // .../bundles/<name>.bundle
std::string ConfigHome();                      // the temporary XDG_CONFIG_HOME of this run
}  // namespace KelvoTest
