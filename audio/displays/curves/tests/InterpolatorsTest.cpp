// The named value interpolators: their mappings, their defaults, the guards of their init, copies, and
// their registration.
#include "audio/displays/curves/Interpolators.h"

#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

namespace tz {
namespace {

// NaN compares unequal to everything, itself included, so the tests ask std::isnan instead of
// comparing a result with this constant.
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinityF = std::numeric_limits<float>::infinity();

// Goes through createInterpolator, which also names the object, unlike a factory taken from
// find(). EXPECT_NE records a failure but does not stop the test, so a null pointer can still come
// back and callers assert on the result before using it.
std::unique_ptr<ValueInterpolator> make(const char* kind) {
    std::unique_ptr<ValueInterpolator> made = CurveRegistry::instance().createInterpolator(kind);
    EXPECT_NE(made, nullptr) << kind;
    return made;
}

// ---- mappings ----------------------------------------------------------------------------------------

enum Direction { kBoth, kToValue, kToPosition };

// One point on a curve, given as a position and the value that belongs to it. A row with kBoth is
// tested in both directions, so the point must lie where the curve is neither flat nor clamped.
struct MappingCase {
    const char* what;
    const char* kind;
    // When false, init is never called and the factory defaults apply; the three zeros such rows
    // carry for the range are not passed on.
    bool initialised;
    // The role of mid depends on the kind. For exp with 0..100 and mid 10, position 0.5 gives the
    // value 10. For normlog it works the other way round: mid lies at a tenth of the range, so
    // position 0.1 gives the middle value, 50. The ratio and log rows show results that follow
    // from minimum and maximum alone.
    float minimum, maximum, mid;
    float position;
    float value;
    // One-way rows cover points with no inverse. Bilinear with 0..10 and mid 20 answers 10 at
    // position 0.75, but also at each position from 0.5 up, so normalize could not be expected to
    // return 0.75.
    Direction direction;
    // Applies to the value only, because values range from about 1e-8 to 20000 and need their own
    // margins. Rows with kToPosition never read it, so a 0 there does not ask for an exact match.
    float tolerance;
};

class InterpolatorMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(InterpolatorMapping, MapsPositionsAndValues) {
    const MappingCase& c = GetParam();
    auto interpolator = make(c.kind);
    ASSERT_TRUE(interpolator);
    // Must come before either mapping call, since the expected numbers are those of the range set
    // here.
    if (c.initialised) interpolator->init(c.minimum, c.maximum, c.mid);
    if (c.direction != kToPosition) {
        EXPECT_NEAR(interpolator->denormalize(c.position), c.value, c.tolerance);
    }
    if (c.direction != kToValue) {
        // Positions share the scale 0..1 for every kind, so one fixed margin serves all rows.
        EXPECT_NEAR(interpolator->normalize(c.value), c.position, 1e-5f);
    }
}

constexpr float kTight = 1e-5f;

// Expected numbers can be worked out by hand. Log over 20..20000 at 0.5 is the geometric middle,
// sqrt(20 * 20000) = 632.4555. Ratio over 1..20 is 1 / (1 - position * 0.95), so 0.5 gives 1 /
// 0.525 = 1.9047619. Volume breaks at 0.1, so with 0..10 and mid 2 position 0.55 is halfway along
// the second segment: 2 + 0.5 * 8 = 6. Fader at 0.735 is halfway between the table points (0.47,
// -10) and (1, 10), which gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, InterpolatorMapping,
    ::testing::Values(
        MappingCase{"exp defaults centre", "exp", false, 0, 0, 0, 0.5f, 0.1f, kBoth, kTight},
        MappingCase{"exp defaults bottom", "exp", false, 0, 0, 0, 0, 0, kBoth, kTight},
        MappingCase{"exp defaults top", "exp", false, 0, 0, 0, 1, 1, kBoth, kTight},
        MappingCase{"logx shares exp", "logx", false, 0, 0, 0, 0.5f, 0.1f, kBoth, kTight},
        MappingCase{"exp wide range centre", "exp", true, 0, 100, 10, 0.5f, 10, kBoth, 1e-4f},
        MappingCase{"exp mid above the centre", "exp", true, 0, 10, 8, 0.5f, 8, kBoth, 1e-4f},
        MappingCase{"exp mid halfway is linear", "exp", true, 0, 10, 5, 0.3f, 3, kBoth, kTight},
        MappingCase{"exp mid on the bottom is linear", "exp", true, 0, 10, 0, 0.3f, 3, kBoth, kTight},
        MappingCase{"exp mid below the range is linear", "exp", true, 0, 10, -5, 0.7f, 7, kBoth, kTight},
        MappingCase{"exp mid on the top is linear", "exp", true, -10, 10, 10, 0.25f, -5, kBoth, kTight},
        MappingCase{"exp without range answers 0", "exp", true, 5, 5, 5, 0.5f, 0, kToValue, 0},
        MappingCase{"normlog defaults", "normlog", false, 0, 0, 0, 0.1f, 0.5f, kBoth, kTight},
        MappingCase{"normlog mid fraction gives the middle", "normlog", true, 0, 100, 10, 0.1f, 50, kBoth,
                    1e-4f},
        MappingCase{"normlog offset range", "normlog", true, 20, 120, 30, 0.1f, 70, kBoth, 1e-4f},
        MappingCase{"normlog ends", "normlog", true, 0, 100, 10, 1, 100, kBoth, 1e-4f},
        MappingCase{"normlog mid halfway is linear", "normlog", true, 0, 10, 5, 0.3f, 3, kBoth, kTight},
        MappingCase{"normlog mid outside is linear", "normlog", true, 0, 10, 12, 0.6f, 6, kBoth, kTight},
        MappingCase{"skew centre", "skew", true, 0.1f, 10, 1, 0.5f, 1, kBoth, kTight},
        MappingCase{"skew bottom", "skew", true, 0.1f, 10, 1, 0, 0.1f, kBoth, kTight},
        MappingCase{"skew top", "skew", true, 0.1f, 10, 1, 1, 10, kBoth, kTight},
        MappingCase{"skew straight before init", "skew", false, 0, 0, 0, 0.3f, 0.3f, kBoth, kTight},
        MappingCase{"fadergain centre", "fadergain", true, 0, 4, 1, 0.5f, 1, kBoth, kTight},
        MappingCase{"skew mid on the bottom is straight", "skew", true, 0, 10, 0, 0.4f, 4, kBoth, kTight},
        MappingCase{"skew mid on the top is straight", "skew", true, 0, 10, 10, 0.4f, 4, kBoth, kTight},
        MappingCase{"skew mid outside is straight", "skew", true, 0, 10, 20, 0.4f, 4, kBoth, kTight},
        MappingCase{"skew mid below is straight", "skew", true, 0, 10, -3, 0.4f, 4, kBoth, kTight},
        MappingCase{"log defaults to value", "log", false, 0, 0, 0, 0.5f, 0, kToValue, 0},
        MappingCase{"log defaults to position", "log", false, 0, 0, 0, 0, 0.5f, kToPosition, 0},
        MappingCase{"log geometric middle", "log", true, 20, 20000, 1, 0.5f, 632.4555f, kBoth, 0.01f},
        MappingCase{"log top", "log", true, 20, 20000, 1, 1, 20000, kBoth, 0.01f},
        MappingCase{"freq decade", "freq", true, 10, 1000, 1, 0.5f, 100, kBoth, 1e-3f},
        MappingCase{"log range through 0", "log", true, -1, 10, 1, 0.5f, 0, kToValue, 0},
        MappingCase{"ratio bottom", "ratio", true, 1, 20, 7, 0, 1, kBoth, kTight},
        MappingCase{"ratio top", "ratio", true, 1, 20, 7, 1, 20, kBoth, 1e-4f},
        MappingCase{"ratio of 0 normalizes to the bottom", "ratio", true, 1, 20, 7, 0, 0, kToPosition, 0},
        MappingCase{"ratio defaults", "ratio", false, 0, 0, 0, 0.5f, 1.9047619f, kBoth, kTight},
        MappingCase{"ratio two to one", "ratio", true, 1, 20, 7, 0.5f / 0.95f, 2, kBoth, kTight},
        MappingCase{"bilinear first segment", "bilinear", true, 0, 10, 2, 0.25f, 1, kBoth, kTight},
        MappingCase{"bilinear second segment", "bilinear", true, 0, 10, 2, 0.75f, 6, kBoth, kTight},
        MappingCase{"bilinear break", "bilinear", true, 0, 10, 2, 0.5f, 2, kBoth, kTight},
        MappingCase{"volume break", "volume", true, 0, 10, 2, 0.1f, 2, kBoth, kTight},
        MappingCase{"bilinear factory segments meet", "bilinear", false, 0, 0, 0, 0.25f, 0.5f, kBoth, kTight},
        MappingCase{"volume factory segments meet", "volume", false, 0, 0, 0, 0.05f, 0.5f, kBoth, kTight},
        MappingCase{"bilinear factory top", "bilinear", false, 0, 0, 0, 0.75f, 1, kToValue, kTight},
        MappingCase{"volume second segment", "volume", true, 0, 10, 2, 0.55f, 6, kBoth, kTight},
        MappingCase{"bilinear mid above the range meets at the top", "bilinear", true, 0, 10, 20, 0.25f, 5,
                    kBoth, kTight},
        MappingCase{"bilinear mid above the range stays flat", "bilinear", true, 0, 10, 20, 0.75f, 10,
                    kToValue, kTight},
        MappingCase{"bilinear mid below the range stays flat", "bilinear", true, 0, 10, -5, 0.25f, 0,
                    kToValue, kTight},
        MappingCase{"bilinear mid below the range rises from the break", "bilinear", true, 0, 10, -5, 0.75f,
                    5, kBoth, kTight},
        MappingCase{"fader table point", "fader", false, 0, 0, 0, 0.47f, -10, kBoth, kTight},
        MappingCase{"fader top", "fader", false, 0, 0, 0, 1, 10, kBoth, kTight},
        MappingCase{"fader bottom", "fader", false, 0, 0, 0, 0, -84, kBoth, kTight},
        MappingCase{"fader unity", "fader", false, 0, 0, 0, 0.735f, 0, kBoth, kTight},
        MappingCase{"fader 96 bottom", "fader", true, -96, 10, 1, 0, -96, kBoth, kTight},
        MappingCase{"fader 96 segment", "fader", true, -96, 10, 1, 0.002f, -78, kBoth, 1e-3f},
        MappingCase{"fader 84 again", "fader", true, -84, 10, 1, 0.002f, -72, kBoth, 1e-3f},
        MappingCase{"fader other range keeps its table", "fader", true, -90, 10, 1, 0, -84, kToValue, kTight},
        MappingCase{"fader other range stays on the travel", "fader", true, -90, 10, 1, 0, -90, kToPosition,
                    0},
        MappingCase{"fader value above the range", "fader", false, 0, 0, 0, 1, 30, kToPosition, 0},
        MappingCase{"gaterange centre", "gaterange", false, 0, 0, 0, 0.5f, -21, kBoth, kTight},
        MappingCase{"gaterange knee", "gaterange", true, 5, 6, 7, 0.76f, -6, kBoth, kTight},
        MappingCase{"gaterange top", "gaterange", false, 0, 0, 0, 1, 0, kBoth, kTight},
        MappingCase{"fadercurve floor", "fadercurve", false, 0, 0, 0, 0, 6.309573e-8f, kToValue, 1e-13f},
        MappingCase{"fadercurve silence", "fadercurve", false, 0, 0, 0, 0, 0, kToPosition, 0},
        MappingCase{"fadercurve unity", "fadercurve", false, 0, 0, 0, 0.76f, 1, kBoth, kTight},
        MappingCase{"fadercurve top", "fadercurve", true, 0, 1, 1, 1, 3.1622777f, kBoth, kTight},
        MappingCase{"fadercurve minus 40", "fadercurve", false, 0, 0, 0, 0.16f, 0.01f, kBoth, 1e-7f},
        MappingCase{"metercurve unity", "metercurve", false, 0, 0, 0, 0.76f, 1, kBoth, kTight},
        MappingCase{"metercurve minus 60", "metercurve", false, 0, 0, 0, 0.04f, 0.001f, kBoth, 1e-8f},
        MappingCase{"metercurve above the top", "metercurve", false, 0, 0, 0, 1, 100, kToPosition, 0}),
    test::CaseName());

// The base class does no arithmetic, so exact equality is right here. It also has no name until
// setName is called.
TEST(Interpolator, TheBaseMapsEachSideOntoItself) {
    ValueInterpolator base;
    EXPECT_EQ(base.denormalize(0.3f), 0.3f);
    EXPECT_EQ(base.normalize(0.3f), 0.3f);
    EXPECT_EQ(base.getName(), nullptr);
}

// Checks what a kind reports before init. The reported range need not be the one it maps: skew
// answers 0.1..10 here, while its curve still runs straight over 0..1, as its exponent of 1 below
// and the mapping table show.
TEST(Interpolator, FactoriesGiveTheDefaults) {
    struct Case {
        const char* kind;
        float minimum, maximum, mid;
    };
    const Case cases[] = {
        {"skew", 0.1f, 10, 1},       {"fadergain", 0.1f, 10, 1},  {"exp", 0, 1, 0.1f},
        {"logx", 0, 1, 0.1f},        {"normlog", 0, 1, 0.1f},     {"log", 0, 1, 0.1f},
        {"freq", 0, 1, 0.1f},        {"ratio", 1, 20, -1},        {"bilinear", 0, 1, 1},
        {"volume", 0, 1, 1},         {"fader", -84, 10, 1},       {"gaterange", -84, 0, 1},
        {"fadercurve", -144, 10, 1}, {"metercurve", -144, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Calling the factory directly skips the naming step, which is how the test can see that a
        // fresh object has no name, while make() returns the same kind with its name set.
        const CurveRegistry::Creator factory = CurveRegistry::instance().find(c.kind);
        ASSERT_NE(factory, nullptr);
        std::unique_ptr<ValueInterpolator> interpolator = factory();
        ASSERT_TRUE(interpolator);
        EXPECT_EQ(interpolator->getMinimum(), c.minimum);
        EXPECT_EQ(interpolator->getMaximum(), c.maximum);
        EXPECT_EQ(interpolator->getMid(), c.mid);
        EXPECT_EQ(interpolator->getName(), nullptr) << "named by whoever looks it up";
        EXPECT_STREQ(make(c.kind)->getName(), c.kind);
    }

    ExpInterpolator exp;
    // These coefficients fit value = offset + scale * e^(logRatio * position) for 0..1 with mid
    // 0.1. Position 0 gives 0.0125 - 0.0125 = 0, position 1 gives 0.0125 * 81 - 0.0125 = 1, and
    // position 0.5 gives 0.0125 * 9 - 0.0125 = 0.1, because 9 is the square root of 81.
    EXPECT_FLOAT_EQ(exp.getScale(), 0.012500002f);
    EXPECT_FLOAT_EQ(exp.getOffset(), -0.012500002f);
    EXPECT_FLOAT_EQ(exp.getLogRatio(), std::log(80.99998f));
    EXPECT_FALSE(exp.isLinear());
    EXPECT_EQ(BilinearInterpolator().getBreak(), 0.5f);
    EXPECT_EQ(VolumeInterpolator().getBreak(), 0.1f);
    EXPECT_EQ(SkewInterpolator().getExponent(), 1);
}

// Compares the points exactly, since a changed point moves both segments that meet in it.
TEST(Interpolator, TablesAreAsPrinted) {
    struct Case {
        const char* what;
        // A bare pointer carries no length, so the loop below takes its count from expected. That
        // list must never be longer than the real table, or the loop reads past the end.
        const TableInterpolator::Point* table;
        std::vector<TableInterpolator::Point> expected;
    };
    // F84 and F96 differ only in their first point, so the choice of table shows only below
    // position 0.004. At 0.002 the first gives (-84 - 60) / 2 = -72 and the second (-96 - 60) / 2
    // = -78, as the mapping rows expect.
    const Case cases[] = {
        {"F84", DecibelTables::fader84, {{0, -84}, {0.004f, -60}, {0.09f, -40}, {0.47f, -10}, {1, 10}}},
        {"F96", DecibelTables::fader96, {{0, -96}, {0.004f, -60}, {0.09f, -40}, {0.47f, -10}, {1, 10}}},
        {"gate",
         DecibelTables::gate,
         {{0, -84},
          {0.07f, -72},
          {0.14f, -61},
          {0.21f, -51},
          {0.29f, -42},
          {0.36f, -34},
          {0.43f, -27},
          {0.5f, -21},
          {0.57f, -16},
          {0.64f, -12},
          {0.71f, -9},
          {0.76f, -6},
          {0.89f, -4},
          {0.93f, -2},
          {1, 0}}},
        {"fader curve",
         DecibelTables::faderCurve,
         {{0, -144}, {0.04f, -60}, {0.16f, -40}, {0.52f, -10}, {1, 10}}},
        {"meter", DecibelTables::meterCurve, {{0, -144}, {0.04f, -60}, {0.16f, -40}, {0.52f, -10}, {1, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(c.table[i].position, c.expected[i].position) << i;
            EXPECT_EQ(c.table[i].value, c.expected[i].value) << i;
        }
    }
    // Compares addresses, not contents: the two tables hold the same five points, yet each must
    // stay its own array.
    EXPECT_NE(DecibelTables::faderCurve, DecibelTables::meterCurve) << "two arrays";
}

// ---- laws over every kind and several ranges ---------------------------------------------------------

struct LawCase {
    // Owned text, because these names are put together at run time, whereas kind points to a
    // string literal that outlives every copy of the case.
    std::string what;
    const char* kind;
    bool initialised;
    float minimum, maximum, mid;
};

/** A number for a case name: "minus 0.5", "20000". */
std::string numberText(float value) {
    // %g writes at most six significant digits, so the longest float, such as 3.40282e+38, fits
    // easily. The sign is dropped here and put back as a word, so -84 becomes "minus 84".
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(std::fabs(value)));
    return (value < 0 ? "minus " : "") + std::string(text);
}

// Builds one factory case per kind and one more per range, so exp with its four ranges gives five
// cases. The kinds are listed by hand, not read from the registry: a newly registered kind gets
// these law tests only once it has a row here.
std::vector<LawCase> everyKindAndRange() {
    struct Range {
        float minimum, maximum, mid;
    };
    // The ranges include those that trigger fallbacks as well as ordinary ones: exp and normlog
    // over 0..10 with mid 5 turn linear, skew and bilinear get a mid outside the range, and fader
    // gets a -90 for which it has no table.
    const struct {
        const char* kind;
        std::vector<Range> ranges;
    } kinds[] = {
        {"linear", {{0, 1, 1}, {-84, 10, 1}}},
        {"linrev", {{0, 1, 1}, {-10, 10, 1}}},
        {"zoom", {{0, 1, 2}, {10, 20, 0.5f}}},
        {"skew", {{0.1f, 10, 1}, {0, 1, 0.25f}, {-10, 10, -5}, {0, 10, 20}}},
        {"exp", {{0, 1, 0.1f}, {20, 20000, 1000}, {-1, 1, 0.5f}, {0, 10, 5}}},
        {"logx", {{0, 1, 0.9f}}},
        {"normlog", {{0, 1, 0.1f}, {20, 20000, 1000}, {-1, 1, 0.5f}, {0, 10, 5}}},
        {"log", {{20, 20000, 1}, {0.001f, 1, 1}}},
        {"freq", {{20, 20000, 1}}},
        {"ratio", {{1, 20, 1}, {1.5f, 100, 1}}},
        {"bilinear", {{0, 10, 2}, {-1, 1, 0.5f}, {0, 10, 20}, {0, 10, -5}}},
        {"volume", {{0, 10, 2}, {-60, 10, -20}}},
        {"fader", {{-84, 10, 1}, {-96, 10, 1}, {-90, 10, 1}}},
        {"fadergain", {{0, 4, 1}}},
        {"gaterange", {{-84, 0, 1}}},
        {"fadercurve", {{-144, 10, 1}}},
        {"metercurve", {{-144, 10, 1}}},
    };
    std::vector<LawCase> cases;
    for (const auto& k : kinds) {
        // The zeros only fill the fields; with the flag false, SetUp does not call init.
        cases.push_back({std::string(k.kind) + " factory", k.kind, false, 0, 0, 0});
        for (const Range& r : k.ranges)
            cases.push_back({std::string(k.kind) + " " + numberText(r.minimum) + " to " +
                                 numberText(r.maximum) + " mid " + numberText(r.mid),
                             k.kind, true, r.minimum, r.maximum, r.mid});
    }
    return cases;
}

/** Whether the kind answers linear amplitude for a range in dB. */
bool answersAmplitude(const char* kind) {
    return std::string(kind) == "fadercurve" || std::string(kind) == "metercurve";
}

// Gives each test a fresh interpolator together with low and high, the ends of its range in the
// unit that denormalize answers in. The laws below rely on these two and not on the numbers of the
// case.
class InterpolatorLaws : public ::testing::TestWithParam<LawCase> {
protected:
    void SetUp() override {
        interpolator = make(GetParam().kind);
        ASSERT_TRUE(interpolator);
        if (GetParam().initialised)
            interpolator->init(GetParam().minimum, GetParam().maximum, GetParam().mid);
        // Read from the object after init, because factory cases carry only zeros and their range
        // is known to the interpolator alone.
        low = interpolator->getMinimum();
        high = interpolator->getMaximum();
        const std::string kind = GetParam().kind;
        // The getters still answer 0.1..10 in this state, so without the change a correct 0 at the
        // bottom would count as out of range.
        if ((kind == "skew" || kind == "fadergain") && !GetParam().initialised) {
            low = 0; // its power curve maps 0..1 straight until init sets the range
            high = 1;
        }
        // The range of these kinds is in dB but their values are amplitudes, so the ends are
        // converted by 10^(dB / 20): 10 dB becomes about 3.162 and -144 dB about 6.3e-8.
        if (answersAmplitude(GetParam().kind)) {
            low = std::pow(10.0f, low * 0.05f);
            high = std::pow(10.0f, high * 0.05f);
        }
    }

    /** Whether a value lies in the range, with a float's rounding at the ends. */
    bool inRange(float value) const {
        // Scales with the size of the range, since float rounding does: 0..1 allows 1e-6, and
        // 20..20000 allows about 0.02.
        const float slack = (std::fabs(low) + std::fabs(high)) * 1e-6f;
        return value >= low - slack && value <= high + slack;
    }

    std::unique_ptr<ValueInterpolator> interpolator;
    float low = 0, high = 0;
};

// Goes from position to value and back at 101 positions. The value must survive on every curve,
// the position only where the curve is not flat.
TEST_P(InterpolatorLaws, NormalizeUndoesDenormalize) {
    for (int step = 0; step <= 100; ++step) {
        const float position = step / 100.0f;
        const float value = interpolator->denormalize(position);
        const float back = interpolator->normalize(value);
        // Flat parts of a curve give one value for many positions; their values still map to themselves.
        EXPECT_NEAR(interpolator->denormalize(back), value, std::fabs(value) * 1e-4f + 1e-5f) << position;
        // Looks half a step back to find out whether the curve is flat here. If both positions
        // give the same value, normalize may return either, so the position is not compared.
        // Bilinear over 0..10 with mid 20 is checked at 0.5, where 0.495 still gives 9.9, but not
        // at 0.75. Step 0 is left out because nothing lies before it on the travel.
        if (step > 0 && interpolator->denormalize(position - 0.005f) != value) {
            EXPECT_NEAR(back, position, 1e-4f) << position;
        }
    }
}

// Walks both mappings in one loop: denormalize over even positions and normalize over even values
// between low and high. The second walk does not use results of the first, so an error in one
// cannot hide in the other.
TEST_P(InterpolatorLaws, MappingsAreMonotonic) {
    const float first = interpolator->denormalize(0);
    const float last = interpolator->denormalize(1);
    // Taken from the two ends so that a kind whose value falls as the position rises passes the
    // same checks with the sign turned. Its inverse falls too, so one sign serves both walks.
    const float direction = last >= first ? 1.0f : -1.0f;
    float previousValue = first;
    float previousPosition = interpolator->normalize(low);
    for (int step = 1; step <= 200; ++step) {
        const float position = step / 200.0f;
        const float value = interpolator->denormalize(position);
        // Equal neighbours pass, which flat segments need, and the small negative margin lets
        // rounding through.
        EXPECT_GE(direction * (value - previousValue), -std::fabs(value) * 1e-6f) << position;
        previousValue = value;

        const float plain = low + (high - low) * position;
        const float back = interpolator->normalize(plain);
        EXPECT_GE(direction * (back - previousPosition), -1e-6f) << plain;
        previousPosition = back;
    }
}

TEST_P(InterpolatorLaws, OutputsStayInRangeForAnyArgument) {
    const float span = high - low;
    // Covers both signs of NaN and infinity, huge finite numbers, and points one whole span
    // outside the range. For the amplitude kinds low - span is negative, a number that has no
    // logarithm. Each argument goes to both mappings, so it serves as a position and as a value.
    const float arguments[] = {kNaNf,
                               -kNaNf,
                               kInfinityF,
                               -kInfinityF,
                               -1,
                               2,
                               1e30f,
                               -1e30f,
                               low - span,
                               high + span,
                               std::numeric_limits<float>::max()};
    for (float argument : arguments) {
        SCOPED_TRACE(argument);
        const float value = interpolator->denormalize(argument);
        EXPECT_FALSE(std::isnan(value));
        EXPECT_TRUE(inRange(value)) << value;
        const float position = interpolator->normalize(argument);
        // Comparisons with NaN are false, so these two bounds also reject a position that is not a
        // number.
        EXPECT_GE(position, 0);
        EXPECT_LE(position, 1);
    }
    EXPECT_EQ(interpolator->denormalize(kNaNf), interpolator->denormalize(0)) << "not a number is the bottom";
    // NaN as a value must act like the bottom of the value range, which need not be position 0 on
    // a falling curve. For the amplitude kinds that bottom is silence, 0, which lies below low
    // because low is still the small amplitude of -144 dB.
    const float bottom = answersAmplitude(GetParam().kind) ? 0 : low;
    EXPECT_EQ(interpolator->normalize(kNaNf), interpolator->normalize(bottom));
}

TEST_P(InterpolatorLaws, CopiesMapAsTheSourceAndOutliveIt) {
    interpolator->setName(GetParam().kind);
    std::unique_ptr<ValueInterpolator> copy = interpolator->copy();
    ASSERT_TRUE(copy);
    // typeid on a reference to a polymorphic object gives its real class, so a copy cut down to
    // the base class would be noticed. The reference named original dangles once the source is
    // reset below and must not be used after that.
    const ValueInterpolator &copied = *copy, &original = *interpolator;
    EXPECT_EQ(typeid(copied), typeid(original));
    EXPECT_STREQ(copy->getName(), GetParam().kind);
    // The answers are recorded while the source still exists, because the comparison takes place
    // after it is destroyed.
    std::vector<float> values, positions;
    for (int step = 0; step <= 20; ++step) {
        values.push_back(interpolator->denormalize(step / 20.0f));
        positions.push_back(interpolator->normalize(low + (high - low) * (step / 20.0f)));
    }
    interpolator.reset(); // the copy owns all it uses
    for (int step = 0; step <= 20; ++step) {
        // Exact equality holds because the same class with the same coefficients repeats the same
        // arithmetic on the same arguments.
        EXPECT_EQ(copy->denormalize(step / 20.0f), values[static_cast<std::size_t>(step)]) << step;
        EXPECT_EQ(copy->normalize(low + (high - low) * (step / 20.0f)),
                  positions[static_cast<std::size_t>(step)]);
    }
}

// Every law above runs once for each case from the list.
INSTANTIATE_TEST_SUITE_P(Table, InterpolatorLaws, ::testing::ValuesIn(everyKindAndRange()), test::CaseName());

// Asks less than the range law: a value may be infinite here, since the range itself may be, but
// it must not be NaN, and positions must still lie in 0..1.
TEST(Interpolator, RangesThatAreNoNumbersOrInfiniteGiveNumbers) {
    struct Range {
        const char* what;
        float minimum, maximum, mid;
    };
    const Range ranges[] = {
        {"no numbers", kNaNf, kNaNf, kNaNf},
        {"no minimum", kNaNf, 1, 0.5f},
        {"no mid", 0, 1, kNaNf},
        {"infinite range", -kInfinityF, kInfinityF, 0},
        {"infinite top", 0, kInfinityF, 1},
        {"upside down", 10, 0, 5},
    };
    CurveRegistry& registry = CurveRegistry::instance();
    // Runs over the whole registry, so kinds registered beyond the hand-written lists of this
    // suite are covered as well.
    for (std::int32_t i = 0; i < registry.count(); ++i) {
        for (const Range& r : ranges) {
            SCOPED_TRACE(std::string(registry.getName(i)) + ", " + r.what);
            // A new object for each range, so no state from an earlier init can mask the effect of
            // this one.
            auto interpolator = make(registry.getName(i));
            ASSERT_TRUE(interpolator);
            interpolator->init(r.minimum, r.maximum, r.mid);
            for (float argument : {kNaNf, -1.0f, 0.0f, 0.5f, 1.0f, kInfinityF}) {
                EXPECT_FALSE(std::isnan(interpolator->denormalize(argument))) << argument;
                const float position = interpolator->normalize(argument);
                EXPECT_FALSE(std::isnan(position)) << argument;
                EXPECT_GE(position, 0) << argument;
                EXPECT_LE(position, 1) << argument;
            }
        }
    }
}

TEST(Interpolator, ACopyChangesApartFromItsSource) {
    auto source = make("exp");
    ASSERT_TRUE(source);
    auto copy = source->copy();
    ASSERT_TRUE(copy);
    // Only the copy gets the new range. If the two shared their coefficients, the source would
    // answer 10 at the centre instead of its default 0.1.
    copy->init(0, 100, 10);
    EXPECT_NEAR(source->denormalize(0.5f), 0.1f, 1e-6f);
    EXPECT_NEAR(copy->denormalize(0.5f), 10, 1e-4f);
}

// With 0..10 and mid 5 the log ratio would be 2 * log(5 / 5) = 0, which leaves no curve, so exp
// falls back to a line. The second init must clear that state: with mid 1 the centre has to give
// 1, while a leftover line would give 5.
TEST(Interpolator, ALaterInitReplacesTheLinearFallback) {
    ExpInterpolator exp;
    exp.init(0, 10, 5);
    EXPECT_TRUE(exp.isLinear());
    exp.init(0, 10, 1);
    EXPECT_FALSE(exp.isLinear());
    EXPECT_NEAR(exp.denormalize(0.5f), 1, 1e-5f);
}

// ---- registration ------------------------------------------------------------------------------------

TEST(InterpolatorRegistry, RegistersTheKindsAfterTheBuiltInOnesInOrder) {
    // The position in this list is the registry index, so adding, removing or reordering a
    // registration among these shifts the entries after it and fails the test.
    const char* const expected[] = {"linear",  "linrev",    "zoom",      "skew",       "exp",       "logx",
                                    "normlog", "log",       "freq",      "ratio",      "bilinear",  "volume",
                                    "fader",   "fadergain", "gaterange", "fadercurve", "metercurve"};
    CurveRegistry& registry = CurveRegistry::instance();
    // Later registrations are allowed, hence "at least". The assertion stops the test before the
    // loop could ask for an index that does not exist.
    ASSERT_GE(registry.count(), 17);
    for (std::int32_t i = 0; i < 17; ++i)
        EXPECT_STREQ(registry.getName(i), expected[i]) << i;
}

// Equal factories mean that two names make the same class with the same defaults; only the name
// given at lookup tells the objects apart. The curves for fader and meter keep separate factories
// although their tables hold equal points.
TEST(InterpolatorRegistry, ThreePairsShareAFactory) {
    CurveRegistry& registry = CurveRegistry::instance();
    EXPECT_EQ(registry.find("exp"), registry.find("logx"));
    EXPECT_EQ(registry.find("log"), registry.find("freq"));
    EXPECT_EQ(registry.find("skew"), registry.find("fadergain"));
    EXPECT_NE(registry.find("exp"), registry.find("log"));
    EXPECT_NE(registry.find("fadercurve"), registry.find("metercurve"));
    // An unknown name, here one that differs only in case, gives a null factory.
    EXPECT_EQ(registry.find("Fader"), nullptr) << "names are compared exactly";
}

// Compares each pair once, starting at i + 1 so that no name meets itself. The texts are compared,
// since two equal names could sit at different addresses.
TEST(InterpolatorRegistry, NoNameIsRegisteredTwice) {
    CurveRegistry& registry = CurveRegistry::instance();
    for (std::int32_t i = 0; i < registry.count(); ++i)
        for (std::int32_t j = i + 1; j < registry.count(); ++j)
            EXPECT_STRNE(registry.getName(i), registry.getName(j)) << i << " " << j;
}

TEST(InterpolatorRegistry, EveryKindIsMadeWithItsClass) {
    struct Case {
        const char* kind;
        // A reference, because std::type_info cannot be copied; the objects that typeid refers to
        // last until the program ends.
        const std::type_info& type;
    };
    const Case cases[] = {{"skew", typeid(SkewInterpolator)},
                          {"exp", typeid(ExpInterpolator)},
                          {"logx", typeid(ExpInterpolator)},
                          {"normlog", typeid(NormLogInterpolator)},
                          {"log", typeid(LogInterpolator)},
                          {"freq", typeid(LogInterpolator)},
                          {"ratio", typeid(RatioInterpolator)},
                          {"bilinear", typeid(BilinearInterpolator)},
                          {"volume", typeid(VolumeInterpolator)},
                          {"fader", typeid(FaderInterpolator)},
                          {"fadergain", typeid(SkewInterpolator)},
                          {"gaterange", typeid(GateRangeInterpolator)},
                          {"fadercurve", typeid(FaderCurveInterpolator)},
                          {"metercurve", typeid(MeterCurveInterpolator)}};
    for (const Case& c : cases) {
        auto interpolator = make(c.kind);
        ASSERT_TRUE(interpolator);
        // Binding the object to a reference lets typeid report the class the factory really made
        // and not the declared base.
        const ValueInterpolator& made = *interpolator;
        EXPECT_EQ(typeid(made), c.type) << c.kind;
    }
}

} // namespace
} // namespace tz
