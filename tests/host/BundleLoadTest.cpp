// Plug-in bundles loaded through dlopen, as the host loads them: registration values,
// instances driven across the bundle boundary, bundles that keep to themselves.
#include <gtest/gtest.h>

#include <ostream>

#include <dlfcn.h>

#include <cctype>

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "support/KelvoTestPaths.h"
#include "sdk/host/CKitBundle.h"
#include "sdk/host/CKitHostBehaviour.h"
#include "sdk/host/CKitInstance.h"

namespace {

namespace fs = std::filesystem;

// Looks for the name as a whole entry in the comma-separated list, so part of a name does not
// match, and spaces around an entry would count as part of it.
bool Built(const std::string& name) {
    std::stringstream list(KELVO_TEST_BUNDLES);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (item == name) return true;
    }
    return false;
}

struct RegistrationCase {
    const char* mName;
    OSType mProductId;
};
// GoogleTest finds this by argument-dependent lookup and prints the product's name instead of the
// bytes of the struct.
void PrintTo(const RegistrationCase& c, std::ostream* os) { *os << c.mName; }

const RegistrationCase kProducts[] = {
    {"Testbed", FourCharCode("tstb")},
    {"Deckhand", FourCharCode("y34D")},
    {"Lockstep", FourCharCode("y38D")},
};

// Products that are left out of the build get no test cases, so a partial build does not fail for
// their missing bundles.
std::vector<RegistrationCase> BuiltProducts() {
    std::vector<RegistrationCase> built;
    for (const RegistrationCase& c : kProducts) {
        if (Built(c.mName)) built.push_back(c);
    }
    return built;
}

class RegistrationTest : public ::testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationTest, BundleRegistersOneMonoEffectType) {
    const RegistrationCase& c = GetParam();
    // Declared before the bundle so that it is destroyed after it; the bundle is loaded with its
    // address.
    CKitHostBehaviour host;
    CKitBundle bundle;
    ASSERT_EQ(bundle.Load(KelvoTest::BundlePath(c.mName), &host), 0) << bundle.Error();
    const KitRegistration& r = *bundle.Registration();
    EXPECT_STREQ(r.mManufacturerName, "Harrow Vale");
    EXPECT_EQ(r.mManufacturerCode, FourCharCode("VORT"));
    EXPECT_STREQ(r.mPlugInName, c.mName);
    EXPECT_EQ(r.mVersion, 0x30100);
    // Comparing whole vectors checks the count, the values and their order together.
    EXPECT_EQ(std::vector<int32_t>(r.mGestalts, r.mGestalts + r.mGestaltCount),
              std::vector<int32_t>{14});
    ASSERT_EQ(r.mTypeCount, 1);
    const KitEffectTypeInfo& type = r.mTypes[0];
    EXPECT_EQ(type.mTypeId, FourCharCode("jcaa"));
    EXPECT_EQ(type.mProductId, c.mProductId);
    EXPECT_EQ(type.mCategory, 0x2000);
    EXPECT_STREQ(type.mName, c.mName);
    EXPECT_EQ(type.mProperty, 6);
    EXPECT_EQ(type.mInputStemFormat, 0);
    EXPECT_EQ(type.mOutputStemFormat, 0);
    EXPECT_EQ(type.mStemExtra, 0);
    EXPECT_EQ(std::vector<int32_t>(type.mGestalts, type.mGestalts + type.mGestaltCount),
              (std::vector<int32_t>{29, 8, 48, 7, 30}));
}

TEST_P(RegistrationTest, ModuleExportsOnlyTheEntryPointsAndShipsItsBitmaps) {
    const RegistrationCase& c = GetParam();
    const fs::path bundle = KelvoTest::BundlePath(c.mName);
    const fs::path module = bundle / "Contents" / "MacOS" / c.mName;
    // RTLD_NOW resolves the module's symbols here, so an unresolved one fails this load and not a
    // later call; RTLD_LOCAL keeps its symbols out of the lookup for other modules.
    void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_NE(dlsym(handle, "NewMachOPlugIn"), nullptr);
    EXPECT_NE(dlsym(handle, "CloseMachOPlugIn"), nullptr);
    // The string is the mangled C++ name of KitGetProcessGroup(), as the symbol table would hold
    // it if it were exported.
    EXPECT_EQ(dlsym(handle, "_Z18KitGetProcessGroupv"), nullptr);  // the kit stays inside
    dlclose(handle);

    // The bitmaps come from resources/<lowercase name>, Testbed's from its test folder.
    std::string lower = c.mName;
    // The cast matters because std::tolower is undefined for negative values other than EOF, which
    // a signed char can hold.
    for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const fs::path root = KelvoTest::SourceDir();
    const fs::path folder = lower == "testbed" ? root / "tests/framework/shell/product/resources"
                                               : root / "resources" / lower;
    // Checked first because directory_iterator throws when the folder does not exist.
    ASSERT_TRUE(fs::exists(folder)) << folder;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".png") {
            EXPECT_TRUE(fs::exists(bundle / "Contents" / "Resources" / entry.path().filename()))
                << entry.path();
        }
    }
}

// The lambda makes the product's name the suffix of each test's name, in place of an index.
INSTANTIATE_TEST_SUITE_P(
    Bundles, RegistrationTest, ::testing::ValuesIn(BuiltProducts()),
    [](const ::testing::TestParamInfo<RegistrationCase>& param) { return param.param.mName; });

TEST(BundlePathTest, ModuleLiesInContentsMacOS) {
    // The module takes the bundle's name without its extension, and a trailing slash makes no
    // difference. A path without the .bundle extension, or with nothing in front of it, gives an
    // empty result.
    const struct {
        const char* mBundle;
        const char* mModule;
    } cases[] = {
        {"/a/Deckhand.bundle", "/a/Deckhand.bundle/Contents/MacOS/Deckhand"},
        {"/a/Deckhand.bundle/", "/a/Deckhand.bundle/Contents/MacOS/Deckhand"},
        {"X.bundle", "X.bundle/Contents/MacOS/X"},
        {"/a/Deckhand", ""},
        {"/a/.bundle", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CKitBundle::ModulePath(c.mBundle), c.mModule) << c.mBundle;
    }
}

TEST(BundleLoadTest, MissingOrForeignBundlesAreRefusedWithAReason) {
    CKitHostBehaviour host;
    CKitBundle bundle;
    EXPECT_EQ(bundle.Load("/nonexistent/Nothing.bundle", &host), -7401);
    EXPECT_FALSE(bundle.Error().empty());
    EXPECT_FALSE(bundle.IsLoaded());
    EXPECT_EQ(bundle.Registration(), nullptr);
    EXPECT_EQ(bundle.Load(KelvoTest::BundleDir(), &host), -7401);  // not a .bundle folder
    // A bundle whose loads have failed must also refuse to make instances, and must leave the
    // caller's pointer null.
    std::unique_ptr<CKitInstance> instance;
    EXPECT_EQ(bundle.NewInstance(0, &instance), -7401);
    EXPECT_EQ(instance, nullptr);
}

TEST(BundleLoadTest, ALoadedBundleIsNotLoadedTwice) {
    CKitHostBehaviour host;
    CKitBundle first;
    ASSERT_EQ(first.Load(KelvoTest::BundlePath("Testbed"), &host), 0) << first.Error();
    CKitBundle second;
    // The trailing slash spells the same bundle differently, so the refusal cannot rest on
    // comparing the path text alone.
    EXPECT_EQ(second.Load(KelvoTest::BundlePath("Testbed") + "/", &host), -7401);
    EXPECT_NE(second.Error().find("loaded already"), std::string::npos) << second.Error();
    std::unique_ptr<CKitInstance> instance;
    ASSERT_EQ(first.NewInstance(0, &instance), 0);  // the first keeps its group
    // The instance goes before Close, because its code lives in the bundle. After that the refused
    // second object can load the same path, which shows that the refusal was not permanent.
    instance.reset();
    first.Close();
    EXPECT_EQ(second.Load(KelvoTest::BundlePath("Testbed"), &host), 0) << second.Error();
}

// Two loaded copies of a bundle: each keeps its own kit, group and instances.
TEST(BundleLoadTest, BundlesKeepTheirOwnKit) {
    // The loader recognises a file it has already loaded, so a second copy of the kit needs a real
    // copy of the module. Its file is named Twin to match Twin.bundle, and overwriting lets the
    // test run again over an earlier copy.
    const fs::path twin = fs::path(KelvoTest::ConfigHome()) / "Twin.bundle";
    fs::create_directories(twin / "Contents" / "MacOS");
    fs::copy_file(fs::path(KelvoTest::BundlePath("Testbed")) / "Contents/MacOS/Testbed",
                  twin / "Contents/MacOS/Twin", fs::copy_options::overwrite_existing);

    CKitHostBehaviour host;
    CKitBundle first;
    ASSERT_EQ(first.Load(KelvoTest::BundlePath("Testbed"), &host), 0) << first.Error();
    std::unique_ptr<CKitInstance> instance;
    ASSERT_EQ(first.NewInstance(0, &instance), 0);
    ASSERT_EQ(instance->InitEffect(), 0);

    {
        CKitBundle second;
        ASSERT_EQ(second.Load(twin.string(), &host), 0) << second.Error();
        std::unique_ptr<CKitInstance> other;
        ASSERT_EQ(second.NewInstance(0, &other), 0);
        ASSERT_EQ(other->InitEffect(), 0);
        // Bypass is switched on only in the second copy; the check for 0 at the end would read 1
        // if the two shared their state.
        ASSERT_EQ(other->SetMasterBypass(true), 0);
        other.reset();
    }  // the second copy's group is gone; the first's stays

    // These calls go into the first copy after the second has been closed, so they would fail if
    // closing one tore down the other's group.
    std::vector<uint8_t> record;
    ASSERT_EQ(instance->GetChunk(FourCharCode("TREL"), &record), 0);
    int32_t version = 0;
    // The version occupies bytes 4 to 7 of the record; memcpy reads it without assuming that the
    // byte buffer is aligned for an int32_t. It equals the version in the registration.
    std::memcpy(&version, record.data() + 4, 4);
    EXPECT_EQ(version, 0x30100);
    int32_t bypass = -1;
    ASSERT_EQ(instance->GetControlValue(instance->MasterBypassIndex(), &bypass), 0);
    EXPECT_EQ(bypass, 0);
    EXPECT_STREQ(first.Registration()->mPlugInName, "Testbed");
}

// The bundle installs its allocation-failure handler; once the bundle is gone the process
// must not call into its code.
TEST(BundleLoadTest, ClosingTheBundleRemovesItsNewHandler) {
    // Starts from no handler, so the one seen below must have come from the bundle and the final
    // null check means that it was taken out again.
    std::set_new_handler(nullptr);
    CKitHostBehaviour host;
    CKitBundle bundle;
    ASSERT_EQ(bundle.Load(KelvoTest::BundlePath("Testbed"), &host), 0) << bundle.Error();
    std::unique_ptr<CKitInstance> instance;
    ASSERT_EQ(bundle.NewInstance(0, &instance), 0);
    EXPECT_NE(std::get_new_handler(), nullptr);
    instance.reset();
    bundle.Close();
    EXPECT_EQ(std::get_new_handler(), nullptr);
}

TEST(BundleLoadTest, InstanceDrivenAcrossTheBoundary) {
    CKitHostBehaviour host;
    // The host offers a sample rate of 0 and no processing context, and the instance must still
    // initialise, report its latency and render.
    host.SetSampleRate(0);
    host.RemoveProcessingContext();
    CKitBundle bundle;
    ASSERT_EQ(bundle.Load(KelvoTest::BundlePath("Testbed"), &host), 0) << bundle.Error();
    std::unique_ptr<CKitInstance> instance;
    ASSERT_EQ(bundle.NewInstance(0, &instance), 0);
    ASSERT_EQ(instance->InitEffect(), 0);
    int32_t latency = 0;
    ASSERT_EQ(instance->GetLatency(&latency), 0);
    EXPECT_EQ(latency, 7);

    // Halving gives 0.25, -0.25, 0.5 and 0; once bypassed, the same input must come back
    // unchanged.
    const float in[4] = {0.5f, -0.5f, 1.0f, 0.0f};
    float out[4] = {};
    instance->Render(in, out, 4);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.25f, -0.25f, 0.5f, 0.0f}));
    ASSERT_EQ(instance->SetMasterBypass(true), 0);
    instance->Render(in, out, 4);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(in, in + 4));

    ASSERT_EQ(instance->CreateView(), 0);
    Rect rect{};
    instance->GetViewRect(&rect);
    // The editor's rectangle runs from 10 to 110 down and from 20 to 220 across. The view reports
    // it moved to the origin, so bottom is 110 - 10 = 100 and right is 220 - 20 = 200.
    EXPECT_EQ(rect.bottom, 100);
    EXPECT_EQ(rect.right, 200);
    EXPECT_EQ(instance->Click(10, 10), 1);
    instance->Idle();
    // Destroyed with its view still present, and before Close unloads the code that its destructor
    // runs.
    instance.reset();
    bundle.Close();
    EXPECT_FALSE(bundle.IsLoaded());
}

}  // namespace
