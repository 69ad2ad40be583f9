/*
 * Checks how the settings and application folders are built from XDG_CONFIG_HOME, HOME and the
 * application name, and how arbitrary text becomes a legal file name. The two meet in the
 * application folder name, which is made legal before it becomes part of a path. Scoped objects
 * set up the name and environment that the folder tests depend on.
 */
#include "platform/system/SystemFolders.h"
#include "platform/system/testing/Environment.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::ScopedApplicationName;
using test::ScopedEnvironment;

// A failed lookup is recorded here without ending the test; the caller's comparison then runs on
// whatever path was left.
std::string folderOf(std::uint32_t kind) {
    std::string path;
    EXPECT_TRUE(ZorvGetSystemFolder(kind, path));
    return path;
}

TEST(SystemFolders, BothKindsLieInTheApplicationsConfigurationFolder) {
    ScopedApplicationName application("Studio");
    // The trailing slash must not be doubled when the name is appended.
    ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/tz-config/");
    EXPECT_EQ(folderOf(kSystemFolderApplication), "/tmp/tz-config/Studio");
    EXPECT_EQ(folderOf(kSystemFolderSettings), "/tmp/tz-config/Studio");
}

TEST(SystemFolders, ConfigurationHomeFallsBackToHome) {
    ScopedApplicationName application("Studio");
    ScopedEnvironment home("HOME", "/tmp/tz-home");
    struct Case {
        const char* configHome;
        const char* expected;
    };
    // A null configHome stands for an unset variable. Unset, empty and relative values all fall
    // back to .config under HOME.
    const Case cases[] = {
        {nullptr, "/tmp/tz-home/.config/Studio"},
        {"", "/tmp/tz-home/.config/Studio"},
        {"relative/config", "/tmp/tz-home/.config/Studio"}, // relative values are ignored
        {"/elsewhere", "/elsewhere/Studio"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(folderOf(kSystemFolderApplication), c.expected)
            << (c.configHome ? c.configHome : "(unset)");
    }
}

TEST(SystemFolders, UnknownKindHasNoFolder) {
    // Starts non-empty to show that a failed lookup clears the caller's string.
    std::string path = "old";
    EXPECT_FALSE(ZorvGetSystemFolder(fourCC("Docs"), path));
    EXPECT_TRUE(path.empty());
}

TEST(SystemFolders, ApplicationFolderNameIsLegalAndHasADefault) {
    // Null selects the default name, kept here for the comparison below.
    ZorvSetApplicationFolderName(nullptr);
    const std::string defaultName = ZorvGetApplicationFolderName();
    EXPECT_FALSE(defaultName.empty());
    {
        ScopedApplicationName application("My/App");
        EXPECT_EQ(ZorvGetApplicationFolderName(), "My_App");
    }
    {
        // Nothing legal is left of "..", so the default name is used instead.
        ScopedApplicationName application("..");
        EXPECT_EQ(ZorvGetApplicationFolderName(), defaultName);
    }
}

TEST(SystemFolders, LegalFileNames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // Each illegal character or invalid byte becomes one underscore, so the three bytes of the
    // surrogate give three. Spaces and dots are stripped at the ends only: "  .hidden. " loses
    // them, "a.b" keeps its dot.
    const Case cases[] = {
        {"Presets", "Presets"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"tab\there", "tab_here"},
        {"  .hidden. ", "hidden"},
        {"..", ""},
        {"", ""},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"bad\xFF\xC3", "bad__"},  // not UTF-8
        {"\xED\xA0\x80x", "___x"}, // an encoded surrogate is no character
        {"a.b", "a.b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZorvMakeLegalFileName(c.name), c.expected) << c.name;
    EXPECT_EQ(ZorvMakeLegalFileName(nullptr), "");
}

TEST(SystemFolders, LongNamesAreCutWithoutSplittingACharacter) {
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += "\xC3\xA9"; // 300 bytes of two-byte characters
    const std::string legal = ZorvMakeLegalFileName(name.c_str());
    // The cut fills the limit exactly and still ends on a whole character, so the limit is an even
    // number of bytes.
    EXPECT_EQ(legal.size(), kMaxLegalFileNameLength);
    EXPECT_EQ(legal.substr(legal.size() - 2), "\xC3\xA9");

    // The leading byte shifts every two-byte character to an odd offset. The even limit then
    // splits one, and the cut drops it whole, ending one byte short.
    const std::string odd = "x" + name; // the limit falls inside a character
    const std::string cut = ZorvMakeLegalFileName(odd.c_str());
    EXPECT_EQ(cut.size(), kMaxLegalFileNameLength - 1);
}

} // namespace
} // namespace tz
