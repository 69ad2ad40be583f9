#include "music/views/lyrics/LyricsPosition.h"

#include "music/views/lyrics/testing/LyricsFixtureHost.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

using test::LyricsFixtureHost;

TEST(LyricsPosition, CurrentSyllableForAPosition) {
    auto host = makeRef<LyricsFixtureHost>();
    // Region [10, 20): "a" at 11, "b" and "c" both at 12, "d" at 14. Region [30, 40): "e" at 31.
    LyricsEventList& first = host->addRegion(10, 20);
    LyricsFixtureHost::syllable(first, 1, "a");
    LyricsFixtureHost::syllable(first, 2, "b");
    LyricsFixtureHost::syllable(first, 2, "c");
    LyricsFixtureHost::syllable(first, 4, "d");
    LyricsEventList& second = host->addRegion(30, 40);
    LyricsFixtureHost::syllable(second, 1, "e");
    const struct {
        double at;
        const char* text; // null: none
        double start;
        double end;
    } cases[] = {
        {10.5, nullptr, 0, 0}, // before the first syllable of the region
        {11, "a", 11, 12},
        {11.99999, "a", 11, 12},
        {11.9999999995, "b", 12, 14}, // within 1e-9 of the next start
        {12, "b", 12, 14},            // equal starts: the first is current until a later syllable
        {13, "b", 12, 14},
        {14, "d", 14, 19},     // the last syllable: five seconds
        {19.5, nullptr, 0, 0}, // past its five seconds
        {25, nullptr, 0, 0},   // between regions
        {31, "e", 31, 36},
        {45, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at));
        CurrentSyllable found;
        const bool current = findCurrentSyllable(*host, host->seconds(c.at), found);
        if (!c.text) {
            EXPECT_FALSE(current);
            continue;
        }
        ASSERT_TRUE(current);
        auto* syllable = static_cast<LyricsEvent*>(found.event.get());
        EXPECT_EQ(syllable->getRawText().toUTF8(), c.text);
        EXPECT_DOUBLE_EQ(found.start, c.start);
        EXPECT_DOUBLE_EQ(found.end, c.end);
    }
}

TEST(LyricsPosition, NothingWithoutRegionsOrContext) {
    auto host = makeRef<LyricsFixtureHost>();
    LyricsFixtureHost::syllable(host->addRegion(0, 10), 1, "a");
    CurrentSyllable found;
    EXPECT_FALSE(findCurrentSyllable(*host, MediaTime(nullptr, kMediaTimeSeconds, 1), found));
    host->withRegions = false;
    EXPECT_FALSE(findCurrentSyllable(*host, host->seconds(1), found));
}

} // namespace
} // namespace tz
