/*
 * Exercises a map of named time zones and a list of time ranges. Zones come in through addZone(),
 * from stored attributes or from XML, and are read back by index, by time or through an iterator
 * that fills one record per call. The range list is read through an iterator that is first placed
 * with seek(). Both kinds of iterator hold on to what they walk, so a reload of the map or the
 * release of the list does not disturb them.
 */
#include "music/model/maps/TimeZoneMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "music/model/maps/TimeRangeList.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

void queueZone(Attributes& list, double start, double end, const char* name) {
    queueObjectAttribute(list, "", makeRef<TimeZone>(start, end, String(name)).detach(), IAttributes::kAdopt);
}

// Zones keep the order in which they are added, so the index passed to zoneAt() is the position in
// starts. Each zone is 100 long, and later tests rely on that.
ObjectRef<TimeZoneMap> zoneMap(const std::vector<double>& starts) {
    ObjectRef<TimeZoneMap> map = makeRef<TimeZoneMap>();
    for (const double start : starts)
        EXPECT_TRUE(map->addZone(start, start + 100, String("zone")));
    return map;
}

struct ZoneLoadCase {
    const char* what;
    const char* document;
    double start;
    double end;
    const char* name;
};

class TimeZoneLoadTest : public testing::TestWithParam<ZoneLoadCase> {};

TEST_P(TimeZoneLoadTest, Keys) {
    // Filled with values beforehand, so that a key left untouched can be told from one that was
    // read: missing times keep 1 and 2, while a missing name replaces "before" with an empty one.
    TimeZone zone(1, 2, String("before"));
    ASSERT_TRUE(test::loadXml(zone, GetParam().document));
    EXPECT_EQ(zone.start, GetParam().start);
    EXPECT_EQ(zone.end, GetParam().end);
    EXPECT_EQ(zone.name.toUTF8(), GetParam().name);
}

// The end may lie at most 100 hours, 360000 seconds, after the start. A start of 10 therefore
// turns an end of 500000 into 360010, and 0.25 turns 1000000000 into 360000.25.
INSTANTIATE_TEST_SUITE_P(
    Documents, TimeZoneLoadTest,
    testing::Values(ZoneLoadCase{"an end too far is held to 100 hours",
                                 "<Record start=\"10\" end=\"500000\" name=\"Set 1\"/>", 10, 360010, "Set 1"},
                    ZoneLoadCase{"missing times stay, a missing name is empty", "<Record/>", 1, 2, ""},
                    ZoneLoadCase{"a text time reads 0", "<Record start=\"ten\" end=\"20.5\"/>", 0, 20.5, ""},
                    ZoneLoadCase{"a name that reads as a number keeps its text",
                                 "<Record start=\"0\" end=\"1\" name=\"2024\"/>", 0, 1, "2024"},
                    ZoneLoadCase{"a fractional start", "<Record start=\"0.25\" end=\"1000000000\"/>", 0.25,
                                 360000.25, ""}),
    test::CaseName());

TEST(TimeZoneMapTest, ZoneAtATimeScansFromTheLast) {
    const ObjectRef<TimeZoneMap> map = zoneMap({0, 100});
    EXPECT_EQ(map->getZoneAt(50), &map->zoneAt(0));
    EXPECT_EQ(map->getZoneAt(100), &map->zoneAt(1));
    EXPECT_EQ(map->getZoneAt(1e9), &map->zoneAt(1)); // the end is not looked at
    // A negative time still finds the zone that starts at 0. A time of 5 finds nothing further
    // down, where the only zone starts at 10.
    EXPECT_EQ(map->getZoneAt(-1), &map->zoneAt(0));

    // Unsorted zones: the last stored one that starts at or before the time.
    const ObjectRef<TimeZoneMap> unsorted = zoneMap({100, 0, 50});
    // At 120 the scan meets the zone starting at 50 first and takes it, although the one starting
    // at 100 is nearer. At 10 it passes over 50 and takes 0.
    EXPECT_EQ(unsorted->getZoneAt(120), &unsorted->zoneAt(2));
    EXPECT_EQ(unsorted->getZoneAt(10), &unsorted->zoneAt(1));

    const ObjectRef<TimeZoneMap> later = zoneMap({10});
    EXPECT_EQ(later->getZoneAt(5), nullptr);

    TimeZoneMap empty;
    for (const double t : {-1.0, 0.0, 1e9})
        EXPECT_EQ(empty.getZoneAt(t), nullptr);
    TimeZoneRecord record;
    EXPECT_FALSE(empty.getZoneRecordAt(record, 0));
    // An empty map gives no iterator at all, so callers have to check for null before the first
    // next().
    EXPECT_EQ(empty.createIterator(), nullptr);

    ASSERT_TRUE(map->getZoneRecordAt(record, 150));
    EXPECT_EQ(record.start, 100);
    // The limit is the start plus 360000, the furthest end the zone could have, and does not
    // depend on its actual end of 200.
    EXPECT_EQ(record.limit, 360100);
}

TEST(TimeZoneMapTest, IteratorWalksThreeZonesWithTheirLimits) {
    const ObjectRef<TimeZoneMap> map = zoneMap({0, 400000, 800000});
    ObjectRef<ITimeZoneIterator> zones = map->createIterator();
    ASSERT_NE(zones, nullptr);
    TimeZoneRecord record;
    for (const double start : {0.0, 400000.0, 800000.0}) {
        ASSERT_TRUE(zones->next(record));
        EXPECT_EQ(record.start, start);
        EXPECT_EQ(record.end, start + 100);
        EXPECT_EQ(record.limit, start + 360000);
    }
    // Once the zones are used up, next() keeps returning false; asking again does not start over.
    EXPECT_FALSE(zones->next(record));
    EXPECT_FALSE(zones->next(record));
}

TEST(TimeZoneMapTest, AnIteratorKeepsWalkingTheZonesALoadReplaced) {
    const ObjectRef<TimeZoneMap> map = zoneMap({0, 100, 200});
    ObjectRef<ITimeZoneIterator> zones = map->createIterator();
    TimeZoneRecord record;
    // One zone is read before the load, so the iterator is in the middle of its walk when the
    // map's zones are replaced.
    ASSERT_TRUE(zones->next(record));

    Attributes stored;
    queueZone(stored, 5000, 6000, "new");
    // An entry that is not a zone is passed over and does not make the load fail, so the map ends
    // up with one zone.
    stored.queueAttribute("", Variant("not a zone"));
    ASSERT_TRUE(test::loadFromList(*map, stored));
    ASSERT_EQ(map->countZones(), 1);
    EXPECT_EQ(map->zoneAt(0).name.toUTF8(), "new");

    ASSERT_TRUE(zones->next(record));
    EXPECT_EQ(record.start, 100);
    ASSERT_TRUE(zones->next(record));
    EXPECT_EQ(record.start, 200);
    EXPECT_FALSE(zones->next(record));
}

TEST(TimeZoneMapTest, XmlRoundTripAndClonesSurviveAReload) {
    ObjectRef<TimeZoneMap> map = makeRef<TimeZoneMap>();
    ASSERT_TRUE(map->addZone(0, 3600, String("Act 1")));
    // The name holds a letter outside ASCII, given as its two UTF-8 bytes, and must survive the
    // trip through XML. The zone is exactly 360000 long, the longest allowed, so loading does not
    // shorten it.
    ASSERT_TRUE(map->addZone(360000, 720000, String::fromUTF8("Akt \xC3\xBC")));
    const std::string document = test::xmlOf(*map);
    EXPECT_NE(document.find("<TimeZone start=\"0\" end=\"3600\" name=\"Act 1\"/>"), std::string::npos)
        << document;
    const ObjectRef<TimeZoneMap> clone = adoptRef(static_cast<TimeZoneMap*>(map->clone()));

    TimeZoneMap loaded;
    ASSERT_TRUE(test::loadXml(loaded, document));
    ASSERT_EQ(loaded.countZones(), 2);
    EXPECT_EQ(loaded.zoneAt(1).name.toUTF8(), "Akt \xC3\xBC");
    EXPECT_EQ(loaded.zoneAt(1).end, 720000);

    ASSERT_TRUE(test::loadXml(*map, test::recordOf("")));
    // Unlike the signature map, which falls back to a default segment, this map may be empty after
    // a load.
    EXPECT_EQ(map->countZones(), 0);
    EXPECT_EQ(clone->countZones(), 2);
}

// ---- Time ranges ---------------------------------------------------------------------------------------

TEST(TimeRangeListTest, NewRecordsCapacitiesAndIteration) {
    EXPECT_EQ(TimeRangeValue().words[0], -1);
    EXPECT_EQ(TimeRange().value, (TimeRangeValue{{-1, 0, 0, 0, 0, 0}}));

    ObjectRef<TimeRangeList> list = makeRef<TimeRangeList>();
    // One range more than a block of 16, so the list has to grow once, and its capacity must stay
    // a multiple of 16 throughout.
    for (std::int32_t i = 0; i < 17; ++i) {
        TimeRange range;
        range.start = i * 10;
        range.end = i * 10 + 5;
        range.value.words[1] = i;
        ASSERT_TRUE(list->addRange(range));
        EXPECT_EQ(list->getCapacity() % 16, 0);
    }

    TimeRangeIterator ranges(list.get());
    double start = 0, end = 0;
    TimeRangeValue value;
    ASSERT_TRUE(ranges.seek(42)); // ranges end at 5, 15, ...; the first after 42 ends at 45
    ASSERT_TRUE(ranges.next(start, end, value));
    EXPECT_EQ(start, 40);
    EXPECT_EQ(value.words[1], 4);
    ASSERT_TRUE(ranges.seek(45)); // an end at the time does not count
    ASSERT_TRUE(ranges.next(start, end, value));
    // Range 4 ends at exactly 45, so the seek goes on to range 5, which runs from 50 to 55.
    EXPECT_EQ(start, 50);

    // The last range ends at 165. A failed seek leaves the iterator with nothing to return, and
    // next() then fails without writing to its outputs.
    EXPECT_FALSE(ranges.seek(1000)); // after the last end
    EXPECT_FALSE(ranges.next(start, end, value));
    EXPECT_EQ(start, 50); // untouched

    // An iterator keeps the list it holds when its owner lets it go.
    ObjectRef<ITimeRangeIterator> held = makeRef<TimeRangeIterator>(list.get());
    list = nullptr;
    ASSERT_TRUE(held->seek(0));
    ASSERT_TRUE(held->next(start, end, value));
    EXPECT_EQ(end, 5);
}

} // namespace
} // namespace tz
