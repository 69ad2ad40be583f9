// Integer, floating-point and scroll parameters: bounding, ranges, normalizing, stepping and text.
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;
using test::RecordingController;
using test::ScopedObserver;
using Events = std::vector<std::string>;

// Counts over everything the observer has gathered since it was made, so the result is a running
// total. Tests compare it with the sum so far, not with what the last call caused.
std::int64_t changes(ScopedObserver& observer) {
    return std::count(observer.messages().begin(), observer.messages().end(), std::string("changed"));
}

/** Who hears a float parameter's changes in a case of a table: a recording controller (connected or not,
    told or not) and an observer, the parameter always signalling or not. */
struct Listeners {
    // heardBy is made by its member initializer before this body runs, so it can be connected
    // here. The observer is attached last, so nothing the connecting and flag setting may signal
    // is counted.
    Listeners(FloatParam& parameter, bool controller, bool notifyController, bool observed,
              bool signalAlways) {
        if (controller) parameter.connect(heardBy.get(), 1);
        parameter.setFlag(IParameter::kNotifyController, notifyController);
        parameter.setFlag(IParameter::kSignalAlways, signalAlways);
        if (observed) observer.emplace(parameter.asUnknown());
    }
    ObjectRef<RecordingController> heardBy = make(new RecordingController);
    // Stays empty when the case has no observer. Heard::changed then keeps its 0.
    std::optional<ScopedObserver> observer;
};

/** What the listeners heard, and what a run of changes left and answered. */
struct Heard {
    Events controllerEvents;
    std::int64_t changed = 0;
    std::vector<double> values;
    std::vector<bool> answers;
    std::vector<float> normalized;

    // Takes a copy of what was heard, so the record outlives the listeners. Call it after the last
    // change of a run, because later events are not added.
    void takeFrom(Listeners& listeners) {
        if (listeners.observer) changed = changes(*listeners.observer);
        controllerEvents = listeners.heardBy->events;
    }
};

class NumericParamTest : public ::testing::Test {
protected:
    // The same reset runs before and after each test of this fixture and of the suites derived
    // from it, so a test neither inherits nor leaves behind the state it resets.
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override { ZorvResetSignalHandler(); }
    // GoogleTest builds a new fixture for each test, so events starts empty and a test may compare
    // the whole list.
    ObjectRef<RecordingController> controller = make(new RecordingController);
};

// ---- IntParam --------------------------------------------------------------------------------------------

struct IntBoundCase {
    const char* what;
    std::int32_t minimum;
    std::int32_t maximum;
    // The Variant's own type matters: integers, doubles and strings reach the bound by different
    // conversions.
    Variant input;
    std::int32_t stored;
};

class IntBounding : public NumericParamTest, public ::testing::WithParamInterface<IntBoundCase> {};

// The maximum is applied first and the minimum last. With 50 to 10 and input 20, the maximum cuts
// 20 to 10, then the minimum lifts it to 50. Swapping the two steps would give 10.
TEST_P(IntBounding, TruncatesThenClampsWithTheMinimumWinning) {
    const IntBoundCase& c = GetParam();
    auto parameter = make(new IntParam("i"));
    parameter->setMax(Variant(c.maximum));
    parameter->setMin(Variant(c.minimum));
    // boundValue answers without a write, and setValue must then store the same number, so both
    // are checked against one expectation.
    EXPECT_EQ(parameter->boundValue(c.input).asInt(), c.stored);
    parameter->setValue(c.input, false);
    EXPECT_EQ(parameter->getIntValue(), c.stored);
    // The stored type stays integer even when the input was a double or a string.
    EXPECT_TRUE(parameter->getValue().isInt());
}

// Inputs are picked so that a wrong conversion shows. Minus 3.7 gives minus 3, where flooring
// would give minus 4. 1 << 40 cut to its low 32 bits would be 0, not 100. The string "7" lies
// inside 5 to 10, so a result of 5 proves it was taken as 0 and then lifted. Minus 1e300 does not
// fit an integer, so it has to be bounded before it is converted.
const IntBoundCase kIntBoundCases[] = {
    {"150 in 0 to 100 is 100", 0, 100, Variant(150), 100},
    {"7.9 is 7", 0, 100, Variant(7.9), 7},
    {"minus 3.2 is 0", 0, 100, Variant(-3.2), 0},
    {"minus 3.7 in minus 10 to 10 is minus 3", -10, 10, Variant(-3.7), -3},
    {"a minimum above the maximum wins", 50, 10, Variant(20), 50},
    {"a string counts as 0", 5, 10, Variant("7"), 5},
    {"beyond 32 bits is held to the maximum", 0, 100, Variant(std::int64_t{1} << 40), 100},
    {"a huge double is held to the minimum", -5, 5, Variant(-1e300), -5},
};

INSTANTIATE_TEST_SUITE_P(Table, IntBounding, ::testing::ValuesIn(kIntBoundCases), test::CaseName());

struct IntNormalizeCase {
    const char* what;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t value;
    float normalized;
};

class IntNormalize : public NumericParamTest, public ::testing::WithParamInterface<IntNormalizeCase> {};

// The result is (value - minimum) / (maximum - minimum) with no limit at either end: 20 in 0 to 10
// gives 2.0 and minus 5 gives minus 0.5. FloatParam differs here, as it clamps to 0 to 1.
TEST_P(IntNormalize, IsNotClamped) {
    const IntNormalizeCase& c = GetParam();
    auto parameter = make(new IntParam("i"));
    parameter->setMax(Variant(c.maximum));
    parameter->setMin(Variant(c.minimum));
    EXPECT_FLOAT_EQ(parameter->normalize(Variant(c.value)), c.normalized);
}

// In the empty range 4 to 4 the division would be 5 / 0, so 0 is answered instead. In minus 10 to
// 10 the value 0 is 10 / 20, which is 0.5.
INSTANTIATE_TEST_SUITE_P(Table, IntNormalize,
                         ::testing::Values(IntNormalizeCase{"inside", 0, 10, 5, 0.5f},
                                           IntNormalizeCase{"above the range", 0, 10, 20, 2.0f},
                                           IntNormalizeCase{"below the range", 0, 10, -5, -0.5f},
                                           IntNormalizeCase{"empty range", 4, 4, 9, 0.0f},
                                           IntNormalizeCase{"offset range", -10, 10, 0, 0.5f}),
                         test::CaseName());

struct IntDenormalizeCase {
    const char* what;
    std::int32_t minimum;
    std::int32_t maximum;
    float x;
    std::int32_t value;
};

class IntDenormalize : public NumericParamTest, public ::testing::WithParamInterface<IntDenormalizeCase> {};

TEST_P(IntDenormalize, RoundsHalfUpInSinglePrecision) {
    const IntDenormalizeCase& c = GetParam();
    auto parameter = make(new IntParam("i"));
    parameter->setMax(Variant(c.maximum));
    parameter->setMin(Variant(c.minimum));
    EXPECT_EQ(parameter->denormalize(c.x).asInt(), c.value);
}

// A float has 24 significant bits, so 16777217 becomes 16777216 as soon as the range enters the
// arithmetic. The 1e30 row exceeds 32 bits and must be held before the conversion to integer. The
// NaN row uses a minimum of 3, so its result cannot be mistaken for a plain 0.
INSTANTIATE_TEST_SUITE_P(
    Table, IntDenormalize,
    ::testing::Values(IntDenormalizeCase{"half of 0 to 3 is 2", 0, 3, 0.5f, 2},
                      IntDenormalizeCase{"half of 0 to 2 is 1", 0, 2, 0.5f, 1},
                      IntDenormalizeCase{"quarter of minus 5 to 5 is minus 2", -5, 5, 0.25f, -2},
                      IntDenormalizeCase{"the top of 2 to the 24 plus 1 loses the last step", 0, 16777217,
                                         1.0f, 16777216},
                      IntDenormalizeCase{"beyond the range is not clamped", 0, 10, 2.0f, 20},
                      IntDenormalizeCase{"an empty range gives the minimum", 7, 7, 0.9f, 7},
                      IntDenormalizeCase{"an enormous position is held to 32 bits", 0, 10, 1e30f, 2147483647},
                      IntDenormalizeCase{"a position that is no number gives the minimum", 3, 10, NAN, 3}),
    test::CaseName());

// One parameter goes through the whole sequence, so each count and value builds on the steps
// before it. A range setter announces once per call that changes something, whether or not the
// value has to move as well.
TEST_F(NumericParamTest, IntRangeSettersBoundTheValueOrAnnounce) {
    auto parameter = make(new IntParam("i"));
    parameter->connect(controller.get(), 1);
    parameter->setValue(Variant(5), false);
    // Attached after the first setValue, so that change is not in the counts.
    ScopedObserver observer(parameter->asUnknown());

    parameter->setMin(Variant(3));
    EXPECT_EQ(parameter->getIntValue(), 5);
    EXPECT_EQ(changes(observer), 1) << "a minimum below the value only announces";

    // 10.9 is truncated to 10 before it is stored. The value 5 now lies below the minimum and is
    // lifted by setValue, whose signal serves for the range change too.
    parameter->setMin(Variant(10.9));
    EXPECT_EQ(parameter->getIntMin(), 10);
    EXPECT_EQ(parameter->getIntValue(), 10);
    EXPECT_EQ(changes(observer), 2) << "once, through setValue";

    parameter->setMin(Variant(10));
    EXPECT_EQ(changes(observer), 2) << "the same minimum does nothing";

    parameter->setMax(Variant(50));
    EXPECT_EQ(changes(observer), 3);
    // This write is the fourth signal, so the setMax after it accounts for only one of the five.
    parameter->setValue(Variant(40), false);
    parameter->setMax(Variant(20));
    EXPECT_EQ(parameter->getIntValue(), 20);
    EXPECT_EQ(changes(observer), 5) << "the value change and the maximum's, once";

    // The value goes from 20 to 10: the maximum would cut it to 5, then the minimum lifts it back
    // to 10.
    parameter->setMax(Variant(5)); // below the minimum: kept as given
    EXPECT_EQ(parameter->getIntMax(), 5);
    EXPECT_EQ(parameter->getIntMin(), 10);
    EXPECT_EQ(parameter->getIntValue(), 10) << "the minimum wins";
    EXPECT_TRUE(controller->events.empty()) << "range setters never update";
}

// Covers the members that behave differently from the value itself: the default is truncated like
// a value but is stored without a signal, and setPrecision answers whether anything changed.
TEST_F(NumericParamTest, IntDefaultPrecisionAndStepping) {
    auto parameter = make(new IntParam("i"));
    parameter->connect(controller.get(), 1);
    ScopedObserver observer(parameter->asUnknown());
    parameter->setDefault(Variant(12.8));
    EXPECT_EQ(parameter->getDefault().asInt(), 12);
    EXPECT_EQ(changes(observer), 0);
    EXPECT_EQ(parameter->getPrecision(), 100);
    EXPECT_FALSE(parameter->setPrecision(100));
    EXPECT_TRUE(parameter->setPrecision(1));

    parameter->setMax(Variant(1));
    // In 0 to 1 the four steps go 0 to 1, held at 1, back to 0, held at 0. A step held at an end
    // sends no update, hence two events for four calls.
    parameter->increment();
    parameter->increment();
    parameter->decrement();
    parameter->decrement();
    EXPECT_EQ(controller->events, (Events{"update 1", "update 0"}));
    // The range 0 to 0 has no width, yet the precision must not drop to 0.
    parameter->setMax(Variant(0));
    EXPECT_EQ(parameter->getPrecision(), 1) << "at least 1";
}

TEST_F(NumericParamTest, IntTextRoundTrips) {
    auto parameter = make(new IntParam("i"));
    String text;
    parameter->fromString(String("42"), false);
    EXPECT_EQ(parameter->getIntValue(), 42);
    parameter->getString(text);
    EXPECT_EQ(text.toUTF8(), "42");
    parameter->fromString(String("many"), false);
    EXPECT_EQ(parameter->getIntValue(), 42) << "a failed parse leaves the value";
    // Text that parses is still bounded. 400 is cut to 100, the maximum a new parameter starts
    // with.
    parameter->fromString(String("400"), false);
    EXPECT_EQ(parameter->getIntValue(), 100);

    // assignValue reads the number out of a string, whereas setValue counts a string as 0.
    parameter->assignValue(Variant("17"), false);
    EXPECT_EQ(parameter->getIntValue(), 17);

    // The temporary reference ends with this statement while the formatter is used below, so the
    // parameter has to hold a reference of its own.
    parameter->setFormatter(make(new test::PrefixFormatter("%", true)).get());
    parameter->toString(text, Variant(25));
    EXPECT_EQ(text.toUTF8(), "%0.25") << "a normalizing formatter gets normalize of the value";
    // The way back runs through denormalize: 0.5 of 0 to 100 is 50.
    parameter->fromString(String("%0.5"), false);
    EXPECT_EQ(parameter->getIntValue(), 50);
}

// ---- FloatParam ------------------------------------------------------------------------------------------

struct FloatBoundCase {
    const char* what;
    double minimum;
    double maximum;
    Variant input;
    double stored;
};

class FloatBounding : public NumericParamTest, public ::testing::WithParamInterface<FloatBoundCase> {};

// Each row is written along two paths, setValue with a Variant and changeDouble with a bare
// double, on separate parameters. Both must apply the same bounds.
TEST_P(FloatBounding, ClampsDoubles) {
    const FloatBoundCase& c = GetParam();
    auto parameter = make(new FloatParam("f"));
    parameter->setMax(Variant(c.maximum));
    parameter->setMin(Variant(c.minimum));
    parameter->setValue(c.input, false);
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), c.stored);
    // An integer input such as minus 7 must still be stored as a floating-point value.
    EXPECT_TRUE(parameter->getValue().isFloat());
    auto direct = make(new FloatParam("g")); // the write without a Variant keeps the same bounds
    direct->setMax(Variant(c.maximum));
    direct->setMin(Variant(c.minimum));
    direct->changeDouble(c.input.asDouble());
    EXPECT_DOUBLE_EQ(direct->getDoubleValue(), c.stored);
}

// NaN compares false with everything, so it passes through a bound that only tests for less or
// greater; the 2 to 3 range shows it ends on the minimum and not on 0. The string row uses minus 1
// to 1, so the 0 it gives is not a limit of the range.
const FloatBoundCase kFloatBoundCases[] = {
    {"inside", 0, 1, Variant(0.25), 0.25},
    {"above", 0, 1, Variant(1.5), 1.0},
    {"below", -1, 1, Variant(-7), -1.0},
    {"a minimum above the maximum wins", 5, 1, Variant(3.0), 5.0},
    {"not a number is the minimum", 2, 3, Variant(std::nan("")), 2.0},
    {"a string counts as 0", -1, 1, Variant("0.5"), 0.0},
};

INSTANTIATE_TEST_SUITE_P(Table, FloatBounding, ::testing::ValuesIn(kFloatBoundCases), test::CaseName());

// Only the reading direction is clamped. normalize holds 20 in 0 to 10 at 1, while denormalize
// follows the line past the end, so 2.0 gives 20. Whoever stores that result has to bound it.
TEST_F(NumericParamTest, FloatNormalizeIsClampedAndDenormalizeLinear) {
    auto parameter = make(new FloatParam("f"));
    parameter->setMax(Variant(10.0));
    EXPECT_FLOAT_EQ(parameter->normalize(Variant(20.0)), 1.0f);
    EXPECT_FLOAT_EQ(parameter->normalize(Variant(-20.0)), 0.0f);
    EXPECT_FLOAT_EQ(parameter->normalize(Variant(2.5)), 0.25f);
    EXPECT_DOUBLE_EQ(parameter->denormalize(0.5f).asDouble(), 5.0);
    EXPECT_DOUBLE_EQ(parameter->denormalize(2.0f).asDouble(), 20.0) << "not clamped";
    // The range is now 10 to 10. Unlike IntParam, which answers the minimum for an empty range,
    // denormalize gives 0 here, a value outside the range.
    parameter->setMin(Variant(10.0));
    EXPECT_FLOAT_EQ(parameter->normalize(Variant(10.0)), 0.0f);
    EXPECT_DOUBLE_EQ(parameter->denormalize(0.5f).asDouble(), 0.0) << "an empty range gives 0";
}

TEST_F(NumericParamTest, FloatPrecisionRefusesOnlyZero) {
    auto parameter = make(new FloatParam("f"));
    ScopedObserver observer(parameter->asUnknown());
    EXPECT_EQ(parameter->getPrecision(), 100);
    // A refused 0 leaves the earlier precision of 100 in force, and neither this call nor the
    // accepted one after it signals a change.
    EXPECT_FALSE(parameter->setPrecision(0));
    EXPECT_EQ(parameter->getPrecision(), 100);
    EXPECT_TRUE(parameter->setPrecision(7));
    EXPECT_EQ(parameter->getPrecision(), 7);
    EXPECT_EQ(changes(observer), 0);
}

/** Floors every value to a multiple of 0.02, so one step of 0.01 can come back where it started. */
class SnappingCurve : public ParamCurve {
public:
    // From 0.50, one step to 0.51 gives 25.5, floored to 25, which is 0.50 again. A second step to
    // 0.52 gives 26 and so 0.52. The added 1e-9 keeps a product that rounding leaves just under a
    // whole number from falling a full step lower.
    double fromPosition(double position) const override { return std::floor(position * 50.0 + 1e-9) / 50.0; }
    // Hands the value back unchanged, so the two directions are not inverses. That is what lets a
    // step vanish.
    double toPosition(double normalized) const override { return normalized; }
};

struct NumericStepCase {
    const char* what;
    std::uint32_t flags;
    bool snapping;
    float startNormalized;
    int direction;
    double expectedValue; // range 0..100
    // How many events the controller gets from the one step: 0 when the step is stopped at an end.
    std::int32_t updates;
};

class FloatStepping : public NumericParamTest, public ::testing::WithParamInterface<NumericStepCase> {};

// A new parameter has the range 0 to 100 and a precision of 100, so one step is 0.01 in position
// and 1.0 in value.
TEST_P(FloatStepping, MovesOnTheGridOfControlPositions) {
    const NumericStepCase& c = GetParam();
    auto parameter = make(new FloatParam("f"));
    parameter->connect(controller.get(), 1);
    parameter->setFlag(c.flags, true);
    if (c.snapping) parameter->setCurve(make(new SnappingCurve).get());
    // Set without update, so the events counted below come from the step alone.
    parameter->setNormalized(c.startNormalized, false);
    if (c.direction > 0)
        parameter->increment();
    else
        parameter->decrement();
    // The tolerance covers start positions given as floats: 0.503f, for one, is not exactly 0.503.
    EXPECT_NEAR(parameter->getDoubleValue(), c.expectedValue, 1e-4);
    EXPECT_EQ(static_cast<std::int32_t>(controller->events.size()), c.updates);
}

// With kReverse the control position is one minus the normalized value. Value 0 therefore sits at
// position 1, and a step up from there wraps to position 0, which is value 100. The 0.503 row ends
// on 51, not 51.3, because steps land on multiples of 0.01. In the last row the second try brings
// 52, still with a single update.
const NumericStepCase kStepCases[] = {
    {"up from the middle", 0, false, 0.5f, 1, 51.0, 1},
    {"down from the middle", 0, false, 0.5f, -1, 49.0, 1},
    {"up at the top without wrap does nothing", 0, false, 1.0f, 1, 100.0, 0},
    {"up at the top with wrap jumps to the bottom", IParameter::kWrapAround, false, 1.0f, 1, 0.0, 1},
    {"down at the bottom with wrap jumps to the top", IParameter::kWrapAround, false, 0.0f, -1, 100.0, 1},
    {"down at the bottom without wrap does nothing", 0, false, 0.0f, -1, 0.0, 0},
    {"reversed up moves the value down", IParameter::kReverse, false, 0.5f, 1, 49.0, 1},
    {"reversed at value 0 up wraps to value 100", IParameter::kReverse | IParameter::kWrapAround, false, 0.0f,
     1, 100.0, 1},
    {"off the grid snaps to it", 0, false, 0.503f, 1, 51.0, 1},
    {"a step the curve takes back is tried twice", 0, true, 0.5f, 1, 52.0, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, FloatStepping, ::testing::ValuesIn(kStepCases), test::CaseName());

TEST_F(NumericParamTest, FloatTextUsesTwoDecimalsAndReadsNumbersBack) {
    auto parameter = make(new FloatParam("f"));
    // Filled beforehand to show that toString replaces the text instead of adding to it.
    String text("stale");
    parameter->toString(text, Variant(1.23456));
    EXPECT_EQ(text.toUTF8(), "1.23");
    parameter->toString(text, Variant(5));
    EXPECT_EQ(text.toUTF8(), "5") << "other values by their own text form";
    parameter->fromString(String("12.5"), false);
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), 12.5);
    parameter->getString(text);
    EXPECT_EQ(text.toUTF8(), "12.50");
    // Text that does not parse leaves the value at 12.5.
    parameter->fromString(String("loud"), false);
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), 12.5);

    parameter->assignValue(Variant("33.25"), false);
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), 33.25);
    // This formatter does not normalize, so the 7 it reads is the value itself and not a position
    // to be denormalized.
    parameter->setFormatter(make(new test::PrefixFormatter("dB ", false)).get());
    parameter->assignValue(Variant("dB 7"), false);
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), 7.0) << "text that is no number goes through the formatter";
}

// With kUpdateBefore a real change updates twice: once while the old value 0 is still stored, once
// after 10 is. Repeating 10 does nothing.
TEST_F(NumericParamTest, FloatValueRulesFollowTheBaseFrame) {
    auto parameter = make(new FloatParam("f"));
    parameter->connect(controller.get(), 1);
    parameter->setFlag(IParameter::kUpdateBefore, true);
    ScopedObserver observer(parameter->asUnknown());
    parameter->setValue(Variant(10.0), true);
    parameter->setValue(Variant(10.0), true);
    EXPECT_EQ(controller->events, (Events{"update 0", "update 10"}));
    EXPECT_EQ(changes(observer), 1);
    // With kSignalAlways an unchanged value is announced and updated again, but only once. The
    // early update belongs to real changes.
    parameter->setFlag(IParameter::kSignalAlways, true);
    parameter->setValue(Variant(10.0), true);
    EXPECT_EQ(controller->events, (Events{"update 0", "update 10", "update 10"}));
    EXPECT_EQ(changes(observer), 2);
}

// The answer of changeDouble tells whether the stored value differs afterwards, so it depends on
// the bounded number. 1e9 is stored as 100 the first time and changes nothing the second time.
TEST_F(NumericParamTest, AChangeWithoutAVariantAnnouncesAsSetValueDoesWithoutUpdate) {
    auto parameter = make(new FloatParam("f"));
    parameter->connect(controller.get(), 1);
    parameter->setFlag(IParameter::kUpdateBefore, true);
    ScopedObserver observer(parameter->asUnknown());
    EXPECT_TRUE(parameter->changeDouble(10.0));
    EXPECT_FALSE(parameter->changeDouble(10.0));
    EXPECT_TRUE(parameter->changeDouble(1e9));
    EXPECT_FALSE(parameter->changeDouble(1e9)) << "bounded to 100 again";
    EXPECT_TRUE(parameter->changeDouble(-1.0));
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), 0.0);
    EXPECT_EQ(changes(observer), 3);
    EXPECT_TRUE(controller->events.empty()) << "no update, early or late";
    parameter->setFlag(IParameter::kSignalAlways, true);
    // The value is 0 already, so the answer is false, yet kSignalAlways still sends the signal. A
    // caller cannot take the answer as proof that nobody was told.
    EXPECT_FALSE(parameter->changeDouble(0.0));
    EXPECT_EQ(changes(observer), 4);
}

/** Who may hear a float parameter's change: the inline change for the exact class runs changeDouble's
    bound and announcement, so each of these hears from it exactly what changeDouble tells them. */
struct ExactChangeCase {
    const char* what;
    bool controller;
    bool notifyController;
    bool observer;
    bool signalAlways;
};

class ExactChange : public NumericParamTest, public ::testing::WithParamInterface<ExactChangeCase> {
protected:
    // Makes a new parameter and new listeners on each call, so two runs start from the same state
    // and their records can be compared directly. The change is a template argument, which lets
    // one body drive both calls.
    template <class Change>
    Heard run(Change change) {
        const ExactChangeCase& c = GetParam();
        auto parameter = make(new FloatParam("f"));
        // Declared after the parameter and so destroyed before it, which means the observer goes
        // while the parameter is still there.
        Listeners listeners(*parameter, c.controller, c.notifyController, c.observer, c.signalAlways);
        Heard heard;
        // Runs through a change, a repeat, an overshoot and its repeat, an undershoot, NaN and a
        // plain value. NaN comes when the value is already 0, the minimum, so it moves nothing.
        for (double value : {10.0, 10.0, 1e9, 1e9, -1.0, std::numeric_limits<double>::quiet_NaN(), 55.5}) {
            heard.answers.push_back(change(*parameter, value));
            heard.values.push_back(parameter->getDoubleValue());
        }
        heard.takeFrom(listeners);
        return heard;
    }
};

TEST_P(ExactChange, HeardAsChangeDoubleIsHeard) {
    const Heard viaChange = run([](FloatParam& p, double v) { return p.changeDouble(v); });
    const Heard viaExact = run([](FloatParam& p, double v) { return p.changeExactDouble(v); });
    EXPECT_EQ(viaExact.answers, viaChange.answers);
    EXPECT_EQ(viaExact.values, viaChange.values);
    EXPECT_EQ(viaExact.controllerEvents, viaChange.controllerEvents);
    EXPECT_EQ(viaExact.changed, viaChange.changed);
    // Comparing the two runs would also pass if both were wrong in the same way, so the values are
    // checked against fixed numbers too.
    EXPECT_EQ(viaExact.values, (std::vector<double>{10, 10, 100, 100, 0, 0, 55.5}));
    // Two empty records compare equal. This check and the next make sure that a listener who
    // should hear something did.
    if (GetParam().observer) {
        EXPECT_GT(viaExact.changed, 0);
    }
    if (GetParam().controller && GetParam().notifyController) {
        EXPECT_FALSE(viaExact.controllerEvents.empty());
    }
}

// The rows vary who is connected, who asked to be told and whether unchanged values are signalled.
// When nobody listens, only the answers and the stored values are left to compare.
const ExactChangeCase kExactChangeCases[] = {
    {"nobody listens", false, false, false, false},
    {"a controller not asked to be told", true, false, false, false},
    {"a controller asked to be told", true, true, false, false},
    {"an observer", false, false, true, false},
    {"an observer and a told controller", true, true, true, false},
    {"an observer of a parameter that always signals", false, false, true, true},
    {"a told controller of a parameter that always signals", true, true, false, true},
};

INSTANTIATE_TEST_SUITE_P(Table, ExactChange, ::testing::ValuesIn(kExactChangeCases), test::CaseName());

// A FloatParam sets and reads its normalized value on a road of its own; a subclass that changes nothing
// takes the general one (setValue of denormalize, normalize of getValue). Both must end alike.
class PlainFloatSubclass : public FloatParam {
public:
    using FloatParam::FloatParam;
};

struct FloatNormalizedCase {
    const char* what;
    double min;
    double max;
    double start;
    bool controller;
    bool observer;
    bool signalAlways;
    std::uint32_t flags = 0;        // more flags of the parameter (when its controller is told early)
    bool takesAnnouncement = false; // the controller takes "changed" as paramAnnounced
};

class NormalizedRoad : public NumericParamTest, public ::testing::WithParamInterface<FloatNormalizedCase> {
protected:
    // Range, start value and extra flags are set before the listeners come, so the record holds
    // only what setNormalized causes.
    Heard run(FloatParam& parameter) {
        const FloatNormalizedCase& c = GetParam();
        parameter.setRange(c.min, c.max);
        parameter.setValue(Variant(c.start), false);
        if (c.flags) parameter.setFlag(c.flags, true);
        // The controller column is passed twice: a controller that is connected here is also asked
        // to be told.
        Listeners listeners(parameter, c.controller, c.controller, c.observer, c.signalAlways);
        listeners.heardBy->takesAnnouncements = c.takesAnnouncement;
        Heard heard;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Each value set twice, without and with update, then the other way round (a change with update).
        for (bool updateFirst : {false, true}) {
            // 1.5 and minus 0.5 lie outside the normalized range and NaN is no position at all.
            // The repeated 0.25 and the final 0.7 are ordinary values around them.
            for (float x : {0.25f, 0.25f, 0.0f, 1.0f, 1.5f, -0.5f, nan, 0.7f}) {
                for (bool update : {updateFirst, !updateFirst}) {
                    parameter.setNormalized(x, update);
                    // Read back after every call, not only at the end, so a difference that a
                    // later value would cover up still shows. That makes 32 readings: two passes
                    // of eight values, each set twice.
                    heard.values.push_back(parameter.getDoubleValue());
                    heard.normalized.push_back(parameter.getNormalized());
                }
            }
        }
        heard.takeFrom(listeners);
        return heard;
    }
};

// The parameters differ only in their class, which decides the road taken. Values are compared
// exactly, without tolerance, so both roads have to round alike; a change of precision or order in
// one of them needs the same in the other.
TEST_P(NormalizedRoad, EndsAsTheGeneralRoad) {
    auto exact = make(new FloatParam("f"));
    auto general = make(new PlainFloatSubclass("f"));
    const Heard viaExact = run(*exact);
    const Heard viaGeneral = run(*general);
    EXPECT_EQ(viaExact.values, viaGeneral.values);
    // NaN is unequal to itself, so this also fails if getNormalized ever answers NaN, even when
    // both roads do.
    EXPECT_EQ(viaExact.normalized, viaGeneral.normalized);
    EXPECT_EQ(viaExact.controllerEvents, viaGeneral.controllerEvents);
    EXPECT_EQ(viaExact.changed, viaGeneral.changed);
    // An empty range holds its one value: nothing changes then to be heard of.
    if (GetParam().controller && GetParam().max > GetParam().min) {
        EXPECT_FALSE(viaExact.controllerEvents.empty());
    }
    if (GetParam().takesAnnouncement) {
        const Events& events = viaExact.controllerEvents;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // Whatever follows "announced changed" in the event is ignored.
        EXPECT_TRUE(std::any_of(events.begin(), events.end(),
                                [](const std::string& e) { return e.rfind("announced changed", 0) == 0; }));
        EXPECT_EQ(std::count(events.begin(), events.end(), std::string("notify changed")), 0)
            << "an announcement taken is no message";
    }
}

// The ranges exercise different arithmetic. In minus 60 to 6 a position of 0.25 is minus 60 +
// 16.5, so minus 43.5. In 1 to 1.0001 single precision, with steps of about 1.2e-7 near 1, would
// give visibly different values. In 5 to 5 denormalize gives 0 and only the bound brings it back
// to 5.
const FloatNormalizedCase kFloatNormalizedCases[] = {
    {"percent", 0, 100, 10, false, false, false},
    {"decibels with a told controller", -60, 6, 0, true, false, false},
    {"decibels with an observer", -60, 6, -60, false, true, false},
    {"an empty range", 5, 5, 5, true, true, false},
    {"an empty range that always signals", 5, 5, 5, true, true, true},
    {"a tiny range that always signals", 1, 1.0001, 1, true, true, true},
    {"a controller told before and after", -60, 6, 0, true, true, false, IParameter::kUpdateBefore},
    {"a controller told before outside an edit", -60, 6, 0, true, false, false,
     IParameter::kUpdateBeforeIdle},
    {"a controller told before, not during an edit", -60, 6, 0, true, false, false,
     IParameter::kUpdateBeforeIdle | IParameter::kEditing},
    {"a controller that takes the announcement", 0, 100, 10, true, true, false, 0, true},
    {"a controller told before that takes the announcement", 0, 100, 10, true, false, true,
     IParameter::kUpdateBefore, true},
};

INSTANTIATE_TEST_SUITE_P(Table, NormalizedRoad, ::testing::ValuesIn(kFloatNormalizedCases), test::CaseName());

// A subclass with a curve of its own keeps it when set and read normalized.
TEST_F(NumericParamTest, ASubclassNormalizesItsOwnWay) {
    class SquaredParam : public FloatParam {
    public:
        using FloatParam::FloatParam;
        float normalize(const Variant& value) const override {
            // The qualified call goes to the base version and so does not come back here. The base
            // clamps to 0 to 1, which keeps a negative number out of the square root.
            const float linear = FloatParam::normalize(value);
            return std::sqrt(linear);
        }
        Variant denormalize(float x) const override { return FloatParam::denormalize(x * x); }
    };
    auto parameter = make(new SquaredParam("s"));
    parameter->setRange(0, 100);
    // 0.5 squared is 0.25, which is 25 in 0 to 100. The way back takes 64 to 0.64 and its root,
    // 0.8.
    parameter->setNormalized(0.5f, false);
    EXPECT_DOUBLE_EQ(parameter->getDoubleValue(), 25.0);
    parameter->setValue(Variant(64.0), false);
    EXPECT_FLOAT_EQ(parameter->getNormalized(), 0.8f);
}

// ---- ScrollParam -----------------------------------------------------------------------------------------

struct ScrollStepCase {
    const char* what;
    std::int32_t maximum;
    float pageSize;
    std::int32_t step;
};

class ScrollStep : public NumericParamTest, public ::testing::WithParamInterface<ScrollStepCase> {};

TEST_P(ScrollStep, IsATwelfthOfAPageAtLeastOne) {
    const ScrollStepCase& c = GetParam();
    auto scroll = make(new ScrollParam("s"));
    scroll->setRange(c.maximum, c.pageSize);
    EXPECT_EQ(scroll->getStep(), c.step);
    // Starts in the middle so that a step either way stays inside the range, and stepping back
    // must return exactly to the start.
    scroll->setValue(Variant(c.maximum / 2), false);
    scroll->increment();
    EXPECT_EQ(scroll->getIntValue(), c.maximum / 2 + c.step);
    scroll->decrement();
    EXPECT_EQ(scroll->getIntValue(), c.maximum / 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ScrollStep,
                         ::testing::Values(ScrollStepCase{"quarter pages of 1000", 1000, 0.25f, 20},
                                           ScrollStepCase{"tiny pages", 1000, 0.001f, 1},
                                           ScrollStepCase{"no page", 1000, 0.0f, 1},
                                           ScrollStepCase{"half pages of 120", 120, 0.5f, 5},
                                           ScrollStepCase{"whole page of 12000", 12000, 1.0f, 1000}),
                         test::CaseName());

TEST_F(NumericParamTest, AnEnormousPageStepsToTheEnds) {
    auto scroll = make(new ScrollParam("s"));
    // A twelfth of such a page is far beyond 32 bits, so the step is held to the largest integer.
    // 500 plus that step no longer fits in 32 bits, so the sum has to be formed or bounded without
    // overflowing before it is cut to 1000.
    scroll->setRange(1000, 1e30f);
    EXPECT_EQ(scroll->getStep(), 2147483647);
    scroll->setValue(Variant(500), false);
    scroll->increment();
    EXPECT_EQ(scroll->getIntValue(), 1000);
    scroll->decrement();
    EXPECT_EQ(scroll->getIntValue(), 0);
}

// The step is 20, so 990 would reach 1010 and 10 would reach minus 10. Both are cut to the end of
// the range, and both still update because the value moved. The setValue calls pass false and add
// no events.
TEST_F(NumericParamTest, ScrollSteppingStopsAtTheEndsAndUpdates) {
    auto scroll = make(new ScrollParam("s"));
    scroll->connect(controller.get(), 1);
    scroll->setRange(1000, 0.25f);
    scroll->setValue(Variant(990), false);
    scroll->increment();
    EXPECT_EQ(scroll->getIntValue(), 1000);
    scroll->setValue(Variant(10), false);
    scroll->decrement();
    EXPECT_EQ(scroll->getIntValue(), 0);
    EXPECT_EQ(controller->events, (Events{"update 1000", "update 0"}));
}

struct PagesCase {
    const char* what;
    float pageSize;
    double numPages;
};

class ScrollPages : public NumericParamTest, public ::testing::WithParamInterface<PagesCase> {};

// The page count is 1 / page size, rounded, and 1 when there is no page size. It comes back as a
// floating-point Variant although it is a whole number.
TEST_P(ScrollPages, NumPagesRoundsHalvesAwayFromZero) {
    auto scroll = make(new ScrollParam("s"));
    scroll->setPageSize(GetParam().pageSize);
    Variant pages;
    ASSERT_TRUE(scroll->getProperty(pages, "numPages"));
    EXPECT_TRUE(pages.isFloat());
    EXPECT_DOUBLE_EQ(pages.asDouble(), GetParam().numPages);
}

// The 0.4 row depends on single precision. The float lies slightly above 0.4, so dividing in
// double gives about 2.49999996, which rounds to 2, while the float quotient is exactly 2.5 and
// rounds to 3.
INSTANTIATE_TEST_SUITE_P(Table, ScrollPages,
                         ::testing::Values(PagesCase{"no page is one", 0.0f, 1.0},
                                           PagesCase{"0.3 is 3", 0.3f, 3.0},
                                           PagesCase{"0.25 is 4", 0.25f, 4.0},
                                           PagesCase{"0.4 is 3", 0.4f, 3.0}, PagesCase{"0.6 is 2", 0.6f, 2.0},
                                           PagesCase{"2 is 1", 2.0f, 1.0}),
                         test::CaseName());

TEST_F(NumericParamTest, ScrollCurrentPageAndScriptFace) {
    auto scroll = make(new ScrollParam("s"));
    Variant page;
    ASSERT_TRUE(scroll->getProperty(page, "currentPage"));
    // Without a page size there is nothing to divide by, so the page is 0.
    EXPECT_EQ(page.asInt(), 0) << "no page size";
    scroll->setRange(1000, 0.25f);
    scroll->setValue(Variant(620), false);
    ASSERT_TRUE(scroll->getProperty(page, "currentPage"));
    EXPECT_TRUE(page.isInt());
    EXPECT_EQ(page.asInt(), 2) << "0.62 / 0.25 truncated";
    // numPages is worked out from the page size and cannot be written; the refusal is the answer
    // false.
    EXPECT_FALSE(scroll->setProperty("numPages", Variant(3)));
    ASSERT_TRUE(scroll->getProperty(page, "value"));
    EXPECT_EQ(page.asInt(), 620) << "the parameter's own properties stay";
}

// setRange replaces minimum, maximum and page size together. The minimum goes back to 0, the value
// 80 is cut to 50, and all of it is told in a single signal.
TEST_F(NumericParamTest, ScrollSetRangeCutsTheValueSilentlyAndAnnouncesTheRange) {
    auto scroll = make(new ScrollParam("s"));
    scroll->connect(controller.get(), 1);
    scroll->setMin(Variant(10));
    scroll->setValue(Variant(80), false);
    ScopedObserver observer(scroll->asUnknown());

    scroll->setRange(50, 0.5f);
    EXPECT_EQ(scroll->getIntValue(), 50);
    EXPECT_EQ(scroll->getIntMin(), 0);
    EXPECT_EQ(scroll->getIntMax(), 50);
    EXPECT_FLOAT_EQ(scroll->getPageSize(), 0.5f);
    EXPECT_EQ(changes(observer), 1) << "the range change only";

    scroll->setRange(50, 0.5f);
    EXPECT_EQ(changes(observer), 1) << "nothing differs";
    // Through setRange a page size alone is announced only when it crosses 1, whereas setPageSize
    // announces a move from 0.5 to 0.25 as well.
    scroll->setRange(50, 0.75f);
    EXPECT_FLOAT_EQ(scroll->getPageSize(), 0.75f);
    EXPECT_EQ(changes(observer), 1) << "a page size that stays below 1 is stored silently";
    // At 1 or more everything fits on one page, so canScroll turns false. That is why this change
    // is worth a signal.
    scroll->setRange(50, 1.5f);
    EXPECT_EQ(changes(observer), 2) << "crossing 1 announces";
    EXPECT_FALSE(scroll->canScroll());
    EXPECT_TRUE(controller->events.empty());
}

struct PageSizeCase {
    const char* what;
    float before;
    float after;
    std::int32_t announcements;
    bool canScroll;
};

class ScrollPageSize : public NumericParamTest, public ::testing::WithParamInterface<PageSizeCase> {};

// Setting the same size is silent, and so is moving between two sizes above 1, since scrolling is
// impossible before and after.
TEST_P(ScrollPageSize, IsAnnouncedUnlessItStaysAboveOne) {
    const PageSizeCase& c = GetParam();
    auto scroll = make(new ScrollParam("s"));
    scroll->setPageSize(c.before);
    ScopedObserver observer(scroll->asUnknown());
    scroll->setPageSize(c.after);
    EXPECT_FLOAT_EQ(scroll->getPageSize(), c.after);
    EXPECT_EQ(changes(observer), c.announcements);
    EXPECT_EQ(scroll->canScroll(), c.canScroll);
}

// canScroll needs a size above 0 and below 1: both 0.0 and exactly 1.0 answer false, and reaching
// either from 0.5 is announced.
INSTANTIATE_TEST_SUITE_P(Table, ScrollPageSize,
                         ::testing::Values(PageSizeCase{"same size", 0.5f, 0.5f, 0, true},
                                           PageSizeCase{"below one", 0.5f, 0.25f, 1, true},
                                           PageSizeCase{"both above one", 2.0f, 3.0f, 0, false},
                                           PageSizeCase{"down across one", 2.0f, 0.5f, 1, true},
                                           PageSizeCase{"exactly one", 0.5f, 1.0f, 1, false},
                                           PageSizeCase{"zero", 0.5f, 0.0f, 1, false}),
                         test::CaseName());

// A float parameter's range lives in its shared decoration; setting both ends at once must leave it as
// setMin then setMax would, value included.
TEST(FloatParamRange, BothEndsAtOnceEndAsEachInTurn) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value, min, max;
    };
    // The start value is bounded by 0 to 100 first, so 150 is already 100 when the range grows to
    // 200 and stays there. For 50 in minus 20 to minus 10 the value ends at minus 10. For 7 to 3
    // the minimum wins and the value is 7.
    for (const Case& c :
         {Case{0, -60, 6}, Case{0, 10, 20}, Case{50, -20, -10}, Case{5, 7, 3}, Case{150, 0, 200},
          Case{-5, 0, 100}, Case{3, nan, 6}, Case{3, 0, nan}, Case{0, -0.0, 100}}) {
        auto inTurn = make(new FloatParam(MutableCString("p")));
        auto atOnce = make(new FloatParam(MutableCString("p")));
        for (FloatParam* parameter : {inTurn.get(), atOnce.get()})
            parameter->setValue(Variant(c.value), false);
        inTurn->setMin(Variant(c.min));
        inTurn->setMax(Variant(c.max));
        atOnce->setRange(c.min, c.max);
        const std::string label =
            std::to_string(c.value) + " " + std::to_string(c.min) + " " + std::to_string(c.max);
        // Minus 0.0 equals 0.0 in a comparison, so only the sign bit shows whether both ways kept
        // the same zero.
        EXPECT_EQ(std::signbit(atOnce->getDoubleMin()), std::signbit(inTurn->getDoubleMin())) << label;
        EXPECT_EQ(std::isnan(atOnce->getDoubleMin()), std::isnan(inTurn->getDoubleMin())) << label;
        EXPECT_EQ(std::isnan(atOnce->getDoubleMax()), std::isnan(inTurn->getDoubleMax())) << label;
        // NaN never equals NaN, so an end given as NaN is covered by the isnan checks above and
        // left out of this one.
        if (!std::isnan(c.min)) {
            EXPECT_EQ(atOnce->getDoubleMin(), inTurn->getDoubleMin()) << label;
        }
        if (!std::isnan(c.max)) {
            EXPECT_EQ(atOnce->getDoubleMax(), inTurn->getDoubleMax()) << label;
        }
        // The value is compared in every case, including those with a NaN end, so it must itself
        // stay a number.
        EXPECT_EQ(atOnce->getDoubleValue(), inTurn->getDoubleValue()) << label;
    }
}

} // namespace
} // namespace tz
