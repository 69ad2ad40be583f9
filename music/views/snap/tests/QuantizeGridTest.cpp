/*
 * Checks the arithmetic, the stored form and the script interface of QuantizeGrid against fixed
 * numbers. The early tests set the public members directly and look at the name, the period and
 * the laid out points. The QuantizeArithmetic fixture then moves times through quantize, snapTime,
 * quantizeEvent and nextTime. The document tests send a grid through save and load, also by way of
 * XML, and feed load values it has to refuse. Positions are in quarters unless a time is made in
 * seconds, so a 4/4 bar is 4 long and a base of 1 is a quarter note.
 */
#include "music/views/snap/QuantizeGrid.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/testing/StorageTesting.h"
#include "music/model/time/BoxedMediaTime.h"
#include "music/model/time/MediaTimeContext.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// ---- Names, periods and layouts -------------------------------------------------------------------------

struct NameCase {
    const char* what;
    std::int32_t type;
    float base;
    float swing;
    const char* name;
    // Compared exactly, so tuplet periods are written as a float widened to double: 0.8f widened
    // is not the double 0.8.
    double period;
};

class QuantizeNameTest : public ::testing::TestWithParam<NameCase> {};

// The name's denominator is 4 divided by the base, so 0.5 gives 1/8 and 0.25 gives 1/16. The swing
// is shown as whole percent, 0.333 as 33%.
TEST_P(QuantizeNameTest, NameAndPeriod) {
    const NameCase& c = GetParam();
    QuantizeGrid grid;
    grid.type = c.type;
    grid.base = c.base;
    grid.swing = c.swing;
    EXPECT_EQ(grid.updateName().toUTF8(), c.name);
    EXPECT_EQ(grid.getPeriod(), c.period);
}

// A type outside the known ones still gets a name, and even its swing text, but its period is 0. A
// base of 0 gives "1/0" and no period. A swing of 1e20 would be 1e22 percent, more than a signed
// 64-bit integer holds (about 9.22e18), so the text stops at 9e18.
INSTANTIATE_TEST_SUITE_P(
    Grids, QuantizeNameTest,
    ::testing::Values(NameCase{"defaults", 0, 1, 0, "1/4", 1.0},
                      NameCase{"triplet eighths", 1, 0.5f, 0, "1/8 T",
                               static_cast<double>(0.5f * 0.6666667f)},
                      NameCase{"quintuplets", 2, 1, 0, "1/4 5:4", static_cast<double>(0.8f)},
                      NameCase{"septuplets", 3, 1, 0, "1/4 7:8", static_cast<double>(1.1428572f)},
                      NameCase{"swung sixteenths", 0, 0.25f, 0.5f, "1/16 50% sw", 0.25},
                      NameCase{"tuplets ignore swing", 1, 1, 0.5f, "1/4 T", static_cast<double>(0.6666667f)},
                      NameCase{"unknown type", 9, 1, 0.333f, "1/4 33% sw", 0},
                      NameCase{"zero base", 0, 0, 0, "1/0", 0},
                      NameCase{"swing past any percent", 0, 1, 1e20f, "1/4 9000000000000000000% sw", 1.0}),
    test::CaseName());

// The pattern name alone changes nothing: the straight name "1/4" stays until patternMode is on.
TEST(QuantizeGrid, APatternNameNamesAPatternGrid) {
    QuantizeGrid grid;
    grid.patternName = String("Shuffle");
    EXPECT_EQ(grid.updateName().toUTF8(), "1/4");
    grid.patternMode = true;
    String text;
    ASSERT_TRUE(grid.toString(text));
    EXPECT_EQ(text.toUTF8(), "Shuffle");
}

// Drops the weights, so that a layout can be checked by its times alone.
std::vector<double> timesOf(const std::vector<QuantizeGrid::Point>& points) {
    std::vector<double> times;
    for (const QuantizeGrid::Point& p : points)
        times.push_back(p.time);
    return times;
}

// Eight points half a quarter apart plus the end of the bar make nine. Only the odd ones are
// delayed: 0, 0.5833, 1, 1.5833 and so on up to 3.5833, then 4.
TEST(QuantizeGrid, SwungEighthsOfAFourFourBar) {
    QuantizeGrid grid;
    grid.base = 0.5f;
    grid.swing = 0.5f;
    const std::vector<double> times = timesOf(grid.layOut(4));
    ASSERT_EQ(times.size(), 9u);
    // A swing of 1 would delay a point by a third of the period, so 0.5 delays it by a sixth: 0.5
    // * 0.5 / 3 = 0.0833.
    const double offset = 0.5f * 0.5 / 3;
    for (std::size_t i = 0; i < 8; i++)
        EXPECT_DOUBLE_EQ(times[i], i * 0.5 + (i % 2 ? offset : 0)) << i;
    // The end is compared exactly, not within rounding: the last point is the length passed to
    // layOut.
    EXPECT_EQ(times[8], 4);
}

// Three stored points come back as three, but not the same three: 0 and 1.5 are kept, 3 is
// dropped, and the end of the cycle at 4 is added.
TEST(QuantizeGrid, APatternCycleEndsWithAHalfWeightPoint) {
    QuantizeGrid grid;
    grid.patternMode = true;
    grid.addPoint(0, 1);
    grid.addPoint(1.5f, 0.75f);
    grid.addPoint(3, 1); // the last pattern point is not laid out
    const std::vector<QuantizeGrid::Point> points = grid.layOut(4);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1].time, 1.5);
    EXPECT_EQ(points[1].weight, 0.75f);
    EXPECT_EQ(points[2].time, 4);
    EXPECT_EQ(points[2].weight, 0.5f);
}

// With a period of 0 or less the points do not get nearer to the end, so the count has to stop the
// layout. The three pairs reach this by a zero base, a negative base and an unknown type.
TEST(QuantizeGrid, NoPeriodLaysOutAtMostTheLimitThenTheEnd) {
    for (const auto& [base, type] : {std::pair<float, std::int32_t>{0, 0}, {-1, 0}, {1, 7}}) {
        QuantizeGrid grid;
        grid.base = base;
        grid.type = type;
        const std::vector<QuantizeGrid::Point> points = grid.layOut(4);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(QuantizeGrid::kMaxPoints) + 1)
            << base << " " << type;
        // A period of 0 keeps the points at 0 and a period of -1 runs them backwards, so even a
        // late one is not past 0. Only the closing point lies at 4.
        EXPECT_LE(points[510].time, 0);
        EXPECT_EQ(points.back().time, 4);
    }
}

// ---- Quantize ---------------------------------------------------------------------------------------------

class QuantizeArithmetic : public ::testing::Test {
protected:
    /** The quarter at x of the first bar, quantized. */
    double quantized(double x, std::int32_t direction, float strength, float range, float* weight = nullptr) {
        // The time is made afresh for each call, so no case starts from the result of the one
        // before.
        MediaTime time(context.get(), kMediaTimeMusical, x);
        const float w = grid.quantize(origin, time, direction, strength, range);
        if (weight) *weight = w;
        return time.getValue();
    }

    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>(); // 4/4
    // Has to stay below context: members are initialised in the order of their declaration, and
    // this one already uses context.
    MediaTime origin{context.get(), kMediaTimeMusical, 0};
    QuantizeGrid grid; // quarters
};

TEST_F(QuantizeArithmetic, WindowsDirectionsAndStrength) {
    struct Case {
        double x;
        std::int32_t direction;
        float strength;
        float range;
        double result;
        float weight;
    };
    const Case cases[] =
        {
            {0.49, 0, 1, 1, 0, 1},   {0.5, 0, 1, 1, 1, 1},      {0.3, 0, 1, 0.5f, 0.3, 0},
            {0.2, 0, 1, 0.5f, 0, 1}, {0.2, 0, 0.5f, 1, 0.1, 1}, {0.2, 1, 1, 1, 1, 1},
            {0.7, -1, 1, 1, 0, 1},   {1.0005, 1, 1, 1, 1, 1},   {5.2, 0, 1, 1, 5, 1},
            {3.9, 0, 1, 1, 4, 1},    {-0.2, 0, 1, 1, 0, 1}, // in bar 0, whose cycle ends at 0
        };
    for (const Case& c : cases) {
        float weight = -1;
        EXPECT_DOUBLE_EQ(quantized(c.x, c.direction, c.strength, c.range, &weight), c.result)
            << c.x << " " << c.direction;
        // The weight tells a time that found no point from one that was moved: 0.3 with a range of
        // 0.5 gives 0.
        EXPECT_EQ(weight, c.weight) << c.x << " " << c.direction;
    }
}

// The grid's own signature and pattern length need not match the bars of the context. A step of no
// whole bar would not advance towards the time, so these calls are also a check that quantize
// returns at all.
TEST_F(QuantizeArithmetic, ACycleShorterThanABarStillEnds) {
    grid.numerator = 5; // (4 + 0.001) / 5 quarters gives no whole bar to step by
    grid.base = 0.5f;
    // In eighths 40.3 lies 0.2 from 40.5 and 0.3 from 40.
    EXPECT_DOUBLE_EQ(quantized(40.3, 0, 1, 1), 40.5);
    grid.numerator = 1;
    grid.denominator = 1;
    grid.patternMode = true;
    grid.patternLength = 2;
    grid.addPoint(0, 1);
    grid.addPoint(1, 1);
    // The position lies 500 cycles of 2 quarters from the origin; 1000 is the start of one of
    // them.
    EXPECT_DOUBLE_EQ(quantized(1000.2, 0, 1, 1), 1000);
}

// The pattern is two bars long, and the bar line at 4 inside it is no pattern point. From 3.9 it
// is 0.1 away while the point at 3 is 0.9 away, so the bar line wins with weight 1. The result is
// the weight of the point taken, or 0 when there is none.
TEST_F(QuantizeArithmetic, SnapTimeTakesBarLinesInPatternMode) {
    grid.patternMode = true;
    grid.patternLength = 8;
    grid.addPoint(0, 1);
    grid.addPoint(3, 0.7f);
    grid.addPoint(7, 1);
    MediaTime near(context.get(), kMediaTimeMusical, 3.2);
    EXPECT_EQ(grid.snapTime(near, 0), 0.7f);
    EXPECT_DOUBLE_EQ(near.getValue(), 3);
    MediaTime late(context.get(), kMediaTimeMusical, 3.9);
    EXPECT_EQ(grid.snapTime(late, 0), 1.0f) << "the bar line is nearer";
    EXPECT_DOUBLE_EQ(late.getValue(), 4);
    MediaTime seconds(context.get(), kMediaTimeSeconds, 1.45); // 2.9 quarters at 120 bpm
    grid.snapTime(seconds, 0);
    // The time keeps its own format: point 3 is written back as 1.5 seconds, not as 3 quarters.
    EXPECT_DOUBLE_EQ(seconds.getValue(), 1.5);
    MediaTime lost(context.get(), kMediaTimeSeconds, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(grid.snapTime(lost, 0), 0);
    EXPECT_TRUE(std::isnan(lost.getValue())) << "a time that is no number stays";
}

// The returned number is the new velocity, or 0 when the start found no point. In that case start
// and length are left alone, so a caller has to check for 0 before using it as a velocity.
TEST_F(QuantizeArithmetic, QuantizeEventMovesStartLengthAndVelocity) {
    MediaTime start(context.get(), kMediaTimeMusical, 1.2);
    MediaTime length(context.get(), kMediaTimeMusical, 2);
    EXPECT_EQ(grid.quantizeEvent(origin, start, length, 0.6f), 0.6f) << "no velocity influence";
    EXPECT_DOUBLE_EQ(start.getValue(), 1);
    EXPECT_DOUBLE_EQ(length.getValue(), 2) << "end 0 keeps the length";

    grid.end = 1;
    grid.velocity = 0.5f;
    start.setValue(1.0);
    length.setValue(0.2);
    // The velocity goes half the way from 0.6 to the point's weight of 1: 0.6 + 0.4 * 0.5 = 0.8.
    EXPECT_FLOAT_EQ(grid.quantizeEvent(origin, start, length, 0.6f), 0.8f);
    // The end at 1.2 would land on 1, which is also the start. Instead of a length of 0 the note
    // gets one period.
    EXPECT_DOUBLE_EQ(length.getValue(), 1) << "a positive length never becomes 0";

    grid.range = 0.5f;
    start.setValue(0.3);
    EXPECT_EQ(grid.quantizeEvent(origin, start, length, 0.6f), 0);
    EXPECT_DOUBLE_EQ(start.getValue(), 0.3) << "no point: nothing changes";
}

// A time on a point goes on to the next one instead of staying, and 0.99995 counts as being on 1,
// so it goes to 2. Backwards from 0 the search crosses the bar line into the bar before and finds
// -1.
TEST_F(QuantizeArithmetic, NextTimeFindsTheNeighbouringPoints) {
    struct Case {
        double from;
        bool backwards;
        double to;
    };
    const Case cases[] = {{1.0, false, 2}, {3.5, false, 4}, {0.99995, false, 2},
                          {1.0, true, 0},  {0, true, -1},   {2.5, true, 2}};
    for (const Case& c : cases) {
        MediaTime time(context.get(), kMediaTimeMusical, c.from);
        grid.nextTime(time, c.backwards);
        EXPECT_DOUBLE_EQ(time.getValue(), c.to) << c.from << (c.backwards ? " back" : "");
    }
}

// ---- Documents ------------------------------------------------------------------------------------------

TEST(QuantizeGrid, DocumentRoundTripKeepsEveryKey) {
    // The fractions are sums of powers of two, which float and double both hold exactly, so they
    // can be compared without tolerance after the round trip.
    QuantizeGrid grid;
    grid.type = 1;
    grid.patternMode = true;
    grid.base = 0.5f;
    grid.swing = 0.25f;
    grid.range = 0.75f;
    grid.strength = 0.5f;
    grid.end = 0.25f;
    grid.velocity = 0.125f;
    grid.patternName = String("Groove");
    grid.numerator = 3;
    grid.denominator = 4;
    grid.addPoint(0, 1);
    grid.addPoint(4.5f, 0.5f);
    Attributes saved;
    ASSERT_TRUE(grid.save(Storage(saved)));
    MutableCString key;
    std::vector<std::string> keys;
    for (std::int32_t i = 0; saved.getAttributeName(key, i); i++)
        keys.emplace_back(key.str());
    // The vectors are compared in order, so a key that is renamed, added or moved fails here. The
    // pattern length has no key: load works it out from the points and the signature.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"type", "mode", "base", "swing", "range", "strength", "end",
                                        "velocity", "patternName", "numerator", "denominator", "pattern"}));

    QuantizeGrid back;
    ASSERT_TRUE(back.load(Storage(saved)));
    EXPECT_EQ(back.type, 1);
    EXPECT_TRUE(back.patternMode);
    EXPECT_EQ(back.base, 0.5f);
    EXPECT_EQ(back.swing, 0.25f);
    EXPECT_EQ(back.range, 0.75f);
    EXPECT_EQ(back.strength, 0.5f);
    EXPECT_EQ(back.end, 0.25f);
    EXPECT_EQ(back.velocity, 0.125f);
    EXPECT_EQ(back.patternName.toUTF8(), "Groove");
    EXPECT_EQ(back.numerator, 3);
    ASSERT_EQ(back.countPoints(), 2);
    EXPECT_EQ(back.getPoint(1).time, 4.5f);
    // One bar of 3/4 is 3 quarters and does not reach 4.5; two bars make 6.
    EXPECT_EQ(back.patternLength, 6) << "grown by bars of 3/4 until it holds the last point";
}

TEST(QuantizeGrid, PatternNamesOfDigitsReadBackAsText) {
    // The XML archive types an attribute of digits as a number; a groove may well be called "16".
    for (const char* name : {"16", "1.5", "-12", "007"}) {
        SCOPED_TRACE(name);
        QuantizeGrid grid;
        grid.patternName = String(name);
        QuantizeGrid back;
        ASSERT_TRUE(test::reloadThroughXml(grid, back));
        // The text has to come back character by character: read as a number, "007" would return
        // as "7".
        EXPECT_EQ(back.patternName.toUTF8(), name);
    }
}

// Loading the same two points again must leave two, not four, and the length must not grow on from
// the earlier one. A document without the "pattern" key changes only the settings it names.
TEST(QuantizeGrid, LoadingTwiceReplacesThePatternAndADocumentWithoutOneKeepsIt) {
    QuantizeGrid grid;
    grid.addPoint(0, 1);
    grid.addPoint(2, 1);
    Attributes saved;
    grid.save(Storage(saved));
    QuantizeGrid back;
    back.load(Storage(saved));
    Attributes again;
    grid.save(Storage(again));
    back.load(Storage(again));
    EXPECT_EQ(back.countPoints(), 2);
    EXPECT_EQ(back.patternLength, 4);

    Attributes settingsOnly;
    settingsOnly.setAttribute("base", Variant(0.25));
    back.load(Storage(settingsOnly));
    EXPECT_EQ(back.countPoints(), 2);
    EXPECT_EQ(back.patternLength, 4);
    EXPECT_EQ(back.base, 0.25f);
}

TEST(QuantizeGrid, DamagedDocumentsKeepMembersAndEnd) {
    Attributes damaged;
    damaged.setAttribute("base", Variant(std::numeric_limits<double>::quiet_NaN()));
    damaged.setAttribute("swing", Variant("wide"));
    damaged.setAttribute("numerator", Variant(0));
    damaged.setAttribute("denominator", Variant(-4));
    // A point at 1e9 quarters lies 250 million bars of 4/4 away. Load still has to return, with a
    // pattern length that holds it.
    auto point = makeRef<QuantizePoint>(1e9f, 1.0f);
    Variant entry;
    entry.setObject(point.get());
    damaged.queueAttribute("pattern", entry, IAttributes::kShare);
    QuantizeGrid grid;
    // Set to something other than the default, so that the check below can tell a kept member from
    // one that was reset.
    grid.swing = 0.1f;
    ASSERT_TRUE(grid.load(Storage(damaged)));
    EXPECT_EQ(grid.base, 1.0f);
    EXPECT_EQ(grid.swing, 0.1f);
    EXPECT_EQ(grid.numerator, 4) << "a bar of 0 or less is not loaded";
    EXPECT_EQ(grid.denominator, 4);
    EXPECT_GE(grid.patternLength, 1e9);
}

TEST(QuantizeGrid, NumbersTheirMembersCannotHoldOrUseAreNotRead) {
    struct Case {
        const char* key;
        double value;
    };
    // Then a swing past three thirds of the period, strengths outside 0..2; a base not above 0 (no grid
    // after the bar start) or past a whole note (no name), a range outside 0..2 (a time moved past a
    // point), a velocity outside 0..1 (a note velocity beyond its own and its point's).
    const Case cases[] = {
        {"type", 1e10},     {"type", -3e9},      {"numerator", 3e9}, {"denominator", 1e19},
        {"base", 1e300},    {"swing", -1e300},   {"range", 1e39},    {"strength", 1e300},
        {"end", -1e300},    {"velocity", 1e300}, {"swing", 1e20},    {"swing", -3.5},
        {"strength", 1e25}, {"strength", -0.1},  {"end", 2.5},       {"base", 0},
        {"base", -2},       {"base", 1e-300},    {"base", 4.5},      {"range", 3},
        {"range", -0.5},    {"velocity", -1e30}, {"velocity", 1.5},
    };
    // Each document holds a single key, and the whole grid is compared with a fresh one, so a
    // refused value must not disturb other members either. Some values do not fit the member's
    // type: 3e9 is above the largest 32-bit integer and 1e39 above the largest float. A base of
    // 1e-300 fits no better, since it becomes 0 as a float.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " " << c.value);
        Attributes document;
        document.setAttribute(c.key, Variant(c.value));
        QuantizeGrid grid;
        ASSERT_TRUE(grid.load(Storage(document)));
        const QuantizeGrid fresh;
        EXPECT_EQ(grid.type, fresh.type);
        EXPECT_EQ(grid.numerator, fresh.numerator);
        EXPECT_EQ(grid.denominator, fresh.denominator);
        EXPECT_EQ(grid.base, fresh.base);
        EXPECT_EQ(grid.swing, fresh.swing);
        EXPECT_EQ(grid.range, fresh.range);
        EXPECT_EQ(grid.strength, fresh.strength);
        EXPECT_EQ(grid.end, fresh.end);
        EXPECT_EQ(grid.velocity, fresh.velocity);
        EXPECT_EQ(grid.updateName().toUTF8(), "1/4");
    }
    Attributes pointDocument;
    pointDocument.setAttribute("time", Variant(1e300));
    pointDocument.setAttribute("weight", Variant(0.5));
    QuantizePoint point;
    // Refusal works key by key in a point too: the time keeps its 0 while the weight beside it is
    // read.
    ASSERT_TRUE(point.load(Storage(pointDocument)));
    EXPECT_EQ(point.time, 0);
    EXPECT_EQ(point.weight, 0.5f);
}

// The limits themselves are allowed: a swing of -3 moves a point by exactly one period, three
// thirds of it.
TEST(QuantizeGrid, NumbersAtTheEdgesOfTheirSenseAreRead) {
    Attributes document;
    document.setAttribute("swing", Variant(-3));
    document.setAttribute("strength", Variant(2));
    document.setAttribute("end", Variant(0));
    document.setAttribute("base", Variant(4));
    document.setAttribute("range", Variant(2));
    document.setAttribute("velocity", Variant(1));
    QuantizeGrid grid;
    // The default end is already 0, so only a different value shows that the 0 in the document was
    // read.
    grid.end = 0.5f;
    ASSERT_TRUE(grid.load(Storage(document)));
    EXPECT_EQ(grid.swing, -3.0f);
    EXPECT_EQ(grid.strength, 2.0f);
    EXPECT_EQ(grid.end, 0.0f);
    EXPECT_EQ(grid.base, 4.0f);
    EXPECT_EQ(grid.updateName().toUTF8(), "1/1 -300% sw");
    EXPECT_EQ(grid.range, 2.0f);
    EXPECT_EQ(grid.velocity, 1.0f);

    // The same document is loaded again with three keys replaced; swing is read once more and
    // stays at -300%. Range and velocity now go from their upper limits to 0, which shows that 0
    // is read and not taken for a missing value. A base of 1/32 quarter is named 1/128.
    document.setAttribute("base", Variant(0.03125));
    document.setAttribute("range", Variant(0));
    document.setAttribute("velocity", Variant(0));
    ASSERT_TRUE(grid.load(Storage(document)));
    EXPECT_EQ(grid.base, 0.03125f);
    EXPECT_EQ(grid.updateName().toUTF8(), "1/128 -300% sw");
    EXPECT_EQ(grid.range, 0.0f);
    EXPECT_EQ(grid.velocity, 0.0f);
}

// What load refuses must not reach the arithmetic: the grid remains one of quarters with full
// range and no velocity influence, so 5.3 moves to 5 and the velocity stays 0.6.
TEST_F(QuantizeArithmetic, ARefusedDocumentLeavesNotesInTheirBarWithTheirVelocity) {
    Attributes document;
    document.setAttribute("base", Variant(-2));
    document.setAttribute("range", Variant(3));
    document.setAttribute("velocity", Variant(-1e30));
    ASSERT_TRUE(grid.load(Storage(document)));
    MediaTime start(context.get(), kMediaTimeMusical, 5.3);
    MediaTime length(context.get(), kMediaTimeMusical, 0.5);
    const float velocity = grid.quantizeEvent(origin, start, length, 0.6f);
    EXPECT_DOUBLE_EQ(start.getValue(), 5.0) << "onto the nearest quarter";
    EXPECT_FLOAT_EQ(velocity, 0.6f);
}

TEST_F(QuantizeArithmetic, APatternPointOfNegativeWeightIsNotReadAndNoVelocityTurnsNegative) {
    QuantizeGrid saved;
    saved.patternMode = true;
    // Full influence: the returned velocity would be the weight of the point itself, which makes a
    // negative or huge weight show up at once.
    saved.velocity = 1;
    saved.addPoint(0, -1);
    saved.addPoint(2, 0);
    saved.addPoint(4, 1);
    ASSERT_TRUE(test::reloadThroughXml(saved, grid));
    ASSERT_EQ(grid.countPoints(), 3);
    EXPECT_EQ(grid.getPoint(0).weight, 0.0f) << "left as made";
    EXPECT_EQ(grid.getPoint(1).weight, 0.0f) << "no weight is read as such";

    // A weight of 0 is no point to quantize to: the note stays where it is, with its velocity.
    MediaTime start(context.get(), kMediaTimeMusical, 0.2);
    MediaTime length(context.get(), kMediaTimeMusical, 0.5);
    EXPECT_EQ(grid.quantizeEvent(origin, start, length, 0.6f), 0.0f);
    EXPECT_DOUBLE_EQ(start.getValue(), 0.2);

    // Weights past 1 are read: the note velocity is capped at full.
    saved.clearPattern();
    saved.addPoint(0, 1e30f);
    saved.addPoint(4, 1);
    ASSERT_TRUE(test::reloadThroughXml(saved, grid));
    EXPECT_EQ(grid.getPoint(0).weight, 1e30f);
    // The start is still 0.2, since the call before did not move it, and now it finds the point at
    // 0. Its weight of 1e30 would become the velocity, which ends at 1.
    EXPECT_EQ(grid.quantizeEvent(origin, start, length, 0.6f), 1.0f);
}

// Load takes a strength only up to 2, so the member is set directly. The start is 0.2 past its
// point, and 1e25 times that distance leads to about -2e24.
TEST_F(QuantizeArithmetic, AHugeStrengthMovesFarWithoutOverflow) {
    grid.strength = 1e25f; // as a script may set it
    grid.end = 1e25f;
    MediaTime start(context.get(), kMediaTimeMusical, 1.2);
    MediaTime length(context.get(), kMediaTimeMusical, 2);
    grid.quantizeEvent(origin, start, length, 0.6f);
    EXPECT_LT(start.getValue(), -1e20) << "moved a long way past its point";
    MusicalTimeFields fields;
    context->splitMusicalPosition(fields, start);
    // The bar number is far below what 32 bits hold and has to stop at the smallest value, because
    // converting such a double to an integer is undefined in C++.
    EXPECT_EQ(fields.bar, std::numeric_limits<std::int32_t>::min());
}

TEST(QuantizeGrid, ACopyKeepsItsSignatureAndPattern) {
    QuantizeGrid grid;
    grid.numerator = 3;
    grid.denominator = 4;
    grid.addPoint(0.5f, 0.25f);
    grid.patternLength = 3;
    // The clone arrives with a reference of its own, which adoptRef takes over without adding
    // another.
    ObjectRef<QuantizeGrid> copy = adoptRef(static_cast<QuantizeGrid*>(grid.clone()));
    EXPECT_EQ(copy->numerator, 3);
    EXPECT_EQ(copy->denominator, 4);
    ASSERT_EQ(copy->countPoints(), 1);
    // The points are copied and not shared, so an edit to one grid's pattern does not show in the
    // other.
    EXPECT_NE(&copy->getPoint(0), &grid.getPoint(0));
    EXPECT_EQ(copy->patternLength, 3);

    Variant result;
    Message message("clone");
    ASSERT_TRUE(grid.invokeMethod(result, message));
    // The test does not release this pointer and uses it only while result, which carries the
    // clone, is alive.
    auto* scripted = unknown_cast<QuantizeGrid>(result.asUnknown());
    ASSERT_NE(scripted, nullptr);
    EXPECT_EQ(scripted->numerator, 3);
}

TEST(QuantizeGrid, RecordsAndFileType) {
    Object* made = ClassList::instance().createObject("QuantizeGrid");
    ASSERT_NE(made, nullptr);
    // The created object belongs to the caller, so the test has to release it.
    made->release();
    EXPECT_EQ(ClassList::instance().findByClassID(QuantizeGrid::kClassID), &QuantizeGrid::typeInfo);
    ASSERT_NE(ClassList::instance().findByName("QuantizePoint"), nullptr);
    FileType type;
    ASSERT_TRUE(QuantizeGrid().getFormat(type));
    EXPECT_EQ(type.getDescription().toUTF8(), "Quantize Settings");
    EXPECT_EQ(type.getExtension().toUTF8(), "quantize");
    EXPECT_EQ(type.getMimeType().toUTF8(), "application/x.orvessan-quantize+xml");
    EXPECT_EQ(QuantizeGrid::getTypeTitle(3).toUTF8(), "Septuplet");
}

// ---- Scripts --------------------------------------------------------------------------------------------

TEST(QuantizeGrid, ScriptPropertiesConvertAndRefuse) {
    // Scripts are treated differently from documents: 2.7 is cut to 2, and a text written to swing
    // becomes 0, where load would keep the member. Velocity cannot be set this way, and
    // patternMode can be read but not written.
    QuantizeGrid grid;
    EXPECT_TRUE(grid.setProperty("type", Variant(2.7)));
    EXPECT_EQ(grid.type, 2);
    EXPECT_TRUE(grid.setProperty("base", Variant(2)));
    EXPECT_EQ(grid.base, 2.0f);
    EXPECT_TRUE(grid.setProperty("swing", Variant("much")));
    EXPECT_EQ(grid.swing, 0.0f) << "another kind writes 0";
    EXPECT_FALSE(grid.setProperty("velocity", Variant(0.5)));
    EXPECT_FALSE(grid.setProperty("patternMode", Variant(1)));
    Variant value;
    ASSERT_TRUE(grid.getProperty(value, "patternMode"));
    EXPECT_EQ(value.asInt(), 0);
}

TEST(QuantizeGrid, ScriptMethodsChangeTheirTimesAndWrongArgumentsEndWithoutResult) {
    auto context = makeRef<MediaTimeContext>();
    QuantizeGrid grid;
    // The time is passed as an object so that the methods can change it in place; the test reads
    // the outcome from the box and not from result.
    auto time = makeRef<BoxedMediaTime>(MediaTime(context.get(), kMediaTimeMusical, 2.2));
    Variant argument;
    argument.setObject(time.get());
    Variant result;
    Message snap("snapTime", argument);
    ASSERT_TRUE(grid.invokeMethod(result, snap));
    EXPECT_DOUBLE_EQ(time->getTime().getValue(), 2);
    // The second argument of 1 means backwards, so the time goes from 2 to 1 and not to 3.
    Message next("nextTime", argument, Variant(1));
    ASSERT_TRUE(grid.invokeMethod(result, next));
    EXPECT_DOUBLE_EQ(time->getTime().getValue(), 1);

    Message wrong("snapTime", Variant(3));
    // Cleared first, so that the empty check below cannot be confused by a value from an earlier
    // call.
    result.clear();
    EXPECT_TRUE(grid.invokeMethod(result, wrong));
    EXPECT_TRUE(result.isEmpty());
    Message missing("quantizeEvent", argument, argument);
    // Too few arguments answer false, as if the call was not handled, while an argument of the
    // wrong kind above answers true with an empty result.
    EXPECT_FALSE(grid.invokeMethod(result, missing));
    Message period("getPeriod");
    ASSERT_TRUE(grid.invokeMethod(result, period));
    EXPECT_EQ(result.asDouble(), 1);
}

} // namespace
} // namespace tz
