#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/MainWait.h"
#include "platform/system/SignalHandler.h"
#include "platform/system/testing/FakeClock.h"
#include "platform/system/testing/Gate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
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
    wait without end would block for good: it stops the loop with -1 instead. */
class ClockStepBackend : public HeadlessBackend {
public:
    explicit ClockStepBackend(FakeClock& clock) : clock(clock) {}
    void waitForEvents(std::int64_t timeout) override {
        waits.push_back(timeout);
        if (timeout < 0)
            ZorvGetGUI().quit(-1);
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

class RunLoopTest : public GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        gui.setBackend(stepper);
    }

    ObjectRef<LoggingTask> task(const char* name) { return adoptRef(new LoggingTask(name, log, clock)); }

    /** An observer that logs the messages posted to it with their tick and quits with code after the
        messages-th one. */
    ObjectRef<MessageRecorder> quitter(int messages, std::int32_t code) {
        auto observer = adoptRef(new MessageRecorder("m", log));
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
    auto application = adoptRef(new MessageRecorder("app", log));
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
