#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/core/testing/Gate.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/MainWait.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {
namespace {

/** Waits by moving the fake clock on by the time asked, so run() passes through its due times at once. A
    wait without end would block for good: it stops the loop with -1 instead. A loop that never settles
    stops with -2 after a thousand waits. */
class ClockStepBackend : public HeadlessBackend {
public:
    explicit ClockStepBackend(FakeClock& clock) : clock(clock) {}
    void waitForEvents(std::int64_t timeout) override {
        waits.push_back(timeout);
        if (timeout < 0)
            ZorvGetGUI().quit(-1);
        else if (waits.size() >= 1000)
            ZorvGetGUI().quit(-2);
        else
            clock.advance(timeout);
    }
    std::vector<std::int64_t> waits;

private:
    FakeClock& clock;
};

/** An idle task that logs its runs with the tick (from the clock's start) and runs a reaction. */
class LoggingTask : public tz::Counted<IIdleTask> {
public:
    LoggingTask(std::string name, Log& log, FakeClock& clock)
        : name(std::move(name)), log(log), clock(clock) {}
    ~LoggingTask() override { ZorvGetGUI().removeIdleTask(this); }
    void onIdle() override {
        log.push_back(name + "@" + std::to_string(clock.now() - FakeClock::kStart));
        ++runs;
        if (reaction) reaction(runs);
    }
    std::function<void(int)> reaction;

private:
    const std::string name;
    Log& log;
    FakeClock& clock;
    int runs = 0;
};

/** A timer as the framework's idle clients are: it says when it is due next and does nothing before that.
    Each run is due again period ms later (never again with a period below 0). */
class TimerTask : public LoggingTask {
public:
    TimerTask(std::string name, Log& log, FakeClock& clock, std::int64_t due, std::int64_t period)
        : LoggingTask(std::move(name), log, clock), clock(clock), due(due), period(period) {}
    std::int64_t getNextDue() const override { return due; }
    void onIdle() override {
        ++calls;
        if (clock.now() < due) return;
        due = period < 0 ? kNeverDue : clock.now() + period;
        LoggingTask::onIdle();
    }
    int calls = 0;

private:
    FakeClock& clock;
    std::int64_t due;
    const std::int64_t period;
};

class RunLoopTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        gui.setBackend(stepper);
    }

    ObjectRef<LoggingTask> task(const char* name) { return makeRef<LoggingTask>(name, log, clock); }
    /** A timer first due at the tick given from the clock's start (kNeverDue: never). */
    ObjectRef<TimerTask> timer(const char* name, std::int64_t due, std::int64_t period) {
        if (due != IIdleTask::kNeverDue) due += FakeClock::kStart;
        return makeRef<TimerTask>(name, log, clock, due, period);
    }

    /** An observer that logs the messages posted to it with their tick and quits with code after the
        messages-th one. */
    ObjectRef<MessageRecorder> quitter(int messages, std::int32_t code) {
        auto observer = makeRef<MessageRecorder>("m", log);
        auto* clockPtr = &clock;
        auto* logPtr = &log;
        observer->reaction = [=, count = 0](const std::string&) mutable {
            logPtr->back() += "@" + std::to_string(clockPtr->now() - FakeClock::kStart);
            if (++count == messages) ZorvGetGUI().quit(code);
        };
        return observer;
    }

    void post(IObserver* observer, const char* name, std::int32_t delay) {
        ZorvGetSignalHandler().postMessage(observer, new NamedMessage(name), delay);
    }

    FakeClock clock;
    std::shared_ptr<ClockStepBackend> stepper = std::make_shared<ClockStepBackend>(clock);
};

// run() waits exactly until the next due message or idle pass, never longer and never spinning.
TEST_F(RunLoopTest, RunWaitsUntilTheNextDueTime) {
    struct Case {
        const char* what;
        std::vector<std::int32_t> delays;
        bool idleTask;
        std::vector<std::int64_t> waits;
        Log heard;
    };
    const Case cases[] = {
        {"one message", {70}, false, {70}, {"m:p0@70"}},
        {"two messages, each in its turn", {70, 30}, false, {30, 40}, {"m:p1@30", "m:p0@70"}},
        {"a message due now", {0}, false, {}, {"m:p0@0"}},
        {"idle passes every 20 ms until the message",
         {50},
         true,
         {20, 20, 10},
         {"t@0", "t@20", "t@40", "m:p0@50"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvResetSignalHandler();
        log.clear();
        stepper->waits.clear();
        clock.set(FakeClock::kStart);
        auto observer = quitter(static_cast<int>(c.delays.size()), 3);
        for (std::size_t i = 0; i < c.delays.size(); ++i)
            post(observer, ("p" + std::to_string(i)).c_str(), c.delays[i]);
        auto idle = task("t");
        if (c.idleTask) gui.addIdleTask(idle);
        EXPECT_EQ(gui.run(), 3);
        EXPECT_EQ(stepper->waits, c.waits);
        EXPECT_EQ(log, c.heard);
        gui.removeIdleTask(idle);
    }
}

// The loop wakes for idle tasks only when one is due, and a due task still runs on the idle interval.
TEST_F(RunLoopTest, TheLoopWakesForIdleTasksOnlyWhenOneIsDue) {
    struct Timer {
        const char* name;
        std::int64_t due;
        std::int64_t period;
    };
    struct Case {
        const char* what;
        std::vector<Timer> timers;
        std::vector<std::int32_t> delays;
        std::vector<std::int64_t> waits;
        Log heard;
    };
    const Case cases[] = {
        {"a timer due later runs at the first pass after: no wake before, none between its runs",
         {{"t", 50, 50}},
         {130},
         {60, 60, 10},
         {"t@60", "t@120", "m:p0@130"}},
        {"a timer due more often than the interval runs on the interval",
         {{"t", 0, 5}},
         {50},
         {20, 20, 10},
         {"t@0", "t@20", "t@40", "m:p0@50"}},
        {"a timer due on every pass beside one due later",
         {{"a", 0, 0}, {"b", 30, 100}},
         {50},
         {20, 20, 10},
         {"a@0", "a@20", "a@40", "b@40", "m:p0@50"}},
        {"a message wakes the loop before the timer is due: no task called, the rhythm moves",
         {{"t", 50, 1000}},
         {30, 70},
         {30, 20, 20},
         {"m:p0@30", "t@50", "m:p1@70"}},
        {"a timer never due: the loop waits without end", {{"t", IIdleTask::kNeverDue, 0}}, {}, {-1}, {}},
        {"a timer that ran once: the loop waits without end", {{"t", 10, -1}}, {}, {20, -1}, {"t@20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvResetGUI(); // the last case's idle interval goes with it
        gui.setBackend(stepper);
        ZorvResetSignalHandler();
        log.clear();
        stepper->waits.clear();
        clock.set(FakeClock::kStart);
        auto observer = quitter(static_cast<int>(c.delays.size()), 3);
        for (std::size_t i = 0; i < c.delays.size(); ++i)
            post(observer, ("p" + std::to_string(i)).c_str(), c.delays[i]);
        std::vector<ObjectRef<TimerTask>> timers;
        for (const Timer& t : c.timers) {
            timers.push_back(timer(t.name, t.due, t.period));
            gui.addIdleTask(timers.back());
        }
        EXPECT_EQ(gui.run(), c.delays.empty() ? -1 : 3);
        EXPECT_EQ(stepper->waits, c.waits);
        EXPECT_EQ(log, c.heard);
        for (const auto& t : timers)
            gui.removeIdleTask(t);
    }
}

// A pass with no idle task due calls none of them but keeps the passes' rhythm.
TEST_F(RunLoopTest, AnIdlePassWithNoTaskDueCallsNone) {
    auto t = timer("t", 30, 50);
    gui.addIdleTask(t);
    gui.runPass();
    EXPECT_EQ(gui.getWaitTime(), 40) << "the first pass at or after the timer's due tick";
    clock.advance(20);
    gui.runPass();
    EXPECT_EQ(t->calls, 0);
    EXPECT_EQ(gui.getWaitTime(), 20);
    clock.advance(20);
    gui.runPass();
    EXPECT_EQ(log, (Log{"t@40"}));
    EXPECT_EQ(gui.getWaitTime(), 60) << "due at 90: the pass at 100";
    clock.advance(39);
    gui.runPass();
    EXPECT_EQ(t->calls, 1) << "a pass at 79, before the timer is due";
    EXPECT_EQ(gui.getWaitTime(), 20) << "the rhythm from that pass: 99";
}

TEST_F(RunLoopTest, WithNothingDueTheLoopWaitsWithoutEnd) {
    EXPECT_EQ(gui.getWaitTime(), -1);
    EXPECT_EQ(gui.run(), -1);
    EXPECT_EQ(stepper->waits, (std::vector<std::int64_t>{-1}));
}

TEST_F(RunLoopTest, IdleTasksRunInOrderAndChangesWaitForTheNextPass) {
    auto a = task("a");
    auto b = task("b");
    auto c = task("c");
    auto d = task("d");
    a->reaction = [&](int runs) {
        if (runs != 1) return;
        gui.removeIdleTask(b); // later in this pass: skipped
        gui.addIdleTask(d);    // waits for the next pass
    };
    c->reaction = [&](int runs) {
        if (runs == 1) gui.removeIdleTask(c);
    };
    EXPECT_TRUE(gui.addIdleTask(a));
    EXPECT_TRUE(gui.addIdleTask(b));
    EXPECT_TRUE(gui.addIdleTask(c));
    EXPECT_FALSE(gui.addIdleTask(a)) << "once in the list";
    EXPECT_FALSE(gui.removeIdleTask(d)) << "not in the list yet";

    gui.runPass();
    EXPECT_EQ(log, (Log{"a@0", "c@0"}));
    EXPECT_EQ(gui.countIdleTasks(), 2);

    clock.advance(19);
    gui.runPass();
    EXPECT_EQ(log.size(), 2u) << "not before the interval";
    EXPECT_EQ(gui.getWaitTime(), 1);

    clock.advance(1);
    gui.runPass();
    EXPECT_EQ(log, (Log{"a@0", "c@0", "a@20", "d@20"}));
}

TEST_F(RunLoopTest, AnIdleTaskThatGoesDuringThePassIsNotCalled) {
    auto a = task("a");
    auto b = task("b");
    gui.addIdleTask(a);
    gui.addIdleTask(b);
    LoggingTask* doomed = b.get();
    a->reaction = [&](int) { b.reset(); }; // b's last reference: it leaves the list as it goes
    gui.runPass();
    EXPECT_EQ(log, (Log{"a@0"}));
    EXPECT_EQ(gui.countIdleTasks(), 1);
    EXPECT_FALSE(gui.removeIdleTask(doomed));
}

TEST_F(RunLoopTest, QuitEndsTheLoopWithItsCode) {
    auto t = task("t");
    t->reaction = [&](int runs) {
        if (runs == 2) gui.quit(5);
    };
    gui.addIdleTask(t);
    EXPECT_FALSE(gui.isQuitting(0));
    EXPECT_EQ(gui.run(), 5);
    EXPECT_TRUE(gui.isQuitting(0));
    EXPECT_EQ(stepper->waits, (std::vector<std::int64_t>{20}));
    EXPECT_FALSE(gui.runPass()) << "a pass reports the quit";

    t->reaction = [&](int runs) {
        if (runs == 3) gui.quit(0);
    };
    EXPECT_EQ(gui.run(), 0) << "a new run starts afresh";
    EXPECT_EQ(log, (Log{"t@0", "t@20", "t@40"}));
}

TEST_F(RunLoopTest, TheApplicationHearsUiInitializedOnce) {
    auto application = makeRef<MessageRecorder>("app", log);
    gui.startup(application);
    auto observer = quitter(1, 0);
    post(observer, "first", 10);
    gui.run();
    post(observer, "second", 10);
    gui.run();
    EXPECT_EQ(log, (Log{"app:uiInitialized", "m:first@10", "m:second@20"}));
}

TEST_F(RunLoopTest, SmallServicesOfTheGUIObject) {
    EXPECT_FALSE(gui.forwardArguments(0, nullptr, 1)) << "no other instance to hand arguments to";
    EXPECT_FALSE(gui.getUpdateFlag());
    EXPECT_FALSE(gui.setUpdateFlag(true));
    EXPECT_TRUE(gui.setUpdateFlag(false));
    EXPECT_FALSE(gui.getUpdateFlag());
}

/** The real back end, opening a gate when the loop settles into a wait without end. */
class GateBackend : public HeadlessBackend {
public:
    void waitForEvents(std::int64_t timeout) override {
        if (timeout < 0) waiting.open();
        HeadlessBackend::waitForEvents(timeout);
    }
    Gate waiting;
};

TEST_F(RunLoopTest, AMessagePostedOnAnotherThreadWakesTheLoop) {
    auto gated = std::make_shared<GateBackend>();
    gui.setBackend(gated);
    auto observer = quitter(1, 9);
    std::thread poster([&] {
        gated->waiting.wait();
        // The only thing another thread may do: post to the main thread.
        ZorvGetSignalHandler().postMessage(observer, new NamedMessage("from the thread"), 0);
    });
    const std::int32_t code = gui.run();
    poster.join();
    EXPECT_EQ(code, 9);
    EXPECT_EQ(log, (Log{"m:from the thread@0"}));
}

TEST_F(RunLoopTest, ABackEndReplacedWhileAnotherThreadWakesItGoesOnTheMainThread) {
    struct Seen {
        Gate waking;
        Gate replaced;
        std::atomic<bool> gone{false};
        std::atomic<bool> goneOnMainThread{false};
    } seen;
    /** Holds the waking thread in its wake until the main thread has replaced it: a wake under way must
        not be left the last owner, or the back end would go on the posting thread. */
    class HeldWakeBackend : public HeadlessBackend {
    public:
        explicit HeldWakeBackend(Seen& seen) : seen(seen) {}
        ~HeldWakeBackend() override {
            seen.goneOnMainThread = ZorvIsMainThread();
            seen.gone = true;
        }
        void wake() override {
            seen.waking.open();
            // Bounded: a sound GUI keeps the main thread from replacing it until the wake is over.
            seen.replaced.waitFor(std::chrono::milliseconds(200));
            HeadlessBackend::wake();
        }

    private:
        Seen& seen;
    };
    gui.setBackend(std::make_shared<HeldWakeBackend>(seen));
    auto observer = quitter(1, 0);
    std::thread poster([&] { ZorvGetSignalHandler().postMessage(observer, new NamedMessage("m"), 0); });
    seen.waking.wait();
    gui.setBackend(std::make_shared<HeadlessBackend>());
    seen.replaced.open();
    poster.join();
    EXPECT_TRUE(seen.gone);
    EXPECT_TRUE(seen.goneOnMainThread);
}

TEST_F(RunLoopTest, InputWakesTheLoopAndIsHandledInThePass) {
    auto gated = std::make_shared<GateBackend>();
    gui.setBackend(gated);
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 50, 50));
    auto controller = control(window, "w");
    controller->answer = [&](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kKeyEvent) gui.quit(4);
        return std::nullopt;
    };
    const WindowId id = idOf(window);
    std::thread typist([&] {
        gated->waiting.wait();
        BackendEvent key;
        key.kind = BackendEvent::kKey;
        key.window = id;
        key.key.keyCode = kKeyEscape;
        gated->inject(key);
    });
    const std::int32_t code = gui.run();
    typist.join();
    EXPECT_EQ(code, 4);
    EXPECT_NE(std::find(log.begin(), log.end(), "w:1/0"), log.end());
}

/** A pipe the loop's wait watches: serving it reads a byte and posts a message, as a network link does. */
class PipeInput : public IWaitSource {
public:
    explicit PipeInput(IObserver* observer) : observer(observer) {
        EXPECT_EQ(::pipe(ends), 0);
        ZorvAddWaitSource(this);
    }
    ~PipeInput() override {
        ZorvRemoveWaitSource(this);
        ::close(ends[0]);
        ::close(ends[1]);
    }
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        descriptors.push_back({ends[0], POLLIN, 0});
    }
    void serveWaitDescriptors(const pollfd*, std::size_t) override {
        char byte = 0;
        if (::read(ends[0], &byte, 1) == 1)
            ZorvGetSignalHandler().postMessage(observer, new NamedMessage("read in the wait"), 0);
    }

    int ends[2] = {-1, -1};
    IObserver* observer;
};

TEST_F(RunLoopTest, TheLoopReadsTheInputOfWaitSourcesWhileItWaits) {
    auto gated = std::make_shared<GateBackend>();
    gui.setBackend(gated);
    auto observer = quitter(1, 5);
    auto fallback = quitter(1, -1);
    PipeInput input(observer);
    std::promise<void> ended;
    std::thread writer([&, ended = ended.get_future()] {
        gated->waiting.wait();
        EXPECT_EQ(::write(input.ends[1], "x", 1), 1);
        // Unread, the byte would leave the loop waiting for good: end it another way after the bound.
        if (ended.wait_for(std::chrono::seconds(20)) == std::future_status::timeout)
            ZorvGetSignalHandler().postMessage(fallback, new NamedMessage("never read"), 0);
    });
    const std::int32_t code = gui.run();
    ended.set_value();
    writer.join();
    EXPECT_EQ(code, 5);
}

} // namespace
} // namespace tz::test
