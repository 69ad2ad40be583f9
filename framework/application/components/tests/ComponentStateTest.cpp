/*
 * Follows what a component stores, signals and shares with others during its life. Values go from
 * one component into an Attributes list wrapped in a Storage and from there into a second
 * component, with StateChild recording what reaches the children. Signals are collected by
 * MessageLog as one string, and deferred ones need a pump of the signal handler before they
 * arrive. Ownership is checked by reference counts, mainly for named objects and for clones, which
 * share parameters but get children of their own.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/testing/ComponentTesting.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

/** Records "id(argument 0);" for each message it hears. */
class MessageLog : public Object {
public:
    // Turns a message into text such as "propertyChanged(title);", so that one string comparison
    // covers the content, number and order of the messages.
    void notify(ISubject*, IMessage& message) override {
        heard += std::string(message.getID().str()) + "(" + message.getArg(0).asString().toUTF8() + ");";
    }
    std::string heard;
};

/** A component whose save answers as configured and writes one entry when asked to. */
class StateChild : public Component {
public:
    // In the initialisers the outer name is the member and the one in parentheses is the
    // parameter.
    StateChild(const char* name, bool answer, bool writes)
        : Component(String(name)), answer(answer), writes(writes) {}
    // The entry is written before the answer is given, so a child can write and still refuse, as
    // the child named "refuses" does below.
    bool save(const Storage& storage) const override {
        if (writes) Attributes::setInt64Value(storage.getAttributes(), "level", 3);
        return answer;
    }
    bool load(const Storage& storage) override {
        loads++;
        // The number of entries tells a load with real state from a load with an empty list.
        loadedEntries = storage.getAttributes().countAttributes();
        return true;
    }
    bool answer;
    bool writes;
    int loads = 0;
    // Stays at -1 until load is called; 0 means that load was called with an empty list.
    int loadedEntries = -1;
};

/** A component with the storable parameter "gain" (integer 0..10) and the plain parameter "temp". */
ObjectRef<Component> componentWithParameters(const char* name) {
    auto component = test::make(new Component(String(name)));
    // The flag decides what is saved: gain has it and temp does not.
    component->getParams().addInteger(0, 10, "gain", 1)->setFlag(IParameter::kStorable, true);
    component->getParams().addInteger(0, 10, "temp", 2);
    return component;
}

// ---- persistence ---------------------------------------------------------------------------------------

TEST(ComponentState, SaveAndLoadCarryTheStorableParameterValues) {
    auto source = componentWithParameters("source");
    source->findParameter("gain")->setValue(Variant(4), false);
    source->findParameter("temp")->setValue(Variant(9), false);
    auto stored = test::make(new Attributes);
    EXPECT_TRUE(source->save(Storage(*stored)));
    // Two parameters were set but one entry is stored, because temp is not storable.
    EXPECT_EQ(stored->countAttributes(), 1);

    auto target = componentWithParameters("target");
    EXPECT_TRUE(target->load(Storage(*stored)));
    EXPECT_EQ(target->findParameter("gain")->getValue().asInt(), 4);
    // The 9 set in the source was not stored, so the target keeps the value it started with.
    EXPECT_EQ(target->findParameter("temp")->getValue().asInt(), 0);

    auto bare = test::make(new Component(String("bare")));
    auto nothing = test::make(new Attributes);
    EXPECT_TRUE(bare->save(Storage(*nothing)));
    EXPECT_TRUE(nothing->isEmpty());
    // The list holds an entry for gain, which this component does not have. Entries without a
    // matching parameter do not make load fail.
    EXPECT_TRUE(bare->load(Storage(*stored)));
}

// A child's state is kept only if its save answers true and has written something. The first child
// writes but answers false, the second answers true but writes nothing, so only the third leaves
// an entry.
TEST(ComponentState, ChildStatesKeepOnlyChildrenThatSavedSomething) {
    auto parent = test::make(new Component(String("parent")));
    parent->addChild(new StateChild("refuses", false, true));
    parent->addChild(new StateChild("empty", true, false));
    parent->addChild(new StateChild("writes", true, true));
    auto stored = test::make(new Attributes);
    EXPECT_TRUE(parent->saveChildStates(Storage(*stored)));
    ASSERT_EQ(stored->countAttributes(), 1);
    Variant value;
    ASSERT_TRUE(stored->getAttribute(value, "writes"));
    // The state of a child is an attribute list of its own, stored in the parent's list under the
    // child's name.
    Attributes* state = Attributes::cast(value.asUnknown());
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Attributes::getNumberAsInt64(*state, "level"), 3);
}

TEST(ComponentState, LoadingChildStatesWithAndWithoutMissingOnes) {
    struct Case {
        const char* what;
        bool loadMissing;
        int presentLoads;
        int presentEntries;
        int missingLoads;
        // The -1 in the second row is the start value of loadedEntries and shows that load was not
        // called at all.
        int missingEntries;
        // Zero in both rows: an entry of the wrong kind does not count as missing, so loadMissing
        // does not give this child an empty load.
        int wrongKindLoads;
    };
    const Case cases[] = {
        {"missing ones load empty", true, 1, 1, 1, 0, 0},
        {"missing ones are left alone", false, 1, 1, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = test::make(new Component(String("parent")));
        // These plain pointers stay valid because the parent owns the children and lives until the
        // end of the round.
        auto* present = new StateChild("present", true, false);
        auto* missing = new StateChild("missing", true, false);
        auto* wrongKind = new StateChild("wrongKind", true, false);
        parent->addChild(present);
        parent->addChild(missing);
        parent->addChild(wrongKind);
        auto stored = test::make(new Attributes);
        auto state = test::make(new Attributes);
        // The one entry that present should find, hence presentEntries is 1.
        Attributes::setInt64Value(*state, "level", 1);
        Attributes::setObjectValue(*stored, "present", state->asUnknown(), IAttributes::kShare);
        Attributes::setInt64Value(*stored, "wrongKind", 5); // no attribute list: ignored
        EXPECT_TRUE(parent->loadChildStates(Storage(*stored), c.loadMissing));
        EXPECT_EQ(present->loads, c.presentLoads);
        EXPECT_EQ(present->loadedEntries, c.presentEntries);
        EXPECT_EQ(missing->loads, c.missingLoads);
        EXPECT_EQ(missing->loadedEntries, c.missingEntries);
        EXPECT_EQ(wrongKind->loads, c.wrongKindLoads);
    }
}

TEST(ComponentState, ChildStatesRoundTripThroughParameters) {
    auto source = test::make(new Component(String("mixer")));
    // detach gives up the local reference, so that the parent becomes the owner of the child.
    source->addChild(componentWithParameters("ch1").detach());
    source->addChild(componentWithParameters("ch2").detach());
    // Just one of two equal children is changed, so the checks at the end would notice a state
    // that went to the wrong child.
    source->findChildComponent(String("ch2"))->findParameter("gain")->setValue(Variant(7), false);
    auto stored = test::make(new Attributes);
    source->saveChildStates(Storage(*stored));

    auto target = test::make(new Component(String("mixer")));
    target->addChild(componentWithParameters("ch1").detach());
    target->addChild(componentWithParameters("ch2").detach());
    target->loadChildStates(Storage(*stored), false);
    EXPECT_EQ(target->findChildComponent(String("ch1"))->findParameter("gain")->getValue().asInt(), 0);
    EXPECT_EQ(target->findChildComponent(String("ch2"))->findParameter("gain")->getValue().asInt(), 7);
}

// ---- named objects -------------------------------------------------------------------------------------

TEST(ComponentNamedObjects, TheFirstEntryOfANameWinsAndNothingIsRetained) {
    auto component = test::make(new Component(String("c")));
    auto first = test::make(new Object);
    auto second = test::make(new Object);
    EXPECT_EQ(component->getObject("helper", kNullUID), nullptr);
    ASSERT_TRUE(component->addObject("helper", first->asUnknown()));
    // Adding a name again succeeds, but lookups still return the earlier entry.
    ASSERT_TRUE(component->addObject("helper", second->asUnknown()));
    ASSERT_TRUE(component->addObject("other", second->asUnknown()));
    // The second argument does not filter: a plain Object is returned although the id of
    // IParameter is passed.
    EXPECT_EQ(Object::castFrom(component->getObject("helper", IParameter::iid)), first.get());
    EXPECT_EQ(Object::castFrom(component->getObject("other", kNullUID)), second.get());
    // Names are compared with case.
    EXPECT_EQ(component->getObject("Helper", kNullUID), nullptr);
    // The count of 1 is the test's own reference. Whoever registers an object must therefore keep
    // it alive for as long as it can be looked up.
    EXPECT_EQ(test::countOf(first.get()), 1);
    EXPECT_EQ(test::countOf(second.get()), 1);
}

// ---- signals -------------------------------------------------------------------------------------------

TEST(ComponentSignals, PropertyChangesGoAtOnceOrAfterThePump) {
    // Delivers whatever is still queued from before, so that the pump further down brings nothing
    // but the signal deferred here.
    ZorvGetSignalHandler().pump();
    auto component = test::make(new Component(String("c")));
    auto log = test::make(new MessageLog);
    component->addObserver(log.get());
    component->signalPropertyChanged("title");
    EXPECT_EQ(log->heard, "propertyChanged(title);");
    component->signalPropertyChanged("name", Component::kDeferSignal);
    // Unchanged, because the deferred signal is still waiting for the pump.
    EXPECT_EQ(log->heard, "propertyChanged(title);");
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(log->heard, "propertyChanged(title);propertyChanged(name);");

    log->heard.clear();
    // This component is not added as a child; the signal takes just its name, to build the
    // property text "hasChild[ch 1]".
    auto child = test::make(new Component(String("ch 1")));
    component->signalHasChildChanged(*child);
    EXPECT_EQ(log->heard, "propertyChanged(hasChild[ch 1]);");
    // The log is declared after the component and so destroyed before it; it has to be taken off
    // the observer list first.
    component->removeObserver(log.get());
}

TEST(ComponentSignals, SinksLeaveTheirSubjectWhenTheComponentGoes) {
    auto subject = test::make(new Object);
    int calls = 0;
    struct Receiver : public Component {
        explicit Receiver(int& calls) : Component(String("r")), calls(calls) {}
        void onMessage(IMessage&) { calls++; }
        // A reference to a counter outside the receiver, so that it can still be read after the
        // receiver has gone.
        int& calls;
    };
    auto receiver = test::make(new Receiver(calls));
    ASSERT_NE(receiver->getSignalSinks().add(static_cast<ISubject*>(subject.get()), "ping", receiver.get(),
                                             &Receiver::onMessage),
              nullptr);
    auto ping = test::make(new Message(MutableCString("ping")));
    subject->signal(*ping);
    EXPECT_EQ(calls, 1);
    // Drops the last reference, which destroys the receiver and its sinks with it. If a sink
    // stayed on the subject, the next signal would call into a destroyed object.
    receiver.reset();
    subject->signal(*ping); // the sink is gone with the component
    EXPECT_EQ(calls, 1);
}

// ---- clone ---------------------------------------------------------------------------------------------

TEST(ComponentClone, CopiesTheNodeSharesParametersAndLeavesSinksBehind) {
    auto subject = test::make(new Object); // outlives the sink
    auto original = componentWithParameters("strip");
    original->setTitle(String("Strip"));
    original->setComponentFlags(4);
    original->addChild(new Component(String("slot")));
    auto context = test::make(new Object);
    // Comes after addChild, so that the slot child receives the context too.
    ASSERT_EQ(original->initialize(context->asUnknown()), kResultOk);
    auto helper = test::make(new Object);
    original->addObject("helper", helper->asUnknown());
    struct Counter {
        void hit(IMessage&) { hits++; }
        int hits = 0;
    } counter;
    original->getSignalSinks().add(static_cast<ISubject*>(subject.get()), "x", &counter, &Counter::hit);
    IParameter* gain = original->findParameter("gain");
    // Both counts are taken after the setup, so later differences come from the clone alone.
    const std::int32_t gainCount = test::countOf(gain);
    const std::int32_t contextCount = test::countOf(context.get());

    auto clone = test::make(static_cast<Component*>(original->clone()));
    EXPECT_TRUE(clone->isClass(Component::typeInfo));
    EXPECT_EQ(clone->getName().toUTF8(), "strip");
    EXPECT_EQ(clone->getTitle().toUTF8(), "Strip");
    EXPECT_EQ(clone->getComponentFlags(), 4u);
    EXPECT_EQ(clone->getContext(), context->asUnknown());
    EXPECT_EQ(test::countOf(context.get()), contextCount + 2); // the clone and its cloned child
    ASSERT_EQ(clone->countChildren(), 1);
    EXPECT_NE(clone->getChild(0), original->getChild(0));
    // The parameter is the same object in both, so a value set through the clone also changes the
    // original.
    EXPECT_EQ(clone->findParameter("gain"), gain);
    // The clone holds a reference of its own to the shared parameter, so either component can go
    // first.
    EXPECT_EQ(test::countOf(gain), gainCount + 1);
    EXPECT_EQ(Object::castFrom(clone->getObject("helper", kNullUID)), helper.get());
    // Sinks are not copied. If they were, the signal below would reach the counter twice and hits
    // would be 2.
    EXPECT_TRUE(clone->getSignalSinks().isEmpty());
    EXPECT_FALSE(original->getSignalSinks().isEmpty());

    auto x = test::make(new Message(MutableCString("x")));
    subject->signal(*x);
    EXPECT_EQ(counter.hits, 1); // the original's sink only

    clone.reset();
    // Destroying the clone gives back its references to the parameter and, with those of its
    // child, to the context, without a call to terminate on it.
    EXPECT_EQ(test::countOf(gain), gainCount);
    EXPECT_EQ(test::countOf(context.get()), contextCount);
    // Pairs with the initialize call on the original above.
    original->terminate();
}

} // namespace
} // namespace tz
