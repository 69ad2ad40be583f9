/*
 * Checks the XML parser and the XML writer against in-memory doubles, so no files are needed.
 * Parser tests feed a TestStream to a parser and compare what a recording handler wrote down, one
 * line of text per event; the index of a line in that list is also how a test picks the event to
 * stop at. Writer tests run beginDocument, some steps and endDocument, then compare the bytes in
 * the stream or send them back through parse(). Failures are expected to stick: once a writer step
 * is refused, the later steps and endDocument are refused as well.
 */
#include "platform/text/Xml.h"
#include "platform/base/testing/TestNames.h"
#include "platform/text/NumberText.h"
#include "platform/text/tests/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using texttest::makeText;
using texttest::Ref;
using texttest::utf8Of;

/** A byte stream over a std::string, living on the stack. */
class TestStream final : public IStream {
public:
    std::string bytes;
    // Must stay between 0 and bytes.size(), because read() and write() subtract it from the size
    // without a check. seek() clamps to that range; a test that sets the field directly has to
    // keep to it too.
    std::size_t position = 0;
    bool failReads = false;
    bool failWrites = false;
    bool seekable = true;
    std::size_t mostPerRead = std::string::npos; // a read answers at most this many bytes
    std::size_t failFrom = std::string::npos;    // reads fail once this many bytes were read

    explicit TestStream(std::string content = {}) : bytes(std::move(content)) {}

    // Answers for the two interfaces the stream has and takes a reference for the caller, as the
    // interface rules ask; that reference shows up in count until it is released.
    tresult queryInterface(const UID& iid, void** out) override {
        if (iid == IUnknown::iid || iid == IStream::iid) {
            *out = static_cast<IStream*>(this);
            retain();
            return kResultOk;
        }
        *out = nullptr;
        return kNoInterface;
    }
    std::int32_t retain() override { return ++count; }
    // Reaching zero deletes nothing, since the object belongs to the stack frame of the test. The
    // number is kept just so that a test can look at it.
    std::int32_t release() override { return --count; }

    std::int32_t read(void* destination, std::int32_t n) override {
        // Failing is checked before the end of the data, so a stream with failFrom at 0 fails on
        // its first read. With failFrom left at npos the second condition is never true.
        if (failReads || position >= failFrom) return -1;
        // Bytes at or past failFrom are held back, so the read that reaches the limit still
        // succeeds with a short count and the next one fails. With 34 bytes, failFrom 14 and a
        // large n, the first read gives 14 and the second gives -1.
        const std::size_t available = std::min(bytes.size(), failFrom) - position;
        // When nothing is available this is 0, which tells the reader that the stream has ended,
        // as opposed to the -1 of a failure.
        const std::size_t taken = std::min({available, static_cast<std::size_t>(n), mostPerRead});
        bytes.copy(static_cast<char*>(destination), taken, position);
        position += taken;
        return static_cast<std::int32_t>(taken);
    }
    std::int32_t write(const void* source, std::int32_t n) override {
        if (failWrites) return -1;
        // Overwrites what lies after the position and grows the string for the rest. With 10
        // bytes, position 8 and n of 5, two old bytes are replaced by five new ones and the size
        // becomes 13. At the end of the string it is a plain append.
        bytes.replace(position, std::min(bytes.size() - position, static_cast<std::size_t>(n)),
                      static_cast<const char*>(source), static_cast<std::size_t>(n));
        position += static_cast<std::size_t>(n);
        return n;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(position); }
    bool isSeekable() const override { return seekable; }
    // A mode other than kSeekSet and kSeekCurrent counts from the end. Targets outside the data
    // are clamped instead of refused: with 10 bytes, an offset of 50 from the start lands on 10
    // and an offset of -50 lands on 0.
    std::int64_t seek(std::int64_t offset, std::int32_t mode) override {
        std::int64_t target = mode == kSeekSet       ? offset
                              : mode == kSeekCurrent ? tell() + offset
                                                     : std::int64_t(bytes.size()) + offset;
        target = std::max<std::int64_t>(0, std::min<std::int64_t>(target, std::int64_t(bytes.size())));
        position = static_cast<std::size_t>(target);
        return target;
    }

    // Starts at 1 for the test that owns the stream. Finding 1 again after a document proves that
    // the writer gave back each reference it took.
    int count = 1;
};

// Overload for raw UTF-16 units. It goes through an IString so that the conversion is the same one
// used for the texts the parser and the writer deal with, and the two sides of a comparison cannot
// differ in how they were converted.
std::string utf8Of(std::u16string_view units) {
    Ref<IString> text(ZorvCreateString());
    text->appendCharacters(units.data(), static_cast<std::int32_t>(units.size()));
    return texttest::utf8Of(text.get());
}

/** Writes every event as one line of text. */
class RecordingHandler final : public IXmlContentHandler {
public:
    std::vector<std::string> events;
    /** Answer this code to the event with this index (counting from 0), when set. */
    int stopAt = -1;
    tresult stopCode = 7;
    IXmlParser* detachFrom = nullptr; // drops itself from this parser on its first element

    // Refuses every interface, including the UTF-8 one, so the parser has to deliver tags through
    // startElement and endElement with IString names.
    tresult queryInterface(const UID&, void** out) override {
        *out = nullptr;
        return kNoInterface;
    }
    // No counting: the handler lives on the stack of the test, and no reference held by a parser
    // may decide when it ends.
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    // Attributes are written in the order in which the dictionary lists them, so a recorded line
    // also pins down that order. An element without attributes gives just "<name".
    tresult startElement(const IString* name, const IStringDictionary* attributes) override {
        std::string line = "<" + utf8Of(name);
        for (std::int32_t i = 0; i < attributes->countEntries(); ++i)
            line += " " + utf8Of(attributes->getKeyAt(i)) + "=" + utf8Of(attributes->getValueAt(i));
        // Leaves before the event is recorded, in the middle of a call made by the parser. The
        // element is therefore still in the list, and what the test checks is that nothing follows
        // it.
        if (detachFrom) detachFrom->setHandler(nullptr);
        return record(line);
    }
    tresult endElement(const IString* name) override { return record("/" + utf8Of(name)); }
    // The characters come with a length, so the text is built from exactly that many units and no
    // terminator is relied on. The prefix keeps CDATA apart from ordinary text, which the
    // whitespace and CDATA tests depend on.
    tresult characterData(const char16_t* characters, std::int32_t length, bool isCData) override {
        return record(std::string(isCData ? "cdata:" : "text:") +
                      utf8Of(std::u16string_view(characters, static_cast<std::size_t>(length))));
    }
    tresult processingInstruction(const IString* target, const IString* data) override {
        return record("?" + utf8Of(target) + "|" + utf8Of(data));
    }
    tresult startDocument() override { return record("begin"); }
    tresult endDocument() override { return record("end"); }

private:
    // Every event passes through here, so stopAt can hit an event of whatever kind. The index is
    // taken after the push: with stopAt at 2 the third event is still recorded and is the one that
    // answers stopCode. The default -1 never matches, because the list then holds at least one
    // event.
    tresult record(std::string line) {
        events.push_back(std::move(line));
        return static_cast<int>(events.size()) - 1 == stopAt ? stopCode : kResultOk;
    }
};

// The outcome of one parse, copied out so that it can be examined after the parser, the handler
// and the stream are gone. The error is expected to be empty after a success.
struct Parsed {
    tresult result;
    std::vector<std::string> events;
    std::string error;
};

// Runs one document through a new parser, so no state carries over between calls. A zero for
// maxDepth or maxBytes leaves the parser's own limit in force and does not mean "nothing allowed":
// nested() at the default depth passes with 0, and one level more fails.
Parsed parse(const std::string& document, std::int32_t option = 0, std::int32_t maxDepth = 0,
             std::int64_t maxBytes = 0) {
    Ref<IXmlParser> parser(ZorvCreateXmlParser());
    RecordingHandler handler;
    parser->setHandler(&handler);
    parser->setOption(option);
    parser->setLimits(maxDepth, maxBytes);
    TestStream stream(document);
    const tresult result = parser->parse(&stream);
    return {result, handler.events, utf8Of(parser->getErrorMessage())};
}

// ---- parser ------------------------------------------------------------------------------------------

TEST(XmlParserTest, ReportsEventsInDocumentOrderWithRawNamesAndAttributeOrder) {
    const Parsed parsed = parse("<?xml version=\"1.0\"?>\n"
                                "<uc:Model z=\"1\" a=\"two &amp; &#x41;\" xmlns:uc=\"urn:x\">\n"
                                "  <?platform win?>\n"
                                "  <xi:include href=\"a.xml\"/>\n"
                                "  <Data>one &lt;\nline two</Data>\n"
                                "  <Code><![CDATA[<raw> & ]]></Code>\n"
                                "</uc:Model>");
    ASSERT_EQ(parsed.result, kResultOk) << parsed.error;
    // The XML declaration gives no event, and neither does the indentation between the tags. An
    // empty element gives a start and an end. References are already resolved, so "&amp; &#x41;"
    // arrives as "& A", and xmlns:uc is passed on like an ordinary attribute, in its place in the
    // source.
    const std::vector<std::string> expected = {"begin",
                                               "<uc:Model z=1 a=two & A xmlns:uc=urn:x",
                                               "?platform|win",
                                               "<xi:include href=a.xml",
                                               "/xi:include",
                                               "<Data",
                                               "text:one <\nline two",
                                               "/Data",
                                               "<Code",
                                               "cdata:<raw> & ",
                                               "/Code",
                                               "/uc:Model",
                                               "end"};
    EXPECT_EQ(parsed.events, expected);
    EXPECT_EQ(parsed.error, "");
}

TEST(XmlParserTest, WhitespaceOnlyTextIsReportedOnlyWithOption1) {
    // Holds blank text in three places: before <b/>, after it, and inside a CDATA section. The
    // blank CDATA is reported under both options, since it was written on purpose as content; the
    // other two depend on the option.
    const std::string document = "<a> <b/>\n\t<![CDATA[ ]]></a>";
    EXPECT_EQ(parse(document, 0).events,
              (std::vector<std::string>{"begin", "<a", "<b", "/b", "cdata: ", "/a", "end"}));
    // The line break and tab after <b/> stay an event of their own and are not joined with the
    // CDATA that follows, because the handler has to be told which of the two it gets.
    EXPECT_EQ(
        parse(document, IXmlParser::kKeepWhitespace).events,
        (std::vector<std::string>{"begin", "<a", "text: ", "<b", "/b", "text:\n\t", "cdata: ", "/a", "end"}));
}

TEST(XmlParserTest, TextKeepsTheWhiteSpaceBeforeIt) {
    // The parser hands over line breaks and indentation on their own; text after them keeps them.
    struct Case {
        const char* document;
        std::vector<std::string> events;
    };
    // Blank text can be dropped only once it is known that nothing else follows in the same run.
    // The third row also shows XML line end handling, where "\r\n" is read as "\n", and a
    // reference that continues a run instead of starting a new one. In the last row the blanks
    // around the CDATA are dropped, not merged into "z".
    const Case cases[] = {
        {"<a>\n\t x\n</a>", {"begin", "<a", "text:\n\t x\n", "/a", "end"}},
        {"<a>\n<b/>\n\n  y</a>", {"begin", "<a", "<b", "/b", "text:\n\n  y", "/a", "end"}},
        {"<a>\r\n  &amp;\n</a>", {"begin", "<a", "text:\n  &\n", "/a", "end"}},
        {"<a>\n <![CDATA[z]]>\n </a>", {"begin", "<a", "cdata:z", "/a", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        EXPECT_EQ(parse(c.document, 0).events, c.events);
    }
}

TEST(XmlParserTest, TextLongerThanOneReadArrivesAsOneRun) {
    // Two runs of 200000 characters with a reference between them force the parser to collect text
    // over several pieces. The five events are begin, the start tag, one text, the end tag and
    // end; a sixth would mean that the text was handed over in parts.
    const std::string body(200000, 'x');
    const Parsed parsed = parse("<a>" + body + "&amp;" + body + "</a>");
    ASSERT_EQ(parsed.result, kResultOk);
    ASSERT_EQ(parsed.events.size(), 5u);
    EXPECT_EQ(parsed.events[2], "text:" + body + "&" + body);
}

TEST(XmlParserTest, ReadsUtf16DocumentsWithByteOrderMark) {
    const std::u16string text = u"\uFEFF<a v=\"\u00E9\"/>";
    std::string bytes;
    // Writes the low byte first, whatever the byte order of the machine, so the byte order mark
    // becomes FF FE and announces little-endian UTF-16. The character U+00E9 must then come out as
    // the UTF-8 bytes C3 A9.
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    const Parsed parsed = parse(bytes);
    ASSERT_EQ(parsed.result, kResultOk) << parsed.error;
    EXPECT_EQ(parsed.events[1], "<a v=\xC3\xA9");
}

TEST(XmlParserTest, HandlerAnswerStopsTheParseWithThatAnswer) {
    Ref<IXmlParser> parser(ZorvCreateXmlParser());
    RecordingHandler handler;
    handler.stopAt = 2; // "<b"
    parser->setHandler(&handler);
    TestStream stream("<a><b/><c/></a>");
    EXPECT_EQ(parser->parse(&stream), 7);
    // The event that was answered with 7 is the last one: neither the end of <b/> nor the end of
    // the document is reported after it.
    EXPECT_EQ(handler.events, (std::vector<std::string>{"begin", "<a", "<b"}));
    EXPECT_NE(utf8Of(parser->getErrorMessage()), "");

    // The same parser goes on with the next document, and a success clears the message.
    handler.stopAt = -1;
    handler.events.clear();
    TestStream next("<x/>");
    EXPECT_EQ(parser->parse(&next), kResultOk);
    EXPECT_EQ(utf8Of(parser->getErrorMessage()), "");
}

TEST(XmlParserTest, HandlerMayLeaveDuringTheParse) {
    Ref<IXmlParser> parser(ZorvCreateXmlParser());
    RecordingHandler handler;
    handler.detachFrom = parser.get();
    parser->setHandler(&handler);
    TestStream stream("<a><b/></a>");
    // Losing the handler is not an error. The parser reads on to the end of the document and
    // succeeds, but it must look up the handler again before each event and not use the one it
    // started with.
    EXPECT_EQ(parser->parse(&stream), kResultOk);
    EXPECT_EQ(handler.events, (std::vector<std::string>{"begin", "<a"}));
}

TEST(XmlParserTest, ErrorTextNamesTheLineAndColumn) {
    const Parsed parsed = parse("<a>\n  <b></a>");
    EXPECT_EQ(parsed.result, kResultFailed);
    // Both numbers count from 1. The second line is two blanks, "<b>" in columns 3 to 5, then
    // "</a>" from column 6, so column 8 is the "a" of the end tag, the name that does not match.
    EXPECT_EQ(parsed.error, "mismatched tag (line 2, column 8)");
}

// Builds a document with exactly this many elements inside one another: nested(2) is
// "<e><e></e></e>". A depth of 0 gives an empty string, which is not a document.
std::string nested(int depth) {
    std::string document;
    for (int i = 0; i < depth; ++i)
        document += "<e>";
    for (int i = 0; i < depth; ++i)
        document += "</e>";
    return document;
}

TEST(XmlParserTest, NestingUpToTheLimitIsRead) {
    // The limit itself is still allowed. The row "too deep" in the table further down checks the
    // other side with one level more.
    EXPECT_EQ(parse(nested(IXmlParser::kDefaultMaxDepth)).result, kResultOk);
    EXPECT_EQ(parse(nested(10), 0, 10).result, kResultOk);
}

// One row of the table of documents that must be refused. errorPart is just a piece of the
// message, so a row can pin the wording or merely the position. A maxBytes of 0 keeps the parser's
// own limit.
struct BadDocument {
    const char* what;
    std::string document;
    std::string errorPart;
    std::int32_t maxBytes = 0;
};

// Lets GoogleTest print a row by its label. Without it the parameter would be shown as raw bytes
// in the test output.
std::ostream& operator<<(std::ostream& out, const BadDocument& c) { return out << c.what; }

// Each entity repeats the one before it about ten times, so expanding the single reference in the
// root element would turn a few hundred bytes into thousands of copies of "lol". With more levels
// the growth is exponential, which is why the parser has to refuse the declarations and not just
// the result.
const std::string billionLaughs =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE lolz [\n"
    " <!ENTITY lol \"lol\">\n"
    " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
    " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
    " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
    " <!ENTITY lol9 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
    "]>\n"
    "<lolz>&lol9;</lolz>";

class XmlParserBadDocumentTest : public testing::TestWithParam<BadDocument> {};

TEST_P(XmlParserBadDocumentTest, FailsWithAMessageAndNeverReachesTheEnd) {
    const BadDocument& bad = GetParam();
    const Parsed parsed = parse(bad.document, 0, 0, bad.maxBytes);
    EXPECT_EQ(parsed.result, kResultFailed) << bad.what;
    EXPECT_NE(parsed.error.find(bad.errorPart), std::string::npos) << bad.what << ": " << parsed.error;
    // Even a document that fails at its first byte has its beginning reported, so the list is
    // never empty. This has to be an ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(parsed.events.empty());
    EXPECT_NE(parsed.events.back(), "end") << bad.what;
    // Two copies of "lol" next to each other can come only from an expanded entity. The refusal
    // must therefore happen before any expanded text gets to the handler.
    for (const std::string& event : parsed.events)
        EXPECT_EQ(event.find("lollol"), std::string::npos) << bad.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, XmlParserBadDocumentTest,
    testing::Values(
        BadDocument{"empty", "", "no element found"},
        BadDocument{"only a declaration", "<?xml version=\"1.0\"?>", "no element found"},
        BadDocument{"truncated", "<a><b x=\"1\"/><c>te", "(line 1"},
        BadDocument{"truncated in a tag", "<a x=\"1", "(line 1"},
        BadDocument{"mismatched", "<a></b>", "mismatched tag"},
        BadDocument{"two roots", "<a/><b/>", "junk after document element"},
        BadDocument{"duplicate attribute", "<a x=\"1\" x=\"2\"/>", "duplicate attribute"},
        BadDocument{"undefined entity", "<a>&nope;</a>", "undefined entity"},
        BadDocument{"invalid character reference", "<a>&#1;</a>", "reference to invalid character"},
        BadDocument{"invalid UTF-8", "<a>\xC3\x28</a>", "not well-formed"},
        BadDocument{"binary", std::string("\0\1\2\3", 4), "(line 1"},
        BadDocument{"JSON", "{\"a\": [1, 2]}", "not well-formed"},
        BadDocument{"billion laughs", billionLaughs, "entity declarations are not allowed"},
        BadDocument{"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a>&x;</a>",
                    "entity declarations are not allowed"},
        BadDocument{"parameter entity", "<!DOCTYPE a [<!ENTITY % p \"<!ENTITY x 'y'>\"> %p;]><a/>",
                    "entity declarations are not allowed"},
        BadDocument{"too deep", nested(IXmlParser::kDefaultMaxDepth + 1), "nested deeper than 256"},
        BadDocument{"too long", "<a>" + std::string(5000, 'x') + "</a>", "longer than 1000 bytes", 1000}),
    test::CaseName());

TEST(XmlParserTest, AStreamThatFailsFailsTheParse) {
    Ref<IXmlParser> parser(ZorvCreateXmlParser());
    TestStream stream("<a/>");
    stream.failReads = true;
    EXPECT_EQ(parser->parse(&stream), kResultFailed);
    // A missing stream is answered like a broken one, with a failure and not a crash.
    EXPECT_EQ(parser->parse(nullptr), kResultFailed);
}

TEST(XmlParserTest, AStreamThatGivesItsBytesInPiecesGivesTheSameEvents) {
    const std::string document = "<a x=\"1\">\n  <b>text</b>\n  <c/>\n</a>";
    const Parsed whole = parse(document);
    ASSERT_EQ(whole.result, kResultOk) << whole.error;
    struct Case {
        const char* name;
        std::size_t mostPerRead;
        std::size_t failFrom;
        tresult result;
        std::vector<std::string> events;
        std::string error;
    };
    // The 14 bytes are the 9 of the first tag, a line break, two blanks and "<b". The stream thus
    // breaks inside the second tag: the first one is reported, the second is not, and the pending
    // blanks are dropped. The message names the stream, so a read failure cannot be mistaken for a
    // document that is merely cut short.
    const Case cases[] = {
        {"a byte at a time", 1, std::string::npos, kResultOk, whole.events, ""},
        {"seven bytes at a time", 7, std::string::npos, kResultOk, whole.events, ""},
        // What was read before the stream failed still reaches the handler.
        {"failing after the first tag",
         std::string::npos,
         14,
         kResultFailed,
         {"begin", "<a x=1"},
         "the stream could not be read"},
        {"failing at once", std::string::npos, 0, kResultFailed, {"begin"}, "the stream could not be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ref<IXmlParser> parser(ZorvCreateXmlParser());
        RecordingHandler handler;
        parser->setHandler(&handler);
        TestStream stream(document);
        stream.mostPerRead = c.mostPerRead;
        stream.failFrom = c.failFrom;
        EXPECT_EQ(parser->parse(&stream), c.result);
        EXPECT_EQ(handler.events, c.events);
        EXPECT_EQ(utf8Of(parser->getErrorMessage()), c.error);
    }
}

/** Takes its tags through the UTF-8 face, and marks any tag that arrives through the text face. */
class Utf8RecordingHandler final : public IXmlContentHandler, public IXmlUtf8ContentHandler {
public:
    std::vector<std::string> events;
    int stopAt = -1;

    // The cast matters, because the class has two bases: the caller reads the void pointer as an
    // IXmlUtf8ContentHandler, so it must hold the address of that base and not of the first one.
    // No reference is taken, as retain() counts nothing here.
    tresult queryInterface(const UID& iid, void** out) override {
        *out = iid == IXmlUtf8ContentHandler::iid ? static_cast<IXmlUtf8ContentHandler*>(this) : nullptr;
        return *out ? kResultOk : kNoInterface;
    }
    std::int32_t retain() override { return 1; }
    std::int32_t release() override { return 1; }

    // The attributes are one flat array of name, value, name, value, closed by a null pointer,
    // which is why the loop moves by two and tests only the name. An element without attributes
    // has the null pointer right at the start.
    tresult startElementUtf8(const char* name, const char* const* attributes) override {
        std::string line = std::string("<") + name;
        for (const char* const* a = attributes; *a; a += 2)
            line += std::string(" ") + a[0] + "=" + a[1];
        return record(line);
    }
    tresult endElementUtf8(const char* name) override { return record(std::string("/") + name); }
    // Must not be reached when the parser has accepted the UTF-8 face. The odd text makes any such
    // call visible as a mismatch in the event list.
    tresult startElement(const IString*, const IStringDictionary*) override { return record("text face"); }
    tresult endElement(const IString*) override { return record("text face"); }
    tresult characterData(const char16_t* characters, std::int32_t length, bool) override {
        return record("text:" + utf8Of(std::u16string_view(characters, static_cast<std::size_t>(length))));
    }
    tresult processingInstruction(const IString* target, const IString*) override {
        return record("?" + utf8Of(target));
    }
    tresult startDocument() override { return record("begin"); }
    tresult endDocument() override { return record("end"); }

private:
    tresult record(std::string line) {
        events.push_back(std::move(line));
        return static_cast<int>(events.size()) - 1 == stopAt ? tresult(7) : kResultOk;
    }
};

TEST(XmlParserTest, HandlerWithTheUtf8FaceGetsTagsAsUtf8InDocumentOrder) {
    const std::string document = "<r b=\"2\" a=\"x &amp; &#233;\"><?pi?>t<\xC3\xA9 k=\"&lt;\"/></r>";
    // Runs once to the end and then stops at events 1 and 4, which are the two start tags and so
    // come through the UTF-8 face. Text and the processing instruction use the other face, so the
    // comparison also proves that the two faces are called in document order.
    for (const int stopAt : {-1, 1, 4}) {
        Ref<IXmlParser> parser(ZorvCreateXmlParser());
        Utf8RecordingHandler handler;
        handler.stopAt = stopAt;
        parser->setHandler(&handler);
        TestStream stream(document);
        const tresult result = parser->parse(&stream);
        const std::vector<std::string> all = {
            "begin", "<r b=2 a=x & \xC3\xA9", "?pi", "text:t", "<\xC3\xA9 k=<", "/\xC3\xA9", "/r", "end"};
        if (stopAt < 0) {
            EXPECT_EQ(result, kResultOk);
            EXPECT_EQ(handler.events, all);
        } else { // an answer from the UTF-8 face stops the parse like any other
            EXPECT_EQ(result, 7) << stopAt;
            // The list includes the event that stopped the parse, hence the added one: stopAt of 1
            // expects "begin" and the tag of "r".
            EXPECT_EQ(handler.events, std::vector<std::string>(all.begin(), all.begin() + stopAt + 1))
                << stopAt;
        }
    }
}

// ---- writer ------------------------------------------------------------------------------------------

Ref<IStringDictionary> dictionary(std::initializer_list<std::pair<std::string, std::string>> entries) {
    Ref<IStringDictionary> result(ZorvCreateStringDictionary());
    for (const auto& [key, value] : entries)
        result->setEntry(makeText(key).get(), makeText(value).get());
    return result;
}

TEST(XmlWriterTest, WritesIndentedElementsWithAttributesInDictionaryOrder) {
    TestStream stream;
    Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
    ASSERT_EQ(writer->beginDocument(&stream, kEncodingUTF8), kResultOk);
    EXPECT_FALSE(writer->isElementOpen());
    // "z" comes before "a" so that a dictionary or writer that sorted the names would be noticed.
    EXPECT_EQ(writer->startElement(makeText("Root").get(), dictionary({{"z", "1"}, {"a", "x"}}).get()),
              kResultOk);
    EXPECT_TRUE(writer->isElementOpen());
    EXPECT_EQ(writer->writeComment(makeText("note").get()), kResultOk);
    // No text gives the short form "<x:Empty/>". A null dictionary here and an empty one in the
    // next call both mean that there are no attributes.
    EXPECT_EQ(writer->writeElement(makeText("x:Empty").get(), nullptr, nullptr), kResultOk);
    EXPECT_EQ(writer->writeElement(makeText("Text").get(), dictionary({}).get(), makeText("hi").get()),
              kResultOk);
    EXPECT_EQ(writer->endElement(makeText("Root").get()), kResultOk);
    EXPECT_FALSE(writer->isElementOpen());
    EXPECT_EQ(writer->endDocument(), kResultOk);
    // Each level is indented by one tab. Text stays on the line of its tags, because blanks added
    // there would become part of the content.
    EXPECT_EQ(stream.bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<Root z=\"1\" a=\"x\">\n"
                            "\t<!--note-->\n"
                            "\t<x:Empty/>\n"
                            "\t<Text>hi</Text>\n"
                            "</Root>\n");
    EXPECT_EQ(stream.count, 1); // the stream is let go at the end of the document
}

TEST(XmlWriterTest, EscapesSoThatTheParserReadsTheSameTextBack) {
    struct Case {
        std::u16string value;
        std::u16string readBack;
    };
    const Case cases[] = {
        {u"a & b < c > d \" e ' f", u"a & b < c > d \" e ' f"},
        {u"tab\tline\nreturn\r", u"tab\tline\nreturn\r"},
        {u"\u00E9\u4E2D\U0001F600\uFFF9007", u"\u00E9\u4E2D\U0001F600\uFFF9007"},
        {u"bell\u0007 nul-free \uFFFE", u"bell\uFFFD nul-free \uFFFD"},
        {std::u16string(u"lone ") + char16_t(0xD800) + u" surrogate", u"lone \uFFFD surrogate"},
    };
    for (const Case& c : cases) {
        // Filled from UTF-16 units directly, because a lone surrogate has no valid UTF-8 form to
        // start from.
        Ref<IString> value(ZorvCreateString());
        value->appendCharacters(c.value.data(), static_cast<std::int32_t>(c.value.size()));
        Ref<IStringDictionary> attributes(ZorvCreateStringDictionary());
        attributes->setEntry(makeText("v").get(), value.get());

        TestStream stream;
        Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
        writer->beginDocument(&stream, kEncodingUTF8);
        writer->startElement(makeText("a").get(), attributes.get());
        writer->writeElement(makeText("t").get(), nullptr, value.get());
        writer->endElement(makeText("a").get());
        ASSERT_EQ(writer->endDocument(), kResultOk);

        const Parsed parsed = parse(stream.bytes);
        ASSERT_EQ(parsed.result, kResultOk) << parsed.error << "\n" << stream.bytes;
        const std::string expected = utf8Of(c.readBack);
        // The value is written both as an attribute and as text, as the two need different
        // escaping. The indentation gives no events, so index 1 is the tag of "a", 2 the tag of
        // "t" and 3 its text.
        EXPECT_EQ(parsed.events[1], "<a v=" + expected);
        EXPECT_EQ(parsed.events[3], "text:" + expected);
    }
}

TEST(XmlWriterTest, Utf8EntryPointsWriteWhatTheTextEntryPointsWrite) {
    // The values cover what could be handled differently on a separate path: empty, plain ASCII,
    // markup characters, control characters, characters of two to four UTF-8 bytes, and unpaired
    // surrogates both in the middle and as the very last unit, where there is no next unit to look
    // at.
    const std::u16string values[] = {
        u"",
        u"plain ascii 123",
        u"a & b < c > d \" e ' f",
        u"tab\tline\nreturn\r",
        u"\u00E9t\u00E9 \u4E2D\U0001F600 mixed\uFFF9007",
        u"bell\u0007 \u007F \uFFFE end",
        std::u16string(u"lone ") + char16_t(0xDC00) + u" and " + char16_t(0xD800),
    };
    for (const std::u16string& value : values) {
        const std::string names[] = {"v", "x:\u00E9l\u00E9ment"};
        // The text entry points set the standard here, and the other calls must give the same
        // bytes. Whether the escaping itself is right is left to the test that reads the result
        // back.
        std::string expected;
        {
            TestStream stream;
            Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
            Ref<IString> text(ZorvCreateString());
            text->appendCharacters(value.data(), static_cast<std::int32_t>(value.size()));
            Ref<IStringDictionary> attributes(ZorvCreateStringDictionary());
            attributes->setEntry(makeText(names[0]).get(), text.get());
            attributes->setEntry(makeText(names[1]).get(), text.get());
            writer->beginDocument(&stream, kEncodingUTF8);
            EXPECT_EQ(writer->startElement(makeText("Root").get(), attributes.get()), kResultOk);
            EXPECT_EQ(writer->writeElement(makeText(names[1]).get(), attributes.get(), nullptr), kResultOk);
            EXPECT_EQ(writer->endElement(makeText("Root").get()), kResultOk);
            ASSERT_EQ(writer->endDocument(), kResultOk);
            expected = stream.bytes;
        }
        TestStream stream;
        Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
        const XmlAttribute attributes[] = {{names[0], value}, {names[1], value}};
        writer->beginDocument(&stream, kEncodingUTF8);
        EXPECT_EQ(writer->startElementUtf8("Root", attributes, 2), kResultOk);
        // Counterpart of writeElement() with a null text above; the two must agree on the short
        // form of an empty element.
        EXPECT_EQ(writer->writeEmptyElementUtf8(names[1], attributes, 2), kResultOk);
        EXPECT_EQ(writer->endElementUtf8("Root"), kResultOk);
        ASSERT_EQ(writer->endDocument(), kResultOk);
        EXPECT_EQ(stream.bytes, expected) << utf8Of(value);
    }
}

// The numbers' text is the one the rest of the text library (and so Variant::toString) gives them.
TEST(XmlWriterTest, NumbersAreWrittenAsTheTextLibraryFormatsThem) {
    const std::int64_t integers[] = {0, -1, 42, std::numeric_limits<std::int64_t>::min(),
                                     std::numeric_limits<std::int64_t>::max()};
    // Includes a negative zero, a value that binary floating point cannot hold exactly, and very
    // large and very small magnitudes, where the choice between plain and exponent notation shows.
    // The integers above include both ends of the 64-bit range.
    const double reals[] = {0.0, -0.0, 2.5, 0.1, -1e300, 1e-7, 123456789.125};
    std::vector<XmlAttribute> attributes;
    std::string expected = "<a";
    for (const std::int64_t value : integers) {
        std::u16string text;
        numbertext::appendInteger(text, value, -1);
        expected += " i=\"" + utf8Of(text) + "\"";
        // The same name is used again and again, and the writer is expected to accept that. The
        // parser refuses duplicate attributes, so this output is compared as bytes and not read
        // back.
        attributes.push_back({"i", {}, XmlAttribute::kInteger, value});
    }
    for (const double value : reals) {
        std::u16string text;
        numbertext::appendDouble(text, value, -1);
        expected += " r=\"" + utf8Of(text) + "\"";
        attributes.push_back({"r", {}, XmlAttribute::kReal, 0, value});
    }
    TestStream stream;
    Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
    writer->beginDocument(&stream, kEncodingUTF8);
    EXPECT_EQ(
        writer->writeEmptyElementUtf8("a", attributes.data(), static_cast<std::int32_t>(attributes.size())),
        kResultOk);
    ASSERT_EQ(writer->endDocument(), kResultOk);
    EXPECT_EQ(stream.bytes, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + expected + "/>\n");
}

TEST(XmlWriterTest, Utf8EntryPointsRefuseWhatTheTextEntryPointsRefuse) {
    struct Case {
        const char* what;
        std::function<tresult(IXmlWriter&)> step;
    };
    // The first attribute is fine and the second is not, so the writer has to look at every name
    // and not just the first.
    const XmlAttribute badName[] = {{"ok", u"1"}, {"a b", u"2"}};
    const Case cases[] = {
        {"empty name", [](IXmlWriter& w) { return w.writeEmptyElementUtf8("", nullptr, 0); }},
        {"name starting with a digit", [](IXmlWriter& w) { return w.startElementUtf8("1a", nullptr, 0); }},
        {"name that is not UTF-8", [](IXmlWriter& w) { return w.startElementUtf8("a\xFF", nullptr, 0); }},
        {"attribute name with a space",
         [&](IXmlWriter& w) { return w.writeEmptyElementUtf8("a", badName, 2); }},
        {"end tag of another element",
         [](IXmlWriter& w) {
             w.startElementUtf8("a", nullptr, 0);
             return w.endElementUtf8("b");
         }},
        {"end tag with nothing open", [](IXmlWriter& w) { return w.endElementUtf8("a"); }},
    };
    for (const Case& c : cases) {
        TestStream stream;
        Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
        writer->beginDocument(&stream, kEncodingUTF8);
        EXPECT_EQ(c.step(*writer), kResultFailed) << c.what;
        // Every step after a failure fails too.
        EXPECT_EQ(writer->writeEmptyElementUtf8("later", nullptr, 0), kResultFailed) << c.what;
        EXPECT_EQ(writer->endDocument(), kResultFailed) << c.what;
    }
}

TEST(XmlWriterTest, WritesCDataFromUtf8AndUtf16StreamsAndSplitsTheEndMarker) {
    // "]]>" ends a CDATA section and cannot be escaped inside it, so the writer has to spread it
    // over two sections. The content has it in the middle and again at the end, there with extra
    // brackets in front, where a search that restarts at the wrong place would miss it.
    const std::u16string content = u"x]]>y \u00E9 ]]]]>";
    std::string utf8 = utf8Of(content);
    std::string utf16;
    for (char16_t c : content) {
        utf16.push_back(static_cast<char>(c & 0xFF));
        utf16.push_back(static_cast<char>(c >> 8));
    }
    // Both pairs need the same type for the list to be deduced, hence the TextEncoding around the
    // 0. The value 0 goes with 16-bit units, low byte first.
    for (const auto& [bytes, encoding] :
         {std::pair{utf8, kEncodingUTF8}, std::pair{utf16, TextEncoding(0)}}) {
        TestStream source(bytes);
        // Placed in the middle on purpose. The whole content is still expected in the output, so
        // the writer must start at the beginning of the source and then put the position back.
        source.position = 3;
        TestStream stream;
        Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
        writer->beginDocument(&stream, kEncodingUTF8);
        writer->startElement(makeText("a").get(), nullptr);
        EXPECT_EQ(writer->writeCData(&source, encoding), kResultOk);
        writer->endElement(makeText("a").get());
        ASSERT_EQ(writer->endDocument(), kResultOk);
        EXPECT_EQ(source.position, 3u); // the position is kept

        const Parsed parsed = parse(stream.bytes);
        ASSERT_EQ(parsed.result, kResultOk) << parsed.error;
        // The split gives several CDATA events, so their texts are joined before the comparison;
        // the 6 is the length of "cdata:". The number of sections is left open.
        std::string joined;
        for (const std::string& event : parsed.events)
            if (event.rfind("cdata:", 0) == 0) joined += event.substr(6);
        EXPECT_EQ(joined, utf8);
    }
}

TEST(XmlWriterTest, CommentsNeverHoldTwoHyphensInARow) {
    TestStream stream;
    Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
    writer->beginDocument(&stream, kEncodingUTF8);
    writer->writeComment(makeText("a--b---c-").get());
    writer->writeElement(makeText("a").get(), nullptr, nullptr);
    ASSERT_EQ(writer->endDocument(), kResultOk);
    // XML allows neither "--" inside a comment nor a hyphen right before its end. A blank goes
    // after each hyphen that is followed by another and after the last one, so "a--b---c-" becomes
    // "a- -b- - -c- ".
    EXPECT_NE(stream.bytes.find("<!--a- -b- - -c- -->"), std::string::npos) << stream.bytes;
    EXPECT_EQ(parse(stream.bytes).result, kResultOk);
}

TEST(XmlWriterTest, WritesNamesInAnyScript) {
    // The second name is split into two literals because "e" is a hex digit and would be taken
    // into the escape before it. The third holds a middle dot, which XML allows inside a name but
    // not as its first character.
    for (const char* name : {"\xE5\x90\x8D",
                             "Gr\xC3\xB6\xC3\x9F"
                             "e",
                             "\xCE\xB1\xCE\xB2\xC2\xB7\xCE\xB3", "x:\xD0\xB8\xD0\xBC\xD1\x8F"}) {
        TestStream stream;
        Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
        ASSERT_EQ(writer->beginDocument(&stream, kEncodingUTF8), kResultOk);
        EXPECT_EQ(writer->writeElement(makeText(name).get(), dictionary({{name, "v"}}).get(), nullptr),
                  kResultOk)
            << name;
        EXPECT_EQ(writer->endDocument(), kResultOk) << name;
        EXPECT_NE(stream.bytes.find(std::string("<") + name + " " + name + "=\"v\"/>"), std::string::npos)
            << name;
    }
}

TEST(XmlWriterTest, ABadStepFailsItAndEveryStepAfterIt) {
    struct Case {
        const char* what;
        std::function<tresult(IXmlWriter&, TestStream&)> step;
    };
    // The steps run with "root" open, so the wrong end tag fails for its name and not because
    // nothing is open. "abc" leaves half a unit at the end. The bytes 00 D8 are the unit D800,
    // given with their length because the first is zero. The ASCII row is refused for its
    // encoding, although its one byte would be valid UTF-8 too.
    const Case cases[] = {
        {"empty name",
         [](IXmlWriter& w, TestStream&) { return w.writeElement(makeText("").get(), nullptr, nullptr); }},
        {"name starting with a digit",
         [](IXmlWriter& w, TestStream&) { return w.startElement(makeText("1a").get(), nullptr); }},
        {"name with a space",
         [](IXmlWriter& w, TestStream&) { return w.writeElement(makeText("a b").get(), nullptr, nullptr); }},
        {"attribute name with a quote",
         [](IXmlWriter& w, TestStream&) {
             return w.writeElement(makeText("a").get(), dictionary({{"x\"", "1"}}).get(), nullptr);
         }},
        {"end tag of another element",
         [](IXmlWriter& w, TestStream&) { return w.endElement(makeText("other").get()); }},
        {"CDATA of malformed UTF-8",
         [](IXmlWriter& w, TestStream&) {
             TestStream source("\xC3\x28");
             return w.writeCData(&source, kEncodingUTF8);
         }},
        {"CDATA of an odd number of 16-bit bytes",
         [](IXmlWriter& w, TestStream&) {
             TestStream source("abc");
             return w.writeCData(&source, 0);
         }},
        {"CDATA of an unpaired surrogate",
         [](IXmlWriter& w, TestStream&) {
             TestStream source(std::string("\x00\xD8", 2));
             return w.writeCData(&source, 0);
         }},
        {"CDATA in another encoding",
         [](IXmlWriter& w, TestStream&) {
             TestStream source("x");
             return w.writeCData(&source, kEncodingASCII);
         }},
    };
    for (const Case& c : cases) {
        TestStream stream;
        Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
        ASSERT_EQ(writer->beginDocument(&stream, kEncodingUTF8), kResultOk);
        ASSERT_EQ(writer->startElement(makeText("root").get(), nullptr), kResultOk);
        EXPECT_NE(c.step(*writer, stream), kResultOk) << c.what;
        EXPECT_NE(writer->writeElement(makeText("fine").get(), nullptr, nullptr), kResultOk) << c.what;
        EXPECT_NE(writer->endDocument(), kResultOk) << c.what;
        // endDocument() has to let go of the stream even when it reports a failure, or a caller
        // whose document failed would leak it.
        EXPECT_EQ(stream.count, 1) << c.what;
    }
}

TEST(XmlWriterTest, DocumentRules) {
    TestStream stream;
    Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
    EXPECT_NE(writer->startElement(makeText("a").get(), nullptr), kResultOk); // no document
    EXPECT_NE(writer->endDocument(), kResultOk);
    EXPECT_NE(writer->beginDocument(&stream, kEncodingUTF16LE), kResultOk);
    EXPECT_NE(writer->beginDocument(nullptr, kEncodingUTF8), kResultOk);
    // Succeeds although four calls on this writer were refused just before. Without an open
    // document, a refused call must not leave the writer in the failed state.
    ASSERT_EQ(writer->beginDocument(&stream, kEncodingUTF8), kResultOk);
    EXPECT_NE(writer->beginDocument(&stream, kEncodingUTF8), kResultOk); // one at a time
    writer->startElement(makeText("a").get(), nullptr);
    EXPECT_NE(writer->endDocument(), kResultOk); // "a" is still open

    // A stream that does not take the bytes fails the document; the writer can begin a new one.
    TestStream full;
    full.failWrites = true;
    // Works right after an endDocument() that failed, so that call closes the document in either
    // case. It also succeeds on a stream that takes no bytes, so callers cannot count on it to
    // find a bad stream.
    ASSERT_EQ(writer->beginDocument(&full, kEncodingUTF8), kResultOk);
    // The result is left unchecked, because a writer may hold its bytes back for a while. What a
    // caller can rely on is that endDocument() reports the lost bytes.
    writer->writeElement(makeText("a").get(), nullptr, nullptr);
    EXPECT_NE(writer->endDocument(), kResultOk);
}

TEST(XmlWriterTest, LargeDocumentsReachTheStreamWhole) {
    TestStream stream;
    Ref<IXmlWriter> writer(ZorvCreateXmlWriter());
    writer->beginDocument(&stream, kEncodingUTF8);
    writer->startElement(makeText("list").get(), nullptr);
    // Enough output to go past whatever the writer collects before it writes, so a piece lost or
    // doubled between two writes would damage the document or change the count.
    for (int i = 0; i < 20000; ++i)
        writer->writeElement(makeText("item").get(), dictionary({{"i", std::to_string(i)}}).get(), nullptr);
    writer->endElement(makeText("list").get());
    ASSERT_EQ(writer->endDocument(), kResultOk);
    const Parsed parsed = parse(stream.bytes);
    ASSERT_EQ(parsed.result, kResultOk);
    // One pair for the document, one for "list" and one for each item, 40004 in all. Counted from
    // the back come "end", "/list", "/item" and the start of the last item, so its number shows
    // that the tail arrived too.
    EXPECT_EQ(parsed.events.size(), 2u + 2u + 2u * 20000u);
    EXPECT_EQ(parsed.events[parsed.events.size() - 3], "/item");
    EXPECT_EQ(parsed.events[parsed.events.size() - 4], "<item i=19999");
}

} // namespace
} // namespace tz
