/*
 * Exercises triggers, which observe a subject and run a list of actions on a target when a message
 * meets their condition. Attaching registers the trigger with the subject, sets the target and
 * takes a reference on the trigger itself, so an attachment alone can keep it alive; detach or the
 * subject's "destroyed" message gives that reference back. Watched plays subject and target at
 * once and journals what the actions do to it. CountingAction counts its runs and reports its own
 * destruction, which shows when the trigger that owned it has been freed.
 */
#include "foundation/objects/messages/Trigger.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/messages/Message.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

/** The watched object, also the target: properties from a table, and a journal of what actions did. */
class Watched : public Object {
public:
    // Returns false and leaves value alone for an unknown name, which is how a case can have a
    // target without the property.
    bool getProperty(Variant& value, const char* name) const override {
        const auto found = properties.find(name);
        if (found == properties.end()) return false;
        value = found->second;
        return true;
    }
    // Accepts any name and journals the value in its text form, so an integer 5 for "level" reads
    // "set level=5;".
    bool setProperty(const char* name, const Variant& value) override {
        properties[name] = Variant(value).share();
        String text;
        value.toString(text);
        journal += std::string("set ") + name + "=" + text.toUTF8() + ";";
        return true;
    }
    // Accepts every method and leaves the result untouched; only the identifier of the message is
    // noted.
    bool invokeMethod(Variant&, IMessage& message) override {
        journal += std::string("call ") + message.getID().str() + ";";
        return true;
    }
    void send(const char* id) {
        Message message(id);
        signal(message);
    }
    // The message carries the property's name as its argument, and a property trigger compares
    // that with the name in its own condition.
    void sendPropertyChanged(const char* property) {
        Message message(MessageID::kPropertyChanged, Variant(property));
        signal(message);
    }

    // Tests may fill this directly, which leaves no entry in the journal.
    std::map<std::string, Variant> properties;
    std::string journal;
};

/** Counts how often it ran; notes when it goes. */
class CountingAction : public TriggerAction {
public:
    explicit CountingAction(int& runs, bool* gone = nullptr) : runs(runs), gone(gone) {}
    ~CountingAction() override {
        if (gone) *gone = true;
    }
    // The clone shares the counter but gets no gone flag, so the flag reports the end of the
    // original only.
    Object* clone() const override { return new CountingAction(runs); }
    void execute(IScriptable*) override { runs++; }

private:
    // Held by reference, so the counter must outlive the action and its clones. Here it is a
    // member of the fixture.
    int& runs;
    bool* gone;
};

/** Detaches the trigger that runs it: the trigger may go away while it is firing. */
class DetachingAction : public TriggerAction {
public:
    explicit DetachingAction(Trigger& trigger) : trigger(trigger) {}
    void execute(IScriptable*) override { trigger.detach(); }

private:
    // A plain reference that keeps no count. The trigger owns this action, so a counted reference
    // back would be a cycle in which neither is ever freed.
    Trigger& trigger;
};

class TriggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZorvResetSignalHandler();
        watched = makeRef<Watched>();
    }
    void TearDown() override { ZorvResetSignalHandler(); }

    /** Attaches a new trigger that only the attachment keeps alive; it counts its firings in runs. */
    template <class T>
    T* attachNew(bool* gone = nullptr) {
        T* trigger = new T;
        // The trigger takes over the new action, so nobody here releases it.
        trigger->addAction(new CountingAction(runs, gone));
        EXPECT_TRUE(trigger->attach(watched.get(), watched.get()));
        // Gives up the reference from new and leaves the attachment's. The returned pointer is
        // therefore good only until the trigger is detached or the subject signals "destroyed".
        trigger->release();
        return trigger;
    }

    ObjectRef<Watched> watched;
    int runs = 0;
};

TEST_F(TriggerTest, PropertyTriggerFiresWhenThePropertyTakesItsValue) {
    // The condition is the integer 1 in every case. A double 1.0 counts as equal to it, while the
    // string "1" does not.
    const struct {
        const char* label;
        Variant current; // the target's p; empty: the target has no p
        const char* named;
        bool fires;
    } cases[] = {
        {"integer 1", Variant(std::int32_t(1)), "p", true},
        {"double 1.0", Variant(1.0), "p", true},
        {"integer 2", Variant(std::int32_t(2)), "p", false},
        {"string 1", Variant("1"), "p", false},
        {"another property named", Variant(std::int32_t(1)), "q", false},
        {"target lacks p", Variant(), "p", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        runs = 0;
        watched->properties.clear();
        // An empty variant stands for a missing property, so nothing is stored for it.
        if (!c.current.isEmpty()) watched->properties["p"] = c.current;
        PropertyTrigger* trigger = attachNew<PropertyTrigger>();
        trigger->setCondition("p", Variant(std::int32_t(1)));
        watched->sendPropertyChanged(c.named);
        // A plain "changed" must not fire the trigger even when p has the right value; if it did,
        // the first case would count 2 runs and not 1.
        watched->send("changed");
        EXPECT_EQ(runs, c.fires ? 1 : 0);
        // Drops the last reference, so the pointer is dead from here on. A trigger left attached
        // would also count in the cases that follow.
        trigger->detach();
    }
}

TEST_F(TriggerTest, EventTriggerFiresOnItsNamesUntilTheSubjectGoes) {
    bool gone = false;
    EventTrigger* trigger = attachNew<EventTrigger>(&gone);
    trigger->addEvent("opened");
    trigger->addEvent("closed");
    // Names are compared whole and with case, so "Opened" and "opened2" do not count and two of
    // the five messages fire.
    for (const char* id : {"opened", "closed", "changed", "Opened", "opened2"})
        watched->send(id);
    EXPECT_EQ(runs, 2);

    // "destroyed" detaches: the trigger lets go of itself, and with it of its actions.
    watched->send(MessageID::kDestroyed);
    EXPECT_TRUE(gone);
    watched->send("opened");
    EXPECT_EQ(runs, 2);
}

TEST_F(TriggerTest, EventTriggerOnDestroyedFiresAndStillLetsGo) {
    bool gone = false;
    EventTrigger* trigger = attachNew<EventTrigger>(&gone);
    trigger->addEvent(MessageID::kDestroyed);
    // One message has two effects here: it fires the trigger because it is in the list of events,
    // and it ends the attachment, which frees the trigger.
    watched->send(MessageID::kDestroyed);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(gone);
}

TEST_F(TriggerTest, AttachHoldsOneReferenceUntilDetached) {
    ObjectRef<Trigger> trigger;
    trigger = makeRef<Trigger>();
    // An attachment needs a target. The refused call must leave the trigger unattached, or the
    // next one could not succeed.
    EXPECT_FALSE(trigger->attach(watched.get(), nullptr));
    ASSERT_TRUE(trigger->attach(watched.get(), watched.get()));
    // A trigger has one attachment at a time. The refused call must not take another reference, or
    // retain below would return 4.
    EXPECT_FALSE(trigger->attach(watched.get(), watched.get()));
    EXPECT_EQ(trigger->retain(), 3); // ours, the attachment's, this one
    trigger->release();
    EXPECT_EQ(trigger->getTarget(), static_cast<IScriptable*>(watched.get()));

    watched->send(MessageID::kDestroyed);
    EXPECT_FALSE(trigger->isAttached());
    EXPECT_EQ(trigger->getTarget(), nullptr);
    // The attachment's reference is gone, which leaves ours and the one just taken.
    EXPECT_EQ(trigger->retain(), 2);
    trigger->release();
    trigger->detach(); // not attached: nothing
}

TEST_F(TriggerTest, FireRunsActionsInOrderOnTheTarget) {
    ObjectRef<Trigger> trigger;
    trigger = makeRef<Trigger>();
    trigger->addAction(new MethodInvoker("reset"));
    // Actions run in the order they were added, so the journal must show the call before the
    // property is set.
    trigger->addAction(new PropertySetter("level", Variant(std::int32_t(5))));
    trigger->addAction(new MethodInvoker("")); // no method: nothing
    EXPECT_FALSE(trigger->addAction(nullptr));

    trigger->fire(); // no target yet: the actions do nothing
    EXPECT_EQ(watched->journal, "");
    trigger->attach(watched.get(), watched.get());
    trigger->fire();
    EXPECT_EQ(watched->journal, "call reset;set level=5;");
    // Gives back the attachment's reference, without which the trigger would outlive the test's
    // own.
    trigger->detach();
}

TEST_F(TriggerTest, ActionMayDetachTheTriggerWhileItFires) {
    bool gone = false;
    EventTrigger* trigger = new EventTrigger;
    trigger->addEvent("go");
    // Placed before the counting action so that the detach happens while an action is still
    // waiting to run.
    trigger->addAction(new DetachingAction(*trigger));
    trigger->addAction(new CountingAction(runs, &gone));
    trigger->attach(watched.get(), watched.get());
    // From here only the attachment keeps the trigger alive, so the detach inside its own firing
    // gives up the last reference.
    trigger->release();

    watched->send("go"); // the detach drops the last reference; the walk must not touch freed memory
    EXPECT_EQ(runs, 1);  // the action after it still ran, with no target
    EXPECT_TRUE(gone);
}

TEST_F(TriggerTest, CloneIsNotAttachedAndKeepsTheConfiguration) {
    ObjectRef<PropertyTrigger> property;
    property = makeRef<PropertyTrigger>();
    property->setCondition("p", Variant("on"));
    property->addAction(new CountingAction(runs));
    property->attach(watched.get(), watched.get());

    ObjectRef<PropertyTrigger> copy;
    // clone returns a new object whose first reference belongs to the caller. adopt takes that one
    // over without adding another.
    copy.adopt(static_cast<PropertyTrigger*>(property->clone()));
    EXPECT_TRUE(copy->isClass(PropertyTrigger::typeInfo));
    EXPECT_FALSE(copy->isAttached());
    EXPECT_EQ(copy->getTarget(), nullptr);
    EXPECT_STREQ(copy->getProperty().str(), "p");
    EXPECT_TRUE(copy->getValue().equals(Variant("on")));
    ASSERT_EQ(copy->getActions().count(), 1);
    // The actions are cloned too. Sharing them would tie the copy to objects that the original
    // owns.
    EXPECT_NE(copy->getActions().at(0), property->getActions().at(0));
    // Has to come before the reset, since the attachment's reference would otherwise keep the
    // original alive and the check after it would prove nothing.
    property->detach();
    property.reset(); // the copy's value and actions are its own
    EXPECT_TRUE(copy->getValue().equals(Variant("on")));

    ObjectRef<EventTrigger> events;
    events = makeRef<EventTrigger>();
    // The list starts with room for two names but holds none. Three are added, so it has to grow
    // once before it is cloned.
    EXPECT_EQ(events->getEvents().capacity(), 2);
    EXPECT_EQ(events->getEvents().count(), 0);
    for (const char* id : {"a", "b", "c"})
        events->addEvent(id);
    ObjectRef<EventTrigger> eventsCopy;
    eventsCopy.adopt(static_cast<EventTrigger*>(events->clone()));
    ASSERT_EQ(eventsCopy->getEvents().count(), 3);
    EXPECT_STREQ(eventsCopy->getEvents()[2].str(), "c");
    // The copy must keep the growth step as well as the names, so that it can go on growing in the
    // same way.
    EXPECT_EQ(eventsCopy->getEvents().growDelta(), EventTrigger::kGrowDelta);
}

TEST_F(TriggerTest, ClassRecords) {
    // creatable tells whether newObject yields an object. The two records marked false must answer
    // null.
    const struct {
        const ClassDescription* record;
        const char* name;
        const ClassDescription* parent;
        bool creatable;
    } cases[] = {
        {&Trigger::typeInfo, "Trigger", &Object::typeInfo, true},
        {&PropertyTrigger::typeInfo, "PropertyTrigger", &Trigger::typeInfo, true},
        {&EventTrigger::typeInfo, "EventTrigger", &Trigger::typeInfo, true},
        {&DeferredTrigger::typeInfo, "DeferredTrigger", &Object::typeInfo, false},
        {&TriggerAction::typeInfo, "TriggerAction", &Object::typeInfo, false},
        {&MethodInvoker::typeInfo, "MethodInvoker", &TriggerAction::typeInfo, true},
        {&PropertySetter::typeInfo, "PropertySetter", &TriggerAction::typeInfo, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.record->getClassName(), c.name);
        EXPECT_EQ(c.record->getParent(), c.parent);
        EXPECT_EQ(c.record->getClassNamespace(), nullptr);
        EXPECT_EQ(ClassList::instance().findByName(c.name), nullptr); // not made by name
        Object* made = c.record->newObject();
        EXPECT_EQ(made != nullptr, c.creatable);
        if (made) {
            EXPECT_TRUE(made->isClass(*c.record)); // an object of the record's own class
            // newObject hands over one reference, which has to be given back here.
            made->release();
        }
    }
}

} // namespace
} // namespace tz
