// Triggers: watch one object and run a list of actions on a target when its signals meet a condition
// (a property took a value, one of a set of messages arrived); the actions they run.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"

#include <cstdint>

namespace tz {

/** What a trigger runs when it fires. */
class TriggerAction : public Object {
    DECLARE_CLASS(TriggerAction, Object)
public:
    virtual void execute(IScriptable* target) = 0;
};

/** Calls a method of the target, without arguments. */
class MethodInvoker : public TriggerAction {
    DECLARE_CLASS(MethodInvoker, TriggerAction)
public:
    explicit MethodInvoker(const char* method = nullptr) : method(method) {}
    Object* clone() const override { return new MethodInvoker(*this); }
    void execute(IScriptable* target) override;

    const MutableCString& getMethod() const { return method; }
    void setMethod(const char* name) { method = name; }

private:
    MutableCString method;
};

/** Sets a property of the target to a value. */
class PropertySetter : public TriggerAction {
    DECLARE_CLASS(PropertySetter, TriggerAction)
public:
    PropertySetter() = default;
    /** The value is copied and owned. */
    PropertySetter(const char* property, const Variant& value);
    PropertySetter(const PropertySetter& other);
    Object* clone() const override { return new PropertySetter(*this); }
    void execute(IScriptable* target) override;

private:
    MutableCString property;
    Variant value;
};

/** A class record kept for stored documents that name it; it has no behaviour. */
class DeferredTrigger : public Object {
    DECLARE_CLASS(DeferredTrigger, Object)
};

/** An attached trigger observes its subject and keeps itself alive with one reference to itself, which it
    gives up when it detaches: on "destroyed" from the subject, or through detach. Target and subject are
    not retained: the target must outlive the attachment, and the subject must signal "destroyed" before
    it goes or its owner must detach the trigger. */
class Trigger : public Object {
    DECLARE_CLASS(Trigger, Object)
public:
    Trigger();
    /** Clones of other's actions; not attached. */
    Trigger(const Trigger& other);
    Trigger& operator=(const Trigger&) = delete;
    ~Trigger() override;

    Object* clone() const override { return new Trigger(*this); }
    /** "destroyed" from the subject detaches; anything else is ignored. */
    void notify(ISubject* subject, IMessage& message) override;

    /** Sets target and subject, observes the subject and takes the reference to itself; false (nothing
        changed) when already attached or subject is null. */
    bool attach(IScriptable* target, ISubject* subject);
    /** Stops observing, forgets target and subject and gives up the reference to itself, which may
        destroy the trigger. Nothing when not attached. */
    void detach();
    bool isAttached() const { return subject != nullptr; }

    /** Takes over the caller's reference; false for null. */
    bool addAction(TriggerAction* action);
    const ObjectList& getActions() const { return actions; }

    /** Runs every action on the target, in order. */
    void fire();

    IScriptable* getTarget() const { return target; }
    ISubject* getSubject() const { return subject; }

private:
    IScriptable* target = nullptr;
    ISubject* subject = nullptr;
    ObjectList actions;
};

/** Fires when "propertyChanged" names its property and the target's property then equals its value. */
class PropertyTrigger : public Trigger {
    DECLARE_CLASS(PropertyTrigger, Trigger)
public:
    PropertyTrigger() = default;
    PropertyTrigger(const PropertyTrigger& other);
    Object* clone() const override { return new PropertyTrigger(*this); }
    void notify(ISubject* subject, IMessage& message) override;

    /** The value is copied and owned. */
    void setCondition(const char* property, const Variant& value);
    const MutableCString& getProperty() const { return property; }
    const Variant& getValue() const { return value; }

private:
    MutableCString property;
    Variant value;
};

/** Fires when a message with one of its identifiers arrives. */
class EventTrigger : public Trigger {
    DECLARE_CLASS(EventTrigger, Trigger)
public:
    static constexpr std::int32_t kGrowDelta = 2;

    EventTrigger();
    EventTrigger(const EventTrigger& other) = default;
    Object* clone() const override { return new EventTrigger(*this); }
    void notify(ISubject* subject, IMessage& message) override;

    /** Appends a copy of id (null counts as ""). */
    bool addEvent(const char* id);
    const Vector<MutableCString>& getEvents() const { return events; }

private:
    Vector<MutableCString> events{kGrowDelta};
};

} // namespace tz
