/*
 * Checks what the debug print, warning and break point calls send to their sinks. Most tests
 * install a DebugCapture, make the calls and compare the text it collected, which keeps printed
 * output and warning reports apart. One test lets the capture go first and looks at the real
 * standard error instead, and the break point test also watches for SIGTRAP.
 */
#include "platform/system/core/DebugOutput.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <string>

namespace tz {
namespace {

// The caller owns the returned reference and releases it. The length is passed along, so a zero
// character inside the text does not cut it short here.
IString* makeString(std::u16string_view characters) {
    IString* text = ZorvCreateString();
    text->appendCharacters(characters.data(), static_cast<std::int32_t>(characters.size()));
    return text;
}

TEST(DebugOutput, CStringIsPrintedAsItIs) {
    DebugCapture capture;
    ZorvDebugPrintCString("one");
    ZorvDebugPrintCString(" two\n");
    ZorvDebugPrintCString("");
    ZorvDebugPrintCString(nullptr);
    EXPECT_EQ(capture.output(), "one two\n");
    EXPECT_TRUE(capture.warnings().empty());
}

TEST(DebugOutput, TextObjectIsPrintedInUTF8) {
    struct Case {
        const char* name;
        std::u16string characters;
        std::string printed;
    };
    // The expected bytes are written out by hand: U+00FC has the bits 00011 111100, which UTF-8
    // stores as C3 BC. Some literals are split because a hexadecimal escape takes in every hex
    // digit that follows, so an "e" or "b" right after it would become part of the number. The
    // text with a zero character is built with its length of 5, so "cd" really is in the string
    // and the printing has to stop before it.
    const Case cases[] = {
        {"ASCII", u"plain text", "plain text"},
        {"two- and three-byte forms", u"Gr\u00FC\u00DFe \u20AC",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        {"surrogate pair", u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {"unpaired surrogate becomes U+FFFD", std::u16string{u'a', char16_t{0xD800}, u'b'},
         "a\xEF\xBF\xBD"
         "b"},
        {"a zero character ends the text", std::u16string(u"ab\0cd", 5), "ab"},
        {"empty", u"", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A capture for each case starts empty, and it is gone before the next one installs its
        // sinks.
        DebugCapture capture;
        IString* text = makeString(test.characters);
        ZorvDebugPrintString(text);
        text->release();
        EXPECT_EQ(capture.output(), test.printed);
    }
    DebugCapture capture;
    ZorvDebugPrintString(nullptr);
    EXPECT_EQ(capture.output(), "");
}

TEST(DebugOutput, WarningGoesToTheReportOnly) {
    DebugCapture capture;
    static const int module = 0;
    IString* text = makeString(u"disk \u00FCber full");
    ZorvDebugReportWarning(&module, text);
    text->release();
    ZorvDebugReportWarning(nullptr, nullptr);

    EXPECT_EQ(capture.output(), "") << "callers print the text themselves";
    const auto reports = capture.warningReports();
    // Ends the test on a wrong count, since the lines below index both reports.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].module, &module);
    EXPECT_EQ(reports[0].text, "disk \xC3\xBC"
                               "ber full");
    EXPECT_EQ(reports[1].module, nullptr);
    EXPECT_EQ(reports[1].text, "");
    EXPECT_EQ(capture.warnings(), (std::vector<std::string>{"disk \xC3\xBC"
                                                            "ber full",
                                                            ""}));
}

TEST(DebugOutput, DefaultOutputIsStandardErrorAgainAfterACapture) {
    {
        // The inner block ends the capture, and with it the replaced sinks, before standard error
        // is recorded.
        DebugCapture capture;
        ZorvDebugPrintCString("captured");
    }
    ::testing::internal::CaptureStderr();
    ZorvDebugPrintCString("to stderr");
    IString* text = makeString(u"warning");
    ZorvDebugReportWarning(nullptr, text); // no report sink: nothing more is written
    text->release();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr");
}

// A signal handler may write this type, and volatile makes the check after the break point read
// the variable again rather than reuse the 0 stored before it.
volatile std::sig_atomic_t trapped = 0;
void noteTrap(int) { trapped = 1; }

TEST(DebugOutput, BreakPointWithoutADebuggerDoesNothing) {
    // A trap is noted instead of ending the test program, so that a break point raised anyway fails here.
    struct sigaction noting = {};
    noting.sa_handler = noteTrap;
    struct sigaction previous = {};
    ASSERT_EQ(::sigaction(SIGTRAP, &noting, &previous), 0);
    trapped = 0;
    DebugCapture capture;
    ZorvDebugBreakPoint();
    ::sigaction(SIGTRAP, &previous, nullptr);
    EXPECT_EQ(trapped, 0) << "no debugger is attached, so no trap was raised";
    EXPECT_EQ(capture.output(), "");
    EXPECT_TRUE(capture.warnings().empty());
}

} // namespace
} // namespace tz
