// ParamRamp: start delay, constant-speed travel, ends, targets, mirroring and the callback, at given times.
#include "framework/application/parameters/ParamRamp.h"

#include "foundation/testing/ObjectTesting.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/base/testing/TestNames.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace tz {
namespace {

using test::make;

/** A 0..1 parameter at position start, driven by a ramp whose clock starts now. */
class RampFixture : public ::testing::Test {
protected:
    // set() writes the position into the parameter at once and makes the current time the start of
    // the delay. State and direction follow, so a test can also begin in the middle of a ramp.
    void start(double position, std::int32_t state, bool up) {
        ramp.setParameter(parameter.get());
        ramp.set(clock.now(), parameter.get(), position);
        ramp.setState(state);
        ramp.setDirection(up);
    }
    // Each call is one tick. The ramp sees only the time the fake clock reports, so the results do
    // not depend on how fast the test runs.
    void tickAfter(std::int64_t milliseconds) {
        clock.advance(milliseconds);
        ramp.tick(ZorvGetSystemTicks());
    }
    double position() const { return getControlPosition(parameter.get()); }

    // Declared first, so it is built before the parameter and the ramp and outlives both.
    FakeClock clock;
    ObjectRef<FloatParam> parameter = [] {
        auto made = make(new FloatParam("meter"));
        // Narrows the default 0..100 to 0..1, so that value and position are the same number as
        // long as no curve or flag is set.
        made->setMax(Variant(1.0));
        return made;
    }();
    ParamRamp ramp;
};

TEST_F(RampFixture, DefaultsAreTheMeterBallistics) {
    EXPECT_FLOAT_EQ(ramp.getTolerance(), 0.02f);
    EXPECT_EQ(ramp.getMirrorInterval(), 3000);
    // The time for the whole way from 0 to 1, which makes the speed 1 / 500 = 0.002 per
    // millisecond.
    EXPECT_DOUBLE_EQ(ramp.getDuration(), 500.0);
    EXPECT_EQ(ramp.getDelay(), 100);
    EXPECT_EQ(ramp.getState(), ParamRamp::kIdle);
    EXPECT_EQ(ramp.getParameter(), nullptr);
    ramp.tick(clock.now()); // without a parameter: nothing
}

struct RampCase {
    const char* what;
    double start;
    bool up;
    std::vector<std::int64_t> ticks; // milliseconds between ticks, from the moment the ramp was set
    std::int32_t state;
    double position;
};

class RampTiming : public RampFixture, public ::testing::WithParamInterface<RampCase> {};

TEST_P(RampTiming, ReachesThePositionAtTheGivenTimes) {
    const RampCase& c = GetParam();
    start(c.start, c.up ? ParamRamp::kStartUp : ParamRamp::kStartDown, c.up);
    for (std::int64_t step : c.ticks)
        tickAfter(step);
    EXPECT_EQ(ramp.getState(), c.state);
    EXPECT_NEAR(position(), c.position, 1e-4);
}

// The delay must be exceeded: 100 ms still waits, 101 ms starts. The starting tick does not move
// anything, later ones move by 0.002 per millisecond since the last tick, so 250 ms covers 0.5.
// After 494 ms 0.012 is left and the ramp goes on, after 496 ms only 0.008 is left and it snaps to
// the end. With 10 ms ticks the start comes at the 11th, and the other 51 cover 1.02, enough for
// the whole way.
const RampCase kRampCases[] = {
    {"waits while the delay has not passed", 1.0, false, {100}, ParamRamp::kStartDown, 1.0},
    {"starts once the delay passed", 1.0, false, {101}, ParamRamp::kRamping, 1.0},
    {"falls at two thousandths per millisecond", 1.0, false, {101, 250}, ParamRamp::kRamping, 0.5},
    {"is still above the end after 494 ms", 1.0, false, {101, 494}, ParamRamp::kRamping, 0.012},
    {"snaps to 0 after 496 ms", 1.0, false, {101, 496}, ParamRamp::kIdle, 0.0},
    {"reaches 0 by small ticks", 1.0, false, std::vector<std::int64_t>(62, 10), ParamRamp::kIdle, 0.0},
    {"rises and snaps to 1", 0.0, true, {101, 200, 296}, ParamRamp::kIdle, 1.0},
    {"rises from the middle", 0.5, true, {101, 100}, ParamRamp::kRamping, 0.7},
};

INSTANTIATE_TEST_SUITE_P(Table, RampTiming, ::testing::ValuesIn(kRampCases), test::CaseName());

TEST_F(RampFixture, AUserTargetHoldsOnlyAfterAStepLongerThanTheDelay) {
    // Starting in kRamping skips the delay, so the very first tick moves the parameter.
    start(0.0, ParamRamp::kRamping, true);
    ramp.setTarget(0.3);
    // 50 ms at 0.01 per millisecond covers 0.5.
    ramp.setRate(0.01);
    tickAfter(50); // 0.5 is past the target, but the step is short
    EXPECT_EQ(ramp.getState(), ParamRamp::kRamping);
    EXPECT_NEAR(position(), 0.5, 1e-4);
    ramp.setTarget(0.6);
    ramp.setRate(0.001);
    // 0.5 + 150 * 0.001 = 0.65. The position is then put back to the target, 0.6.
    tickAfter(150); // 0.65, past 0.6 after a long step
    EXPECT_EQ(ramp.getState(), ParamRamp::kHeld);
    EXPECT_NEAR(position(), 0.6, 1e-4);

    tickAfter(100); // held: waits for the delay again
    EXPECT_EQ(ramp.getState(), ParamRamp::kHeld);
    tickAfter(1);
    EXPECT_EQ(ramp.getState(), ParamRamp::kRamping) << "then ramps on towards the end";
    // The target and rate set by the user served for one hold only. Leaving it restores the end of
    // travel and the rate derived from the duration.
    EXPECT_DOUBLE_EQ(ramp.getTarget(), 1.0);
    EXPECT_DOUBLE_EQ(ramp.getRate(), 1.0 / 500.0);
}

TEST_F(RampFixture, IdleAndOffRampsDoNothing) {
    for (std::int32_t state : {ParamRamp::kIdle, ParamRamp::kOff}) {
        start(0.4, state, true);
        // Long enough to get past the delay and to the end if either state let the ramp run.
        tickAfter(1000);
        EXPECT_EQ(ramp.getState(), state);
        EXPECT_NEAR(position(), 0.4, 1e-6);
    }
}

TEST_F(RampFixture, MovesTheControlPositionNotTheValue) {
    parameter->setCurve(make(new ConcaveCurve).get());
    start(1.0, ParamRamp::kStartDown, false);
    tickAfter(101);
    tickAfter(250);
    EXPECT_NEAR(position(), 0.5, 1e-4);
    // The ramp covers half the travel in position, and the concave curve turns position 0.5 into
    // the value 0.25.
    EXPECT_NEAR(parameter->getDoubleValue(), 0.25, 1e-4);
}

TEST_F(RampFixture, MirrorsThePositionEveryIntervalWithoutUpdate) {
    auto mirror = make(new FloatParam("mirror"));
    mirror->setMax(Variant(1.0));
    mirror->setFlag(IParameter::kReverse, true); // positions, not values, are mirrored
    ramp.setMirrorParameter(mirror.get());
    start(1.0, ParamRamp::kStartDown, false);
    // Slows the ramp to 1 / 10000 per millisecond, so that it is still under way when the second
    // mirroring falls due. At the default 500 ms it would have ended long before.
    ramp.setDuration(10000.0);

    tickAfter(101); // the first mirror is due at once
    EXPECT_NEAR(getControlPosition(mirror.get()), 1.0, 1e-4);
    EXPECT_EQ(ramp.getLastMirrorTime(), clock.now());
    const std::int64_t mirrored = clock.now();
    tickAfter(1000);
    tickAfter(2000); // exactly the interval: not yet
    // By now the ramp parameter has moved on to 0.7, while the mirror still shows the position
    // copied 3000 ms ago.
    EXPECT_NEAR(getControlPosition(mirror.get()), 1.0, 1e-4);
    tickAfter(1);
    EXPECT_EQ(ramp.getLastMirrorTime(), mirrored + 3001);
    EXPECT_NEAR(getControlPosition(mirror.get()), position(), 1e-4);
    EXPECT_NEAR(position(), 1.0 - 3001.0 / 10000.0, 1e-4);
}

struct Recorder : IParamRampCallback {
    virtual ~Recorder() = default;
    void rampApplied(IParameter* parameter) override { seen.push_back(parameter); }
    std::vector<IParameter*> seen;
};

TEST_F(RampFixture, TheCallbackHearsOfTheRampParameterAfterEveryStep) {
    Recorder recorder;
    auto other = make(new FloatParam("other"));
    // Set before start(), so that the set() call in there is heard too.
    ramp.setCallback(&recorder);
    start(0.0, ParamRamp::kStartUp, true);
    // Writes the position to a parameter other than the ramp's own, which the callback is not
    // told: it still gets the ramp's parameter.
    ramp.set(clock.now(), other.get(), 0.5);
    EXPECT_DOUBLE_EQ(other->getDoubleValue(), 50.0) << "0..100 at position 0.5";
    tickAfter(101);
    tickAfter(10);
    // Four calls: the set() inside start(), the one for the other parameter, and the two ticks.
    // The first tick counts even though it only starts the ramp.
    const std::vector<IParameter*> expected(4, parameter.get());
    EXPECT_EQ(recorder.seen, expected);
    EXPECT_EQ(ramp.getLastTime(), clock.now());
}

} // namespace
} // namespace tz
