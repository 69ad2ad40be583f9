/*
 * Exercises message delivery through a name in the global atom table, the subscriptions built on
 * such a name, and the link that follows a single object. A NamedSubject looks up the object
 * registered under its name and passes the message on to that object's observers, while
 * addNamedObserver makes the object if the table has none. The observers append each message
 * identifier and a semicolon to a string, so one comparison checks order and count together. The
 * atom table and the signal handler are shared by the whole process, so the fixtures reset the
 * handler around each test, and the channel fixture also takes its name out of the table.
 */
#include "foundation/objects/messages/NamedSubject.h"

#include "foundation/objects/collections/UnknownList.h"
#include "foundation/objects/core/tests/TestMessage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/core/AtomTable.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::RecordingObserver;
using test::WatchedObject;

using test::countOf;

/** An observer that runs a function on each message (after recording its identifier). */
class ReactingObserver : public RecordingObserver {
public:
    // The identifier is recorded before the reaction runs, so a reaction that removes this very
    // observer still leaves the message in received.
    void notify(ISubject* subject, IMessage& message) override {
        RecordingObserver::notify(subject, message);
        if (onNotify) onNotify(subject, message);
    }
    // Empty by default, in which case the observer only records.
    std::function<void(ISubject*, IMessage&)> onNotify;
};

// The channel tests all share this one table entry, so a test that left it behind would change
// what the next one finds.
constexpr const char* kChannel = "Test.NamedChannel";

/** Starts and ends with an empty signal handler and without the test channels. */
class NamedChannel : public ::testing::Test {
protected:
    // The name is not cleared here. Each test relies on the TearDown before it for a table without
    // the channel.
    void SetUp() override {
        ZorvResetSignalHandler();
        first = makeRef<ReactingObserver>();
        second = makeRef<ReactingObserver>();
    }
    // Registering null under the name removes the entry. This happens while the fixture's
    // observers are still alive, because the members are destroyed only after TearDown.
    void TearDown() override {
        ZorvGetAtomTable().registerAtom(kChannel, nullptr);
        ZorvResetSignalHandler();
    }
    // Makes a new NamedSubject for each message, so nothing found by an earlier lookup can be
    // reused. The message may live on the stack because signal delivers it before returning;
    // deferSignal needs one from the heap.
    static void send(const char* id) {
        NamedSubject channel(kChannel);
        Message message(id);
        channel.signal(message);
    }
    ObjectRef<ReactingObserver> first;
    ObjectRef<ReactingObserver> second;
};

// The strings are checked straight after send, without pumping the signal handler, so a delivery
// that was merely queued would fail here.
TEST_F(NamedChannel, EveryListenerOfTheNameHearsBeforeSignalReturns) {
    addNamedObserver(kChannel, first.get());
    addNamedObserver(kChannel, second.get());
    send("AutoSaveSettings");
    EXPECT_EQ(first->received, "AutoSaveSettings;");
    EXPECT_EQ(second->received, "AutoSaveSettings;");

    // Taking one listener off must leave the channel working for the other: first stays at one
    // entry while second gets its next one.
    removeNamedObserver(kChannel, first.get());
    send("BackupSettings");
    EXPECT_EQ(first->received, "AutoSaveSettings;");
    EXPECT_EQ(second->received, "AutoSaveSettings;BackupSettings;");
}

TEST_F(NamedChannel, SubscribingMakesTheChannelSignallingDoesNot) {
    IAtomTable& atoms = ZorvGetAtomTable();
    NamedSubject channel(kChannel);
    Message message("ping");
    channel.signal(message);
    // Removing an observer from a name that has no object must do nothing, and above all must not
    // make the object.
    removeNamedObserver(kChannel, first.get());
    EXPECT_EQ(atoms.lookupAtom(kChannel), nullptr);
    EXPECT_EQ(channel.getSubject(), nullptr);

    addNamedObserver(kChannel, first.get());
    // A successful lookup hands over a reference, which is given back with release below. The
    // lookup above found nothing and so has nothing to release.
    IUnknown* made = atoms.lookupAtom(kChannel);
    ASSERT_NE(made, nullptr);
    channel.signal(message);
    EXPECT_EQ(first->received, "ping;");
    // The two pointers have different interface types, so they are compared by object identity and
    // not by address.
    EXPECT_TRUE(isSameObject(channel.getSubject(), made));
    made->release();

    // Nothing without a name or an observer.
    addNamedObserver(nullptr, first.get());
    addNamedObserver("", first.get());
    EXPECT_EQ(atoms.lookupAtom(""), nullptr);
}

// The channel is built once and signalled in four states of the table: no entry, early,
// replacement, and no entry again. It must look the name up each time, since a remembered pointer
// would still reach the object of the state before.
TEST_F(NamedChannel, FollowsTheObjectTheTableHoldsNow) {
    NamedSubject channel(kChannel);
    Message message("ping");
    channel.signal(message); // no object yet

    ObjectRef<Object> early;
    early = makeRef<Object>();
    early->addObserver(first.get());
    ZorvGetAtomTable().registerAtom(kChannel, early->asUnknown());
    channel.signal(message);
    EXPECT_EQ(first->received, "ping;");

    ObjectRef<Object> replacement;
    replacement = makeRef<Object>();
    replacement->addObserver(second.get());
    // Registering under a name already in use replaces the entry. The first observer is still
    // registered with early, but the channel no longer leads there, so it stays at one "ping;".
    ZorvGetAtomTable().registerAtom(kChannel, replacement->asUnknown());
    channel.signal(message);
    EXPECT_EQ(first->received, "ping;");
    EXPECT_EQ(second->received, "ping;");

    ZorvGetAtomTable().registerAtom(kChannel, nullptr);
    channel.signal(message);
    EXPECT_EQ(second->received, "ping;");
    EXPECT_EQ(channel.getSubject(), nullptr);
    // Each count is back to the test's own reference, so neither the table nor the channel has
    // kept one on an object it no longer leads to.
    EXPECT_EQ(countOf(early.get()), 1);
    EXPECT_EQ(countOf(replacement.get()), 1);
}

TEST_F(NamedChannel, DeferredSignalArrivesOnlyWhenTheQueueIsServed) {
    ObjectRef<Object> argument;
    argument = makeRef<Object>();
    // The argument serves as a probe for the message's lifetime: once a message is gone, the
    // argument's count must be back at 1, the test's own reference.
    auto messageHolding = [&](const char* id) {
        Variant value;
        value.setObject(argument.get());
        return new Message(id, value);
    };
    NamedSubject channel(kChannel);
    // deferSignal takes over the new message, also when there is nobody to deliver it to. The
    // caller never releases it, so a message that was simply dropped would leak and keep its
    // argument.
    channel.deferSignal(messageHolding("lost")); // no channel yet: released at once
    EXPECT_EQ(countOf(argument.get()), 1);
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());

    addNamedObserver(kChannel, first.get());
    channel.deferSignal(messageHolding("later"));
    EXPECT_EQ(first->received, "");
    // Delivery happens inside pump, which returns 1 for the one queued message. Until then the
    // listener has heard nothing.
    EXPECT_EQ(ZorvGetSignalHandler().pump(), 1);
    EXPECT_EQ(first->received, "later;");
    EXPECT_EQ(countOf(argument.get()), 1);
}

// Removing observers in the middle of a delivery must not upset the walk over them. For "one",
// first hears it and removes itself and second; second has not had its turn and must be skipped,
// while third must still be reached although two entries before it are gone. For "two", only third
// is left.
TEST_F(NamedChannel, RemovalDuringDelivery) {
    ObjectRef<ReactingObserver> third;
    third = makeRef<ReactingObserver>();
    // The first listener takes itself and the second off the channel while the signal is delivered.
    first->onNotify = [&](ISubject*, IMessage&) {
        removeNamedObserver(kChannel, first.get());
        removeNamedObserver(kChannel, second.get());
    };
    addNamedObserver(kChannel, first.get());
    addNamedObserver(kChannel, second.get());
    addNamedObserver(kChannel, third.get());
    send("one");
    send("two");
    EXPECT_EQ(first->received, "one;");
    EXPECT_EQ(second->received, "");
    EXPECT_EQ(third->received, "one;two;");
}

TEST_F(NamedChannel, SubscriptionSubscribesOnceAndEndsWithItsOwner) {
    {
        // Construction only notes the name and the listener. Nothing is registered until subscribe
        // is called.
        NamedSubscription subscription(kChannel, first.get());
        EXPECT_FALSE(subscription.isSubscribed());
        subscription.subscribe();
        // The second call must not register the listener again, or the single "ping" below would
        // be recorded as "ping;ping;".
        subscription.subscribe();
        EXPECT_TRUE(subscription.isSubscribed());
        send("ping");
        EXPECT_EQ(first->received, "ping;");
        subscription.unsubscribe();
        send("unheard");
        // Subscribed once more so that the end of the scope meets a live subscription. The
        // destructor has to end it, otherwise "after" would be heard.
        subscription.subscribe();
    }
    send("after");
    EXPECT_EQ(first->received, "ping;");
}

/** A window that signals its activity, a channel and a subscription that follows the window. */
class ActivationTest : public NamedChannel {
protected:
    // The base SetUp runs first, so the handler is reset and the observers exist before the
    // windows are made.
    void SetUp() override {
        NamedChannel::SetUp();
        window = makeRef<Object>();
        otherWindow = makeRef<Object>();
    }
    // Signals the object directly and not through the named channel, as a window does when its own
    // state changes.
    static void signalFrom(Object* sender, const char* id) {
        Message message(id);
        sender->signal(message);
    }
    ObjectRef<Object> window;
    ObjectRef<Object> otherWindow;
};

TEST_F(ActivationTest, FollowsTheWatchedWindowOnly) {
    // One message and the state expected after it. subscribedAfter describes the subscription
    // whichever window sent the message.
    struct Step {
        bool fromWatched;
        const char* id;
        bool subscribedAfter;
    };
    // In "another window is ignored", for example, the other window's "activate" leaves the state
    // false, the watched window's "activate" makes it true, and the other window's "deactivate"
    // must leave it true.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"activate subscribes", {{true, "activate", true}}},
        {"twice subscribes once", {{true, "activate", true}, {true, "activate", true}}},
        {"deactivate first does nothing", {{true, "deactivate", false}}},
        {"deactivate ends", {{true, "activate", true}, {true, "deactivate", false}}},
        {"another window is ignored",
         {{false, "activate", false}, {true, "activate", true}, {false, "deactivate", true}}},
        {"other messages are ignored",
         {{true, "changed", false}, {true, "activate", true}, {true, "changed", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRef<RecordingObserver> listener;
        listener = makeRef<RecordingObserver>();
        // Declared after the listener and so destroyed before it, at the end of each round. It can
        // then still take the listener off the channel, and no case inherits a subscription from
        // the one before.
        ActivationSubscription subscription(kChannel, listener.get());
        subscription.watch(window->asUnknown());
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.id);
            signalFrom(step.fromWatched ? window.get() : otherWindow.get(), step.id);
            EXPECT_EQ(subscription.isSubscribed(), step.subscribedAfter);
        }
        send("ping");
        // A second "activate" must not have subscribed the observer twice.
        EXPECT_EQ(listener->received, c.steps.back().subscribedAfter ? "ping;" : "");
    }
}

// The subscription goes while it is both subscribed and watching, so its destructor has two
// registrations to undo: the listener's on the channel and its own on the window.
TEST_F(ActivationTest, DestroyingLeavesChannelAndWindow) {
    {
        ActivationSubscription subscription(kChannel, first.get());
        subscription.watch(window->asUnknown());
        signalFrom(window.get(), "activate");
        ASSERT_TRUE(subscription.isSubscribed());
    }
    send("ping");
    EXPECT_EQ(first->received, "");
    // The window no longer knows the destroyed subscription (AddressSanitizer would report a delivery).
    signalFrom(window.get(), "deactivate");
}

TEST_F(ActivationTest, ForgetsAWindowThatIsDestroyed) {
    ActivationSubscription subscription(kChannel, first.get());
    subscription.watch(window->asUnknown());
    signalFrom(window.get(), "activate");
    signalFrom(window.get(), "destroyed");
    EXPECT_EQ(subscription.getWatched(), nullptr);
    // Losing the window does not end the subscription. Only the watched pointer is cleared, and
    // the listener goes on hearing the channel.
    EXPECT_TRUE(subscription.isSubscribed());
    window.reset(); // the subscription's destructor must not reach for it
}

TEST_F(ActivationTest, AnswersOnlyTheObserverFace) {
    ActivationSubscription subscription(kChannel, first.get());
    void* out = nullptr;
    EXPECT_EQ(subscription.queryInterface(IObserver::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<IObserver*>(&subscription));
    EXPECT_EQ(subscription.queryInterface(IUnknown::iid, &out), kResultOk);
    // out still holds the pointer from the query before, so the check below proves that a refused
    // query clears it.
    EXPECT_EQ(subscription.queryInterface(ISubject::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    // Both calls answer a fixed 1 because no count is kept. The subscription lives on the stack
    // here, so a release that deleted it would be fatal.
    EXPECT_EQ(subscription.retain(), 1);
    EXPECT_EQ(subscription.release(), 1);
}

/** Objects that a link can point at, signalling "destroyed" on request. */
class ObserverLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        a = makeRef<WatchedObject>();
        b = makeRef<WatchedObject>();
    }
    void TearDown() override { ZorvResetSignalHandler(); }
    // Only sends the message; the object itself stays alive. That lets a test look at the link's
    // state before the object really goes.
    static void destroyedFrom(Object* sender) {
        Message message(MessageID::kDestroyed);
        sender->signal(message);
    }
    ObjectRef<WatchedObject> a;
    ObjectRef<WatchedObject> b;
};

TEST_F(ObserverLinkTest, UnlinksOnDestroyedFromTheLinkedObjectOnly) {
    ObserverLink link;
    link.setSubject(a.get());
    EXPECT_EQ(link.getLinkedObject(), a->asUnknown());
    EXPECT_TRUE(link.hasSubject());
    EXPECT_EQ(countOf(a.get()), 1) << "the link holds no reference";

    // Neither "destroyed" from an object that is not linked nor another message from the linked
    // one may break the link.
    destroyedFrom(b.get());
    Message changed(MessageID::kChanged);
    a->signal(changed);
    EXPECT_TRUE(link.hasSubject());

    destroyedFrom(a.get());
    EXPECT_FALSE(link.hasSubject());
    EXPECT_EQ(link.getLinkedObject(), nullptr);
    a.reset(); // nothing of the link is left with it
    EXPECT_EQ(link.getLinkedSubject(), nullptr);
}

// The link is registered as an IObserver, yet it refuses to hand out even that interface. face
// starts out non-null so that the clearing can be seen, and a null out pointer must not be written
// through.
TEST_F(ObserverLinkTest, AnswersNoInterfaceEvenWithoutAnOutPointer) {
    ObserverLink link;
    void* face = &link;
    EXPECT_EQ(link.queryInterface(IObserver::iid, &face), kNoInterface);
    EXPECT_EQ(face, nullptr);
    EXPECT_EQ(link.queryInterface(IObserver::iid, nullptr), kNoInterface);
}

TEST_F(ObserverLinkTest, RetargetsAndLetsGo) {
    ObserverLink link;
    link.setSubject(a.get());
    // Pointing the link at b has to take it off a first, since a link follows one object at a
    // time.
    link.setSubject(b.get());
    EXPECT_EQ(link.getLinkedObject(), b->asUnknown());
    destroyedFrom(a.get()); // no longer observed
    EXPECT_TRUE(link.hasSubject());

    // Something without a subject face cannot be linked; the old link is gone all the same.
    ObjectRef<UnknownList> list;
    list = makeRef<UnknownList>();
    link.setSubject(list->asUnknown());
    EXPECT_FALSE(link.hasSubject());
    // The failed setSubject above already took the link off b, so this signal must find no link to
    // notify.
    destroyedFrom(b.get());

    link.setSubject(a.get());
    // Null is a valid argument and means unlink. The cast gives the null pointer a definite type
    // for the call.
    link.setSubject(static_cast<IUnknown*>(nullptr));
    EXPECT_FALSE(link.hasSubject());

    void* out = &link;
    EXPECT_EQ(link.queryInterface(IObserver::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ObserverLinkTest, DestroyedLinkIsNoLongerObserving) {
    {
        ObserverLink link;
        link.setSubject(a.get());
        // Comparing the whole set shows that the link is registered and that nothing else was
        // registered along with it.
        EXPECT_EQ(a->observers, std::set<IObserver*>{&link});
    }
    EXPECT_TRUE(a->observers.empty()) << "the link left the object when it went";
    // AddressSanitizer would also report a delivery to the destroyed link.
    destroyedFrom(a.get());
}

TEST_F(ObserverLinkTest, ObserveMovesAnObserverBetweenObjects) {
    ObjectRef<RecordingObserver> observer;
    observer = makeRef<RecordingObserver>();
    ObjectRef<Object> holder;
    auto ping = [](Object* target) {
        Message message("ping");
        target->signal(message);
    };

    // Object is named explicitly because a.get() points to a WatchedObject while the holder refers
    // to an Object.
    ObserverLink::observe<Object>(observer.get(), holder, a.get());
    EXPECT_EQ(holder.get(), a.get());
    // One reference is the fixture's and the other the holder's. Unlike a plain link, observe
    // keeps its object alive through the holder.
    EXPECT_EQ(countOf(a.get()), 2);
    ping(a.get());
    EXPECT_EQ(observer->received, "ping;");

    // The same object again: still held once and still observed.
    ObserverLink::observe<Object>(observer.get(), holder, a.get());
    EXPECT_EQ(countOf(a.get()), 2);
    ping(a.get());
    EXPECT_EQ(observer->received, "ping;ping;");

    // Moving to b gives up the reference on a and stops observing it. Both objects are pinged
    // below, but the string grows by one entry only, the one from b.
    ObserverLink::observe<Object>(observer.get(), holder, b.get());
    EXPECT_EQ(countOf(a.get()), 1);
    EXPECT_EQ(countOf(b.get()), 2);
    ping(a.get());
    ping(b.get());
    EXPECT_EQ(observer->received, "ping;ping;ping;");

    // A null object empties the holder, drops its reference and ends the observation.
    ObserverLink::observe<Object>(observer.get(), holder, nullptr);
    EXPECT_EQ(holder.get(), nullptr);
    EXPECT_EQ(countOf(b.get()), 1);
    ping(b.get());
    EXPECT_EQ(observer->received, "ping;ping;ping;");

    // A held object whose only reference is the holder's survives being given again.
    ObjectRef<Object> only;
    only = makeRef<Object>();
    ObserverLink::observe<Object>(observer.get(), holder, only.get());
    only.reset();
    // The holder has the only reference now. Releasing the held object before retaining the new
    // one would take its count to 0 and leave the pointer just passed in dangling.
    ObserverLink::observe<Object>(observer.get(), holder, holder.get());
    ASSERT_NE(holder.get(), nullptr);
    ping(holder.get());
    EXPECT_EQ(observer->received, "ping;ping;ping;ping;");
    // Ends the observation before the observer and the holder go out of scope.
    ObserverLink::observe<Object>(observer.get(), holder, nullptr);
}

} // namespace
} // namespace tz
