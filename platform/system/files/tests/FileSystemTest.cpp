/*
 * Runs the file system interface against real files: streams, file information, listing, removal,
 * renaming, moving, copying, the case rule and safe saving. Each test works in a temporary folder
 * of its own and checks the outcome mostly by direct system or standard library calls, so that the
 * service does not vouch for itself. Tests that need special conditions set them up themselves
 * (permission bits, a file-size limit, a registered resource) or skip when a second device is
 * lacking. The safe-save tests follow one protocol: content goes to a locked temporary file beside
 * the target, is renamed over it, and leftovers of ended processes are swept by a later save.
 */
#include "platform/system/files/FileSystem.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/PermissionBits.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/files/tests/SaveLeftovers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tz {
namespace {

namespace fs = std::filesystem;
using test::PermissionBitsApply;
using test::readAll;
using test::TemporaryFolder;

// Gives back the one reference that comes with a raw pointer from openStream or newIterator. It
// takes the common base, so the same deleter serves streams and iterators.
struct StreamReleaser {
    void operator()(IUnknown* object) const {
        if (object) object->release();
    }
};
using StreamRef = std::unique_ptr<IStream, StreamReleaser>;
using IteratorRef = std::unique_ptr<IFolderIterator, StreamReleaser>;

class FileSystemTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }

    std::string at(const std::string& name) const { return folder.at(name); }
    void write(const std::string& name, const std::string& content) const { folder.write(name, content); }
    std::string read(const std::string& name) const { return folder.read(name); }
    bool exists(const std::string& name) const { return folder.exists(name); }
    /** The names in a folder of the test folder, sorted. */
    std::vector<std::string> names(const std::string& sub = "") const {
        std::vector<std::string> result;
        // This overload throws for a missing folder, which fails the test instead of passing as an
        // empty list.
        for (const auto& entry : fs::directory_iterator(sub.empty() ? folder.path : at(sub)))
            result.push_back(entry.path().filename().string());
        std::sort(result.begin(), result.end());
        return result;
    }
    /** Whether other lies on another device than the test's folder. */
    bool isOnAnotherDevice(const TemporaryFolder& other) const {
        struct stat here, there;
        // The order matters: the structures are uninitialized, so the device numbers may be
        // compared only after both stat calls succeeded.
        return !other.path.empty() && ::stat(other.path.c_str(), &there) == 0 &&
               ::stat(folder.path.c_str(), &here) == 0 && here.st_dev != there.st_dev;
    }
    // Gives null when the file system refuses to open. The file stays open as long as the returned
    // reference lives, so tests end its scope before they read the content back.
    StreamRef open(const std::string& name, std::int32_t mode) const {
        return StreamRef(files.openStream(at(name).c_str(), mode));
    }

    TemporaryFolder folder;
    IFileSystem& files = ZorvGetFileSystem();
};

constexpr std::int32_t kSmallReads = 7; // so that reads end in the middle of the content

TEST_F(FileSystemTest, StreamReadsWritesAndSeeksWithLargeOffsets) {
    StreamRef stream = open("data.bin", IFileSystem::kModeCreate);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(stream->isSeekable());
    EXPECT_EQ(stream->write("hello world", 11), 11);
    EXPECT_EQ(stream->tell(), 11);
    // Seek returns the new position: 11 bytes less 5 is 6, where "world" begins. The reads of 7
    // bytes then have to stop at the end of the content.
    EXPECT_EQ(stream->seek(-5, IStream::kSeekEnd), 6);
    EXPECT_EQ(readAll(*stream, kSmallReads), "world");
    EXPECT_EQ(stream->seek(0, IStream::kSeekSet), 0);
    // From 0 the relative seek of 6 lands on the "w", which the next write replaces by "W" without
    // touching the rest.
    EXPECT_EQ(stream->seek(6, IStream::kSeekCurrent), 6);
    EXPECT_EQ(stream->write("W", 1), 1);
    EXPECT_EQ(stream->seek(0, 7), -1) << "an unknown seek mode";
    EXPECT_EQ(stream->seek(-1, IStream::kSeekSet), -1);

    // Offsets beyond 32 bits survive the way through seek, tell and write.
    const std::int64_t far = (std::int64_t{5} << 30) + 3;
    // The offset is 5 * 2^30 + 3 = 5368709123. Cut to 32 bits it would become 1073741827, which
    // the comparison would reveal. The gap before it is never written, so file systems with sparse
    // files store little.
    EXPECT_EQ(stream->seek(far, IStream::kSeekSet), far);
    EXPECT_EQ(stream->write("!", 1), 1);
    EXPECT_EQ(stream->tell(), far + 1);
    EXPECT_EQ(stream->seek(0, IStream::kSeekEnd), far + 1);
    EXPECT_EQ(stream->seek(0, IStream::kSeekSet), 0);
    char head[11];
    EXPECT_EQ(stream->read(head, 11), 11);
    // The start of the file must be unharmed: a cut offset anywhere on the way could have put the
    // "!" in the wrong place.
    EXPECT_EQ(std::string(head, 11), "hello World");
}

TEST_F(FileSystemTest, OpenModes) {
    write("old.txt", "old content");
    write("folder/inner.txt", "x");

    EXPECT_FALSE(open("missing.txt", IFileSystem::kModeRead)) << "reading a missing file";
    EXPECT_FALSE(open("folder", IFileSystem::kModeRead)) << "a folder is no file";
    EXPECT_FALSE(open("folder", IFileSystem::kModeCreate));
    // Mode 0 asks for neither reading nor writing, so there is nothing to open the file for.
    EXPECT_FALSE(open("old.txt", 0)) << "neither read nor write";
    EXPECT_FALSE(open("missing/new.txt", IFileSystem::kModeCreate)) << "the folder does not exist";
    EXPECT_FALSE(files.openStream(nullptr, IFileSystem::kModeRead));
    EXPECT_FALSE(files.openStream("", IFileSystem::kModeRead));

    {
        StreamRef reading = open("old.txt", IFileSystem::kModeRead);
        ASSERT_TRUE(reading);
        EXPECT_EQ(reading->write("x", 1), -1) << "a read stream does not write";
        EXPECT_EQ(readAll(*reading, kSmallReads), "old content");
    }
    {
        StreamRef appending = open("old.txt", IFileSystem::kModeCreateForWriting);
        ASSERT_TRUE(appending);
        EXPECT_EQ(appending->tell(), 11) << "mode 23 keeps the content and writes at its end";
        EXPECT_EQ(appending->write(", more", 6), 6);
    }
    // The appending stream was released at the end of its block, so the file is closed before it
    // is read here.
    EXPECT_EQ(read("old.txt"), "old content, more");
    {
        StreamRef created = open("new.txt", IFileSystem::kModeCreateForWriting);
        ASSERT_TRUE(created);
        EXPECT_EQ(created->write("new", 3), 3);
    }
    EXPECT_EQ(read("new.txt"), "new");
    // The returned reference is a temporary that dies with this statement, so the emptied file is
    // closed before the next line reads it.
    EXPECT_TRUE(open("old.txt", IFileSystem::kModeCreate)) << "mode 19 empties an existing file";
    EXPECT_EQ(read("old.txt"), "");
}

TEST_F(FileSystemTest, PipeIsNotOpenedAndDoesNotBlock) {
    // A plain open of a pipe for reading waits until someone opens the other end. Without a check
    // for regular files, this test would hang instead of fail.
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    EXPECT_FALSE(open("pipe", IFileSystem::kModeRead));
}

/** A write that the system stops short (here: the process's file-size limit) is a failed write. */
TEST_F(FileSystemTest, ShortWriteIsReportedAsFailure) {
    struct rlimit saved;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing at the file-size limit raises SIGXFSZ, whose default action ends the process.
    // Ignored, it leaves the write call to fail with an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    StreamRef stream = open("limited.bin", IFileSystem::kModeCreate);
    ASSERT_TRUE(stream);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    struct rlimit limited = saved;
    limited.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string block(150, 'x');
    // With room for 100 of the 150 bytes, the system can accept a part. The stream must answer -1
    // and not 100, since callers compare the result with the size they asked for.
    const std::int32_t result = stream->write(block.data(), 150);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the result is checked, so that the test program's own
    // output is not subject to them.
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(result, -1);
}

TEST_F(FileSystemTest, ExistsAndFileInfo) {
    write("a.txt", "12345");
    fs::create_directory(at("sub"));
    fs::create_symlink(at("sub"), at("link-to-sub"));
    fs::create_symlink(at("gone"), at("dangling"));

    EXPECT_TRUE(files.fileExists(at("a.txt").c_str()));
    EXPECT_TRUE(files.fileExists(at("sub").c_str()));
    EXPECT_TRUE(files.fileExists((at("sub") + "/").c_str())) << "a trailing slash";
    EXPECT_TRUE(files.fileExists(at("dangling").c_str())) << "the link itself is there";
    EXPECT_FALSE(files.fileExists(at("b.txt").c_str()));
    EXPECT_FALSE(files.fileExists(nullptr));

    FileInfo info;
    ASSERT_TRUE(files.getFileInfo(at("a.txt").c_str(), info));
    EXPECT_EQ(info.name, "a.txt");
    EXPECT_EQ(info.path, at("a.txt"));
    EXPECT_EQ(info.size, 5);
    EXPECT_FALSE(info.isFolder);
    EXPECT_GT(info.modified.year, 2000);
    // The two flags come from different places: isFolder describes the link's target, isLink the
    // entry itself. Folders report -1 as their size, which tells them from empty files.
    ASSERT_TRUE(files.getFileInfo(at("link-to-sub").c_str(), info));
    EXPECT_TRUE(info.isFolder);
    EXPECT_TRUE(info.isLink);
    EXPECT_EQ(info.size, -1);
    EXPECT_FALSE(files.getFileInfo(at("nothing").c_str(), info));
}

TEST_F(FileSystemTest, FileTimesAndTheirDefault) {
    write("a.txt", "12345");
    // 2001-02-03 04:05:06 local time as access time, 2002-03-04 05:06:07 as modification time.
    const auto localSeconds = [](int year, int month, int day, int hour, int minute, int second) {
        struct tm parts {};
        // The structure counts years from 1900 and months from 0, so February 2001 is stored as
        // 101 and 1.
        parts.tm_year = year - 1900;
        parts.tm_mon = month - 1;
        parts.tm_mday = day;
        parts.tm_hour = hour;
        parts.tm_min = minute;
        parts.tm_sec = second;
        // A negative value lets mktime find out whether daylight saving time applies, so the hour
        // comes back unchanged in whatever time zone the test runs.
        parts.tm_isdst = -1;
        return ::mktime(&parts);
    };
    struct timespec times[2] = {{localSeconds(2001, 2, 3, 4, 5, 6), 0},
                                {localSeconds(2002, 3, 4, 5, 6, 7), 0}};
    // The first element is the access time and the second the modification time. Two different
    // dates make sure that swapped fields are noticed.
    ASSERT_EQ(::utimensat(AT_FDCWD, at("a.txt").c_str(), times, 0), 0);

    FileInfo info;
    ASSERT_TRUE(files.getFileInfo(at("a.txt").c_str(), info));
    EXPECT_EQ(info.accessed, FileTime(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(info.modified, FileTime(2002, 3, 4, 5, 6, 7));
    // Creation: the file system's own time where it keeps one, else the 1900 default.
    EXPECT_TRUE(info.created == FileTime() || info.created.year > 2000);

    const FileTime none(1900, 1, 1, 0, 0, 0);
    EXPECT_EQ(FileInfo().created, none);
    EXPECT_EQ(FileInfo().modified, none);
    EXPECT_EQ(FileInfo().accessed, none);
    // Compiled-in files and their folders have no times at all. The test brings its own file: which
    // others the program has depends on the tests that ran before.
    static const unsigned char kStamp[] = {'s'};
    const ResourceEntry stamp{"file-times/stamp.txt", kStamp, sizeof kStamp};
    ASSERT_EQ(ZorvRegisterResources(&stamp, 1), 1u);
    // The resource registry outlives the test. A destructor also takes the entry out when an
    // ASSERT below leaves the function early.
    struct Unregister {
        ~Unregister() { ZorvUnregisterResource("file-times/stamp.txt"); }
    } unregister;
    // The folder was not registered itself; it exists because the path of the file lies below it.
    for (const char* resource : {"resource:///file-times/stamp.txt", "resource:///file-times"}) {
        SCOPED_TRACE(resource);
        ASSERT_TRUE(files.getFileInfo(resource, info));
        EXPECT_EQ(info.created, none);
        EXPECT_EQ(info.modified, none);
        EXPECT_EQ(info.accessed, none);
    }
}

TEST_F(FileSystemTest, WriteProtection) {
    write("open/a.txt", "a");
    write("closed/b.txt", "b");
    write("open/locked.txt", "c");
    // Both files had to be written before the permissions are taken away. locked.txt becomes 0444
    // in a writable folder, while "closed" becomes 0555 and takes no new entries.
    fs::permissions(at("open/locked.txt"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(at("closed"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    struct Case {
        std::string path;
        bool protectedPath;
    };
    // A missing path is judged by the nearest folder above it: open/new/deeper/x.txt by "open",
    // closed/new.txt by "closed". Compiled-in resources and empty paths count as protected.
    const Case cases[] = {
        {at("open"), false},
        {at("open/a.txt"), false},
        {at("open/new.txt"), false},          // to be made in a writable folder
        {at("open/new/deeper/x.txt"), false}, // folders above it would be made there too
        {at("open/locked.txt"), true},
        {at("closed"), true},
        {at("closed/new.txt"), true}, // even for the administrator, who could write there
        {"resource:///", true},
        {"", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files.isWriteProtected(c.path.c_str()), c.protectedPath) << c.path;
    EXPECT_TRUE(files.isWriteProtected(nullptr));
    fs::permissions(at("closed"), fs::perms::owner_all); // so the folder can be removed
}

TEST_F(FileSystemTest, IteratesFilesFoldersOrBothInNameOrder) {
    // Written out of order, so that the sorted lists below cannot come from the order of creation.
    write("b.txt", "bb");
    write("a.txt", "a");
    write("z/inner.txt", "");
    fs::create_directory(at("m"));
    fs::create_symlink(at("z"), at("link"));

    const auto list = [&](std::int32_t mode) {
        std::vector<std::string> result;
        IteratorRef iterator(files.newIterator(folder.path.c_str(), mode));
        EXPECT_TRUE(iterator);
        // ASSERT macros cannot be used in a lambda that returns a value, so the null case is
        // reported above and left by hand.
        if (!iterator) return result;
        FileInfo entry;
        while (iterator->next(entry)) {
            EXPECT_EQ(entry.type(), entry.isFolder ? FileInfo::kTypeFolder : FileInfo::kTypeFile);
            result.push_back(entry.name + (entry.type() == FileInfo::kTypeFolder ? "/" : ""));
        }
        return result;
    };
    fs::create_symlink(at("nowhere"), at("dangling"));
    // With types only the same entries come, links followed the same way.
    for (const std::int32_t option : {0, static_cast<int>(IFileSystem::kIterateTypesOnly)}) {
        SCOPED_TRACE(option);
        // A link to a folder is listed as a folder, and a link to nothing as a file. The dangling
        // link must not vanish just because its target cannot be examined.
        EXPECT_EQ(list(IFileSystem::kIterateFiles | option),
                  (std::vector<std::string>{"a.txt", "b.txt", "dangling"}));
        EXPECT_EQ(list(IFileSystem::kIterateFolders | option),
                  (std::vector<std::string>{"link/", "m/", "z/"}));
        EXPECT_EQ(list(IFileSystem::kIterateAll | option),
                  (std::vector<std::string>{"a.txt", "b.txt", "dangling", "link/", "m/", "z/"}));
    }

    EXPECT_FALSE(files.newIterator(at("missing").c_str(), IFileSystem::kIterateAll));
    EXPECT_FALSE(files.newIterator(at("a.txt").c_str(), IFileSystem::kIterateAll));
    // Mode 0 selects neither files nor folders and is refused with null rather than answered with
    // an empty listing.
    EXPECT_FALSE(files.newIterator(folder.path.c_str(), 0));
}

TEST_F(FileSystemTest, RemovesFilesAndFolders) {
    write("a.txt", "a");
    write("full/one.txt", "1");
    write("full/deeper/two.txt", "2");
    fs::create_directory(at("empty"));
    // A folder outside the tree to be removed, reached by a link within it. Following that link
    // while removing would empty this folder.
    TemporaryFolder outside;
    std::ofstream(outside.path + "/keep.txt") << "keep";
    fs::create_symlink(outside.path, at("full/link-outside"));

    EXPECT_FALSE(files.removeFile(at("empty").c_str(), 0)) << "a folder is no file";
    EXPECT_FALSE(files.removeFolder(at("a.txt").c_str(), 3)) << "a file is no folder";
    EXPECT_FALSE(files.removeFile(at("missing").c_str(), 0));
    EXPECT_TRUE(files.removeFile(at("a.txt").c_str(), 0));
    EXPECT_FALSE(exists("a.txt"));

    // Without the contents flag a filled folder is refused before anything is removed, as the next
    // check confirms.
    EXPECT_FALSE(files.removeFolder(at("full").c_str(), 0)) << "not empty";
    EXPECT_TRUE(exists("full/one.txt"));
    EXPECT_TRUE(files.removeFolder(at("empty").c_str(), 0));
    EXPECT_TRUE(files.removeFolder(at("full").c_str(), IFileSystem::kRemoveContents));
    EXPECT_FALSE(exists("full"));
    EXPECT_TRUE(fs::exists(outside.path + "/keep.txt")) << "links are removed, not followed";
}

TEST_F(FileSystemTest, RenamesInPlace) {
    write("a.txt", "a");
    write("b.txt", "b");

    EXPECT_TRUE(files.renameFile(at("a.txt").c_str(), "c.txt"));
    EXPECT_EQ(read("c.txt"), "a");
    EXPECT_FALSE(exists("a.txt"));
    // The system's plain rename would silently replace b.txt, so a taken name has to be refused by
    // the service itself.
    EXPECT_FALSE(files.renameFile(at("c.txt").c_str(), "b.txt")) << "never replaces";
    EXPECT_EQ(read("b.txt"), "b");
    // The new name must be a single component. With a slash in it, a rename could carry the file
    // into another folder.
    for (const char* bad : {"", ".", "..", "x/y.txt", "../out.txt"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(files.renameFile(at("c.txt").c_str(), bad));
    }
    EXPECT_FALSE(files.renameFile(at("missing.txt").c_str(), "d.txt"));
    EXPECT_EQ(names(), (std::vector<std::string>{"b.txt", "c.txt"}));
}

TEST_F(FileSystemTest, CreatesFoldersWithTheirParents) {
    EXPECT_TRUE(files.createFolder(at("a/b/c").c_str()));
    EXPECT_TRUE(fs::is_directory(at("a/b/c")));
    EXPECT_TRUE(files.createFolder(at("a/b").c_str())) << "already there";
    write("file", "x");
    // An existing folder counts as success, but a file in its place does not, nor does a file
    // where a parent folder is needed.
    EXPECT_FALSE(files.createFolder(at("file").c_str()));
    EXPECT_FALSE(files.createFolder(at("file/sub").c_str()));
}

TEST_F(FileSystemTest, MovesFilesAndFolders) {
    write("a.txt", "a");
    write("b.txt", "b");
    write("tree/one.txt", "1");
    fs::create_directory(at("target"));

    EXPECT_TRUE(files.moveFile(at("a.txt").c_str(), at("target/moved.txt").c_str()));
    EXPECT_EQ(read("target/moved.txt"), "a");
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_FALSE(files.moveFile(at("b.txt").c_str(), at("target/moved.txt").c_str())) << "never replaces";
    EXPECT_EQ(read("target/moved.txt"), "a");
    // The target would lie inside the folder being moved, leaving the tree without a place of its
    // own.
    EXPECT_FALSE(files.moveFile(at("tree").c_str(), at("tree/inside").c_str())) << "a folder into itself";
    EXPECT_TRUE(files.moveFile(at("tree").c_str(), at("target/tree").c_str()));
    EXPECT_EQ(read("target/tree/one.txt"), "1");
    EXPECT_FALSE(files.moveFile(at("missing").c_str(), at("target/x").c_str()));
}

TEST_F(FileSystemTest, MovesAcrossDevicesByCopying) {
    // Between devices a rename cannot work, so the move has to copy the data and then remove the
    // source.
    TemporaryFolder other("/dev/shm");
    if (!isOnAnotherDevice(other)) GTEST_SKIP() << "no second device for temporary files";
    write("a.txt", "across");
    write("tree/sub/one.txt", "1");

    EXPECT_TRUE(files.moveFile(at("a.txt").c_str(), (other.path + "/a.txt").c_str()));
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_TRUE(files.moveFile(at("tree").c_str(), (other.path + "/tree").c_str()));
    EXPECT_FALSE(exists("tree"));
    std::ifstream moved(other.path + "/tree/sub/one.txt");
    std::string content;
    moved >> content;
    EXPECT_EQ(content, "1");
}

TEST_F(FileSystemTest, AFolderCopyThatCannotReadEverythingFails) {
    write("tree/one.txt", "1");
    write("tree/locked/two.txt", "2");
    ::chmod(at("tree/locked").c_str(), 0);
    bool copied = true;
    {
        // The administrator passes over permission bits, which would make the locked folder
        // readable. The guard is held only around the call under test.
        PermissionBitsApply bits;
        copied = files.copyFile(at("tree").c_str(), at("copy").c_str());
    }
    ::chmod(at("tree/locked").c_str(), 0755);
    EXPECT_FALSE(copied);
    // The whole test folder is listed, so a half-made copy under any temporary name would be found
    // as well.
    EXPECT_EQ(names(), (std::vector<std::string>{"tree"})) << "nothing is left of the copy";
}

TEST_F(FileSystemTest, ModesThreeAndSixReadAnExistingFileAndNeverChangeIt) {
    struct Case {
        const char* name;
        mode_t permissions; // of the file; 0: no file
    };
    // The 0444 file shows that these modes do not ask the system for write access; if they did,
    // opening it would fail.
    const Case cases[] = {
        {"a file", 0644},
        {"a read-only file", 0444},
        {"a missing file", 0},
    };
    for (const std::int32_t mode : {3, static_cast<std::int32_t>(IFileSystem::kModeRead)})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in mode " + std::to_string(mode));
            // Removed before each round: the missing case needs it gone, and a 0444 file left by
            // the round before could refuse the new content.
            fs::remove(at("a.txt"));
            if (c.permissions) {
                write("a.txt", "content");
                ASSERT_EQ(::chmod(at("a.txt").c_str(), c.permissions), 0);
            }
            {
                PermissionBitsApply bits;
                StreamRef stream = open("a.txt", mode);
                EXPECT_EQ(stream != nullptr, c.permissions != 0);
                if (stream) {
                    // Mode 3 could be taken for reading and writing, but a stream opened with it
                    // must refuse to write just like one opened for reading.
                    EXPECT_EQ(stream->write("x", 1), -1);
                    EXPECT_EQ(readAll(*stream, kSmallReads), "content");
                }
            }
            EXPECT_EQ(exists("a.txt"), c.permissions != 0) << "nothing is made";
            if (c.permissions) EXPECT_EQ(read("a.txt"), "content");
        }
}

/** A move across devices copies first and removes the source after: when either cannot be done whole,
    the source stays as it was and nothing is left at the destination. */
TEST_F(FileSystemTest, AFailedMoveAcrossDevicesLeavesTheSourceAsItWas) {
    TemporaryFolder other("/dev/shm");
    if (!isOnAnotherDevice(other)) GTEST_SKIP() << "no second device for temporary files";
    struct Case {
        const char* name;
        mode_t mode; // of the sub-folder "locked"
    };
    // The cases fail at different stages. Mode 0 stops the copying, because the folder cannot be
    // listed. Mode 0555 lets everything be copied but not b.txt be deleted, since deleting an
    // entry needs write permission on its folder.
    const Case cases[] = {
        {"a sub-folder that cannot be read", 0},
        {"a sub-folder that takes no removal", 0555},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is built anew, so the second case does not depend on what the first one left.
        fs::remove_all(at("tree"));
        write("tree/a.txt", "a");
        write("tree/locked/b.txt", "b");
        write("tree/z.txt", "z");
        ::chmod(at("tree/locked").c_str(), c.mode);
        const std::string target = other.path + "/tree";
        bool moved = true;
        {
            PermissionBitsApply bits;
            moved = files.moveFile(at("tree").c_str(), target.c_str());
        }
        ::chmod(at("tree/locked").c_str(), 0755);
        EXPECT_FALSE(moved);
        // Files on both sides of the locked folder must still be there, which shows that no part
        // of the source was given up before the failure.
        EXPECT_EQ(names("tree"), (std::vector<std::string>{"a.txt", "locked", "z.txt"}));
        EXPECT_EQ(read("tree/locked/b.txt"), "b");
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(names(), (std::vector<std::string>{"tree"}));
    }
}

TEST_F(FileSystemTest, CopiesFilesAndFoldersWithoutLeftovers) {
    write("a.txt", "content");
    ::chmod(at("a.txt").c_str(), 0640);
    write("tree/one.txt", "1");
    write("tree/sub/two.txt", "2");
    // The link text is relative, so a faithful copy leads to one.txt of the copied tree, not to
    // the original.
    fs::create_symlink("one.txt", at("tree/link"));

    EXPECT_TRUE(files.copyFile(at("a.txt").c_str(), at("b.txt").c_str()));
    EXPECT_EQ(read("b.txt"), "content");
    // The copy takes over 0640 from the source: reading and writing for the owner, reading for the
    // group, nothing for others.
    EXPECT_EQ(fs::status(at("b.txt")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_FALSE(files.copyFile(at("a.txt").c_str(), at("b.txt").c_str())) << "never replaces";
    EXPECT_FALSE(files.copyFile(at("missing").c_str(), at("c.txt").c_str()));

    EXPECT_TRUE(files.copyFile(at("tree").c_str(), at("copy").c_str()));
    EXPECT_EQ(read("copy/one.txt"), "1");
    EXPECT_EQ(read("copy/sub/two.txt"), "2");
    // The link is copied as a link with the same text; following it would leave a second regular
    // file instead.
    EXPECT_TRUE(fs::is_symlink(at("copy/link")));
    EXPECT_EQ(fs::read_symlink(at("copy/link")), "one.txt");
    // The destination lies within the source, so a copy could come upon its own output while
    // walking the tree. The listing of tree/sub below shows that nothing was begun.
    EXPECT_FALSE(files.copyFile(at("tree").c_str(), at("tree/sub/again").c_str())) << "a folder into itself";
    EXPECT_EQ(names(), (std::vector<std::string>{"a.txt", "b.txt", "copy", "tree"}));
    EXPECT_EQ(names("tree/sub"), (std::vector<std::string>{"two.txt"}));
}

/** Under the case-blind rule an existing entry is found whatever the case of the path; the case-sensitive
    rule takes paths as they are. */
TEST_F(FileSystemTest, CaseRuleDecidesHowPathsAreFound) {
    write("Music/notes.txt", "notes");
    // The literal is split because a hex escape takes in all hex digits that follow, and the "b"
    // and "e" of the next letters would count as such.
    write("Music/\xC3\x9C"
          "berblick.txt",
          "overview"); // "Überblick.txt"
    struct Case {
        bool caseSensitive;
        const char* path;
        bool found;
    };
    // The last letters differ beyond ASCII: bytes C3 9C are the capital letter and C3 BC the small
    // one. Case-blind matching that handled only A to Z would miss that file.
    const Case cases[] = {
        {true, "Music/notes.txt", true},
        {true, "music/NOTES.TXT", false},
        {false, "music/NOTES.TXT", true},
        {false, "MUSIC/Notes.Txt", true},
        {false,
         "music/\xC3\xBC"
         "BERBLICK.txt",
         true}, // "üBERBLICK.txt"
        {false, "music/other.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScopedFileSystemCaseSensitivity rule(c.caseSensitive);
        EXPECT_EQ(files.isCaseSensitive(), c.caseSensitive);
        EXPECT_EQ(files.fileExists(at(c.path).c_str()), c.found);
        EXPECT_EQ(static_cast<bool>(open(c.path, IFileSystem::kModeRead)), c.found);
    }

    {
        ScopedFileSystemCaseSensitivity blind(false);
        // Under the blind rule, creating must find the existing Music/notes.txt and empty it, not
        // make a second file whose name differs only in case.
        StreamRef same = open("MUSIC/NOTES.TXT", IFileSystem::kModeCreate);
        ASSERT_TRUE(same);
        EXPECT_EQ(same->write("rewritten", 9), 9);
        // The new name is found under the blind rule, but it is the very file being renamed. It
        // must not count as a taken name, although renaming otherwise never replaces.
        EXPECT_TRUE(files.renameFile(at("music/notes.txt").c_str(), "Notes.txt")) << "a change of case only";
        EXPECT_TRUE(files.createFolder(at("MUSIC/New").c_str()));
    }
    // The new folder went into the existing "Music", not into a "MUSIC" of its own. The names sort
    // by bytes, so the one starting with C3 comes last.
    EXPECT_EQ(names("Music"), (std::vector<std::string>{"New", "Notes.txt",
                                                        "\xC3\x9C"
                                                        "berblick.txt"}));
    EXPECT_EQ(read("Music/Notes.txt"), "rewritten");
    {
        ScopedFileSystemCaseSensitivity exact(true);
        EXPECT_TRUE(open("Music/NOTES.TXT", IFileSystem::kModeCreate)) << "a second file of its own";
    }
    // Now there are New, Notes.txt, NOTES.TXT and the file with the umlaut, since the exact rule
    // takes the two spellings as different files.
    EXPECT_EQ(names("Music").size(), 4u);
}

TEST_F(FileSystemTest, SafeSaveReplacesTheFileOnlyWhenAllWentWell) {
    write("settings.xml", "old");
    ::chmod(at("settings.xml").c_str(), 0600);
    const std::string target = at("settings.xml");
    const auto writeText = [](const std::string& text) {
        return [text](IStream& stream) {
            return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
                   static_cast<std::int32_t>(text.size());
        };
    };

    EXPECT_TRUE(ZorvSaveFileSafely(target.c_str(), writeText("new")));
    EXPECT_EQ(read("settings.xml"), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the replaced file keeps its permissions";

    // Writes some bytes and then reports failure. Because they went to a temporary file, the
    // target must still read "new" afterwards.
    const auto halfThenFail = [](IStream& stream) {
        stream.write("partial", 7);
        return false;
    };
    EXPECT_FALSE(ZorvSaveFileSafely(target.c_str(), halfThenFail));
    // An exception from the writer must not leave the save; it counts as a failed write, just like
    // the empty function on the next call.
    EXPECT_FALSE(
        ZorvSaveFileSafely(target.c_str(), [](IStream&) -> bool { throw std::runtime_error("writer"); }));
    EXPECT_FALSE(ZorvSaveFileSafely(target.c_str(), nullptr));
    EXPECT_EQ(read("settings.xml"), "new");

    fs::create_directory(at("folder"));
    EXPECT_FALSE(ZorvSaveFileSafely(at("folder").c_str(), writeText("x"))) << "a folder is not replaced";
    // Saving creates a missing file but not a missing folder.
    EXPECT_FALSE(ZorvSaveFileSafely(at("missing/file.xml").c_str(), writeText("x")));

    EXPECT_TRUE(ZorvSaveFileSafely(at("fresh.xml").c_str(), writeText("fresh")));
    EXPECT_EQ(read("fresh.xml"), "fresh");
    EXPECT_EQ(names(), (std::vector<std::string>{"folder", "fresh.xml", "settings.xml"}))
        << "no temporary file left";
}

TEST_F(FileSystemTest, SafeSaveWritesThroughALinkAndClosesTheStream) {
    write("real/data.txt", "old");
    fs::create_symlink(at("real/data.txt"), at("link.txt"));
    IStream* kept = nullptr;
    EXPECT_TRUE(ZorvSaveFileSafely(at("link.txt").c_str(), [&](IStream& stream) {
        kept = &stream;
        // An extra reference keeps the object alive after the save has dropped its own. Without
        // it, the later call through the pointer would use a freed object.
        stream.retain();
        return stream.write("new", 3) == 3;
    }));
    // A rename onto the link's path would put a regular file in its place and leave real/data.txt
    // old. The save must find the link's target first.
    EXPECT_TRUE(fs::is_symlink(at("link.txt")));
    EXPECT_EQ(read("real/data.txt"), "new");
    EXPECT_EQ(names("real"), (std::vector<std::string>{"data.txt"}));
    ASSERT_NE(kept, nullptr);
    // The save closes the stream whoever still holds it; otherwise late bytes could change the
    // finished file.
    EXPECT_EQ(kept->write("late", 4), -1) << "a stream kept beyond the save no longer writes";
    // Balances the retain in the writer.
    kept->release();
}

/** A writer that fills the stream with text. */
SafeSaveWriter writeText(const std::string& text) {
    return [text](IStream& stream) {
        return stream.write(text.data(), static_cast<std::int32_t>(text.size())) ==
               static_cast<std::int32_t>(text.size());
    };
}

TEST_F(FileSystemTest, SaveKilledHalfwayIsCleanedUpByTheNextSave) {
    write("settings.xml", "old");
    const std::string target = at("settings.xml");
    // The save runs in a child process because SIGKILL cannot be caught: no destructor or cleanup
    // gets a chance, as in a real crash.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        (void)ZorvSaveFileSafely(target.c_str(), [](IStream& stream) { // never returns: killed inside
            stream.write("partial", 7);
            ::kill(::getpid(), SIGKILL);
            return true;
        });
        ::_exit(1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist, and the next save
    // could take the leftover for the work of a live process.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(read("settings.xml"), "old");
    // The target and one temporary file. The save that follows must sweep the latter, which is
    // possible since the child's lock ended with it.
    ASSERT_EQ(names().size(), 2u) << "the killed save left its temporary file";

    EXPECT_TRUE(ZorvSaveFileSafely(target.c_str(), writeText("new")));
    EXPECT_EQ(read("settings.xml"), "new");
    EXPECT_EQ(names(), (std::vector<std::string>{"settings.xml"}));
}

TEST_F(FileSystemTest, SaveRemovesOnlyStaleTemporaryFilesOfItsOwnTarget) {
    using test::saveTemporaryName;
    write("settings.xml", "old");
    const long ended = test::pidOfAnEndedProcess();
    const std::string endedText = std::to_string(ended);
    const std::vector<std::string> stale = {
        saveTemporaryName("settings.xml", ended),
        saveTemporaryName("settings.xml", ::getpid(), "5E1F"), // an earlier process that had our id
    };
    // Each name misses a stale one by one detail: a live process, another target, something after
    // the suffix, no leading dot, small hex letters, no hex part, or a process id that is 0,
    // negative, padded with a zero or too large for 64 bits. ".xml" is only the tail of the
    // target's name. Such files may belong to someone else and have to stay.
    const std::vector<std::string> kept = {
        saveTemporaryName("settings.xml", ::getppid()), // a live process may still be writing it
        saveTemporaryName("other.xml", ended),
        saveTemporaryName("settings.xml", ended) + ".bak",
        "settings.xml.tz-save-" + endedText + "-1A2B.tmp",
        ".settings.xml.tz-save-" + endedText + "-1a2b.tmp",
        ".settings.xml.tz-save-" + endedText + "-.tmp",
        ".settings.xml.tz-save-0-1A2B.tmp",
        ".settings.xml.tz-save--1-1A2B.tmp",
        ".settings.xml.tz-save-0" + endedText + "-1A2B.tmp",
        ".settings.xml.tz-save-99999999999999999999-1A2B.tmp",
        ".xml.tz-save-" + endedText + "-1A2B.tmp",
    };
    for (const std::string& name : stale)
        write(name, "stale");
    for (const std::string& name : kept)
        write(name, "foreign");
    // Still locked by its writer, whose process id may mean nothing here (another pid namespace).
    const std::string locked = saveTemporaryName("settings.xml", ended, "10CCED");
    write(locked, "in flight");
    const int lockedFd = ::open(at(locked).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lockedFd, 0);
    // The lock belongs to this opening of the file, so it also stands against another open within
    // the same process. The ended process id alone would mark the file as stale.
    ASSERT_EQ(::flock(lockedFd, LOCK_EX), 0);
    // Only files are removed.
    const std::string folderName = saveTemporaryName("settings.xml", ended, "F0");
    fs::create_directory(at(folderName));

    EXPECT_TRUE(ZorvSaveFileSafely(at("settings.xml").c_str(), writeText("new")));
    ::close(lockedFd);

    // What stays is the foreign names, the target, the locked file and the folder; both stale
    // names must be missing. Sorted to match the order that names gives.
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"settings.xml", locked, folderName});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);

    // A failed save removes nothing but its own temporary file.
    write(stale.front(), "stale");
    // The stale file was just made again and must survive, so a save that fails does not sweep.
    EXPECT_FALSE(ZorvSaveFileSafely(at("settings.xml").c_str(), [](IStream&) { return false; }));
    EXPECT_TRUE(exists(stale.front()));
}

TEST_F(FileSystemTest, SaveNeverRemovesATemporaryFileOfOursStillBeingWritten) {
    const std::string target = at("settings.xml");
    bool innerSaved = false;
    EXPECT_TRUE(ZorvSaveFileSafely(target.c_str(), [&](IStream& stream) {
        // The inner save runs its sweep while the outer one's temporary file is open. That file
        // carries our own process id, like the stale one in the test before, so the id alone
        // cannot decide.
        innerSaved = ZorvSaveFileSafely(target.c_str(), writeText("inner"));
        return writeText("outer")(stream);
    }));
    EXPECT_TRUE(innerSaved);
    // The outer save renames last, so its content wins over the inner one's.
    EXPECT_EQ(read("settings.xml"), "outer");
    EXPECT_EQ(names(), (std::vector<std::string>{"settings.xml"}));
}

/** Sets the hook that safe saves call before their rename, for the scope. */
class SafeSaveHook {
public:
    // The hook is one setting for the whole process. Copying is deleted because the destructor of
    // a copy would clear the hook while the original is still in scope.
    explicit SafeSaveHook(std::function<void(const std::string&)> hook) {
        ZorvSetSafeSaveHookForTesting(std::move(hook));
    }
    ~SafeSaveHook() { ZorvSetSafeSaveHookForTesting(nullptr); }
    SafeSaveHook(const SafeSaveHook&) = delete;
    SafeSaveHook& operator=(const SafeSaveHook&) = delete;
};

TEST_F(FileSystemTest, SaveKeepsItsTemporaryFileLockedUntilTheRename) {
    const std::string target = at("settings.xml");
    bool checked = false;
    bool innerSaved = false;
    const SafeSaveHook hook([&](const std::string& temporary) {
        // The inner save calls this hook too. The exchange sets the flag and returns its old
        // value, so the second call leaves at once instead of nesting without end.
        if (std::exchange(checked, true)) return; // the inner save below
        // Between the writer's end and the rename, a sweep of another process (or one of ours that
        // lost track of the file) must find the file locked.
        const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The file is opened anew, so this lock attempt competes with the save's own even within
        // one process. The non-blocking flag makes it fail at once; a waiting call would never
        // return, as the save cannot go on until the hook ends.
        EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the written file is no longer locked";
        ::close(fd);
        innerSaved = ZorvSaveFileSafely(target.c_str(), writeText("inner"));
        EXPECT_TRUE(fs::exists(temporary)) << "the inner save's sweep removed the file";
    });
    EXPECT_TRUE(ZorvSaveFileSafely(target.c_str(), writeText("outer")));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(innerSaved);
    EXPECT_EQ(read("settings.xml"), "outer");
    EXPECT_EQ(names(), (std::vector<std::string>{"settings.xml"}));
}

TEST_F(FileSystemTest, ConcurrentSavesOfOneFileAllSucceed) {
    const std::string target = at("settings.xml");
    // Atomic because all the threads count here; the check comes after the join.
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    // 3 threads with 20 calls each make 60 saves of one target, whose sweeps meet the temporary
    // files of the other threads.
    for (int thread = 0; thread < 3; ++thread)
        threads.emplace_back([&, thread] {
            for (int call = 0; call < 20; ++call)
                if (!ZorvSaveFileSafely(target.c_str(), writeText("thread " + std::to_string(thread))))
                    ++failed;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failed, 0);
    // Which thread comes last is open, so only the common beginning of the texts is checked.
    EXPECT_EQ(read("settings.xml").rfind("thread ", 0), 0u);
    EXPECT_EQ(names(), (std::vector<std::string>{"settings.xml"}));
}

} // namespace
} // namespace tz
