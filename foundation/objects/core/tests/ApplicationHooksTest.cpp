/*
 * Checks the defaults and fallbacks of alert events and command requests, and the list built from
 * main's arguments. The tests build their values on the spot and share no state, so they can run
 * in any order.
 */
#include "foundation/objects/core/ApplicationHooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

TEST(AlertEvent, LevelFollowsType) {
    struct Case {
        std::int32_t type;
        std::int32_t level;
    };
    // The last two rows use bare numbers: the event keeps 7 or -1 as its type, but its level falls
    // back to the error level.
    const Case cases[] = {
        {AlertEvent::kInformation, AlertEvent::kLevelInformation},
        {AlertEvent::kWarning, AlertEvent::kLevelWarning},
        {AlertEvent::kError, AlertEvent::kLevelError},
        {7, AlertEvent::kLevelError},
        {-1, AlertEvent::kLevelError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        AlertEvent event("text", c.type);
        EXPECT_EQ(event.type, c.type);
        EXPECT_EQ(event.level, c.level);
    }
}

TEST(AlertEvent, NewEventCarriesNoTimeAndNoOrigin) {
    const AlertEvent event(String("disk full"), AlertEvent::kWarning);
    EXPECT_EQ(event.message.toUTF8(), "disk full");
    EXPECT_EQ(event.value, 0);
    const AlertEvent::Time& t = event.time;
    // Month and day start at 1 while the other parts start at 0. Comparing the seven parts as one
    // list makes a failure print them together.
    EXPECT_EQ((std::vector<std::int32_t>{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond}),
              (std::vector<std::int32_t>{1900, 1, 1, 0, 0, 0, 0}));
    EXPECT_TRUE(event.module.isEmpty());
    EXPECT_TRUE(event.file.isEmpty());
    EXPECT_EQ(event.line, 0);

    const AlertEvent blank;
    EXPECT_TRUE(blank.message.isEmpty());
    EXPECT_EQ(blank.level, AlertEvent::kLevelInformation);
}

TEST(CommandRequest, NullTextsReadAsEmpty) {
    CommandRequest request;
    EXPECT_STREQ(request.getCategory(), "");
    EXPECT_STREQ(request.getName(), "");
    request.category = "Edit";
    EXPECT_STREQ(request.getCategory(), "Edit");
}

TEST(ArgumentList, FromMainsArguments) {
    const char* argv[] = {"zorv", "caf\xC3\xA9", "bad\xFF", nullptr};
    // The count of 4 takes in the closing null. Bad or null entries become empty strings instead
    // of being skipped, so indexes still match argv.
    const ArgumentList arguments = makeArgumentList(4, argv);
    ASSERT_EQ(arguments.size(), 4u);
    EXPECT_EQ(arguments[0].toUTF8(), "zorv");
    EXPECT_EQ(arguments[1].toUTF8(), "caf\xC3\xA9");
    EXPECT_TRUE(arguments[2].isEmpty()); // not UTF-8
    EXPECT_TRUE(arguments[3].isEmpty());
    // Either a zero count or a null array is enough to give an empty list.
    EXPECT_TRUE(makeArgumentList(0, argv).empty());
    EXPECT_TRUE(makeArgumentList(2, nullptr).empty());
}

} // namespace
} // namespace tz
