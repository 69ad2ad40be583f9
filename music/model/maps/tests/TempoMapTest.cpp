/*
 * Exercises TempoMap: conversion between seconds and quarters, segment lookup, nested edits,
 * loading and saving, and the optional envelope that can supply the segments. Positions are in
 * quarters and tempos in seconds per quarter, so a larger tempo value is slower. Tests change the
 * edit list between beginEdit and endEdit; the outermost endEdit publishes it with the ends and
 * start seconds worked out. A negative id marks a segment whose start seconds are fixed instead of
 * following from the tempos before it. The envelope tests change process-wide settings and put
 * them back.
 */
#include "music/model/maps/TempoMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/storage/settings/Configuration.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace tz {
namespace {

// A short form of a segment. A row with an endTempo above 0 is a linear ramp, and startSeconds
// takes effect only together with a negative id; otherwise the map works the seconds out.
struct TempoRow {
    double start;
    double startTempo;
    double endTempo = 0; // 0: constant
    std::int32_t id = 0;
    double startSeconds = 0;
};

/** A map whose current list holds the rows (one edit). */
ObjectRef<TempoMap> tempoMap(const std::vector<TempoRow>& rows) {
    ObjectRef<TempoMap> map = makeRef<TempoMap>();
    map->beginEdit();
    TempoSegmentList& list = map->getEditList();
    // The edit list starts with the segments the map already has, so the default one is removed
    // before the rows go in.
    list.clear();
    for (const TempoRow& row : rows) {
        TempoSegment s;
        s.start = row.start;
        s.startTempo = row.startTempo;
        // A constant segment carries the same tempo at both ends, so its two values always agree.
        s.endTempo = row.endTempo > 0 ? row.endTempo : row.startTempo;
        s.curveType = row.endTempo > 0 ? TempoSegment::kLinear : TempoSegment::kConstant;
        s.id = row.id;
        s.startSeconds = row.startSeconds;
        EXPECT_TRUE(TempoMap::insertSorted(list, s));
    }
    // Row ends are never filled in above; publishing derives each from the next row's start, and
    // the last stays open.
    map->endEdit();
    return map;
}

// Queues a copy of data, so the caller may go on using its own. detach gives up the new object's
// reference and kAdopt lets the list take it over; without that pairing the reference would be
// leaked or released twice.
void queueTempo(Attributes& list, const TempoSegmentData& data) {
    queueObjectAttribute(list, "", makeRef<TempoSegmentData>(data).detach(), IAttributes::kAdopt);
}

// An end equal to the start is the form a segment has when no end was stored. endTempo counts only
// when curveType is not 0.
TempoSegmentData tempoData(double start, double tempo, std::int32_t curveType = 0, double endTempo = 0) {
    TempoSegmentData data;
    data.start = data.end = start;
    data.startTempo = tempo;
    data.endTempo = curveType ? endTempo : tempo;
    data.curveType = curveType;
    return data;
}

// A map is usable at once: it is never without a segment, and its single one covers the whole
// range. The open end is a large finite number, so arithmetic with it stays finite.
TEST(TempoMapTest, NewMapHoldsOneConstantHalfSecondSegment) {
    TempoMap map;
    const TempoSegmentList& list = map.getSegments();
    ASSERT_EQ(list.getCount(), 1);
    EXPECT_EQ(list[0].curveType, TempoSegment::kConstant);
    EXPECT_EQ(list[0].startTempo, 0.5);
    EXPECT_EQ(list[0].id, 0);
    EXPECT_EQ(list[0].end, 1.7976931348623156e200);
    EXPECT_EQ(list[0].endSeconds, 1.7976931348623156e200);
    // The default segment has used id 0.
    EXPECT_EQ(map.getNextId(), 1);
    EXPECT_GE(list.getCapacity(), TempoMap::kReservedSegments);
    EXPECT_EQ(map.getEnvelope(), nullptr);
    EXPECT_FALSE(TempoMap::isEnvelopeEnabled()); // no envelope library has installed its factory
}

// ---- Conversions ---------------------------------------------------------------------------------------

struct ConversionCase {
    const char* what;
    std::vector<TempoRow> rows;
    double seconds;
    double quarters;
};

class TempoConversionTest : public testing::TestWithParam<ConversionCase> {};

// Each case is checked in both directions, so a pair must be an exact inverse up to rounding.
TEST_P(TempoConversionTest, SecondsToQuartersAndBack) {
    const ObjectRef<TempoMap> map = tempoMap(GetParam().rows);
    EXPECT_DOUBLE_EQ(map->secondsToQuarters(GetParam().seconds), GetParam().quarters);
    EXPECT_DOUBLE_EQ(map->quartersToSeconds(GetParam().quarters), GetParam().seconds);
}

// Tempo lists shared by several cases. In kTwoTempos the change at quarter 8 falls at 4 seconds;
// in kRamp the four quarters average 0.375 and last 1.5 seconds.
const std::vector<TempoRow> kDefaultTempo = {{0, 0.5}};
const std::vector<TempoRow> kTwoTempos = {{0, 0.5}, {8, 0.25}};
const std::vector<TempoRow> kRamp = {{0, 0.5, 0.25}, {4, 0.25}};

// A ramp's seconds are the quarters times the mean tempo so far: two quarters into kRamp the tempo
// has gone from 0.5 to 0.375, mean 0.4375, giving 0.875 seconds. A ramp in last place has no end
// to aim at and runs at its start tempo, so 3 seconds give 6 quarters. Times before 0 extend the
// first segment backwards.
INSTANTIATE_TEST_SUITE_P(
    Maps, TempoConversionTest,
    testing::Values(ConversionCase{"a new map", kDefaultTempo, 3.0, 6.0},
                    ConversionCase{"before the start", kDefaultTempo, -1.0, -2.0},
                    ConversionCase{"the start of the second segment", kTwoTempos, 4.0, 8.0},
                    ConversionCase{"inside the second segment", kTwoTempos, 5.0, 12.0},
                    ConversionCase{"the end of a ramp", kRamp, 1.5, 4.0},
                    ConversionCase{"inside a ramp", kRamp, 0.875, 2.0},
                    ConversionCase{"after a ramp", kRamp, 2.0, 6.0},
                    ConversionCase{"a fixed start", {{0, 0.5}, {16, 0.25, 0, -2, 10.0}}, 11.0, 20.0},
                    ConversionCase{"a single ramp, open at its end", {{0, 0.5, 0.25}}, 3.0, 6.0},
                    ConversionCase{"a ramp after a constant segment", {{0, 0.5}, {4, 0.5, 0.25}}, 3.0, 6.0}),
    test::CaseName());

// tempoAt takes quarters, not seconds: 2.0 is halfway along the ramp, where seconds would already
// lie past its end. Before the first start the first tempo holds, and after the last start the
// last one.
TEST(TempoMapTest, RampEndsAtItsSecondsAndTempoIsLinearInside) {
    const ObjectRef<TempoMap> map = tempoMap(kRamp);
    EXPECT_EQ(map->getSegments()[0].endSeconds, 1.5);
    EXPECT_DOUBLE_EQ(map->tempoAt(2.0), 0.375);
    EXPECT_EQ(map->tempoAt(-1.0), 0.5);
    EXPECT_EQ(map->tempoAt(10.0), 0.25);
}

// A fixed start later than a ramp's own length leaves a gap in which the ramp's end tempo holds: finite
// and growing with the seconds, where the inverse of the ramp has no real root.
TEST(TempoMapTest, RampHoldsItsEndTempoUpToALaterFixedStart) {
    // The ramp is over after 1.5 seconds, and 0.25 holds from there: at 5 seconds, 3.5 more have
    // passed, adding 14 quarters to the 4. The position therefore nears 38 just before second 10
    // and drops back to 4 at the fixed start.
    const ObjectRef<TempoMap> map = tempoMap({{0, 0.5, 0.25}, {4, 0.25, 0, -2, 10.0}});
    EXPECT_DOUBLE_EQ(map->secondsToQuarters(1.5), 4.0); // the ramp's own length
    EXPECT_DOUBLE_EQ(map->secondsToQuarters(2), 6.0);
    EXPECT_DOUBLE_EQ(map->secondsToQuarters(5), 18.0);
    EXPECT_DOUBLE_EQ(map->secondsToQuarters(9), 34.0);
    EXPECT_DOUBLE_EQ(map->secondsToQuarters(10), 4.0); // the fixed start
}

TEST(TempoMapTest, FixedStartSecondsSetThePreviousEnd) {
    // The id -2 is what makes the stored 10.0 count. Both sides of the boundary take it, so the
    // list has no gap in seconds.
    const ObjectRef<TempoMap> map = tempoMap({{0, 0.5}, {16, 0.25, 0, -2, 10.0}});
    EXPECT_EQ(map->getSegments()[0].endSeconds, 10.0); // the tempo would place it at 8
    EXPECT_EQ(map->getSegments()[1].startSeconds, 10.0);
}

// ---- Lookups -------------------------------------------------------------------------------------------

struct TempoFindCase {
    const char* what;
    double time;
    std::int32_t index;
};

class TempoFindTest : public testing::TestWithParam<TempoFindCase> {};

// Compares addresses, since findSegment answers a pointer into the list it is given and not a
// copy.
TEST_P(TempoFindTest, FindSegment) {
    // Five segments fill the list's first five slots; with a sixth slot of spare capacity a search past the
    // list would answer it.
    const ObjectRef<TempoMap> map = tempoMap({{0, 0.5}, {8, 0.25}, {16, 0.5}, {24, 0.4}, {32, 0.6}});
    const TempoSegmentList& list = map->getSegments();
    EXPECT_EQ(TempoMap::findSegment(list, GetParam().time), &list[GetParam().index]);
}

// A start belongs to the segment that begins there, so 16 finds index 2. Times outside the covered
// range are held to the first or last segment, infinity included.
INSTANTIATE_TEST_SUITE_P(
    Times, TempoFindTest,
    testing::Values(TempoFindCase{"negative", -1, 0}, TempoFindCase{"zero", 0, 0},
                    TempoFindCase{"a segment start", 16, 2}, TempoFindCase{"inside the fourth", 30, 3},
                    TempoFindCase{"the open end", 1.7976931348623156e200, 4},
                    TempoFindCase{"past the open end", 1e300, 4},
                    TempoFindCase{"infinity", std::numeric_limits<double>::infinity(), 4}),
    test::CaseName());

TEST(TempoMapTest, SecondsPastTheLastEndStayInTheList) {
    const ObjectRef<TempoMap> map = tempoMap({{0, 0.5}, {8, 0.25}});
    // The last tempo simply continues: the second segment starts at quarter 8 and second 4, and
    // the remaining seconds are divided by 0.25.
    EXPECT_EQ(map->secondsToQuarters(1e300), 8 + (1e300 - 4) / 0.25);
    // Only an empty list has no answer; callers of findSegment must allow for null there.
    EXPECT_EQ(TempoMap::findSegment(TempoSegmentList(), 1.0), nullptr);
}

// ---- Edits ---------------------------------------------------------------------------------------------

TEST(TempoMapTest, NestedEditsPublishOnce) {
    // Edits nest by depth. The published list stays as it was until the count returns to 0, so
    // readers do not see a half-made change.
    TempoMap map;
    map.beginEdit();
    map.beginEdit();
    TempoSegment s;
    s.start = 8;
    s.startTempo = s.endTempo = 0.25;
    s.id = map.takeNextId();
    ASSERT_TRUE(TempoMap::insertSorted(map.getEditList(), s));
    map.endEdit();
    EXPECT_EQ(map.getSegments().getCount(), 1); // the inner end publishes nothing
    map.endEdit();
    ASSERT_EQ(map.getSegments().getCount(), 2);
    // Publishing worked out the seconds: eight quarters at the default 0.5 take 4.
    EXPECT_EQ(map.getSegments()[1].startSeconds, 4.0);
    EXPECT_EQ(map.getEditDepth(), 0);
    // The depth does not go below 0; if it did, the next beginEdit would not open a proper edit.
    map.endEdit(); // an unmatched end changes nothing
    EXPECT_EQ(map.getEditDepth(), 0);
    EXPECT_EQ(map.getSegments().getCount(), 2);
}

// Works on a bare list, as insertSorted and removeAt are static and need no map or open edit.
TEST(TempoMapTest, InsertAfterEqualStartsAndRemoveAt) {
    TempoSegmentList list;
    for (const auto& [start, id] :
         std::vector<std::pair<double, std::int32_t>>{{0, 0}, {4, 1}, {4, 2}, {8, 3}}) {
        TempoSegment s;
        s.start = start;
        s.id = id;
        ASSERT_TRUE(TempoMap::insertSorted(list, s));
    }
    TempoSegment x;
    x.start = 4;
    x.id = 9;
    ASSERT_TRUE(TempoMap::insertSorted(list, x));
    // A new segment goes behind those with the same start, so the ids now run 0, 1, 2, 9, 3.
    EXPECT_EQ(list[3].id, 9);
    // The second argument is a start, not an index: this removes the first segment starting at 4,
    // id 1, and leaves ids 0, 2, 9, 3. The call with 5 finds no such start and changes nothing.
    EXPECT_TRUE(TempoMap::removeAt(list, 4));
    EXPECT_EQ(list[1].id, 2);
    EXPECT_FALSE(TempoMap::removeAt(list, 5));
    EXPECT_EQ(list.getCount(), 4);
}

// ---- Stored form ---------------------------------------------------------------------------------------

TEST(TempoMapTest, SegmentDataKeys) {
    // A constant segment is stored with the single key "tempo", a ramp with "startTempo" and
    // "endTempo". The end is left out here because it equals the start.
    TempoSegmentData constant = tempoData(4, 0.5);
    ObjectRef<Attributes> saved = test::savedList(constant);
    EXPECT_TRUE(saved->contains("tempo"));
    EXPECT_FALSE(saved->contains("startTempo"));
    EXPECT_FALSE(saved->contains("endTempo"));
    EXPECT_FALSE(saved->contains("end"));
    EXPECT_FALSE(saved->contains("startSeconds"));

    TempoSegmentData ramp = tempoData(4, 0.5, 1, 0.25);
    ramp.end = 8;
    // Together with the negative id, the start seconds are written; the constant segment above had
    // neither.
    ramp.id = -3;
    ramp.startSeconds = 2;
    saved = test::savedList(ramp);
    EXPECT_FALSE(saved->contains("tempo"));
    EXPECT_TRUE(saved->contains("startTempo"));
    EXPECT_TRUE(saved->contains("end"));
    EXPECT_TRUE(saved->contains("startSeconds"));

    Attributes stored;
    // Loading is tolerant of form: curve type 5 becomes a linear ramp, and whole numbers are
    // accepted for tempos and positions.
    stored.setAttribute("curveType", Variant(5));
    stored.setAttribute("startTempo", Variant(std::int64_t{1}));
    stored.setAttribute("endTempo", Variant(0.25));
    stored.setAttribute("start", Variant(2));
    stored.setAttribute("startSeconds", Variant(10));
    TempoSegmentData loaded;
    ASSERT_TRUE(test::loadFromList(loaded, stored));
    EXPECT_EQ(loaded.curveType, TempoSegment::kLinear);
    EXPECT_EQ(loaded.startTempo, 1);
    EXPECT_EQ(loaded.endTempo, 0.25);
    EXPECT_EQ(loaded.end, 2); // absent: the start
    EXPECT_EQ(loaded.id, -2);

    Attributes withTempo;
    withTempo.setAttribute("tempo", Variant(0.4));
    withTempo.setAttribute("startTempo", Variant(0.9)); // "tempo" wins
    withTempo.setAttribute("startSeconds", Variant(0));
    // Stored start seconds of 0 give id -1, while the 10 seconds above gave -2; both are negative,
    // the mark of a fixed start.
    TempoSegmentData second;
    ASSERT_TRUE(test::loadFromList(second, withTempo));
    EXPECT_EQ(second.startTempo, 0.4);
    EXPECT_EQ(second.endTempo, 0.4);
    EXPECT_EQ(second.id, -1);

    // Order depends on the start alone, so two segments at the same place compare equal whatever
    // their tempos.
    EXPECT_LT(tempoData(1, 0.5).compare(tempoData(2, 0.5)), 0);
    EXPECT_EQ(tempoData(2, 0.5).compare(tempoData(2, 0.25)), 0);
}

// Loading adds to what the map holds. The entry at 0 takes over the default segment and its id;
// the others get new ids in turn, 1, 2 and, for the fixed one, the complement of 3. Whatever is
// queued that is not a segment is passed over.
TEST(TempoMapTest, LoadMergesIntoTheSegmentsWithinOneEdit) {
    Attributes stored;
    queueTempo(stored, tempoData(0, 0.4));  // overwrites the default at 0
    queueTempo(stored, tempoData(8, 0.25)); // inserted
    TempoSegmentData ramp = tempoData(16, 0.25, 1, 0.5);
    ramp.end = 20;
    queueTempo(stored, ramp);
    TempoSegmentData fixed = tempoData(24, 0.5);
    fixed.startSeconds = 30;
    fixed.id = -2;
    queueTempo(stored, fixed);
    stored.queueAttribute("", Variant("not a segment"));

    TempoMap map;
    ASSERT_TRUE(test::loadFromList(map, stored));
    const TempoSegmentList& list = map.getSegments();
    ASSERT_EQ(list.getCount(), 4);
    EXPECT_EQ(list[0].startTempo, 0.4);
    EXPECT_EQ(list[0].id, 0);
    EXPECT_EQ(list[1].id, 1);
    EXPECT_EQ(list[2].curveType, TempoSegment::kLinear);
    // The stored end of 20 is replaced by the next segment's start, so stored ends cannot leave
    // holes.
    EXPECT_EQ(list[2].end, 24);
    EXPECT_EQ(list[2].id, 2);
    EXPECT_EQ(list[3].id, -4); // the complement of nextId 3
    EXPECT_EQ(list[3].startSeconds, 30);
    // By tempo alone the segments would last 3.2, 2 and 3 seconds and reach quarter 24 at 8.2; the
    // fixed 30 overrides that.
    EXPECT_EQ(list[2].endSeconds, 30);
    EXPECT_EQ(map.getNextId(), 4);
    EXPECT_EQ(map.getEditDepth(), 0);
}

// The default segment at 0 remains and by its tempo would reach quarter 16 at 8 seconds. The
// stored 10 wins, and conversion goes on from there: one second later at 0.5 is quarter 18.
TEST(TempoMapTest, StoredStartSecondsFixAStartTheTempoWouldPlaceElsewhere) {
    Attributes stored;
    TempoSegmentData fixed = tempoData(16, 0.5);
    fixed.startSeconds = 10;
    fixed.id = -2;
    queueTempo(stored, fixed);
    TempoMap map;
    ASSERT_TRUE(test::loadFromList(map, stored));
    ASSERT_EQ(map.getSegments().getCount(), 2);
    EXPECT_EQ(map.getSegments()[0].endSeconds, 10);
    EXPECT_EQ(map.getSegments()[1].startSeconds, 10);
    EXPECT_DOUBLE_EQ(map.secondsToQuarters(11), 18);
}

// A tempo is used only if it is positive, finite and within a sensible size, at both ends of a
// ramp, and the start must be a number. Eight entries fail and are reported in one warning with
// their total, not one warning each.
TEST(TempoMapTest, UnusableStoredTemposAreDroppedWithAWarning) {
    DebugCapture capture;
    Attributes stored;
    queueTempo(stored, tempoData(0, 0));
    queueTempo(stored, tempoData(4, -0.5));
    queueTempo(stored, tempoData(8, std::numeric_limits<double>::infinity()));
    queueTempo(stored, tempoData(12, 0.5, 1, 0));
    queueTempo(stored, tempoData(std::numeric_limits<double>::quiet_NaN(), 0.5));
    queueTempo(stored, tempoData(14, 1e-300));
    queueTempo(stored, tempoData(16, 1e300));
    Attributes noTempo; // a segment without tempo keys
    noTempo.setAttribute("start", Variant(20));
    ObjectRef<TempoSegmentData> empty = makeRef<TempoSegmentData>();
    // The data object itself loads without complaint even with no tempo; it is the map that turns
    // it away.
    ASSERT_TRUE(test::loadFromList(*empty, noTempo));
    queueTempo(stored, *empty);
    queueTempo(stored, tempoData(24, 0.25));

    TempoMap map;
    ASSERT_TRUE(test::loadFromList(map, stored));
    ASSERT_EQ(map.getSegments().getCount(), 2);
    // The refused entry at 0 did not touch the default segment, so the map still has a valid first
    // tempo.
    EXPECT_EQ(map.getSegments()[0].startTempo, 0.5);
    EXPECT_EQ(map.getSegments()[1].startTempo, 0.25);
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find("8 stored segment"), std::string::npos);
    EXPECT_TRUE(std::isfinite(map.secondsToQuarters(100)));
}

// The document writes the open end of the last segment as its number and the fixed start as
// "startSeconds". The clone is taken before the reload, to show that the two maps share no
// segments.
TEST(TempoMapTest, XmlRoundTripAndClonesSurviveAReload) {
    const ObjectRef<TempoMap> map = tempoMap({{0, 0.5}, {8, 0.25, 0.5, 1}, {16, 0.5, 0, -2, 7.0}});
    const std::string document = test::xmlOf(*map);
    EXPECT_NE(document.find("<TempoSegmentData curveType=\"0\" tempo=\"0.5\" start=\"16\" "
                            "end=\"1.7976931348623156e+200\" startSeconds=\"7\"/>"),
              std::string::npos)
        << document;
    const ObjectRef<TempoMap> clone = adoptRef(static_cast<TempoMap*>(map->clone()));

    TempoMap loaded;
    ASSERT_TRUE(test::loadXml(loaded, document));
    ASSERT_EQ(loaded.getSegments().getCount(), 3);
    EXPECT_EQ(loaded.getSegments()[1].curveType, TempoSegment::kLinear);
    EXPECT_EQ(loaded.getSegments()[2].startSeconds, 7);
    // Eight seconds lie one past the fixed start at 7, so this compares the result of the ramp,
    // the fixed start and the last tempo together.
    EXPECT_DOUBLE_EQ(loaded.secondsToQuarters(8), map->secondsToQuarters(8));

    // Changes the original only: its first tempo becomes 0.3 while the clone keeps 0.5 and its
    // three segments.
    Attributes replacement;
    queueTempo(replacement, tempoData(0, 0.3));
    ASSERT_TRUE(test::loadFromList(*map, replacement));
    EXPECT_EQ(map->getSegments()[0].startTempo, 0.3);
    EXPECT_EQ(clone->getSegments()[0].startTempo, 0.5);
    EXPECT_EQ(clone->getSegments().getCount(), 3);
}

// ---- The envelope face ---------------------------------------------------------------------------------

/** Stands in for the tempo envelope of the events library: records points, builds one segment each. */
class RecordingEnvelope : public Implements<RefCounted, ITempoMapEnvelope> {
public:
    std::vector<std::pair<double, double>> points;

    bool isEnvelopeEmpty() const override { return points.empty(); }
    void removeAllPoints() override { points.clear(); }
    void addTempoPoint(double start, double value) override { points.emplace_back(start, value); }
    // Restores at most one point, at position 0, and none when the value is missing or not
    // positive.
    bool loadEnvelope(const Storage& storage) override {
        points.clear();
        double value = 0;
        Variant stored;
        if (storage.getAttributes().getAttribute(stored, "value")) value = stored.asDouble();
        if (value > 0) points.emplace_back(0, value);
        return true;
    }
    // Stores the first point's value alone. A map with three points therefore comes back with one,
    // which tells a test that the envelope was loaded from the list.
    bool saveEnvelope(const Storage& storage) const override {
        storage.getAttributes().setAttribute("value", Variant(points.empty() ? 0.0 : points[0].second));
        return true;
    }
    void alignToTimeZones(TempoMap& map, IUnknown* context) override { buildTempoMap(map, context); }
    // Replaces the map's segments with one at 0.25, whatever the points are. As the map's own
    // default is 0.5, that value shows that the envelope did the building. The ids restart at 0
    // because the old segments are gone.
    void buildTempoMap(TempoMap& map, IUnknown*) override {
        map.beginEdit();
        map.getEditList().clear();
        map.setNextId(0);
        TempoSegment s;
        s.startTempo = s.endTempo = 0.25;
        s.id = map.takeNextId();
        (void)TempoMap::insertSorted(map.getEditList(), s);
        map.endEdit();
    }
    // The copy has its own points, so later changes to one envelope do not reach the other.
    ITempoMapEnvelope* cloneEnvelope() const override {
        auto* copy = new RecordingEnvelope;
        copy->points = points;
        return copy;
    }
};

ITempoMapEnvelope* makeRecordingEnvelope() { return new RecordingEnvelope; }

// The factory and the registry value belong to the whole process. TearDown resets both, since
// other tests expect new maps to have no envelope; gtest runs it even when a test stops early.
class TempoEnvelopeTest : public testing::Test {
protected:
    void SetUp() override {
        TempoMap::setEnvelopeFactory(&makeRecordingEnvelope);
        Registry::instance().setValue("Media.Tempo", "envelopeEnabled", Variant(1));
    }
    void TearDown() override {
        Registry::instance().setValue("Media.Tempo", "envelopeEnabled", Variant(0));
        TempoMap::setEnvelopeFactory(nullptr);
    }
};

TEST_F(TempoEnvelopeTest, TheEnvelopeSuppliesTheSegmentsAndFollowsALoad) {
    ASSERT_TRUE(TempoMap::isEnvelopeEnabled());
    TempoMap map;
    // The map made its envelope on construction, which is why the fixture installs the factory
    // before any map exists.
    ASSERT_NE(map.getEnvelope(), nullptr);
    EXPECT_EQ(map.getSegments()[0].startTempo, 0.25); // built by the envelope

    Attributes stored;
    queueTempo(stored, tempoData(0, 0.5));
    queueTempo(stored, tempoData(4, 1.0, 1, 0.5));
    // The list has no "envelope" entry, so the segments are read and the envelope is filled from
    // them.
    ASSERT_TRUE(test::loadFromList(map, stored));
    const auto& points = static_cast<RecordingEnvelope*>(map.getEnvelope())->points;
    // A point at each start, and at each end short of the open one.
    ASSERT_EQ(points.size(), 3u);
    // Tempo 0.5 as an envelope value. The next two points share position 4: the end of the
    // constant segment, then the start of the ramp, which allows a jump there.
    EXPECT_EQ(points[0], (std::pair<double, double>{0, 0.28205128205128205}));
    EXPECT_EQ(points[1].first, 4);
    EXPECT_EQ(points[2].first, 4);

    // A non-empty envelope is what the map saves and loads.
    ObjectRef<Attributes> saved = test::savedList(map);
    EXPECT_TRUE(saved->contains("envelope"));
    TempoMap other;
    ASSERT_TRUE(test::loadFromList(other, *saved));
    EXPECT_EQ(static_cast<RecordingEnvelope*>(other.getEnvelope())->points.size(), 1u);
    EXPECT_EQ(other.getSegments()[0].startTempo, 0.25); // the segments were not read

    // Cloning a map clones its envelope too, so the two pointers must differ.
    const ObjectRef<TempoMap> clone = adoptRef(static_cast<TempoMap*>(map.clone()));
    ASSERT_NE(clone->getEnvelope(), nullptr);
    EXPECT_NE(clone->getEnvelope(), map.getEnvelope());
}

// The value is linear in beats per minute, from 0 at 10 to 1 at 400. Tempo 0.5 is 120 beats, and
// 110 / 390 gives 0.282. Tempo 0 has no beat rate and answers 0 instead of dividing by it.
TEST(TempoMapTest, EnvelopeValues) {
    EXPECT_EQ(TempoMap::envelopeValueOf(0.5), 0.28205128205128205);
    EXPECT_EQ(TempoMap::envelopeValueOf(0), 0);
    EXPECT_NEAR(TempoMap::envelopeValueOf(6.0), 0, 1e-15);  // 10 beats per minute
    EXPECT_NEAR(TempoMap::envelopeValueOf(0.15), 1, 1e-15); // 400 beats per minute
}

} // namespace
} // namespace tz
