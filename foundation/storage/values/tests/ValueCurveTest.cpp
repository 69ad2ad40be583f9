/*
 * Checks the curves that map a normalized position from 0 to 1 onto a plain value and back. Curves
 * are made by name through CurveRegistry, then given their range and mid by init, while a
 * TableInterpolator takes its pairs and range in the constructor. denormalize and normalize are
 * tested separately because limiting makes them inverse only inside the range. Other tests cover
 * input that ordinary arithmetic would turn into not-a-number, copies that outlive their source,
 * and the order in which the registry finds names.
 */
#include "foundation/storage/values/ValueCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <typeinfo>

namespace tz {
namespace {

// A curve from the registry starts with the range 0 to 1 and mid 1, so init has to run before it
// maps the range of a case.
std::unique_ptr<ValueInterpolator> makeCurve(const char* name, float minimum, float maximum, float mid) {
    std::unique_ptr<ValueInterpolator> curve = CurveRegistry::instance().createInterpolator(name);
    EXPECT_NE(curve, nullptr) << name;
    if (curve) curve->init(minimum, maximum, mid);
    return curve;
}

// The same row is read in either direction: Denormalizes feeds in normalized and expects plain,
// and Normalizes does the reverse.
struct MappingCase {
    const char* name;
    float minimum, maximum, mid;
    float normalized, plain; // denormalize(normalized) gives plain
};

TEST(ValueCurve, Denormalizes) {
    // Positions outside 0 to 1 are limited first, so 2 gives the maximum. "linear" from -84 to 10
    // at 0.5 gives -84 + 0.5 × 94 = -37. The "zoom" rows follow the position raised to 1 / mid:
    // with mid 2, 0.25 becomes 0.5, which is 15 in the range 10 to 20.
    const MappingCase cases[] =
        {
            {"linear", 0, 10, 1, 0.25f, 2.5f}, {"linear", 0, 10, 1, -1, 0},
            {"linear", 0, 10, 1, 2, 10},       {"linear", -84, 10, 1, 0.5f, -37},
            {"linrev", 0, 10, 1, 0.25f, 7.5f}, {"linrev", 0, 10, 1, 0, 10},
            {"linrev", 0, 10, 1, 1.5f, 0},     {"zoom", 0, 1, 2, 0.25f, 0.5f},
            {"zoom", 10, 20, 2, 0.25f, 15},    {"zoom", 0, 1, 0.5f, 0.5f, 0.25f},
            {"zoom", 0, 1, 0, 0.5f, 0}, // a zoom factor of 0 flattens the curve to the bottom
        };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.normalized));
        EXPECT_FLOAT_EQ(makeCurve(c.name, c.minimum, c.maximum, c.mid)->denormalize(c.normalized), c.plain);
    }
}

TEST(ValueCurve, Normalizes) {
    // Values outside the range are limited, so 11 gives 1 and -5 gives 0. For "zoom" the share of
    // the range is raised to mid: 15 in 10 to 20 is 0.5, and squared it is 0.25. With mid 0 the
    // power is 1, so 0.5 normalizes to 1.
    const MappingCase cases[] = {
        {"linear", 0, 10, 1, 0.25f, 2.5f}, {"linear", 0, 10, 1, 1, 11},       {"linear", 0, 10, 1, 0, -5},
        {"linear", -84, 10, 1, 0.5f, -37}, {"linrev", 0, 10, 1, 0.25f, 7.5f}, {"linrev", 0, 10, 1, 1, 0},
        {"zoom", 0, 1, 2, 0.25f, 0.5f},    {"zoom", 10, 20, 2, 0.25f, 15},    {"zoom", 0, 1, 0, 1, 0.5f},
    };
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.plain));
        EXPECT_FLOAT_EQ(makeCurve(c.name, c.minimum, c.maximum, c.mid)->normalize(c.plain), c.normalized);
    }
}

TEST(ValueCurve, EveryCurveAnswersZeroWithoutARange) {
    static const TableInterpolator::Point points[] = {{0, 0}, {1, 1}};
    // With the minimum at 5, a maximum of 5 makes the range empty and 4 turns it around. Both give
    // a plain 0, even though 0 lies outside the range, and nothing is divided by the width.
    for (float maximum : {5.0f, 4.0f}) {
        SCOPED_TRACE(maximum);
        for (const char* name : {"linear", "linrev", "zoom"}) {
            SCOPED_TRACE(name);
            auto curve = makeCurve(name, 5, maximum, 2);
            EXPECT_EQ(curve->denormalize(0.5f), 0);
            EXPECT_EQ(curve->normalize(5), 0);
        }
        TableInterpolator table(points, 2, 5, maximum);
        EXPECT_EQ(table.denormalize(0.5f), 0);
        EXPECT_EQ(table.normalize(5), 0);
    }
}

TEST(ValueCurve, ArithmeticStaysInThirtyTwoBitFloats) {
    // 0.1f × 10 rounds to exactly 1 in floats, so the sum is the tie 2^24 + 1, which rounds to 2^24.
    // Computed in doubles and rounded once at the end, the product keeps its excess and the answer would
    // be 2^24 + 2.
    auto curve = makeCurve("linear", 16777216.0f, 16777226.0f, 1);
    // The comparison must be exact. Floats are 2 apart above 2^24, so the wrong answer is just one
    // step away and EXPECT_FLOAT_EQ, which allows four, would accept it.
    EXPECT_EQ(curve->denormalize(0.1f), 16777216.0f);
}

TEST(ValueCurve, NotANumberCountsAsTheBottom) {
    auto curve = makeCurve("linear", 0, 10, 1);
    EXPECT_EQ(curve->denormalize(std::nanf("")), 0);
    EXPECT_EQ(curve->normalize(std::nanf("")), 0);
}

TEST(ValueCurve, InfiniteRangesGiveNumbers) {
    const float infinity = std::numeric_limits<float>::infinity();
    for (const char* name : {"linear", "linrev", "zoom"}) {
        SCOPED_TRACE(name);
        // Subtracting these ends naively gives infinity, and multiplying that by 0 or adding it to
        // -infinity gives not-a-number. The plain result may be infinite, but a position has to
        // stay within 0 to 1.
        auto curve = makeCurve(name, -infinity, infinity, 1);
        for (float argument : {0.0f, 0.5f, 1.0f}) {
            EXPECT_FALSE(std::isnan(curve->denormalize(argument))) << argument;
            const float position = curve->normalize(argument);
            EXPECT_GE(position, 0) << argument;
            EXPECT_LE(position, 1) << argument;
        }
    }
}

TEST(ValueCurve, TablesInterpolateBetweenTheirPairs) {
    static const TableInterpolator::Point twoPoints[] = {{0, -84}, {1, 10}};
    TableInterpolator fader(twoPoints, 2, -84, 10);
    EXPECT_FLOAT_EQ(fader.denormalize(0.5f), -37);
    EXPECT_FLOAT_EQ(fader.normalize(-37), 0.5f);

    static const TableInterpolator::Point threePoints[] = {{0, 0}, {0.5f, 80}, {1, 100}};
    TableInterpolator bent(threePoints, 3, 0, 100);
    struct Case {
        float normalized, plain;
    };
    // Each half has its own slope: 0.25 is halfway to the pair at 0.5 and gives 40, while 0.75 is
    // halfway from 80 to 100 and gives 90.
    const Case cases[] = {{0, 0}, {0.25f, 40}, {0.5f, 80}, {0.75f, 90}, {1, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.normalized);
        EXPECT_FLOAT_EQ(bent.denormalize(c.normalized), c.plain);
        EXPECT_FLOAT_EQ(bent.normalize(c.plain), c.normalized);
    }
    EXPECT_FLOAT_EQ(bent.denormalize(3), 100) << "inputs are limited to 0 to 1";
    EXPECT_FLOAT_EQ(bent.normalize(-20), 0) << "values are limited to the range";

    bent.init(5, 6, 7);
    EXPECT_EQ(bent.getMinimum(), 0) << "the table fixes the range";
    EXPECT_EQ(bent.getMaximum(), 100);
}

TEST(ValueCurve, TablesWithoutSegmentsAnswerTheEnds) {
    // One pair makes no segment to search, so the answer is the top of the range in both
    // directions: the maximum for a position and 1 for a value. A null table is treated the same,
    // whatever count comes with it.
    static const TableInterpolator::Point one[] = {{0, 3}};
    TableInterpolator single(one, 1, 0, 50);
    EXPECT_EQ(single.denormalize(0.2f), 50);
    EXPECT_EQ(single.normalize(10), 1);

    TableInterpolator empty(nullptr, 4, 0, 50);
    EXPECT_EQ(empty.denormalize(0.2f), 50);
    EXPECT_EQ(empty.normalize(10), 1);

    // A table that ends before the range does: values beyond its last pair normalize to 1.
    static const TableInterpolator::Point shortTable[] = {{0, 0}, {1, 40}};
    TableInterpolator partial(shortTable, 2, 0, 50);
    EXPECT_EQ(partial.normalize(45), 1);
}

TEST(ValueCurve, ZeroWidthSegmentsAnswerTheirStart) {
    // Two pairs at position 0 make a vertical step from 0 to 50. Position 0 answers the start of
    // the step, and a value inside it, such as 25, normalizes to 0. The next segment is
    // unaffected: 0.5 gives 50 + 0.5 × 50 = 75.
    static const TableInterpolator::Point points[] = {{0, 0}, {0, 50}, {1, 100}};
    TableInterpolator step(points, 3, 0, 100);
    EXPECT_EQ(step.denormalize(0), 0);
    EXPECT_FLOAT_EQ(step.denormalize(0.5f), 75);
    EXPECT_EQ(step.normalize(25), 0);

    // Here the values repeat, so 10 fits any position from 0 to 0.5, and the start of the segment
    // is the answer. 15 is halfway along the second segment, at 0.75.
    static const TableInterpolator::Point flat[] = {{0, 10}, {0.5f, 10}, {1, 20}};
    TableInterpolator plateau(flat, 3, 10, 20);
    EXPECT_EQ(plateau.normalize(10), 0);
    EXPECT_FLOAT_EQ(plateau.normalize(15), 0.75f);
}

TEST(ValueCurve, TheBaseMapsEachSideOntoItself) {
    ValueInterpolator base;
    base.init(5, 6, 7);
    // 0.3 lies outside the range 5 to 6 and still comes back unchanged, so the base neither scales
    // nor limits by the range it was given.
    EXPECT_EQ(base.denormalize(0.3f), 0.3f);
    EXPECT_EQ(base.normalize(0.3f), 0.3f);
    EXPECT_EQ(base.getName(), nullptr);
}

TEST(ValueCurve, ZoomStaysInsideTheRangeForAnyFactor) {
    const float factors[] = {-1, -0.5f, std::nanf(""), std::numeric_limits<float>::infinity(), 0, 3};
    const float arguments[] = {0, 0.5f, 1, -2, 7, std::nanf("")};
    for (float factor : factors) {
        SCOPED_TRACE(factor);
        auto curve = makeCurve("zoom", 10, 20, factor);
        for (float argument : arguments) {
            SCOPED_TRACE(argument);
            const float plain = curve->denormalize(argument);
            // Comparisons with not-a-number are false, so these bounds also fail if a factor or
            // argument lets one through.
            EXPECT_GE(plain, 10);
            EXPECT_LE(plain, 20);
            // The argument is stretched onto the plain scale, so -2 and 7 become -10 and 80, well
            // outside the range.
            const float position = curve->normalize(10 + argument * 10);
            EXPECT_GE(position, 0);
            EXPECT_LE(position, 1);
        }
    }
}

TEST(ValueCurve, TablesKeepToTheRangeWhereTheyDifferFromIt) {
    // The table starts below the range at one end and above it at the other.
    static const TableInterpolator::Point points[] = {{0, -84}, {0.5f, -40}, {1, 10}};
    struct Case {
        const char* what;
        float minimum, maximum;
        float normalized, plain;
    };
    // The ends of the range win over the table: -90 lies below the first pair at -84 and still
    // gives position 0, and 20 lies above the last pair at 10 and gives 1.
    const Case positions[] = {
        {"range reaching below the table", -90, 10, 0, -90},
        {"range ending above the table", -84, 20, 1, 20},
    };
    for (const Case& c : positions) {
        TableInterpolator table(points, 3, c.minimum, c.maximum);
        EXPECT_EQ(table.normalize(c.plain), c.normalized) << c.what;
    }
    // The pairs reach past the range here, so the interpolated value is limited: position 0 would
    // give -84, but the minimum is -60.
    const Case values[] = {
        {"table reaching below the range", -60, 10, 0, -60},
        {"table reaching above the range", -84, 0, 1, 0},
    };
    for (const Case& c : values) {
        TableInterpolator table(points, 3, c.minimum, c.maximum);
        EXPECT_EQ(table.denormalize(c.normalized), c.plain) << c.what;
    }
}

TEST(ValueCurve, CopiesKeepKindStateAndName) {
    static const TableInterpolator::Point points[] = {{0, 0}, {0.5f, 80}, {1, 100}};
    std::unique_ptr<ValueInterpolator> sources[] = {
        makeCurve("linear", 2, 4, 1), makeCurve("linrev", 2, 4, 1), makeCurve("zoom", 2, 4, 3),
        std::make_unique<TableInterpolator>(points, 3, 0, 100), std::make_unique<ValueInterpolator>()};
    for (auto& source : sources) {
        source->setName("kept");
        std::unique_ptr<ValueInterpolator> copy = source->copy();
        ASSERT_TRUE(copy);
        const ValueInterpolator &copied = *copy, &original = *source;
        // typeid on a reference to a polymorphic object gives its real type, so a copy reduced to
        // the base class would fail here.
        EXPECT_EQ(typeid(copied), typeid(original));
        EXPECT_STREQ(copy->getName(), "kept");
        // The results are taken before the original is destroyed, and the copy is then asked
        // without it, so it must not depend on the source object.
        const float expected = source->denormalize(0.3f);
        const float position = source->normalize(3.5f);
        source.reset();
        EXPECT_EQ(copy->denormalize(0.3f), expected);
        EXPECT_EQ(copy->normalize(3.5f), position);
    }
}

TEST(CurveRegistry, StartsWithTheBuiltInCurvesInOrder) {
    CurveRegistry& registry = CurveRegistry::instance();
    // The registry is shared by the whole process and more curves may be added to it, so only a
    // lower bound on the count holds here.
    ASSERT_GE(registry.count(), 3);
    EXPECT_STREQ(registry.getName(0), "linear");
    EXPECT_STREQ(registry.getName(1), "linrev");
    EXPECT_STREQ(registry.getName(2), "zoom");
    EXPECT_EQ(registry.getName(-1), nullptr);

    auto curve = registry.createInterpolator("zoom");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->getMinimum(), 0);
    EXPECT_EQ(curve->getMaximum(), 1);
    EXPECT_EQ(curve->getMid(), 1);
    EXPECT_FLOAT_EQ(curve->denormalize(0.3f), 0.3f) << "a new zoom curve is straight";
    EXPECT_STREQ(curve->getName(), "zoom") << "named as it was found";
    // find returns the creator itself, and createInterpolator puts the name on the curve after
    // calling it.
    EXPECT_EQ(registry.find("zoom")()->getName(), nullptr) << "the creator itself names nothing";

    EXPECT_EQ(registry.createInterpolator("Linear"), nullptr);
    EXPECT_EQ(registry.createInterpolator("fader"), nullptr);
    EXPECT_EQ(registry.createInterpolator(nullptr), nullptr);
}

// These are ordinary functions and not lambdas, so the test can compare the address that find
// returns with the one that was added.
std::unique_ptr<ValueInterpolator> makeReversed() { return std::make_unique<ReverseLinearInterpolator>(); }
std::unique_ptr<ValueInterpolator> makeLinear() { return std::make_unique<LinearInterpolator>(); }

TEST(CurveRegistry, TheFirstRegistrationOfANameWins) {
    CurveRegistry registry;
    registry.add("linear", &makeReversed);
    registry.add("test.curve", &makeLinear);
    registry.add("test.curve", &makeReversed);
    registry.add(nullptr, &makeLinear);
    registry.add("test.none", nullptr);
    // Repeated names are stored too: three built-in curves and three valid additions make 6.
    // Lookup stops at the first match, so the later ones are counted but not found by name.
    EXPECT_EQ(registry.count(), 6) << "null names and creators are not added";

    EXPECT_NE(dynamic_cast<LinearInterpolator*>(registry.createInterpolator("linear").get()), nullptr);
    EXPECT_EQ(registry.find("test.curve"), &makeLinear);
    EXPECT_EQ(registry.find("test.none"), nullptr);
}

} // namespace
} // namespace tz
