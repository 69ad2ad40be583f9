/*
 * Checks when an idle timer runs, when it leaves the GUI's idle list and what starting it again
 * changes. A fake clock supplies the time, so nothing waits: a test starts a TimerProbe, moves the
 * clock and calls gui.runPass(), and a due timer logs its tick in onTimer. The tests then compare
 * the logged ticks and the number of entries in the idle list. The clock has to be set before the
 * pass, because the pass decides by the clock's current time whether a timer is due.
 */
#include "framework/application/components/IdleClient.h"
#include "foundation/objects/core/Object.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace tz {
namespace {

/** A timer that logs the tick of each run (from the clock's start) and then runs a reaction. */
class TimerProbe : public IdleClientObject<Object> {
public:
    explicit TimerProbe(FakeClock& clock) : clock(clock) {}

    std::vector<std::int64_t> runs;
    std::function<void()> reaction;

protected:
    void onTimer() override {
        runs.push_back(clock.now() - FakeClock::kStart);
        // The reaction comes last because it may release the timer's last reference; touching a
        // member after it would read freed memory.
        if (reaction) reaction();
    }

private:
    FakeClock& clock;
};

class IdleTimer : public test::GUITest {
protected:
    // The probe holds a reference to the fixture's clock, so it must not outlive the test that
    // made it.
    ObjectRef<TimerProbe> probe() { return test::make(new TimerProbe(clock)); }

    /** One pass of the run loop at tick `at` after the clock's start. */
    void passAt(std::int64_t at) {
        clock.set(FakeClock::kStart + at);
        gui.runPass();
    }

    FakeClock clock;
};

// ---- runs under idle passes ----------------------------------------------------------------------------

struct TimerCase {
    const char* what;
    bool once;
    std::int64_t period;
    std::vector<std::int64_t> passes; // ticks of the idle passes, from the start
    std::vector<std::int64_t> runs;   // ticks at which onTimer ran
    bool registeredAfter;
};

void PrintTo(const TimerCase& c, std::ostream* out) { *out << c.what; }

// In the first row the timer starts at 0 with period 500 and is due at 500. The pass at 520 runs
// it and sets the next due time to 1020, not 1000, so the pass at 1000 does nothing. After 1020 it
// is due at 1520; the late pass at 1700 runs it once and moves the due time to 2200, so 2100 is
// too early. A pass exactly at the due time counts, as 300 shows for the one shot.
const TimerCase kTimerCases[] = {
    {"repeating timer runs from its own run, late runs not made up",
     false,
     500,
     {480, 520, 1000, 1020, 1700, 2100, 2200},
     {520, 1020, 1700, 2200},
     true},
    {"period zero runs on every pass", false, 0, {20, 40, 60}, {20, 40, 60}, true},
    {"one shot runs once when due", true, 300, {100, 280, 300, 400, 900}, {300}, false},
    {"one shot of period zero runs at the first pass", true, 0, {20, 40, 60}, {20}, false},
};

class IdleTimerRuns : public IdleTimer, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(IdleTimerRuns, RunWhenDueAndLeaveTheListAfterAOneShot) {
    const TimerCase& c = GetParam();
    auto timer = probe();
    if (c.once)
        timer->startOnce(c.period);
    else
        timer->start(c.period);
    EXPECT_EQ(timer->isRepeating(), !c.once);
    // The timer joins the idle list in start or startOnce itself, before any pass has run.
    EXPECT_EQ(gui.countIdleTasks(), 1);
    for (std::int64_t at : c.passes)
        passAt(at);
    EXPECT_EQ(timer->runs, c.runs);
    EXPECT_EQ(timer->isRegistered(), c.registeredAfter);
    EXPECT_EQ(gui.countIdleTasks(), c.registeredAfter ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Timers, IdleTimerRuns, ::testing::ValuesIn(kTimerCases), test::CaseName());

// ---- starting ------------------------------------------------------------------------------------------

TEST_F(IdleTimer, StartKeepsRepeatingAndCountsTheDueTimeFromNow) {
    auto timer = probe();
    clock.set(FakeClock::kStart + 1000);
    timer->start(500);
    EXPECT_TRUE(timer->isRepeating());
    EXPECT_EQ(timer->getNextDue(), FakeClock::kStart + 1500);
    timer->start(0);
    EXPECT_EQ(timer->getNextDue(), 0) << "no due time with a period of 0";
}

TEST_F(IdleTimer, StartingAgainOnlyResetsPeriodDueTimeAndRepeating) {
    auto timer = probe();
    timer->startOnce(500);
    passAt(300);
    timer->start(100); // at 300: due at 400, repeating from now on
    EXPECT_EQ(gui.countIdleTasks(), 1) << "still one entry in the list";
    // 380 is before the due time of 400. The run at 400 makes the timer due at 500, which the pass
    // at 520 meets.
    for (std::int64_t at : {380, 400, 520})
        passAt(at);
    EXPECT_EQ(timer->runs, (std::vector<std::int64_t>{400, 520}));
    EXPECT_TRUE(timer->isRegistered()) << "a repeating start turns the one shot off";
}

TEST_F(IdleTimer, AOneShotCanBeStartedAgainAfterItsRun) {
    auto timer = probe();
    timer->startOnce(0);
    passAt(20);
    EXPECT_FALSE(timer->isRegistered());
    timer->startOnce(50);
    // Restarted at 20 with period 50, the timer is due at 70: 40 is too early, 80 runs it, and by
    // 120 it has left the list again.
    for (std::int64_t at : {40, 80, 120})
        passAt(at);
    EXPECT_EQ(timer->runs, (std::vector<std::int64_t>{20, 80}));
}

TEST_F(IdleTimer, StopLeavesTheListUntilTheNextStart) {
    auto timer = probe();
    timer->start(0);
    passAt(20);
    timer->stop();
    EXPECT_FALSE(timer->isRegistered());
    EXPECT_EQ(gui.countIdleTasks(), 0);
    passAt(40);
    EXPECT_EQ(timer->runs, (std::vector<std::int64_t>{20}));
}

// ---- leaving the list ----------------------------------------------------------------------------------

TEST_F(IdleTimer, DestructionLeavesTheIdleList) {
    auto other = probe();
    other->start(0);
    {
        auto timer = probe();
        timer->start(100);
        EXPECT_EQ(gui.countIdleTasks(), 2);
    }
    EXPECT_EQ(gui.countIdleTasks(), 1);
    passAt(20);
    EXPECT_EQ(other->runs.size(), 1u) << "the remaining task still runs";
}

TEST_F(IdleTimer, ATimerNeverStartedLeavesTheListAlone) {
    auto other = probe();
    other->start(0);
    { auto timer = probe(); }
    EXPECT_EQ(gui.countIdleTasks(), 1);
}

TEST_F(IdleTimer, ATimerMayReleaseItselfInItsRun) {
    struct Case {
        const char* what;
        bool once;
    };
    for (const Case c : {Case{"repeating", false}, Case{"one shot", true}}) {
        // A raw pointer is used on purpose: an ObjectRef here would release a second time after
        // the reaction has given up the sole reference.
        auto* timer = new TimerProbe(clock);
        bool ran = false;
        timer->reaction = [timer, &ran] {
            ran = true;
            timer->release(); // the last reference: the timer is gone when onTimer returns
        };
        if (c.once)
            timer->startOnce(0);
        else
            timer->start(0);
        clock.advance(IGUI::kIdleInterval);
        gui.runPass();
        EXPECT_TRUE(ran) << c.what;
        // The idle list must be free of the timer even though it was destroyed in the middle of
        // the pass, for a repeating timer as well as for a one shot.
        EXPECT_EQ(gui.countIdleTasks(), 0) << c.what;
    }
}

TEST_F(IdleTimer, TheObjectAnswersTheIdleTaskFace) {
    auto timer = probe();
    // queryInterface hands back a reference of its own, which adoptRef takes over without adding
    // another.
    auto face = adoptRef(tz::queryInterface<IIdleTask>(timer->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_EQ(face.get(), static_cast<IIdleTask*>(timer.get()));
    EXPECT_TRUE(adoptRef(tz::queryInterface<IScriptable>(face.get()))) << "the object's other faces stay";
}

} // namespace
} // namespace tz
