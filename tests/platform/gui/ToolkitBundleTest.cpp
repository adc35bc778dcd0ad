// Each bundle's copy of the toolkit finds the resources of its own bundle.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GuiTestFixtures.h"

using namespace GuiTest;

TEST(BundleResourcesTest, ABundleFindsItsOwnResourcesFolder) {
    const std::string binary = KELVO_PROBE_BUNDLE "/Contents/MacOS/Probe";
    const std::string resources = KELVO_PROBE_BUNDLE "/Contents/Resources";
    std::filesystem::create_directories(resources);
    ASSERT_TRUE(writeStripPng(resources + "/bmp00130.png", 9, 4, {kRed}));

    // The test program's own copy has an override; the bundle's copy must not see it.
    CBitmap::setResourceFolder("/nonexistent-kelvo-folder");
    void* module = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto folder = reinterpret_cast<const char* (*)()>(dlsym(module, "kelvoProbeResourceFolder"));
    auto width = reinterpret_cast<long (*)(const char*)>(dlsym(module, "kelvoProbeBitmapWidth"));
    ASSERT_NE(folder, nullptr);
    ASSERT_NE(width, nullptr);
    EXPECT_EQ(std::filesystem::weakly_canonical(folder()),
              std::filesystem::weakly_canonical(resources));
    EXPECT_EQ(width("bmp00130.png"), 9);
    EXPECT_EQ(width("bmp00131.png"), 0);
    dlclose(module);
    CBitmap::setResourceFolder(nullptr);
}

TEST(BundleResourcesTest, OutsideABundleNothingLoadsWithoutTheOverride) {
    CBitmap::setResourceFolder(nullptr);
    EXPECT_EQ(CBitmap::getResourceFolder(), "");  // a test program is no bundle
    CBitmap bitmap("bmp00128.png");
    EXPECT_EQ(bitmap.getWidth(), 0);
}
