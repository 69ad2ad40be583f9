#include "music/views/lyrics/LyricsPosition.h"

#include "music/views/lyrics/testing/LyricsFixtureHost.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tz {
namespace {

using test::LyricsFixtureHost;

/** A region that does not show the syllable "x". */
class FilteredRegion : public Implements<TimeEventRegion, IEventFilter> {
public:
    using Implements::Implements;
    bool acceptsEvent(const TimeEvent& event) const override {
        return static_cast<const LyricsEvent&>(event).getRawText().toUTF8() != "x";
    }
};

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

TEST(LyricsPosition, RegionsCountingInQuartersOrFromAnOffset) {
    auto host = makeRef<LyricsFixtureHost>(); // 120 quarters a minute: half a second each
    // Region [10, 20) counting quarters from an offset of 4: "a" at 11 s, "b" at 12, "x" at 13 (not shown:
    // "b" ends where "c" starts), "c" at 14.
    auto list = makeRef<LyricsEventList>();
    auto quarters = makeRef<FilteredRegion>(host->context.get(), list.get());
    quarters->startTime = host->seconds(10);
    quarters->endTime = host->seconds(20);
    quarters->timeFormat = kMediaTimeMusical;
    quarters->offset = 4;
    host->regions->addRegion(quarters.get());
    for (const auto& [at, text] : {std::pair{6.0, "a"}, {8.0, "b"}, {10.0, "x"}, {12.0, "c"}})
        LyricsFixtureHost::syllable(*list, at, text);
    // Region [30, 40) in seconds from an offset of 2: "e" at 31 s, "f" at 33.
    LyricsEventList& seconds = host->addRegion(30, 40);
    static_cast<TimeEventRegion*>(host->regions->getRegions().at(1))->offset = 2;
    LyricsFixtureHost::syllable(seconds, 3, "e");
    LyricsFixtureHost::syllable(seconds, 5, "f");
    // At 13.5, on the hidden "x", none is current: the walk goes on to "c", not back to "b".
    const struct {
        double at;
        const char* text; // null: none
        double start;
        double end;
    } cases[] = {
        {10.5, nullptr, 0, 0}, {11, "a", 11, 12},     {12.5, "b", 12, 14}, {13.5, nullptr, 0, 0},
        {14, "c", 14, 19},     {30.5, nullptr, 0, 0}, {31.5, "e", 31, 33}, {33, "f", 33, 38},
    };
    for (const auto& c : cases) {
        // The position in seconds, and in quarters.
        for (const MediaTime& time :
             {host->seconds(c.at), MediaTime(host->context.get(), kMediaTimeMusical, c.at * 2)}) {
            SCOPED_TRACE(std::to_string(c.at) +
                         (time.getFormat() == kMediaTimeMusical ? " as quarters" : ""));
            CurrentSyllable found;
            const bool current = findCurrentSyllable(*host, time, found);
            if (!c.text) {
                EXPECT_FALSE(current);
                continue;
            }
            ASSERT_TRUE(current);
            EXPECT_EQ(static_cast<LyricsEvent*>(found.event.get())->getRawText().toUTF8(), c.text);
            EXPECT_DOUBLE_EQ(found.start, c.start);
            EXPECT_DOUBLE_EQ(found.end, c.end);
        }
    }
}

TEST(LyricsPosition, AHintNeverChangesTheAnswer) {
    auto host = makeRef<LyricsFixtureHost>();
    LyricsEventList& first = host->addRegion(10, 20);
    LyricsEvent* a = LyricsFixtureHost::syllable(first, 1, "a");
    LyricsEvent* b = LyricsFixtureHost::syllable(first, 2, "b");
    LyricsFixtureHost::syllable(first, 2, "c");
    LyricsEvent* d = LyricsFixtureHost::syllable(first, 4, "d");
    LyricsEvent* e = LyricsFixtureHost::syllable(host->addRegion(30, 40), 1, "e");
    // A hint before the time, after it, on an equal start, and of another region's list.
    const TimeEvent* hints[] = {a, b, d, e};
    for (const double at : {11.0, 12.0, 12.5, 14.0, 31.0}) {
        CurrentSyllable plain;
        const bool current = findCurrentSyllable(*host, host->seconds(at), plain);
        for (const TimeEvent* hint : hints) {
            SCOPED_TRACE(std::to_string(at) + " hint at " + std::to_string(hint->getStart()));
            CurrentSyllable hinted;
            EXPECT_EQ(findCurrentSyllable(*host, host->seconds(at), hinted, hint), current);
            EXPECT_EQ(hinted.event.get(), plain.event.get());
            EXPECT_DOUBLE_EQ(hinted.end, plain.end);
        }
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

TEST(LyricsPosition, LastSyllableHoldsToTheEndOfTheNoteSungFromItsStart) {
    auto host = makeRef<LyricsFixtureHost>();
    // Notes from the region's start: one with "a", two with "b" (the later one ends last), none with "c".
    LyricsEventList& list = host->addNotedRegion(10, 40, {{1, 0.5}, {2, 1}, {2, 3}});
    LyricsFixtureHost::syllable(list, 1, "a");
    LyricsFixtureHost::syllable(list, 2, "b");
    CurrentSyllable found;
    ASSERT_TRUE(findCurrentSyllable(*host, host->seconds(11.2), found));
    EXPECT_DOUBLE_EQ(found.end, 12); // the next syllable, not its note
    ASSERT_TRUE(findCurrentSyllable(*host, host->seconds(12.5), found));
    EXPECT_DOUBLE_EQ(found.end, 15);
    EXPECT_FALSE(findCurrentSyllable(*host, host->seconds(15), found));
    LyricsFixtureHost::syllable(list, 10, "c");
    ASSERT_TRUE(findCurrentSyllable(*host, host->seconds(24), found));
    EXPECT_DOUBLE_EQ(found.end, 25); // no note: five seconds
}

TEST(LyricsPosition, NearbySyllableWhenNoneIsCurrent) {
    auto host = makeRef<LyricsFixtureHost>();
    // Region [10, 20): "a" at 12, "b" at 13. Region [30, 40): "c" at 31, "d" at 32.
    LyricsEventList& first = host->addRegion(10, 20);
    LyricsFixtureHost::syllable(first, 2, "a");
    LyricsFixtureHost::syllable(first, 3, "b");
    LyricsEventList& second = host->addRegion(30, 40);
    LyricsFixtureHost::syllable(second, 1, "c");
    LyricsFixtureHost::syllable(second, 2, "d");
    const struct {
        double at;
        const char* text;
    } cases[] = {
        {5, "a"},  // before every region: the next region's first
        {11, "a"}, // in a region before its first syllable
        {19, "b"}, // in a region after its last syllable's five seconds
        {25, "c"}, // between regions: the later region's first
        {45, "d"}, // after the last region: its last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.at));
        CurrentSyllable found;
        ASSERT_TRUE(findNearbySyllable(*host, host->seconds(c.at), found));
        EXPECT_EQ(static_cast<LyricsEvent*>(found.event.get())->getRawText().toUTF8(), c.text);
    }
    host->withRegions = false;
    CurrentSyllable none;
    EXPECT_FALSE(findNearbySyllable(*host, host->seconds(5), none));
}

} // namespace
} // namespace tz
