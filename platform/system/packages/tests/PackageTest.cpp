#include "platform/system/packages/Package.h"

#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/tests/SaveLeftovers.h"
#include "platform/system/packages/testing/ZipTesting.h"
#include "platform/system/threads/tests/TestObjects.h"

#include "platform/system/packages/ZipLibrary.h"
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

namespace fs = std::filesystem;
using test::Counted;
using test::readAll;
using test::TemporaryFolder;
using test::writeZip;

std::string readItem(IPackage& package, const char* path) {
    IStream* stream = package.openItem(path, IFileSystem::kModeRead);
    if (!stream) return "<none>";
    auto held = adoptRef(stream);
    return readAll(*stream);
}

// True when the whole content was taken in one write. The stream is released on return, which ends
// the item before the package is written or read again.
bool writeItem(IPackage& package, const char* path, const std::string& content) {
    IStream* stream = package.openItem(path, IFileSystem::kModeCreate);
    if (!stream) return false;
    auto held = adoptRef(stream);
    return stream->write(content.data(), static_cast<std::int32_t>(content.size())) ==
           static_cast<std::int32_t>(content.size());
}

// Collects the paths by index in the package's own order. The tests compare the list as it is, and
// so rely on that order being sorted by path and not the order of adding.
std::vector<std::string> itemsOf(IPackage& package) {
    std::vector<std::string> paths;
    const std::int32_t count = package.countItems();
    for (std::int32_t i = 0; i < count; ++i) {
        std::string path;
        EXPECT_TRUE(package.getItemPath(i, path));
        paths.push_back(path);
    }
    return paths;
}

/** Writes its text and notes each run in a shared log. */
class TextTask : public Counted<IArchiveSaveTask> {
public:
    // The log is kept by reference and shared between tasks, so it has to be alive whenever a
    // package may still run one of them.
    TextTask(std::string text, std::vector<std::string>& log, bool fails = false)
        : text(std::move(text)), log(log), fails(fails) {}

    tresult writeItem(IStream& stream, IUnknown*) override {
        // Noted before the failure is returned, so the log shows every run, also of a task that
        // fails.
        log.push_back(text);
        if (fails) return kResultFailed;
        const auto size = static_cast<std::int32_t>(text.size());
        return stream.write(text.data(), size) == size ? kResultOk : kResultFailed;
    }

private:
    std::string text;
    std::vector<std::string>& log;
    bool fails;
};

// Callers adopt the returned pointer. It is null for a package opened for reading, which is how
// such a package shows that it takes no items.
IPackageWriter* writerOf(IPackage& package) { return queryInterface<IPackageWriter>(&package); }

// ---- item paths -------------------------------------------------------------------------------------

TEST(PackagePathTest, NormalisesPathsAndRefusesThoseThatLeave) {
    struct Case {
        const char* path;
        const char* expected; // null: refused
    };
    // Dots are resolved first and the result is judged afterwards. "x/../C:/evil" becomes
    // "C:/evil" and is refused for its drive letter, whereas "a/C:/b" is accepted because the
    // letter is not at the front, and "ab:/c" because two letters are no drive. A path that
    // resolves to the package itself, like "a/..", names no item.
    const Case cases[] = {
        {"metainfo.xml", "metainfo.xml"},
        {"images/icon.png", "images/icon.png"},
        {"./a/./b", "a/b"},
        {"a/b/../c", "a/c"},
        {"a/..b", "a/..b"},
        {"a/b..", "a/b.."},
        {"", nullptr},
        {".", nullptr},
        {"a/..", nullptr},
        {"..", nullptr},
        {"../x", nullptr},
        {"../../evil", nullptr},
        {"a/../../x", nullptr},
        {"/etc/passwd", nullptr},
        {"a\\b", nullptr},
        {"..\\evil", nullptr},
        {"a//b", nullptr},
        {"a/", nullptr},
        {"C:/x", nullptr},
        {"c:evil", nullptr},
        {"./a:", nullptr},
        {"./C:/secret.txt", nullptr},
        {"x/../C:/evil", nullptr},
        {"a/b/../../z:", nullptr},
        {"ab:/c", "ab:/c"},
        {"a/C:/b", "a/C:/b"},
        {"./:a", ":a"},
        {"./a/./../b/.", "b"},
    };
    for (const Case& c : cases) {
        // The old text shows that a refused path also clears the output, so a caller that
        // overlooks the answer does not go on with an earlier path.
        std::string out = "stale";
        const bool accepted = ZorvNormalizePackagePath(c.path, out);
        EXPECT_EQ(accepted, c.expected != nullptr) << c.path;
        EXPECT_EQ(out, c.expected ? c.expected : "") << c.path;
        // The normal form is accepted as it is: normalising again changes nothing.
        std::string again = "stale";
        // This holds for refused paths too: they leave an empty output, and the empty path is
        // itself refused.
        EXPECT_EQ(ZorvNormalizePackagePath(out.c_str(), again), accepted) << c.path;
        EXPECT_EQ(again, out) << c.path;
    }
    std::string out;
    EXPECT_FALSE(ZorvNormalizePackagePath(nullptr, out));
}

// ---- folder packages --------------------------------------------------------------------------------

TEST(FolderPackageTest, WritesItemsAtOnceAndReadsThemBack) {
    TemporaryFolder folder;
    auto created = adoptRef(ZorvCreatePackage(folder.at("skin").c_str(), IPackage::kFolderFormat));
    ASSERT_NE(created.get(), nullptr);
    EXPECT_EQ(created->getFormat(), IPackage::kFolderFormat);
    EXPECT_TRUE(created->isWritable());
    EXPECT_TRUE(writeItem(*created, "metainfo.xml", "<MetaInformation/>"));
    EXPECT_TRUE(writeItem(*created, "images/a/icon.png", "PNG"));
    EXPECT_EQ(folder.read("skin/images/a/icon.png"), "PNG"); // on disk at once

    auto writer = adoptRef(writerOf(*created));
    ASSERT_NE(writer.get(), nullptr);
    EXPECT_TRUE(writer->isFolder());
    std::vector<std::string> log;
    // For a folder package the task runs within addItem, so its file is on disk before
    // writePackage is called.
    EXPECT_NE(writer->addItem("tasks/one.txt", new TextTask("one", log), nullptr), 0);
    EXPECT_EQ(folder.read("skin/tasks/one.txt"), "one");
    EXPECT_TRUE(created->writePackage());

    // The trailing slash must not matter when a folder package is opened.
    auto opened = adoptRef(ZorvOpenPackage(folder.at("skin/").c_str()));
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_FALSE(opened->isWritable());
    EXPECT_EQ(readItem(*opened, "images/a/icon.png"), "PNG");
    EXPECT_EQ(readItem(*opened, "./images/b/../a/icon.png"), "PNG");
    EXPECT_TRUE(opened->itemExists("metainfo.xml"));
    // Items are files; a folder that merely holds items does not count as one.
    EXPECT_FALSE(opened->itemExists("images"));
    EXPECT_EQ(readItem(*opened, "missing.txt"), "<none>");
    EXPECT_EQ(itemsOf(*opened),
              (std::vector<std::string>{"images/a/icon.png", "metainfo.xml", "tasks/one.txt"}));

    // A package opened for reading takes no items.
    EXPECT_EQ(opened->openItem("new.txt", IFileSystem::kModeCreate), nullptr);
    EXPECT_EQ(writerOf(*opened), nullptr);
    EXPECT_FALSE(opened->writePackage());
    EXPECT_FALSE(folder.exists("skin/new.txt"));
}

TEST(FolderPackageTest, RefusesItemPathsThatLeaveThePackage) {
    TemporaryFolder folder;
    folder.write("outside/secret.txt", "secret");
    folder.write("evil", "old");
    // The package lies two levels deep, so "../../evil" points exactly at the file "evil" written
    // above, and a write that got through would change its text.
    auto package = adoptRef(ZorvCreatePackage(folder.at("pkg/inner").c_str(), IPackage::kFolderFormat));
    ASSERT_NE(package.get(), nullptr);
    fs::create_symlink(folder.at("outside"), folder.at("pkg/inner/link"));
    fs::create_symlink(folder.at("nowhere.txt"), folder.at("pkg/inner/dangling"));

    // The last three go through symbolic links: to an existing file outside, to a new file in the
    // folder outside, and to a target that does not exist yet and that creating through the link
    // would make.
    const char* refused[] = {"../../evil", "../evil",         "/tmp/evil",    "..\\evil", "a//b",
                             "",           "link/secret.txt", "link/new.txt", "dangling"};
    for (const char* path : refused) {
        EXPECT_EQ(package->openItem(path, IFileSystem::kModeRead), nullptr) << path;
        EXPECT_EQ(package->openItem(path, IFileSystem::kModeCreate), nullptr) << path;
        EXPECT_FALSE(package->itemExists(path)) << path;
        std::vector<std::string> log;
        auto writer = adoptRef(writerOf(*package));
        // The empty log matters as well as the 0, because a folder package runs an accepted task
        // at once.
        EXPECT_EQ(writer->addItem(path, new TextTask("x", log), nullptr), 0) << path;
        EXPECT_TRUE(log.empty()) << path;
    }
    EXPECT_EQ(folder.read("evil"), "old");
    EXPECT_FALSE(folder.exists("outside/new.txt"));
    EXPECT_FALSE(folder.exists("nowhere.txt"));
    EXPECT_TRUE(itemsOf(*package).empty()); // the file behind the link is not one of its items
}

// ---- zip packages -----------------------------------------------------------------------------------

bool zipLibraryLoaded() { return dlopen(kZipLibraryFile, RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// libzip is loaded by the first zip package opened, not at start: in a process of its own, since any
// earlier test of this program may have opened one.
TEST(ZipPackageTest, LibraryLoadsWithTheFirstPackage) {
    // The threadsafe style starts the test program anew for the child and runs this test alone in
    // it. The default style forks, and the child would inherit a libzip loaded by an earlier test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto firstOpen = [] {
        // RTLD_NOLOAD gives a handle just for a library that is in the process already, so asking
        // does not load it.
        if (zipLibraryLoaded()) return 1;
        TemporaryFolder folder;
        // An archive without entries is its 22-byte end record; written by hand, so nothing loads libzip.
        folder.write("empty.zip", std::string("PK\5\6", 4) + std::string(18, '\0'));
        const auto package = adoptRef(ZorvOpenPackage(folder.at("empty.zip").c_str()));
        if (!package || package->countItems() != 0) return 2;
        return zipLibraryLoaded() ? 0 : 3;
    };
    // The lambda's answer becomes the child's exit code, which is the way its result gets back to
    // this process.
    EXPECT_EXIT(std::exit(firstOpen()), ::testing::ExitedWithCode(0), "")
        << "1: loaded before any package, 2: the package was not opened, 3: not loaded after it";
}

TEST(ZipPackageTest, WritesNothingUntilThePackageIsWritten) {
    TemporaryFolder folder;
    const std::string file = folder.at("preset.zip");
    auto package = adoptRef(ZorvCreatePackage(file.c_str(), IPackage::kZipFormat));
    ASSERT_NE(package.get(), nullptr);
    auto writer = adoptRef(writerOf(*package));
    ASSERT_NE(writer.get(), nullptr);
    EXPECT_FALSE(writer->isFolder());

    std::vector<std::string> log;
    EXPECT_NE(writer->addItem("metainfo.xml", new TextTask("meta", log), nullptr), 0);
    // The path is stored in its normal form, so it is listed and read back as "data/part.bin".
    EXPECT_NE(writer->addItem("data/./part.bin", new TextTask("part", log), nullptr), 0);
    EXPECT_TRUE(writeItem(*package, "notes.txt", "streamed"));
    EXPECT_EQ(writer->addItem("../escape", new TextTask("never", log), nullptr), 0);
    // No task has run and no file exists so far, although the three accepted items are already
    // listed.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(folder.exists("preset.zip"));
    EXPECT_EQ(itemsOf(*package), (std::vector<std::string>{"data/part.bin", "metainfo.xml", "notes.txt"}));

    EXPECT_TRUE(package->writePackage());
    EXPECT_EQ(log, (std::vector<std::string>{"meta", "part"})); // in the order they were added
    EXPECT_TRUE(folder.exists("preset.zip"));

    auto opened = adoptRef(ZorvOpenPackage(file.c_str()));
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(opened->getFormat(), IPackage::kZipFormat);
    EXPECT_EQ(readItem(*opened, "metainfo.xml"), "meta");
    EXPECT_EQ(readItem(*opened, "data/part.bin"), "part");
    EXPECT_EQ(readItem(*opened, "notes.txt"), "streamed");
    EXPECT_EQ(itemsOf(*opened), (std::vector<std::string>{"data/part.bin", "metainfo.xml", "notes.txt"}));
    EXPECT_EQ(opened->openItem("new.txt", IFileSystem::kModeCreate), nullptr);
    EXPECT_EQ(writerOf(*opened), nullptr);
}

TEST(ZipPackageTest, ItemStreamsSeekWithinTheirBytesAndRefuseOffsetsPastWhat64BitsHold) {
    TemporaryFolder folder;
    const std::string file = folder.at("seek.zip");
    auto package = adoptRef(ZorvCreatePackage(file.c_str(), IPackage::kZipFormat));
    ASSERT_NE(package.get(), nullptr);
    ASSERT_TRUE(writeItem(*package, "notes.txt", "streamed"));
    ASSERT_TRUE(package->writePackage());
    auto opened = adoptRef(ZorvOpenPackage(file.c_str()));
    ASSERT_NE(opened.get(), nullptr);
    auto stream = adoptRef(opened->openItem("notes.txt", IFileSystem::kModeRead));
    ASSERT_NE(stream.get(), nullptr);

    struct Seek {
        std::int64_t offset;
        std::int32_t mode;
        std::int64_t answer; // -1: refused, the position kept
        std::int64_t position;
    };
    // The rows run in order on one stream of 8 bytes and each starts where the last one ended.
    // From 3, the largest offset would overflow both 3 + offset and 8 + offset; -4 would lead to
    // -1; 100 is cut to 8; -2 from the end gives 8 - 2 = 6. The last row has an unknown mode and
    // leaves the position at 6.
    const Seek seeks[] = {
        {3, IStream::kSeekSet, 3, 3},
        {std::numeric_limits<std::int64_t>::max(), IStream::kSeekCurrent, -1, 3},
        {std::numeric_limits<std::int64_t>::max(), IStream::kSeekEnd, -1, 3},
        {-4, IStream::kSeekCurrent, -1, 3},
        {100, IStream::kSeekSet, 8, 8}, // past the end: at the end
        {-2, IStream::kSeekEnd, 6, 6},
        {0, 7, -1, 6},
    };
    for (const Seek& seek : seeks) {
        SCOPED_TRACE(seek.offset);
        EXPECT_EQ(stream->seek(seek.offset, seek.mode), seek.answer);
        EXPECT_EQ(stream->tell(), seek.position);
    }
    char rest[4] = {};
    // From position 6 of 8, two bytes are left, so asking for four gives a short read and not a
    // failure.
    EXPECT_EQ(stream->read(rest, 4), 2);
    EXPECT_EQ(std::string(rest, 2), "ed");
}

TEST(ZipPackageTest, AFailedWriteLeavesTheOldFileAsItWas) {
    TemporaryFolder folder;
    const std::string file = folder.at("preset.zip");
    writeZip(file, {{"metainfo.xml", "old"}});
    const std::string before = folder.read("preset.zip");

    DebugCapture capture;
    auto package = adoptRef(ZorvCreatePackage(file.c_str(), IPackage::kZipFormat));
    auto writer = adoptRef(writerOf(*package));
    std::vector<std::string> log;
    EXPECT_NE(writer->addItem("metainfo.xml", new TextTask("new", log), nullptr), 0);
    // The failing task comes after a good one, so the write breaks off when part of the new
    // archive has been made already.
    EXPECT_NE(writer->addItem("broken.bin", new TextTask("broken", log, true), nullptr), 0);
    EXPECT_FALSE(package->writePackage());
    EXPECT_EQ(folder.read("preset.zip"), before);
    EXPECT_NE(capture.output().find("### Warning: "), std::string::npos);
    // Counts the entries of the folder: the old archive must be the sole one, with no temporary
    // file beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()),
              1); // no leftovers

    // An item larger than the limit fails the write in the same way.
    package->setItemSizeLimit(4);
    EXPECT_NE(writer->addItem("large.bin", new TextTask("more than four", log), nullptr), 0);
    EXPECT_FALSE(package->writePackage());
    EXPECT_EQ(folder.read("preset.zip"), before);
}

TEST(ZipPackageTest, AnEmptyPackageCanBeWrittenAndRead) {
    TemporaryFolder folder;
    auto package = adoptRef(ZorvCreatePackage(folder.at("empty.zip").c_str(), IPackage::kZipFormat));
    EXPECT_TRUE(package->writePackage());
    auto opened = adoptRef(ZorvOpenPackage(folder.at("empty.zip").c_str()));
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(opened->countItems(), 0);
}

TEST(ZipPackageTest, LeavesOutEntriesWhosePathsLeaveThePackage) {
    TemporaryFolder folder;
    fs::create_directories(folder.at("a/b"));
    const std::string file = folder.at("a/b/slip.zip");
    // The archive lies in a/b, so "../../evil" would land in the temporary folder itself, where
    // the last check looks. "ok/../fine.txt" has a parent step too but stays inside, so it is kept
    // under its normal form.
    writeZip(file, {{"../../evil", "evil"},
                    {"/abs/evil", "evil"},
                    {"dir\\..\\..\\evil", "evil"},
                    {"ok/../fine.txt", "fine"},
                    {"good.txt", "good"}});

    DebugCapture capture;
    auto package = adoptRef(ZorvOpenPackage(file.c_str()));
    ASSERT_NE(package.get(), nullptr);
    EXPECT_EQ(itemsOf(*package), (std::vector<std::string>{"fine.txt", "good.txt"}));
    EXPECT_EQ(readItem(*package, "../../evil"), "<none>");
    EXPECT_EQ(readItem(*package, "evil"), "<none>");
    EXPECT_EQ(readItem(*package, "fine.txt"), "fine");
    EXPECT_NE(capture.output().find("Left out the item \"../../evil\""), std::string::npos);
    EXPECT_FALSE(folder.exists("evil"));
}

TEST(ZipPackageTest, ListsAnEntryOnlyWhenItCanBeOpened) {
    TemporaryFolder folder;
    const std::string file = folder.at("drive.zip");
    // Three entries become a path with a drive letter at the front once their dots are resolved:
    // "./C:/secret.txt", "x/../D:/evil" and "./a:". Such a path can't be opened, so it must not be
    // listed.
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"./C:/secret.txt", "secret"}, {"x/../D:/evil", "evil"}, {"./a:", "a"},
        {"./sub/./fine.txt", "fine"},  {"good.txt", "good"},     {"ab:/c.txt", "c"}};
    writeZip(file, entries);

    DebugCapture capture;
    auto package = adoptRef(ZorvOpenPackage(file.c_str()));
    ASSERT_NE(package.get(), nullptr);
    const std::vector<std::string> listed = itemsOf(*package);
    EXPECT_EQ(listed, (std::vector<std::string>{"ab:/c.txt", "good.txt", "sub/fine.txt"}));
    for (const std::string& path : listed) {
        EXPECT_TRUE(package->itemExists(path.c_str())) << path;
        EXPECT_NE(readItem(*package, path.c_str()), "<none>") << path;
    }
    // Asks for each entry by the name stored in the archive. "./sub/./fine.txt" gives its content
    // since its normal form "sub/fine.txt" is listed; a name whose normal form is refused must
    // not.
    for (const auto& [name, content] : entries) {
        std::string normal;
        const bool isListed = ZorvNormalizePackagePath(name.c_str(), normal) &&
                              std::find(listed.begin(), listed.end(), normal) != listed.end();
        EXPECT_EQ(readItem(*package, name.c_str()) == content, isListed) << name;
    }
    EXPECT_NE(capture.output().find("Left out the item \"./C:/secret.txt\""), std::string::npos);
}

TEST(ZipPackageTest, WarningsWithBytesThatAreNoUtf8AreStillReported) {
    TemporaryFolder folder;
    const std::string latin1 = "caf\xE9"; // "cafe" with an acute accent in Latin-1
    fs::create_directories(folder.at(latin1));
    const std::string file = folder.at(latin1 + "/slip.zip");
    // The invalid byte occurs both in an entry's name and in the path of the archive, so both ways
    // into a warning are covered.
    writeZip(file, {{"../" + latin1 + "-evil.txt", "evil"}, {"good.txt", "good"}});
    const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

    DebugCapture capture;
    {
        auto package = adoptRef(ZorvOpenPackage(file.c_str()));
        ASSERT_NE(package.get(), nullptr);
        EXPECT_EQ(itemsOf(*package), (std::vector<std::string>{"good.txt"}));
    }
    EXPECT_EQ(ZorvOpenPackage(folder.at(latin1 + "/missing.zip").c_str()), nullptr);

    // One warning for the entry left out and one for the missing archive, in that order; a warning
    // dropped for its bad byte would show in the count.
    const std::vector<std::string> warnings = capture.warnings();
    ASSERT_EQ(warnings.size(), 2u);
    // libzip reads a name without the UTF-8 mark as code page 437, so the entry's byte arrives as text;
    // the package's own path keeps its byte.
    EXPECT_NE(warnings[0].find("Left out the item \"../caf"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("-evil.txt\" of package"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("caf" + replacement + "/slip.zip"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("caf" + replacement + "/missing.zip"), std::string::npos) << warnings[1];
    EXPECT_EQ(capture.output().find(latin1), std::string::npos) << "printed as valid UTF-8 too";
}

TEST(ZipPackageTest, WritingRemovesStaleTemporaryFilesOfEarlierWrites) {
    TemporaryFolder folder;
    // Three leftovers are made that differ in one respect each: the same archive with a process
    // that has ended, the same archive with a live process, here this program's parent, and
    // another archive with the ended process.
    const long ended = test::pidOfAnEndedProcess();
    const std::string stale = test::saveTemporaryName("preset.zip", ended);
    const std::string live = test::saveTemporaryName("preset.zip", ::getppid());
    const std::string foreign = test::saveTemporaryName("other.zip", ended);
    for (const std::string& name : {stale, live, foreign})
        folder.write(name, "left over");

    auto package = adoptRef(ZorvCreatePackage(folder.at("preset.zip").c_str(), IPackage::kZipFormat));
    ASSERT_TRUE(writeItem(*package, "metainfo.xml", "meta"));
    ASSERT_TRUE(package->writePackage());

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Just the first leftover may go. The live process could still be writing its file, and the
    // other archive's file is no business of this write. Both lists are sorted because a directory
    // is read in no fixed order.
    std::vector<std::string> expected = {"preset.zip", live, foreign};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    auto opened = adoptRef(ZorvOpenPackage(folder.at("preset.zip").c_str()));
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_EQ(readItem(*opened, "metainfo.xml"), "meta");
}

TEST(ZipPackageTest, DamagedFilesGiveAClearFailure) {
    TemporaryFolder folder;
    const std::string content(5000, 'x');
    writeZip(folder.at("good.zip"), {{"a.txt", content}, {"b.txt", "bee"}});
    const std::string good = folder.read("good.zip");

    struct Case {
        const char* name;
        std::string bytes;
    };
    // A zip is read from its end, so damage there matters most. Cutting 5 bytes leaves 17 of the
    // 22-byte end record, and overwriting the last 30 bytes wipes that record and the 8 bytes of
    // the central directory before it.
    const Case cases[] = {
        {"empty file", ""},
        {"not a zip", "this is plain text, not an archive"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"tail cut off", good.substr(0, good.size() - 5)},
        {"central directory damaged", good.substr(0, good.size() - 30) + std::string(30, '\xFF')},
    };
    for (const Case& c : cases) {
        folder.write("bad.zip", c.bytes);
        DebugCapture capture;
        EXPECT_EQ(ZorvOpenPackage(folder.at("bad.zip").c_str()), nullptr) << c.name;
        // Each case has its own capture, so a warning from an earlier case can't satisfy this
        // check.
        EXPECT_NE(capture.output().find("### Warning: Cannot open package"), std::string::npos) << c.name;
    }
    DebugCapture capture;
    EXPECT_EQ(ZorvOpenPackage(folder.at("missing.zip").c_str()), nullptr);
    EXPECT_EQ(ZorvOpenPackage(""), nullptr);
}

// Counts the entries of /proc/self/fd. The descriptor used for reading that directory is counted
// as well, but in every call alike, so two counts can be compared.
std::size_t countOpenFiles() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

/** Open files a started program would inherit: those not closed on exec. */
std::size_t countInheritedFiles() {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        // F_GETFD answers -1 for a descriptor that is no longer open; such an entry is passed
        // over.
        const int flags = ::fcntl(std::stoi(entry.path().filename().string()), F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ++count;
    }
    return count;
}

TEST(ZipPackageTest, OpeningLeavesNoFileOpenOrInheritedAndAPipeIsRefusedAtOnce) {
    TemporaryFolder folder;
    writeZip(folder.at("good.zip"), {{"a.txt", "ay"}});
    folder.write("bad.zip", "this is plain text, not an archive");
    // Nobody opens the other end of this pipe, so a plain blocking open for reading would hang the
    // whole test program.
    ASSERT_EQ(::mkfifo(folder.at("pipe.zip").c_str(), 0600), 0);
    fs::create_directories(folder.at("folder.zip"));
    struct Case {
        const char* name;
        bool opens;
    };
    const Case cases[] = {
        {"good.zip", true},   {"bad.zip", false},     {"pipe.zip", false},
        {"folder.zip", true}, {"missing.zip", false},
    };
    // Both counts are taken before the first open and serve as the measure for all cases, so a
    // descriptor left by one case also shows in those after it.
    const std::size_t before = countOpenFiles();
    const std::size_t inherited = countInheritedFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugCapture capture;
        // A pipe without a writer would keep an ordinary open waiting for ever.
        IPackage* package = ZorvOpenPackage(folder.at(c.name).c_str());
        EXPECT_EQ(package != nullptr, c.opens);
        if (package) {
            EXPECT_EQ(countInheritedFiles(), inherited); // an open package's file stays with the program
            if (std::string(c.name) == "good.zip") {
                EXPECT_EQ(readItem(*package, "a.txt"), "ay");
            }
            package->release();
        }
        // The package was released by hand just above, so an archive kept open while the package
        // lived must be closed by now. After a refusal this shows that the failed open cleaned up
        // too.
        EXPECT_EQ(countOpenFiles(), before);
    }
}

TEST(ZipPackageTest, DamagedItemDataIsRefused) {
    TemporaryFolder folder;
    writeZip(folder.at("data.zip"), {{"a.txt", std::string(5000, 'x')}, {"b.txt", "bee"}});
    std::string bytes = folder.read("data.zip");
    // The compressed data of the first item follows its 30-byte header, its name and its extra field.
    const auto field = [&](std::size_t offset) {
        // Joins two bytes with the low one first: 0x34, 0x12 gives 0x1234. The casts to unsigned
        // char keep bytes from 0x80 up from turning negative and filling the upper bits.
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset])) |
               static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset + 1])) << 8;
    };
    // The header holds the name's length at offset 26 and the extra field's at 28. For "a.txt" the
    // data thus starts at 30 + 5 = 35 plus the extra field.
    const std::size_t data = 30 + field(26) + field(28);
    // XOR with a value other than zero changes each of the eight bytes whatever it was, and the
    // file keeps its length.
    for (std::size_t i = data; i < data + 8; ++i)
        bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    folder.write("data.zip", bytes);

    DebugCapture capture;
    auto package = adoptRef(ZorvOpenPackage(folder.at("data.zip").c_str()));
    // The central directory is untouched, so the package opens; the damage shows when the item is
    // read, and the item beside it can still be read.
    ASSERT_NE(package.get(), nullptr);
    EXPECT_EQ(readItem(*package, "a.txt"), "<none>");
    EXPECT_NE(capture.output().find("\"a.txt\""), std::string::npos);
    EXPECT_EQ(readItem(*package, "b.txt"), "bee");
}

TEST(ZipPackageTest, ADamagedItemHeaderIsCheckedWhenTheItemIsRead) {
    // Opening reads only the central directory; the header in front of each item's data is read with the
    // item, whose data must still match its checksum.
    TemporaryFolder folder;
    const std::string content(5000, 'x');
    writeZip(folder.at("data.zip"), {{"a.txt", content}, {"b.txt", "bee"}});
    const std::string good = folder.read("data.zip");
    struct Case {
        const char* name;
        std::size_t offset; // in the first item's 30-byte header
        std::string bytes;
        std::string read; // what reading the item gives
    };
    // The signature of this header is not needed to find the data, so that item still reads well.
    // The two lengths are: 0xFFFF adds 65535 bytes and leads past the end of the file, while a
    // name length of 64 in place of 5 moves the start of the data 59 bytes too far.
    const Case cases[] = {
        {"signature, the data intact", 0, "PK\x09\x09", content},
        {"name length past the file's end", 26, "\xFF\xFF", "<none>"},
        {"extra field length past the file's end", 28, "\xFF\xFF", "<none>"},
        {"name length into the data", 26, "\x40\x00", "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        // Replaces as many bytes as it puts in, so the offsets kept in the central directory stay
        // right for the second item.
        bytes.replace(c.offset, c.bytes.size(), c.bytes);
        folder.write("data.zip", bytes);
        DebugCapture capture;
        auto package = adoptRef(ZorvOpenPackage(folder.at("data.zip").c_str()));
        ASSERT_NE(package.get(), nullptr);
        EXPECT_EQ(readItem(*package, "a.txt"), c.read);
        EXPECT_EQ(readItem(*package, "b.txt"), "bee");
    }
}

/** Sets the 32-bit little-endian value at offset. */
void patch32(std::string& bytes, std::size_t offset, std::uint32_t value) {
    // Writes the lowest byte first: 100 becomes 0x64, 0, 0, 0. The string must already reach four
    // bytes past offset.
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

TEST(ZipPackageTest, ItemsLargerThanTheLimitAreRefused) {
    TemporaryFolder folder;
    // Compresses to a few dozen bytes, as a zip bomb would.
    writeZip(folder.at("bomb.zip"), {{"big.bin", std::string(64 * 1024, '\0')}, {"small.txt", "small"}});
    DebugCapture capture;
    auto package = adoptRef(ZorvOpenPackage(folder.at("bomb.zip").c_str()));
    ASSERT_NE(package.get(), nullptr);
    EXPECT_EQ(package->getItemSizeLimit(), IPackage::kDefaultItemSizeLimit);
    // 64 KiB is well within the default limit, so the item is read in full here; the refusal below
    // comes from the lowered limit alone.
    EXPECT_EQ(readItem(*package, "big.bin").size(), 64u * 1024u);

    package->setItemSizeLimit(1024);
    // The new limit applies to a package that is already open, and it counts the unpacked bytes,
    // since the packed ones would easily fit into 1024.
    EXPECT_EQ(readItem(*package, "big.bin"), "<none>");
    EXPECT_NE(capture.output().find("\"big.bin\" of package"), std::string::npos);
    EXPECT_NE(capture.output().find("is too large"), std::string::npos);
    EXPECT_EQ(readItem(*package, "small.txt"), "small");
    package->setItemSizeLimit(0);
    // Zero restores the default limit; it means neither "no bytes" nor "no limit".
    EXPECT_EQ(package->getItemSizeLimit(), IPackage::kDefaultItemSizeLimit);
}

TEST(ZipPackageTest, ADeclaredSizeThatLiesDoesNotLetALargeItemThrough) {
    TemporaryFolder folder;
    const std::string content(4000, 'y');
    // Stored without compression, so all 4000 bytes are really in the file and just the declared
    // size is made false.
    writeZip(folder.at("liar.zip"), {{"big.bin", content}}, ZIP_CM_STORE);
    std::string bytes = folder.read("liar.zip");
    // The uncompressed size in the local header (offset 22) and in the central directory entry (24).
    ASSERT_EQ(bytes.compare(0, 4, "PK\3\4"), 0);
    patch32(bytes, 22, 100);
    // The content is nothing but the letter y, so the first match of this signature is the central
    // directory and not something within the data.
    const std::size_t central = bytes.find("PK\1\2");
    ASSERT_NE(central, std::string::npos);
    // Both places get the same false size, so they agree with each other and the package still
    // opens.
    patch32(bytes, central + 24, 100);
    folder.write("liar.zip", bytes);

    DebugCapture capture;
    auto package = adoptRef(ZorvOpenPackage(folder.at("liar.zip").c_str()));
    ASSERT_NE(package.get(), nullptr);
    package->setItemSizeLimit(1024);
    // The declared 100 bytes are below the limit of 1024, so a check of the declared size would
    // let the item pass; the 4000 bytes really there have to be noticed while reading.
    EXPECT_EQ(readItem(*package, "big.bin"), "<none>"); // reading stopped at the limit
    EXPECT_NE(capture.output().find("is too large"), std::string::npos);
}

// ---- helpers ----------------------------------------------------------------------------------------

TEST(CopyStreamTest, CopiesTheLengthAskedFor) {
    TemporaryFolder folder;
    auto package = adoptRef(ZorvCreatePackage(folder.at("p").c_str(), IPackage::kFolderFormat));
    // This makes 204807 bytes, deliberately no round number, so a copy in blocks has to end with a
    // partial one.
    const std::string content(200 * 1024 + 7, 'c');
    ASSERT_TRUE(writeItem(*package, "source.bin", content));

    struct Case {
        std::int64_t length;
        bool ok;
        std::size_t copied;
    };
    // A length of -1 copies up to the end and 0 copies nothing, and both succeed. Asking for
    // 307200 bytes fails as the source has 204807, but what there was has been copied.
    const Case cases[] = {
        {-1, true, content.size()}, {10, true, 10}, {0, true, 0}, {300 * 1024, false, content.size()}};
    for (const Case& c : cases) {
        // The streams are opened anew for each case, so the source starts at its beginning and the
        // target starts empty; otherwise the 10-byte case would still show the length of the copy
        // before it.
        auto source = adoptRef(package->openItem("source.bin", IFileSystem::kModeRead));
        auto target = adoptRef(package->openItem("target.bin", IFileSystem::kModeCreate));
        EXPECT_EQ(ZorvCopyStream(*source.get(), *target.get(), nullptr, c.length), c.ok) << c.length;
        EXPECT_EQ(folder.read("p/target.bin").size(), c.copied) << c.length;
    }
}

} // namespace
} // namespace tz
