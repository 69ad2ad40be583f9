// The identity the application hands the system library: company and title, the title naming the folders.
#include "framework/application/app/testing/ApplicationTesting.h"
#include "platform/system/SystemLibrary.h"
#include "platform/system/packages/SystemFolders.h"

#include <gtest/gtest.h>

namespace tz {
namespace {

using IdentityTest = test::ApplicationTest;

TEST_F(IdentityTest, TheSystemServiceGetsTheCompanyAndTheTitle) {
    test::ScopedApplicationName restore("Before");
    makeApplication("Quorin");
    EXPECT_EQ(ZorvGetApplicationCompany(), "Quorin");
    std::string settings;
    ASSERT_TRUE(ZorvGetSystemFolder(kSystemFolderApplication, settings));
    EXPECT_EQ(settings, home.path + "/" + test::kTestTitle) << "the settings folder is named after the title";
    EXPECT_EQ(ZorvGetCreatorText(), test::kTestTitle);
}

} // namespace
} // namespace tz
