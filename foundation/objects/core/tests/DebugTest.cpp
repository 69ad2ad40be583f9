/*
 * Checks what debug printing and warnings produce, using a capture that records the output and the
 * reported warnings separately. A warning goes both ways: it is printed with a prefix and its
 * bytes as formatted, and reported without prefix or trailing line feeds, with invalid UTF-8
 * replaced. Long messages are cut to at most 4095 bytes without splitting a character.
 */
#include "foundation/objects/core/Debug.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

TEST(Debug, PrintFormatsWithoutAddingLineEnd) {
    DebugCapture capture;
    debugPrintCString("%s=%d", "count", 3);
    EXPECT_EQ(capture.output(), "count=3");
}

TEST(Debug, WarningPrintsWithPrefixAndReportsWithoutTrailingLineFeeds) {
    struct Case {
        const char* message;
        const char* printed;
        const char* reported;
    } cases[] = {
        {"disk full\n\n", "### Warning: disk full\n\n", "disk full"},
        {"", "### Warning: ", ""},
        {"a\nb", "### Warning: a\nb", "a\nb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        DebugCapture capture;
        debugWarning("%s", c.message);
        EXPECT_EQ(capture.output(), c.printed);
        // An empty message still counts as one warning.
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_EQ(capture.warnings()[0], c.reported);
    }
}

TEST(Debug, LongMessagesAreCut) {
    DebugCapture capture;
    const std::string text(5000, 'm');
    debugPrintCString("%s", text.c_str());
    EXPECT_EQ(capture.output(), text.substr(0, 4095));

    // The capture accumulates, so it is emptied before the second call is checked.
    capture.clear();
    debugWarning("%s", text.c_str());
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_EQ(capture.warnings()[0], text.substr(0, 4095));
}

// Uses the decoder's success as the answer; the decoded text is thrown away.
bool isUtf8(const std::string& text) {
    std::u16string decoded;
    return textcodec::decode(kEncodingUTF8, text.data(), static_cast<std::int32_t>(text.size()), decoded);
}

TEST(Debug, LongMultiByteMessagesAreCutOnACharacterBoundary) {
    std::string text;
    while (text.size() < 6000)
        text += "\xC3\xA9"; // é: a cut at 4095 bytes would fall inside one
    // Compared by size and content separately: a failure then does not print 4 KB of text.
    const std::string cut = text.substr(0, 4094);
    // Each character takes two bytes and 4095 is odd, so the cut falls back to 4094 bytes, which
    // is 2047 whole characters.
    DebugCapture capture;
    debugPrintCString("%s", text.c_str());
    EXPECT_EQ(capture.output().size(), cut.size());
    EXPECT_TRUE(capture.output() == cut);

    capture.clear();
    debugWarning("%s", text.c_str());
    const std::string printed = capture.output();
    EXPECT_EQ(printed.rfind("### Warning: \xC3\xA9", 0), 0u);
    // The bound leaves open whether the 13-byte prefix counts towards the limit: 13 + 4082 = 4095
    // and 13 + 4094 = 4107 both pass.
    EXPECT_GE(printed.size(), 4093u);
    EXPECT_TRUE(isUtf8(printed));
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_EQ(capture.warnings()[0].size(), cut.size());
    EXPECT_TRUE(capture.warnings()[0] == cut);
}

TEST(Debug, WarningTextThatIsNotUtf8IsReportedWithEachBadByteReplaced) {
    // In the last row the literals are split before "b" because a hex escape takes in every hex
    // digit after it, and b is one. That row expects one replacement character for each of the two
    // stray bytes.
    struct Case {
        const char* what;
        std::string message;
        std::string reported;
    } cases[] = {
        {"latin1 byte", "cannot open caf\xE9.preset", "cannot open caf\xEF\xBF\xBD.preset"},
        {"lone continuation before line feed", "x\x80\n", "x\xEF\xBF\xBD"},
        {"truncated sequence",
         "a\xE2\x82"
         "b",
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DebugCapture capture;
        debugWarning("%s", c.message.c_str());
        // The debug output shows the bytes as formatted.
        EXPECT_EQ(capture.output(), "### Warning: " + c.message);
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_EQ(capture.warnings()[0], c.reported);
    }
}

TEST(Debug, HeapCheckFailureIsPrinted) {
    DebugCapture capture;
    reportHeapCheckFailure();
    EXPECT_EQ(capture.output(), "Heap check failed!");
}

} // namespace
} // namespace tz
