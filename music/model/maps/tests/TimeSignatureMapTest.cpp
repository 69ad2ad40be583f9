/*
 * Exercises a map of time signature segments: how it numbers bars, finds segments, takes edits,
 * and stores and reloads itself. Short rows of start, numerator, denominator and type become
 * segments in a list, and updateBars() then works out their ends and bar numbers and may move a
 * start to a bar line. Many tests call the map's static functions on such a list directly. Others
 * use a map object, where an edit is built in a spare list and reaches readers only through
 * swapLists(). The loading tests feed in stored segments or XML and check the list the map ends up
 * with.
 */
#include "music/model/maps/TimeSignatureMap.h"

#include "foundation/objects/attributes/Attributes.h"
#include "music/model/maps/SongMaps.h"
#include "music/model/maps/tests/MapsTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/DebugCapture.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace tz {
namespace {

struct SignatureRow {
    double start;
    std::int32_t numerator;
    std::int32_t denominator;
    // Last and defaulted, so a row of three values is an ordinary segment and only special rows
    // name a type.
    std::int32_t type = TimeSignatureSegment::kOrdinary;
};

TimeSignatureSegment signatureSegment(const SignatureRow& row) {
    TimeSignatureSegment s;
    s.start = row.start;
    // The two zeros leave the beat unset, so getBeat() derives it from the signature. End and bar
    // numbers are not set here either; they are the work of updateBars().
    s.signature = {row.numerator, row.denominator, 0, 0};
    s.type = row.type;
    return s;
}

/** A list of the rows in order, bars updated. */
TimeSignatureSegmentList signatureList(const std::vector<SignatureRow>& rows) {
    TimeSignatureSegmentList list;
    // Rows are appended as given, without sorting, so callers list them by ascending start. The
    // check is EXPECT because gtest's ASSERT macros need a function that returns void.
    for (const SignatureRow& row : rows)
        EXPECT_TRUE(list.append(signatureSegment(row)));
    TimeSignatureMap::updateBars(list);
    return list;
}

/** A map whose current list holds the rows, through the spare list and a swap. */
ObjectRef<TimeSignatureMap> signatureMap(const std::vector<SignatureRow>& rows) {
    // The rows must hold at least one segment: swapLists() refuses an empty spare list, and the
    // map would then keep its default segment.
    ObjectRef<TimeSignatureMap> map = makeRef<TimeSignatureMap>();
    map->getSpareList() = signatureList(rows);
    EXPECT_TRUE(map->swapLists());
    return map;
}

void queueSignature(Attributes& list, double start, std::int32_t numerator, std::int32_t denominator,
                    std::int32_t type = 0) {
    auto segment = makeRef<TimeSignatureMapSegment>();
    segment->fields.start = start;
    segment->fields.signature = {numerator, denominator, 0, 0};
    segment->fields.type = type;
    // detach() gives up this function's reference and kAdopt passes it to the list, so the segment
    // has one owner throughout.
    queueObjectAttribute(list, "", segment.detach(), IAttributes::kAdopt);
}

// The last segment of a list has no real end. Its end is a huge fixed number and its end bar the
// largest 32-bit integer, so "open" needs no separate flag.
TEST(TimeSignatureMapTest, NewMapHoldsOneOpenFourFourSegment) {
    TimeSignatureMap map;
    const TimeSignatureSegmentList& list = map.getSegments();
    ASSERT_EQ(list.getCount(), 1);
    EXPECT_EQ(list[0].start, 0);
    EXPECT_EQ(list[0].end, 1.7976931348623156e200);
    EXPECT_EQ(list[0].startBar, 0);
    EXPECT_EQ(list[0].endBar, 2147483647);
    EXPECT_EQ(list[0].signature, (TimeSignature{4, 4, 0, 0}));
    EXPECT_EQ(list[0].type, TimeSignatureSegment::kOrdinary);
}

// ---- The beat rule ------------------------------------------------------------------------------------

struct BeatCase {
    const char* what;
    TimeSignature signature;
    std::int32_t beatNum;
    std::int32_t beatDen;
};

class TimeSignatureBeatTest : public testing::TestWithParam<BeatCase> {};

// An explicit beat counts only when both of its parts are at least 1. Otherwise the signature
// decides: 6/8 and 12/8 group three eighths into a 3/8 beat, while 3/8, 5/8 and the quarter
// signatures give 1/4. So 6/8 with a beat of 3/0 falls back to the rule and gives 3/8, and 4/4
// with -1/4 gives 1/4.
TEST_P(TimeSignatureBeatTest, Beat) {
    std::int32_t num = 0, den = 0;
    GetParam().signature.getBeat(num, den);
    EXPECT_EQ(num, GetParam().beatNum);
    EXPECT_EQ(den, GetParam().beatDen);
}

INSTANTIATE_TEST_SUITE_P(Rules, TimeSignatureBeatTest,
                         testing::Values(BeatCase{"6/8 beats in dotted quarters", {6, 8, 0, 0}, 3, 8},
                                         BeatCase{"3/4 beats in quarters", {3, 4, 0, 0}, 1, 4},
                                         BeatCase{"12/8 beats in dotted quarters", {12, 8, 0, 0}, 3, 8},
                                         BeatCase{"5/8 beats in quarters", {5, 8, 0, 0}, 1, 4},
                                         BeatCase{"3/8 is not compound", {3, 8, 0, 0}, 1, 4},
                                         BeatCase{"explicit 1/8 beat", {6, 8, 1, 8}, 1, 8},
                                         BeatCase{"beat numerator alone is unset", {6, 8, 3, 0}, 3, 8},
                                         BeatCase{"negative beat is unset", {4, 4, -1, 4}, 1, 4}),
                         test::CaseName());

// ---- Bars ----------------------------------------------------------------------------------------------

struct BarsCase {
    const char* what;
    // As in signatureList(), these are starts before updateBars(), so they can differ from the
    // starts expected afterwards.
    std::vector<SignatureRow> rows;
    // Per segment: start, end, start bar, end bar.
    std::vector<std::vector<double>> expected;
};

class TimeSignatureBarsTest : public testing::TestWithParam<BarsCase> {};

TEST_P(TimeSignatureBarsTest, UpdateBars) {
    const TimeSignatureSegmentList list = signatureList(GetParam().rows);
    // This has to stop the test on a mismatch, because the loop uses the list's count to index the
    // expected rows.
    ASSERT_EQ(list.getCount(), static_cast<std::int32_t>(GetParam().expected.size()));
    for (std::int32_t i = 0; i < list.getCount(); ++i) {
        SCOPED_TRACE(i);
        const std::vector<double>& want = GetParam().expected[i];
        EXPECT_EQ(list[i].start, want[0]);
        EXPECT_EQ(list[i].end, want[1]);
        EXPECT_EQ(list[i].startBar, want[2]);
        EXPECT_EQ(list[i].endBar, want[3]);
    }
}

// The end that marks an open last segment. It is far below the largest double, so finite times
// such as 1e300 can still lie past it.
constexpr double kOpen = 1.7976931348623156e200;
// A double, so that it fits in the same expected row as the times. A double holds 2147483647
// exactly, which makes the comparison with the integer bar exact.
constexpr double kOpenBar = 2147483647;

// Times count quarters, so a 4/4 bar is 4 long. A start at 10 gives 10 / 4 = 2.5 bars, cut to 2,
// and the segment moves to 8. An anchored segment stays at 10 and takes bar 80, eight bars per
// unit, unless it is the first, which takes bar 0. In the short case a 7/8 bar is 3.5 long but
// only 1 is available, so the segment gets no bars and the next one starts at 4 too. In the last
// case the count is held at 2147483647 and the start follows from it.
INSTANTIATE_TEST_SUITE_P(
    Segments, TimeSignatureBarsTest,
    testing::Values(BarsCase{"a start off the bar line moves to the last whole bar",
                             {{0, 4, 4}, {10, 3, 4}},
                             {{0, 8, 0, 2}, {8, kOpen, 2, kOpenBar}}},
                    BarsCase{"an anchored segment keeps its start and numbers its bars from it",
                             {{0, 4, 4}, {10, 3, 4, TimeSignatureSegment::kAnchored}},
                             {{0, 10, 0, 80}, {10, kOpen, 80, kOpenBar}}},
                    BarsCase{"a segment less than a bar long gives its start to the next",
                             {{0, 4, 4}, {4, 7, 8}, {5, 4, 4}},
                             {{0, 4, 0, 1}, {4, 4, 1, 1}, {4, kOpen, 1, kOpenBar}}},
                    BarsCase{"a first anchored segment starts at bar 0",
                             {{2, 4, 4, TimeSignatureSegment::kAnchored}, {10, 2, 4}},
                             {{2, 10, 0, 2}, {10, kOpen, 2, kOpenBar}}},
                    BarsCase{"bars of a far position stay within the integer range",
                             {{0, 1, 480}, {1e300, 4, 4}},
                             {{0, 4.0 / 480 * 2147483647.0, 0, 2147483647},
                              {4.0 / 480 * 2147483647.0, kOpen, 2147483647, kOpenBar}}}),
    test::CaseName());

// updateBars() leaves the 7/8 segment with start and end both at 4 and pulls the third back from 5
// to 4. Time 4.5 therefore belongs to the third, although its row said 5.
TEST(TimeSignatureMapTest, LookupsInsideAShortSegmentReturnTheLaterOne) {
    const TimeSignatureSegmentList list = signatureList({{0, 4, 4}, {4, 7, 8}, {5, 4, 4}});
    EXPECT_EQ(TimeSignatureMap::findSegment(list, 4.5), &list[2]);
    EXPECT_EQ(TimeSignatureMap::findSegment(list, 3.9), &list[0]);
}

// ---- Lookups -------------------------------------------------------------------------------------------

struct FindCase {
    const char* what;
    std::vector<SignatureRow> rows;
    double time;
    std::int32_t index;
};

class TimeSignatureFindTest : public testing::TestWithParam<FindCase> {};

TEST_P(TimeSignatureFindTest, FindSegment) {
    const TimeSignatureSegmentList list = signatureList(GetParam().rows);
    // By identity: a segment past the list's count (a slot of its spare capacity) is a fault.
    EXPECT_EQ(TimeSignatureMap::findSegment(list, GetParam().time), &list[GetParam().index]);
}

// The starts in both lists lie on bar lines (8 is two bars of 4, 20 is 8 plus four bars of 3), so
// updateBars() moves nothing and the lookup times can be read against the rows.
const std::vector<SignatureRow> kTwoSegments = {{0, 4, 4}, {8, 3, 4}};
const std::vector<SignatureRow> kFiveSegments = {{0, 4, 4}, {8, 3, 4}, {20, 4, 4}, {28, 5, 4}, {48, 4, 4}};

// A start belongs to its own segment, so 8.0 finds the second and 7.99 the first. Times outside
// the list are not errors: negative ones give the first segment, and those at or past the open
// end, infinity included, give the last. With equal starts the first segment is empty and the
// later one wins. Not a number compares false with everything and ends at the first.
INSTANTIATE_TEST_SUITE_P(
    Times, TimeSignatureFindTest,
    testing::Values(
        FindCase{"the start of the second", kTwoSegments, 8.0, 1},
        FindCase{"inside the first", kTwoSegments, 7.99, 0}, FindCase{"a negative time", kTwoSegments, -3, 0},
        FindCase{"equal starts give the second", {{0, 4, 4}, {0, 3, 4}}, 5, 1},
        FindCase{"the open end gives the last", kTwoSegments, kOpen, 1},
        FindCase{"past the open end gives the last", kTwoSegments, 1e300, 1},
        FindCase{"infinity gives the last", kTwoSegments, std::numeric_limits<double>::infinity(), 1},
        FindCase{"a full list past its open end", kFiveSegments, 1e300, 4},
        FindCase{"a middle one of five", kFiveSegments, 21, 2},
        FindCase{"not a number gives the first", kTwoSegments, std::numeric_limits<double>::quiet_NaN(), 0}),
    test::CaseName());

TEST(TimeSignatureMapTest, FindSegmentByBar) {
    const TimeSignatureSegmentList list = signatureList(kFiveSegments);
    // Bars: 0-2 4/4, 2-6 3/4, 6-8 4/4, 8-12 5/4, 12- 4/4.
    EXPECT_EQ(TimeSignatureMap::findSegmentByBar(list, 0), &list[0]);
    // Bar 2 is both the end bar of the first segment and the start bar of the second. The end bar
    // is exclusive, so the second one is found.
    EXPECT_EQ(TimeSignatureMap::findSegmentByBar(list, 2), &list[1]);
    EXPECT_EQ(TimeSignatureMap::findSegmentByBar(list, 11), &list[3]);
    EXPECT_EQ(TimeSignatureMap::findSegmentByBar(list, -4), &list[0]);
    // The open end bar itself still finds the last segment, so the exclusive end does not apply
    // there.
    EXPECT_EQ(TimeSignatureMap::findSegmentByBar(list, 2147483647), &list[4]);
    // With at least one segment a lookup has an answer for any time tried here; an empty list is
    // the case that gives null.
    EXPECT_EQ(TimeSignatureMap::findSegment(TimeSignatureSegmentList(), 1), nullptr);
}

TEST(TimeSignatureMapTest, NeighboursByIdentity) {
    const TimeSignatureSegmentList list = signatureList(kTwoSegments);
    const TimeSignatureSegmentList other = signatureList(kTwoSegments);
    // Neighbours are found by the segment's address, so the pointer must come from this very list.
    // Both ends of the list, a foreign segment and null give null.
    EXPECT_EQ(TimeSignatureMap::nextSegment(list, &list[0]), &list[1]);
    EXPECT_EQ(TimeSignatureMap::previousSegment(list, &list[1]), &list[0]);
    EXPECT_EQ(TimeSignatureMap::nextSegment(list, &list[1]), nullptr);
    EXPECT_EQ(TimeSignatureMap::previousSegment(list, &list[0]), nullptr);
    EXPECT_EQ(TimeSignatureMap::nextSegment(list, &other[0]), nullptr); // equal, but not one of list's
    EXPECT_EQ(TimeSignatureMap::previousSegment(list, nullptr), nullptr);
}

// ---- Edits ---------------------------------------------------------------------------------------------

TEST(TimeSignatureMapTest, ShiftAfterStopsAtTheFirstAnchoredSegment) {
    TimeSignatureSegmentList list = signatureList(
        {{0, 4, 4}, {8, 4, 4}, {16, 4, 4}, {40, 4, 4, TimeSignatureSegment::kAnchored}, {48, 4, 4}});
    // Segment 0 stays and those behind it move by 2: 8 becomes 10 and 16 becomes 18, with the end
    // of segment 1 following to 18. The anchored segment at 40 stops the shift, so the ordinary
    // one behind it at 48 stays as well.
    TimeSignatureMap::shiftAfter(list, 0, 2);
    EXPECT_EQ(list[0].start, 0);
    EXPECT_EQ(list[1].start, 10);
    EXPECT_EQ(list[1].end, 18);
    EXPECT_EQ(list[2].start, 18);
    EXPECT_EQ(list[3].start, 40);
    EXPECT_EQ(list[4].start, 48);
    EXPECT_EQ(list[4].end, kOpen); // the last segment's end stays open
}

TEST(TimeSignatureMapTest, SetSignatureKeepsTheLengthInBars) {
    TimeSignatureSegmentList list = signatureList({{0, 4, 4, TimeSignatureSegment::kUntilSet},
                                                   {16, 4, 4},
                                                   {24, 4, 4, TimeSignatureSegment::kAnchored}});
    // The first segment is 16 long, four bars of 4/4. Four bars of 3/4 are 12 long, so its end and
    // the next start move to 12. Setting a signature also turns the kUntilSet type into an
    // ordinary one.
    ASSERT_TRUE(TimeSignatureMap::setSignature(list, list[0], {3, 4, 0, 0}));
    EXPECT_EQ(list[0].end, 12);
    EXPECT_EQ(list[0].type, TimeSignatureSegment::kOrdinary);
    EXPECT_EQ(list[1].start, 12);
    EXPECT_EQ(list[2].start, 24); // anchored: not moved

    // The last segment only takes the signature.
    ASSERT_TRUE(TimeSignatureMap::setSignature(list, list[2], {6, 8, 0, 0}));
    EXPECT_EQ(list[2].end, kOpen);

    // Signatures the bar arithmetic cannot use, and segments of another list, change nothing.
    TimeSignatureSegmentList other = signatureList(kTwoSegments);
    // Both parts must be positive, and a denominator of 960 is too fine. 480 is still accepted, as
    // the loading test with 2/480 shows.
    for (const TimeSignature& bad :
         {TimeSignature{0, 4, 0, 0}, TimeSignature{4, 0, 0, 0}, TimeSignature{4, 960, 0, 0}})
        EXPECT_FALSE(TimeSignatureMap::setSignature(list, list[0], bad));
    // The segment is recognised by address, as with the neighbours, so a reference into another
    // list is refused even if its values would fit.
    EXPECT_FALSE(TimeSignatureMap::setSignature(list, other[0], {3, 4, 0, 0}));
    EXPECT_EQ(list[0].signature, (TimeSignature{3, 4, 0, 0}));
}

struct InsertCase {
    const char* what;
    std::vector<SignatureRow> existing;
    SignatureRow inserted;
    std::int32_t index;
};

class TimeSignatureInsertTest : public testing::TestWithParam<InsertCase> {};

// The list is filled without updateBars(), so the resulting position depends on the given starts
// and types alone.
TEST_P(TimeSignatureInsertTest, InsertSorted) {
    TimeSignatureSegmentList list;
    for (const SignatureRow& row : GetParam().existing)
        ASSERT_TRUE(list.append(signatureSegment(row)));
    TimeSignatureSegment inserted = signatureSegment(GetParam().inserted);
    // No existing row has the numerator 7, so finding it at the expected index proves that this
    // segment landed there, even among equal starts.
    inserted.signature.numerator = 7; // marks it
    ASSERT_TRUE(TimeSignatureMap::insertSorted(list, inserted));
    ASSERT_EQ(list.getCount(), static_cast<std::int32_t>(GetParam().existing.size()) + 1);
    EXPECT_EQ(list[GetParam().index].signature.numerator, 7);
}

// Segments are ordered by start, and the type settles ties. An ordinary segment goes behind
// ordinary ones with the same start but before a type 2, and a type 3 goes before them all. With
// starts 0, 4, 4, 8, a new ordinary 4 lands at index 3.
INSTANTIATE_TEST_SUITE_P(
    Order, TimeSignatureInsertTest,
    testing::Values(
        InsertCase{"into an empty list", {}, {4, 4, 4}, 0},
        InsertCase{"after equal starts", {{0, 4, 4}, {4, 4, 4}, {4, 3, 4}, {8, 4, 4}}, {4, 4, 4}, 3},
        InsertCase{"before a type 2", {{0, 4, 4}, {4, 4, 4, 2}}, {4, 4, 4}, 1},
        InsertCase{"type 3 before all equal starts", {{0, 4, 4}, {4, 4, 4}, {4, 3, 4}}, {4, 4, 4, 3}, 1},
        InsertCase{"before a later start", {{0, 4, 4}, {8, 4, 4}}, {6, 4, 4}, 1},
        InsertCase{"appended after the last", {{0, 4, 4}, {8, 4, 4}}, {9, 4, 4}, 2}),
    test::CaseName());

TEST(TimeSignatureMapTest, EditsAreBuiltInTheSpareListAndSwapped) {
    TimeSignatureMap map;
    // beginEdit() puts the current segments into the spare list. Without it the insertion below
    // would not give two segments after the swap.
    ASSERT_TRUE(map.beginEdit());
    TimeSignatureSegment added = signatureSegment({8, 3, 4});
    ASSERT_TRUE(TimeSignatureMap::insertSorted(map.getSpareList(), added));
    TimeSignatureMap::updateBars(map.getSpareList());
    EXPECT_EQ(map.getSegments().getCount(), 1); // readers still see the old list
    ASSERT_TRUE(map.swapLists());
    ASSERT_EQ(map.getSegments().getCount(), 2);
    EXPECT_EQ(map.getSegments()[1].startBar, 2);

    // An empty spare list is never published.
    map.getSpareList().clear();
    EXPECT_FALSE(map.swapLists());
    EXPECT_EQ(map.getSegments().getCount(), 2);

    // The current list keeps its two segments from the refused swap, and it takes a further swap
    // to publish the single segment that follows a reset.
    map.reset();
    ASSERT_TRUE(map.swapLists());
    EXPECT_EQ(map.getSegments().getCount(), 1);
}

// A full array grows to the larger of count + 1 and one and a half times the count, rounded up to
// a multiple of the step. With step 5: 5 asks for 7 and gets 10, 10 gets 15, 15 asks for 22 and
// gets 25, 25 asks for 37 and gets 40. With step 16, the 17th item asks for 24 and gets 32.
TEST(SegmentArrayTest, GrowsToTheLargerOfOneMoreAndHalfAgainInWholeSteps) {
    SegmentArray<TimeSignatureSegment> list(5);
    std::vector<std::int32_t> capacities;
    for (std::int32_t i = 0; i < 40; ++i) {
        ASSERT_TRUE(list.append(TimeSignatureSegment()));
        // Only changes of capacity are recorded, so the vector is the growth sequence and not one
        // entry per append.
        if (capacities.empty() || capacities.back() != list.getCapacity())
            capacities.push_back(list.getCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<std::int32_t>{5, 10, 15, 25, 40}));

    SegmentArray<double> ranges(16);
    for (std::int32_t i = 0; i < 17; ++i)
        ASSERT_TRUE(ranges.append(i));
    EXPECT_EQ(ranges.getCapacity(), 32);
    ranges.removeAt(0);
    EXPECT_EQ(ranges[0], 1);
    EXPECT_EQ(ranges.getCount(), 16);
    // After the removal 16 items are left, so index 18 would leave a gap. It is refused rather
    // than filled.
    EXPECT_FALSE(ranges.insertAt(18, 1.0));

    // A stored count past the cap is refused like a failed allocation, before any arithmetic overflows.
    EXPECT_FALSE(ranges.reserve(SegmentArray<double>::kMaxCount + 1));
    EXPECT_FALSE(ranges.reserve(INT32_MAX));
    EXPECT_EQ(ranges.getCapacity(), 32);
}

// ---- Stored form ---------------------------------------------------------------------------------------

TEST(TimeSignatureMapTest, SegmentKeys) {
    TimeSignatureSegment fields = signatureSegment({4, 6, 8, TimeSignatureSegment::kAnchored});
    fields.signature.beatNumerator = 3;
    TimeSignatureMapSegment segment(fields);
    ObjectRef<Attributes> saved = test::savedList(segment);
    // Beat keys only when both are at least 1; "anchor" never.
    EXPECT_FALSE(saved->contains("beatNumerator"));
    EXPECT_FALSE(saved->contains("beatDenominator"));
    EXPECT_FALSE(saved->contains("anchor"));
    // The four are start, numerator, denominator and type. A beat numerator without its
    // denominator counts as unset and is not written.
    EXPECT_EQ(saved->countAttributes(), 4);

    segment.fields.signature.beatDenominator = 8;
    saved = test::savedList(segment);
    EXPECT_TRUE(saved->contains("beatNumerator"));

    Attributes stored;
    stored.setAttribute("start", Variant(std::int64_t{12})); // an integer is a start too
    stored.setAttribute("numerator", Variant(5));
    stored.setAttribute("type", Variant(3));
    stored.setAttribute("anchor", Variant(1));
    stored.setAttribute("denominator", Variant("four")); // wrong type: absent
    TimeSignatureMapSegment loaded;
    ASSERT_TRUE(test::loadFromList(loaded, stored));
    EXPECT_EQ(loaded.fields.start, 12);
    // The unreadable denominator ends up as 0. The segment itself still loads; it is the map that
    // drops such a signature, as the test of unusable segments shows.
    EXPECT_EQ(loaded.fields.signature, (TimeSignature{5, 0, 0, 0}));
    EXPECT_EQ(loaded.fields.type, TimeSignatureSegment::kAnchored);
}

TEST(TimeSignatureMapTest, LoadOverwritesAnEqualNeighbourAndNothingReadGivesTheDefault) {
    Attributes stored;
    // The 5/4 has the same start and type as the 3/4 before it and replaces it. The 6/8 shares the
    // start but has type 2, so both remain and two of the three stored segments are left.
    queueSignature(stored, 0, 3, 4);
    queueSignature(stored, 0, 5, 4);
    queueSignature(stored, 0, 6, 8, 2); // another type: kept beside it
    TimeSignatureMap map;
    ASSERT_TRUE(test::loadFromList(map, stored));
    ASSERT_EQ(map.getSegments().getCount(), 2);
    EXPECT_EQ(map.getSegments()[0].signature.numerator, 5);
    EXPECT_EQ(map.getSegments()[1].signature.numerator, 6);

    Attributes nothing;
    ASSERT_TRUE(test::loadFromList(map, nothing));
    ASSERT_EQ(map.getSegments().getCount(), 1);
    EXPECT_EQ(map.getSegments()[0].signature, (TimeSignature{4, 4, 0, 0}));
}

TEST(TimeSignatureMapTest, UnusableStoredSegmentsAreDroppedWithAWarning) {
    // Must exist before the load, since it collects the warnings given while it is alive.
    DebugCapture capture;
    Attributes stored;
    queueSignature(stored, 0, 0, 4);
    queueSignature(stored, 4, 4, 0);
    queueSignature(stored, 8, -3, 4);
    queueSignature(stored, 12, 4, 960);
    queueSignature(stored, std::numeric_limits<double>::quiet_NaN(), 4, 4);
    TimeSignatureMap map;
    ASSERT_TRUE(test::loadFromList(map, stored));
    // Nothing usable: the default, never an empty map.
    ASSERT_EQ(map.getSegments().getCount(), 1);
    EXPECT_EQ(map.getSegments()[0].signature, (TimeSignature{4, 4, 0, 0}));
    // The five bad segments, the one with a start that is not a number among them, share one
    // warning that gives their count.
    ASSERT_EQ(capture.warnings().size(), 1u);
    EXPECT_NE(capture.warnings()[0].find("5 stored segment"), std::string::npos);

    Attributes mixed;
    queueSignature(mixed, 0, 3, 4);
    queueSignature(mixed, 6, 0, 0);
    // Shares its start with the dropped 0/0 segment and is kept, so a bad entry does not take its
    // neighbour with it.
    queueSignature(mixed, 6, 2, 480);
    ASSERT_TRUE(test::loadFromList(map, mixed));
    ASSERT_EQ(map.getSegments().getCount(), 2);
    EXPECT_EQ(map.getSegments()[1].signature, (TimeSignature{2, 480, 0, 0}));
}

TEST(TimeSignatureMapTest, StoredSegmentsOutOfOrderAreSorted) {
    Attributes stored;
    queueSignature(stored, 12, 3, 4);
    queueSignature(stored, 0, 4, 4);
    queueSignature(stored, 4, 2, 4);
    TimeSignatureMap map;
    ASSERT_TRUE(test::loadFromList(map, stored));
    const TimeSignatureSegmentList& list = map.getSegments();
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_EQ(list[0].start, 0);
    EXPECT_EQ(list[1].start, 4);
    EXPECT_EQ(list[2].start, 12);
    // Bars are numbered after sorting: 0 to 4 is one bar of 4/4, and 4 to 12 is four bars of 2/4,
    // so the 3/4 starts at bar 5.
    EXPECT_EQ(list[2].startBar, 5);
}

TEST(TimeSignatureMapTest, XmlRoundTripAndClonesSurviveAReload) {
    ObjectRef<TimeSignatureMap> map =
        signatureMap({{0, 4, 4}, {8, 6, 8}, {20, 3, 4, TimeSignatureSegment::kAnchored}});
    const std::string document = test::xmlOf(*map);
    EXPECT_NE(
        document.find("<TimeSignatureMapSegment start=\"8\" numerator=\"6\" denominator=\"8\" type=\"0\"/>"),
        std::string::npos)
        << document;

    ObjectRef<TimeSignatureMap> clone = adoptRef(static_cast<TimeSignatureMap*>(map->clone()));
    TimeSignatureMap loaded;
    ASSERT_TRUE(test::loadXml(loaded, document));
    ASSERT_EQ(loaded.getSegments().getCount(), 3);
    // Bar numbers are not among the stored keys; loading works them out again. The anchored start
    // at 20 gives 20 * 8 = 160.
    EXPECT_EQ(loaded.getSegments()[2].startBar, 160);

    // Reloading the source map brings it back to one segment. The clone must keep its three, which
    // shows that the two do not share a list.
    ASSERT_TRUE(test::loadXml(*map, test::recordOf("")));
    EXPECT_EQ(map->getSegments().getCount(), 1);
    ASSERT_EQ(clone->getSegments().getCount(), 3);
    EXPECT_EQ(clone->getSegments()[1].signature.numerator, 6);
}

} // namespace
} // namespace tz
