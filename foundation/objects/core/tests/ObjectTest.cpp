/*
 * Tests the object base class: reference counting, interface lookup, class records, cloning,
 * comparison, property listing, signals and queued messages, then the template that builds an
 * object from a list of faces. A few small classes are defined and registered at the top and
 * reused by the tests below. One counting rule runs through the file: a successful interface query
 * adds a reference except for IObject, so a test gives back what it took before it checks the
 * count again. The tests with queued messages go through the handler returned by
 * ZorvGetSignalHandler, and the table of destruction cases resets it around each case because
 * leftovers would change its counts.
 */
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/tests/TestMessage.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Sanitizers.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

// Stands as the parent class in the cast tests and reports its own destruction through a static,
// since the object itself can't be read afterwards.
class Shape : public Object {
    DECLARE_CLASS(Shape, Object)
public:
    // Overwritten by the destructor of each Shape, Circle or Ring, so it is only meaningful right
    // after the release under test.
    static inline std::int32_t countSeenByDestructor = 0;
    // Reads the count while the object is still alive inside its destructor; the counting test
    // expects the dead mark here, not 0.
    ~Shape() override { countSeenByDestructor = refCount.load(); }
};

// The derived class of the pair: its own record names Shape as parent, which the cast and property
// tests rely on.
class Circle : public Shape {
    DECLARE_CLASS(Circle, Shape)
};

/** A class without a record of its own reports its parent's. */
class Ring : public Circle {};

/** A record without a factory. */
class Tool : public Object {
    // Only the record lacks a factory: C++ code can still construct a Tool, as the clone test does
    // with makeRef.
    DECLARE_CLASS(Tool, Object)
};

// The entry with a null name ends the table, so it has to stay last.
const PropertyDefinition shapeProperties[] = {
    {"area", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {"name", kTypeString, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};
// Lists only what Circle adds; area and name are expected to come from the record of Shape.
const PropertyDefinition circleProperties[] = {
    {"radius", kTypeVariant, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

} // namespace

DEFINE_CLASS(Shape, Object, "Test::Shape");
DEFINE_CLASS_PERSISTENT(Circle, Shape, "Test::Circle", "TestCircle");
DEFINE_CLASS_ABSTRACT(Tool, Object, "Test::Tool");
// Ties the table to the class's typeInfo before registering it; without the table Shape would
// contribute no names to the property test.
CLASS_INITIALIZER(Shape) =
    ClassDescription::Initializer(Shape::typeInfo).properties(shapeProperties).registerClass();
CLASS_INITIALIZER(Circle) =
    ClassDescription::Initializer(Circle::typeInfo).properties(circleProperties).registerClass();

namespace {

using test::countOf;

// Uses a raw pointer so that no smart reference disturbs the numbers. retain and release return
// the new count, which goes 1, 2, 1, 0.
TEST(Object, CountsFromOneAndDestroysAtZero) {
    Shape* shape = new Shape;
    EXPECT_EQ(shape->retain(), 2);
    EXPECT_EQ(shape->release(), 1);
    EXPECT_EQ(shape->release(), 0);
    // The object is gone by now and shape dangles, so the check reads the static that the
    // destructor filled.
    EXPECT_EQ(Shape::countSeenByDestructor, RefCounted::kDeadMark);
}

#if defined(TZ_ADDRESS_SANITIZER)
// Built only with the address sanitizer, because a second release of a freed object is undefined
// behavior and has no dependable outcome without it. EXPECT_DEATH runs the block in a child
// process and matches its error output against the text.
TEST(ObjectDeathTest, DoubleReleaseIsCaught) {
    EXPECT_DEATH(
        {
            Object* object = new Object;
            object->release();
            object->release();
        },
        "heap-use-after-free");
}
#endif

// One row per identifier: whether a plain Object answers it, and how many references the answer
// adds.
struct FaceCase {
    const char* name;
    UID iid;
    bool answered;
    // 0 for a refusal, but also for IObject, which is answered without a reference; releasing
    // after that query would destroy the object.
    std::int32_t countChange;
};

TEST(Object, QueryInterfaceFacesAndReferences) {
    const FaceCase cases[] = {
        {"IObject", IObject::iid, true, 0},     {"ISubject", ISubject::iid, true, 1},
        {"IObserver", IObserver::iid, true, 1}, {"IScriptable", IScriptable::iid, true, 1},
        {"IUnknown", IUnknown::iid, true, 1},   {"ITypeInfo", ITypeInfo::iid, false, 0},
        {"null", kNullUID, false, 0},
    };
    ObjectRef<Object> object;
    object = makeRef<Object>();
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as a non-null value, so a refusal passes only if queryInterface clears the
        // pointer.
        void* out = reinterpret_cast<void*>(1);
        const tresult result = object->queryInterface(c.iid, &out);
        EXPECT_EQ(result, c.answered ? kResultOk : kNoInterface);
        EXPECT_EQ(out != nullptr, c.answered);
        EXPECT_EQ(countOf(object.get()), 1 + c.countChange);
        // Returns the reference the query added, so the next row starts from a count of 1 again.
        if (c.countChange) object->release();
    }
}

// The IUnknown pointer serves as the identity of an object: whichever face is asked, the answer
// has to be the same address, or comparing two faces would fail.
TEST(Object, IdentityIsTheSubjectFace) {
    ObjectRef<Object> object;
    object = makeRef<Object>();
    IUnknown* identity = queryInterface<IUnknown>(static_cast<IScriptable*>(object.get()));
    // Object reaches IUnknown through several faces, so the cast has to name the path; the one
    // through ISubject is the identity.
    EXPECT_EQ(identity, static_cast<IUnknown*>(static_cast<ISubject*>(object.get())));
    identity->release();

    ObjectRef<Object> other;
    other = makeRef<Object>();
    // The two arguments are different base subobjects with different addresses, so comparing the
    // raw pointers would not do.
    EXPECT_TRUE(isSameObject(static_cast<IObserver*>(object.get()), static_cast<IScriptable*>(object.get())));
    EXPECT_FALSE(isSameObject(object->asUnknown(), other->asUnknown()));
    EXPECT_FALSE(isSameObject(object->asUnknown(), nullptr));
    // Two nulls count as the same object, while an object and null do not.
    EXPECT_TRUE(isSameObject(nullptr, nullptr));
    // Back at 1: the identity query was balanced by its release, and the comparisons left no
    // reference behind.
    EXPECT_EQ(countOf(object.get()), 1);
}

// Gets from an interface pointer back to the implementing object. A failed cast gives null, and
// none of these casts adds a reference.
TEST(Object, CastFromAnyFace) {
    ObjectRef<Object> circle;
    circle = makeRef<Circle>();
    EXPECT_EQ(Object::castFrom(static_cast<IObserver*>(circle.get())), circle.get());
    EXPECT_EQ(Object::castFrom(nullptr), nullptr);
    // A Circle passes as a Shape because the cast accepts derived classes; the plain Object below
    // does not.
    EXPECT_EQ(unknown_cast<Shape>(circle->asUnknown()), circle.get());
    ObjectRef<Object> plain;
    plain = makeRef<Object>();
    EXPECT_EQ(unknown_cast<Shape>(plain->asUnknown()), nullptr);
    EXPECT_EQ(circle->getObject(nullptr), nullptr);
    EXPECT_EQ(countOf(circle.get()), 1);
}

// isClass asks for the exact reported class and canCast also accepts its ancestors. A Circle is
// therefore not of class Object, yet can be cast to it.
TEST(Object, ClassTests) {
    ObjectRef<Object> plain, circle, ring;
    plain = makeRef<Object>();
    circle = makeRef<Circle>();
    ring = makeRef<Ring>();
    EXPECT_TRUE(plain->isClass(Object::typeInfo));
    EXPECT_FALSE(circle->isClass(Object::typeInfo));
    EXPECT_TRUE(circle->isClass(Circle::typeInfo));
    EXPECT_TRUE(ring->isClass(Circle::typeInfo)); // no record of its own: reports its parent's
    for (Object* o : {plain.get(), circle.get(), ring.get()})
        EXPECT_TRUE(o->canCast(Object::typeInfo));
    EXPECT_TRUE(circle->canCast<Shape>());
    EXPECT_FALSE(plain->canCast<Shape>());
}

TEST(Object, DefaultsOfPlainObject) {
    ObjectRef<Object> object;
    object = makeRef<Object>();
    // Holds text beforehand to show that a toString which answers false leaves its argument alone.
    String text("keep");
    EXPECT_FALSE(object->toString(text));
    EXPECT_EQ(text, "keep");
    ObjectRef<Object> copy;
    copy.adopt(object->clone());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isClass(Object::typeInfo));
    // Equality of plain objects is identity: a fresh clone differs from its source although
    // neither has any content to tell them apart.
    EXPECT_FALSE(copy->equals(*object));
    EXPECT_TRUE(object->equals(*object));
}

// Cloning does not go by the class record: even Circle, whose record is creatable, yields a plain
// Object. A class that wants copies of its own type has to override clone.
TEST(Object, AClassWithoutACloneOfItsOwnClonesIntoAPlainObject) {
    const struct {
        const char* what;
        ObjectRef<Object> object;
    } cases[] = {
        {"creatable record", makeRef<Circle>()},
        {"no record of its own", makeRef<Ring>()},
        {"record without factory", makeRef<Tool>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<Object> copy;
        copy.adopt(c.object->clone());
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), c.object.get());
        EXPECT_TRUE(copy->isClass(Object::typeInfo));
    }
}

TEST(Object, CompareAndHash) {
    ObjectRef<Object> a, b;
    a = makeRef<Object>();
    b = makeRef<Object>();
    EXPECT_EQ(a->compare(*a), 0);
    // Swapping the operands must flip the sign, or sorting by compare would be inconsistent.
    EXPECT_EQ(a->compare(*b), -b->compare(*a));
    // Needed beside the line above, which would also hold if both comparisons gave 0.
    EXPECT_NE(a->compare(*b), 0);
    // A size of 0 leaves no valid slot, and the answer is 0.
    EXPECT_EQ(a->getHashCode(0), 0);
    // The hash has to be a usable index, from 0 to size - 1. Size 1 allows only 0, and sizes 7 and
    // 100 are not powers of two, so a hash masked for powers of two alone would not be enough.
    for (std::int32_t size : {1, 7, 100, 512}) {
        const std::int32_t h = a->getHashCode(size);
        EXPECT_GE(h, 0);
        EXPECT_LT(h, size);
        EXPECT_EQ(h, a->getHashCode(size));
    }
}

// Copies the names in the order they are reported, so the test can compare order as well as
// content.
class NameCollector final : public IPropertyCollector {
public:
    void addProperty(const PropertyDefinition& property) override { names.push_back(property.name); }
    std::vector<std::string> names;
};

TEST(Object, PropertyNamesMostDerivedFirst) {
    ObjectRef<Object> circle;
    circle = makeRef<Circle>();
    NameCollector collector;
    EXPECT_TRUE(circle->getPropertyNames(collector));
    // The walk goes from the object's class up to its parents and keeps the order inside each
    // table: radius from Circle, then area and name from Shape.
    EXPECT_EQ(collector.names, (std::vector<std::string>{"radius", "area", "name"}));

    ObjectRef<Object> plain;
    plain = makeRef<Object>();
    NameCollector none;
    // With no properties to report the answer is false and the collector is never called.
    EXPECT_FALSE(plain->getPropertyNames(none));
    EXPECT_TRUE(none.names.empty());
}

TEST(Object, ObserversAndSignals) {
    ObjectRef<Object> subject;
    subject = makeRef<Object>();
    ObjectRef<test::RecordingObserver> observer;
    observer = makeRef<test::RecordingObserver>();

    addObserver(subject->asUnknown(), observer.get());
    test::TestMessage hello("hello");
    // Delivery is immediate: the observer has the message when signal returns, without a pump.
    // That also lets the message live on the stack.
    subject->signal(hello);
    EXPECT_EQ(observer->received, "hello;");

    removeObserver(subject->asUnknown(), observer.get());
    subject->signal(hello);
    // The text is unchanged, so the second signal did not reach the removed observer.
    EXPECT_EQ(observer->received, "hello;");
    addObserver(nullptr, observer.get()); // nothing happens
    // Neither signaling nor the add and remove calls left a reference on the subject.
    EXPECT_EQ(countOf(subject.get()), 1);
}

TEST(Object, NothingQueuedReachesADestroyedObject) {
    ObjectRef<Object> subject;
    subject = makeRef<Object>();
    // A raw pointer, so that the release below is the last one and fixes the moment of
    // destruction.
    auto* observer = new test::RecordingObserver;
    subject->addObserver(observer);
    // Queued with the subject as sender; who receives it is settled when the handler is pumped,
    // not here.
    subject->deferSignal(new test::TestMessage("later"));
    ZorvGetSignalHandler().postMessage(observer, new test::TestMessage("posted"), 0);
    observer->release(); // its destructor forgets it as observer

    auto* survivor = new test::RecordingObserver;
    subject->addObserver(survivor);
    ZorvGetSignalHandler().pump();
    // The survivor registered after the signal was deferred and still gets it, while the message
    // posted to the destroyed observer turns up nowhere.
    EXPECT_EQ(survivor->received, "later;");
    subject->removeObserver(survivor);
    survivor->release();
}

/** Logs what reaches it into a log that outlives it. */
class LoggingObject : public Object {
public:
    // The parameter hides the member of the same name: in log(log) the outer name is the member
    // and the inner one the parameter.
    explicit LoggingObject(std::vector<std::string>& log) : log(log) {}
    void notify(ISubject*, IMessage& message) override { log.emplace_back(message.getID().str()); }
    std::vector<std::string>& log;
};

/** A message that counts itself, so a test sees the handler release it. */
class TrackedMessage : public test::TestMessage {
public:
    // Keeps a reference to the counter, which therefore has to outlive the message. It is atomic
    // because some cases create their message on another thread.
    TrackedMessage(const char* id, std::atomic<int>& live) : TestMessage(id), live(live) { ++live; }
    ~TrackedMessage() override { --live; }
    std::atomic<int>& live;
};

/** The victim is destroyed after prepare (on another thread when prepare handed its last reference
    there); subject and survivor live on. survivor observes every subject in a case. */
struct DestructionScene {
    // The logs and the counter come before the objects on purpose: members are destroyed in
    // reverse order, so what the objects and messages refer to is still there when they go.
    std::vector<std::string> victimLog;
    std::vector<std::string> survivorLog;
    std::atomic<int> liveMessages{0};
    // Holds the only reference to the victim, so clearing it or moving it away decides when and on
    // which thread the victim dies.
    ObjectRef<LoggingObject> victim = test::make(new LoggingObject(victimLog));
    ObjectRef<LoggingObject> survivor = test::make(new LoggingObject(survivorLog));
    ObjectRef<Object> subject = test::make(new Object);

    IMessage* message(const char* id) { return new TrackedMessage(id, liveMessages); }
};

// One way to involve the handler with the victim before its destruction; prepare must leave no
// extra reference to it.
struct DestructionCase {
    const char* what;
    std::function<void(DestructionScene&)> prepare;
};

// The destructor skips the signal handler for an object it never kept anything for; whatever it kept,
// whichever thread queued it or destroys the object, nothing may reach the object, or come from it, after.
TEST(Object, NothingReachesADestroyedObjectWhateverTheHandlerKeptForIt) {
    const DestructionCase cases[] = {
        {"never known to the handler", [](DestructionScene&) {}},
        {"observing a subject", [](DestructionScene& s) { s.subject->addObserver(s.victim); }},
        {"observed", [](DestructionScene& s) { s.victim->addObserver(s.survivor); }},
        {"observed and observing, then neither",
         [](DestructionScene& s) {
             // Sets up both directions and undoes them, so the handler has known the victim but
             // should hold nothing for it at destruction.
             s.victim->addObserver(s.survivor);
             s.subject->addObserver(s.victim);
             s.victim->removeObserver(s.survivor);
             s.subject->removeObserver(s.victim);
         }},
        {"posted to",
         [](DestructionScene& s) { ZorvGetSignalHandler().postMessage(s.victim, s.message("p"), 0); }},
        {"posted to with a delay",
         [](DestructionScene& s) { ZorvGetSignalHandler().postMessage(s.victim, s.message("p"), 5000); }},
        {"its deferred signal queued, unobserved",
         [](DestructionScene& s) { s.victim->deferSignal(s.message("d")); }},
        {"its deferred signal queued",
         [](DestructionScene& s) {
             // Unlike the row above, the signal has a live recipient, so a queued item that
             // outlived the victim would show up in the survivor's log.
             s.victim->addObserver(s.survivor);
             s.victim->deferSignal(s.message("d"));
         }},
        {"posted to from another thread",
         [](DestructionScene& s) {
             // join makes the post complete before the victim is destroyed: the case is about
             // crossing threads, not about a race.
             std::thread([&s] { ZorvGetSignalHandler().postMessage(s.victim, s.message("p"), 0); }).join();
         }},
        {"its deferred signal queued from another thread",
         [](DestructionScene& s) {
             s.victim->addObserver(s.survivor);
             std::thread([&s] { s.victim->deferSignal(s.message("d")); }).join();
         }},
        {"posted to and destroyed on another thread",
         [](DestructionScene& s) {
             // The closure takes over the last reference, so the victim dies with the closure on
             // the new thread, after posting to itself.
             std::thread([&s, victim = std::move(s.victim)] {
                 ZorvGetSignalHandler().postMessage(victim, s.message("p"), 0);
             }).join();
         }},
        {"its deferred signal queued, then destroyed on another thread",
         [](DestructionScene& s) {
             s.victim->addObserver(s.survivor);
             std::thread([&s, victim = std::move(s.victim)] { victim->deferSignal(s.message("d")); }).join();
         }},
        {"observing, then destroyed on another thread",
         [](DestructionScene& s) {
             s.subject->addObserver(s.victim);
             // The body is empty because owning the reference is enough: the victim is destroyed
             // when the thread lets go of its closure.
             std::thread([victim = std::move(s.victim)] {}).join();
         }},
    };
    for (const DestructionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops whatever earlier tests left in the handler, which would otherwise spoil hasPending
        // and the number pump returns.
        ZorvResetSignalHandler();
        DestructionScene scene;
        scene.subject->addObserver(scene.survivor);
        // Taken before prepare, because some cases move the reference out and scene.victim is no
        // longer usable as a source for the address.
        ISubject* victimAddress = scene.victim.get();
        c.prepare(scene);
        // Destroys the victim in the cases that stayed on this thread; in the others the reference
        // has already been moved away.
        scene.victim = nullptr;

        ISignalHandler& handler = ZorvGetSignalHandler();
        EXPECT_FALSE(handler.hasPending()) << "the victim's queued items went with it";
        // Only the address is used: the handler must have no observers left under it.
        TrackedMessage stale("stale", scene.liveMessages);
        // If the survivor were still registered under this address it would log "stale" and the
        // comparison of its log below would fail.
        handler.signal(victimAddress, stale);
        // Under the address sanitizer a delivery to the victim is a use after free; elsewhere its log shows.
        TrackedMessage after("after", scene.liveMessages);
        scene.subject->signal(after);
        handler.postMessage(scene.survivor, scene.message("survivor"), 0);
        // Exactly one item is handled, the survivor's; a 2 would mean that something queued for or
        // by the victim was still there.
        EXPECT_EQ(handler.pump(), 1);
        EXPECT_TRUE(scene.victimLog.empty());
        // "after" comes first because signal delivers at once, while the posted message waits for
        // the pump. A "p" or "d" here would have come from the victim's queue.
        EXPECT_EQ(scene.survivorLog, (std::vector<std::string>{"after", "survivor"}));
        // The two are stale and after. In a case that posts, the count goes 1 for the queued
        // message, 0 with the victim, 2 for the stack messages, 3 for the survivor's, and 2 after
        // the pump.
        EXPECT_EQ(scene.liveMessages.load(), 2) << "only the messages on the stack are left";
        ZorvResetSignalHandler();
    }
}

// The return value of release shows the count after each step: 1 proves the query had added a
// reference, and the final 0 proves the refused query added none.
TEST(Object, SmallObjectPattern) {
    auto* message = new test::TestMessage("x");
    void* out = nullptr;
    EXPECT_EQ(message->queryInterface(IMessage::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<IMessage*>(message));
    EXPECT_EQ(message->release(), 1);
    EXPECT_EQ(message->queryInterface(IUnknown::iid, &out), kResultOk);
    EXPECT_EQ(message->release(), 1);
    EXPECT_EQ(message->queryInterface(ISubject::iid, &out), kNoInterface);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(message->release(), 0);
}

// ---- declarative face lists ----------------------------------------------------------------------------

template <std::uint32_t N>
class IListedFace : public IUnknown {
public:
    // N shifts the first word, so 1 to 4 give identifiers ending in 41 to 44 there, distinct from
    // the 50 and 51 used by the faces below.
    static constexpr UID iid{0x6C1E2B40 + N, 0x13A5, 0x4C77, 0x9B, 0x0E, 0x52, 0x7A, 0x31, 0xD4, 0x68, 0xF2};

protected:
    // Protected and not virtual: nobody can delete through a face, so the lifetime stays with
    // retain and release.
    ~IListedFace() = default;
};

using IPlainFace = IListedFace<1>;
using IOldFace = IListedFace<2>;
using IUnlistedFace = IListedFace<3>;
using IWideFace = IListedFace<4>; // extended by INarrowFace

/** A newer face that also answers the identifier of the face it replaces. */
class INewFace : public IUnknown {
public:
    static constexpr UID iid{0x6C1E2B50, 0x13A5, 0x4C77, 0x9B, 0x0E, 0x52, 0x7A, 0x31, 0xD4, 0x68, 0xF2};
    // Whoever asks for the old identifier receives an INewFace pointer, not an IOldFace one.
    static constexpr UID iid2 = IOldFace::iid;

protected:
    ~INewFace() = default;
};

// Extends the wide face, so a class implementing it has an IWideFace already and must not inherit
// a second one.
class INarrowFace : public IWideFace {
public:
    static constexpr UID iid{0x6C1E2B51, 0x13A5, 0x4C77, 0x9B, 0x0E, 0x52, 0x7A, 0x31, 0xD4, 0x68, 0xF2};

protected:
    ~INarrowFace() = default;
};

class Listed : public Implements<Object, IPlainFace, IOldFace> {};

/** Lists faces on top of Listed's: the new face answers the old identifier before Listed does, and the
    wide face comes through the narrow one that extends it. */
class Relisted final : public Implements<Listed, INewFace, INarrowFace, IWideFace> {};

struct ListedCase {
    const char* what;
    UID iid;
    // A function rather than a pointer, since the address can only be worked out once the object
    // exists.
    void* (*face)(Relisted&); // the face expected, null when refused
    std::int32_t countChange;
};

// The faces a class lists are tried before those of its base, and what nobody in the chain lists
// is refused.
TEST(Implements, AnswersItsFacesFirstThenTheBaseClasses) {
    const ListedCase cases[] = {
        {"new face", INewFace::iid, [](Relisted& o) -> void* { return static_cast<INewFace*>(&o); }, 1},
        {"old identifier: the subclass's face first", IOldFace::iid,
         [](Relisted& o) -> void* { return static_cast<INewFace*>(&o); }, 1},
        {"narrow face", INarrowFace::iid, [](Relisted& o) -> void* { return static_cast<INarrowFace*>(&o); },
         1},
        {"wide face through the narrow one", IWideFace::iid,
         [](Relisted& o) -> void* { return static_cast<IWideFace*>(static_cast<INarrowFace*>(&o)); }, 1},
        {"base class's face", IPlainFace::iid,
         [](Relisted& o) -> void* { return static_cast<IPlainFace*>(&o); }, 1},
        {"object face, no reference", IObject::iid,
         [](Relisted& o) -> void* { return static_cast<IObject*>(&o); }, 0},
        {"scripting face", IScriptable::iid,
         [](Relisted& o) -> void* { return static_cast<IScriptable*>(&o); }, 1},
        {"identity", IUnknown::iid, [](Relisted& o) -> void* { return o.asUnknown(); }, 1},
        {"unlisted face", IUnlistedFace::iid, [](Relisted&) -> void* { return nullptr; }, 0},
    };
    auto object = test::make(new Relisted);
    for (const ListedCase& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = object.get(); // not null, so a refusal has to clear it
        const void* expected = c.face(*object);
        EXPECT_EQ(object->queryInterface(c.iid, &out), expected ? kResultOk : kNoInterface);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(countOf(object.get()), 1 + c.countChange);
        // Gives back the reference just counted; the object face added none and must not be
        // released.
        if (c.countChange) object->release();
    }
}

// The counterpart to the table above: without a subclass in front, the old identifier leads to the
// old face itself.
TEST(Implements, BaseClassAloneAnswersItsOwnFaceForItsIdentifier) {
    auto object = test::make(new Listed);
    void* out = nullptr;
    ASSERT_EQ(object->queryInterface(IOldFace::iid, &out), kResultOk);
    EXPECT_EQ(out, static_cast<IOldFace*>(object.get()));
    object->release();
}

// The faces share one count, whichever pointer is used: 1, then 2, 3, 2 and 1 again. The cast to
// IWideFace also compiles only while Relisted has a single base of that type.
TEST(Implements, EveryFaceCountsOnTheObject) {
    auto object = test::make(new Relisted);
    EXPECT_EQ(static_cast<IPlainFace*>(object.get())->retain(), 2);
    EXPECT_EQ(static_cast<INewFace*>(object.get())->retain(), 3);
    EXPECT_EQ(static_cast<IWideFace*>(object.get())->release(), 2);
    EXPECT_EQ(object->release(), 1);
}

TEST(Implements, SimpleInterfaceObjectAnswersItsFaceAndItself) {
    class Plain final : public SimpleInterfaceObject<IPlainFace> {};
    auto object = test::make(new Plain);
    IPlainFace* face = object.get();
    EXPECT_EQ(queryInterface<IPlainFace>(face), face);
    // Here the identity is the IUnknown of RefCounted, whereas an Object uses the one of its
    // ISubject face.
    EXPECT_EQ(queryInterface<IUnknown>(face), static_cast<IUnknown*>(static_cast<RefCounted*>(object.get())));
    // One reference held by the test and one from each of the two queries; the two releases below
    // return those.
    EXPECT_EQ(countOf(object.get()), 3);
    object->release();
    object->release();
    EXPECT_EQ(queryInterface<ISubject>(face), nullptr);
    EXPECT_EQ(countOf(object.get()), 1);
}

// A null out gets a refusal rather than a write through it.
TEST(Implements, NullOutIsRefusedWithoutRetaining) {
    auto object = test::make(new Relisted);
    // Mixes faces from Relisted's list, from Listed and from Object, so the null check has to hold
    // at each level of the lookup.
    for (const UID& iid : {INewFace::iid, IPlainFace::iid, IObject::iid, ISubject::iid, IUnknown::iid}) {
        EXPECT_EQ(object->queryInterface(iid, nullptr), kNoInterface);
        EXPECT_EQ(countOf(object.get()), 1);
    }
    // Plain objects and messages are checked separately, since neither goes through a list added
    // with Implements here.
    auto plain = test::make(new Object);
    EXPECT_EQ(plain->queryInterface(IObject::iid, nullptr), kNoInterface);
    EXPECT_EQ(plain->queryInterface(IUnknown::iid, nullptr), kNoInterface);
    auto message = test::make(new test::TestMessage("x"));
    EXPECT_EQ(message->queryInterface(IUnknown::iid, nullptr), kNoInterface);
    EXPECT_EQ(countOf(message.get()), 1);
}

} // namespace
} // namespace tz
