/*
 * Exercises saving and loading of storable objects through streams, files and script calls, in XML
 * and in JSON. The two note classes only move their fields to and from the attributes of a
 * Storage; the base classes choose the format and handle the stream or file around those hooks. A
 * hook that answers false makes the whole save fail, and the file on disk then has to stay as it
 * was. File tests share a fixture with a temporary folder, whose contents they inspect directly.
 */
#include "foundation/storage/files/StorableObject.h"

#include "foundation/storage/url/tests/FileTestSupport.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/TextFile.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/testing/StorageTesting.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

using filetest::TemporaryFolder;

/** A document with some state; refuseSave makes its own save hook fail. */
class NoteDocument : public StorableObject {
    DECLARE_CLASS(NoteDocument, StorableObject)
public:
    String title;
    std::int64_t count = 0;
    bool refuseSave = false;

    Object* clone() const override { return new NoteDocument(*this); }
    bool save(const Storage& storage) const override {
        // Tested before any attribute is set. The false answer travels up through saveToFile(),
        // which is how a test provokes a failed save of a file that already exists.
        if (refuseSave) return false;
        storage.getAttributes().setAttribute("title", Variant(title));
        storage.getAttributes().setAttribute("count", Variant(count));
        return true;
    }
    bool load(const Storage& storage) override {
        // Cleared first, so that a title from before the load cannot survive when the document has
        // none.
        title.clear();
        storage.getAttributes().getString("title", title);
        count = Attributes::getNumberAsInt64(storage.getAttributes(), "count");
        return true;
    }
};
DEFINE_CLASS(NoteDocument, StorableObject, "NoteDocument");
CLASS_INITIALIZER(NoteDocument) = ClassDescription::Initializer(NoteDocument::typeInfo).done();

/** The same document in JSON. */
class JsonNoteDocument : public JsonStorableObject {
    DECLARE_CLASS(JsonNoteDocument, JsonStorableObject)
public:
    String title;

    bool save(const Storage& storage) const override {
        storage.getAttributes().setAttribute("title", Variant(title));
        return true;
    }
    bool load(const Storage& storage) override {
        // The same precaution as in the XML note: what was there before must not pass for loaded
        // text.
        title.clear();
        storage.getAttributes().getString("title", title);
        return true;
    }
};
DEFINE_CLASS(JsonNoteDocument, JsonStorableObject, "JsonNoteDocument");
CLASS_INITIALIZER(JsonNoteDocument) = ClassDescription::Initializer(JsonNoteDocument::typeInfo).done();

using test::bytesOf;
using test::streamOf;

/** The names of the entries of a folder. */
std::vector<std::string> entriesOf(const TemporaryFolder& folder) {
    std::vector<std::string> names;
    // Lists only the folder itself, not what lies in subfolders, and in no defined order. A
    // comparison with more than one name would need sorting first.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path))
        names.push_back(entry.path().filename().string());
    return names;
}

class StorableObjectTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so the tests may rely on the
    // folder. The fixture is built anew for each test, and no files carry over.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    /** Calls a script method; "<unhandled>", or the result as "true"/"false". */
    static std::string call(StorableObject& object, const char* method, const Variant& argument) {
        ObjectRef<Message> message;
        message = makeRef<Message>(MutableCString(method), argument);
        Variant result;
        // Whether the method was handled is a separate answer from its result. Keeping the two
        // apart lets tests tell a method that failed ("false") from one that does not exist.
        if (!object.invokeMethod(result, *message)) return "<unhandled>";
        return result.asBool() ? "true" : "false";
    }

    TemporaryFolder folder;
};

TEST_F(StorableObjectTest, PlainObjectIsOneEmptyElementNamedAfterItsClass) {
    ObjectRef<StorableObject> object;
    object = makeRef<StorableObject>();
    ObjectRef<MemoryStream> stream;
    stream = makeRef<MemoryStream>();
    ASSERT_TRUE(object->saveToStream(*stream));
    const std::string document = bytesOf(*stream);
    // An object without fields of its own becomes an element with no attributes and no content.
    EXPECT_NE(document.find("<StorableObject/>"), std::string::npos) << document;

    // Saving leaves the position behind the written text, so the stream has to go back to its
    // start before it can be read.
    stream->seek(0, IStream::kSeekSet);
    EXPECT_TRUE(object->loadFromStream(*stream));
    // Well-formed, but the root element names another class, and that alone is enough to refuse
    // it.
    EXPECT_FALSE(object->loadFromStream(*streamOf("<OtherRecord/>")));
}

TEST_F(StorableObjectTest, AnswersTheStorableFaceAndItsFileType) {
    ObjectRef<NoteDocument> document;
    document = makeRef<NoteDocument>();
    ObjectRef<IStorable> storable;
    // Asks through asUnknown(), as code would that knows nothing of the concrete class.
    storable.adopt(tz::queryInterface<IStorable>(document->asUnknown()));
    ASSERT_TRUE(storable);
    FileType format;
    EXPECT_TRUE(storable->getFormat(format));
    EXPECT_EQ(format.getExtension().toUTF8(), "xml");

    ObjectRef<JsonNoteDocument> json;
    json = makeRef<JsonNoteDocument>();
    // Reuses the format filled with "xml" above, so the call has to replace the old value.
    EXPECT_TRUE(json->getFormat(format));
    EXPECT_EQ(format.getExtension().toUTF8(), "json");
}

TEST_F(StorableObjectTest, CloneIsANewEmptyObjectOfTheSameClass) {
    ObjectRef<StorableObject> plain;
    plain = makeRef<StorableObject>();
    ObjectRef<Object> copy;
    copy.adopt(plain->clone());
    EXPECT_TRUE(copy->isClass(StorableObject::typeInfo));

    ObjectRef<JsonStorableObject> json;
    json = makeRef<JsonStorableObject>();
    copy.adopt(json->clone());
    // The clone has to be of the JSON class; falling back to the clone of the XML base would
    // change the format it saves in.
    EXPECT_TRUE(copy->isClass(JsonStorableObject::typeInfo));
}

TEST_F(StorableObjectTest, FilesRoundTripInBothFormats) {
    ObjectRef<NoteDocument> saved;
    saved = makeRef<NoteDocument>();
    // Holds a letter outside ASCII as well as "<", ">" and "&", which have to be escaped in XML
    // and come back unchanged.
    saved->title = String::fromUTF8("Caf\xC3\xA9 <notes> & more");
    saved->count = 42;
    ASSERT_TRUE(saved->saveToFile(folder.url("note.xml")));
    ObjectRef<NoteDocument> loaded;
    loaded = makeRef<NoteDocument>();
    ASSERT_TRUE(loaded->loadFromFile(folder.url("note.xml")));
    EXPECT_TRUE(loaded->title.equals(saved->title));
    EXPECT_EQ(loaded->count, 42);

    ObjectRef<JsonNoteDocument> json;
    json = makeRef<JsonNoteDocument>();
    json->title = String("in JSON");
    ASSERT_TRUE(json->saveToFile(folder.url("note.json")));
    // The first byte shows that the file really holds a JSON object and not XML under another
    // extension.
    EXPECT_EQ(folder.read("note.json").front(), '{');
    ObjectRef<JsonNoteDocument> jsonLoaded;
    jsonLoaded = makeRef<JsonNoteDocument>();
    ASSERT_TRUE(jsonLoaded->loadFromFile(folder.url("note.json")));
    EXPECT_EQ(jsonLoaded->title.toUTF8(), "in JSON");
}

TEST_F(StorableObjectTest, JsonObjectIsAnEmptyObjectAndLoadsAnyObject) {
    ObjectRef<JsonStorableObject> object;
    object = makeRef<JsonStorableObject>();
    ObjectRef<MemoryStream> stream;
    stream = makeRef<MemoryStream>();
    ASSERT_TRUE(object->saveToStream(*stream));
    std::string document = bytesOf(*stream);
    // Spaces and line breaks are removed, so the check holds however the writer lays out an empty
    // object.
    std::erase_if(document, [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
    EXPECT_EQ(document, "{}");

    // Members that the class knows nothing about, nested ones included, are no error.
    EXPECT_TRUE(object->loadFromStream(*streamOf(R"({"anything": [1, 2], "else": {"x": true}})")));
    EXPECT_FALSE(object->loadFromStream(*streamOf("not json")));
}

TEST_F(StorableObjectTest, FailedSaveLeavesTheOldFileAsItWas) {
    ObjectRef<NoteDocument> document;
    document = makeRef<NoteDocument>();
    document->title = String("first");
    ASSERT_TRUE(document->saveToFile(folder.url("note.xml")));
    // Read as bytes before the second attempt, since the later comparison is with the exact
    // contents and not with a reloaded document.
    const std::string before = folder.read("note.xml");

    document->title = String("second");
    // The title has changed as well, so a file that was rewritten in spite of the failure would be
    // noticed.
    document->refuseSave = true;
    EXPECT_FALSE(document->saveToFile(folder.url("note.xml")));
    EXPECT_EQ(folder.read("note.xml"), before);
    EXPECT_EQ(entriesOf(folder), std::vector<std::string>{"note.xml"}) << "no temporary file is left";
}

TEST_F(StorableObjectTest, LocationsThatCannotBeWrittenOrReadAnswerFalse) {
    ObjectRef<NoteDocument> document;
    document = makeRef<NoteDocument>();
    folder.makeFolder("taken.xml");
    // Ends inside an attribute value. The root element has the right name, so it is the damage
    // that makes loading fail.
    folder.write("damaged.xml", "<NoteDocument title=\"cut");
    folder.write("other.xml", "<OtherRecord/>");
    // Each location is tried for saving and for loading, and both have to answer false.
    const Url cases[] = {
        folder.url("missing/note.xml"),                     // no such folder
        folder.url("taken.xml"),                            // a folder stands there
        Url::makeMemoryUrl(String("host"), String("note")), // not on disk
    };
    for (const Url& location : cases) {
        String text;
        location.getUrl(text);
        EXPECT_FALSE(document->saveToFile(location)) << text.toUTF8();
        EXPECT_FALSE(document->loadFromFile(location)) << text.toUTF8();
    }
    EXPECT_FALSE(document->loadFromFile(folder.url("damaged.xml")));
    EXPECT_FALSE(document->loadFromFile(folder.url("other.xml")));
    // A failed save must not create the folder that its location asks for.
    EXPECT_FALSE(folder.exists("missing"));
}

TEST_F(StorableObjectTest, ScriptMethodsTakeALocationObject) {
    ObjectRef<NoteDocument> document;
    document = makeRef<NoteDocument>();
    document->title = String("scripted");
    ObjectRef<Url> location;
    location = makeRef<Url>(folder.url("script.xml"));
    Variant path;
    // The script methods expect a Url object inside the variant. location stays in scope for the
    // whole test, so the object is there for each call that uses path.
    path.setObject(location.get());

    EXPECT_EQ(call(*document, "saveToFile", path), "true");
    EXPECT_TRUE(folder.exists("script.xml"));
    // Emptied so that the title expected after loading has to come from the file.
    document->title.clear();
    EXPECT_EQ(call(*document, "loadFromFile", path), "true");
    EXPECT_EQ(document->title.toUTF8(), "scripted");

    // A path given as text is not taken for a location, even though it would be writable. The
    // method counts as handled, answers false and creates nothing; a number fares the same.
    const std::string asText = folder.at("text.xml");
    EXPECT_EQ(call(*document, "saveToFile", Variant(asText.c_str())), "false");
    EXPECT_EQ(call(*document, "loadFromFile", Variant(asText.c_str())), "false");
    EXPECT_FALSE(folder.exists("text.xml"));
    EXPECT_EQ(call(*document, "saveToFile", Variant(std::int32_t(1))), "false");
    // A method name that the object does not know is left unhandled, which is different from a
    // call that answers false.
    EXPECT_EQ(call(*document, "print", path), "<unhandled>");
}

TEST_F(StorableObjectTest, SubclassesSaveToFilesInTheirOwnForm) {
    ObjectRef<TextResource> text;
    text = makeRef<TextResource>();
    text->setText(String("plain words"));
    ObjectRef<IStorable> storable;
    storable.adopt(tz::queryInterface<IStorable>(text->asUnknown()));
    ASSERT_TRUE(storable);
    // Called on the text object, yet it goes through the same file saving as the notes. What
    // differs is the contents: the words themselves, with no element around them, hence the search
    // for "<" below.
    ASSERT_TRUE(text->saveToFile(folder.url("words.txt")));
    EXPECT_NE(folder.read("words.txt").find("plain words"), std::string::npos);
    EXPECT_EQ(folder.read("words.txt").find('<'), std::string::npos);
}

} // namespace
} // namespace tz
