// Compiled-in files: the table, resource locations and the file system's read-only view of them.
#include "platform/system/core/Resources.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// A character array without a closing zero, so sizeof gives 5, which is the size the getFileInfo
// check expects and the length of the text read back.
const unsigned char kReadme[] = {'h', 'e', 'l', 'l', 'o'};
const unsigned char kTheme[] = {'<', 'T', '/', '>'};
// C++ has no arrays of length zero, so one byte stands here and the entry states its size as 0
// instead of using sizeof. The pointer must not be null, because an entry without data is refused.
const unsigned char kEmpty[] = {0};

/** A small tree of test files under "test-tree", registered for the tests of this file. */
class ResourceTree : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each one. Nothing unregisters the
    // entries, so they stay for the rest of the process; other tests must use another top folder,
    // as the registration test does with reg-test.
    static void SetUpTestSuite() {
        // Only files are listed. The folders test-tree, themes, a and b exist because file paths
        // lead through them, and the tests below rely on that.
        static const ResourceEntry entries[] = {
            {"test-tree/readme.txt", kReadme, sizeof kReadme},
            {"test-tree/themes/a/theme.xml", kTheme, sizeof kTheme},
            {"test-tree/themes/b/theme.xml", kTheme, sizeof kTheme},
            {"test-tree/empty.bin", kEmpty, 0},
        };
        ZorvRegisterResources(entries, std::size(entries));
    }
    IFileSystem& files = ZorvGetFileSystem();
};

// One row of the location table. The path is compared only when accepted is true, so refused rows
// leave it empty.
struct PathCase {
    std::string what;
    std::string location;
    bool accepted;
    std::string path;
};

class ResourcePathTable : public ::testing::TestWithParam<PathCase> {};

TEST_P(ResourcePathTable, KeepsPathsInsideTheTree) {
    const PathCase& c = GetParam();
    // The start value tells an untouched output from one set to the empty string. The root is
    // accepted and must give "", while a refused location must leave "unchanged" in place.
    std::string path = "unchanged";
    EXPECT_EQ(ZorvResourcePath(c.location, path), c.accepted);
    EXPECT_EQ(path, c.accepted ? c.path : "unchanged");
}

INSTANTIATE_TEST_SUITE_P(Resources, ResourcePathTable,
                         ::testing::Values(PathCase{"root", "resource:///", true, ""},
                                           PathCase{"file", "resource:///a/b.xml", true, "a/b.xml"},
                                           PathCase{"folder with slash", "resource:///a/b/", true, "a/b"},
                                           PathCase{"scheme in capitals", "RESOURCE:///a", true, "a"},
                                           PathCase{"parent component", "resource:///a/../b", false, ""},
                                           PathCase{"leading parent", "resource:///../etc/passwd", false, ""},
                                           PathCase{"dot component", "resource:///a/./b", false, ""},
                                           PathCase{"empty component", "resource:///a//b", false, ""},
                                           PathCase{"backslash", "resource:///a\\..\\b", false, ""},
                                           PathCase{"host form", "resource://module/a", false, ""},
                                           PathCase{"absolute after root", "resource:////etc/passwd", false,
                                                    ""},
                                           PathCase{"other scheme", "file:///a", false, ""},
                                           PathCase{"plain path", "/a/b", false, ""}),
                         test::CaseName());

TEST(ResourceRegistration, RefusesUncleanPathsDuplicatesAndFileFolderClashes) {
    static const unsigned char byte[] = {1};
    // The order matters. reg-test/one comes before the path below it, and reg-test/dir/file makes
    // dir a folder before the entry that wants dir as a file. In another order other entries would
    // win.
    static const ResourceEntry entries[] = {
        {"reg-test/one", byte, 1},
        {"reg-test/one", byte, 1},       // a duplicate: the first stays
        {"reg-test/one/inner", byte, 1}, // under a file
        {"/reg-test/abs", byte, 1},
        {"reg-test/../up", byte, 1},
        {"reg-test//x", byte, 1},
        {"reg-test/dir/file", byte, 1},
        {"reg-test/dir", byte, 1}, // a file where a folder is
        {nullptr, byte, 1},
        {"reg-test/nodata", nullptr, 1},
    };
    // Refused entries are skipped and the rest still go in. Of the ten, just reg-test/one (its
    // first entry) and reg-test/dir/file are taken, hence 2.
    EXPECT_EQ(ZorvRegisterResources(entries, std::size(entries)), 2u);
    EXPECT_TRUE(ZorvIsResourceFolder("reg-test/dir"));
    // A listing holds the direct children by name, not in order of registration: one was
    // registered first, yet dir leads, and dir/file does not show.
    EXPECT_EQ(ZorvListResourceFolder("reg-test"), (std::vector<std::string>{"dir", "one"}));
    // The registry outlives the test, so its entries are taken out again. Otherwise a repeated run
    // in the same process would find both paths taken and count 0 instead of 2.
    EXPECT_TRUE(ZorvUnregisterResource("reg-test/one"));
    EXPECT_TRUE(ZorvUnregisterResource("reg-test/dir/file"));
    EXPECT_FALSE(ZorvUnregisterResource("reg-test/one"));
}

TEST_F(ResourceTree, OpensFilesForReadingOnly) {
    auto stream = adoptRef(files.openStream("resource:///test-tree/readme.txt", IFileSystem::kModeRead));
    ASSERT_TRUE(stream);
    EXPECT_EQ(test::readAll(*stream), "hello");
    // readAll has left the position at the end, so the stream must go back first. From offset 1 of
    // "hello" the next two bytes are "el".
    EXPECT_EQ(stream->seek(1, IStream::kSeekSet), 1);
    char two[2] = {};
    EXPECT_EQ(stream->read(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "el");
    // The position is 3 after the read, so ten back would be -7, before the start. The seek
    // reports -1 for that.
    EXPECT_EQ(stream->seek(-10, IStream::kSeekCurrent), -1);
    EXPECT_EQ(stream->write("x", 1), -1);

    auto three = adoptRef(files.openStream("resource:///test-tree/readme.txt", 3));
    ASSERT_TRUE(three) << "mode 3 reads";
    EXPECT_EQ(test::readAll(*three), "hello");

    auto empty = adoptRef(files.openStream("resource:///test-tree/empty.bin", IFileSystem::kModeRead));
    ASSERT_TRUE(empty);
    EXPECT_EQ(test::readAll(*empty), "");

    // None of these modes may open a compiled-in file, not even the 0 that asks for nothing. The
    // casts give the braced list a single element type, which a loop over such a list needs.
    for (const std::int32_t mode : {static_cast<std::int32_t>(IFileSystem::kModeCreate),
                                    static_cast<std::int32_t>(IFileSystem::kModeCreateForWriting),
                                    static_cast<std::int32_t>(IFileSystem::kOpenCreate), 0}) {
        // The result goes through adoptRef even though null is expected, so a stream returned by
        // mistake is released and not leaked.
        EXPECT_FALSE(adoptRef(files.openStream("resource:///test-tree/readme.txt", mode))) << mode;
    }
    EXPECT_FALSE(adoptRef(files.openStream("resource:///test-tree/missing", IFileSystem::kModeRead)));
    EXPECT_FALSE(adoptRef(files.openStream("resource:///test-tree/themes", IFileSystem::kModeRead)));
    // Resolving the parent step would lead to a file that exists. The open must fail all the same,
    // since the location itself is refused.
    EXPECT_FALSE(
        adoptRef(files.openStream("resource:///test-tree/themes/../readme.txt", IFileSystem::kModeRead)));
}

TEST_F(ResourceTree, DescribesAndListsEntries) {
    EXPECT_TRUE(files.fileExists("resource:///test-tree/readme.txt"));
    EXPECT_TRUE(files.fileExists("resource:///test-tree/themes"));
    EXPECT_TRUE(files.fileExists("resource:///"));
    EXPECT_FALSE(files.fileExists("resource:///test-tree/missing"));
    EXPECT_FALSE(files.fileExists("resource:///test-tree/../test-tree/readme.txt"));

    FileInfo info;
    ASSERT_TRUE(files.getFileInfo("resource:///test-tree/readme.txt", info));
    EXPECT_EQ(info.path, "resource:///test-tree/readme.txt");
    EXPECT_EQ(info.name, "readme.txt");
    EXPECT_FALSE(info.isFolder);
    EXPECT_EQ(info.size, 5);
    // The same info is filled again, so the call must overwrite the flag and the size left by
    // readme.txt. A folder reports -1 as its size, which keeps it apart from an empty file with 0.
    ASSERT_TRUE(files.getFileInfo("resource:///test-tree/themes/", info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_EQ(info.size, -1);

    auto iterator = adoptRef(files.newIterator("resource:///test-tree", IFileSystem::kIterateAll));
    ASSERT_TRUE(iterator);
    std::vector<std::string> names;
    // The slash added to folders lets one list of strings check both name and kind. The walk does
    // not go deeper: the theme.xml files below themes are absent.
    for (FileInfo entry; iterator->next(entry);)
        names.push_back(entry.name + (entry.isFolder ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"empty.bin", "readme.txt", "themes/"}));

    auto folders = adoptRef(files.newIterator("resource:///test-tree/themes", IFileSystem::kIterateFolders));
    ASSERT_TRUE(folders);
    names.clear();
    for (FileInfo entry; folders->next(entry);)
        names.push_back(entry.path);
    // Entry paths are full locations with the scheme, so they can be passed straight back to the
    // file system.
    EXPECT_EQ(names,
              (std::vector<std::string>{"resource:///test-tree/themes/a", "resource:///test-tree/themes/b"}));
    EXPECT_FALSE(adoptRef(files.newIterator("resource:///test-tree/readme.txt", IFileSystem::kIterateAll)));
}

TEST_F(ResourceTree, NothingChangesTheTree) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    folder.write("disk.txt", "disk");
    const std::string disk = folder.at("disk.txt");
    const char* file = "resource:///test-tree/readme.txt";

    EXPECT_FALSE(files.removeFile(file, 0));
    EXPECT_FALSE(files.removeFolder("resource:///test-tree/themes", IFileSystem::kRemoveContents));
    EXPECT_FALSE(files.renameFile(file, "other.txt"));
    EXPECT_FALSE(files.createFolder("resource:///test-tree/new"));
    // Moves are tried in both directions between tree and disk. A move must not fall back to a
    // copy that leaves its source behind, which is why moved.txt is looked for at the end.
    EXPECT_FALSE(files.moveFile(file, folder.at("moved.txt").c_str()));
    EXPECT_FALSE(files.moveFile(disk.c_str(), "resource:///test-tree/moved.txt"));
    EXPECT_FALSE(files.copyFile(disk.c_str(), "resource:///test-tree/copy.txt"));
    // The writer reports success, so the refusal can only come from the place the file would be
    // saved to.
    EXPECT_FALSE(ZorvSaveFileSafely(file, [](IStream&) { return true; }));

    EXPECT_TRUE(files.fileExists(file));
    EXPECT_FALSE(files.fileExists("resource:///test-tree/new"));
    // A refused move into the tree must not have removed or changed its source on the disk.
    EXPECT_EQ(folder.read("disk.txt"), "disk");
    EXPECT_FALSE(folder.exists("moved.txt"));
}

} // namespace
} // namespace tz
