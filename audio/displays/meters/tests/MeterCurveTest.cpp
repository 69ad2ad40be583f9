// The meter curve's positions and marks over the model's range, and the hold formatter's texts.
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "audio/displays/meters/MeterValueFormatter.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

// Checks how a meter curve turns linear values into scale positions and back, which tick marks it
// lists, and what text the formatter prints. The curve is reached through a MeterDisplayModel and
// works from that model's flags and range, so the tests configure the model before they ask the
// curve. Tick mode 1 gives whole decibels, 2 the fine list and 3 the coarse one. The table covers
// regular indexes; the single tests after it cover indexes and ranges outside the usual bounds,
// NaN and an empty range.
std::string text(const String& string) { return string.toUTF8(); }

struct TickCase {
    const char* name;
    std::int32_t flags;
    float minimum;
    float maximum;
    std::int32_t mode;
    std::vector<float> custom;
    std::vector<std::string> labels;
    // Candidates below the minimum count too. From -40 to 0 the fine candidates are -60, -48, -36,
    // -24, -12, -9, -6, -3, 0, so the zero is candidate 8 although it is label 6.
    std::int32_t unityIndex; ///< the candidate index isUnityTick answers for; -1 none
};

class MeterTicks : public ::testing::TestWithParam<TickCase> {};

TEST_P(MeterTicks, ListValuesLabelsAndUnity) {
    const TickCase& c = GetParam();
    MeterDisplayModel model;
    model.setFlags(c.flags);
    model.setRange(c.minimum, c.maximum);
    // Runs for an empty list as well, which leaves the standard lists in force.
    model.getCurve().setCustomTicks(c.custom);
    MeterCurve& curve = model.getCurve();

    ASSERT_EQ(curve.countTicks(c.mode), static_cast<std::int32_t>(c.labels.size()));
    // Starting below zero lets a first mark at position 0 pass the order check.
    double previous = -1;
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
        double position = -1;
        String label;
        ASSERT_TRUE(curve.getTick(position, &label, c.mode, static_cast<std::int32_t>(i))) << i;
        EXPECT_EQ(text(label), c.labels[i]) << i;
        EXPECT_GE(position, previous) << i;
        EXPECT_LE(position, 1.0);
        previous = position;
    }
    // Goes far past the longest label list, eleven marks, so indexes without a mark must answer
    // false as well.
    for (std::int32_t i = 0; i < 30; ++i)
        EXPECT_EQ(curve.isUnityTick(c.mode, i), i == c.unityIndex) << i;
}

const std::int32_t kExt = MeterDisplayModel::kExtendedScale;
const std::int32_t kMax = MeterDisplayModel::kMaxTick;

// Custom ticks win over the extended set, and the extended set is the same in modes 2 and 3.
// kMaxTick adds the maximum to the coarse list, which would end at 0, but not to the fine list,
// which already has a 6. From -3.4 to 2.5 the whole decibels run from -3 to 2, so both ends stay
// inside the range.
INSTANTIATE_TEST_SUITE_P(
    Sets, MeterTicks,
    ::testing::Values(
        TickCase{"ExtendedOverTheFullTable",
                 kExt,
                 -144,
                 10,
                 2,
                 {},
                 {"-72", "-48", "-36", "-24", "-12", "-6", "0", "6", "10"},
                 6},
        TickCase{"ExtendedCoarseIsTheSameSet",
                 kExt,
                 -144,
                 10,
                 3,
                 {},
                 {"-72", "-48", "-36", "-24", "-12", "-6", "0", "6", "10"},
                 6},
        TickCase{"FineUpToSix",
                 0,
                 -60,
                 6,
                 2,
                 {},
                 {"-60", "-48", "-36", "-24", "-12", "-9", "-6", "-3", "0", "3", "6"},
                 8},
        TickCase{"CoarseUpToSix", 0, -60, 6, 3, {}, {"-60", "-48", "-36", "-24", "-12", "0"}, 5},
        TickCase{"CoarseWithMaxTick", kMax, -60, 6, 3, {}, {"-60", "-48", "-36", "-24", "-12", "0", "6"}, 5},
        TickCase{"FineMaxTickNotRepeated",
                 kMax,
                 -60,
                 6,
                 2,
                 {},
                 {"-60", "-48", "-36", "-24", "-12", "-9", "-6", "-3", "0", "3", "6"},
                 8},
        TickCase{"FineFromMinusForty", 0, -40, 0, 2, {}, {"-36", "-24", "-12", "-9", "-6", "-3", "0"}, 8},
        TickCase{"CustomBeforeExtended", kExt, -144, 10, 2, {-20, 0, 5}, {"-20", "0", "5"}, 1},
        TickCase{"WholeDecibels", 0, -3.4f, 2.5f, 1, {}, {"-3", "-2", "-1", "0", "1", "2"}, 3},
        TickCase{"OtherModesHaveNone", 0, -60, 6, 4, {}, {}, -1}),
    test::CaseName());

TEST(MeterCurveTicks, IndexPastTheListTakesTheLastCandidate) {
    MeterDisplayModel model;
    model.setRange(-60, 30); // every fine value fits: nothing above the maximum ends the walk
    double position = -1;
    String label;
    ASSERT_TRUE(model.getCurve().getTick(position, &label, 2, 40));
    EXPECT_EQ(text(label), "24");
    // Below the range, a candidate above the maximum ends the walk without a mark.
    model.setRange(-60, 6);
    // The coarse marks up to 6 have the indexes 0 to 5, so index 6 asks for a candidate beyond the
    // maximum; a negative index has no candidate in this mode.
    EXPECT_FALSE(model.getCurve().getTick(position, &label, 3, 6));
    EXPECT_FALSE(model.getCurve().getTick(position, &label, 3, -1));
}

TEST(MeterCurveTicks, EveryDecibelNamesAnyIndexFromTheNearestMinimum) {
    MeterDisplayModel model;
    model.setRange(-3.4f, 2.5f); // six marks, -3 to 2
    const MeterCurve& curve = model.getCurve();
    struct Case {
        std::int32_t index;
        const char* label;
        double position; // -1: inside the scale
    };
    // The label is -3 plus the index: 6 gives 3, 40 gives 37, -30 gives -33. The index is not
    // limited to the six marks, but the position is: values above 2.5 land on 1 and values below
    // -3.4 on 0.
    const Case cases[] = {{0, "-3", -1}, {6, "3", 1.0}, {40, "37", 1.0}, {-1, "-4", 0.0}, {-30, "-33", 0.0}};
    for (const Case& c : cases) {
        double position = -1;
        String label;
        ASSERT_TRUE(curve.getTick(position, &label, 1, c.index)) << c.index;
        EXPECT_EQ(text(label), c.label) << c.index;
        if (c.position >= 0)
            EXPECT_EQ(position, c.position) << c.index;
        else
            EXPECT_GT(position, 0.0) << c.index;
    }
}

TEST(MeterCurveTicks, EveryDecibelCountsARangeWiderThan32Bits) {
    MeterDisplayModel model;
    model.setRange(-3e9f, 3e9f); // its ends lie more than 2^31 decibels apart
    // Six billion marks do not fit the return type, so the count stops at the largest 32-bit value
    // instead of wrapping.
    EXPECT_EQ(model.getCurve().countTicks(1), std::numeric_limits<std::int32_t>::max());
    model.setRange(3e9f, 3e9f);
    double position = -1;
    String label;
    // The start is already above the 32-bit range and the index adds 2147483647 to it, so the sum
    // needs a wider type. Only success is checked, not the label.
    EXPECT_TRUE(model.getCurve().getTick(position, &label, 1, std::numeric_limits<std::int32_t>::max()));
}

TEST(MeterCurveTicks, UnityCountsCandidatesBelowTheMinimum) {
    MeterDisplayModel model;
    model.setRange(-40, 6);
    // Coarse: -60, -48, -36, -24, -12, 0: the zero is candidate 5 though only four marks lie below it.
    EXPECT_TRUE(model.getCurve().isUnityTick(3, 5));
    // Counting just the marks inside the range, -36, -24, -12, 0, would put the zero at 3; among
    // the candidates 3 is -24.
    EXPECT_FALSE(model.getCurve().isUnityTick(3, 3));
}

TEST(MeterCurvePositions, ExtendedScaleMeetsTheTablePoints) {
    MeterDisplayModel model;
    model.setFlags(MeterDisplayModel::kExtendedScale);
    model.setRange(-144, 10);
    const MeterCurve& curve = model.getCurve();
    EXPECT_EQ(curve.toPosition(0), 0.0);
    const struct {
        float decibels;
        float position;
    } points[] = {{-144, 0}, {-60, 0.04f}, {-40, 0.16f}, {-10, 0.52f}, {10, 1}};
    for (const auto& p : points) {
        // The curve takes the share of the range, not decibels. For -60 that is 84 / 154, about
        // 0.545, which the extended table squeezes to position 0.04.
        const float linear = (p.decibels + 144.0f) / 154.0f;
        EXPECT_NEAR(curve.toPosition(linear), p.position, 1e-6) << p.decibels;
        EXPECT_NEAR(curve.fromPosition(p.position), linear, 1e-6) << p.decibels;
    }
}

TEST(MeterCurvePositions, InverseWithinSinglePrecisionInEveryBranch) {
    // A square curve with its exact inverse: 0.5 becomes -60 + 0.25 * 66 = -43.5, and the root of
    // 16.5 / 66 is 0.5 again. It calculates in float, hence the tolerance of the comparison below.
    struct Interp : ValueInterpolator {
        Interp() { init(-60, 6, 1); }
        float denormalize(float n) const override { return minimum + n * n * (maximum - minimum); }
        float normalize(float v) const override { return std::sqrt((v - minimum) / (maximum - minimum)); }
        std::unique_ptr<ValueInterpolator> copy() const override { return std::make_unique<Interp>(*this); }
    };
    // Branch 0 takes the extended table, 1 the interpolator and 2 the plain curve with neither.
    for (int branch = 0; branch < 3; ++branch) {
        MeterDisplayModel model;
        if (branch == 0) model.setFlags(MeterDisplayModel::kExtendedScale);
        if (branch == 1) model.getCurve().setInterpolator(std::make_unique<Interp>());
        for (int i = 0; i <= 100; ++i) {
            const double linear = i / 100.0;
            const double position = model.getCurve().toPosition(linear);
            EXPECT_GE(position, 0.0);
            EXPECT_LE(position, 1.0);
            EXPECT_NEAR(model.getCurve().fromPosition(position), linear, 2e-6) << branch << " " << i;
        }
    }
}

TEST(MeterCurvePositions, EmptyRangeAndNaNStayInside) {
    MeterDisplayModel model;
    // A range of zero width, where a division by the range would have no usable result.
    model.setRange(-10, -10);
    model.setFlags(MeterDisplayModel::kExtendedScale);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double position = model.getCurve().toPosition(nan);
    // NaN fails both comparisons, so the pair also proves that the result is a number.
    EXPECT_GE(position, 0.0);
    EXPECT_LE(position, 1.0);
    EXPECT_EQ(model.getCurve().fromPosition(0.5), 0.0);
}

TEST(MeterValueFormatterPrint, DecimalsByValueAndInfinityAtTheFloor) {
    MeterValueFormatter formatter;
    formatter.setFloor(-60);
    const struct {
        double value;
        // Two decimals below 10 in size, one from 10 on and none at 100, as the -120 further down
        // shows. A value at or below the floor prints as minus infinity, and so does NaN.
        const char* text;
    } cases[] = {{-6, "-6.00"},
                 {3.456, "3.46"},
                 {-9.99, "-9.99"},
                 {-10, "-10.0"},
                 {-24, "-24.0"},
                 {-59.9, "-59.9"},
                 {-60, "-\xE2\x88\x9E"},
                 {-100, "-\xE2\x88\x9E"},
                 {0, "0.00"},
                 {std::nan(""), "-\xE2\x88\x9E"}};
    for (const auto& c : cases) {
        String out;
        EXPECT_TRUE(formatter.print(out, Variant(c.value)));
        EXPECT_EQ(text(out), c.text) << c.value;
    }
    // With the floor still at -60, the -120 would print as minus infinity.
    formatter.setFloor(-144);
    String out;
    formatter.print(out, Variant(-120.0));
    EXPECT_EQ(text(out), "-120");
    // A fixed number of decimals replaces the choice by size: -6 now prints with one decimal
    // instead of two.
    formatter.setDecimals(1);
    formatter.print(out, Variant(-6.0));
    EXPECT_EQ(text(out), "-6.0");
    Variant scanned;
    // The formatter only prints; reading a text back is refused even for a plain number.
    EXPECT_FALSE(formatter.scan(scanned, String("-6")));
}

} // namespace
} // namespace tz
