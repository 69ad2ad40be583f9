/*
 * Drives the global signal handler and checks in which order, and whether, messages reach
 * observers: directly through a signal, or later from a queue that a pump empties. Observers write
 * entries such as "a:s:m" (observer, subject, message) into a shared log, with "-" as the subject
 * of a posted message, and the tests compare that log with the expected order. Because the handler
 * outlives a test, the fixtures reset it before and after and then require that no fake message is
 * still alive. One fixture steps a fake clock by hand, the other runs on real time and sleeps.
 */
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/tests/TestObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tz::test {
namespace {

using Log = std::vector<std::string>;

/** A call the main thread posts to its own pump: logs "name:run" when run, counts the drops, and may post
    itself again from its run. */
class LoggingCall final : public IHereCall {
public:
    LoggingCall(const char* name, Log& log) : name(name), log(log) {}
    // The handler is given a plain pointer to the call, so a call destroyed while it waits has to
    // be taken back first or a later pump would run a dead object. Cancelling must also be
    // harmless when nothing waits, as it is after a call has run.
    ~LoggingCall() { ZorvGetSignalHandler().cancelCallHere(this); }
    // The handler knows a waiting call by its address; a copy would be a different call that was
    // not posted.
    LoggingCall(const LoggingCall&) = delete;
    LoggingCall& operator=(const LoggingCall&) = delete;

    void runHere() override {
        log.push_back(name + ":run");
        // For this to be accepted, the handler must have freed the call's place before running it,
        // since a call that still waits is refused a second one. The new posting then belongs to
        // the next pump.
        if (postAgain) ZorvGetSignalHandler().postCallHere(this);
    }
    // Reached when a reset discards the waiting call, but not when the owner takes it back with
    // cancelCallHere.
    void droppedHere() override { ++drops; }

    const std::string name;
    Log& log;
    // While this stays set, each run queues another, so a test clears it between pumps to let the
    // queue run dry.
    bool postAgain = false;
    int drops = 0;
};

// GoogleTest builds a new fixture for each test, so subjects, observers, log and clock start fresh
// while the handler is shared by them all. The log is declared before the observers that are given
// it, and so is destroyed after them.
class SignalHandlerTest : public ::testing::Test {
public: // the cases' lambdas reach the fixture through a reference
    // Clears subscriptions and queued items an earlier test may have left. A reset keeps the wake
    // hook, so a test that installs one has to remove it itself.
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override {
        // The reset comes before the count: it releases whatever the test left queued on purpose,
        // so a message still alive afterwards means that a reference was lost.
        ZorvResetSignalHandler();
        EXPECT_EQ(FakeMessage::live, 0) << "a queued message was not released";
    }

    // Returns a message with one reference, which the post or deferral it is passed to takes over;
    // the tests do not release it. onDestroy lets a test act at the moment the message is
    // destroyed.
    static IMessage* message(const char* name, std::function<void()> onDestroy = {}) {
        return new FakeMessage(name, std::move(onDestroy));
    }
    // Delivery is finished when signal returns, so a message on the stack lives long enough. A
    // deferred or posted message needs the heap instead, because the queue outlives the caller's
    // scope.
    void signal(ISubject* subject, const char* name) {
        FakeMessage m(name);
        subject->signal(m);
    }

    ISignalHandler& handler = ZorvGetSignalHandler();
    // The handler is not handed this clock, yet its due times follow it: queued items come due
    // only when a test calls advance or set.
    FakeClock clock;
    Log log;
    ObjectRef<FakeSubject> s = makeRef<FakeSubject>("s");
    ObjectRef<FakeSubject> t = makeRef<FakeSubject>("t");
    ObjectRef<RecordingObserver> a = makeRef<RecordingObserver>("a", log);
    ObjectRef<RecordingObserver> b = makeRef<RecordingObserver>("b", log);
    ObjectRef<RecordingObserver> c = makeRef<RecordingObserver>("c", log);
};

TEST_F(SignalHandlerTest, SignalReachesObserversInTheOrderTheyWereAdded) {
    s->addObserver(b);
    s->addObserver(a);
    s->addObserver(b); // already there: still one entry, still first
    t->addObserver(c);

    signal(s, "m");
    EXPECT_EQ(log, (Log{"b:s:m", "a:s:m"}));

    log.clear();
    // Both subjects are signalled afterwards to show that subscriptions are kept per subject:
    // removing b from s leaves a there, and c hears t alone.
    s->removeObserver(b);
    s->removeObserver(c); // never subscribed to s
    signal(s, "n");
    signal(t, "o");
    EXPECT_EQ(log, (Log{"a:s:n", "c:t:o"}));
}

// a and b observe s, in that order; a reacts to the first signal only. Each case gives what the first and
// the second signal reach.
TEST_F(SignalHandlerTest, ChangesDuringADeliveryApplyToTheRestOfIt) {
    struct Case {
        const char* name;
        // The fixture comes in as a parameter because the table's lambdas capture nothing; the
        // action runs inside a's reaction, in the middle of the first delivery.
        std::function<void(SignalHandlerTest&)> action;
        Log first;
        Log second;
    };
    const Case cases[] = {
        {"removing a later observer skips it",
         [](SignalHandlerTest& f) { f.s->removeObserver(f.b); },
         {"a:s:1"},
         {"a:s:2"}},
        {"forgetting a later observer skips it",
         [](SignalHandlerTest& f) { f.handler.cancelObserver(f.b); },
         {"a:s:1"},
         {"a:s:2"}},
        {"forgetting the subject ends the delivery",
         [](SignalHandlerTest& f) { f.handler.cancelSubject(f.s); },
         {"a:s:1"},
         {}},
        {"an added observer waits for the next signal",
         [](SignalHandlerTest& f) { f.s->addObserver(f.c); },
         {"a:s:1", "b:s:1"},
         {"a:s:2", "b:s:2", "c:s:2"}},
        {"removing and adding again is a new subscription",
         [](SignalHandlerTest& f) {
             // The new subscription goes to the end, beyond what the running delivery covers, and
             // the old one is gone. So b misses signal 1 altogether and is back for signal 2.
             f.s->removeObserver(f.b);
             f.s->addObserver(f.b);
         },
         {"a:s:1"},
         {"a:s:2", "b:s:2"}},
        {"an observer removing itself",
         [](SignalHandlerTest& f) { f.s->removeObserver(f.a); },
         {"a:s:1", "b:s:1"},
         {"b:s:2"}},
        {"an observer leaving and coming back is not called twice",
         [](SignalHandlerTest& f) {
             // Coming back puts a behind b: the first signal still gives a then b, with no second
             // call to a, and the next one gives b then a.
             f.s->removeObserver(f.a);
             f.s->addObserver(f.a);
         },
         {"a:s:1", "b:s:1"},
         {"b:s:2", "a:s:2"}},
        {"every observer leaving and a new one coming",
         [](SignalHandlerTest& f) {
             // With both original entries gone, c is the only observer left, but it was added
             // during the delivery and so must not receive signal 1.
             f.s->removeObserver(f.a);
             f.s->removeObserver(f.b);
             f.s->addObserver(f.c);
         },
         {"a:s:1"},
         {"c:s:2"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The cases share s, a and b, so without this reset the subscriptions of one case would
        // carry over into the next and change its order.
        ZorvResetSignalHandler();
        s->addObserver(a);
        s->addObserver(b);
        bool acted = false;
        // std::exchange returns the old value of the flag: false on the first call, which runs the
        // action, and true from then on. The second signal therefore only shows the state the
        // action left behind.
        a->reaction = [&](ISubject*, IMessage&) {
            if (!std::exchange(acted, true)) test.action(*this);
        };

        log.clear();
        signal(s, "1");
        EXPECT_EQ(log, test.first);
        log.clear();
        signal(s, "2");
        EXPECT_EQ(log, test.second);
    }
}

TEST_F(SignalHandlerTest, ASignalDuringADeliveryIsDeliveredFirst) {
    s->addObserver(a);
    s->addObserver(b);
    a->reaction = [&](ISubject*, IMessage& m) {
        // The inner signal reaches a as well; without the check on the name, its reaction would
        // signal again without end.
        if (nameOf(m) == "outer") signal(s, "inner");
    };
    signal(s, "outer");
    // a logs "outer" before reacting, the nested signal then runs through a and b completely, and
    // only after that does the outer delivery go on to b.
    EXPECT_EQ(log, (Log{"a:s:outer", "a:s:inner", "b:s:inner", "b:s:outer"}));
}

TEST_F(SignalHandlerTest, DeferredSignalReachesTheObserversAtThePump) {
    s->addObserver(a);
    s->deferSignal(message("d"));
    // Subscribing b after the deferral shows that the observers are looked up when the pump
    // delivers, not when the signal is queued.
    s->addObserver(b);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(handler.hasPending());
    EXPECT_EQ(FakeMessage::live, 1);

    // The pump returns the number of queue items it handled, not of calls made: one deferred
    // signal counts as 1 although it reaches two observers.
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(log, (Log{"a:s:d", "b:s:d"}));
    EXPECT_EQ(FakeMessage::live, 0);
    EXPECT_FALSE(handler.hasPending());
    EXPECT_EQ(handler.pump(), 0);
}

TEST_F(SignalHandlerTest, ChangedSignalsTheInstalledMessage) {
    s->addObserver(a);
    s->addObserver(b);
    handler.changed(s); // nothing installed
    EXPECT_TRUE(log.empty());

    // Created with one reference; installing it makes the handler take its own, hence a count of
    // 2, and the test still has to give up the one it started with.
    auto* first = new FakeMessage("changed");
    ZorvSetChangedMessage(first);
    EXPECT_EQ(first->count(), 2);
    first->release(); // the handler's reference is the only one now
    // Replacing the message during its own delivery must not free it under the observers.
    a->reaction = [](ISubject*, IMessage&) { ZorvSetChangedMessage(nullptr); };
    // a's reaction uninstalls the message, dropping the handler's installed reference, yet b is
    // still to be called with it. The delivery must therefore hold a reference of its own until
    // the end, after which the live count falls to 0.
    handler.changed(s);
    EXPECT_EQ(log, (Log{"a:s:changed", "b:s:changed"}));
    EXPECT_EQ(FakeMessage::live, 0);

    log.clear();
    a->reaction = nullptr;
    handler.changed(s);
    EXPECT_TRUE(log.empty());

    // Each makeRef keeps one reference. Installing second brings it to 2 and replacing it with
    // third takes it back to 1, so a count of 1 proves that the handler let go of the old message.
    auto second = makeRef<FakeMessage>("second");
    auto third = makeRef<FakeMessage>("third");
    ZorvSetChangedMessage(second);
    ZorvSetChangedMessage(third);
    EXPECT_EQ(second->count(), 1);
    EXPECT_EQ(third->count(), 2);
    ZorvSetChangedMessage(nullptr);
    EXPECT_EQ(third->count(), 1);
}

TEST_F(SignalHandlerTest, PostedMessageIsDueAfterItsDelay) {
    handler.postMessage(a, message("later"), 50);
    handler.postMessage(b, message("now"), 0);
    // A negative delay counts as none rather than as an earlier time: "soon" runs behind "now",
    // which was posted before it.
    handler.postMessage(b, message("soon"), -1);
    EXPECT_EQ(handler.nextDueIn(), 0);

    EXPECT_EQ(handler.pump(), 2);
    EXPECT_EQ(log, (Log{"b:-:now", "b:-:soon"}));
    // The clock has not moved since the posts, so the whole delay of 50 is left; after an advance
    // of 49 there is 1 left and the pump must still deliver nothing.
    EXPECT_EQ(handler.nextDueIn(), 50);

    clock.advance(49);
    EXPECT_EQ(handler.pump(), 0);
    EXPECT_EQ(handler.nextDueIn(), 1);
    EXPECT_EQ(FakeMessage::live, 1);

    clock.advance(1);
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(log.back(), "a:-:later");
    // -1 means that nothing is queued, as distinct from 0, which means that an item is due now.
    EXPECT_EQ(handler.nextDueIn(), -1);
    EXPECT_FALSE(handler.hasPending());
}

TEST_F(SignalHandlerTest, QueueRunsInDueOrderThenPostingOrder) {
    s->addObserver(a);
    handler.postMessage(a, message("x20"), 20);
    handler.postMessage(a, message("y10"), 10);
    handler.postMessage(b, message("z10"), 10);
    s->deferSignal(message("w0"));
    handler.postMessage(b, message("v0"), 0);

    clock.advance(20);
    // All five are due at 20 and sort by due time first: w0 and v0 at 0, y10 and z10 at 10, x20 at
    // 20. Equal times keep posting order, and a deferred signal takes part like a post without
    // delay.
    EXPECT_EQ(handler.pump(), 5);
    EXPECT_EQ(log, (Log{"a:s:w0", "b:-:v0", "a:-:y10", "b:-:z10", "a:-:x20"}));
}

TEST_F(SignalHandlerTest, QueueKeepsDueOrderWhenTheClockGoesBack) {
    clock.set(100);
    handler.postMessage(a, message("at100"), 0);
    // Due times are absolute, so going back lets later posts overtake earlier ones: at100 is due
    // at 100, at50 at 50, at70 at 50 + 20 = 70 and at50too at 50. The queue has to insert by due
    // time and cannot simply append items without delay.
    clock.set(50);
    handler.postMessage(b, message("at50"), 0);
    handler.postMessage(a, message("at70"), 20);
    s->addObserver(c);
    s->deferSignal(message("at50too"));
    EXPECT_EQ(handler.nextDueIn(), 0);
    clock.set(100);
    EXPECT_EQ(handler.pump(), 4);
    EXPECT_EQ(log, (Log{"b:-:at50", "c:s:at50too", "a:-:at70", "a:-:at100"}));
}

TEST_F(SignalHandlerTest, CancelSubjectDropsItsObserversAndDeferredSignals) {
    s->addObserver(a);
    t->addObserver(a);
    s->deferSignal(message("s1"));
    s->deferSignal(message("s2"));
    t->deferSignal(message("t1"));
    handler.postMessage(a, message("posted"), 0);

    // Drops s1 and s2 and releases them at once, which leaves t1 and "posted" alive. The posted
    // message is addressed to a and not tied to a subject, so it stays although a was observing s.
    handler.cancelSubject(s);
    EXPECT_EQ(FakeMessage::live, 2);
    EXPECT_EQ(handler.pump(), 2);
    EXPECT_EQ(log, (Log{"a:t:t1", "a:-:posted"}));

    log.clear();
    signal(s, "after");
    signal(t, "after");
    EXPECT_EQ(log, (Log{"a:t:after"}));
}

TEST_F(SignalHandlerTest, CancelObserverDropsItsSubscriptionsAndPostedMessages) {
    s->addObserver(a);
    s->addObserver(b);
    t->addObserver(a);
    handler.postMessage(a, message("a1"), 0);
    handler.postMessage(a, message("a2"), 100);
    handler.postMessage(b, message("b1"), 0);
    s->deferSignal(message("d"));

    // Releases a1 and also a2, which is not yet due. The deferred signal belongs to s, so it stays
    // queued together with b1 and will reach b alone.
    handler.cancelObserver(a);
    EXPECT_EQ(FakeMessage::live, 2);
    // Moves past the time at which a2 would have come due, so that the pump's count of 2 proves it
    // is gone and not merely waiting.
    clock.advance(100);
    EXPECT_EQ(handler.pump(), 2);
    EXPECT_EQ(log, (Log{"b:-:b1", "b:s:d"}));

    log.clear();
    signal(s, "after");
    signal(t, "after");
    EXPECT_EQ(log, (Log{"b:s:after"}));
}

TEST_F(SignalHandlerTest, CancellingFindsTheItemsOfAnObserverWhoseCountWasSweptAway) {
    // Each observer's count of queued items drops to 0 after its message; such counts are swept away every
    // few hundred, that of the observer just served among them, which then queues again at once.
    for (int i = 0; i < 600; ++i) {
        // A new observer in each round gives the handler another count to keep, so the rounds add
        // up until a sweep takes place.
        const auto observer = makeRef<RecordingObserver>("o", log);
        handler.postMessage(observer, message("once"), 0);
        ASSERT_EQ(handler.pump(), 1);
        handler.postMessage(observer, message("again"), 0);
        // If the handler still took the count as swept away, it could conclude that nothing is
        // queued for this observer and skip the search; the pump below would then deliver "again"
        // and return 1.
        handler.cancelObserver(observer);
        ASSERT_EQ(handler.pump(), 0) << "the message posted again was found and dropped, round " << i;
    }
    EXPECT_EQ(FakeMessage::live, 0);
}

TEST_F(SignalHandlerTest, ItemCancelledDuringAPumpIsNotDelivered) {
    s->addObserver(c);
    handler.postMessage(a, message("first"), 0);
    handler.postMessage(b, message("second"), 0);
    s->deferSignal(message("deferred"));
    // All three items are due when the pump starts, so it may not work from a list it settled
    // beforehand: each item has to be still queued when its turn comes. Dropped items are not
    // counted in the result, hence 1.
    a->reaction = [&](ISubject*, IMessage&) {
        handler.cancelObserver(b);
        handler.cancelSubject(s);
    };

    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(log, (Log{"a:-:first"}));
    EXPECT_EQ(FakeMessage::live, 0);
}

TEST_F(SignalHandlerTest, ItemQueuedDuringAPumpWaitsForTheNextPump) {
    s->addObserver(b);
    a->reaction = [&](ISubject*, IMessage& m) {
        // Reacting to "first" alone keeps "again" from posting itself once more when the second
        // pump delivers it.
        if (nameOf(m) != "first") return;
        handler.postMessage(a, message("again"), 0);
        s->deferSignal(message("deferred"));
    };
    handler.postMessage(a, message("first"), 0);

    // Only items queued before the pump began are handled, although the new ones are due at once.
    // Otherwise an observer that posts to itself from each delivery would keep the pump from
    // returning.
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(log, (Log{"a:-:first"}));
    EXPECT_TRUE(handler.hasPending());
    EXPECT_EQ(handler.pump(), 2);
    EXPECT_EQ(log, (Log{"a:-:first", "a:-:again", "b:s:deferred"}));
}

// The main thread's own item (postMessageHere) waits beside the queue, not in it: it must still come in due
// order, then posting order, with everything queued before and after it. Each case runs its steps, then one
// pump, then another (what was not due or queued during the first).
TEST_F(SignalHandlerTest, AMessagePostedHereKeepsItsPlaceAmongTheQueuedItems) {
    struct Step {
        // The kind can be read back from the log: post goes to a, here to b, defer through s to c,
        // and a call logs "h:run".
        enum Kind { post, here, call, defer, advance } kind;
        const char* name = "";
        std::int32_t delay = 0; // post: its delay; advance: the clock's step
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Log first;  // delivered by the first pump
        Log second; // and by the next one
    };
    const Case cases[] = {
        {"between posts without delay",
         {{Step::post, "1"}, {Step::here, "2"}, {Step::post, "3"}},
         {"a:-:1", "b:-:2", "a:-:3"},
         {}},
        {"before a deferred signal queued after it",
         {{Step::here, "1"}, {Step::defer, "2"}},
         {"b:-:1", "c:s:2"},
         {}},
        {"after a deferred signal queued before it",
         {{Step::defer, "1"}, {Step::here, "2"}},
         {"c:s:1", "b:-:2"},
         {}},
        {"after a delayed post that came due before it",
         {{Step::post, "d", 10}, {Step::advance, "", 20}, {Step::here, "h"}},
         {"a:-:d", "b:-:h"},
         {}},
        {"before a delayed post that comes due after it",
         {{Step::post, "d", 10}, {Step::here, "h"}, {Step::advance, "", 10}},
         {"b:-:h", "a:-:d"},
         {}},
        {"before a delayed post that is not due yet",
         {{Step::post, "d", 10}, {Step::here, "h"}},
         {"b:-:h"},
         {}},
        {"a second one while the first waits is queued behind it",
         {{Step::here, "1"}, {Step::here, "2"}, {Step::post, "3"}},
         {"b:-:1", "b:-:2", "a:-:3"},
         {}},
        {"posted during the pump, waits for the next one",
         {{Step::post, "then here"}, {Step::post, "after"}},
         {"a:-:then here", "a:-:after"},
         {"b:-:during"}},
        {"a call between posts without delay",
         {{Step::post, "1"}, {Step::call}, {Step::post, "3"}},
         {"a:-:1", "h:run", "a:-:3"},
         {}},
        {"a call after a deferred signal queued before it",
         {{Step::defer, "1"}, {Step::call}},
         {"c:s:1", "h:run"},
         {}},
        {"a call before a deferred signal queued after it",
         {{Step::call}, {Step::defer, "2"}},
         {"h:run", "c:s:2"},
         {}},
        {"a call before a delayed post that comes due after it",
         {{Step::post, "d", 10}, {Step::call}, {Step::advance, "", 10}},
         {"h:run", "a:-:d"},
         {}},
        {"a call after a delayed post that came due before it",
         {{Step::post, "d", 10}, {Step::advance, "", 20}, {Step::call}},
         {"a:-:d", "h:run"},
         {}},
        {"a message posted here while a call waits is queued behind it",
         {{Step::call}, {Step::here, "2"}},
         {"h:run", "b:-:2"},
         {}},
    };
    // One call object serves all the cases, so each has to leave it no longer waiting, or the next
    // postCallHere would be refused. It is declared outside the loop to outlive the pumps that run
    // it.
    LoggingCall h("h", log);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        ZorvResetSignalHandler();
        log.clear();
        // Cases that advance the clock would otherwise pass their time on to the next one; each
        // starts at 0 with an empty queue.
        clock.set(0);
        s->addObserver(c);
        // Acts only in the case that has a post named "then here". The message it sends to b waits
        // beside the queue while "after" is still to be delivered, and must not be picked up by
        // the same pump.
        a->reaction = [&](ISubject*, IMessage& m) {
            if (nameOf(m) == "then here") handler.postMessageHere(b, message("during"));
        };
        for (const Step& step : test.steps) {
            switch (step.kind) {
            case Step::post:
                handler.postMessage(a, message(step.name), step.delay);
                break;
            case Step::here:
                handler.postMessageHere(b, message(step.name));
                break;
            case Step::call:
                EXPECT_TRUE(handler.postCallHere(&h));
                break;
            case Step::defer:
                s->deferSignal(message(step.name));
                break;
            case Step::advance:
                clock.advance(step.delay);
                break;
            }
        }
        // For steps post d with delay 10, advance 20, here h: d is due at 10 and h at 20, so d
        // comes first. With h posted before the advance, h is due at 0 and d at 10, and the order
        // turns round.
        handler.pump();
        EXPECT_EQ(log, test.first);
        log.clear();
        handler.pump();
        EXPECT_EQ(log, test.second);
        a->reaction = {};
    }
}

// What the handler does with queued items it does with the main thread's own: they count as pending, are
// forgotten with their observer and released by a reset.
TEST_F(SignalHandlerTest, AMessagePostedHereIsPendingUntilDeliveredOrForgotten) {
    handler.postMessageHere(a, message("here"));
    EXPECT_TRUE(handler.hasPending());
    EXPECT_EQ(handler.nextDueIn(), 0);
    handler.cancelObserver(b);
    EXPECT_EQ(FakeMessage::live, 1) << "another observer's cancel leaves it";
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(log, (Log{"a:-:here"}));
    EXPECT_FALSE(handler.hasPending());
    EXPECT_EQ(handler.nextDueIn(), -1);

    handler.postMessageHere(a, message("forgotten"));
    handler.cancelObserver(a);
    EXPECT_EQ(FakeMessage::live, 0);
    EXPECT_FALSE(handler.hasPending());

    // The log is not cleared in this test, so the final comparison also proves that "forgotten"
    // and "reset" were released without being delivered.
    handler.postMessageHere(a, message("reset"));
    ZorvResetSignalHandler();
    EXPECT_EQ(FakeMessage::live, 0);
    EXPECT_FALSE(handler.hasPending());

    handler.postMessageHere(a, message("again"));
    EXPECT_EQ(handler.pump(), 1) << "the place is free again after each way out";
    EXPECT_EQ(log, (Log{"a:-:here", "a:-:again"}));
}

// The main thread's own call (postCallHere) holds the place a message posted here would: pending until it
// runs once, refused a second place meanwhile, left by the cancels of others, told when a reset drops it,
// and taken back unrun by its owner. Run, it may post itself again for the next pump.
TEST_F(SignalHandlerTest, ACallPostedHereRunsOnceOrIsToldItWasDropped) {
    LoggingCall h("h", log);
    ASSERT_TRUE(handler.postCallHere(&h));
    EXPECT_TRUE(handler.hasPending());
    EXPECT_EQ(handler.nextDueIn(), 0);
    // The refusal must not leave a second entry either, which the two pumps below confirm by
    // returning 1 and then 0.
    EXPECT_FALSE(handler.postCallHere(&h)) << "it waits already";
    handler.cancelObserver(a);
    handler.cancelSubject(s);
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(handler.pump(), 0) << "run once";
    EXPECT_EQ(log, (Log{"h:run"}));
    EXPECT_FALSE(handler.hasPending());

    ASSERT_TRUE(handler.postCallHere(&h));
    // A reset throws the call away unrun and reports it through droppedHere, so drops becomes 1.
    // The handler does not own the call, which can be posted again right after.
    ZorvResetSignalHandler();
    EXPECT_EQ(h.drops, 1);
    EXPECT_FALSE(handler.hasPending());
    EXPECT_EQ(handler.pump(), 0);

    ASSERT_TRUE(handler.postCallHere(&h));
    handler.cancelCallHere(&h);
    EXPECT_EQ(h.drops, 1) << "its owner took it back";
    EXPECT_FALSE(handler.hasPending());

    h.postAgain = true;
    ASSERT_TRUE(handler.postCallHere(&h));
    EXPECT_EQ(handler.pump(), 1);
    // The first of these pumps ran the call while the flag was set, so one more posting waits.
    // Clearing it now lets that posting run without adding another.
    h.postAgain = false;
    EXPECT_TRUE(handler.hasPending()) << "posted during the pump, it waits for the next";
    EXPECT_EQ(handler.pump(), 1);
    // One run from the start and two from posting itself again; the postings that were reset or
    // cancelled added none.
    EXPECT_EQ(log, (Log{"h:run", "h:run", "h:run"}));
    EXPECT_EQ(h.drops, 1);
}

TEST_F(SignalHandlerTest, AMessagePostedHereFromAnotherThreadIsQueuedInItsOrder) {
    handler.postMessage(a, message("before"), 0);
    std::thread poster([&] { handler.postMessageHere(b, message("other thread")); });
    // Joining before the next post fixes the order of the three messages; without it the two
    // threads would race for their places.
    poster.join();
    handler.postMessageHere(b, message("main thread"));
    EXPECT_EQ(handler.pump(), 3);
    EXPECT_EQ(log, (Log{"a:-:before", "b:-:other thread", "b:-:main thread"}));
}

// A waiting run loop learns of the message only through the hook (the GUI's does): the hook installed
// now runs, whichever ran before.
TEST_F(SignalHandlerTest, AMessagePostedHereRunsTheWakeHookInstalledNow) {
    std::vector<std::string> woken;
    ZorvSetSignalWakeHook([&] { woken.push_back("first"); });
    handler.postMessageHere(a, message("1"));
    // Emptying the queue matters here: the hook runs when a new item becomes the first one due, so
    // a post behind a waiting message would not call it.
    handler.pump();
    ZorvSetSignalWakeHook([&] { woken.push_back("second"); });
    handler.postMessageHere(a, message("2"));
    handler.pump();
    // The hook refers to the local vector and would survive the fixture's reset, so it has to be
    // removed before the test ends.
    ZorvSetSignalWakeHook({});
    handler.postMessageHere(a, message("3"));
    handler.pump();
    EXPECT_EQ(woken, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(log, (Log{"a:-:1", "a:-:2", "a:-:3"}));
}

// On the real clock the queue times items without delay by the clock as of the system tick, and a pump
// with only such items reads no clock: their order among themselves and against items queued during the
// pump must hold all the same.
class SignalHandlerOnTheRealClock : public ::testing::Test {
public:
    // With no fake clock in this fixture, due times follow real time; the tests sleep to let
    // delays pass and avoid exact values for the time left.
    void SetUp() override { ZorvResetSignalHandler(); }
    void TearDown() override {
        ZorvResetSignalHandler();
        EXPECT_EQ(FakeMessage::live, 0) << "a queued message was not released";
    }

    static IMessage* message(const char* name) { return new FakeMessage(name); }

    ISignalHandler& handler = ZorvGetSignalHandler();
    Log log;
    ObjectRef<FakeSubject> s = makeRef<FakeSubject>("s");
    ObjectRef<RecordingObserver> a = makeRef<RecordingObserver>("a", log);
    ObjectRef<RecordingObserver> b = makeRef<RecordingObserver>("b", log);
};

TEST_F(SignalHandlerOnTheRealClock, ItemsWithoutDelayKeepTheirOrderWhetherOrNotADelayedOneWaits) {
    handler.postMessage(a, message("delayed"), 2);
    // Longer than the delay of 2, so "delayed" is overdue but still queued, as nothing has pumped.
    // It would come out ahead of the rest if the cancel below missed it.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    handler.postMessage(b, message("first"), 0); // timed exactly: a delayed item waits
    handler.cancelObserver(a);
    handler.postMessage(b, message("second"), 0); // none waits any more
    s->addObserver(b);
    s->deferSignal(message("third"));
    EXPECT_EQ(handler.pump(), 3);
    EXPECT_EQ(log, (Log{"b:-:first", "b:-:second", "b:s:third"}));
}

TEST_F(SignalHandlerOnTheRealClock, ItemsWithoutDelayLongAfterTheFirstAreDueAtOnceAndBeforeLaterDelayedOnes) {
    handler.postMessage(a, message("early"), 0);
    EXPECT_EQ(handler.pump(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // several ticks of the clock
    handler.postMessage(a, message("now"), 0);
    // Posted between two items without delay, so "after" has to overtake it: order by due time
    // still holds when the others are timed by a coarser clock.
    handler.postMessage(b, message("delayed"), 200);
    handler.postMessage(a, message("after"), 0);
    EXPECT_EQ(handler.nextDueIn(), 0);
    EXPECT_EQ(handler.pump(), 2);
    EXPECT_EQ(log, (Log{"a:-:early", "a:-:now", "a:-:after"}));
    EXPECT_GT(handler.nextDueIn(), 0) << "the delayed one is not due yet";
    // 250 is more than the delay of 200, so the message is due by now even if the sleep ends no
    // later than asked.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(log.back(), "b:-:delayed");
}

TEST_F(SignalHandlerOnTheRealClock, ItemQueuedDuringAPumpWaitsForTheNextPump) {
    a->reaction = [&](ISubject*, IMessage& m) {
        // "second" is still to be delivered when this runs, so the pump has to tell an item queued
        // meanwhile from one that waited before it, even though both are due at once.
        if (nameOf(m) == "first") handler.postMessage(a, message("again"), 0);
    };
    handler.postMessage(a, message("first"), 0);
    handler.postMessage(b, message("second"), 0);
    EXPECT_EQ(handler.pump(), 2);
    EXPECT_EQ(log, (Log{"a:-:first", "b:-:second"}));
    EXPECT_EQ(handler.pump(), 1);
    EXPECT_EQ(handler.pump(), 0);
    EXPECT_EQ(log, (Log{"a:-:first", "b:-:second", "a:-:again"}));
}

TEST_F(SignalHandlerOnTheRealClock, AMessagePostedHereKeepsItsPlaceWhetherOrNotADelayedOneWaits) {
    handler.postMessage(a, message("1"), 0);
    handler.postMessageHere(b, message("2")); // nothing delayed waits: ordered by its sequence alone
    handler.postMessage(a, message("3"), 0);
    EXPECT_EQ(handler.pump(), 3);
    // The delay is long enough to keep this message waiting through the next pump, which makes the
    // handler time the items that follow. The expected order is the same as in the first half.
    handler.postMessage(a, message("delayed"), 1000);
    handler.postMessage(a, message("4"), 0);
    handler.postMessageHere(b, message("5")); // timed: a delayed item waits
    handler.postMessage(a, message("6"), 0);
    EXPECT_EQ(handler.pump(), 3);
    EXPECT_EQ(log, (Log{"a:-:1", "b:-:2", "a:-:3", "a:-:4", "b:-:5", "a:-:6"}));
    handler.cancelObserver(a);
}

// The handler releases messages in several places; a destructor that queues another message must never
// find the handler locked or in the middle of walking its queue.
TEST_F(SignalHandlerTest, MessageDestructorMayQueueAnotherMessage) {
    struct Case {
        const char* name;
        bool deferred; // queued as a deferred signal of s, else posted to a
        std::function<void(SignalHandlerTest&)> release;
        // False for the reset alone: what a destructor queues while the reset runs must be
        // discarded too, or the handler would not be empty afterwards.
        bool followUpQueued;
    };
    const Case cases[] = {
        {"posted, after delivery", false, [](SignalHandlerTest& f) { EXPECT_EQ(f.handler.pump(), 1); }, true},
        {"deferred, after delivery", true, [](SignalHandlerTest& f) { EXPECT_EQ(f.handler.pump(), 1); },
         true},
        {"when its observer is forgotten", false, [](SignalHandlerTest& f) { f.handler.cancelObserver(f.a); },
         true},
        {"when its subject is forgotten", true, [](SignalHandlerTest& f) { f.handler.cancelSubject(f.s); },
         true},
        {"when the handler is reset", false, [](SignalHandlerTest&) { ZorvResetSignalHandler(); }, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ZorvResetSignalHandler();
        log.clear();
        s->addObserver(a);
        // Runs when "item" is destroyed, inside whichever handler call releases it. It posts to b,
        // so cancelling a or s does not take the follow-up away as well.
        auto followUp = [this] { handler.postMessage(b, message("follow-up"), 0); };
        if (test.deferred)
            s->deferSignal(message("item", followUp));
        else
            handler.postMessage(a, message("item", followUp), 0);

        // In the delivery cases this is a pump that must return 1: the follow-up arises during it,
        // from the release of the delivered message, and waits for the next pump.
        test.release(*this);
        EXPECT_EQ(handler.hasPending(), test.followUpQueued);
        if (test.followUpQueued) {
            EXPECT_EQ(handler.pump(), 1);
            EXPECT_EQ(log.back(), "b:-:follow-up");
        }
        EXPECT_EQ(FakeMessage::live, 0);
    }
}

TEST_F(SignalHandlerTest, MessagesPostedFromOtherThreadsArriveAtThePumpInTheirOrder) {
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            for (int n = 0; n < kEach; ++n)
                handler.postMessage(a, message((std::to_string(i) + "-" + std::to_string(n)).c_str()), 0);
        });
    // Everything must be posted before the pump, which is expected to return all 4 * 200 = 800
    // messages in one go.
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(handler.pump(), kThreads * kEach);
    ASSERT_EQ(log.size(), std::size_t{kThreads * kEach});
    // Holds the number expected next from each thread. Messages of different threads may
    // interleave in any way; only the order within one thread is checked.
    std::vector<int> next(kThreads, 0);
    for (const std::string& entry : log) {
        // For "a:-:2-17" this leaves "2-17", that is thread 2 and its message 17, which must equal
        // next[2] before that moves on to 18.
        const std::string name = entry.substr(4); // after "a:-:"
        const int thread = std::stoi(name.substr(0, name.find('-')));
        const int n = std::stoi(name.substr(name.find('-') + 1));
        EXPECT_EQ(n, next[thread]++) << entry;
    }
}

/** Counts the handler's notes; an object that never got one may skip forgetting itself when it goes. */
class NotedSubject final : public FakeSubject {
public:
    using FakeSubject::FakeSubject;
    // Called on the thread that asks the handler to keep something, which may not be the main one,
    // hence the atomic counter.
    void noteSignalsKept() override { ++notes; }
    std::atomic<int> notes{0};
};

class NotedObserver final : public RecordingObserver {
public:
    using RecordingObserver::RecordingObserver;
    void noteSignalsKept() override { ++notes; }
    std::atomic<int> notes{0};
};

// Whatever the handler keeps for a subject or observer, that one is noted first, whichever thread asks;
// what it only delivers, refuses or forgets is not.
TEST_F(SignalHandlerTest, KeepingAnythingForASubjectOrObserverNotesIt) {
    struct Case {
        const char* name;
        std::function<void(SignalHandlerTest&, NotedSubject*, NotedObserver*)> action;
        // Exact counts, so a missing note and a needless one both fail the case.
        int subjectNotes;
        int observerNotes;
    };
    const Case cases[] = {
        {"subscribing",
         [](SignalHandlerTest& f, NotedSubject* s, NotedObserver* o) { f.handler.addObserver(s, o); }, 1, 1},
        {"deferring a signal",
         [](SignalHandlerTest&, NotedSubject* s, NotedObserver*) { s->deferSignal(message("d")); }, 1, 0},
        {"posting",
         [](SignalHandlerTest& f, NotedSubject*, NotedObserver* o) {
             f.handler.postMessage(o, message("p"), 5);
         },
         0, 1},
        {"posting from another thread",
         [](SignalHandlerTest& f, NotedSubject*, NotedObserver* o) {
             // Joined at once, so the note has been made by the time the counts are read.
             std::thread([&f, o] { f.handler.postMessage(o, message("p"), 0); }).join();
         },
         0, 1},
        {"deferring a signal from another thread",
         [](SignalHandlerTest&, NotedSubject* s, NotedObserver*) {
             std::thread([s] { s->deferSignal(message("d")); }).join();
         },
         1, 0},
        {"signalling and announcing a change",
         [](SignalHandlerTest& f, NotedSubject* s, NotedObserver*) {
             f.signal(s, "m");
             f.handler.changed(s);
         },
         0, 0},
        {"nothing to queue",
         [](SignalHandlerTest& f, NotedSubject* s, NotedObserver* o) {
             // Each call has a null on one side, so nothing is kept and the valid object on the
             // other side must not be noted.
             f.handler.deferSignal(s, nullptr);
             f.handler.postMessage(o, nullptr, 0);
             f.handler.addObserver(s, nullptr);
             f.handler.addObserver(nullptr, o);
         },
         0, 0},
        {"removing and forgetting",
         [](SignalHandlerTest& f, NotedSubject* s, NotedObserver* o) {
             f.handler.removeObserver(s, o);
             f.handler.cancelSubject(s);
             f.handler.cancelObserver(o);
         },
         0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ZorvResetSignalHandler();
        // New objects for each case, so that the counts start at 0. They are passed to the action,
        // whose parameters s and o stand for them and not for the fixture's members.
        auto subject = makeRef<NotedSubject>("n");
        auto observer = makeRef<NotedObserver>("o", log);
        test.action(*this, subject, observer);
        EXPECT_EQ(subject->notes.load(), test.subjectNotes);
        EXPECT_EQ(observer->notes.load(), test.observerNotes);
    }
}

TEST_F(SignalHandlerTest, NullArgumentsAreHarmless) {
    // The handler takes over the message's reference even when it refuses the call, so it must
    // release it itself; the caller has no pointer left to do so.
    handler.deferSignal(nullptr, message("no subject"));
    handler.postMessage(nullptr, message("no observer"), 0);
    EXPECT_EQ(FakeMessage::live, 0) << "a message that cannot be delivered is released at once";

    handler.addObserver(nullptr, a);
    handler.addObserver(s, nullptr);
    handler.deferSignal(s, nullptr);
    handler.postMessage(a, nullptr, 0);
    handler.changed(nullptr);
    FakeMessage m("m");
    handler.signal(nullptr, m);
    handler.cancelSubject(nullptr);
    handler.cancelObserver(nullptr);
    EXPECT_FALSE(handler.hasPending());
    EXPECT_TRUE(log.empty());
}

TEST_F(SignalHandlerTest, ResetForgetsSubscriptionsAndReleasesTheQueue) {
    s->addObserver(a);
    s->deferSignal(message("d"));
    // Posted with a long delay to show that a reset releases items that are not due as well as
    // those that are.
    handler.postMessage(b, message("p"), 1000);

    ZorvResetSignalHandler();
    EXPECT_EQ(FakeMessage::live, 0);
    EXPECT_FALSE(handler.hasPending());
    signal(s, "after");
    EXPECT_TRUE(log.empty());
}

// The wake hook tells whoever waits on the queue that its wait may have to end sooner: exactly when an item
// becomes the first one due. Each case queues the items of `before`, then one with `delay`.
TEST_F(SignalHandlerTest, WakeHookRunsWhenANewItemBecomesTheFirstDue) {
    struct Case {
        const char* what;
        // The value -2 is only a marker for the helper below and is not passed on as a delay.
        std::vector<std::int32_t> before; // delays of items queued first (-2: a deferred signal)
        std::int32_t delay;               // of the item queued last (-2: a deferred signal)
        bool wakes;
    };
    const Case cases[] = {
        {"a post to an empty queue", {}, 50, true},
        {"a deferred signal to an empty queue", {}, -2, true},
        {"a post due before the first item", {100}, 20, true},
        {"a post due after the first item", {10}, 50, false},
        {"a post due with the first item queues behind it", {10}, 10, false},
        {"a deferred signal behind a due post", {0}, -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZorvResetSignalHandler();
        const auto queue = [&](std::int32_t delay) {
            if (delay == -2)
                s->deferSignal(message("d"));
            else
                handler.postMessage(a, message("p"), delay);
        };
        for (std::int32_t delay : c.before)
            queue(delay);
        int wakes = 0;
        // Installed after the earlier items are queued, so that only the last one can be counted.
        // With 100 waiting, a post due in 20 becomes first and wakes; with 10 waiting, another due
        // in 10 goes behind it and does not.
        ZorvSetSignalWakeHook([&wakes] { ++wakes; });
        queue(c.delay);
        // Removed within the round because it refers to the local counter, and the reset at the
        // start of the next case would not remove it.
        ZorvSetSignalWakeHook({});
        EXPECT_EQ(wakes, c.wakes ? 1 : 0);
    }
}

TEST_F(SignalHandlerTest, WakeHookRunsOnThePostingThreadAndOutlivesAReset) {
    std::atomic<int> wakes{0};
    std::thread::id wokenOn;
    ZorvSetSignalWakeHook([&] {
        // A plain variable is enough: the posting thread writes it and the test reads it only
        // after the join.
        wokenOn = std::this_thread::get_id();
        // Posting again from the hook must not deadlock: the handler calls it outside its lock.
        if (wakes.fetch_add(1) == 0) handler.postMessage(b, message("from the hook"), 100);
    });
    ZorvResetSignalHandler(); // keeps the hook
    std::thread poster([&] { handler.postMessage(a, message("p"), 0); });
    // Has to be taken before the join, since a joined std::thread no longer reports the id of the
    // thread it ran.
    const std::thread::id posterId = poster.get_id();
    poster.join();
    ZorvSetSignalWakeHook({});
    // "p" is due at once and calls the hook, whose own post is due 100 later and so does not
    // become the first item.
    EXPECT_EQ(wakes.load(), 1) << "the second post is due later than the first";
    EXPECT_EQ(wokenOn, posterId);

    handler.postMessage(a, message("after removal"), 0); // no hook: nothing to call
    // The clock has not moved, so the hook's message is still waiting and absent from the log; the
    // reset in TearDown releases it.
    handler.pump();
    EXPECT_EQ(log, (Log{"a:-:p", "a:-:after removal"}));
}

TEST_F(SignalHandlerTest, MessagesComeFromTheInstalledFactory) {
    EXPECT_EQ(ZorvCreateMessage("sizeChanged"), nullptr) << "no factory installed";

    std::vector<std::string> made;
    ZorvSetMessageFactory([&made](const char* id) -> IMessage* {
        made.push_back(id);
        return new FakeMessage(id);
    });
    // A created message arrives with a reference that belongs to the caller; adoptRef takes it
    // over without adding another, so the message goes when the variable does.
    ObjectRef<IMessage> first = adoptRef(ZorvCreateMessage("sizeChanged"));
    // A null id reaches the factory as an empty string, as the entry "" in made shows. The factory
    // above depends on that, since a std::string cannot be built from a null pointer.
    ObjectRef<IMessage> second = adoptRef(ZorvCreateMessage(nullptr));

    // Another factory for a while answers the one it replaced, which can be put back.
    auto replaced = ZorvSetMessageFactory([](const char* id) -> IMessage* { return new FakeMessage(id); });
    ASSERT_TRUE(replaced);
    ObjectRef<IMessage> meanwhile = adoptRef(ZorvCreateMessage("meanwhile"));
    // True because a factory was replaced here too, the temporary one. From this point ids are
    // recorded in made again, while "meanwhile" went to the other factory and is missing there.
    EXPECT_TRUE(ZorvSetMessageFactory(std::move(replaced)));
    ObjectRef<IMessage> third = adoptRef(ZorvCreateMessage("again"));

    // Taking the factory out returns it, so this is true and the same call repeated is false. It
    // also drops the lambda that refers to the local vector.
    EXPECT_TRUE(ZorvSetMessageFactory({}));
    EXPECT_FALSE(ZorvSetMessageFactory({})) << "none was installed";
    EXPECT_EQ(ZorvCreateMessage("destroyed"), nullptr);

    // Must be an ASSERT: the lines below dereference the pointers and cannot go on if one of them
    // is null.
    ASSERT_TRUE(first && second && meanwhile && third);
    EXPECT_EQ(nameOf(*first), "sizeChanged");
    EXPECT_EQ(nameOf(*meanwhile), "meanwhile");
    EXPECT_EQ(made, (std::vector<std::string>{"sizeChanged", "", "again"}));
}

} // namespace
} // namespace tz::test
