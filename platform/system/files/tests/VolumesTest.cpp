/*
 * Checks ZorvIsVolumeRoot against paths whose answer is known beforehand. One test runs a table of
 * paths in and around a temporary folder, the other uses /proc as a mount point below the root and
 * is skipped where /proc is not one.
 */
#include "platform/system/files/Volumes.h"

#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace tz::test {
namespace {

TEST(VolumeRoots, TheRootAndMountPointsAreVolumeRoots) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    folder.write("file.txt", "x");
    // This entry gives the cases a folder named "sub", which the "sub/.." path below goes through.
    folder.write("sub/inner.txt", "y");
    struct Case {
        const char* what;
        std::string path;
        bool root;
    };
    const std::vector<Case> cases = {
        {"the root", "/", true},
        {"the root with a doubled separator", "//", true},
        {"a folder", folder.path, false},
        {"a folder with a trailing separator", folder.path + "/", false},
        {"a folder's parent by name", folder.at("sub") + "/..", false},
        {"a file", folder.at("file.txt"), false},
        {"a missing path", folder.at("missing"), false},
        {"a relative path", "sub", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZorvIsVolumeRoot(c.path.c_str()), c.root) << c.what;
    }
    EXPECT_FALSE(ZorvIsVolumeRoot(nullptr));
}

TEST(VolumeRoots, AFileSystemMountedBelowTheRootIsOne) {
    // The process file system is mounted at /proc on every Linux system this runs on.
    struct stat proc {};
    struct stat root {};
    // Equal device numbers mean /proc belongs to the root's own file system, so the expectations
    // below would not hold and the test skips instead of failing.
    if (::stat("/proc", &proc) != 0 || ::stat("/", &root) != 0 || proc.st_dev == root.st_dev)
        GTEST_SKIP() << "no separate /proc here";
    EXPECT_TRUE(ZorvIsVolumeRoot("/proc"));
    EXPECT_TRUE(ZorvIsVolumeRoot("/proc/"));
    EXPECT_FALSE(ZorvIsVolumeRoot("/proc/self/fd"));
}

} // namespace
} // namespace tz::test
