// The text writers and the HTML markup builder: document structure, escaping of every text and attribute,
// refused names, encodings and failing streams.
#include "platform/text/TextWriter.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

/** Collects what is written; with a limit, a write that would pass it fails. */
class Sink final : public Uncounted<IStream> {
public:
    // A negative limit, the default, means that writes are not limited.
    explicit Sink(std::int64_t limit = -1) : limit(limit) {}
    std::int32_t read(void*, std::int32_t) override { return 0; }
    // Takes a write whole or not at all. With a limit of 30 and 16 bytes held, 14 more are stored,
    // while 15 give -1 and leave the 16 bytes as they were.
    std::int32_t write(const void* source, std::int32_t count) override {
        if (limit >= 0 && static_cast<std::int64_t>(bytes.size()) + count > limit) return -1;
        bytes.append(static_cast<const char*>(source), static_cast<std::size_t>(count));
        return count;
    }
    std::int64_t tell() override { return static_cast<std::int64_t>(bytes.size()); }
    bool isSeekable() const override { return false; }
    std::int64_t seek(std::int64_t, std::int32_t) override { return -1; }

    std::string bytes;

private:
    std::int64_t limit;
};

// adoptRef takes over the reference returned by the create function, so the tests have no release
// of their own to do.
ObjectRef<ITextWriter> html() { return adoptRef(ZorvCreateTextWriter(ITextWriter::kHtml)); }

// The double quotes matter: text escaping would turn them into entities, so finding this string
// unchanged in the output shows that a style sheet bypasses the escape.
const char* const kStyle =
    "body { color: #313131; font: 8pt \"Lucida Grande\", Lucida, Verdana, sans-serif; }"
    "td { width: 200px; }";

// Builds a small page through both interfaces: the writer handles the document, title and outer
// elements, while the builder collects a heading and a table that are written in one go.
TEST(TextWriter, HtmlDocumentHasHeadStyleAndBalancedBody) {
    Sink sink;
    auto writer = html();
    ASSERT_TRUE(writer);
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->setStyleSheet(kStyle), kResultOk);
    EXPECT_EQ(writer->startElement("html"), kResultOk);
    EXPECT_EQ(writer->writeTitle("Corvane Keyboard Shortcuts"), kResultOk);
    EXPECT_EQ(writer->startElement("body"), kResultOk);
    auto builder = adoptRef(writer->createMarkupBuilder());
    ASSERT_TRUE(builder);
    builder->heading(2, "File");
    builder->beginTable();
    // Three rows of two cells each give the counts expected below: 3 row tags and 6 cell tags,
    // each with as many end tags.
    for (const char* command : {"New", "Open", "Save"}) {
        builder->beginRow();
        builder->beginCell();
        builder->text(command);
        // The builder's endElement takes no name and closes the innermost open element. Here it
        // ends the first cell; of the two calls in a row further down, the first ends the second
        // cell and the next ends the row.
        builder->endElement();
        builder->beginCell();
        builder->text("Ctrl+S");
        builder->lineBreak();
        builder->text("F2");
        builder->endElement();
        builder->endElement();
    }
    builder->endElement();
    // Written while body is still open, so that the builder's markup lands inside it.
    EXPECT_EQ(writer->writeMarkup(builder.get()), kResultOk);
    EXPECT_EQ(writer->endElement("body"), kResultOk);
    EXPECT_EQ(writer->endElement("html"), kResultOk);
    EXPECT_EQ(writer->endDocument(), kResultOk);

    const std::string& out = sink.bytes;
    // A search backwards from position 0 can match only at the very start, so this is a test for a
    // prefix: 0 when it is there, npos otherwise.
    EXPECT_EQ(out.rfind("<!DOCTYPE html>\n<html>", 0), 0u) << out;
    EXPECT_NE(out.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(out.find("<title>Corvane Keyboard Shortcuts</title>"), std::string::npos);
    // The style sheet goes out byte for byte.
    EXPECT_NE(out.find(std::string("<style>") + kStyle + "</style>"), std::string::npos);
    EXPECT_NE(out.find("<h2>File</h2>"), std::string::npos);
    EXPECT_NE(out.find("<td>Ctrl+S<br>F2</td>"), std::string::npos);
    // Counts matches by searching again from one past the start of the last one. The callers pass
    // whole tags with their angle brackets, so a start tag does not also match its end tag.
    auto count = [&out](const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("<table>"), 1u);
    EXPECT_EQ(count("<tr>"), 3u);
    EXPECT_EQ(count("</tr>"), 3u);
    EXPECT_EQ(count("<td>"), 6u);
    EXPECT_EQ(count("</td>"), 6u);
    EXPECT_LT(out.find("</body>"), out.find("</html>"));
}

// The texts are std::string and not C strings so that a case can hold a zero byte.
struct EscapeCase {
    const char* what;
    std::string input;
    std::string escaped;
};

class HtmlEscaping : public ::testing::TestWithParam<EscapeCase> {};

// Sends one input through the escape function alone and then through the title, running text, a
// heading and attributes of both the writer and the builder, expecting the same escaped form in
// each place checked.
TEST_P(HtmlEscaping, TextsAndAttributesNeverBecomeMarkup) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(ZorvEscapeHtml(c.input), c.escaped);

    // The same escape in every place a text can go.
    Sink sink;
    auto writer = html();
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    ASSERT_EQ(writer->writeTitle(c.input), kResultOk);
    ASSERT_EQ(writer->writeText(c.input), kResultOk);
    const HtmlAttribute attribute{"title", c.input};
    ASSERT_EQ(writer->startElement("p", &attribute, 1), kResultOk);
    auto builder = adoptRef(writer->createMarkupBuilder());
    builder->heading(2, c.input);
    builder->text(c.input);
    // The span is left open on purpose. Its end tag, expected below, has to come from writeMarkup,
    // just as endDocument has to close the open p.
    ASSERT_TRUE(builder->startElement("span", &attribute, 1));
    ASSERT_EQ(writer->writeMarkup(builder.get()), kResultOk);
    ASSERT_EQ(writer->endDocument(), kResultOk);
    EXPECT_NE(sink.bytes.find("<title>" + c.escaped + "</title>"), std::string::npos);
    EXPECT_NE(sink.bytes.find("<p title=\"" + c.escaped + "\">"), std::string::npos);
    EXPECT_NE(sink.bytes.find("<h2>" + c.escaped + "</h2>"), std::string::npos);
    EXPECT_NE(sink.bytes.find("<span title=\"" + c.escaped + "\"></span>"), std::string::npos);
    // Harmless input such as "Save As..." is meant to appear unchanged, so only inputs with a
    // less-than sign are required to be absent in their raw form.
    if (c.input.find('<') != std::string::npos) {
        EXPECT_EQ(sink.bytes.find(c.input), std::string::npos);
    }
}

// Some literals are split because a \x escape takes in every hex digit after it: "\xFFb" would be
// read as one number, not as a byte and the letter b. The lengths 7 and 3 are given because a
// string made from a bare literal ends at its first zero byte and the 7 counts the control
// characters. The bytes EF BF BD are U+FFFD, the replacement character.
INSTANTIATE_TEST_SUITE_P(
    TextWriter, HtmlEscaping,
    ::testing::Values(EscapeCase{"plain text stays", "Save As...", "Save As..."},
                      EscapeCase{"markup characters", "<script>alert('x')</script> & \"y\"",
                                 "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;y&quot;"},
                      EscapeCase{"an entity is not passed through", "&lt;", "&amp;lt;"},
                      EscapeCase{"quote that would end an attribute", "a\" onload=\"x",
                                 "a&quot; onload=&quot;x"},
                      EscapeCase{"UTF-8 kept",
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e \xE2\x86\x92",
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e \xE2\x86\x92"},
                      EscapeCase{"bad UTF-8 replaced",
                                 "a\xFF"
                                 "b",
                                 "a\xEF\xBF\xBD"
                                 "b"},
                      EscapeCase{"control characters replaced, tab and line end kept",
                                 std::string("a\x01\tb\nc\x7F", 7), "a\xEF\xBF\xBD\tb\nc\xEF\xBF\xBD"},
                      EscapeCase{"zero byte replaced", std::string("a\0b", 3),
                                 "a\xEF\xBF\xBD"
                                 "b"}),
    test::CaseName());

// One element name with one attribute name; taken is the answer expected from both the builder and
// the writer.
struct NameCase {
    const char* what;
    const char* element;
    const char* attribute;
    bool taken;
};

class HtmlNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HtmlNames, OnlyPlainNamesAreTaken) {
    const NameCase& c = GetParam();
    // The value is plain, so that only the two names can decide the result.
    const HtmlAttribute attribute{c.attribute, "v"};
    // The writer made here is a temporary, released at the end of this statement, so the builder
    // has to work without the test holding its writer.
    auto builder = adoptRef(html()->createMarkupBuilder());
    EXPECT_EQ(builder->startElement(c.element, &attribute, 1), c.taken);
    if (!c.taken) {
        EXPECT_EQ(builder->getMarkup(), "");
    }

    Sink sink;
    auto writer = html();
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    // The document may already have output at this point, so a refused element is checked against
    // this size and not against zero. An equal size shows that no half-written tag went out before
    // the name was refused.
    const std::size_t before = sink.bytes.size();
    EXPECT_EQ(writer->startElement(c.element, &attribute, 1) == kResultOk, c.taken);
    if (!c.taken) {
        EXPECT_EQ(sink.bytes.size(), before);
    }
}

// Each refused case pairs one bad name with a good one, so a failure points at a single check. The
// accepted case shows that a hyphen inside an attribute name is allowed.
INSTANTIATE_TEST_SUITE_P(TextWriter, HtmlNames,
                         ::testing::Values(NameCase{"plain names", "td", "data-key", true},
                                           NameCase{"element with a space", "td onclick", "class", false},
                                           NameCase{"element with markup", "a><script", "class", false},
                                           NameCase{"empty element", "", "class", false},
                                           NameCase{"element starting with a digit", "1td", "class", false},
                                           NameCase{"attribute with equals", "td", "x=y", false},
                                           NameCase{"attribute with quote", "td", "x\"", false},
                                           NameCase{"empty attribute", "td", "", false}),
                         test::CaseName());

// Walks through the stack of open elements: an end tag has to name the last one opened, and
// whatever is still open is closed from the inside out.
TEST(TextWriter, EndTagsMustMatchAndOpenElementsAreClosed) {
    Sink sink;
    auto writer = html();
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->endElement("html"), kResultFailed); // nothing open
    ASSERT_EQ(writer->startElement("html"), kResultOk);
    ASSERT_EQ(writer->startElement("body"), kResultOk);
    EXPECT_EQ(writer->endElement("html"), kResultFailed); // not the last opened
    EXPECT_EQ(writer->startElement("br"), kResultOk);     // void: never open
    // Table and row stay open in the builder, hence the count of 2. Writing the markup has to
    // close the row and then the table before the document's own body and html end.
    auto builder = adoptRef(writer->createMarkupBuilder());
    builder->beginTable();
    builder->beginRow();
    EXPECT_EQ(builder->countOpenElements(), 2);
    EXPECT_EQ(writer->writeMarkup(builder.get()), kResultOk);
    EXPECT_EQ(writer->endDocument(), kResultOk);
    EXPECT_NE(sink.bytes.find("<table>\n<tr>\n</tr>\n</table>\n</body>\n</html>\n"), std::string::npos)
        << sink.bytes;
    EXPECT_EQ(sink.bytes.find("</br>"), std::string::npos);

    // With nothing open there is nothing to close, so the builder answers false.
    auto empty = adoptRef(writer->createMarkupBuilder());
    EXPECT_FALSE(empty->endElement());
}

// A style sheet goes out unescaped, so one that contains a style end tag would let the rest of it
// be read as markup. It is refused as a whole, not trimmed.
TEST(TextWriter, StyleSheetThatCouldEndItsElementIsRefused) {
    Sink sink;
    auto writer = html();
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->setStyleSheet("p{}</style><script>x()</script>"), kResultFailed);
    // The refusal does not spoil the document: the title is still written, only without a style
    // element. A failed stream write behaves differently and makes later calls fail.
    ASSERT_EQ(writer->writeTitle("t"), kResultOk);
    EXPECT_EQ(sink.bytes.find("<style>"), std::string::npos);
    EXPECT_EQ(sink.bytes.find("script"), std::string::npos);
}

// Uses one writer for two documents in turn, each with its own sink and encoding, so nothing of
// the first may carry over into the second.
TEST(TextWriter, PlainTextInUtf8AndUtf16) {
    auto writer = adoptRef(ZorvCreateTextWriter(ITextWriter::kPlainText));
    ASSERT_TRUE(writer);
    EXPECT_EQ(writer->createMarkupBuilder(), nullptr);

    Sink utf8;
    ASSERT_EQ(writer->beginDocument(&utf8, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->writeLine("<a> & \xC3\xA9"), kResultOk);
    // Plain text leaves markup characters alone but still replaces bad UTF-8: the single byte FF
    // comes out as the three bytes of U+FFFD.
    EXPECT_EQ(writer->writeText("\xFF"), kResultOk);
    EXPECT_EQ(writer->startElement("p"), kResultFailed); // markup is HTML's only
    EXPECT_EQ(writer->endDocument(), kResultOk);
    EXPECT_EQ(utf8.bytes, "<a> & \xC3\xA9\n\xEF\xBF\xBD");

    Sink utf16;
    ASSERT_EQ(writer->beginDocument(&utf16, kEncodingUTF16LE), kResultOk);
    // U+1F3B5 lies above U+FFFF and becomes the pair D83C DFB5, stored low byte first as 3C D8 B5
    // DF. With two bytes each for the other characters that makes 8, so no byte order mark is
    // expected.
    EXPECT_EQ(writer->writeText("A\xC3\xA9\xF0\x9F\x8E\xB5"), kResultOk); // A, e acute, U+1F3B5
    EXPECT_EQ(writer->endDocument(), kResultOk);
    EXPECT_EQ(utf16.bytes, std::string("A\0\xE9\0\x3C\xD8\xB5\xDF", 8));
}

// Covers the calls made before any document is begun, and begins that are refused. A refused begin
// writes nothing and leaves the writer ready for the good begin that follows.
TEST(TextWriter, RefusesUnknownFormatsEncodingsAndCallsOutsideADocument) {
    EXPECT_EQ(ZorvCreateTextWriter(7), nullptr);
    Sink sink;
    auto writer = html();
    EXPECT_EQ(writer->writeText("x"), kResultFailed);
    EXPECT_EQ(writer->endDocument(), kResultFailed);
    EXPECT_EQ(writer->beginDocument(&sink, kEncodingShiftJIS), kResultFailed);
    EXPECT_EQ(writer->beginDocument(nullptr, kEncodingUTF8), kResultFailed);
    EXPECT_EQ(sink.bytes, "");
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->writeMarkup(nullptr), kResultFailed);
}

TEST(TextWriter, AFailedWriteFailsTheDocument) {
    // The document type line takes 16 bytes and the html start tag 6 more, which stays within 30;
    // the title's 37 characters alone would pass it.
    Sink sink(30); // the document type fits, the head does not
    auto writer = html();
    ASSERT_EQ(writer->beginDocument(&sink, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->startElement("html"), kResultOk);
    EXPECT_EQ(writer->writeTitle("A title long enough to pass the limit"), kResultFailed);
    EXPECT_EQ(writer->writeText("x"), kResultFailed); // the failure sticks
    // The end reports the earlier failure too, so a caller that looks only at this result still
    // learns that the output is incomplete.
    EXPECT_EQ(writer->endDocument(), kResultFailed);
    // A new document starts clean.
    Sink other;
    ASSERT_EQ(writer->beginDocument(&other, kEncodingUTF8), kResultOk);
    EXPECT_EQ(writer->endDocument(), kResultOk);
}

} // namespace
} // namespace tz
