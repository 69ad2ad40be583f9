/*
 * Exercises file operations on locations, both through direct calls and through the messages and
 * properties a script would use, and checks the result on a real temporary folder. A File carries
 * a path that changes only when a rename or move succeeds, so many tests compare getPath() with
 * the disk after each step. Others cover the file system signals, which arrive at once or through
 * the pumped queue, saving through a callback, and turning a location into a POSIX path. The last
 * group checks FileDescriptor, which answers name, title, type, size, time and meta information.
 */
#include "foundation/storage/files/File.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/packages/testing/Environment.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

class FileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    /** Calls a script method and answers its integer result (-1 when the call was not handled). */
    static std::int64_t call(File& file, Message& message) {
        Variant result;
        // The -1 keeps an unknown method apart from a known one that failed, which answers 0.
        return file.invokeMethod(result, message) ? result.asInt64() : -1;
    }
    /** The same with up to two arguments. */
    static std::int64_t callWith(File& file, const char* id, const std::vector<Variant>& arguments) {
        // The message is built with exactly as many arguments as were given, so that the method
        // under test falls back on its own defaults for the others. Arguments after the second are
        // not sent.
        ObjectRef<Message> message;
        if (arguments.empty())
            message = makeRef<Message>(MutableCString(id));
        else if (arguments.size() == 1)
            message = makeRef<Message>(MutableCString(id), arguments[0]);
        else
            message = makeRef<Message>(MutableCString(id), arguments[0], arguments[1]);
        return call(file, *message);
    }

    TemporaryFolder folder;
};

TEST_F(FileTest, CreatesFilesAndFolders) {
    File file(folder.url("new.txt"));
    EXPECT_FALSE(file.exists());
    EXPECT_TRUE(file.create());
    EXPECT_TRUE(file.exists());
    folder.write("new.txt", "content");
    // The second create() meets a file with content. It reports success and leaves the file empty,
    // so a caller that wants to keep the content has to ask exists() first.
    EXPECT_TRUE(file.create()) << "an existing file is emptied";
    EXPECT_EQ(folder.read("new.txt"), "");

    // A folder is created together with its missing parents, here "a" and then "a/b". A file is
    // not: its parent folder has to exist already.
    File sub(folder.url("a/b", IUrl::kFolder));
    EXPECT_TRUE(sub.create());
    EXPECT_TRUE(std::filesystem::is_directory(folder.at("a/b")));
    EXPECT_FALSE(File(folder.url("missing/file.txt")).create());
}

TEST_F(FileTest, RenameMoveAndCopyChangeThePathOnlyOnSuccess) {
    folder.write("a.txt", "a");
    folder.write("taken.txt", "t");
    folder.makeFolder("target");
    File file(folder.url("a.txt"));

    EXPECT_TRUE(file.rename(String("b.txt")));
    EXPECT_TRUE(file.getPath().isEqual(folder.url("b.txt")));
    EXPECT_EQ(file.getPath().getType(), IUrl::kFile);
    EXPECT_EQ(folder.read("b.txt"), "a");
    // A new name must be a single name in the same folder. Refused are a name already in use, the
    // empty name, the two dot names, and names with a slash or a backslash, which could lead to
    // another folder. After each refusal the path must still be b.txt, or the next round would act
    // on the wrong file.
    for (const char* bad : {"taken.txt", "", ".", "..", "x/y.txt", "..\\up.txt"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(file.rename(String(bad)));
        EXPECT_TRUE(file.getPath().isEqual(folder.url("b.txt")));
    }

    EXPECT_TRUE(file.copyTo(folder.url("target/copy.txt")));
    EXPECT_TRUE(file.getPath().isEqual(folder.url("b.txt"))) << "a copy leaves the path";
    EXPECT_EQ(folder.read("target/copy.txt"), "a");
    // The target exists, so the move is refused and the path stays at b.txt; the move right after
    // it starts from there and takes the path along.
    EXPECT_FALSE(file.moveTo(folder.url("taken.txt")));
    EXPECT_TRUE(file.getPath().isEqual(folder.url("b.txt")));
    EXPECT_TRUE(file.moveTo(folder.url("target/moved.txt")));
    EXPECT_TRUE(file.getPath().isEqual(folder.url("target/moved.txt")));
    EXPECT_FALSE(folder.exists("b.txt"));
}

TEST_F(FileTest, LocationsThatAreNoFilesOnDiskAreRefused) {
    folder.write("a.txt", "a");
    Url relative;
    relative.setPath(String("./a.txt"), IUrl::kFile);
    // The location with the host "server" has the same path as the existing a.txt, so only the
    // check of the host can refuse it. The relative one also names an existing file, but lacks an
    // absolute path.
    const Url locations[] = {
        Url::makePackageUrl(String("pack"), String("a.txt")),
        Url::makeMemoryUrl(String("host"), String("a")),
        relative,
        Url(String("file"), String("server"), folder.url("a.txt").getPath(), IUrl::kFile),
        Url(),
    };
    for (const Url& location : locations) {
        String text;
        location.getUrl(text);
        SCOPED_TRACE(text.toUTF8());
        File file(location);
        EXPECT_FALSE(file.exists());
        EXPECT_FALSE(file.create());
        // Mode 3 sets both remove bits, the most a removal can ask for, and must still do nothing
        // here.
        EXPECT_FALSE(file.remove(3));
        EXPECT_FALSE(file.copyTo(folder.url("copy.txt")));
        // The same locations are tried as a target with a valid source, since copyTo has to check
        // both ends.
        EXPECT_FALSE(File(folder.url("a.txt")).copyTo(location));
    }
    EXPECT_EQ(folder.read("a.txt"), "a");
    EXPECT_FALSE(folder.exists("copy.txt"));
}

TEST_F(FileTest, ScriptPathPropertyHandsOutCopies) {
    File file(folder.url("a.txt"));
    Variant value;
    ASSERT_TRUE(file.getProperty(value, "path"));
    Url* handedOut = unknown_cast<Url>(value.asUnknown());
    ASSERT_NE(handedOut, nullptr);
    EXPECT_TRUE(handedOut->isEqual(file.getPath()));
    // Changes the object that the property handed out. If it were the File's own path, a script
    // could redirect the File without going through setProperty.
    handedOut->setName(String("changed.txt"));
    EXPECT_TRUE(file.getPath().isEqual(folder.url("a.txt"))) << "the caller's copy";

    ObjectRef<Url> other;
    other = makeRef<Url>(folder.url("other.txt"));
    Variant url;
    url.setObject(other.get());
    EXPECT_TRUE(file.setProperty("path", url));
    EXPECT_TRUE(file.getPath().isEqual(*other));
    // A value that is no Url object is accepted and empties the path, so the File then points at
    // nothing. A true result therefore does not mean that a usable path was set.
    EXPECT_TRUE(file.setProperty("path", Variant(5)));
    EXPECT_TRUE(file.getPath().isEmpty());
    EXPECT_FALSE(file.getProperty(value, "size"));
}

/** The script's two flags make the remove mode: bit 2 from the first (default on), bit 1 from the second
    (default on) for folders only. Bit 2 moves the item, a folder with what it holds, to the trash (kept in
    the test folder here). */
TEST_F(FileTest, ScriptRemoveBuildsTheModeFromItsArguments) {
    struct Case {
        const char* name;
        std::vector<Variant> arguments;
        bool folder;
        bool removed;
    };
    // The number in each name is the resulting mode. For a folder, (false) clears bit 2 and leaves
    // the second flag at its default, which gives 1. With mode 0 a folder that holds something
    // stays where it is, whereas a file is deleted even with mode 0. For a file the second flag
    // adds nothing, so (false, true) is 0 and no arguments give 2.
    const Case cases[] = {
        {"folder, no arguments (3)", {}, true, true},
        {"folder, (false) (1)", {Variant(false)}, true, true},
        {"folder, (true, false) (2)", {Variant(true), Variant(false)}, true, true},
        {"folder, (false, false) (0)", {Variant(false), Variant(false)}, true, false},
        {"file, (false, true) (0)", {Variant(false), Variant(true)}, false, true},
        {"file, no arguments (2)", {}, false, true},
    };
    // Writing a file is a short way to have the folder "data" exist. The environment variable then
    // points there, so the trash is looked up inside the test folder and not in the user's own
    // data folder.
    folder.write("data/keep", "");
    test::ScopedEnvironment dataHome("XDG_DATA_HOME", folder.at("data").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round builds the item anew. The inner file makes sure the folder is never empty,
        // without which the mode 0 case could not fail as expected.
        folder.write("item/inner.txt", "x");
        File file(c.folder ? folder.url("item", IUrl::kFolder) : folder.url("item/inner.txt"));
        EXPECT_EQ(callWith(file, "remove", c.arguments), c.removed ? 1 : 0);
        EXPECT_EQ(folder.exists(c.folder ? "item" : "item/inner.txt"), !c.removed);
        // Clears what the round left behind: the whole folder after a refused removal, or the
        // parent after only the file was removed.
        std::filesystem::remove_all(folder.at("item"));
    }
}

TEST_F(FileTest, ScriptMethods) {
    folder.write("a.txt", "a");
    File file(folder.url("a.txt"));
    Message exists(MutableCString("exists"));
    EXPECT_EQ(call(file, exists), 1);

    Message rename(MutableCString("rename"), Variant(String("b.txt")));
    EXPECT_EQ(call(file, rename), 1);
    EXPECT_TRUE(file.getPath().isEqual(folder.url("b.txt")));

    ObjectRef<Url> target;
    target = makeRef<Url>(folder.url("c.txt"));
    Variant targetValue;
    targetValue.setObject(target.get());
    Message copy(MutableCString("copyTo"), targetValue);
    EXPECT_EQ(call(file, copy), 1);
    EXPECT_EQ(folder.read("c.txt"), "a");
    // The first copy created c.txt, so the same call now meets an existing target and fails.
    Message copyAgain(MutableCString("copyTo"), targetValue);
    EXPECT_EQ(call(file, copyAgain), 0) << "never replaces";

    // The call is handled but the text is not taken as a path, hence 0 and not -1. The file stays
    // put and so does the path.
    Message moveToText(MutableCString("moveTo"), Variant(String(folder.at("d.txt").c_str())));
    EXPECT_EQ(call(file, moveToText), 0) << "a text is no location";
    EXPECT_FALSE(folder.exists("d.txt"));
    EXPECT_TRUE(file.getPath().isEqual(folder.url("b.txt")));

    Message unknown(MutableCString("truncate"));
    EXPECT_EQ(call(file, unknown), -1);

    ObjectRef<Object> clone;
    // A clone is a new object with the same path; adopt takes over the reference that clone()
    // returns.
    clone.adopt(file.clone());
    auto* cloned = unknown_cast<File>(clone->asUnknown());
    ASSERT_NE(cloned, nullptr);
    EXPECT_TRUE(cloned->getPath().isEqual(file.getPath()));
}

TEST_F(FileTest, FolderIsEmptyWhenNoFileIsInItOrBelow) {
    folder.makeFolder("empty/a/b");
    folder.makeFolder("empty/c");
    EXPECT_TRUE(isFolderEmpty(folder.url("empty", IUrl::kFolder)));

    // The only file lies three levels down, and beside its branch is an empty folder. Finding that
    // one empty must not end the walk with true.
    folder.write("full/a/b/deep.txt", "x");
    folder.makeFolder("full/0-first");
    EXPECT_FALSE(isFolderEmpty(folder.url("full", IUrl::kFolder)));

    folder.makeFolder("linked/inner");
    // The first link leads to a folder that does hold a file, so following it would give the wrong
    // answer. The second leads back to its own ancestor, so following it would not end.
    std::filesystem::create_directory_symlink(folder.at("full"), folder.at("linked/to-full"));
    std::filesystem::create_directory_symlink(folder.at("linked"), folder.at("linked/inner/loop"));
    EXPECT_TRUE(isFolderEmpty(folder.url("linked", IUrl::kFolder))) << "links are not followed";

    // A folder that does not exist counts as empty, so true does not prove that the folder is
    // there.
    EXPECT_TRUE(isFolderEmpty(folder.url("missing", IUrl::kFolder)));
}

TEST_F(FileTest, FileSystemSignalReachesTheChannelsObservers) {
    class Listener : public Object {
    public:
        void notify(ISubject*, IMessage& message) override {
            ids.push_back(message.getID().str());
            if (message.getArgCount() == 1)
                if (Url* url = unknown_cast<Url>(message.getArg(0).asUnknown())) urls.push_back(Url(*url));
        }
        std::vector<std::string> ids;
        std::vector<Url> urls;
    };
    ObjectRef<Listener> listener;
    listener = makeRef<Listener>();
    addNamedObserver("Zorv.FileSystem", listener.get());
    Url location = folder.url("new.txt");
    // signalFileSystem notifies within the call, without a pump. The second signal is sent after
    // the observer was removed, so it must leave no trace in the lists.
    signalFileSystem("FileCreated", location);
    removeNamedObserver("Zorv.FileSystem", listener.get());
    signalFileSystem("FileRemoved", location);

    EXPECT_EQ(listener->ids, std::vector<std::string>{"FileCreated"});
    ASSERT_EQ(listener->urls.size(), 1u);
    EXPECT_TRUE(listener->urls[0].isEqual(location));

    // The posted form arrives with the queue, after the caller's change, in the order it was posted.
    addNamedObserver("Zorv.FileSystem", listener.get());
    postFileSystemSignal("FileRemoved", location);
    postFileSystemSignal("FileCreated", folder.url("moved.txt"));
    EXPECT_EQ(listener->ids.size(), 1u) << "nothing before the queue runs";
    // Pumps until a round reports nothing handled, so the checks do not depend on how many
    // messages one round delivers.
    while (ZorvGetSignalHandler().pump() > 0) {
    }
    removeNamedObserver("Zorv.FileSystem", listener.get());
    EXPECT_EQ(listener->ids, (std::vector<std::string>{"FileCreated", "FileRemoved", "FileCreated"}));
    // One location came with the direct signal and two with the posted ones; the last belongs to
    // the signal posted last, which confirms the order.
    ASSERT_EQ(listener->urls.size(), 3u);
    EXPECT_TRUE(listener->urls[2].isEqual(folder.url("moved.txt")));
}

TEST_F(FileTest, SafeSaveThroughALocation) {
    folder.write("doc.xml", "old");
    // Makes a save callback for a given text. It captures only the pointer, which is fine for the
    // string literals used here, and reports success only when the stream took every byte.
    const auto writer = [](const char* text) {
        return [text](IStream& stream) {
            const auto size = static_cast<std::int32_t>(std::strlen(text));
            return stream.write(text, size) == size;
        };
    };
    EXPECT_TRUE(saveFileSafely(folder.url("doc.xml"), writer("new")));
    EXPECT_EQ(folder.read("doc.xml"), "new");
    // A callback that answers false stands for a save that broke off. The result must be false and
    // the earlier content "new" must still be there, so the file may not be replaced before the
    // callback has succeeded.
    EXPECT_FALSE(saveFileSafely(folder.url("doc.xml"), [](IStream&) { return false; }));
    EXPECT_EQ(folder.read("doc.xml"), "new");
    EXPECT_FALSE(saveFileSafely(Url::makePackageUrl(String("p"), String("doc.xml")), writer("x")));
}

TEST(FilePath, FileLocationsGiveTheirPosixPath) {
    // The slash and PATH_MAX - 1 letters make exactly PATH_MAX bytes, the longest path accepted.
    // The last case adds one letter and must be refused.
    const std::string longest = "/" + std::string(PATH_MAX - 1, 'a');
    struct Case {
        const char* name;
        Url location;
        bool answer;
        std::string path;
    };
    const auto file = [](const std::string& path) {
        Url location;
        location.fromPosixPath(path.c_str(), IUrl::kFile);
        return location;
    };
    // A file location may name no host or "localhost"; another host or another protocol has no
    // path on this machine. Bytes outside ASCII come back unchanged, and the space is not escaped.
    const Case cases[] = {
        {"absolute", file("/tmp/a b.txt"), true, "/tmp/a b.txt"},
        {"not ASCII", file("/tmp/\xc3\xa9t\xc3\xa9.wav"), true, "/tmp/\xc3\xa9t\xc3\xa9.wav"},
        {"local host", Url(String("file://localhost/tmp/x"), IUrl::kFile), true, "/tmp/x"},
        {"other host", Url(String("file://elsewhere/tmp/x"), IUrl::kFile), false, ""},
        {"other protocol", Url(String("http://host/tmp/x"), IUrl::kFile), false, ""},
        {"empty", Url(), false, ""},
        {"longest path", file(longest), true, longest},
        {"one byte too long", file(longest + "a"), false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with old content, so a refused location passes only if toFilePath clears the
        // string as well as answering false.
        std::string path = "left over";
        EXPECT_EQ(toFilePath(c.location, path), c.answer);
        EXPECT_EQ(path, c.path);
    }
}

// ---- FileDescriptor --------------------------------------------------------------------------------------

TEST(FileDescriptor, TitleFromTheNameUnlessGiven) {
    struct Case {
        const char* name;
        const char* title;
        const char* expected;
        bool answer;
    };
    // A given title wins over the name. Otherwise the title is the name up to its last dot, so
    // "song.final.wav" keeps "song.final". A dot in first place starts no extension, which leaves
    // ".hidden" whole. With neither name nor title the answer is false, though getFileName still
    // succeeds with an empty name.
    const Case cases[] = {
        {"song.final.wav", "", "song.final", true},
        {".hidden", "", ".hidden", true},
        {"plain", "", "plain", true},
        {"take.wav", "My Take", "My Take", true},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileDescriptor descriptor(String(c.name), String(c.title), -1, DateTime());
        String title;
        EXPECT_EQ(descriptor.getTitle(title), c.answer);
        EXPECT_EQ(title.toUTF8(), c.expected);
        String name;
        EXPECT_TRUE(descriptor.getFileName(name));
        EXPECT_EQ(name.toUTF8(), c.name);
    }
}

TEST(FileDescriptor, FileTypeByExtension) {
    // Filled with a marker text to tell a type that was left alone from one that was overwritten.
    // A name without an extension, or with nothing after its dot, must leave it alone.
    FileType type(String("keep"), String("keep"), String("keep"));
    EXPECT_FALSE(FileDescriptor(String("noextension")).getFileType(type));
    EXPECT_FALSE(FileDescriptor(String("trailing.")).getFileType(type));
    EXPECT_EQ(type.getDescription().toUTF8(), "keep") << "untouched";

    // An extension nobody knows still succeeds: the type then carries only the extension, and the
    // old description and MIME type are cleared. A caller cannot read true as "known type".
    ASSERT_TRUE(FileDescriptor(String("take.xyz")).getFileType(type));
    EXPECT_TRUE(type.getDescription().isEmpty());
    EXPECT_TRUE(type.getMimeType().isEmpty());
    EXPECT_EQ(type.getExtension().toUTF8(), "xyz");

    ASSERT_TRUE(FileDescriptor(String("notes.txt")).getFileType(type));
    EXPECT_EQ(type.getMimeType().toUTF8(), "text/plain");
}

TEST(FileDescriptor, SizeTimeAndMetaInformation) {
    FileDescriptor fresh;
    // The values set here show how failure differs between the two getters: an unknown size leaves
    // the variable at 7, while an unknown time overwrites it with a default DateTime.
    std::int64_t size = 7;
    DateTime time(2001, 2, 3);
    EXPECT_FALSE(fresh.getFileSize(size));
    EXPECT_EQ(size, 7);
    EXPECT_FALSE(fresh.getFileTime(time));
    EXPECT_EQ(time, DateTime()) << "the time is written anyway";
    // Midnight on 1 January 1900 stands for "no time". One second later is already a real time,
    // but 999 milliseconds later is not, as the comparison stops at whole seconds.
    EXPECT_FALSE(FileDescriptor::isNoTime(DateTime(1900, 1, 1, 0, 0, 1)));
    EXPECT_TRUE(FileDescriptor::isNoTime(DateTime(1900, 1, 1, 0, 0, 0, 999))) << "milliseconds do not count";

    ObjectRef<Attributes> meta;
    meta = makeRef<Attributes>();
    meta->setAttribute("author", Variant(String("someone")));
    const DateTime modified(2024, 3, 5, 7, 8, 9, 10);
    FileDescriptor full(String("a.wav"), String(), 1234, modified, meta.get());
    EXPECT_TRUE(full.getFileSize(size));
    EXPECT_EQ(size, 1234);
    EXPECT_TRUE(full.getFileTime(time));
    EXPECT_EQ(time, modified);

    ObjectRef<Object> clone;
    // The meta information is read from the clone and not from the original, which shows that
    // cloning carries the attributes along.
    clone.adopt(full.clone());
    auto* copy = unknown_cast<FileDescriptor>(clone->asUnknown());
    ASSERT_NE(copy, nullptr);
    Attributes received;
    EXPECT_TRUE(copy->getMetaInfo(received));
    Variant author;
    EXPECT_TRUE(received.getAttribute(author, "author"));
    EXPECT_EQ(author.asString().toUTF8(), "someone");
    // Without meta information the answer is false, even though the target already holds
    // attributes from the call before.
    EXPECT_FALSE(fresh.getMetaInfo(received));

    IFileDescriptor* face = tz::queryInterface<IFileDescriptor>(full.asUnknown());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face, static_cast<IFileDescriptor*>(&full));
    // Gives back the reference the query added. The descriptor itself lives on the stack and ends
    // with the test.
    face->release();
}

TEST(FileDescriptor, DescribesAFileOnDisk) {
    TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    folder.write("take.wav", "12345");
    ObjectRef<FileDescriptor> descriptor;
    // Reads name, size and time from the disk; the size must equal the five bytes written above. A
    // missing file gives a null pointer, so callers have to check before they use the result.
    descriptor.adopt(FileDescriptor::describeFile(folder.url("take.wav")));
    ASSERT_TRUE(descriptor);
    String name;
    descriptor->getFileName(name);
    EXPECT_EQ(name.toUTF8(), "take.wav");
    std::int64_t size = 0;
    EXPECT_TRUE(descriptor->getFileSize(size));
    EXPECT_EQ(size, 5);
    DateTime time;
    EXPECT_TRUE(descriptor->getFileTime(time));
    EXPECT_EQ(FileDescriptor::describeFile(folder.url("missing.wav")), nullptr);
}

} // namespace
} // namespace tz
