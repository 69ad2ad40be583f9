// Curves, the curve registry and the mapping between normalized values and control positions.
#include "framework/application/parameters/ParamCurve.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/storage/values/ValueCurve.h"
#include "foundation/storage/values/testing/ValueRegistriesStarted.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/ParamCurveRegistry.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/testing/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::make;

// Checks curves on three levels: a single curve as a mapping between control position and value,
// the registry that creates curves by name, and the functions that combine a parameter's curve
// with its bipolar and reverse flags. The mappings are table driven, and a table row holds a
// function that makes the curve, so each case works on a curve made for it while it runs. Mappings
// are checked in both directions, since a control must land where it started when its value is
// converted back.
struct CurveCase {
    const char* what;
    ObjectRef<IParamCurve> (*make)();
    double position;
    double value;
};

// Squares the position on the way to a value, so 0.9 gives 0.81, and takes the square root on the
// way back.
ObjectRef<IParamCurve> concave() { return makeRef<ConcaveCurve>(); }
// The mirror image of the concave curve: 1 - (1 - p) squared, so 0.1 gives 1 - 0.81 = 0.19.
ObjectRef<IParamCurve> convex() { return makeRef<ConvexCurve>(); }
// createCurve() hands its caller a reference, which adoptRef takes over without adding another.
// For an unknown name the result is empty, which is why the cases assert the curve before using
// it.
ObjectRef<IParamCurve> named(const char* name) {
    return adoptRef(ParamCurveRegistry::instance().createCurve(name));
}
ObjectRef<IParamCurve> linear() { return named("linear"); }
ObjectRef<IParamCurve> linrev() { return named("linrev"); }

class CurveLaws : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveLaws, MapPositionsToValuesAndBack) {
    const CurveCase& c = GetParam();
    auto curve = c.make();
    ASSERT_TRUE(curve);
    EXPECT_NEAR(curve->fromPosition(c.position), c.value, 1e-6);
    EXPECT_NEAR(curve->toPosition(c.value), c.position, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Table, CurveLaws,
                         ::testing::Values(CurveCase{"concave at 0.5", &concave, 0.5, 0.25},
                                           CurveCase{"concave at 0.9", &concave, 0.9, 0.81},
                                           CurveCase{"concave ends", &concave, 1.0, 1.0},
                                           CurveCase{"convex at 0.5", &convex, 0.5, 0.75},
                                           CurveCase{"convex at 0.1", &convex, 0.1, 0.19},
                                           CurveCase{"convex bottom", &convex, 0.0, 0.0},
                                           CurveCase{"linear interpolator", &linear, 0.3, 0.3},
                                           CurveCase{"linrev interpolator", &linrev, 0.25, 0.75},
                                           CurveCase{"linrev bottom", &linrev, 0.0, 1.0}),
                         test::CaseName());

TEST(ParamCurve, BaseMoveClampsAndInterpolatorsMoveInPlainUnits) {
    // The result is the third argument plus the distance from the first to the second, held within
    // 0..1: 0.4 + (0.5 - 0.2) = 0.7. The next two would be 1.3 and -0.5 and stop at the ends.
    auto curve = make(new ConcaveCurve);
    EXPECT_DOUBLE_EQ(curve->movePosition(0.2, 0.5, 0.4), 0.7);
    EXPECT_DOUBLE_EQ(curve->movePosition(0.2, 0.9, 0.6), 1.0);
    EXPECT_DOUBLE_EQ(curve->movePosition(0.9, 0.1, 0.3), 0.0);
    EXPECT_EQ(curve->getName(), nullptr);

    auto reversed = linrev();
    // plain(p) = 1 - p: plain(0.4) + plain(0.5) - plain(0.2) = 0.6 + 0.5 - 0.8 = 0.3, at position 0.7
    EXPECT_NEAR(reversed->movePosition(0.2, 0.5, 0.4), 0.7, 1e-6);
    EXPECT_STREQ(reversed->getName(), "linrev");
}

TEST(ParamCurve, AnInterpolatorCurveWithoutInterpolatorMapsToZero) {
    auto curve = make(new InterpolatorCurve);
    EXPECT_EQ(curve->fromPosition(0.7), 0.0);
    EXPECT_EQ(curve->toPosition(0.7), 0.0);
    EXPECT_EQ(curve->getName(), nullptr);
    // Without an interpolator the move falls back to the clamped base move: 0.9 + 0.3 - 0.1 = 1.1,
    // cut to 1.0. Working in plain units would fail here, as each position maps to zero.
    EXPECT_DOUBLE_EQ(curve->movePosition(0.1, 0.3, 0.9), 1.0);
}

TEST(ParamCurve, AClonedInterpolatorCurveOwnsItsInterpolatorAndMapsTheSame) {
    // Held as a bare pointer because the test gives up this reference halfway, before it uses the
    // clone again.
    auto* source = new InterpolatorCurve(std::make_unique<ZoomInterpolator>(), "zoom");
    ASSERT_TRUE(source->initInterpolator(0, 10, 4));
    // Taken after initInterpolator(), so the clone can only match it later if it copied these
    // settings too.
    const double position = source->toPosition(0.3);
    auto clone = adoptRef(static_cast<InterpolatorCurve*>(source->clone()));
    ASSERT_TRUE(clone);
    // A shared interpolator would be gone once the source is released below.
    ASSERT_NE(clone->getInterpolator(), source->getInterpolator());
    source->release(); // the clone must not depend on anything of the source
    EXPECT_DOUBLE_EQ(clone->toPosition(0.3), position);
    EXPECT_STREQ(clone->getName(), "zoom");

    auto empty = make(new InterpolatorCurve);
    // There is nothing to initialise, so the call reports false. Cloning still succeeds and yields
    // a curve that is just as empty.
    EXPECT_FALSE(empty->initInterpolator(0, 1, 0.5f));
    auto emptyClone = adoptRef(static_cast<InterpolatorCurve*>(empty->clone()));
    ASSERT_TRUE(emptyClone);
    EXPECT_EQ(emptyClone->getInterpolator(), nullptr);
}

// ---- registry --------------------------------------------------------------------------------------------

IParamCurve* makeConcave() { return new ConcaveCurve; }
// Differs from makeConcave in what it gives at position 0.5, 0.75 against 0.25, which shows below
// which registration answered.
IParamCurve* makeConvex() { return new ConvexCurve; }

TEST(ParamCurveRegistry, EntriesComeFirstThenTheNamedInterpolators) {
    // A registry of its own, so the entries added here do not shadow the interpolators that other
    // tests get from the shared instance.
    ParamCurveRegistry registry;
    EXPECT_EQ(adoptRef(registry.createCurve("")).get(), nullptr) << "empty name, no entry";
    EXPECT_EQ(adoptRef(registry.createCurve(nullptr)).get(), nullptr);
    EXPECT_EQ(adoptRef(registry.createCurve("no such curve")).get(), nullptr);
    // Refused registrations leave no entry behind, so they do not show up in the count of 3
    // further down.
    EXPECT_FALSE(registry.registerCurve(nullptr, &makeConcave));
    EXPECT_FALSE(registry.registerCurve("x", nullptr));

    // Nothing is registered yet, so this curve can only come from the named interpolators.
    auto zoom = adoptRef(registry.createCurve("zoom"));
    ASSERT_TRUE(zoom);
    EXPECT_STREQ(zoom->getName(), "zoom");
    EXPECT_EQ(adoptRef(registry.createCurve("Zoom")).get(), nullptr) << "names are case-sensitive";

    ASSERT_TRUE(registry.registerCurve("linrev", &makeConcave));
    // A second entry under a name already in use is accepted and counted, though createCurve()
    // does not reach it.
    ASSERT_TRUE(registry.registerCurve("linrev", &makeConvex));
    auto shadowed = adoptRef(registry.createCurve("linrev"));
    EXPECT_EQ(shadowed->getName(), nullptr) << "the entry, not the interpolator";
    EXPECT_DOUBLE_EQ(shadowed->fromPosition(0.5), 0.25) << "the first registration wins";

    ASSERT_TRUE(registry.registerCurve("", &makeConvex));
    auto unnamed = adoptRef(registry.createCurve(""));
    ASSERT_TRUE(unnamed) << "entries are searched before the empty-name test";
    EXPECT_DOUBLE_EQ(unnamed->fromPosition(0.5), 0.75);

    // Two entries named "linrev" and one with the empty name. Indices run from 0 to 2, and those
    // on either side give a null name.
    EXPECT_EQ(registry.count(), 3);
    EXPECT_STREQ(registry.getName(0), "linrev");
    EXPECT_EQ(registry.getName(3), nullptr);
    EXPECT_EQ(registry.getName(-1), nullptr);
}

TEST(ParamCurveRegistry, KeepsItsOwnCopyOfNames) {
    ParamCurveRegistry registry;
    std::string name = "temporary";
    for (int i = 0; i < 12; ++i) // past a few growth steps
        ASSERT_TRUE(registry.registerCurve((name + std::to_string(i)).c_str(), &makeConcave));
    name.assign(name.size(), 'x');
    // The string passed at registration was a temporary that died with its statement, so a
    // registry that kept only the pointer would now read freed memory. Looking up "temporary0" as
    // well shows that growing kept the earliest entry.
    EXPECT_STREQ(registry.getName(11), "temporary11");
    EXPECT_TRUE(adoptRef(registry.createCurve("temporary0")));
    EXPECT_EQ(registry.count(), 12);
}

TEST(ParamCurveRegistry, ScriptSetCurveTakesTheRegistryCurveAndKeepsTheOnlyReference) {
    auto parameter = make(new Parameter("p"));
    Variant result;
    auto message = make(new Message("setCurve", Variant("linrev")));
    ASSERT_TRUE(parameter->invokeMethod(result, *message));
    ASSERT_NE(parameter->getCurve(), nullptr);
    EXPECT_STREQ(parameter->getCurve()->getName(), "linrev");
    // The parameter takes its own reference to the curve, so the one from createCurve() has to be
    // dropped after the handover. A count of 2 would mean that it leaked.
    EXPECT_EQ(test::countOf(parameter->getCurve()), 1);

    auto unknown = make(new Message("setCurve", Variant("nothing of that name")));
    // Returns true because the method was recognised, even though no curve of that name exists.
    ASSERT_TRUE(parameter->invokeMethod(result, *unknown));
    EXPECT_EQ(parameter->getCurve(), nullptr) << "an unknown name removes the curve";

    auto bare = make(new Message("setCurve"));
    // Without an argument the message still counts as handled. The failure shows only in the
    // result, an integer zero.
    ASSERT_TRUE(parameter->invokeMethod(result, *bare));
    EXPECT_TRUE(result.isInt());
    EXPECT_FALSE(result.asBool());
}

// ---- control positions -----------------------------------------------------------------------------------

struct PositionCase {
    const char* what;
    // A combination of IParameter bits. Zero sets none of them.
    std::uint32_t flags;
    ObjectRef<IParamCurve> (*curve)();
    double normalized;
    double position;
};

ObjectRef<IParamCurve> none() { return {}; }

class ControlPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ControlPosition, MapsValuesToKnownPositions) {
    const PositionCase& c = GetParam();
    auto parameter = make(new FloatParam("f"));
    parameter->setFlag(c.flags, true);
    // The temporary reference ends with this statement, so the parameter must keep one of its own.
    // For none() the pointer is null and the parameter has no curve.
    parameter->setCurve(c.curve().get());
    EXPECT_NEAR(toControlPosition(parameter.get(), c.normalized), c.position, 1e-4);
    EXPECT_NEAR(fromControlPosition(parameter.get(), c.position), c.normalized, 1e-4);
}

// With kBipolar the curve works on the distance from the centre, scaled to 0..1. For concave at
// 0.75 the distance is 0.5, its root 0.707107, half of that 0.353553, hence 0.5 + 0.353553 =
// 0.853553, and 0.146447 on the other side. Reversal comes after the curve: convex takes 0.75 to 1
// - 0.5 = 0.5, and 1 - 0.5 is again 0.5. Reversing first would give about 0.134.
INSTANTIATE_TEST_SUITE_P(
    Table, ControlPosition,
    ::testing::Values(
        PositionCase{"plain", 0, &none, 0.3, 0.3},
        PositionCase{"reverse", IParameter::kReverse, &none, 0.75, 0.25},
        PositionCase{"bipolar concave above the centre", IParameter::kBipolar, &concave, 0.75, 0.853553},
        PositionCase{"bipolar concave below the centre", IParameter::kBipolar, &concave, 0.25, 0.146447},
        PositionCase{"bipolar concave centre", IParameter::kBipolar, &concave, 0.5, 0.5},
        PositionCase{"bipolar reverse concave", IParameter::kBipolar | IParameter::kReverse, &concave, 0.75,
                     0.146447},
        PositionCase{"bipolar reverse centre", IParameter::kBipolar | IParameter::kReverse, &convex, 0.5,
                     0.5},
        PositionCase{"concave", 0, &concave, 0.25, 0.5},
        PositionCase{"reverse convex", IParameter::kReverse, &convex, 0.75, 0.5},
        PositionCase{"bipolar plain", IParameter::kBipolar, &none, 0.8, 0.8}),
    test::CaseName());

struct RoundTripCase {
    // An owning string, because the name is put together at run time from the flag set and the
    // curve.
    std::string what;
    std::uint32_t flags;
    ObjectRef<IParamCurve> (*curve)();
};

// Pairs four flag sets with four curves and leaves out two pairs, which makes 16 - 2 = 14 cases.
std::vector<RoundTripCase> everyFlagAndCurve() {
    const struct {
        const char* name;
        std::uint32_t flags;
    } flagSets[] = {{"plain", 0},
                    {"bipolar", IParameter::kBipolar},
                    {"reverse", IParameter::kReverse},
                    {"bipolar reverse", IParameter::kBipolar | IParameter::kReverse}};
    const struct {
        const char* name;
        ObjectRef<IParamCurve> (*curve)();
    } curves[] = {{"no curve", &none}, {"concave", &concave}, {"convex", &convex}, {"linrev", &linrev}};
    std::vector<RoundTripCase> cases;
    for (const auto& f : flagSets)
        for (const auto& c : curves) {
            // A bipolar curve works on the distance from the centre and must keep 0 at 0, or the side is
            // lost; "linrev" does not, so it is only paired with the unipolar flags.
            if ((f.flags & IParameter::kBipolar) && c.curve == &linrev) continue;
            cases.push_back({std::string(f.name) + " " + c.name, f.flags, c.curve});
        }
    return cases;
}

class ControlPositionRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ControlPositionRoundTrip, FromPositionUndoesToPosition) {
    auto parameter = make(new FloatParam("f"));
    parameter->setFlag(GetParam().flags, true);
    parameter->setCurve(GetParam().curve().get());
    // Steps of 0.05 that hit both ends exactly and, at step 10, the centre, where a bipolar
    // mapping changes sides.
    for (int step = 0; step <= 20; ++step) {
        const double v = step / 20.0;
        const double position = toControlPosition(parameter.get(), v);
        EXPECT_NEAR(fromControlPosition(parameter.get(), position), v, 1e-5) << "value " << v;
        EXPECT_GE(position, -1e-6);
        EXPECT_LE(position, 1.0 + 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ControlPositionRoundTrip, ::testing::ValuesIn(everyFlagAndCurve()),
                         test::CaseName());

TEST(ControlPosition, FollowsTheParameterAndNeedsOne) {
    auto parameter = make(new FloatParam("f"));
    parameter->setMax(Variant(10.0));
    parameter->setValue(Variant(2.5), false);
    parameter->setCurve(concave().get());
    // 2.5 in a range of 0..10 is 0.25 normalized, and the concave curve puts its root, 0.5, on the
    // control.
    EXPECT_NEAR(getControlPosition(parameter.get()), 0.5, 1e-6);
    EXPECT_EQ(getControlPosition(nullptr), 0.0);
    // With no parameter there is neither curve nor flag to apply, so both conversions return their
    // input unchanged.
    EXPECT_EQ(toControlPosition(nullptr, 0.3), 0.3);
    EXPECT_EQ(fromControlPosition(nullptr, 0.3), 0.3);
    EXPECT_NEAR(toControlPosition(parameter.get(), 1.44), 1.2, 1e-9) << "values outside 0..1 are not clamped";
}

} // namespace
} // namespace tz
