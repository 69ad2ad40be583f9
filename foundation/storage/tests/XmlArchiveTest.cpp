/*
 * Checks the exact text XmlArchive writes for attribute lists and what it reads back from good,
 * filtered, conditional and broken documents. The usual path builds a list, turns it into a
 * document with the fixture's save, then feeds that or a hand-written document to load and
 * compares the one-line text that describe makes of the result. The fixture gathers debug output
 * along the way, so a test can demand a warning or silence. How character data is read and written
 * depends on the option flags, so roundTrip passes the same flags in both directions.
 */
#include "foundation/storage/XmlArchive.h"

#include "foundation/objects/AttributeQueue.h"
#include "foundation/objects/Attributes.h"
#include "foundation/objects/ObjectRef.h"
#include "foundation/objects/Storage.h"
#include "foundation/objects/String.h"
#include "foundation/storage/MemoryStream.h"
#include "foundation/storage/tests/ArchiveTestSupport.h"
#include "platform/system/SystemLibrary.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace tz {
namespace {

using archivetest::ArchiveTestItem;
using archivetest::describe;
using archivetest::put;
using archivetest::queue;

// Takes the length from the stream, so a zero byte inside does not end the copy, and the returned
// string stays usable after the stream is gone, as save needs.
std::string bytesOf(IMemoryStream& stream) {
    return std::string(static_cast<const char*>(stream.getBuffer()),
                       static_cast<std::size_t>(stream.getSize()));
}

// Callers hand the new object straight to put or queue and do not delete it here; a test that
// needs a special item changes it before handing it over.
ArchiveTestItem* item(const char* name, std::int64_t level) {
    auto* made = new ArchiveTestItem;
    made->name = name;
    made->level = level;
    return made;
}

// The position is not rewound after the write. The character data tests still expect the full
// bytes in the document, so saving must not depend on where the stream stands.
MemoryStreamObject* streamOf(std::string_view bytes) {
    auto* stream = new MemoryStreamObject;
    stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return stream;
}

class XmlArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        // Text is appended, so a test that checks the messages of two loads separately has to
        // clear output in between.
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    // The callback holds a pointer to this fixture; left installed, a later message would write
    // into a destroyed object.
    void TearDown() override { ZorvSetDebugOutput({}); }

    /** The document the list saves to, or "<failed>". */
    static std::string save(Attributes& list, std::uint32_t flags = 0, const char* record = "Record") {
        MemoryStream stream;
        XmlArchive archive(stream, flags);
        // Drops whatever was written before the failure. The marker cannot be mistaken for a
        // document, since a saved one begins with the XML header.
        if (!archive.saveObject(record, list)) return "<failed>";
        return bytesOf(stream);
    }

    // The root name asked for is fixed to "Record", so a document with any other root exercises
    // the mismatch. The default arguments, no filter and limits of 0, are what the ordinary
    // documents load with.
    static bool load(const std::string& document, Attributes& list, std::uint32_t flags = 0,
                     const ClassFilter* filter = nullptr, std::int64_t maxBytes = 0,
                     std::int32_t maxElements = 0) {
        MemoryStream stream;
        stream.write(document.data(), static_cast<std::int32_t>(document.size()));
        // Writing leaves the position at the end; without this the archive would start reading
        // behind the document.
        stream.seek(0, IStream::kSeekSet);
        XmlArchive archive(stream, flags);
        // The filter and the limits must be set before loadObject, which does the reading.
        archive.setClassFilter(filter);
        archive.setReadLimits(0, maxBytes, maxElements);
        return archive.loadObject("Record", list);
    }

    static std::string roundTrip(Attributes& list, std::uint32_t flags = 0) {
        const std::string document = save(list, flags);
        Attributes loaded;
        // Returns the document with the failure mark, so a failed comparison shows the text that
        // could not be read.
        if (!load(document, loaded, flags)) return "<not loaded>\n" + document;
        return describe(loaded);
    }

    // Debug text of the running test, from saves as well as loads; empty means that nothing has
    // been reported since the last clear.
    std::string output;
};

constexpr const char* kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// The document holds no types: the reader infers them from the text, so 1 returns as an integer
// and 2.5 as a floating-point value.
TEST_F(XmlArchiveTest, PlainValuesBecomeAttributesOfOneEmptyElement) {
    Attributes list;
    list.setAttribute("a", Variant(1));
    list.setAttribute("b", Variant("x"));
    list.setAttribute("c", Variant(2.5));
    const std::string document = save(list);
    EXPECT_EQ(document, std::string(kHeader) + "<Record a=\"1\" b=\"x\" c=\"2.5\"/>\n");

    Attributes loaded;
    ASSERT_TRUE(load(document, loaded));
    EXPECT_EQ(describe(loaded), "{a=i1 b='x' c=f2.5}");
    EXPECT_EQ(output, "");

    MemoryStream stream;
    XmlArchive archive(stream, Archive::kOption1 | Archive::kOption2 | Archive::kOption4 | Archive::kOption8);
    EXPECT_EQ(archive.getFormat(), Archive::kXml);
    EXPECT_FALSE(archive.isUntyped());
}

// A string gets the marker when it reads as a number whose own text would differ: "007" would
// return as 7. "42" reads as 42 and prints the same, so it goes unmarked and loses its string
// type. " 7" is not taken for a number because of the space and needs no marker.
TEST_F(XmlArchiveTest, StringsThatReadAsOtherNumbersCarryTheMarker) {
    struct Case {
        const char* value;
        const char* written; // the attribute's text in the document
        const char* readBack;
    };
    // The marker is the three bytes EF BF B9. The literals are split after it because a hex escape
    // takes in all hex digits that follow, so "007" would become part of the last byte; "-0" needs
    // no split, as a minus sign is no hex digit.
    const Case cases[] = {
        {"007",
         "\xEF\xBF\xB9"
         "007",
         "'007'"},
        {"1.50",
         "\xEF\xBF\xB9"
         "1.50",
         "'1.50'"},
        {"-0", "\xEF\xBF\xB9-0", "'-0'"},
        {"1e3",
         "\xEF\xBF\xB9"
         "1e3",
         "'1e3'"},
        {"42", "42", "i42"}, // reads as the same number: an integer comes back
        {"2.5", "2.5", "f2.5"},
        {" 7", " 7", "' 7'"},
        {"abc", "abc", "'abc'"},
        {"", "", "''"},
    };
    for (const Case& c : cases) {
        Attributes list;
        list.setAttribute("v", Variant(c.value));
        const std::string document = save(list);
        EXPECT_EQ(document, std::string(kHeader) + "<Record v=\"" + c.written + "\"/>\n") << c.value;
        Attributes loaded;
        ASSERT_TRUE(load(document, loaded)) << c.value;
        EXPECT_EQ(describe(loaded), std::string("{v=") + c.readBack + "}") << c.value;
    }
}

TEST_F(XmlArchiveTest, NestedListsQueuesAndObjectsComeBack) {
    Attributes list;
    list.setAttribute("count", Variant(3));
    list.setAttribute("code", Variant("007"));
    auto* child = new Attributes;
    child->setAttribute("price", Variant("1.50"));
    auto* deeper = new Attributes;
    // Covers the characters that need escaping in an attribute value. The newline has to be
    // written as a character reference, because an XML parser turns a raw one into a space.
    deeper->setAttribute("text", Variant("a & <b> \"c\"\n"));
    put(*child, "deeper", deeper);
    put(list, "child", child);
    put(list, "item", item("first", 2));
    list.queueAttribute("values", Variant(1));
    list.queueAttribute("values", Variant("42"));
    list.queueAttribute("values", Variant("007"));
    list.queueAttribute("values", Variant("x"));
    queue(list, "values", item("queued", 5));
    auto* queuedList = new Attributes;
    queuedList->setAttribute("k", Variant("v"));
    queue(list, "values", queuedList);
    // With an empty name there is no List element around the item: it becomes a Data element
    // directly in the record and loads as a one-item queue under the empty name.
    list.queueAttribute("", Variant("loose"));
    put(list, "none", new AttributeQueue);
    // This class writes an Attribute element for each entry instead of XML attributes, so describe
    // shows a queue of Attribute objects under the empty name rather than p and q as entries.
    auto* persistent = new PersistentAttributes;
    persistent->setAttribute("p", Variant(1));
    persistent->setAttribute("q", Variant("two"));
    put(list, "persistent", persistent);

    const std::string document = save(list);
    EXPECT_EQ(document,
              std::string(kHeader) +
                  "<Record count=\"3\" code=\"\xEF\xBF\xB9"
                  "007\">\n"
                  "\t<Attributes x:id=\"child\" price=\"\xEF\xBF\xB9"
                  "1.50\">\n"
                  "\t\t<Attributes x:id=\"deeper\" text=\"a &amp; &lt;b&gt; &quot;c&quot;&#10;\"/>\n"
                  "\t</Attributes>\n"
                  "\t<ArchiveTestItem x:id=\"item\" name=\"first\" level=\"2\"/>\n"
                  "\t<List x:id=\"values\">\n"
                  "\t\t<Data value=\"1\"/>\n"
                  "\t\t<Data value=\"42\"/>\n"
                  "\t\t<Data value=\"007\"/>\n"
                  "\t\t<Data value=\"x\"/>\n"
                  "\t\t<ArchiveTestItem name=\"queued\" level=\"5\"/>\n"
                  "\t\t<Attributes k=\"v\"/>\n"
                  "\t</List>\n"
                  "\t<Data value=\"loose\"/>\n"
                  "\t<PersistentAttributes x:id=\"persistent\">\n"
                  "\t\t<Attribute id=\"p\" value=\"1\"/>\n"
                  "\t\t<Attribute id=\"q\" value=\"two\"/>\n"
                  "\t</PersistentAttributes>\n"
                  "</Record>\n");

    // Queue items carry no marker: "42" and "007" come back as numbers. An empty queue is not written.
    Attributes loaded;
    ASSERT_TRUE(load(document, loaded));
    EXPECT_EQ(describe(loaded), "{count=i3 code='007' "
                                "child={price='1.50' deeper={text='a & <b> \"c\"\n'}} "
                                "item=ArchiveTestItem{name='first' level=i2} "
                                "values=[i1 i42 i7 'x' ArchiveTestItem{name='queued' level=i5} {k='v'}] "
                                "=['loose'] persistent=PersistentAttributes{=[Attribute{id='p' value=i1} "
                                "Attribute{id='q' value='two'}]}}");
    EXPECT_EQ(output, "");
}

// The nested list shows that the declaration is not repeated below the root. This round trip is no
// identity: the loaded list has one entry more than the saved one.
TEST_F(XmlArchiveTest, NamespaceDeclarationOnlyOnTheRootWithOption2) {
    Attributes list;
    put(list, "child", new Attributes);
    EXPECT_EQ(save(list, Archive::kOption2), std::string(kHeader) +
                                                 "<Record xmlns:x=\"urn:zadavu:archive:attributes\">\n"
                                                 "\t<Attributes x:id=\"child\"/>\n"
                                                 "</Record>\n");
    EXPECT_EQ(save(list).find("xmlns"), std::string::npos);
    // Every attribute but "x:id" is read as an entry, the declaration too.
    EXPECT_EQ(roundTrip(list, Archive::kOption2), "{xmlns:x='urn:zadavu:archive:attributes' child={}}");
}

TEST_F(XmlArchiveTest, CharacterDataIsUtf8WithOption1AndOtherwise16BitCharacters) {
    const std::string utf8 = "caf\xC3\xA9 ]]> <end>";
    // The same text as above in 16-bit units, low byte first: 14 characters, 28 bytes. The length
    // must be given, since the string would otherwise end at the first zero byte.
    const std::string utf16("c\0a\0f\0\xE9\0 \0]\0]\0>\0 \0<\0e\0n\0d\0>\0", 28);
    for (const auto& [flags, bytes] : {std::pair<std::uint32_t, std::string>{Archive::kOption1, utf8},
                                       std::pair<std::uint32_t, std::string>{0, utf16}}) {
        Attributes list;
        list.setAttribute("n", Variant(1));
        auto* nested = new Attributes;
        // A stream stored under the name "CDATA" becomes the character data of its element instead
        // of a child element, in a nested list as well as in the root.
        put(*nested, "CDATA", streamOf(bytes));
        put(list, "nested", nested);
        put(list, "CDATA", streamOf(bytes));
        const std::string document = save(list, flags);
        // "]]>" would end the section early, so it is split: the first section ends with "]]" and
        // the next begins with ">". The document is UTF-8 under both flags, so the 16-bit E9 must
        // show up as C3 A9.
        EXPECT_NE(document.find("<![CDATA[caf\xC3\xA9 ]]]]><![CDATA[> <end>]]>"), std::string::npos)
            << document;
        EXPECT_EQ(roundTrip(list, flags),
                  "{n=i1 nested={CDATA=stream:" + bytes + "} CDATA=stream:" + bytes + "}");
    }

    // Sections of one element are appended to one stream.
    Attributes loaded;
    // The space between the two sections is outside both and does not reach the stream.
    ASSERT_TRUE(load("<Record><![CDATA[ab]]> <![CDATA[cd]]></Record>", loaded, Archive::kOption1));
    EXPECT_EQ(describe(loaded), "{CDATA=stream:abcd}");
}

// Each instruction decides anew about the content after it, up to the next one. Here "mac" is
// dropped, the empty platform instruction turns reading on again, "debug" is dropped and the "win"
// part is read.
TEST_F(XmlArchiveTest, ConditionalInstructionsSwitchContentOff) {
    Attributes loaded;
    ASSERT_TRUE(load("<Record a=\"1\">"
                     "<?platform mac?><Attributes x:id=\"mac\" v=\"1\"/>"
                     "<?platform?><Attributes x:id=\"all\" v=\"2\"/>"
                     "<?not:config release?><Attributes x:id=\"debug\"/>"
                     "<?platform win?><List x:id=\"q\"><Data value=\"3\"/></List>"
                     "</Record>",
                     loaded));
    EXPECT_EQ(describe(loaded), "{a=i1 all={v=i2} q=[i3]}");
}

// A skipped object costs just itself: the load still succeeds and its siblings arrive. The item
// with refuse="1" is of a known class and is missing from the result all the same.
TEST_F(XmlArchiveTest, ClassesOutsideTheFilterAndUnknownClassesAreSkipped) {
    const std::string document =
        "<Record a=\"1\">"
        "<ArchiveTestItem x:id=\"item\" name=\"n\" level=\"1\"/>"
        "<NoSuchClass x:id=\"unknown\"/>"
        "<ArchiveTestItem x:id=\"refused\" refuse=\"1\"/>"
        "<Attributes x:id=\"ok\" v=\"2\"><ArchiveTestItem x:id=\"inner\"/></Attributes>"
        "<PersistentAttributes x:id=\"p\"><Attribute id=\"k\" value=\"v\"/></PersistentAttributes>"
        "</Record>";
    Attributes all;
    ASSERT_TRUE(load(document, all));
    EXPECT_EQ(describe(all), "{a=i1 item=ArchiveTestItem{name='n' level=i1} "
                             "ok={v=i2 inner=ArchiveTestItem{name='' level=i0}} "
                             "p=PersistentAttributes{=[Attribute{id='k' value='v'}]}}");
    EXPECT_NE(output.find("NoSuchClass"), std::string::npos);

    output.clear();
    Attributes filtered;
    // The filter also applies below the root: "ok" stays, but the item inside it goes.
    ASSERT_TRUE(load(document, filtered, 0, &ClassFilter::dataClasses()));
    EXPECT_EQ(describe(filtered), "{a=i1 ok={v=i2} p=PersistentAttributes{=[Attribute{id='k' value='v'}]}}");
    EXPECT_NE(output.find("\"ArchiveTestItem\" is not allowed"), std::string::npos) << output;
}

TEST_F(XmlArchiveTest, ARootOfAnotherNameFailsEvenWithOption4) {
    // Option 4 cannot rescue this case, because with the wrong root there is nothing read that
    // could be kept. The cast gives both list elements the same type.
    for (std::uint32_t flags : {0u, unsigned(Archive::kOption4)}) {
        Attributes loaded;
        EXPECT_FALSE(load("<Other a=\"1\"/>", loaded, flags));
        EXPECT_TRUE(loaded.isEmpty());
    }
    EXPECT_NE(output.find("Warning"), std::string::npos);
}

// Builds the root with a chain of depth lists inside it, so the deepest element is at level depth
// + 1.
std::string nestedLists(int depth) {
    std::string document = "<Record>";
    for (int i = 0; i < depth; ++i)
        document += "<Attributes x:id=\"n\">";
    for (int i = 0; i < depth; ++i)
        document += "</Attributes>";
    return document + "</Record>";
}

struct BadDocument {
    const char* what;
    std::string document;
    const char* keptWithOption4; // what option 4 keeps, or null when the document fails anyway
    // The limits come last with defaults, so that rows about other faults can leave them out.
    std::int64_t maxBytes = 0;
    std::int32_t maxElements = 0;
};

// Each row runs as a test of its own and so starts with empty output.
class XmlArchiveBadDocumentTest : public XmlArchiveTest, public testing::WithParamInterface<BadDocument> {};

TEST_P(XmlArchiveBadDocumentTest, FailsWithAWarningUnlessOption4KeepsWhatWasRead) {
    const BadDocument& bad = GetParam();
    Attributes loaded;
    EXPECT_FALSE(load(bad.document, loaded, 0, nullptr, bad.maxBytes, bad.maxElements)) << bad.what;
    EXPECT_NE(output.find("### Warning:"), std::string::npos) << bad.what;

    // Cleared so that the silence required below concerns the second load alone.
    output.clear();
    Attributes kept;
    const bool result = load(bad.document, kept, Archive::kOption4, nullptr, bad.maxBytes, bad.maxElements);
    // A row with a kept text must load under option 4, and a row with null must fail even then.
    EXPECT_EQ(result, bad.keptWithOption4 != nullptr) << bad.what;
    if (result) {
        EXPECT_EQ(describe(kept), bad.keptWithOption4) << bad.what;
        EXPECT_EQ(output, "") << bad.what;
    }
}

// Under option 4 a nested element survives once it was closed: in "truncated" the list c is
// complete and stays, in "malformed" it is still open and goes, and "too deep" loses its whole
// chain. The root's own attributes stay. The root counts as an element: with a limit of 3, Record,
// Attributes and the first Data pass and the second Data stops the reading. The binary row gives
// its length because of the zero bytes inside.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlArchiveBadDocumentTest,
    testing::Values(
        BadDocument{"empty", "", nullptr},
        BadDocument{"wrong type: JSON", "{\"Record\": {\"a\": 1}}", nullptr},
        BadDocument{"wrong type: binary archive", std::string(".zrv\1\0\0\0\6Record", 15), nullptr},
        BadDocument{"truncated", "<Record a=\"1\"><Attributes x:id=\"c\" v=\"2\"/><Attri", "{a=i1 c={v=i2}}"},
        BadDocument{"malformed", "<Record a=\"1\"><Attributes x:id=\"c\"></Record>", "{a=i1}"},
        BadDocument{"two roots", "<Record a=\"1\"/><Record b=\"2\"/>", "{a=i1}"},
        BadDocument{"too deep", nestedLists(300), "{}"},
        BadDocument{"too large", "<Record a=\"1\">" + std::string(4000, ' ') + "</Record>", "{a=i1}", 2048},
        BadDocument{"too many elements",
                    "<Record a=\"1\"><Attributes x:id=\"b\"/><Data value=\"2\"/><Data/></Record>",
                    "{a=i1 b={} =[i2]}", 0, 3},
        BadDocument{"entity expansion",
                    "<!DOCTYPE Record [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
                    "<Record v=\"&b;\"/>",
                    nullptr}));

TEST_F(XmlArchiveTest, SavingFailsOnObjectsThatCannotBeWritten) {
    struct Case {
        const char* what;
        std::function<void(Attributes&)> fill;
    };
    const Case cases[] = {
        {"an object whose save fails",
         [](Attributes& list) {
             ArchiveTestItem* failing = item("x", 1);
             failing->failSave = true;
             put(list, "item", failing);
         }},
        {"a queue item that is not an attribute",
         [](Attributes& list) {
             auto* items = new AttributeQueue;
             items->add(new Attributes);
             put(list, "items", items);
         }},
        {"CDATA without a stream", [](Attributes& list) { put(list, "CDATA", new Attributes); }},
        {"a name that is not an XML name",
         [](Attributes& list) { list.setAttribute("two words", Variant(1)); }},
        {"a list that holds itself",
         [](Attributes& list) {
             auto* self = new Attributes;
             Variant holder;
             holder.setObject(self);
             // kShare makes the list hold a reference to itself, so the save has to give up
             // instead of descending without end.
             self->setAttribute("self", holder, IAttributes::kShare);
             put(list, "loop", self);
         }},
    };
    for (const Case& c : cases) {
        Attributes list;
        c.fill(list);
        EXPECT_EQ(save(list), "<failed>") << c.what;
        if (Attribute* loop = list.find("loop")) // break the cycle so the test does not leak
            static_cast<Attributes*>(Object::castFrom(loop->getValue().asUnknown()))->removeAll();
    }
    Attributes list;
    // The list itself is empty and harmless; the empty root name alone makes this fail.
    EXPECT_EQ(save(list, 0, ""), "<failed>");
}

TEST_F(XmlArchiveTest, TheDeepestTreeThatSavesAlsoLoads) {
    // The root and its nested lists: as many levels as reading accepts.
    Attributes list;
    Attributes* innermost = &list;
    // The root is level 1, so the loop adds kMaxDepth - 1 lists. With a limit of 4 it would add
    // levels 2, 3 and 4.
    for (int level = 1; level < XmlArchive::kMaxDepth; ++level) {
        auto* nested = new Attributes;
        put(*innermost, "n", nested);
        // The tree holds this very object, not a copy, so later additions through the pointer
        // become part of list.
        innermost = nested;
    }
    const std::string document = save(list);
    ASSERT_NE(document, "<failed>");
    Attributes loaded;
    EXPECT_TRUE(load(document, loaded));
    EXPECT_EQ(describe(loaded), describe(list));

    // One level more than reading accepts: saving must refuse it rather than produce a document
    // that cannot be loaded.
    put(*innermost, "n", new Attributes);
    EXPECT_EQ(save(list), "<failed>");
}

TEST_F(XmlArchiveTest, InstancesSaveAndLoadThroughTheArchive) {
    MemoryStream stream;
    ArchiveTestItem original;
    original.name = "instance";
    original.level = 9;
    {
        XmlArchive archive(stream);
        ASSERT_TRUE(archive.saveInstance("ArchiveTestItem", original));
    }
    stream.seek(0, IStream::kSeekSet);
    // loadInstance fills an object that already exists, where loadObject creates the objects of a
    // list itself.
    ArchiveTestItem copy;
    XmlArchive archive(stream);
    ASSERT_TRUE(archive.loadInstance("ArchiveTestItem", copy));
    EXPECT_EQ(copy.name.toUTF8(), "instance");
    EXPECT_EQ(copy.level, 9);
}

TEST(MemoryStreamObjectTest, IsAStreamThatAListCanHoldAndCopy) {
    ObjectRef<MemoryStreamObject> stream;
    stream.adopt(streamOf("bytes"));
    ObjectRef<IMemoryStream> face;
    face.adopt(tz::queryInterface<IMemoryStream>(stream->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_EQ(bytesOf(*face), "bytes");

    Attributes list;
    Variant holder;
    holder.setObject(stream.get());
    list.setAttribute("CDATA", holder, IAttributes::kShare);
    // Although the list shares the stream, copying the list must duplicate it: another object with
    // the same bytes, positioned at 0 and thus ready to be read from the start.
    Attributes copy(list);
    auto* copied = unknown_cast<MemoryStreamObject>(copy.find("CDATA")->getValue().asUnknown());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, stream.get());
    EXPECT_EQ(bytesOf(*copied), "bytes");
    EXPECT_EQ(copied->tell(), 0);
}

} // namespace
} // namespace tz
