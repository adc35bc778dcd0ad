// Test main shared by every test program: each run gets its own preferences folder, so the
// tests never read or write the preferences of the user who runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvo-test-config-XXXXXX").string();
    const char* folder = mkdtemp(pattern.data());
    if (folder == nullptr) return 2;
    setenv("XDG_CONFIG_HOME", folder, 1);

    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}
