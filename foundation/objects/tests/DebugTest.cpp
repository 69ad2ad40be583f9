/*
 * Checks debug printing through a capture object that records printed text and reported warnings
 * separately. Each test makes its own capture before it prints, so nothing carries over between
 * cases.
 */
#include "foundation/objects/Debug.h"
#include "platform/system/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

TEST(Debug, PrintFormatsWithoutAddingLineEnd) {
    DebugCapture capture;
    debugPrintCString("%s=%d", "count", 3);
    EXPECT_EQ(capture.output(), "count=3");
}

// Line feeds are cut from the end of the reported text alone: "a\nb" keeps its inner one, and the
// printed form keeps them all.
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
        ASSERT_EQ(capture.warnings().size(), 1u);
        EXPECT_EQ(capture.warnings()[0], c.reported);
    }
}

// Of 5000 characters 4095 survive. For the warning, the reported text reaches that length without
// counting the prefix.
TEST(Debug, LongMessagesAreCut) {
    DebugCapture capture;
    const std::string text(5000, 'm');
    debugPrintCString("%s", text.c_str());
    EXPECT_EQ(capture.output(), text.substr(0, 4095));

    capture.clear();
    debugWarning("%s", text.c_str());
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_EQ(capture.warnings()[0], text.substr(0, 4095));
}

TEST(Debug, HeapCheckFailureIsPrinted) {
    DebugCapture capture;
    reportHeapCheckFailure();
    EXPECT_EQ(capture.output(), "Heap check failed!");
}

} // namespace
} // namespace tz
