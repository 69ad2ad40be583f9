// The theme manager's skin-package lookup: package folders in the order added, then the compiled-in
// packages; only plain names.
#include "platform/gui/themes/ThemeManager.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace tz {
namespace {

// Checks how the theme manager turns a skin-package name into a location. Each test adds temporary
// folders to the one manager the tests share, then asks locateSkinPackage for names. The fixture
// resets that manager before and after each test, so folders added by one test cannot answer for
// another, and registers one compiled-in package to be found after the folders.
class SkinPackageLookup : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetThemeManager();
        ASSERT_TRUE(first.isValid() && second.isValid());
        ZorvRegisterResources(kBuiltIn, 1);
    }
    void TearDown() override {
        ZorvUnregisterResource("packages/builtinskin");
        ZorvResetThemeManager();
    }

    static constexpr unsigned char kSkin[] = "<skin/>";
    // The size leaves out the literal's closing zero: sizeof kSkin is 8, the text itself 7 bytes.
    static constexpr ResourceEntry kBuiltIn[] = {{"packages/builtinskin/skin.xml", kSkin, sizeof kSkin - 1}};

    // Bound once, before SetUp resets the manager, and still used after each reset, so a reset has
    // to empty this object and not replace it.
    IThemeManager& manager = ZorvGetThemeManager();
    test::TemporaryFolder first, second;
};

TEST_F(SkinPackageLookup, FoldersInOrderThenTheCompiledInPackages) {
    first.write("channelicons.zip", "PK");
    second.write("channelicons/skin.xml", "<skin/>");
    second.write("other/skin.xml", "<skin/>");
    ASSERT_TRUE(manager.addSkinPackageFolder(first.path.c_str()));
    ASSERT_TRUE(manager.addSkinPackageFolder((second.path + "/").c_str()));
    EXPECT_FALSE(manager.addSkinPackageFolder(first.path.c_str())) << "added already";
    EXPECT_FALSE(manager.addSkinPackageFolder(""));

    std::string location;
    EXPECT_TRUE(manager.locateSkinPackage("channelicons", location));
    EXPECT_EQ(location, first.at("channelicons.zip"));
    EXPECT_TRUE(manager.locateSkinPackage("other", location));
    EXPECT_EQ(location, second.at("other"));
    EXPECT_TRUE(manager.locateSkinPackage("builtinskin", location));
    EXPECT_EQ(location, "resource:///packages/builtinskin");
    EXPECT_FALSE(manager.locateSkinPackage("missing", location));
    // A failed lookup clears the location left by the one before.
    EXPECT_EQ(location, "");

    ZorvResetThemeManager();
    EXPECT_FALSE(manager.locateSkinPackage("channelicons", location)) << "a reset forgets the folders";
}

TEST_F(SkinPackageLookup, OnlyPlainNamesAreLookedFor) {
    second.write("inside/skin.xml", "<skin/>");
    ASSERT_TRUE(manager.addSkinPackageFolder(first.path.c_str()));
    const std::string escape = "../" + std::filesystem::path(second.path).filename().string() + "/inside";
    // The path does lead from first to a real package in second, so the refusal below comes from
    // the name and not from a missing folder.
    ASSERT_TRUE(std::filesystem::exists(first.path + "/" + escape));
    std::string location = "stale";
    for (const char* name : {escape.c_str(), "", ".", "..", "a/b", "a\\b", "resource:x"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(manager.locateSkinPackage(name, location));
        EXPECT_EQ(location, "");
    }
    EXPECT_FALSE(manager.locateSkinPackage(nullptr, location));
}

} // namespace
} // namespace tz
