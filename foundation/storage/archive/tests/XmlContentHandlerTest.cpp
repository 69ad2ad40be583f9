/*
 * Tests the XML content handlers on three levels: the plain handler's interfaces and its tie to a
 * parser, the conditions that one processing instruction sets, and a handler that applies those
 * conditions while a document is parsed. Documents reach a handler through parseWith, which copies
 * the text into a memory stream, rewinds it and runs a new parser over it. The condition table
 * skips parsing and drives ConditionalDefinitions directly. Its fixture installs a source for the
 * shared definitions string before a test and removes it afterwards, so a test may change the
 * string in between.
 */
#include "foundation/storage/archive/XmlContentHandler.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "platform/base/ObjectRef.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tz {
namespace {

/** Parses the UTF-8 document with the handler; answers the parser's result. */
tresult parseWith(XmlContentHandler& handler, const std::string& document) {
    ObjectRef<IXmlParser> parser;
    // Adopting takes over the reference that creation hands out instead of adding one; the counts
    // in the detach test below rely on this.
    parser.adopt(ZorvCreateXmlParser());
    handler.setParser(parser);
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    // Writing leaves the position behind the last byte, so without the rewind the parser would
    // start at the end of the document.
    stream.seek(0, IStream::kSeekSet);
    const tresult result = parser->parse(&stream);
    // The handler holds a counted reference to its parser. Clearing it lets the parser end with
    // this call instead of living on in a handler that the caller still owns.
    handler.setParser(nullptr);
    return result;
}

TEST(XmlContentHandlerTest, AnswersItsFacesAndSucceedsAtEverything) {
    ObjectRef<XmlContentHandler> handler;
    handler = makeRef<XmlContentHandler>();

    void* face = nullptr;
    ASSERT_EQ(handler->queryInterface(IXmlContentHandler::iid, &face), kResultOk);
    EXPECT_EQ(face, static_cast<IXmlContentHandler*>(handler.get()));
    static_cast<IUnknown*>(face)->release();
    ASSERT_EQ(handler->queryInterface(IUnknown::iid, &face), kResultOk);
    static_cast<IUnknown*>(face)->release();
    // The pointer still holds the value from the query before, so the null check that follows
    // proves that a failed query clears it.
    EXPECT_EQ(handler->queryInterface(IXmlParser::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
    // retain answers the new count. One reference came from makeRef and both successful queries
    // were paired with a release, so this must be the second; a missing release above would give
    // 3.
    EXPECT_EQ(handler->retain(), 2);
    handler->release();

    // One document with an instruction, an attribute, text, a CDATA section and an empty element.
    // The plain handler has no hooks overridden here, so the result shows that its defaults let
    // the parse succeed.
    EXPECT_EQ(parseWith(*handler, "<?platform mac?><a x=\"1\">text<![CDATA[c]]><b/></a>"), kResultOk);
}

TEST(XmlContentHandlerTest, HoldsItsParserAndDetachesFromItWhenItGoes) {
    ObjectRef<IXmlParser> parser;
    parser.adopt(ZorvCreateXmlParser());
    // Held by a bare pointer, so that the single release below destroys the handler at a known
    // point while the parser lives on.
    auto* handler = new XmlContentHandler;
    handler->setParser(parser);
    EXPECT_EQ(handler->getParser(), parser.get());
    EXPECT_EQ(parser->retain(), 3); // ours, the handler's and this call's
    parser->release();

    handler->release(); // must leave the parser without a handler
    // The count is down from 3 to 2, ours and this call's, so the handler gave its reference back
    // when it went.
    EXPECT_EQ(parser->retain(), 2);
    parser->release();
    const std::string document = "<a><b/></a>";
    MemoryStream stream;
    stream.write(document.data(), static_cast<std::int32_t>(document.size()));
    stream.seek(0, IStream::kSeekSet);
    // Parsing again is the real proof of detaching: a parser that still pointed to the destroyed
    // handler would call into freed memory at the first element.
    EXPECT_EQ(parser->parse(&stream), kResultOk);
}

// ---- conditions --------------------------------------------------------------------------------------

String definitions = "AB;C";
// Answers the string's value at the time of the call, which is why a test can change the
// definitions after SetUp has installed this function.
String testDefinitions() { return definitions; }

// The source is static state of ConditionalDefinitions and would outlast the test that set it, so
// it is installed and removed around each test of the fixture.
class ConditionalDefinitionsTest : public testing::Test {
protected:
    void SetUp() override { ConditionalDefinitions::setDefinitionsSource(&testDefinitions); }
    void TearDown() override {
        ConditionalDefinitions::setDefinitionsSource(nullptr);
        definitions = "AB;C";
    }

    // Runs one instruction on a new object. The earlier state is a parameter because some targets
    // keep or invert it rather than decide anew.
    static bool evaluate(bool excludedBefore, const char* target, const char* data) {
        ConditionalDefinitions conditions;
        conditions.setExcluded(excludedBefore);
        conditions.evaluate(String(target), String(data));
        return conditions.isExcluded();
    }
};

// One row: the state before, an instruction's target and data, and the state expected afterwards.
struct Condition {
    bool before;
    const char* target;
    const char* data;
    bool excluded;
};

// Rows where a rule decides start from the opposite of the state they expect, so a rule that did
// nothing would fail. Prefix order matters: for "not:nested:platform" with "mac", what follows
// "not:" is "nested:platform", a name no rule knows. The state false is therefore kept and then
// inverted to true. With "nested:not:config" and "debug", config excludes, "not:" turns that into
// included, and "nested:" lets it stand only if the state before was included.
TEST_F(ConditionalDefinitionsTest, AnswersLikeAReleaseBuildForWindowsOnArm) {
    const Condition cases[] = {
        // platform: contains "win", case-sensitive
        {false, "platform", "mac", true},
        {true, "platform", "", false},
        {true, "platform", "win", false},
        {true, "platform", "mac,win32", false},
        {false, "platform", "Windows", true},
        {false, "not:platform", "win", true},
        {true, "not:platform", "mac", false},
        // platform_arch: contains "win_arm64"
        {false, "platform_arch", "win_x64", true},
        {true, "platform_arch", "mac_arm64 win_arm64", false},
        {true, "platform_arch", "", false},
        // platform64 and desktop_platform: anything but "0"
        {true, "platform64", "1", false},
        {false, "platform64", "0", true},
        {true, "platform64", "", false},
        {false, "desktop_platform", "0", true},
        {true, "desktop_platform", "yes", false},
        {true, "desktop_platform", "", false},
        // config: "release" ignoring case
        {true, "config", "Release", false},
        {true, "config", "RELEASE", false},
        {false, "config", "0", true},
        {false, "config", "releases", true},
        {false, "config", "debug", true},
        {true, "config", "", false},
        {true, "not:config", "debug", false},
        // language: contains the current language
        {true, "language", "en", false},
        {true, "language", "de,en", false},
        {false, "language", "de", true},
        {true, "language", "", false},
        // defined: a substring of the definitions
        {true, "defined", "A", false},
        {true, "defined", "B;C", false},
        {false, "defined", "D", true},
        {true, "defined", "", false},
        // names no rule knows keep the state, inverted under "not:"
        {true, "unknown", "x", true},
        {false, "unknown", "x", false},
        {false, "Platform", "mac", false},
        {false, "not:unknown", "", true},
        {true, "not:unknown", "", false},
        // "nested:" keeps an excluded state; only "nested:" then "not:" are prefixes
        {true, "nested:language", "en", true},
        {false, "nested:language", "en", false},
        {false, "nested:language", "de", true},
        {true, "nested:platform", "", true},
        {false, "nested:not:config", "debug", false},
        {true, "nested:not:config", "debug", true},
        {false, "not:nested:platform", "mac", true},
        {true, "not:nested:platform", "win", false},
    };
    // The rows share one expectation, so the message spells out the state before, the target and
    // the data to tell which one failed.
    for (const Condition& c : cases)
        EXPECT_EQ(evaluate(c.before, c.target, c.data), c.excluded)
            << (c.before ? "excluded, then " : "included, then ") << c.target << " \"" << c.data << "\"";
}

// The string is emptied after SetUp, so the source is asked when a condition is evaluated, not
// when it is installed. Empty data still includes, as it does with definitions present.
TEST_F(ConditionalDefinitionsTest, MissingDefinitionsExcludeEveryDefinedCondition) {
    definitions = "";
    EXPECT_TRUE(evaluate(false, "defined", "A"));
    EXPECT_FALSE(evaluate(true, "defined", ""));
}

/** Writes what reaches its hooks. */
class RecordingConditionalHandler final : public ConditionalContentHandler {
public:
    // Holds the events in order of arrival; what the conditions exclude leaves no trace in it.
    std::string log;

protected:
    tresult onStartElement(const IString* name, const IStringDictionary*) override {
        log += "<" + String(const_cast<IString*>(name), false).toUTF8() + ">";
        return kResultOk;
    }
    tresult onEndElement(const IString* name) override {
        log += "</" + String(const_cast<IString*>(name), false).toUTF8() + ">";
        return kResultOk;
    }
    // The text comes as a pointer and a length, and the length decides. Pieces are joined without
    // a mark, so the log is the same however a run of text is split.
    tresult onCharacterData(const char16_t* characters, std::int32_t length, bool) override {
        String text;
        text.appendCharacters(characters, length);
        log += text.toUTF8();
        return kResultOk;
    }
};

// Traced: "platform mac" excludes the mac element with its text, its inner element and its end
// tag, and "config debug" inside keeps it so. The empty "platform" includes again, so b passes.
// "not:config release" inverts an included result and drops c; "nested:language en" matches but
// keeps the excluded state, so d is dropped too. "config Release" then lets e and the end of doc
// through.
TEST(ConditionalContentHandlerTest, InstructionsSwitchWhatFollowsUntilTheNextOne) {
    ObjectRef<RecordingConditionalHandler> handler;
    handler = makeRef<RecordingConditionalHandler>();
    const tresult result = parseWith(*handler, "<doc>"
                                               "<a/>"
                                               "<?platform mac?>"
                                               "<mac>only mac<?config debug?><inner/></mac>"
                                               "<?platform?>"
                                               "<b>text</b>"
                                               "<?not:config release?>"
                                               "<c/>"
                                               "<?nested:language en?>"
                                               "<d/>"
                                               "<?config Release?>"
                                               "<e/>"
                                               "</doc>");
    EXPECT_EQ(result, kResultOk);
    // Instructions are evaluated while excluded; the state outlives element boundaries.
    EXPECT_EQ(handler->log, "<doc><a></a><b>text</b><e></e></doc>");
    // The last instruction left the state included, and the end of the document does not change
    // it.
    EXPECT_FALSE(handler->getConditions().isExcluded());
}

} // namespace
} // namespace tz
