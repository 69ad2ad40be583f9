/*
 * Exercises three helpers against real packages, streams and folders: picking an unused item path
 * in a package, copying the rest of a stream into memory up to a limit, and giving a folder one
 * identity however it is reached. The path test fills a package through queue and writeNow, then
 * asks for names without ever committing the package. The copy test feeds the helper from
 * FakeSource, whose position afterwards shows how much was read. The identity test compares paths
 * through links and dots with the answer for the plain folder.
 */
#include "platform/system/packages/FileUtilities.h"
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/files/FileSystem.h"

#include "platform/base/Counted.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// Stands in for an item's content where just the item's path matters; it succeeds without writing
// a byte.
class NoTask final : public Counted<IArchiveSaveTask> {
public:
    tresult writeItem(IStream&, IUnknown*) override { return kResultOk; }
};

// Adds the item through the package's writer, so a zip package merely remembers it until it is
// written. False means that the package offers no writer or that addItem answered 0.
bool queue(IPackage& package, const char* path) {
    const ObjectRef<IPackageWriter> writer = adoptRef(queryInterface<IPackageWriter>(&package));
    return writer && writer->addItem(path, new NoTask, nullptr) != 0;
}

// Creates the item through a stream and puts one byte in it. The stream is released on return, so
// the item is finished before the caller goes on.
bool writeNow(IPackage& package, const char* path) {
    const ObjectRef<IStream> stream = adoptRef(package.openItem(path, IFileSystem::kModeCreate));
    return stream && stream->write("x", 1) == 1;
}

TEST(UniquePackageItemTest, ItemsQueuedForTheSameCommitCountAsTaken) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    // Both formats must give the same answers although a folder package puts its items on disk at
    // once, while a zip package still holds them in its queue.
    for (std::int32_t format : {IPackage::kZipFormat, IPackage::kFolderFormat}) {
        SCOPED_TRACE(format == IPackage::kZipFormat ? "zip package" : "folder package");
        const std::string location = folder.at(format == IPackage::kZipFormat ? "a.preset" : "a-folder");
        const ObjectRef<IPackage> package = adoptRef(ZorvCreatePackage(location.c_str(), format));
        ASSERT_TRUE(package);
        ASSERT_TRUE(queue(*package, "Data/data.bin"));
        ASSERT_TRUE(writeNow(*package, "Data/data (1).bin"));
        ASSERT_TRUE(queue(*package, "metainfo.xml"));
        ASSERT_TRUE(queue(*package, "Images/icon.png"));

        struct Case {
            const char* path;
            const char* expected;
        };
        // The number goes before the extension and counts up from 1 until a path is free: with
        // data.bin and data (1).bin taken the answer is data (2).bin. "Data/./data.bin" is the
        // same item once normalised, so it gets the same answer, and a path that leaves the
        // package gets an empty one.
        const Case cases[] = {
            {"Data/data.bin", "Data/data (2).bin"}, // taken by a queued item and by one written at once
            {"Data/other.bin", "Data/other.bin"},
            {"metainfo.xml", "metainfo (1).xml"},
            {"Images", "Images (1)"}, // a folder of items
            {"Data/./data.bin", "Data/data (2).bin"},
            {"../escape.bin", ""},
            {"", ""},
        };
        for (const Case& c : cases)
            EXPECT_EQ(ZorvMakeUniquePackageItemPath(*package, c.path), c.expected) << c.path;

        // Each answer taken in turn stays unique.
        std::vector<std::string> made;
        // Each answer is queued before the next question, so the numbers go on from 2 to 4;
        // without the queueing all three answers would be the same.
        for (int i = 0; i < 3; ++i) {
            made.push_back(ZorvMakeUniquePackageItemPath(*package, "Data/data.bin"));
            ASSERT_TRUE(queue(*package, made.back().c_str()));
        }
        EXPECT_EQ(made,
                  (std::vector<std::string>{"Data/data (2).bin", "Data/data (3).bin", "Data/data (4).bin"}));
    }
}

/** A source of endless bytes, or one whose reads fail after some bytes; counts what it handed out. */
class FakeSource final : public Counted<IStream> {
public:
    FakeSource(std::int64_t size, bool fails) : size(size), fails(fails) {}

    std::int32_t read(void* destination, std::int32_t count) override {
        // The end is tested before anything is copied, so a failing source first hands out all its
        // bytes and reports -1 on the next read.
        if (position >= size) return fails ? -1 : 0;
        // The minimum is taken in 64 bits because size may be INT64_MAX; the result is never above
        // count, so it fits the narrower type.
        const auto taken = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - position));
        std::memset(destination, 'z', static_cast<std::size_t>(taken));
        position += taken;
        return taken;
    }
    std::int32_t write(const void*, std::int32_t) override { return -1; }
    std::int64_t tell() override { return position; }
    // With no seeking on offer, the helper can't learn the length by going to the end and has to
    // find it by reading.
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return -1; }

    const std::int64_t size;
    const bool fails;
    std::int64_t position = 0;
};

TEST(CopyToMemoryTest, CopiesWhatIsLeftUpToTheLimit) {
    const ObjectRef<IMemoryStream> source = ZorvCreateMemoryStream();
    ASSERT_EQ(source->write("header:payload", 14), 14);
    // Skips the seven bytes of "header:", so the copy must start at the source's position and not
    // at its beginning.
    source->seek(7, IStream::kSeekSet);
    const ObjectRef<IMemoryStream> copy = ZorvCopyToMemoryStream(*source);
    ASSERT_TRUE(copy);
    EXPECT_EQ(bytesOf(*copy), "payload");
    EXPECT_EQ(copy->tell(), 0);
    EXPECT_EQ(readAll(*copy), "payload");
    EXPECT_TRUE(adoptRef(queryInterface<IStream>(copy.get()))) << "a memory stream is a stream";

    struct Case {
        const char* name;
        std::int64_t size;
        bool fails;
        std::int64_t limit;
        bool copied;
        std::int64_t mostRead;
    };
    // mostRead bounds how far the source may be drained. One byte past the limit is enough to tell
    // that a source is too long: for the endless one that is 3 * 65536 + 1 = 196609 bytes. The
    // failing source stays below its limit, yet gives no copy, since its 500 bytes are not known
    // to be all.
    const std::int64_t block = 64 * 1024;
    const Case cases[] = {
        {"exactly the limit", 1000, false, 1000, true, 1000},
        {"one byte over", 1001, false, 1000, false, 1001},
        {"an endless source", INT64_MAX, false, 3 * block, false, 3 * block + 1},
        {"a failing read", 500, true, 1000, false, 500},
        {"empty", 0, false, 1000, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fake = makeRef<FakeSource>(c.size, c.fails);
        const ObjectRef<IMemoryStream> result = ZorvCopyToMemoryStream(*fake, c.limit);
        EXPECT_EQ(static_cast<bool>(result), c.copied);
        if (result) {
            EXPECT_EQ(result->getSize(), c.size);
        }
        EXPECT_LE(fake->position, c.mostRead) << "never read far past the limit";
    }
}

TEST(FolderIdentityTest, OneFolderHasOneIdentityHoweverItIsReached) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(ZorvGetFileSystem().createFolder(folder.at("a/b").c_str()));
    ASSERT_TRUE(ZorvGetFileSystem().createFolder(folder.at("c").c_str()));
    // This link makes a loop, a/b/up leading back to a, so the same folder can be reached by paths
    // of any depth.
    ASSERT_EQ(::symlink(folder.at("a").c_str(), folder.at("a/b/up").c_str()), 0);
    ASSERT_EQ(::symlink("../a", folder.at("c/relative").c_str()), 0);
    const ObjectRef<IStream> file = adoptRef(ZorvGetFileSystem().openStream(folder.at("a/file").c_str(), 19));
    ASSERT_TRUE(file);

    const std::string a = ZorvGetFolderIdentity(folder.at("a").c_str());
    ASSERT_FALSE(a.empty());
    const struct {
        std::string path;
        bool sameAsA;
        bool empty;
    } cases[] = {
        {folder.at("a/b/up"), true, false},      // a link back to an ancestor
        {folder.at("c/relative"), true, false},  // a relative link
        {folder.at("a/b/../b/up"), true, false}, // ".." in the path
        {folder.at("a/"), true, false},          {folder.at("a/b"), false, false},
        {folder.at("c"), false, false},          {folder.at("a/file"), false, true}, // a file is no folder
        {folder.at("missing"), false, true},     {"relative/path", false, true},
        {"memory://host/folder", false, true},
    };
    // Equality with the identity of "a" and emptiness are checked apart, because a different
    // folder must have an identity of its own, while a file, a missing path, a relative path or
    // another scheme must have none.
    for (const auto& c : cases) {
        const std::string identity = ZorvGetFolderIdentity(c.path.c_str());
        EXPECT_EQ(identity == a, c.sameAsA) << c.path;
        EXPECT_EQ(identity.empty(), c.empty) << c.path;
    }
    EXPECT_TRUE(ZorvGetFolderIdentity(nullptr).empty());
}

} // namespace
} // namespace tz::test
