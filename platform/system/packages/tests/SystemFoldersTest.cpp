/*
 * Pins down where the application's folders lie and how names and links become usable paths. The
 * expected paths are worked out from environment variables, a user-dirs.dirs file, the
 * executable's own path or a folder chosen at run time, with the application's folder name added
 * to the computed defaults for its own folders. Much of this is state of the whole process, so
 * tests set it through scoped helpers or reset it by hand before they end. Most tests run a table
 * of inputs against expected strings.
 */
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/testing/Environment.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tz {
namespace {

using test::ScopedApplicationName;
using test::ScopedEnvironment;
using test::ScopedSystemFolder;

// A failed lookup marks the test as failed but still returns a string, so the caller's comparison
// runs as well. EXPECT is needed here because a fatal assertion can't be used in a function that
// returns a value.
std::string folderOf(std::uint32_t kind) {
    std::string path;
    EXPECT_TRUE(ZorvGetSystemFolder(kind, path));
    return path;
}

TEST(SystemFolders, BothKindsLieInTheApplicationsConfigurationFolder) {
    ScopedApplicationName application("Studio");
    // The trailing slash is deliberate: the result must hold one slash before "Studio", not two.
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
    const Case cases[] = {
        {nullptr, "/tmp/tz-home/.config/Studio"},
        {"", "/tmp/tz-home/.config/Studio"},
        {"relative/config", "/tmp/tz-home/.config/Studio"}, // relative values are ignored
        {"/elsewhere", "/elsewhere/Studio"},
    };
    for (const Case& c : cases) {
        // A null value stands for an unset variable, as the failure text shows. Unset, empty and
        // relative values lead to the same fallback below HOME.
        ScopedEnvironment config("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(folderOf(kSystemFolderApplication), c.expected)
            << (c.configHome ? c.configHome : "(unset)");
    }
}

TEST(SystemFolders, UserFoldersComeFromUserDirsWithTheHomeAsFallback) {
    test::TemporaryFolder config;
    ScopedEnvironment home("HOME", "/tmp/tz-home/");
    // Points the lookup at a temporary folder, so the user-dirs.dirs of the account running the
    // test has no influence.
    ScopedEnvironment configHome("XDG_CONFIG_HOME", config.path.c_str());
    struct Case {
        const char* what;
        std::string file; // user-dirs.dirs, or empty for none
        const char* desktop;
        const char* documents;
        const char* music;
    };
    const std::vector<Case> cases = {
        {"no file", "", "/tmp/tz-home", "/tmp/tz-home", "/tmp/tz-home"},
        {"the usual file",
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"/data/Docs\"\n"
         "XDG_MUSIC_DIR=\"$HOME/My\\ Music\"\n",
         "/tmp/tz-home/Desktop", "/data/Docs", "/tmp/tz-home/My Music"},
        {"unquoted, relative and climbing values are skipped",
         "XDG_DESKTOP_DIR=$HOME/Desktop\nXDG_DOCUMENTS_DIR=\"Docs\"\nXDG_MUSIC_DIR=\"$HOME/../etc\"\n",
         "/tmp/tz-home", "/tmp/tz-home", "/tmp/tz-home"},
        {"missing fields and other keys", "XDG_DESKTOP_DIR\nXDG_DESKTOP_DIRX=\"/x\"\n=\"/y\"\n",
         "/tmp/tz-home", "/tmp/tz-home", "/tmp/tz-home"},
        {"a line too long is skipped", "XDG_MUSIC_DIR=\"/" + std::string(5000, 'm') + "\"\n", "/tmp/tz-home",
         "/tmp/tz-home", "/tmp/tz-home"},
        {"$HOME alone", "XDG_DESKTOP_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"$HOMEX/a\"\n", "/tmp/tz-home",
         "/tmp/tz-home", "/tmp/tz-home"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case wrote, so that "no file" holds wherever it stands in the
        // table. Removing a file that doesn't exist is no error for this call.
        std::filesystem::remove(config.at("user-dirs.dirs"));
        if (!c.file.empty()) config.write("user-dirs.dirs", c.file);
        EXPECT_EQ(folderOf(kSystemFolderDesktop), c.desktop);
        EXPECT_EQ(folderOf(kSystemFolderDocuments), c.documents);
        EXPECT_EQ(folderOf(kSystemFolderMusic), c.music);
    }
}

TEST(SystemFolders, ContentFolderLiesInTheDataHome) {
    ScopedApplicationName application("Studio");
    ScopedEnvironment home("HOME", "/tmp/tz-home/");
    // Set to a different place than the data home, so a content folder wrongly built from the
    // configuration home would show.
    ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/tz-config");
    struct Case {
        const char* dataHome;
        const char* expected;
    };
    // All trailing slashes go, so "/tmp/tz-data//" gives "/tmp/tz-data/Studio". The root is the
    // edge case: it must give "/Studio", neither "//Studio" nor a relative "Studio".
    const Case cases[] = {
        {nullptr, "/tmp/tz-home/.local/share/Studio"},
        {"", "/tmp/tz-home/.local/share/Studio"},
        {"relative/data", "/tmp/tz-home/.local/share/Studio"},
        {"/tmp/tz-data//", "/tmp/tz-data/Studio"},
        {"/", "/Studio"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment data("XDG_DATA_HOME", c.dataHome);
        EXPECT_EQ(folderOf(kSystemFolderContent), c.expected) << (c.dataHome ? c.dataHome : "(unset)");
    }
}

TEST(SystemFolders, ChosenFoldersReplaceTheDefaultsUntilReset) {
    ScopedApplicationName application("Studio");
    ScopedEnvironment data("XDG_DATA_HOME", "/tmp/tz-data");
    const std::string contentDefault = "/tmp/tz-data/Studio";
    // Read before any folder is chosen, since this default depends on where the test executable
    // lies and can't be written down as a constant.
    const std::string deploymentDefault = folderOf(kSystemFolderDeployment);
    struct Case {
        std::uint32_t kind;
        const char* chosen;
        bool accepted;
        std::string expected;
        std::string defaultFolder;
    };
    // A relative folder is refused and leaves the default in force. An empty string is accepted
    // but works as a reset, just like null. A chosen folder loses its trailing slash and gets no
    // application name added.
    const Case cases[] = {
        {kSystemFolderContent, "/media/music/Studio Content/", true, "/media/music/Studio Content",
         contentDefault},
        {kSystemFolderContent, "relative/content", false, contentDefault, contentDefault},
        {kSystemFolderContent, "", true, contentDefault, contentDefault},
        {kSystemFolderDeployment, "/tmp/tz-install/share/Studio", true, "/tmp/tz-install/share/Studio",
         deploymentDefault},
        {kSystemFolderDeployment, "share", false, deploymentDefault, deploymentDefault},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZorvSetSystemFolder(c.kind, c.chosen), c.accepted) << c.chosen;
        EXPECT_EQ(folderOf(c.kind), c.expected) << c.chosen;
        // Resetting at the end of each pass lets the next case start from the default, and keeps
        // the choice from leaking into other tests.
        EXPECT_TRUE(ZorvSetSystemFolder(c.kind, nullptr));
        EXPECT_EQ(folderOf(c.kind), c.defaultFolder) << c.chosen;
    }
    // The configuration folders follow the environment only.
    EXPECT_FALSE(ZorvSetSystemFolder(kSystemFolderApplication, "/tmp/elsewhere"));
    EXPECT_FALSE(ZorvSetSystemFolder(kSystemFolderSettings, "/tmp/elsewhere"));
}

TEST(SystemFolders, DeploymentFolderIsTheSharedDataBesideTheExecutablesFolder) {
    ScopedApplicationName application("Studio");
    const std::string executable = ZorvGetExecutablePath();
    ASSERT_FALSE(executable.empty());
    // Cuts off two path parts: for an executable "/x/bin/tool" the folder is "/x/bin", the prefix
    // "/x" and the expected result "/x/share/Studio".
    const std::string folder = executable.substr(0, executable.rfind('/'));
    const std::string prefix = folder.substr(0, folder.rfind('/'));
    EXPECT_EQ(folderOf(kSystemFolderDeployment), prefix + "/share/Studio");

    ScopedSystemFolder chosen(kSystemFolderDeployment, "/tmp/tz-deployment");
    EXPECT_EQ(folderOf(kSystemFolderDeployment), "/tmp/tz-deployment");
}

TEST(SystemFolders, LinksAreReadWhole) {
    test::TemporaryFolder root;
    ASSERT_TRUE(root.isValid());
    // Lengths around the reader's first buffer and its growth, and one near the system's limit.
    for (std::size_t length : {1u, 63u, 64u, 65u, 127u, 128u, 129u, 1000u, 4000u}) {
        // The target need not exist, because a symbolic link just stores text. A slash at every
        // eighth character makes it look like a path of short names.
        std::string target;
        while (target.size() < length)
            target += target.size() % 8 == 7 ? '/' : 'a';
        // A distinct last character shows that the end of the target arrived. For lengths such as
        // 64 or 128 it also replaces a slash that would otherwise come last.
        target.back() = 'z';
        // The length is part of the link's name because symlink fails when the name is already
        // taken.
        const std::string link = root.at("link" + std::to_string(length));
        ASSERT_EQ(0, ::symlink(target.c_str(), link.c_str())) << length;
        EXPECT_EQ(ZorvReadLink(link.c_str()), target) << length;
    }
    // Something that is not a link and something that doesn't exist both give an empty string, so
    // callers can't tell the two apart.
    EXPECT_EQ(ZorvReadLink(root.path.c_str()), "") << "a folder is no link";
    EXPECT_EQ(ZorvReadLink(root.at("missing").c_str()), "");
}

TEST(SystemFolders, TheExecutablePathIsReadWholeHoweverLong) {
    // This kernel makes no link as long as its path limit, so a reader that took one buffer of that size
    // as the whole target showed no fault here; a system that serves longer ones is stood in for.
    std::string executable = "/opt";
    // Grows the path past three times PATH_MAX, so a single larger buffer of that kind won't hold
    // it. Each folder carries the length reached so far, starting with "/folder-4", so a piece
    // lost or repeated in the middle changes the text.
    while (executable.size() < 3 * PATH_MAX)
        executable += "/folder-" + std::to_string(executable.size());
    executable += "/zadavu";
    // Behaves like readlink: it copies at most the given size, adds no terminating zero and
    // returns the number of bytes copied. A completely filled buffer may therefore mean a cut
    // target, and the code under test has to try again with more room. Paths other than the
    // executable's link fail with -1.
    ZorvSetLinkReaderForTesting([&](const char* path, char* buffer, std::size_t size) -> std::int64_t {
        if (std::string_view(path) != "/proc/self/exe") return -1;
        const std::size_t count = std::min(size, executable.size());
        std::memcpy(buffer, executable.data(), count);
        return static_cast<std::int64_t>(count);
    });
    const std::string read = ZorvGetExecutablePath();
    // The reader refers to the local string above, so it must be taken out before this test
    // returns. Doing so ahead of the checks also leaves later tests with the normal reader.
    ZorvSetLinkReaderForTesting({});
    EXPECT_EQ(read.size(), executable.size());
    EXPECT_EQ(read, executable);
}

TEST(SystemFolders, LookupCreatesNoFolder) {
    test::TemporaryFolder root;
    ASSERT_TRUE(root.isValid());
    ScopedApplicationName application("Studio");
    ScopedEnvironment data("XDG_DATA_HOME", root.path.c_str());
    ScopedEnvironment config("XDG_CONFIG_HOME", root.path.c_str());
    // Both variables point at the same root, so the three kinds share one expected path. The root
    // exists, which leaves the missing "Studio" folder as the reason access fails.
    for (std::uint32_t kind : {kSystemFolderApplication, kSystemFolderSettings, kSystemFolderContent}) {
        const std::string path = folderOf(kind);
        EXPECT_EQ(path, root.path + "/Studio");
        EXPECT_NE(::access(path.c_str(), F_OK), 0) << path;
    }
}

TEST(SystemFolders, CreatorTextIsTheApplicationsName) {
    // Null restores the default name, so the value read next doesn't depend on a name set earlier.
    ZorvSetApplicationFolderName(nullptr);
    const std::string defaultName = ZorvGetApplicationFolderName();
    EXPECT_EQ(ZorvGetCreatorText(), defaultName);
    struct Case {
        const char* application;
        const char* creator;
    };
    // A null creator means the default name is expected, which is known only at run time.
    const Case cases[] = {
        {"Studio Remote", "Studio Remote"},
        {"Studio: Remote", "Studio: Remote"}, // the name as given, not the folder's legal name
        {"..", nullptr},                      // no legal name: the default
    };
    for (const Case& c : cases) {
        ScopedApplicationName application(c.application);
        EXPECT_EQ(ZorvGetCreatorText(), c.creator ? c.creator : defaultName) << c.application;
    }
    // Whatever the account and host are called, they are not the creator.
    ScopedEnvironment user("USER", "someone");
    ScopedEnvironment host("HOSTNAME", "somewhere");
    ScopedApplicationName application("Studio");
    EXPECT_EQ(ZorvGetCreatorText(), "Studio");
}

TEST(SystemFolders, UnknownKindHasNoFolder) {
    // Starts with some text to show that a failed lookup empties the string and doesn't merely
    // leave it alone.
    std::string path = "old";
    EXPECT_FALSE(ZorvGetSystemFolder(fourCC("Zzzz"), path));
    EXPECT_TRUE(path.empty());
}

TEST(SystemFolders, ApplicationFolderNameIsLegalAndHasADefault) {
    ZorvSetApplicationFolderName(nullptr);
    const std::string defaultName = ZorvGetApplicationFolderName();
    EXPECT_FALSE(defaultName.empty());
    {
        ScopedApplicationName application("My/App");
        EXPECT_EQ(ZorvGetApplicationFolderName(), "My_App");
    }
    {
        // Nothing legal remains of "..", so the default steps in and the folder name can't climb
        // out of its parent.
        ScopedApplicationName application("..");
        EXPECT_EQ(ZorvGetApplicationFolderName(), defaultName);
    }
}

TEST(SystemFolders, LegalFileNames) {
    struct Case {
        const char* name;
        const char* expected;
    };
    // Forbidden and control characters become one underscore each, and spaces and dots are trimmed
    // at both ends while the inner dot of "a.b" stays. Bytes that form no valid character are
    // replaced singly: "\xFF\xC3" gives two underscores, the second for a lead byte without its
    // follower, and the three bytes of the surrogate give three.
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
    // An exact fit is possible only because the limit is even and each character takes two bytes.
    // This test needs kMaxLegalFileNameLength to be even and at most 300; an odd limit would swap
    // the results of the two halves.
    EXPECT_EQ(legal.size(), kMaxLegalFileNameLength);
    EXPECT_EQ(legal.substr(legal.size() - 2), "\xC3\xA9");

    const std::string odd = "x" + name; // the limit falls inside a character
    const std::string cut = ZorvMakeLegalFileName(odd.c_str());
    // After the leading "x" the characters start at odd offsets, so an even limit falls between
    // the two bytes of one. That character has to go entirely, which leaves the name one byte
    // short of the limit.
    EXPECT_EQ(cut.size(), kMaxLegalFileNameLength - 1);
}

} // namespace
} // namespace tz
