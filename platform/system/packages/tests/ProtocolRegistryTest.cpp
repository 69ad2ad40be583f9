/*
 * Checks that a handler put into the protocol registry serves locations of its own protocol
 * through the general file system calls, and that it stops doing so once removed. An in-memory
 * handler with a fixed table stands behind the tests, and two helpers turn a listing or a stream
 * into plain values that tables of cases can compare. The registry is reached through a global
 * accessor and is shared by the tests, so the fixture takes its handler out again when a test
 * ends. Registration has to come before any lookup that should reach the handler.
 */
#include "platform/system/core/testing/StreamTesting.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/FileUtilities.h"

#include "platform/base/Counted.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tz::test {
namespace {

/** Entries of a folder, handed out in order. */
class ListIterator final : public Counted<IFolderIterator> {
public:
    explicit ListIterator(std::vector<FileInfo> entries) : entries(std::move(entries)) {}
    // Past the end this returns false and leaves both the entry and the position alone, so further
    // calls keep returning false.
    bool next(FileInfo& entry) override {
        if (position >= entries.size()) return false;
        entry = entries[position++];
        return true;
    }

private:
    std::vector<FileInfo> entries;
    std::size_t position = 0;
};

/** Serves files from a table, on host "store" only: "a.txt", and "sub" holding "b.txt". Notes each call. */
class TableHandler final : public Counted<IProtocolHandler> {
public:
    explicit TableHandler(std::string protocol) : protocol(std::move(protocol)) {}

    const char* getProtocol() const override { return protocol.c_str(); }
    // The call is noted before any check, so refused opens show up in the log too. Paths arrive
    // without a leading slash, as the table's keys are written. "sub" is no key of the table,
    // which is why opening the folder gives null.
    IStream* openStream(const char* host, const char* path, std::int32_t mode) override {
        calls.push_back(std::string("open ") + host + " " + path);
        auto found = files.find(path);
        if (std::string(host) != "store" || found == files.end() || IFileSystem::isWriteMode(mode))
            return nullptr;
        ObjectRef<IMemoryStream> stream = ZorvCreateMemoryStream();
        stream->write(found->second.data(), static_cast<std::int32_t>(found->second.size()));
        // Writing "alpha" leaves the position at 5, so without the rewind a reader would start at
        // the end and get nothing. The detached reference then belongs to the caller, which has to
        // adopt it.
        stream->seek(0, IStream::kSeekSet);
        return stream.detach();
    }
    // The root, an empty path, counts as missing here although it can be listed. The first row of
    // the location cases relies on that difference.
    bool fileExists(const char* host, const char* path) override {
        return std::string(host) == "store" && (files.count(path) > 0 || std::string(path) == "sub");
    }
    bool getFileInfo(const char* host, const char* path, FileInfo& info) override {
        if (!fileExists(host, path)) return false;
        info = entry(path);
        return true;
    }
    // A wrong host gives null, while a path on "store" with nothing to list gives an iterator
    // without entries. The mode bits filter files and folders separately, so at the root
    // kIterateFolders alone yields just "sub".
    IFolderIterator* newIterator(const char* host, const char* path, std::int32_t mode) override {
        calls.push_back(std::string("list ") + host + " " + path);
        if (std::string(host) != "store") return nullptr;
        std::vector<FileInfo> entries;
        if (std::string(path).empty()) {
            if (mode & IFileSystem::kIterateFiles) entries.push_back(entry("a.txt"));
            if (mode & IFileSystem::kIterateFolders) entries.push_back(entry("sub"));
        } else if (std::string(path) == "sub" && (mode & IFileSystem::kIterateFiles)) {
            entries.push_back(entry("sub/b.txt"));
        }
        return new ListIterator(std::move(entries));
    }

    // Filled by openStream and newIterator; the existence and info queries leave no trace here.
    std::vector<std::string> calls;

private:
    FileInfo entry(const std::string& path) const {
        FileInfo info;
        info.path = protocol + "://store/" + path;
        // For "sub/b.txt" the name becomes "b.txt". For "a.txt" there is no slash, and npos + 1
        // wraps round to 0, so the whole path is the name.
        info.name = path.substr(path.rfind('/') + 1);
        info.isFolder = path == "sub";
        return info;
    }

    // getProtocol hands out a pointer into this string, so it must not change while the handler
    // lives.
    const std::string protocol;
    std::map<std::string, std::string> files{{"a.txt", "alpha"}, {"sub/b.txt", "beta"}};
};

// Lists the entry names, with "/" after folders. A null iterator becomes the single name "(none)",
// which keeps a refused listing apart from an empty one.
std::vector<std::string> listed(const char* location, std::int32_t mode = IFileSystem::kIterateAll) {
    std::vector<std::string> names;
    const ObjectRef<IFolderIterator> iterator = adoptRef(ZorvGetFileSystem().newIterator(location, mode));
    if (!iterator) return {"(none)"};
    FileInfo entry;
    while (iterator->next(entry))
        names.push_back(entry.name + (entry.type() == FileInfo::kTypeFolder ? "/" : ""));
    return names;
}

// Reads the whole stream, or gives "(none)" when none was opened. adoptRef takes over the
// reference that openStream returned, so it is released on leaving.
std::string contentOf(const char* location) {
    const ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(location, IFileSystem::kModeRead));
    return stream ? readAll(*stream) : "(none)";
}

class ProtocolRegistryTest : public ::testing::Test {
protected:
    // Runs even when a fatal assertion ended the test early. The result of unregistering is
    // ignored because a test may already have removed the handler or not registered it at all.
    void TearDown() override {
        registry.unregisterProtocol(handler.get());
        EXPECT_FALSE(registry.findProtocol("table"));
    }
    IProtocolRegistry& registry = ZorvGetProtocolRegistry();
    IFileSystem& files = ZorvGetFileSystem();
    ObjectRef<TableHandler> handler = makeRef<TableHandler>("table");
};

TEST_F(ProtocolRegistryTest, ARegisteredProtocolIsListedAndOpenedThroughItsHandler) {
    ASSERT_TRUE(registry.registerProtocol(handler.get()));
    EXPECT_EQ(registry.findProtocol("TABLE").get(), handler.get()) << "protocol names ignore case";

    struct Case {
        const char* location;
        std::vector<std::string> listing; // mode 3
        const char* content;
        bool exists;
    };
    const Case cases[] = {
        {"table://store/", {"a.txt", "sub/"}, "(none)", false},
        {"table://store/sub", {"b.txt"}, "(none)", true},
        {"table://store/a.txt", {}, "alpha", true},
        {"Table://store/sub/b.txt", {}, "beta", true},
        {"table://elsewhere/a.txt", {"(none)"}, "(none)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        // An empty listing in a row means that listing is not checked there, not that an empty
        // result is expected. A refused listing is written as "(none)" instead.
        if (!c.listing.empty()) {
            EXPECT_EQ(listed(c.location), c.listing);
        }
        EXPECT_EQ(contentOf(c.location), c.content);
        EXPECT_EQ(files.fileExists(c.location), c.exists);
    }
    EXPECT_EQ(listed("table://store/", IFileSystem::kIterateFolders), std::vector<std::string>{"sub/"});
    FileInfo info;
    ASSERT_TRUE(files.getFileInfo("table://store/sub", info));
    EXPECT_EQ(info.type(), FileInfo::kTypeFolder);

    // Only reading goes through a handler; everything else on its locations fails.
    EXPECT_FALSE(adoptRef(files.openStream("table://store/new.txt", IFileSystem::kModeCreate)));
    EXPECT_FALSE(files.createFolder("table://store/new"));
    EXPECT_FALSE(files.removeFile("table://store/a.txt", 0));
    EXPECT_FALSE(files.renameFile("table://store/a.txt", "b.txt"));
    EXPECT_FALSE(files.copyFile("table://store/a.txt", "/tmp/never-made"));
    EXPECT_TRUE(files.isWriteProtected("table://store/a.txt"));
    // The writer reports success, so the expected failure must come from the location and not from
    // the callback.
    EXPECT_FALSE(ZorvSaveFileSafely("table://store/a.txt", [](IStream&) { return true; }));

    ASSERT_TRUE(registry.unregisterProtocol(handler.get()));
    EXPECT_EQ(listed("table://store/"), std::vector<std::string>{"(none)"}) << "unknown again";
    EXPECT_EQ(contentOf("table://store/a.txt"), "(none)");
    EXPECT_FALSE(files.fileExists("table://store/a.txt"));
    EXPECT_FALSE(files.getFileInfo("table://store/a.txt", info));
    // The handler is already gone, so a second removal reports false. TearDown repeats the call
    // once more without harm.
    EXPECT_FALSE(registry.unregisterProtocol(handler.get()));
}

TEST_F(ProtocolRegistryTest, TakenAndReservedNamesAreRefused) {
    ASSERT_TRUE(registry.registerProtocol(handler.get()));
    struct Case {
        const char* protocol;
        bool accepted;
    };
    const Case cases[] = {
        {"table", false}, // taken: the first handler stays
        {"TABLE", false}, {"file", false},      {"File", false},   {"resource", false},
        {"", false},      {"two words", false}, {"9lives", false}, {"preset", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        // A fresh handler for each name, released at the end of the pass. It must be out of the
        // registry by then, so the accepted "preset" is unregistered at once.
        const auto other = makeRef<TableHandler>(c.protocol);
        EXPECT_EQ(registry.registerProtocol(other.get()), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(registry.unregisterProtocol(other.get()));
        } else {
            // For "table" a handler of that name is registered, but it is another object. Removal
            // therefore has to compare handlers and not just names, or this call would take out
            // the first one.
            EXPECT_FALSE(registry.unregisterProtocol(other.get())) << "only the registered handler goes";
        }
    }
    EXPECT_EQ(registry.findProtocol("table").get(), handler.get());
    EXPECT_EQ(contentOf("table://store/a.txt"), "alpha");
    EXPECT_FALSE(registry.registerProtocol(nullptr));
}

// A file location that names a host is expected to behave just like one with an unknown protocol.
TEST_F(ProtocolRegistryTest, LocationsOfUnknownProtocolsHaveNothing) {
    for (const char* location : {"nothing://store/a.txt", "nothing://store/", "file://host/tmp"}) {
        SCOPED_TRACE(location);
        EXPECT_EQ(listed(location), std::vector<std::string>{"(none)"});
        EXPECT_EQ(contentOf(location), "(none)");
        EXPECT_FALSE(files.fileExists(location));
    }
    // The fixture's handler is not registered in this test, so an open or a listing that still
    // reached it would leave an entry here.
    EXPECT_TRUE(handler->calls.empty());
}

} // namespace
} // namespace tz::test
