/*
 * Runs an ArchiveHandler against folder and zip packages in a temporary folder: tests add save
 * tasks, write the package, open it again and read the items back through a second handler. The
 * small classes at the top supply content and note what happened to them, so a test can tell
 * whether an item was written during the add call or only in writePackage(). Objects given to
 * tasks are held in ObjectRefs, because a task may keep them beyond the call; the tests with
 * objects on the stack check that those are refused. Later tests cover item paths that would leave
 * the package, the state shared by handlers of one package, and the context that leads from an
 * archive to its handler.
 */
#include "foundation/storage/files/ArchiveHandler.h"

#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/StorableObject.h"
#include "foundation/testing/StorageTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/testing/ZipTesting.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

/** A document holding one text. */
class HandlerTestDocument : public StorableObject {
    DECLARE_CLASS(HandlerTestDocument, StorableObject)
public:
    String text;

    // Runs when the item is written, not when its task is added. For a zip package it therefore
    // stores the text as it stands at writePackage().
    bool save(const Storage& storage) const override {
        storage.getAttributes().setAttribute("text", Variant(text));
        return true;
    }
    bool load(const Storage& storage) override {
        // Cleared first because the result of getString is not looked at: a document without the
        // attribute still answers true, and must not leave the text of an earlier load behind.
        text.clear();
        storage.getAttributes().getString("text", text);
        return true;
    }
};
DEFINE_CLASS(HandlerTestDocument, StorableObject, "HandlerTestDocument");
CLASS_INITIALIZER(HandlerTestDocument) = ClassDescription::Initializer(HandlerTestDocument::typeInfo).done();

/** Remembers which handler its save hook found through the archive. */
class HandlerTestRecord : public Object {
    DECLARE_CLASS(HandlerTestRecord, Object)
public:
    String value;
    // Mutable because save() is const. It holds no reference, so it may only be compared while the
    // handler is known to be alive.
    mutable ArchiveHandler* seenHandler = nullptr;

    bool save(const Storage& storage) const override {
        // The handler is not passed to save(); the archive is the only way to it from here.
        seenHandler = ArchiveHandler::fromArchive(storage.getArchive());
        storage.getAttributes().setAttribute("value", Variant(value));
        return true;
    }
    // The value is not cleared first, so a test can set a marker before loading and see afterwards
    // whether a refused load touched it.
    bool load(const Storage& storage) override {
        storage.getAttributes().getString("value", value);
        return true;
    }
};
DEFINE_CLASS(HandlerTestRecord, Object, "HandlerTestRecord");
CLASS_INITIALIZER(HandlerTestRecord) = ClassDescription::Initializer(HandlerTestRecord::typeInfo).done();

/** Writes its text and notes each run. */
class LoggingTask : public ArchiveSaveTask {
public:
    // The text is owned by the task but the log is only referred to: the vector must still exist
    // when writeItem runs, which for a zip package is inside writePackage().
    LoggingTask(std::string text, std::vector<std::string>& log) : text(std::move(text)), log(log) {}
    tresult writeItem(IStream& stream, IUnknown*) override {
        // Noted before the write, so a run counts even when the stream then fails.
        log.push_back(text);
        const auto size = static_cast<std::int32_t>(text.size());
        // A short write is a failure too: with the text "first", anything but 5 written bytes
        // answers kResultFailed.
        return stream.write(text.data(), size) == size ? kResultOk : kResultFailed;
    }

private:
    std::string text;
    std::vector<std::string>& log;
};

/** A package that only notes the item paths it is asked for. */
class RecordingPackage : public SimpleInterfaceObject<IPackage> {
public:
    std::vector<std::string> asked;

    // Presents itself as a folder package, where addSaveTask opens the item during the call. That
    // way asked also receives the paths of writes without any call of writePackage().
    std::int32_t getFormat() const override { return kFolderFormat; }
    const char* getLocation() const override { return "/nowhere"; }
    bool isWritable() const override { return true; }
    // Notes the path before answering null. Without a stream no task can run and no item can be
    // read, so the path is the only trace a call leaves.
    IStream* openItem(const char* itemPath, std::int32_t) override {
        asked.emplace_back(itemPath);
        return nullptr;
    }
    bool itemExists(const char*) override { return false; }
    std::int32_t countItems() override { return 0; }
    bool getItemPath(std::int32_t, std::string&) override { return false; }
    bool writePackage() override { return true; }
    std::int64_t getItemSizeLimit() const override { return kDefaultItemSizeLimit; }
    void setItemSizeLimit(std::int64_t) override {}
};

// The returned reference is adopted, not retained again, so the package goes away with its last
// ObjectRef. For the zip format no file exists at path until writePackage() is called.
ObjectRef<IPackage> createPackage(const std::string& path, std::int32_t format) {
    ObjectRef<IPackage> package;
    package.adopt(ZorvCreatePackage(path.c_str(), format));
    return package;
}

// Takes no format: the same call opens a folder or a zip file, whichever is at path. The result
// may be null, so callers that go on to use the package assert it first.
ObjectRef<IPackage> openPackage(const std::string& path) {
    ObjectRef<IPackage> package;
    package.adopt(ZorvOpenPackage(path.c_str()));
    return package;
}

// The order of calls matters to tests that look at shared state: a handler made while none is
// current becomes the current one, and a later one for the same package shares its state.
ObjectRef<ArchiveHandler> makeHandler(IPackage* package) {
    ObjectRef<ArchiveHandler> handler;
    handler = makeRef<ArchiveHandler>(package);
    return handler;
}

using test::readItem;
using test::writeZip;

// Overlapping hits count, because the search goes on one character after the last hit: "aa" is
// found twice in "aaa", at 0 and at 1. An empty part is found at each position including the end,
// which gives 3 for "ab".
std::int32_t countOf(const std::string& text, const std::string& part) {
    std::int32_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// ---- writing -----------------------------------------------------------------------------------------

TEST(ArchiveHandlerTest, AFolderPackageGetsEachItemAtOnceInOrder) {
    TemporaryFolder folder;
    ObjectRef<IPackage> package = createPackage(folder.at("preset"), IPackage::kFolderFormat);
    ObjectRef<ArchiveHandler> handler = makeHandler(package);
    std::vector<std::string> log;

    // The bare new hands the task over to the handler; the test keeps no reference and must not
    // release it.
    EXPECT_TRUE(handler->addSaveTask(String("first.txt"), new LoggingTask("first", log), nullptr));
    EXPECT_EQ(folder.read("preset/first.txt"), "first");
    // Checked between the two calls, so the first file is shown to be complete before the second
    // task exists.
    EXPECT_FALSE(folder.exists("preset/second.txt"));
    EXPECT_TRUE(handler->addSaveTask(String("data/second.txt"), new LoggingTask("second", log), nullptr));
    // The test never makes the folder "data"; writing the item has to create it inside the
    // package.
    EXPECT_EQ(folder.read("preset/data/second.txt"), "second");
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));

    // A failing task answers false.
    EXPECT_FALSE(handler->addSaveTask(String("base.bin"), new ArchiveSaveTask, nullptr));
    // A null task is answered with false like a failing one, so callers need not check the pointer
    // beforehand.
    EXPECT_FALSE(handler->addSaveTask(String("none.bin"), nullptr, nullptr));
}

TEST(ArchiveHandlerTest, AZipPackageWritesItsItemsWhenItIsWritten) {
    TemporaryFolder folder;
    const std::string file = folder.at("preset.zip");
    ObjectRef<IPackage> package = createPackage(file, IPackage::kZipFormat);
    ObjectRef<ArchiveHandler> handler = makeHandler(package);
    std::vector<std::string> log;
    // Kept in a reference of its own because the test changes the document after adding it, while
    // the waiting task uses the same object.
    ObjectRef<HandlerTestDocument> document;
    document = makeRef<HandlerTestDocument>();
    document->text = String("stored");
    ObjectRef<HandlerTestRecord> record;
    record = makeRef<HandlerTestRecord>();
    record->value = String("attributes");

    EXPECT_TRUE(handler->addSaveTask(String("a.txt"), new LoggingTask("a", log), nullptr));
    EXPECT_TRUE(handler->addStorableTask(String("doc.xml"), *document, nullptr));
    EXPECT_TRUE(handler->addAttributesTask(String("sub/record.xml"), "Record", *record));
    // Three tasks are waiting at this point, yet none has run and there is no file. Only
    // writePackage() starts the writing.
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(folder.exists("preset.zip"));

    // Changed after the task was added to show that the task keeps the object itself and no copy
    // of its content: the item read back below holds this text, not "stored".
    document->text = String("changed before writing");
    ASSERT_TRUE(package->writePackage());
    EXPECT_EQ(log, (std::vector<std::string>{"a"}));
    // The pointer was set by save() during writePackage(). The comparison is valid because this
    // test still holds the handler.
    EXPECT_EQ(record->seenHandler, handler.get()); // the archive's context leads to the handler

    ObjectRef<IPackage> opened = openPackage(file);
    ASSERT_NE(opened.get(), nullptr);
    // A second handler on the newly opened package makes sure that the items come from the file
    // and not from tasks or objects still in memory.
    ObjectRef<ArchiveHandler> reader = makeHandler(opened);
    EXPECT_EQ(readItem(*reader, "a.txt"), "a");
    ObjectRef<HandlerTestDocument> loaded;
    // A fresh object, so the text found in it after loading can only come from the item.
    loaded = makeRef<HandlerTestDocument>();
    ASSERT_TRUE(reader->loadObject(String("doc.xml"), *loaded));
    EXPECT_EQ(loaded->text, String("changed before writing"));
    ObjectRef<HandlerTestRecord> loadedRecord;
    loadedRecord = makeRef<HandlerTestRecord>();
    ASSERT_TRUE(reader->loadAttributes(String("sub/record.xml"), "Record", *loadedRecord));
    EXPECT_EQ(loadedRecord->value, String("attributes"));
}

TEST(ArchiveHandlerTest, ArrayTasksCopyTheirSource) {
    TemporaryFolder folder;
    ObjectRef<IPackage> package = createPackage(folder.at("p"), IPackage::kFolderFormat);
    ObjectRef<ArchiveHandler> handler = makeHandler(package);

    ObjectRef<MemoryStream> memory;
    memory = makeRef<MemoryStream>();
    const std::string bytes(20000, 'm');
    // This leaves the stream's position at 20000, the end, and nothing here seeks back. Since all
    // 20000 bytes are expected in the item, the task has to copy its source from the beginning.
    memory->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    EXPECT_TRUE(handler->addSaveTask(String("memory.bin"), new ArchiveHandler::ArrayTask(memory->asStream()),
                                     nullptr));
    EXPECT_EQ(folder.read("p/memory.bin"), bytes);

    ObjectRef<IStream> file;
    // The opened stream carries a reference, which is adopted so that the file is closed with the
    // last user of the stream.
    file.adopt(handler->openItem(String("memory.bin"), IFileSystem::kModeRead));
    ASSERT_NE(file.get(), nullptr);
    // The source is now an item of the same package instead of a memory stream, so copying must
    // work through the plain stream interface and while the source item is open.
    EXPECT_TRUE(handler->addSaveTask(String("copy.bin"), new ArchiveHandler::ArrayTask(file.get()), nullptr));
    EXPECT_EQ(folder.read("p/copy.bin"), bytes);

    ObjectRef<MemoryStream> empty;
    empty = makeRef<MemoryStream>();
    // A source without bytes is not an error: the task answers true and the item has no content.
    EXPECT_TRUE(
        handler->addSaveTask(String("empty.bin"), new ArchiveHandler::ArrayTask(empty->asStream()), nullptr));
    EXPECT_EQ(folder.read("p/empty.bin"), "");
}

// One parameter of the suite below: the format selects the package, the name is for test output.
struct PackageKind {
    const char* name;
    std::int32_t format;
};

// GoogleTest prints a parameter with this operator when a test fails; without it the output would
// be the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const PackageKind& kind) { return out << kind.name; }

class SaveTaskObjects : public ::testing::TestWithParam<PackageKind> {};

// A task keeps its object until the item is written, which for a zip package is after the caller's
// scope: an object on the caller's stack is refused in every kind of package, so code that works with
// folder packages does not fail later with zip packages.
TEST_P(SaveTaskObjects, OnlyCountedObjectsAreKept) {
    TemporaryFolder folder;
    const std::string location = folder.at("preset");
    ObjectRef<IPackage> package = createPackage(location, GetParam().format);
    ObjectRef<ArchiveHandler> handler = makeHandler(package);

    HandlerTestRecord stackRecord;
    stackRecord.value = String("on the stack");
    HandlerTestDocument stackDocument;
    ObjectRef<HandlerTestRecord> counted;
    counted = makeRef<HandlerTestRecord>();
    counted->value = String("counted");

    // Made after the setup, so the count below covers just the three add calls.
    DebugCapture capture;
    EXPECT_FALSE(handler->addAttributesTask(String("stack.xml"), "Record", stackRecord));
    EXPECT_FALSE(handler->addStorableTask(String("stackdoc.xml"), stackDocument, nullptr));
    EXPECT_TRUE(handler->addAttributesTask(String("counted.xml"), "Record", *counted));
    // Two warnings for three calls: the counted record must add none. They come in the order of
    // the calls, so index 0 belongs to the record and index 1 to the document.
    const std::vector<std::string> warnings = capture.warnings();
    // Has to end the test on failure, since the next lines index into the vector.
    ASSERT_EQ(warnings.size(), 2u) << capture.output();
    EXPECT_NE(warnings[0].find("\"stack.xml\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"stackdoc.xml\""), std::string::npos) << warnings[1];

    // For the zip package this is when waiting tasks run. The stack objects are still in scope, so
    // a task wrongly kept for one of them would write its item and be found below.
    ASSERT_TRUE(package->writePackage());
    ObjectRef<IPackage> opened = openPackage(location);
    ASSERT_NE(opened.get(), nullptr);
    EXPECT_TRUE(opened->itemExists("counted.xml"));
    EXPECT_FALSE(opened->itemExists("stack.xml"));
    EXPECT_FALSE(opened->itemExists("stackdoc.xml"));
}

TEST_P(SaveTaskObjects, ATaskOnTheStackIsRefusedAndNotReleased) {
    TemporaryFolder folder;
    ObjectRef<IPackage> package = createPackage(folder.at("preset"), GetParam().format);
    ObjectRef<ArchiveHandler> handler = makeHandler(package);
    std::vector<std::string> log;
    // Declared after the log it refers to, and therefore destroyed before it.
    LoggingTask stackTask("never", log);

    DebugCapture capture;
    EXPECT_FALSE(handler->addSaveTask(String("task.txt"), &stackTask, nullptr));
    EXPECT_EQ(capture.warnings().size(), 1u);
    // retain() returns the new count. With the stack's own 1 the answer is 2; it would be 3 if the
    // handler had kept the task and 1 if it had released it.
    EXPECT_EQ(stackTask.retain(), 2); // still only the stack's own count
    // Gives back the count taken for the check, so the task is destroyed with its original count
    // of 1.
    stackTask.release();
    ASSERT_TRUE(package->writePackage());
    // Checked after writing because a zip package would run a waiting task only then; before that
    // an empty log would prove nothing.
    EXPECT_TRUE(log.empty());
}

// Both tests of the suite run once with each kind, which makes four runs in all.
INSTANTIATE_TEST_SUITE_P(Packages, SaveTaskObjects,
                         ::testing::Values(PackageKind{"folder", IPackage::kFolderFormat},
                                           PackageKind{"zip", IPackage::kZipFormat}),
                         test::CaseName());

TEST(ArchiveHandlerTest, ArrayRecordsHaveNoFactoryAndStayUnlisted) {
    // The descriptions are held by reference, because the parent is compared by address and a copy
    // would not match.
    const struct {
        const ClassDescription& record;
        const char* name;
        const ClassDescription& parent;
    } cases[] = {
        {ArchiveHandler::ArrayTask::typeInfo, "ArchiveHandler::ArrayTask", ArchiveSaveTask::typeInfo},
        {ArchiveHandler::arrayStreamRecord, "ArchiveHandler::ArrayStream", Object::typeInfo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record.getClassName(), c.name);
        EXPECT_EQ(c.record.getParentType(), &c.parent);
        // Neither class can be made without a source, so the description answers null here, and
        // the lookup by name below finds no class to create from a document.
        EXPECT_EQ(c.record.createInstance(), nullptr);
        EXPECT_EQ(ClassList::instance().findByName(c.name), nullptr);
    }
}

TEST(ArchiveHandlerTest, AnArrayTaskRefusesASourceOnTheStack) {
    MemoryStream stackStream;
    stackStream.write("bytes", 5);
    DebugCapture capture;
    ObjectRef<ArchiveHandler::ArrayTask> task;
    // The task itself is counted; only its source is on the stack. A constructor has no result to
    // return, so the refusal shows as a warning now and as a failing writeItem later.
    task = makeRef<ArchiveHandler::ArrayTask>(stackStream.asStream());
    EXPECT_EQ(capture.warnings().size(), 1u);
    // 2 is the stream's own count plus this call. A task that had kept the source would make it 3.
    EXPECT_EQ(stackStream.retain(), 2); // not kept by the task
    stackStream.release();

    ObjectRef<MemoryStream> target;
    target = makeRef<MemoryStream>();
    // Called directly, without a handler or package, so the failure can only come from the task.
    // The size check below shows that it also wrote nothing.
    EXPECT_EQ(task->writeItem(*target->asStream(), nullptr), kResultFailed);
    EXPECT_EQ(target->getSize(), 0);
}

// ---- reading -----------------------------------------------------------------------------------------

TEST(ArchiveHandlerTest, MissingItemsFailSilentlyAndBrokenOnesSaySo) {
    TemporaryFolder folder;
    // The element is never closed, so parsing fails at the end of the file. The next file is
    // well-formed, but its root is "Other" where "Record" is asked for.
    folder.write("pkg/broken.xml", "<Record value=\"x\"");
    folder.write("pkg/other.xml", "<Other value=\"x\"/>");
    ObjectRef<IPackage> package = openPackage(folder.at("pkg"));
    ObjectRef<ArchiveHandler> handler = makeHandler(package);
    ObjectRef<HandlerTestRecord> record;
    record = makeRef<HandlerTestRecord>();
    ObjectRef<HandlerTestDocument> document;
    document = makeRef<HandlerTestDocument>();

    {
        // Lives in its own block so that it is gone before the loop makes a capture for each case.
        DebugCapture capture;
        EXPECT_FALSE(handler->loadAttributes(String("missing.xml"), "Record", *record));
        EXPECT_FALSE(handler->loadObject(String("missing.xml"), *document));
        EXPECT_EQ(capture.output(), "");
    }
    struct Case {
        const char* path;
        bool asObject;
    };
    const Case cases[] = {{"broken.xml", false}, {"other.xml", false}, {"broken.xml", true}};
    for (const Case& c : cases) {
        DebugCapture capture;
        const bool loaded = c.asObject ? handler->loadObject(String(c.path), *document)
                                       : handler->loadAttributes(String(c.path), "Record", *record);
        EXPECT_FALSE(loaded) << c.path;
        // The message must appear exactly once, with the path in quotes: for the first case it is
        // Failed to load "broken.xml" from package! and a line break. Other output may stand
        // around it.
        const std::string message = std::string("Failed to load \"") + c.path + "\" from package!\n";
        EXPECT_EQ(countOf(capture.output(), message), 1) << capture.output();
    }
}

TEST(ArchiveHandlerTest, ItemPathsNeverLeaveThePackage) {
    TemporaryFolder folder;
    folder.write("evil", "<Record value=\"outside\"/>");
    folder.write("a/b/pkg/inside.xml", "<Record value=\"inside\"/>");
    // The zip file really has an entry named "../../evil". A refusal therefore comes from the path
    // itself and not from the item being absent.
    writeZip(folder.at("a/b/slip.zip"),
             {{"../../evil", "<Record value=\"zip slip\"/>"}, {"inside.xml", "<Record value=\"inside\"/>"}},
             ZIP_CM_DEFAULT, ZIP_FL_ENC_UTF_8);

    DebugCapture capture;
    const std::string packages[] = {folder.at("a/b/pkg"), folder.at("a/b/slip.zip")};
    for (const std::string& path : packages) {
        ObjectRef<IPackage> package = openPackage(path);
        ASSERT_NE(package.get(), nullptr) << path;
        ObjectRef<ArchiveHandler> handler = makeHandler(package);
        ObjectRef<HandlerTestRecord> record;
        record = makeRef<HandlerTestRecord>();
        // A leading "./" is harmless and is dropped: the item found is "inside.xml". This also
        // shows that the package is readable, so the failures below are due to their paths.
        EXPECT_TRUE(handler->loadAttributes(String("./inside.xml"), "Record", *record)) << path;
        EXPECT_EQ(record->value, String("inside"));

        // One path for each way to be refused: climbing out, an absolute path, backslashes, an
        // empty part, an empty path and a trailing slash. In the last one "x/.." leads back to the
        // top of the package and the second ".." leaves it.
        const char* refused[] = {"../../evil",    "../evil", "/tmp/evil",   "..\\..\\evil",
                                 "a//inside.xml", "",        "inside.xml/", "x/../../inside.xml"};
        for (const char* item : refused) {
            // Output and value are reset for each path, so a failure is blamed on the path that
            // caused it.
            capture.clear();
            record->value = String("untouched");
            EXPECT_EQ(readItem(*handler, item), "<none>") << path << " " << item;
            EXPECT_FALSE(handler->loadAttributes(String(item), "Record", *record)) << path << " " << item;
            EXPECT_EQ(record->value, String("untouched"));
            // A refused path is treated like a missing item and not like a broken one, so the
            // message about a failed load must not appear.
            EXPECT_EQ(capture.output().find("Failed to load"), std::string::npos);
        }
    }

    // The handler itself hands on only normal paths, whatever package it works on.
    ObjectRef<RecordingPackage> recording;
    recording = makeRef<RecordingPackage>();
    ObjectRef<ArchiveHandler> recorder = makeHandler(recording);
    std::vector<std::string> unused;
    // Only the last path has a normal form inside the package: "./" is dropped and "a/.." cancels
    // out, which leaves "b.xml". The other four must be stopped before the package is asked.
    for (const char* item : {"../../evil", "/etc/passwd", "a\\b", "a//b", "./a/../b.xml"}) {
        readItem(*recorder, item);
        (void)recorder->addSaveTask(String(item), new LoggingTask("x", unused), nullptr); // see asked below
    }
    // Two entries for one path: the first from reading, the second from adding the task.
    EXPECT_EQ(recording->asked, (std::vector<std::string>{"b.xml", "b.xml"}));
    EXPECT_TRUE(unused.empty());

    ObjectRef<IPackage> writable = createPackage(folder.at("a/b/out"), IPackage::kFolderFormat);
    ObjectRef<ArchiveHandler> writer = makeHandler(writable);
    std::vector<std::string> log;
    EXPECT_FALSE(writer->addSaveTask(String("../../evil"), new LoggingTask("overwritten", log), nullptr));
    // Opening an item for writing is a second way in beside the tasks, so it has to refuse the
    // same path.
    EXPECT_EQ(writer->openItem(String("../../evil"), IFileSystem::kModeCreate), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(folder.read("evil"), "<Record value=\"outside\"/>");
}

// ---- handlers of one package ---------------------------------------------------------------------

TEST(ArchiveHandlerTest, HandlersOfOnePackageShareTheirState) {
    TemporaryFolder folder;
    ObjectRef<IPackage> first = createPackage(folder.at("one"), IPackage::kFolderFormat);
    ObjectRef<IPackage> second = createPackage(folder.at("two"), IPackage::kFolderFormat);
    // The current handler is shared by the whole program, so the test needs all earlier handlers
    // to be gone. It stops here otherwise, since the checks below start from none.
    ASSERT_EQ(ArchiveHandler::getCurrent(), nullptr);

    ObjectRef<ArchiveHandler> a = makeHandler(first);
    EXPECT_EQ(ArchiveHandler::getCurrent(), a.get());
    ObjectRef<ArchiveHandler> b = makeHandler(first);
    ObjectRef<ArchiveHandler> other = makeHandler(second);
    // The first handler stays current; neither a second one for its package nor one for another
    // package takes its place.
    EXPECT_EQ(ArchiveHandler::getCurrent(), a.get());
    // Compares addresses: a and b must use one and the same state object, not two with equal
    // content.
    EXPECT_EQ(&b->getSharedState(), &a->getSharedState());
    EXPECT_NE(&other->getSharedState(), &a->getSharedState());

    a.reset();
    // The place is not passed on: b is still alive and works on the same package, but does not
    // become current.
    EXPECT_EQ(ArchiveHandler::getCurrent(), nullptr);
    ObjectRef<ArchiveHandler> c = makeHandler(second);
    EXPECT_EQ(ArchiveHandler::getCurrent(), c.get());
    // Both work on the second package, but other was made while a was current and never became
    // current itself, so c finds nothing to share and gets a state of its own.
    EXPECT_NE(&c->getSharedState(), &other->getSharedState()); // only the current handler shares
    c.reset();
    EXPECT_EQ(ArchiveHandler::getCurrent(), nullptr);
}

TEST(ArchiveHandlerTest, TheContextNoLongerNamesAHandlerThatIsGone) {
    TemporaryFolder folder;
    ObjectRef<IPackage> package = createPackage(folder.at("p"), IPackage::kFolderFormat);
    ObjectRef<ArchiveHandler> handler = makeHandler(package);
    // A reference of its own keeps the context alive after the handler is gone, which is the
    // situation this test is about.
    ObjectRef<Attributes> context(&handler->getContext());
    ObjectRef<MemoryStream> stream;
    stream = makeRef<MemoryStream>();
    XmlArchive archive(*stream->asStream());
    archive.setContext(context->asUnknown());
    EXPECT_EQ(ArchiveHandler::fromArchive(&archive), handler.get());
    EXPECT_EQ(ArchiveHandler::fromArchive(nullptr), nullptr);

    handler.reset();
    // The context is still set on the archive, so the handler must have taken itself out of it
    // when it was destroyed; otherwise this would be a pointer to freed memory.
    EXPECT_EQ(ArchiveHandler::fromArchive(&archive), nullptr);
}

} // namespace
} // namespace tz
