/*
 * Tests the device identifier and the system information lookup, with a configuration home set up
 * in each test. The identifier is made on the first request, stored in the settings folder and
 * answered from there afterwards. The tests therefore put files or a link in place first, ask for
 * the identifier and compare the answer with what the file then holds.
 */
#include "platform/system/DeviceInfo.h"

#include "platform/base/UID.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

// The exact length, 38 characters for the braced form used in the stored cases below, means that a
// line end carried over from the file would be refused.
bool isIdentifierText(const std::string& text) {
    UID uid;
    return text.size() == static_cast<std::size_t>(UID::kTextLength) && uid.fromCString(text.c_str()) &&
           !uid.isNull();
}

std::string identifierFile() { return std::string("DeviceInfoTest/") + kDeviceIdentifierFileName; }

TEST(DeviceIdentifier, IsMadeOnceAndKeptInTheSettingsFolder) {
    test::ConfigurationHome home("DeviceInfoTest");
    ASSERT_TRUE(home.home.isValid());
    const std::string first = ZorvGetDeviceIdentifier();
    EXPECT_TRUE(isIdentifierText(first)) << first;
    EXPECT_EQ(ZorvGetDeviceIdentifier(), first);
    EXPECT_EQ(home.home.read(identifierFile()), first + "\n");
}

// A machine-derived value would be equal in both homes of the same machine.
TEST(DeviceIdentifier, TwoInstallationsOnOneMachineDiffer) {
    std::string first, second;
    {
        test::ConfigurationHome home("DeviceInfoTest");
        ASSERT_TRUE(home.home.isValid());
        first = ZorvGetDeviceIdentifier();
    }
    {
        // The first home's block has ended, so that object is destroyed before this one is made
        // under the same name.
        test::ConfigurationHome home("DeviceInfoTest");
        ASSERT_TRUE(home.home.isValid());
        second = ZorvGetDeviceIdentifier();
    }
    EXPECT_NE(first, second);
}

// A file or link that someone put at a name beside the identifier file is never written through, and the
// identifier is written whole, as every settings file is.
TEST(DeviceIdentifier, IsWrittenByTheSafeSaveAndNeverThroughAFileLeftBesideIt) {
    test::ConfigurationHome home("DeviceInfoTest");
    ASSERT_TRUE(home.home.isValid());
    home.home.write("victim.txt", "kept");
    // No identifier has been asked for yet, so the folder is made here to have a place for the
    // link.
    std::filesystem::create_directories(home.home.at("DeviceInfoTest"));
    const std::string planted =
        home.home.at(identifierFile()) + "." + std::to_string(::getpid()) + ".tmp"; // a name one could guess
    // The link leads to victim.txt, so a write through it would replace the text "kept" there.
    std::filesystem::create_symlink(home.home.at("victim.txt"), planted);
    std::vector<std::string> temporaries;
    ZorvSetSafeSaveHookForTesting([&](const std::string& temporary) { temporaries.push_back(temporary); });
    const std::string identifier = ZorvGetDeviceIdentifier();
    // The hook refers to the local temporaries, so it has to be taken out before the test ends.
    ZorvSetSafeSaveHookForTesting(nullptr);
    EXPECT_EQ(home.home.read("victim.txt"), "kept");
    EXPECT_EQ(home.home.read(identifierFile()), identifier + "\n");
    EXPECT_EQ(temporaries.size(), 1u) << "one safe save";
}

struct StoredCase {
    const char* what;
    const char* content;
    bool kept;
};

class StoredIdentifier : public testing::TestWithParam<StoredCase> {};

TEST_P(StoredIdentifier, IsKeptOnlyWhenItIsAnIdentifier) {
    test::ConfigurationHome home("DeviceInfoTest");
    ASSERT_TRUE(home.home.isValid());
    home.home.write(identifierFile(), GetParam().content);
    const std::string identifier = ZorvGetDeviceIdentifier();
    EXPECT_TRUE(isIdentifierText(identifier)) << identifier;
    // A kept identifier comes back without the line end it may have had. In the other cases the
    // file has to hold the new identifier in place of the old text.
    if (GetParam().kept)
        EXPECT_EQ(identifier, "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
    else
        EXPECT_EQ(home.home.read(identifierFile()), identifier + "\n");
}

// The null identifier has the full 38 characters and is still replaced; the one cut short has 24.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredIdentifier,
    testing::Values(StoredCase{"with line end", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}\n", true},
                    StoredCase{"without line end", "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}", true},
                    StoredCase{"empty", "", false}, StoredCase{"garbage", "not an identifier at all", false},
                    StoredCase{"null identifier", "{00000000-0000-0000-0000-000000000000}", false},
                    StoredCase{"cut short", "{0A1B2C3D-4E5F-6071-8293", false}),
    test::CaseName());

TEST(SystemInformation, AnswersTheTwoDeviceKeysOnly) {
    test::ConfigurationHome home("DeviceInfoTest");
    ASSERT_TRUE(home.home.isValid());
    std::string value;
    EXPECT_TRUE(ZorvGetSystemInformation(kSystemDeviceModel, value));
    EXPECT_FALSE(value.empty());
    EXPECT_TRUE(ZorvGetSystemInformation(kSystemDeviceIdentifier, value));
    EXPECT_EQ(value, ZorvGetDeviceIdentifier());
    // Filled beforehand so that the clearing for an unknown key can be seen.
    value = "left over";
    EXPECT_FALSE(ZorvGetSystemInformation("SerialNumber", value));
    EXPECT_TRUE(value.empty());
    EXPECT_FALSE(ZorvGetSystemInformation(nullptr, value));
}

} // namespace
} // namespace tz
