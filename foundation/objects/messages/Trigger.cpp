/*
 * Runs lists of actions when an observed subject signals a matching message. attach registers a
 * trigger and takes its reference to itself; notify in the subclasses tests each message and calls
 * fire, which hands the target to the actions. The base notify detaches on "destroyed", so
 * subclasses pass on what they have not consumed. A detach can drop the last reference, so code
 * that still needs the trigger after running actions holds a reference of its own.
 */
#include "foundation/objects/messages/Trigger.h"

#include "foundation/objects/messages/Message.h"

#include <cstring>

namespace tz {

// None of these classes can be made by name. The action classes make objects of their own class.
DEFINE_CLASS_ABSTRACT(TriggerAction, Object, "TriggerAction");
DEFINE_CLASS(MethodInvoker, TriggerAction, "MethodInvoker");
DEFINE_CLASS(PropertySetter, TriggerAction, "PropertySetter");
DEFINE_CLASS_ABSTRACT(DeferredTrigger, Object, "DeferredTrigger");
DEFINE_CLASS(Trigger, Object, "Trigger");
DEFINE_CLASS(PropertyTrigger, Trigger, "PropertyTrigger");
DEFINE_CLASS(EventTrigger, Trigger, "EventTrigger");

namespace {
bool sameID(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") == 0; }
} // namespace

// ---- actions -----------------------------------------------------------------------------------------

void MethodInvoker::execute(IScriptable* target) {
    if (!target || method.isEmpty()) return;
    Message message(method);
    Variant result;
    target->invokeMethod(result, message);
}

PropertySetter::PropertySetter(const char* property, const Variant& value)
    : property(property), value(value) {
    this->property.makeWritable();
    // A copied Variant may still borrow the caller's string or object; sharing makes it own what
    // it refers to, so the setter can run long after the caller's value is gone.
    this->value.share();
}

PropertySetter::PropertySetter(const PropertySetter& other)
    : TriggerAction(other), property(other.property), value(other.value) {
    value.share();
}

void PropertySetter::execute(IScriptable* target) {
    if (!target || property.isEmpty()) return;
    target->setProperty(property, value);
}

// ---- Trigger -----------------------------------------------------------------------------------------

Trigger::Trigger() { actions.setOwnsItems(true); }

Trigger::Trigger(const Trigger& other) : Object(other), actions(other.actions) { actions.setOwnsItems(true); }

Trigger::~Trigger() = default;

bool Trigger::attach(IScriptable* newTarget, ISubject* newSubject) {
    if (isAttached() || !newSubject) return false;
    target = newTarget;
    subject = newSubject;
    retain();
    // Comes last: the fields and the self reference are in place before the subject can send
    // anything here.
    subject->addObserver(this);
    return true;
}

void Trigger::detach() {
    if (!isAttached()) return;
    // The fields are cleared before the subject is called, so a nested detach finds the trigger
    // unattached and returns, and the self reference is released once. The local copy is what
    // still reaches the subject.
    ISubject* watched = subject;
    subject = nullptr;
    target = nullptr;
    watched->removeObserver(this);
    release(); // may destroy this trigger: nothing may follow
}

void Trigger::notify(ISubject*, IMessage& message) {
    if (sameID(message.getID().str(), MessageID::kDestroyed)) detach();
}

bool Trigger::addAction(TriggerAction* action) {
    if (!action) return false;
    return actions.add(action);
}

void Trigger::fire() {
    // An action may detach the trigger or remove actions: the trigger and the list walk stay valid.
    retain();
    Iterator* walker = actions.newIterator();
    while (!walker->done()) {
        Object* item = walker->next();
        // target is read afresh for each action. Once an action has detached the trigger, the
        // remaining ones receive null, on which MethodInvoker and PropertySetter do nothing.
        if (item && item->canCast<TriggerAction>()) static_cast<TriggerAction*>(item)->execute(target);
    }
    walker->release(); // the walk we made
    release();
}

// ---- PropertyTrigger ---------------------------------------------------------------------------------

PropertyTrigger::PropertyTrigger(const PropertyTrigger& other)
    : Trigger(other), property(other.property), value(other.value) {
    value.share();
}

void PropertyTrigger::setCondition(const char* name, const Variant& newValue) {
    property.assign(name);
    value = newValue;
    value.share();
}

void PropertyTrigger::notify(ISubject* from, IMessage& message) {
    if (sameID(message.getID().str(), MessageID::kPropertyChanged) &&
        message.getArg(0).equals(Variant(property.str()))) {
        // The value comes from the target, not from the message. With the condition "width" = 10,
        // a message naming "width" fires if the target now reads 10 and not if it reads 12. No
        // earlier state is kept, so a further message while it still reads 10 fires again.
        Variant current;
        IScriptable* watched = getTarget();
        if (watched && watched->getProperty(current, property) && current.equals(value)) fire();
        return;
    }
    Trigger::notify(from, message);
}

// ---- EventTrigger ------------------------------------------------------------------------------------

EventTrigger::EventTrigger() { events.resize(kGrowDelta); }

bool EventTrigger::addEvent(const char* id) { return events.add(MutableCString(id)); }

void EventTrigger::notify(ISubject* from, IMessage& message) {
    retain(); // an action may detach the trigger before the check below
    const char* id = message.getID().str();
    for (const MutableCString& event : events) {
        if (sameID(id, event.str())) {
            fire();
            // One message fires the trigger at most once, even when its identifier was added
            // twice.
            break;
        }
    }
    // Also after a match: a trigger that fires on "destroyed" must still let go of its subject.
    Trigger::notify(from, message);
    release();
}

} // namespace tz
