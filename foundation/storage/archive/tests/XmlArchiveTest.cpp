/*
 * Checks that attribute lists and objects survive the way into an XML document and back, and that
 * documents or entries which cannot be handled fail or are left out with a warning. Most tests
 * build a list, turn it into text with save, read it with load and compare the text that describe
 * makes of the result. The fixture gathers debug output in one string, so a test can also demand a
 * warning or silence. Tables drive the cases for escaped names, broken documents and unwritable
 * entries, and a last table holds two ways of reading a persistent list against each other.
 */
#include "foundation/storage/archive/XmlArchive.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/testing/StreamTesting.h"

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
using test::bytesOf;

// Returns a new object that the caller has to take over; the tests pass it straight to put or
// queue and do not release it themselves.
ArchiveTestItem* item(const char* name, std::int64_t level) {
    auto* made = new ArchiveTestItem;
    made->name = name;
    made->level = level;
    return made;
}

// The stream is left standing behind the bytes just written, not rewound. The caller takes over
// the new object.
MemoryStreamObject* streamOf(std::string_view bytes) {
    auto* stream = new MemoryStreamObject;
    stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    return stream;
}

class XmlArchiveTest : public testing::Test {
protected:
    void SetUp() override {
        ZorvSetDebugOutput([this](std::string_view text) { output += text; });
    }
    // The sink set in SetUp captures this fixture, so it has to be removed before the fixture is
    // destroyed; a later message would otherwise write into a dead string.
    void TearDown() override { ZorvSetDebugOutput({}); }

    /** The document the list saves to, or "<failed>". */
    static std::string save(Attributes& list, std::uint32_t flags = 0, const char* record = "Record") {
        MemoryStream stream;
        XmlArchive archive(stream, flags);
        if (!archive.saveObject(record, list)) return "<failed>";
        return bytesOf(stream);
    }

    /** The same with a class filter, and leaving out what cannot be written when skip is set. */
    static std::string save(Attributes& list, const ClassFilter* filter, bool skip) {
        MemoryStream stream;
        XmlArchive archive(stream);
        archive.setClassFilter(filter);
        archive.setSkipUnwritable(skip);
        if (!archive.saveObject("Record", list)) return "<failed>";
        return bytesOf(stream);
    }

    // Reads the document into the list under the record name "Record", which is also what both
    // forms of save use unless told otherwise. The defaults give a plain load without a class
    // filter.
    static bool load(const std::string& document, Attributes& list, std::uint32_t flags = 0,
                     const ClassFilter* filter = nullptr, std::int64_t maxBytes = 0,
                     std::int32_t maxElements = 0) {
        MemoryStream stream;
        stream.write(document.data(), static_cast<std::int32_t>(document.size()));
        // Reading starts at the stream's current position, and the write has left that at the end.
        stream.seek(0, IStream::kSeekSet);
        XmlArchive archive(stream, flags);
        archive.setClassFilter(filter);
        // Zeros do not make reading unbounded: the document of 300 nested lists is refused with
        // all three values at zero.
        archive.setReadLimits(0, maxBytes, maxElements);
        return archive.loadObject("Record", list);
    }

    // Saves and loads with the same flags, since some of them, such as kCDataUtf8, change the
    // meaning of the bytes on both sides. When loading fails, the document is part of the answer,
    // so the failed comparison shows it.
    static std::string roundTrip(Attributes& list, std::uint32_t flags = 0) {
        const std::string document = save(list, flags);
        Attributes loaded;
        if (!load(document, loaded, flags)) return "<not loaded>\n" + document;
        return describe(loaded);
    }

    // Debug text since SetUp or the last clear. A test that looks at the warnings of one step
    // clears it right before that step.
    std::string output;
};

constexpr const char* kXmlHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

TEST_F(XmlArchiveTest, PlainValuesBecomeAttributesOfOneEmptyElement) {
    Attributes list;
    list.setAttribute("a", Variant(1));
    list.setAttribute("b", Variant("x"));
    list.setAttribute("c", Variant(2.5));
    const std::string document = save(list);
    EXPECT_EQ(document, std::string(kXmlHeader) + "<Record a=\"1\" b=\"x\" c=\"2.5\"/>\n");

    // The document holds no types, so the reader derives them from the text: "1" becomes an
    // integer, "2.5" a floating-point number and "x" stays a string.
    Attributes loaded;
    ASSERT_TRUE(load(document, loaded));
    EXPECT_EQ(describe(loaded), "{a=i1 b='x' c=f2.5}");
    EXPECT_EQ(output, "");

    // The format and the answer of isUntyped must not depend on the options, so all four are set
    // at once.
    MemoryStream stream;
    XmlArchive archive(stream, XmlArchive::kCDataUtf8 | XmlArchive::kDeclareNamespace |
                                   XmlArchive::kKeepPartial | XmlArchive::kKeepWhitespace);
    EXPECT_EQ(archive.getFormat(), Archive::kXml);
    EXPECT_FALSE(archive.isUntyped());
}

TEST_F(XmlArchiveTest, StringsThatReadAsOtherNumbersCarryTheMarker) {
    struct Case {
        const char* value;
        const char* written; // the attribute's text in the document
        const char* readBack;
    };
    // A string gets the marker when it would be read as a number whose own text differs: "007"
    // reads as 7, which is written "7", so without the marker the zeros would be lost. "42" gives
    // the same text again and goes without, at the price of coming back as an integer. " 7" and
    // "1-2" do not read as numbers at all. Some literals are split after the marker because a hex
    // escape would swallow the digits or the letter that follow.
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
        {"+7", "\xEF\xBF\xB9+7", "'+7'"},
        {".5", "\xEF\xBF\xB9.5", "'.5'"},
        {"1E3",
         "\xEF\xBF\xB9"
         "1E3",
         "'1E3'"},
        {"123456789012345678901234",
         "\xEF\xBF\xB9"
         "123456789012345678901234",
         "'123456789012345678901234'"}, // too long for an integer: read back as a double
        {"-1234567890123", "-1234567890123", "i-1234567890123"},
        {"-", "-", "'-'"},
        {"e", "e", "'e'"},
        {"1-2", "1-2", "'1-2'"},
    };
    for (const Case& c : cases) {
        Attributes list;
        list.setAttribute("v", Variant(c.value));
        const std::string document = save(list);
        EXPECT_EQ(document, std::string(kXmlHeader) + "<Record v=\"" + c.written + "\"/>\n") << c.value;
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
    deeper->setAttribute("text", Variant("a & <b> \"c\"\n"));
    put(*child, "deeper", deeper);
    put(list, "child", child);
    put(list, "item", item("first", 2));
    // Values queued under one name gather in one queue, which becomes a "List" element carrying
    // the name; the items inside have no key of their own.
    list.queueAttribute("values", Variant(1));
    list.queueAttribute("values", Variant("42"));
    list.queueAttribute("values", Variant("007"));
    list.queueAttribute("values", Variant("x"));
    queue(list, "values", item("queued", 5));
    auto* queuedList = new Attributes;
    queuedList->setAttribute("k", Variant("v"));
    queue(list, "values", queuedList);
    // A queue under the empty name gets no "List" around it: its items stand directly in the
    // element of the list that owns them, and elements without a key are queued there again on
    // reading.
    list.queueAttribute("", Variant("loose"));
    put(list, "none", new AttributeQueue);
    // This class writes each entry as an "Attribute" child with id and value, where a plain list
    // turns simple values into XML attributes. Reading therefore shows them as a queue under the
    // empty name.
    auto* persistent = new PersistentAttributes;
    persistent->setAttribute("p", Variant(1));
    persistent->setAttribute("q", Variant("two"));
    put(list, "persistent", persistent);

    const std::string document = save(list);
    // Simple values come first as attributes of the start tag, whatever their place in the list;
    // everything nested follows as child elements, with its key in "x:id". The line break in
    // "text" has to be written as "&#10;", because an XML parser turns a bare line break in an
    // attribute value into a space.
    EXPECT_EQ(document,
              std::string(kXmlHeader) +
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

TEST_F(XmlArchiveTest, NamespaceDeclarationOnlyOnTheRootWithOption2) {
    Attributes list;
    put(list, "child", new Attributes);
    EXPECT_EQ(save(list, XmlArchive::kDeclareNamespace),
              std::string(kXmlHeader) + "<Record xmlns:x=\"urn:zadavu:archive:attributes\">\n"
                                        "\t<Attributes x:id=\"child\"/>\n"
                                        "</Record>\n");
    // Without the option the prefix x is used undeclared. The other tests load such documents, so
    // the reader must not insist on a declaration.
    EXPECT_EQ(save(list).find("xmlns"), std::string::npos);
    // Every attribute but "x:id" is read as an entry, the declaration too.
    EXPECT_EQ(roundTrip(list, XmlArchive::kDeclareNamespace),
              "{xmlns:x='urn:zadavu:archive:attributes' child={}}");
}

TEST_F(XmlArchiveTest, CharacterDataIsUtf8WithOption1AndOtherwise16BitCharacters) {
    const std::string utf8 = "caf\xC3\xA9 ]]> <end>";
    // The same text in 16-bit characters, low byte first: 14 characters make 28 bytes. The length
    // is given because the text is full of zero bytes, at the first of which a plain literal would
    // end.
    const std::string utf16("c\0a\0f\0\xE9\0 \0]\0]\0>\0 \0<\0e\0n\0d\0>\0", 28);
    for (const auto& [flags, bytes] : {std::pair<std::uint32_t, std::string>{XmlArchive::kCDataUtf8, utf8},
                                       std::pair<std::uint32_t, std::string>{0, utf16}}) {
        Attributes list;
        list.setAttribute("n", Variant(1));
        auto* nested = new Attributes;
        // The key "CDATA" is special: a stream stored under it becomes character data of the
        // element that holds the list, not a child element.
        put(*nested, "CDATA", streamOf(bytes));
        put(list, "nested", nested);
        put(list, "CDATA", streamOf(bytes));
        const std::string document = save(list, flags);
        // A CDATA section cannot contain "]]>", so the writer ends the section after "]]" and
        // opens another that starts with ">". The document is UTF-8 with either flag; the flag
        // only decides how the stream's bytes are converted.
        EXPECT_NE(document.find("<![CDATA[caf\xC3\xA9 ]]]]><![CDATA[> <end>]]>"), std::string::npos)
            << document;
        EXPECT_EQ(roundTrip(list, flags),
                  "{n=i1 nested={CDATA=stream:" + bytes + "} CDATA=stream:" + bytes + "}");
    }

    // Sections of one element are appended to one stream.
    Attributes loaded;
    // The blank between the two sections is not part of the data and must not end up in the
    // stream.
    ASSERT_TRUE(load("<Record><![CDATA[ab]]> <![CDATA[cd]]></Record>", loaded, XmlArchive::kCDataUtf8));
    EXPECT_EQ(describe(loaded), "{CDATA=stream:abcd}");
}

TEST_F(XmlArchiveTest, ConditionalInstructionsSwitchContentOff) {
    Attributes loaded;
    // An instruction governs what follows it until the next one. "mac" switches content off, the
    // empty platform switches it on again, "not:config release" switches it off, and "platform
    // win" brings it back although the instruction before it was of another kind. So "all" and "q"
    // remain, while "mac" and "debug" are dropped.
    ASSERT_TRUE(load("<Record a=\"1\">"
                     "<?platform mac?><Attributes x:id=\"mac\" v=\"1\"/>"
                     "<?platform?><Attributes x:id=\"all\" v=\"2\"/>"
                     "<?not:config release?><Attributes x:id=\"debug\"/>"
                     "<?platform win?><List x:id=\"q\"><Data value=\"3\"/></List>"
                     "</Record>",
                     loaded));
    EXPECT_EQ(describe(loaded), "{a=i1 all={v=i2} q=[i3]}");
}

TEST_F(XmlArchiveTest, ClassesOutsideTheFilterAndUnknownClassesAreSkipped) {
    // Each child tests one outcome: a known class, an unknown one, an object that refuses to load,
    // an object nested in a list, and a list class with entries of its own. An element that cannot
    // become an object costs only itself; the load still succeeds.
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
    // The data classes include both list classes and "Attribute" but not ArchiveTestItem. The
    // filter works at every depth: "ok" stays and loses only its child "inner".
    ASSERT_TRUE(load(document, filtered, 0, &ClassFilter::dataClasses()));
    EXPECT_EQ(describe(filtered), "{a=i1 ok={v=i2} p=PersistentAttributes{=[Attribute{id='k' value='v'}]}}");
    EXPECT_NE(output.find("\"ArchiveTestItem\" is not allowed"), std::string::npos) << output;
}

TEST_F(XmlArchiveTest, ARootOfAnotherNameFailsEvenWithOption4) {
    // kKeepPartial keeps what was read before an error, and with the wrong root there is nothing
    // to keep. The cast gives both values one type, which the braced list requires.
    for (std::uint32_t flags : {0u, unsigned(XmlArchive::kKeepPartial)}) {
        Attributes loaded;
        EXPECT_FALSE(load("<Other a=\"1\"/>", loaded, flags));
        EXPECT_TRUE(loaded.isEmpty());
    }
    EXPECT_NE(output.find("Warning"), std::string::npos);
}

// The depth does not count the root: 300 gives 301 nested elements, beyond the 256 levels the
// archive allows. All lists share the key "n", which does no harm since each has only one child.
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
    const char* keptWithOption4; // what kKeepPartial keeps, or null when the document fails anyway
    std::int64_t maxBytes = 0;
    // The root counts too. With a limit of 3, "Record", "Attributes" and the first "Data" are
    // read, and the second "Data" is one too many.
    std::int32_t maxElements = 0;
};

// googletest prints parameters through this operator, so a failure shows the short name and not a
// document of thousands of characters.
std::ostream& operator<<(std::ostream& out, const BadDocument& c) { return out << c.what; }

class XmlArchiveBadDocumentTest : public XmlArchiveTest, public testing::WithParamInterface<BadDocument> {};

TEST_P(XmlArchiveBadDocumentTest, FailsWithAWarningUnlessOption4KeepsWhatWasRead) {
    const BadDocument& bad = GetParam();
    Attributes loaded;
    // Without the option any error fails the whole load, even where a usable part had been read by
    // then.
    EXPECT_FALSE(load(bad.document, loaded, 0, nullptr, bad.maxBytes, bad.maxElements)) << bad.what;
    EXPECT_NE(output.find("### Warning:"), std::string::npos) << bad.what;

    output.clear();
    Attributes kept;
    const bool result =
        load(bad.document, kept, XmlArchive::kKeepPartial, nullptr, bad.maxBytes, bad.maxElements);
    // A load that keeps a part counts as a success and gives no warning. A row without a kept text
    // has to fail with the option too.
    EXPECT_EQ(result, bad.keptWithOption4 != nullptr) << bad.what;
    if (result) {
        EXPECT_EQ(describe(kept), bad.keptWithOption4) << bad.what;
        EXPECT_EQ(output, "") << bad.what;
    }
}

// What option 4 keeps is what was complete when the error came. In "truncated" the list "c" is
// closed before the cut, so it stays; in "malformed" the root's end tag arrives while "c" is open,
// so "c" is lost and only the root's attribute remains. In "too deep" no list was closed before
// the limit, which leaves an empty result. The first three rows never reach a valid root, and the
// entity row fails either way. The binary row gives its length, 15, because it contains zero
// bytes.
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
                    nullptr}),
    test::CaseName());

/** Entries that no document can hold, each beside the entries "before" and "after" that can. */
struct Unwritable {
    const char* what;
    const char* entry;                    // the name the warning gives
    // A std::function, so that a row can name a shared helper or bring its own lambda.
    std::function<void(Attributes&)> add; // adds the entry
    const char* kept;                     // what reading gives back when it was left out
    bool filtered = false;                // written with the data classes' filter
};

const Unwritable kUnwritable[] = {
    {"an object whose save fails", "o", archivetest::addRefusingItem, "{before=i1 after={k='v'}}"},
    {"a queue item that is not an attribute", "items",
     [](Attributes& list) {
         // This first value creates the queue. It is then fetched and given a bare list directly,
         // since queueAttribute would wrap the item in an attribute. Only that item is unwritable,
         // so "items=[i7]" remains after skipping.
         list.queueAttribute("items", Variant(7));
         Variant queue;
         list.getAttribute(queue, "items");
         unknown_cast<AttributeQueue>(queue.asUnknown())->add(new Attributes);
     },
     "{before=i1 items=[i7] after={k='v'}}"},
    {"CDATA without a stream", "CDATA", [](Attributes& list) { put(list, "CDATA", new Attributes); },
     "{before=i1 after={k='v'}}"},
    {"a list that holds itself", "self",
     [](Attributes& list) {
         // The list "loop" can be written itself; only its entry "self", which leads back to it,
         // cannot. That is why the warning names "self" and "n" is kept.
         auto* loop = new Attributes;
         loop->setAttribute("n", Variant(2));
         archivetest::addItself(*loop);
         put(list, "loop", loop);
     },
     "{before=i1 loop={n=i2} after={k='v'}}"},
    {"an object of a class the filter does not let in", "item",
     [](Attributes& list) { put(list, "item", item("x", 1)); }, "{before=i1 after={k='v'}}", true},
};

/** Breaks the loop of the case that makes one, so the test does not leak. */
void breakLoops(Attributes& list) {
    // Only one case has an entry "loop"; for the others find gives null and nothing happens.
    // Emptying the list removes the reference it holds to itself, which would otherwise keep it
    // alive.
    if (Attribute* loop = list.find("loop"))
        static_cast<Attributes*>(Object::castFrom(loop->getValue().asUnknown()))->removeAll();
}

// The bad entry stands between two good ones, a simple value and a nested list, so the tests see
// that writing goes on after it.
Attributes& fillAround(Attributes& list, const Unwritable& c) {
    list.setAttribute("before", Variant(1));
    c.add(list);
    auto* after = new Attributes;
    after->setAttribute("k", Variant("v"));
    put(list, "after", after);
    return list;
}

TEST_F(XmlArchiveTest, SavingFailsOnObjectsThatCannotBeWritten) {
    for (const Unwritable& c : kUnwritable) {
        Attributes list;
        fillAround(list, c);
        // With skip off, one entry that cannot be written is enough to fail the whole save.
        EXPECT_EQ(save(list, c.filtered ? &ClassFilter::dataClasses() : nullptr, false), "<failed>")
            << c.what;
        breakLoops(list);
    }
    Attributes list;
    // The record name becomes the root's element name as it stands. Unlike the names of entries it
    // is not escaped, so an empty name or one with a blank fails.
    EXPECT_EQ(save(list, 0, ""), "<failed>");
    EXPECT_EQ(save(list, 0, "two words"), "<failed>");
}

TEST_F(XmlArchiveTest, SkippingLeavesOutWhatCannotBeWrittenWithAWarningAndSavesTheRest) {
    for (const Unwritable& c : kUnwritable) {
        SCOPED_TRACE(c.what);
        // All cases share one string of output; without this a warning of an earlier case could
        // satisfy the search below.
        output.clear();
        Attributes list;
        fillAround(list, c);
        const std::string document = save(list, c.filtered ? &ClassFilter::dataClasses() : nullptr, true);
        // This comes before the assertions, because a failed ASSERT leaves the function at once
        // and the loop would stay.
        breakLoops(list);
        ASSERT_NE(document, "<failed>");
        EXPECT_NE(output.find(std::string("### Warning: Entry \"") + c.entry + "\""), std::string::npos)
            << output;
        Attributes loaded;
        // Loading with the data classes' filter also shows that nothing outside them was left in
        // the document.
        ASSERT_TRUE(load(document, loaded, 0, &ClassFilter::dataClasses())) << document;
        EXPECT_EQ(describe(loaded), c.kept) << document;
    }
}

TEST_F(XmlArchiveTest, NamesThatCannotStandAsTheyAreAreEscapedBothWays) {
    struct Case {
        const char* name;
        const char* attribute; // the attribute name written for an entry of that name
        const char* id;        // the text of "x:id" for a key of that name
    };
    // An escaped attribute name is "x:_" followed by the name, with "_" and two hex digits for
    // each byte that cannot stay: the blank in "my key" gives "_20". "1abc" needs only the prefix,
    // as an XML name cannot begin with a digit. A name that looks like an escape is escaped again,
    // its underscores as "_5F", so that reading restores it exactly. The text of "x:id" is an
    // attribute value and can hold nearly anything; only control characters, bytes that are not
    // UTF-8 and texts that look like escapes are changed there.
    const Case cases[] = {
        {"my key", "x:_my_20key", "my key"},
        {"1abc", "x:_1abc", "1abc"},
        {"a:b", "x:_a_3Ab", "a:b"},
        {"x:id", "x:_x_3Aid", "x:id"},
        {"xmlns:x", "x:_xmlns_3Ax", "xmlns:x"},
        {"x:_my_20key", "x:_x_3A_5Fmy_5F20key", "x:_x_3A_5Fmy_5F20key"},
        {"gr\xC3\xB6\xC3\x9F"
         "e",
         "gr\xC3\xB6\xC3\x9F"
         "e",
         "gr\xC3\xB6\xC3\x9F"
         "e"},
        {"a_b.c-d", "a_b.c-d", "a_b.c-d"},
        {"tab\there", "x:_tab_09here", "tab&#9;here"},
        {"\x01", "x:__01", "x:__01"},
        {"\xFF\xFE", "x:__FF_FE", "x:__FF_FE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes list;
        // The name is used in both places it can appear: as an XML attribute here and as the key
        // of a nested list below.
        list.setAttribute(c.name, Variant(1));
        auto* child = new Attributes;
        put(*child, c.name, new Attributes);
        put(list, "child", child);
        const std::string document = save(list);
        EXPECT_EQ(document, std::string(kXmlHeader) + "<Record " + c.attribute +
                                "=\"1\">\n\t<Attributes x:id=\"child\">\n\t\t<Attributes x:id=\"" + c.id +
                                "\"/>\n\t</Attributes>\n</Record>\n");
        Attributes loaded;
        ASSERT_TRUE(load(document, loaded));
        // The two entries are reached by position next, so their number has to be certain first.
        ASSERT_EQ(loaded.countAttributes(), 2);
        EXPECT_STREQ(loaded.entryAt(0)->getName().str(), c.name);
        EXPECT_EQ(describe(loaded.entryAt(0)->getValue()), "i1");
        EXPECT_EQ(describe(loaded.entryAt(1)->getValue()), "{" + std::string(c.name) + "={}}");
    }

    // The empty name as an entry (as a key it means "no key", which queues the element).
    Attributes list;
    // The escape of the empty name is the bare prefix "x:_" with nothing behind it.
    list.setAttribute("", Variant(1));
    const std::string document = save(list);
    EXPECT_EQ(document, std::string(kXmlHeader) + "<Record x:_=\"1\"/>\n");
    Attributes loaded;
    ASSERT_TRUE(load(document, loaded));
    EXPECT_EQ(describe(loaded), "{=i1}");
    EXPECT_EQ(output, "");
}

TEST_F(XmlArchiveTest, NamesAreReadAsTheyAreWrittenUnlessTheyAreEscapes) {
    Attributes loaded;
    // Only an escape the writer itself would produce is decoded. "zz" is not hex, so "x:_bad_zz"
    // keeps its name; "_41" would be the letter A, which never needs escaping, so "x:_a_41" keeps
    // its name too. "x:_" is the empty name, and "x:_a_20b" gives "a b" as a key.
    ASSERT_TRUE(
        load("<Record gr\xC3\xB6\xC3\x9F"
             "e=\"3\" \xC3\xA9=\"1\" \xC3\xBC=\"2\" x:other=\"4\" x:_bad_zz=\"5\" x:_a_41=\"6\" x:_=\"7\">"
             "<Attributes x:id=\"\xC3\xA9t\xC3\xA9\"/><Attributes x:id=\"x:_a_20b\"/></Record>",
             loaded));
    EXPECT_EQ(describe(loaded), "{gr\xC3\xB6\xC3\x9F"
                                "e=i3 \xC3\xA9=i1 \xC3\xBC=i2 x:other=i4 x:_bad_zz=i5 x:_a_41=i6 =i7 "
                                "\xC3\xA9t\xC3\xA9={} a b={}}");
}

/** How the levels of a tree nest: lists in lists; lists in queues ("List" and an element per level);
    values in queues ("Data" elements at the end). */
enum class Shape { kLists, kQueuedLists, kQueuedValues };

/** A tree whose document nests exactly levels elements, the root included. */
void buildTree(Attributes& root, int levels, Shape shape) {
    Attributes* innermost = &root;
    // left counts the elements still to be nested; the root has used one. A nested list costs one
    // element, a queue two. For 256 levels left starts at 255: queued lists take 127 rounds of two
    // and end with one plain list. For 257 levels it starts at 256, and 128 rounds come out even.
    for (int left = levels - 1; left > 0;) {
        if (shape == Shape::kLists || (left == 1 && shape == Shape::kQueuedLists)) {
            auto* nested = new Attributes;
            put(*innermost, "n", nested);
            innermost = nested;
            --left;
        } else if (left == 1) {
            innermost->queueAttribute("", Variant(1)); // a "Data" element right in the list's element
            --left;
        } else if (left == 2 && shape == Shape::kQueuedValues) {
            innermost->queueAttribute("v", Variant(1)); // "List" and "Data"
            left -= 2;
        } else {
            auto* nested = new Attributes;
            queue(*innermost, "q", nested); // "List" and "Attributes"
            innermost = nested;
            left -= 2;
        }
    }
}

TEST_F(XmlArchiveTest, TheDeepestTreeOfEveryShapeSavesAndLoadsAndOneLevelMoreDoesNotSave) {
    const std::pair<Shape, const char*> shapes[] = {{Shape::kLists, "lists"},
                                                    {Shape::kQueuedLists, "queued lists"},
                                                    {Shape::kQueuedValues, "queued values"}};
    for (const auto& [shape, what] : shapes) {
        SCOPED_TRACE(what);
        Attributes deepest;
        // The deepest tree has to pass both ways: a writer that allowed more depth than the reader
        // would produce documents that cannot be loaded.
        buildTree(deepest, XmlArchive::kMaxDepth, shape);
        const std::string document = save(deepest);
        ASSERT_NE(document, "<failed>");
        Attributes loaded;
        EXPECT_TRUE(load(document, loaded));
        EXPECT_EQ(describe(loaded), describe(deepest));

        Attributes tooDeep;
        buildTree(tooDeep, XmlArchive::kMaxDepth + 1, shape);
        EXPECT_TRUE(save(tooDeep) == "<failed>"); // not the whole document when it fails

        // Leaving out what is too deep gives a document that loads.
        output.clear();
        // The same tree is saved again with skipping on, and only the part below the limit is
        // dropped.
        const std::string shortened = save(tooDeep, nullptr, true);
        EXPECT_NE(output.find("nested deeper than 256 levels"), std::string::npos) << output;
        Attributes kept;
        EXPECT_TRUE(load(shortened, kept));
    }
}

TEST_F(XmlArchiveTest, InstancesSaveAndLoadThroughTheArchive) {
    MemoryStream stream;
    ArchiveTestItem original;
    original.name = "instance";
    original.level = 9;
    {
        // The archive used for writing ends with this scope, before the stream is rewound and read
        // by another.
        XmlArchive archive(stream);
        ASSERT_TRUE(archive.saveInstance("ArchiveTestItem", original));
    }
    stream.seek(0, IStream::kSeekSet);
    ArchiveTestItem copy;
    XmlArchive archive(stream);
    // loadInstance fills an object that exists already, so the class is not created by name here.
    ASSERT_TRUE(archive.loadInstance("ArchiveTestItem", copy));
    EXPECT_EQ(copy.name.toUTF8(), "instance");
    EXPECT_EQ(copy.level, 9);
}

// One document and the settings to read it with. There is no expected result, because the test
// only compares two readers.
struct ListDocument {
    const char* what;
    std::string document;
    std::uint32_t flags = 0;
    const ClassFilter* filter = nullptr;
    std::int32_t maxElements = 0;
};

std::ostream& operator<<(std::ostream& out, const ListDocument& c) { return out << c.what; }

class XmlAttributeListTest : public XmlArchiveTest, public testing::WithParamInterface<ListDocument> {
protected:
    /** What reading the document into a list that held "old" gives: the answer, the list and the
        warnings. */
    std::string read(bool asList) {
        const ListDocument& c = GetParam();
        MemoryStream stream;
        stream.write("skipped", 7); // the document starts where the stream stands
        stream.write(c.document.data(), static_cast<std::int32_t>(c.document.size()));
        // Seven is the length of "skipped", so reading begins right at the document.
        stream.seek(7, IStream::kSeekSet);
        XmlArchive archive(stream, c.flags);
        archive.setClassFilter(c.filter);
        archive.setReadLimits(0, 0, c.maxElements);
        PersistentAttributes list;
        // An entry from before shows what reading does with old content, and whether a failed load
        // leaves it alone; both readers have to agree on that as well.
        list.setAttribute("old", Variant(std::int64_t{1}));
        // Each call reports only its own warnings, so the texts of the two calls can be compared.
        output.clear();
        // Either the reader made for lists of attributes or the general one runs on the same
        // bytes, with the same flags, filter and limit.
        const bool loaded =
            asList ? archive.loadAttributeList("Record", list) : archive.loadInstance("Record", list);
        return (loaded ? "loaded " : "failed ") + describe(list) + " " + output;
    }
};

TEST_P(XmlAttributeListTest, ReadsAsTheGeneralReaderReads) {
    // The general reader sets the standard. A row may load or fail; what counts is that the
    // answer, the list and the warnings are the same.
    const std::string general = read(false);
    EXPECT_EQ(read(true), general);
}

// ListDocument stores only the address of its filter, so the filter has to live as long as the
// table does.
const ClassFilter kNoClasses{"Attributes"};

// The first rows are documents made of plain "Attribute" elements with id and value. Most of the
// others break that pattern in one place, such as a key, a further attribute, a missing id, a
// child element, another class or an instruction, where a reader specialised in the pattern could
// differ from the general one. The last row allows two elements: the root and the first
// "Attribute" use them up, and the second one exceeds the limit.
INSTANTIATE_TEST_SUITE_P(
    Documents, XmlAttributeListTest,
    testing::Values(
        ListDocument{"plain",
                     std::string(kXmlHeader) +
                         "<Record>\n\t<Attribute id=\"Document:Title\" value=\"Pad &amp; &lt;Lead&gt;\"/>\n"
                         "\t<Attribute id=\"n\" value=\"12\"/><Attribute id=\"r\" value=\"-1.5e3\"/>"
                         "<Attribute id=\"e\" value=\"\"/><Attribute id=\"u\" value=\"Gr\xC3\xBC\xC3\x9F\"/>"
                         "</Record>"},
        ListDocument{"number marker", "<Record><Attribute id=\"m\" value=\"\xEF\xBF\xB9"
                                      "007\"/></Record>"},
        ListDocument{"a name twice",
                     "<Record><Attribute id=\"a\" value=\"1\"/><Attribute id=\"b\" value=\"2\"/>"
                     "<Attribute id=\"a\" value=\"3\"/></Record>"},
        ListDocument{"empty", "<Record/>"},
        ListDocument{"numeric name", "<Record><Attribute id=\"1.50\" value=\"x\"/></Record>"},
        ListDocument{"name beyond ASCII",
                     "<Record><Attribute id=\"Gr\xC3\xBC\xC3\x9F\" value=\"x\"/></Record>"},
        ListDocument{"keyed entry", "<Record><Attribute x:id=\"k\" id=\"a\" value=\"x\"/></Record>"},
        ListDocument{"another attribute", "<Record><Attribute id=\"a\" value=\"x\" type=\"t\"/></Record>"},
        ListDocument{"no value", "<Record><Attribute id=\"a\"/><Attribute id=\"b\" value=\"2\"/></Record>"},
        ListDocument{"no name", "<Record><Attribute value=\"x\"/></Record>"},
        ListDocument{"nested element",
                     "<Record><Attribute id=\"a\" value=\"x\"><Attributes/></Attribute></Record>"},
        ListDocument{"another class",
                     "<Record><Attribute id=\"a\" value=\"x\"/><Attributes x:id=\"q\" v=\"1\"/>"
                     "</Record>"},
        ListDocument{"unknown class", "<Record><NoSuchClass/><Attribute id=\"a\" value=\"x\"/></Record>"},
        ListDocument{"instruction", "<Record><?platform mac?><Attribute id=\"a\" value=\"x\"/><?platform?>"
                                    "<Attribute id=\"b\" value=\"y\"/></Record>"},
        ListDocument{"text and CDATA", "<Record>text<Attribute id=\"a\" value=\"x\"><![CDATA[c]]></Attribute>"
                                       "</Record>"},
        ListDocument{"root attributes", "<Record a=\"1\"><Attribute id=\"b\" value=\"2\"/></Record>"},
        ListDocument{"root of another name", "<Other><Attribute id=\"a\" value=\"x\"/></Other>"},
        ListDocument{"malformed", "<Record><Attribute id=\"a\" value=\"x\"></Record>"},
        ListDocument{"malformed, partial kept", "<Record><Attribute id=\"a\" value=\"x\"/><Attribute",
                     XmlArchive::kKeepPartial},
        ListDocument{"white space kept", "<Record> <Attribute id=\"a\" value=\"x\"/> </Record>",
                     XmlArchive::kKeepWhitespace},
        ListDocument{"class refused", "<Record><Attribute id=\"a\" value=\"x\"/></Record>", 0, &kNoClasses},
        ListDocument{"too many elements",
                     "<Record><Attribute id=\"a\" value=\"x\"/><Attribute id=\"b\" value=\"y\"/>"
                     "</Record>",
                     0, nullptr, 2}),
    test::CaseName());

TEST(MemoryStreamObjectTest, IsAStreamThatAListCanHoldAndCopy) {
    ObjectRef<MemoryStreamObject> stream;
    // adopt takes over the reference that came with the new object, so no release is needed at the
    // end; the interface queried below is held the same way.
    stream.adopt(streamOf("bytes"));
    ObjectRef<IMemoryStream> face;
    face.adopt(tz::queryInterface<IMemoryStream>(stream->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_EQ(bytesOf(*face), "bytes");

    Attributes list;
    Variant holder;
    holder.setObject(stream.get());
    // kShare lets the list hold this very stream, so the difference found below comes from copying
    // the list.
    list.setAttribute("CDATA", holder, IAttributes::kShare);
    Attributes copy(list);
    auto* copied = unknown_cast<MemoryStreamObject>(copy.find("CDATA")->getValue().asUnknown());
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, stream.get());
    EXPECT_EQ(bytesOf(*copied), "bytes");
    // The copy has to stand at its start, ready to be read, although streamOf did not rewind the
    // original.
    EXPECT_EQ(copied->tell(), 0);
}

} // namespace
} // namespace tz
