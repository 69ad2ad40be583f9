// The named fader curves: positions, gain conversions, marks, clones and their registration.
#include "audio/displays/curves/FaderCurves.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tz {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// 0 dB as the curves see it: a fraction of the +10 dB top gain, about 0.316.
const double kUnity = 1.0 / 3.1622777;

/** Makes the curves' registration happen as start-up would. */
class FaderCurves : public ::testing::Test {
protected:
    // Runs for this suite and again for each parameterised suite derived from it. That does no
    // harm, because names the registry holds already are left alone.
    static void SetUpTestSuite() { registerFaderCurves(); }

    // Takes over the one reference createCurve hands out; the result is empty for a name the
    // registry cannot make.
    static ObjectRef<IParamCurve> named(const char* name) {
        return adoptRef(ParamCurveRegistry::instance().createCurve(name));
    }

    // The face comes back with a reference of its own, which adoptRef takes over. This is why
    // tests may write faceOf<...>(named(...).get()): the temporary curve reference goes at the end
    // of the statement, and the face keeps the object alive.
    template <class Face>
    static ObjectRef<Face> faceOf(IParamCurve* curve) {
        return adoptRef(queryInterface<Face>(curve));
    }

    // Copied into a std::string at once, since the MutableCString is a temporary that ends with
    // the statement.
    static std::string text(const String& string) { return std::string(MutableCString(string).str()); }
};

// Fetches one mark and answers its label, with the position in the last argument. A refused mark
// is recorded as a failure without stopping the test, and the label is then empty.
std::string labelOf(IScaleTicks& ticks, std::int32_t mode, std::int32_t index, double& position) {
    String label;
    EXPECT_TRUE(ticks.getTick(position, &label, mode, index));
    return std::string(MutableCString(label).str());
}

// ---- constants ---------------------------------------------------------------------------------------

TEST(FaderConstants, AreTheGainsOfTheFaderEnds) {
    EXPECT_EQ(maxFaderGain, 3.1622777f);
    EXPECT_DOUBLE_EQ(displayKneeGain, std::pow(10.0, -2.4));

    // The marks are written out a second time here, so that a changed, dropped or reordered entry
    // in FaderMarks fails by its index.
    const float faderCurveMarks[] = {-72, -48, -36, -24, -12, -6, 0, 6};
    const float faderMarks[] = {-84, -60, -50, -40, -30, -20, -10, -5, 0, 5, 10};
    for (std::int32_t i = 0; i < FaderMarks::kFaderCurveCount; ++i)
        EXPECT_EQ(FaderMarks::faderCurve[i], faderCurveMarks[i]) << i;
    for (std::int32_t i = 0; i < FaderMarks::kFaderCount; ++i)
        EXPECT_EQ(FaderMarks::fader[i], faderMarks[i]) << i;
}

TEST(FaderConstants, SharedInterpolatorsHaveTheirTables) {
    struct Case {
        const char* what;
        const ValueInterpolator& interpolator;
        float minimum, maximum;
    };
    const Case cases[] = {
        {"fader", sharedFaderInterpolator(), -84, 10},
        {"fader curve", sharedFaderCurveInterpolator(), -144, 10},
        {"meter", sharedMeterCurve(), -144, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.interpolator.getMinimum(), c.minimum);
        EXPECT_EQ(c.interpolator.getMaximum(), c.maximum);
        // The three constructors pass a range but no mid; 1 is what the interpolators report
        // without an init.
        EXPECT_EQ(c.interpolator.getMid(), 1);
    }
    EXPECT_EQ(sharedFaderInterpolator().denormalize(0), -84);
    // 0 dB lies halfway between the table points at -10 and 10 dB: 0.47 + 0.5 × 0.53 = 0.735.
    EXPECT_FLOAT_EQ(sharedFaderInterpolator().normalize(0), 0.735f);
    // The cast gives both list entries one pointer type, without which the loop could not deduce
    // the list. The two tables hold equal points, so the same expectations serve both.
    for (const FaderCurveInterpolator* table :
         {static_cast<const FaderCurveInterpolator*>(&sharedMeterCurve()), &sharedFaderCurveInterpolator()}) {
        EXPECT_EQ(table->positionToDecibels(0), -144);
        EXPECT_FLOAT_EQ(table->positionToDecibels(0.76f), 0);
        EXPECT_FLOAT_EQ(table->decibelsToPosition(-40), 0.16f);
    }
}

// ---- "fadercurve" as a curve -------------------------------------------------------------------------

struct PositionCase {
    const char* what;
    double position;
    double linear;
    // Applies to the linear side, where the values span several powers of ten; positions share one
    // fixed tolerance in the test.
    double tolerance;
};

class FaderCurvePositions : public FaderCurves, public ::testing::WithParamInterface<PositionCase> {};

// Each row is read in both directions, so a mapping that is right one way but not the inverse of
// the other fails.
TEST_P(FaderCurvePositions, MapBothWays) {
    auto curve = named("fadercurve");
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->fromPosition(GetParam().position), GetParam().linear, GetParam().tolerance);
    EXPECT_NEAR(curve->toPosition(GetParam().linear), GetParam().position, 1e-5);
}

// The linear values are gains divided by the top gain of 3.1622777. For plus 6 dB that is 6 - 10 =
// -4 dB, or 10^-0.2, about 0.631; its position is 0.52 + 16/20 × 0.48 = 0.904, the same as 0.76 +
// 0.6 × 0.24.
INSTANTIATE_TEST_SUITE_P(
    Table, FaderCurvePositions,
    ::testing::Values(PositionCase{"unity", 0.76, kUnity, 1e-6}, PositionCase{"minus 10 dB", 0.52, 0.1, 1e-6},
                      PositionCase{"minus 40 dB", 0.16, 0.01 / 3.1622777, 1e-8},
                      PositionCase{"minus 60 dB", 0.04, 0.001 / 3.1622777, 1e-9},
                      PositionCase{"top", 1, 1, 1e-6},
                      PositionCase{"plus 6 dB", 0.76 + 0.6 * 0.24, std::pow(10.0, -0.2), 1e-6}),
    test::CaseName());

/** Linear fractions over the whole travel and beyond, dense where a fader spends its time, with the ends. */
std::vector<double> sweptFractions() {
    // The special values come first: both ends, unity, a gain far below the floor, the floor
    // itself, one above the top, not a number and infinity.
    std::vector<double> values = {0, 1, kUnity, -0, 1e-12, 6.309573444802e-8 / 3.1622777, 2, kNaN, kInfinity};
    // A fixed seed, so that a failure comes back on the next run with the same library.
    std::mt19937_64 random(38);
    // Drawn evenly in decibels, so that quiet gains get as many samples as loud ones; the limits
    // reach 16 dB below the floor and 2 dB above the top.
    std::uniform_real_distribution<double> decibels(-160, 12);
    std::uniform_real_distribution<double> fraction(0, 1);
    for (int i = 0; i < 100000; ++i) {
        values.push_back(std::pow(10.0, decibels(random) / 20) / 3.1622777);
        values.push_back(fraction(random));
    }
    // The even grid also lands on the inner table points 0.04, 0.16 and 0.52, where the slope
    // changes.
    for (int i = 0; i <= 10000; ++i)
        values.push_back(i / 10000.0);
    return values;
}

TEST_F(FaderCurves, FaderCurveMapsAsTheSharedTableWithDoublePrecisionLog10AndPower) {
    // The curve works in single precision, as its table does: within a few of a float's last places of
    // the mapping taken in double precision on the shared table, over the whole travel and beyond.
    auto curve = named("fadercurve");
    ASSERT_TRUE(curve);
    const FaderCurveInterpolator& table = sharedFaderCurveInterpolator();
    std::size_t toFar = 0, fromFar = 0;
    // The same number serves once as a linear fraction and once as a position; both mappings
    // accept values outside 0 to 1.
    for (const double value : sweptFractions()) {
        const double gain = maxFaderGain * value;
        // Not a number fails this comparison and takes -144 dB, the same end that the curve gives
        // it.
        const double decibels = gain >= FaderParamCurve::kFloorGain ? 20.0 * std::log10(gain) : -144;
        const double position = table.decibelsToPosition(static_cast<float>(decibels));
        // The reference for the other direction: table decibels to gain, then divided by the top
        // gain to give a fraction.
        const double linear =
            std::pow(10.0, table.positionToDecibels(static_cast<float>(value)) / 20.0) / maxFaderGain;
        const double toPosition = curve->toPosition(value);
        const double fromPosition = curve->fromPosition(value);
        // Written as a negated comparison so that a result that is not a number counts as a miss.
        // The counter rises for each miss, but the first five alone are printed, which keeps a
        // broken mapping from flooding the log.
        if (!(std::fabs(toPosition - position) <= 1e-6) && toFar++ < 5)
            ADD_FAILURE() << "toPosition(" << value << ") = " << toPosition << ", not " << position;
        // Relative to the expected value: fractions go down to about 2e-8, where a fixed tolerance
        // of 1e-6 would accept anything.
        if (!(std::fabs(fromPosition - linear) <= 1e-6 * linear) && fromFar++ < 5)
            ADD_FAILURE() << "fromPosition(" << value << ") = " << fromPosition << ", not " << linear;
    }
    // These two fail for the misses as a whole and show how many there were beyond the printed
    // ones.
    EXPECT_EQ(toFar, 0u);
    EXPECT_EQ(fromFar, 0u);
}

TEST_F(FaderCurves, FaderCurveEndsAndOddArguments) {
    auto curve = named("fadercurve");
    ASSERT_TRUE(curve);
    EXPECT_EQ(curve->toPosition(0), 0);
    EXPECT_NEAR(curve->fromPosition(0), 6.309573e-8 / 3.1622777, 1e-12) << "the floor, not silence";
    EXPECT_EQ(curve->toPosition(-1), 0);
    EXPECT_EQ(curve->toPosition(kNaN), 0);
    EXPECT_EQ(curve->toPosition(kInfinity), 1);
    EXPECT_EQ(curve->toPosition(-kInfinity), 0);
    // Compared with the result at 0 rather than with 0 itself, because the bottom of the travel
    // still has the gain of -144 dB.
    EXPECT_EQ(curve->fromPosition(kNaN), curve->fromPosition(0));
    EXPECT_NEAR(curve->fromPosition(kInfinity), 1, 1e-6);
    EXPECT_STREQ(curve->getName(), "fadercurve") << "a peer makes the curve again by this name";
}

TEST_F(FaderCurves, FaderCurveMovesByDecibels) {
    auto curve = named("fadercurve");
    ASSERT_TRUE(curve);
    struct Case {
        const char* what;
        double from, to, position, expected;
    };
    // Positions are turned into decibels, shifted and limited. From 0.76 to 0.52 is 0 to -10 dB,
    // so the top at 10 dB moves to 0 dB, which is 0.76. From -1 to 2 counts as -144 to 10 dB, a
    // shift of 154 dB that drives -10 dB into the upper limit. From not a number to 0.04 is -144
    // to -60 dB, and the 84 dB end at the top as well.
    const Case cases[] = {
        {"top follows a 10 dB cut", 0.76, 0.52, 1, 0.76}, {"top stays at the top", 0.52, 0.76, 1, 1},
        {"bottom stays at the bottom", 0.76, 0.52, 0, 0}, {"same place", 0.3, 0.3, 0.6, 0.6},
        {"arguments outside the travel", -1, 2, 0.52, 1}, {"not a number as the bottom", kNaN, 0.04, 0.52, 1},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(curve->movePosition(c.from, c.to, c.position), c.expected, 1e-5) << c.what;
}

TEST_F(FaderCurves, FaderCurveIsAPlainParamCurve) {
    auto curve = named("fadercurve");
    ASSERT_TRUE(curve);
    Object* object = Object::castFrom(curve.get());
    ASSERT_NE(object, nullptr);
    // Types are compared by the address of their type info. The curve reports that of ParamCurve,
    // not one of its own.
    EXPECT_EQ(&object->getTypeInfo(), &ParamCurve::typeInfo);
    // Code that looks for an InterpolatorCurve must not find one here, or it could give the curve
    // another range.
    EXPECT_EQ(unknown_cast<InterpolatorCurve>(curve.get()), nullptr);
    EXPECT_TRUE(faceOf<IGainCurve>(curve.get()));
    EXPECT_TRUE(faceOf<IScaleTicks>(curve.get()));
    EXPECT_TRUE(faceOf<IParamCurve>(curve.get()));
    // The three faces above were temporaries, each released at the end of its statement. One
    // reference is left, the one held by curve, which also shows that castFrom and unknown_cast
    // take none.
    EXPECT_EQ(test::countOf(curve.get()), 1) << "faces are handed out retained and given back";
}

// ---- "fadercurve" gain conversions -------------------------------------------------------------------

struct GainCase {
    const char* what;
    // A member of the interface rather than of the class, so that each row names its conversion
    // and the call goes through the virtual method.
    double (IGainCurve::*operation)(double) const;
    double argument;
    double expected;
    double tolerance;
};

class FaderCurveGain : public FaderCurves, public ::testing::WithParamInterface<GainCase> {};

TEST_P(FaderCurveGain, Converts) {
    auto gain = faceOf<IGainCurve>(named("fadercurve").get());
    ASSERT_TRUE(gain);
    const double result = (gain.get()->*GetParam().operation)(GetParam().argument);
    // Checked apart from the value, so that a result that is not a number is reported as such.
    EXPECT_FALSE(std::isnan(result));
    EXPECT_NEAR(result, GetParam().expected, GetParam().tolerance);
}

// 10^(-48/20), the gain at -48 dB, written out here instead of taken from displayKneeGain.
const double kKnee = 0.0039810717055349725;

// Above the knee the display gives 0.9 of its length to the 58 dB from -48 to 10 dB, so 0 dB lies
// at 48 × 0.9 / 58 + 0.1, about 0.845. Below the knee it is linear in gain: half the knee gain
// shows at 0.05. A tolerance of 0 marks results that must be exact, such as limits and silence. A
// fraction of 10 is a gain of 31.6, hence 30 dB, since linearToDecibels has no upper limit.
INSTANTIATE_TEST_SUITE_P(
    Table, FaderCurveGain,
    ::testing::Values(
        GainCase{"display of the top", &IGainCurve::linearToDisplay, 1, 1, 1e-9},
        GainCase{"display of the knee", &IGainCurve::linearToDisplay, kKnee / 3.1622777, 0.1, 1e-7},
        GainCase{"display of unity", &IGainCurve::linearToDisplay, kUnity, 48 * 0.9 / 58 + 0.1, 1e-6},
        GainCase{"display of silence", &IGainCurve::linearToDisplay, 0, 0, 0},
        GainCase{"display below the knee is linear", &IGainCurve::linearToDisplay, kKnee / 3.1622777 / 2,
                 0.05, 1e-7},
        GainCase{"display above the top", &IGainCurve::linearToDisplay, 4, 1, 0},
        GainCase{"display of a negative gain", &IGainCurve::linearToDisplay, -1, 0, 0},
        GainCase{"display of not a number", &IGainCurve::linearToDisplay, kNaN, 0, 0},
        GainCase{"display of infinity", &IGainCurve::linearToDisplay, kInfinity, 1, 0},
        GainCase{"linear at the top of the display", &IGainCurve::displayToLinear, 1, 1, 1e-6},
        GainCase{"linear at the knee", &IGainCurve::displayToLinear, 0.1, kKnee / 3.1622777, 1e-9},
        GainCase{"linear below the knee", &IGainCurve::displayToLinear, 0.05, kKnee / 3.1622777 / 2, 1e-9},
        GainCase{"linear at unity", &IGainCurve::displayToLinear, 48 * 0.9 / 58 + 0.1, kUnity, 1e-6},
        GainCase{"linear at the bottom", &IGainCurve::displayToLinear, 0, 0, 0},
        GainCase{"linear below the display", &IGainCurve::displayToLinear, -3, 0, 0},
        GainCase{"linear of not a number", &IGainCurve::displayToLinear, kNaN, 0, 0},
        GainCase{"linear of infinity", &IGainCurve::displayToLinear, kInfinity, 1, 0},
        GainCase{"decibels of silence", &IGainCurve::linearToDecibels, 0, -144, 0},
        GainCase{"decibels of unity", &IGainCurve::linearToDecibels, kUnity, 0, 1e-6},
        GainCase{"decibels of the top", &IGainCurve::linearToDecibels, 1, 10, 1e-6},
        GainCase{"decibels above the top are not limited", &IGainCurve::linearToDecibels, 10, 30, 1e-6},
        GainCase{"decibels at the floor", &IGainCurve::linearToDecibels, 6.309573444802e-8 / 3.1622777, -144,
                 1e-5},
        GainCase{"decibels of not a number", &IGainCurve::linearToDecibels, kNaN, -144, 0},
        GainCase{"linear of plus 20 dB", &IGainCurve::decibelsToLinear, 20, 1, 0},
        GainCase{"linear of 0 dB", &IGainCurve::decibelsToLinear, 0, kUnity, 1e-7},
        GainCase{"linear of minus 144 dB", &IGainCurve::decibelsToLinear, -144, 6.309573444802e-8 / 3.1622777,
                 1e-12},
        GainCase{"linear below minus 144 dB", &IGainCurve::decibelsToLinear, -144.5, 0, 0},
        GainCase{"linear of not a number dB", &IGainCurve::decibelsToLinear, kNaN, 0, 0}),
    test::CaseName());

TEST_F(FaderCurves, FaderCurveWritesDecibelText) {
    auto gain = faceOf<IGainCurve>(named("fadercurve").get());
    ASSERT_TRUE(gain);
    struct Case {
        double decibels;
        const char* text;
    };
    // A value below -144 dB is written as minus infinity, a positive one gets a plus sign and 0
    // gets none; -6.02 shows the rounding to one decimal.
    const Case cases[] = {{-150, "-oo dB"}, {0, "0.0 dB"}, {3, "+3.0 dB"}, {-6.02, "-6.0 dB"}};
    for (const Case& c : cases) {
        // Starts with other text, so that appending to the string or leaving it untouched fails.
        String written("old");
        EXPECT_TRUE(gain->decibelsToText(written, c.decibels));
        EXPECT_EQ(text(written), c.text) << c.decibels;
    }
}

// ---- marks -------------------------------------------------------------------------------------------

struct TickCase {
    const char* what;
    const char* curve;
    std::int32_t mode;
    std::int32_t index;
    double position;
    const char* label;
    bool unity;
};

class FaderTicks : public FaderCurves, public ::testing::WithParamInterface<TickCase> {};

TEST_P(FaderTicks, PlaceAndLabelTheMarks) {
    const TickCase& c = GetParam();
    auto ticks = faceOf<IScaleTicks>(named(c.curve).get());
    ASSERT_TRUE(ticks);
    // No mark lies at -1, so a position that was not written cannot pass by chance.
    double position = -1;
    EXPECT_EQ(labelOf(*ticks, c.mode, c.index, position), c.label);
    EXPECT_NEAR(position, c.position, 1e-6);
    double unlabelled = -1;
    EXPECT_TRUE(ticks->getTick(unlabelled, nullptr, c.mode, c.index)) << "the label is optional";
    // Exactly equal: leaving out the label must not change how the position is computed.
    EXPECT_EQ(unlabelled, position);
    EXPECT_EQ(ticks->isUnityTick(c.mode, c.index), c.unity);
}

// In mode 1 the index counts decibels from the bottom: on "fadercurve" 144 is -144 + 144 = 0 dB
// and 153 is 9 dB. Positions follow from the table points around the mark: -72 dB is 72/84 of the
// way from 0 to 0.04, 6 dB is 0.52 + 16/20 × 0.48 = 0.904, and on "fader" -5 dB is 0.47 + 5/20 ×
// 0.53 = 0.6025. Modes 2 and 3 give the main marks, as mode 0 does.
INSTANTIATE_TEST_SUITE_P(
    Table, FaderTicks,
    ::testing::Values(
        TickCase{"fadercurve dB marks unity", "fadercurve", 1, 144, 0.76, "0", true},
        TickCase{"fadercurve dB marks bottom", "fadercurve", 1, 0, 0, "-144", false},
        TickCase{"fadercurve dB marks top", "fadercurve", 1, 153, 0.52 + 19.0 / 20 * 0.48, "9", false},
        TickCase{"fadercurve main marks first", "fadercurve", 0, 0, 0.04 * 72.0 / 84, "-72", false},
        TickCase{"fadercurve main marks unity", "fadercurve", 0, 6, 0.76, "0", true},
        TickCase{"fadercurve main marks last", "fadercurve", 2, 7, 0.76 + 0.3 * 0.48, "6", false},
        TickCase{"fader main marks unity", "fader", 0, 8, 0.735, "0", true},
        TickCase{"fader main marks bottom", "fader", 0, 0, 0, "-84", false},
        TickCase{"fader main marks top", "fader", 0, 10, 1, "10", false},
        TickCase{"fader main marks minus 5", "fader", 3, 7, 0.47 + 0.25 * 0.53, "-5", false},
        TickCase{"fader dB marks unity", "fader", 1, 84, 0.735, "0", true},
        TickCase{"fader dB marks bottom", "fader", 1, 0, 0, "-84", false},
        TickCase{"fader dB marks top", "fader", 1, 93, 0.47 + 19.0 / 20 * 0.53, "9", false},
        TickCase{"fadergain main marks unity", "fadergain", 0, 8, 0.735, "0", true},
        TickCase{"fadergain dB marks minus 60", "fadergain", 1, 24, 0.004, "-60", false}),
    test::CaseName());

TEST_F(FaderCurves, MarksCountAndRefuseIndexesOutside) {
    struct Case {
        const char* curve;
        std::int32_t mode;
        std::int32_t count;
    };
    // Mode 1 alone selects the marks of one dB; 5 and -1 fall back to the main marks.
    const Case cases[] = {{"fadercurve", 1, 154}, {"fadercurve", 0, 8}, {"fadercurve", 5, 8},
                          {"fader", 1, 94},       {"fader", 0, 11},     {"fadergain", -1, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.curve) + " mode " + std::to_string(c.mode));
        auto ticks = faceOf<IScaleTicks>(named(c.curve).get());
        ASSERT_TRUE(ticks);
        EXPECT_EQ(ticks->countTicks(c.mode), c.count);
        // The first index past the end, one far past it, and two negative ones, the last being the
        // lowest the type can hold.
        for (std::int32_t index : {-1, c.count, c.count + 100, std::numeric_limits<std::int32_t>::min()}) {
            // Filled beforehand, because a refused index must leave the caller's position and
            // label as they were.
            double position = 0.5;
            String label("kept");
            EXPECT_FALSE(ticks->getTick(position, &label, c.mode, index)) << index;
            EXPECT_EQ(position, 0.5) << "nothing written";
            EXPECT_EQ(text(label), "kept");
            EXPECT_FALSE(ticks->isUnityTick(c.mode, index));
        }
    }
    auto ticks = faceOf<IScaleTicks>(named("fadercurve").get());
    double position = 0;
    // Index 8 would be valid in mode 1, where it is -136 dB; the limit has to follow the mode.
    EXPECT_FALSE(ticks->getTick(position, nullptr, 0, 8)) << "mode 0 has eight marks";
}

TEST_F(FaderCurves, FaderMarksIgnoreTheCurvesOwnRange) {
    auto curve = named("fader");
    auto* fader = unknown_cast<FaderInterpolatorCurve>(curve.get());
    ASSERT_NE(fader, nullptr);
    // Switches the curve's own interpolator to the -96 dB table, while the marks should go on
    // using the shared one.
    ASSERT_TRUE(fader->initRange(-96, 10, 1));
    double position = -1;
    EXPECT_EQ(labelOf(*fader, 0, 0, position), "-84");
    // On the curve's own table -84 dB would sit at 12/36 × 0.004, about 0.0013, so this
    // expectation tells the two apart. 0 dB could not: it is at 0.735 in both.
    EXPECT_EQ(position, 0) << "marks come from the -84 dB table";
    EXPECT_EQ(labelOf(*fader, 0, 8, position), "0");
    EXPECT_NEAR(position, 0.735, 1e-6);
}

// ---- "fader" and "fadergain" as curves ---------------------------------------------------------------

TEST_F(FaderCurves, InterpolatorCurvesMapThroughTheirInterpolator) {
    struct Case {
        const char* what;
        const char* curve;
        bool ranged;
        float minimum, maximum, mid;
        double position;
        // The fraction of the curve's range, not a gain: for "fader" it is linear in decibels.
        double linear;
    };
    // 0 dB in -84 to 10 is 84/94. On the -96 dB table position 0.47 is -10 dB, or 86/106. With -90
    // to 10 the table still starts at -84, which is 6/100 of that range. For 0 to 4 around 1 the
    // centre gives 1, a quarter of the range.
    const Case cases[] = {
        {"fader factory range unity", "fader", false, 0, 0, 0, 0.735, 84.0 / 94},
        {"fader factory bottom", "fader", false, 0, 0, 0, 0, 0},
        {"fader 96 bottom", "fader", true, -96, 10, 1, 0, 0},
        {"fader 96 table point", "fader", true, -96, 10, 1, 0.47, 86.0 / 106},
        {"fader other range keeps the 84 table", "fader", true, -90, 10, 1, 0, 6.0 / 100},
        // Until a range initialises it, "fadergain" maps 0..1 straight but its range interpolator spans
        // 0.1 to 10.
        {"fadergain factory state", "fadergain", false, 0, 0, 0, 0.5, (0.5 - 0.1) / 9.9},
        {"fadergain mid at the centre", "fadergain", true, 0, 4, 1, 0.5, 0.25},
        {"fadergain top", "fadergain", true, 0, 4, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto curve = named(c.curve);
        auto* interpolated = unknown_cast<FaderInterpolatorCurve>(curve.get());
        ASSERT_NE(interpolated, nullptr);
        if (c.ranged) {
            ASSERT_TRUE(interpolated->initRange(c.minimum, c.maximum, c.mid));
        }
        EXPECT_NEAR(curve->fromPosition(c.position), c.linear, 1e-5);
        // The way back is checked for the larger fractions; the rows at 0, 0.06 and about 0.04 are
        // tested in one direction.
        if (c.linear > 0.07) {
            EXPECT_NEAR(curve->toPosition(c.linear), c.position, 1e-5);
        }
        EXPECT_STREQ(curve->getName(), c.curve);
        // The curve and the interpolator inside it must both carry the registered name.
        EXPECT_STREQ(interpolated->getInterpolator()->getName(), c.curve);
    }
}

TEST_F(FaderCurves, InterpolatorCurvesAreInterpolatorCurvesWithMarks) {
    for (const char* name : {"fader", "fadergain"}) {
        SCOPED_TRACE(name);
        auto curve = named(name);
        ASSERT_TRUE(curve);
        Object* object = Object::castFrom(curve.get());
        ASSERT_NE(object, nullptr);
        // The class reports the type info of InterpolatorCurve, so class tests cannot tell it from
        // a plain one.
        EXPECT_EQ(&object->getTypeInfo(), &InterpolatorCurve::typeInfo);
        EXPECT_NE(unknown_cast<InterpolatorCurve>(curve.get()), nullptr);
        EXPECT_TRUE(faceOf<IScaleTicks>(curve.get()));
        // The gain conversions belong to "fadercurve"; its absence here lets callers tell the
        // kinds apart by asking for the face.
        EXPECT_FALSE(faceOf<IGainCurve>(curve.get()));
        EXPECT_EQ(test::countOf(curve.get()), 1);
    }
}

TEST_F(FaderCurves, ACurveWithoutInterpolatorStillAnswersMarks) {
    // Built directly, since the registered creators give their curves an interpolator.
    auto curve = test::make(new FaderInterpolatorCurve);
    EXPECT_EQ(curve->fromPosition(0.5), 0);
    EXPECT_EQ(curve->getName(), nullptr);
    // False is reserved for a lack of memory, so a curve with nothing to initialise has to answer
    // true.
    EXPECT_TRUE(curve->initRange(-96, 10, 1)) << "nothing to initialise";
    // The marks come from the shared table, which is why they need no interpolator in the curve.
    EXPECT_EQ(curve->countTicks(0), 11);
    auto copy = adoptRef(curve->clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(static_cast<InterpolatorCurve*>(copy.get())->getInterpolator(), nullptr);
}

// ---- clones ------------------------------------------------------------------------------------------

struct CloneCase {
    const char* what;
    const char* curve;
    // Whether the source gets the range -96 to 10 dB before it is cloned.
    bool ranged;
    bool sourceFirst; // which of the two goes first
};

class FaderCurveClones : public FaderCurves, public ::testing::WithParamInterface<CloneCase> {};

TEST_P(FaderCurveClones, OwnTheirInterpolatorAndMapAsTheSource) {
    const CloneCase& c = GetParam();
    ObjectRef<IParamCurve> source = named(c.curve);
    ASSERT_TRUE(source);
    auto* interpolated = unknown_cast<FaderInterpolatorCurve>(source.get());
    ASSERT_NE(interpolated, nullptr);
    if (c.ranged) {
        // Moves the source off its default table. A clone that made a fresh interpolator by name
        // would start on the -84 dB table and fail the comparison below.
        ASSERT_TRUE(interpolated->initRange(-96, 10, 1));
    }

    auto clone = adoptRef(Object::castFrom(source.get())->clone());
    ASSERT_TRUE(clone);
    EXPECT_EQ(&clone->getTypeInfo(), &InterpolatorCurve::typeInfo);
    auto* copy = static_cast<InterpolatorCurve*>(clone.get());
    EXPECT_FALSE(adoptRef(queryInterface<IScaleTicks>(clone->asUnknown()))) << "a plain curve has no marks";
    ASSERT_NE(copy->getInterpolator(), nullptr);
    // Separate objects, as each curve destroys its own; a shared one would be freed twice or used
    // after its owner is gone.
    EXPECT_NE(copy->getInterpolator(), interpolated->getInterpolator());
    EXPECT_STREQ(copy->getName(), c.curve);

    // Recorded while both curves exist, because the source may be gone by the time the clone is
    // compared with it.
    double fromSource[11], toSource[11];
    for (int i = 0; i <= 10; ++i) {
        fromSource[i] = source->fromPosition(i / 10.0);
        toSource[i] = source->toPosition(i / 10.0);
    }
    // From here on interpolated must not be used in these rows: it points into the source. The
    // clone has to map without it.
    if (c.sourceFirst) source.reset();
    for (int i = 0; i <= 10; ++i) {
        // Exact equality is fair, since the clone runs the same arithmetic on copied constants.
        EXPECT_EQ(copy->fromPosition(i / 10.0), fromSource[i]) << i;
        EXPECT_EQ(copy->toPosition(i / 10.0), toSource[i]) << i;
    }
    // Leaves copy dangling, so what follows uses the source alone.
    clone.reset();
    // Empty in the rows that released the source first; the others check that destroying the clone
    // took nothing from it.
    if (source) {
        EXPECT_EQ(source->fromPosition(1), fromSource[10]) << "the source keeps its interpolator";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FaderCurveClones,
                         ::testing::Values(CloneCase{"fader source destroyed first", "fader", false, true},
                                           CloneCase{"fader clone destroyed first", "fader", false, false},
                                           CloneCase{"fader 96 source first", "fader", true, true},
                                           CloneCase{"fader 96 clone first", "fader", true, false},
                                           CloneCase{"fadergain source first", "fadergain", false, true},
                                           CloneCase{"fadergain clone first", "fadergain", false, false}),
                         test::CaseName());

TEST_F(FaderCurves, FaderCurveClonesAreFaderCurves) {
    auto source = named("fadercurve");
    auto clone = adoptRef(Object::castFrom(source.get())->clone());
    ASSERT_TRUE(clone);
    auto curve = adoptRef(queryInterface<IParamCurve>(clone->asUnknown()));
    ASSERT_TRUE(curve);
    // The clone must stand on its own once its source is released.
    source.reset();
    EXPECT_NEAR(curve->toPosition(kUnity), 0.76, 1e-6);
    EXPECT_TRUE(adoptRef(queryInterface<IGainCurve>(clone->asUnknown())));
}

// ---- registration ------------------------------------------------------------------------------------

TEST_F(FaderCurves, TheStartUpHookRegistersTheThreeNamesInOrderOnce) {
    bool found = false;
    for (const Kernel::InitHook& hook : Kernel::instance().getInitHooks())
        if (hook.name && std::strcmp(hook.name, "FaderCurve") == 0) {
            found = true;
            EXPECT_EQ(hook.priority, 100);
            // Compared by address, so the hook has to be this very function and not a wrapper that
            // does the same.
            EXPECT_EQ(hook.function, &registerFaderCurves);
        }
    EXPECT_TRUE(found);

    ParamCurveRegistry& registry = ParamCurveRegistry::instance();
    // The fixture has registered the curves by now, so the call below is at least the second one.
    const std::int32_t before = registry.count();
    EXPECT_TRUE(registerFaderCurves());
    EXPECT_EQ(registry.count(), before) << "a second start-up adds nothing";
    std::int32_t first = -1;
    for (std::int32_t i = 0; i < registry.count(); ++i)
        if (std::strcmp(registry.getName(i), "fadercurve") == 0) first = i;
    // Stops the test here, because the next lines index from this position.
    ASSERT_GE(first, 0);
    EXPECT_STREQ(registry.getName(first + 1), "fader");
    EXPECT_STREQ(registry.getName(first + 2), "fadergain");
    // Compares each pair once, over the names of the whole registry and not just the fader curves.
    for (std::int32_t i = 0; i < registry.count(); ++i)
        for (std::int32_t j = i + 1; j < registry.count(); ++j)
            EXPECT_STRNE(registry.getName(i), registry.getName(j));
}

TEST_F(FaderCurves, EveryCurveNameMakesACurve) {
    // "linear", "linrev" and "zoom" are not in the table of Interpolators.cpp, while the other
    // names are. The list shows that a curve can be made by the name of an interpolator alone,
    // without a curve creator registered for it.
    const char* const interpolated[] = {"linear",   "linrev",  "zoom",      "skew",      "exp",
                                        "logx",     "normlog", "log",       "freq",      "ratio",
                                        "bilinear", "volume",  "gaterange", "metercurve"};
    for (const char* name : interpolated) {
        auto curve = named(name);
        ASSERT_TRUE(curve) << name;
        EXPECT_STREQ(curve->getName(), name);
        EXPECT_NE(unknown_cast<InterpolatorCurve>(curve.get()), nullptr) << name;
    }
    // Kept out of the list above because these names have creators of their own. The temporary
    // curve lives until the comparison is done, so the name it returns is still valid.
    for (const char* name : {"fader", "fadergain"})
        EXPECT_STREQ(named(name)->getName(), name);
    EXPECT_TRUE(named("fadercurve")) << "a curve of its own, named by nobody";
    EXPECT_FALSE(named("no such curve"));
    EXPECT_FALSE(named(""));
}

} // namespace
} // namespace tz
