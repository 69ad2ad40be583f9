/*
 * Checks the file system's naming rules: the process-wide case rule, the text shown for a location
 * and the choice of a free file name. The fixture tests run against a real folder, since a name
 * counts as taken when an entry lies on disk. The tests with a null folder show how the counter is
 * placed when no folder can be looked into.
 */
#include "platform/system/files/FileSystemRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace tz {
namespace {

TEST(FileSystemRules, CaseRuleDefaultsToSensitiveAndCanBeSwitched) {
    EXPECT_TRUE(ZorvIsFileSystemCaseSensitive());
    {
        // The inner block ends the guard's life, so the check after it proves that the earlier
        // rule came back.
        ScopedFileSystemCaseSensitivity blind(false);
        EXPECT_FALSE(ZorvIsFileSystemCaseSensitive());
    }
    EXPECT_TRUE(ZorvIsFileSystemCaseSensitive());
}

TEST(FileSystemRules, DisplayText) {
    struct Case {
        LocationParts location;
        const char* expected;
    };
    // A "file" location gets a leading slash and no closing one, even for a folder, while a
    // "package" folder ends in a slash. Null parts read as empty ones, which leaves ":///".
    const Case cases[] = {
        {{"file", "", "home/a.txt", false}, "/home/a.txt"},
        {{"file", nullptr, "home/music", true}, "/home/music"},
        {{"file", "", "", true}, "/"},
        {{"file", "", "/", true}, "/"},
        {{"file", "server", "share/a.txt", false}, "//server/share/a.txt"},
        {{"package", "pack1", "presets/a.preset", false}, "package://pack1/presets/a.preset"},
        {{"package", "pack1", "presets", true}, "package://pack1/presets/"},
        {{nullptr, nullptr, nullptr, false}, ":///"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(ZorvGetLocationDisplayText(c.location, 0), c.expected);
        EXPECT_EQ(ZorvGetLocationDisplayText(c.location, 1), c.expected);
    }
}

class UniqueNames : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id keep test programs that run side by side out of each other's
        // folders.
        folder = std::filesystem::temp_directory_path() /
                 (std::string("tz-unique-") + info->name() + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
    std::string unique(const char* name, bool isFolder = false, bool force = false) {
        return ZorvMakeUniqueFileName(folder.c_str(), name, isFolder, force);
    }

    std::filesystem::path folder;
};

TEST_F(UniqueNames, FreeNameStaysUnlessForced) {
    EXPECT_EQ(unique("a.txt"), "a.txt");
    EXPECT_EQ(unique("a.txt", false, true), "a (1).txt");
}

TEST_F(UniqueNames, TakenNamesGetTheNextFreeCounter) {
    touch("a.txt");
    touch("a (1).txt");
    touch("b (4).txt");
    touch("folder.d");
    EXPECT_EQ(unique("a.txt"), "a (2).txt");
    EXPECT_EQ(unique("a (1).txt"), "a (2).txt");
    // An existing counter is raised, not followed by a second one: "b (4).txt" gives 5 although 1
    // to 3 are free.
    EXPECT_EQ(unique("b (4).txt"), "b (5).txt");
    EXPECT_EQ(unique("folder.d", true), "folder.d (1)") << "a folder's name has no extension";
}

TEST_F(UniqueNames, DanglingLinkCountsAsTaken) {
    // The target does not exist, so a check that follows links would call the name free.
    std::filesystem::create_symlink(folder / "missing-target", folder / "link.txt");
    EXPECT_EQ(unique("link.txt"), "link (1).txt");
}

TEST(FileSystemRules, UniqueNameWithoutFolderOrName) {
    EXPECT_EQ(ZorvMakeUniqueFileName(nullptr, "a.txt", false, false), "a.txt");
    EXPECT_EQ(ZorvMakeUniqueFileName(nullptr, "a.txt", false, true), "a (1).txt");
    // The leading dot starts no extension, so the counter goes to the end.
    EXPECT_EQ(ZorvMakeUniqueFileName(nullptr, ".profile", false, true), ".profile (1)");
    EXPECT_EQ(ZorvMakeUniqueFileName(nullptr, "", false, true), "");
    EXPECT_EQ(ZorvMakeUniqueFileName(nullptr, nullptr, false, true), "");
}

} // namespace
} // namespace tz
