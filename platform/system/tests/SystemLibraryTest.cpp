/*
 * Checks the library-wide settings: the application's identity, the plug-in folder derived from
 * the deployment folder, and the module entry function. Identity and folders are global state, so
 * scoped objects surround the tests that change them.
 */
#include "platform/system/SystemLibrary.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::ScopedApplicationName;
using test::ScopedEnvironment;
using test::ScopedSystemFolder;

TEST(SystemLibrary, IdentityGivesTheCompanyAndNamesTheFoldersAfterTheTitle) {
    ScopedApplicationName restore("Before");
    ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/tz-config");
    // The title also becomes the application folder name, which both the folder path and the
    // creator text then show.
    ZorvSetApplicationIdentity("Quorin", "Tessaro Zadavu", 0);
    EXPECT_EQ(ZorvGetApplicationCompany(), "Quorin");
    std::string folder;
    ASSERT_TRUE(ZorvGetSystemFolder(kSystemFolderApplication, folder));
    EXPECT_EQ(folder, "/tmp/tz-config/Tessaro Zadavu");
    EXPECT_EQ(ZorvGetCreatorText(), "Tessaro Zadavu");
    // A null company is stored as an empty string, while an empty title changes nothing.
    ZorvSetApplicationIdentity(nullptr, "", 0);
    EXPECT_EQ(ZorvGetApplicationCompany(), "");
    EXPECT_EQ(ZorvGetCreatorText(), "Tessaro Zadavu") << "an empty title leaves the folder name";
}

TEST(SystemLibrary, PlugInFolderLiesInTheDeploymentFolder) {
    ScopedApplicationName application("Tessaro Zadavu");
    std::string deployment;
    std::string plugIns;
    ASSERT_TRUE(ZorvGetSystemFolder(kSystemFolderDeployment, deployment));
    ASSERT_TRUE(ZorvGetSystemFolder(kSystemFolderPlugIns, plugIns));
    EXPECT_EQ(plugIns, deployment + "/plugins");
    ScopedSystemFolder chosen(kSystemFolderDeployment, "/opt/zadavu");
    // Asked again after the override: the plug-in folder must follow the deployment folder's
    // current value, not the one from the first lookup.
    ASSERT_TRUE(ZorvGetSystemFolder(kSystemFolderPlugIns, plugIns));
    EXPECT_EQ(plugIns, "/opt/zadavu/plugins");
    EXPECT_FALSE(ZorvSetSystemFolder(kSystemFolderPlugIns, "/elsewhere")) << "follows 'Depl' only";
}

TEST(SystemLibrary, EntryAnswersItsTwoReasonsOnly) {
    EXPECT_TRUE(ZorvSystemModuleMain(kLibraryEnter));
    EXPECT_TRUE(ZorvSystemModuleMain(kLibraryExit));
    EXPECT_TRUE(ZorvSystemModuleMain(kLibraryExit)) << "a second exit finds nothing to stop";
    // 0 and 3 stand for any reason other than enter and exit, and are refused.
    EXPECT_FALSE(ZorvSystemModuleMain(0));
    EXPECT_FALSE(ZorvSystemModuleMain(3));
}

} // namespace
} // namespace tz
