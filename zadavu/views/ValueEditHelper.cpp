/*
 * Shows one parameter's value for a limited time through an alias parameter. beginEdit points the
 * alias at the target, starts the idle timer and sets a deadline; notify moves the deadline while
 * the value keeps changing, and the timer ends the edit once the deadline has passed. That path
 * and endEdit meet in finishEdit, which clears the state, detaches the alias and announces the
 * change. The embedded timer forwards counting and interface queries to the helper, so both share
 * one lifetime.
 */
#include "zadavu/views/ValueEditHelper.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/parameters/AliasParam.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

// Made by its owner only: the record has a factory but stays out of the class list.
DEFINE_CLASS(ValueEditHelper, Component, "ValueEditHelper");

ValueEditHelper::ValueEditHelper() : Component(String(kDefaultName)), timer(*this) {
    editValue = unknown_cast<AliasParam>(getParams().addAlias(kEditValue, kEditValueTag));
    if (editValue) editValue->setFlag(IParameter::kNotifyController, true);
}

ValueEditHelper::ValueEditHelper(const ValueEditHelper& other)
    : Component(other), timer(*this, other.timer), deadline(other.deadline), editing(other.editing),
      autoEnd(other.autoEnd) {
    // The parameters are shared with the source; the copy points its own alias nowhere.
    auto alias = makeRef<AliasParam>(MutableCString(kEditValue));
    // The copied container still holds the source's alias under this tag. It has to go before the
    // new one is added, or setEditTarget on the copy would redirect the source's box as well.
    if (IParameter* shared = findParameterByTag(kEditValueTag); shared && getParams().remove(shared))
        shared->release(); // the reference the copied container held
    editValue = unknown_cast<AliasParam>(getParams().add(alias.detach(), kEditValueTag));
    if (editValue) editValue->setFlag(IParameter::kNotifyController, true);
    if (other.timer.isRegistered()) timer.start(0);
}

ValueEditHelper::~ValueEditHelper() { timer.stop(); }

Object* ValueEditHelper::clone() const { return new ValueEditHelper(*this); }

tresult ValueEditHelper::queryInterface(const UID& iid, void** object) {
    // The timer answers for the idle interface. Counting the helper is right here because
    // Timer::release gives the reference back to the helper.
    if (object && iid == IIdleTask::iid) {
        retain();
        *object = static_cast<IIdleTask*>(&timer);
        return kResultOk;
    }
    return Component::queryInterface(iid, object);
}

bool ValueEditHelper::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    if (name && std::strcmp(name, kIsValueEditing) == 0) {
        value = Variant(editing);
        return true;
    }
    return Component::getProperty(value, name);
}

void ValueEditHelper::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    if (message.getID() == MessageID::kChanged) {
        // The deadline is replaced, not added to: a change at tick 5000 gives 6000, whatever hold
        // beginEdit was given.
        if (editing && adoptRef(tz::queryInterface<IParameter>(subject)))
            deadline = ZorvGetSystemTicks() + kHoldAfterChange;
        return;
    }
    Component::notify(subject, message);
}

void ValueEditHelper::beginEdit(IParameter* target, std::int64_t hold, bool ending) {
    TZ_ASSERT_MAIN_THREAD();
    setEditTarget(target);
    timer.start(0);
    editing = true;
    autoEnd = ending;
    deadline = ZorvGetSystemTicks() + hold;
    signalPropertyChanged(kIsValueEditing);
}

void ValueEditHelper::endEdit() {
    TZ_ASSERT_MAIN_THREAD();
    finishEdit();
}

IParameter* ValueEditHelper::getEditValue() const { return editValue; }

void ValueEditHelper::setEditTarget(IParameter* target) {
    if (editValue) editValue->setOriginal(target);
}

void ValueEditHelper::onTimer() {
    const std::int64_t now = ZorvGetSystemTicks();
    // A deadline equal to now still holds: with 6000 the edit ends at tick 6001, the tick
    // getNextDue reports.
    if (!autoEnd || !editing || deadline >= now) return;
    finishEdit();
}

void ValueEditHelper::finishEdit() {
    const ObjectRef<ValueEditHelper> keep(this); // an observer may let the helper go
    // Cleared before the signal, so an observer that reads "isValueEditing" in response gets
    // false.
    editing = false;
    autoEnd = false;
    setEditTarget(nullptr);
    signalPropertyChanged(kIsValueEditing);
    timer.stop();
}

ValueEditHelper* ValueEditHelper::castFrom(IUnknown* object) { return unknown_cast<ValueEditHelper>(object); }

tresult ValueEditHelper::Timer::queryInterface(const UID& iid, void** object) {
    return owner.queryInterface(iid, object);
}
std::int32_t ValueEditHelper::Timer::retain() { return owner.retain(); }
std::int32_t ValueEditHelper::Timer::release() { return owner.release(); }

std::int64_t ValueEditHelper::Timer::getNextDue() const {
    TZ_ASSERT_MAIN_THREAD();
    if (!owner.editing || !owner.autoEnd) return kNeverDue;
    return owner.deadline + 1; // ends once the deadline lies in the past
}

void ValueEditHelper::Timer::onTimer() {
    TZ_ASSERT_MAIN_THREAD();
    owner.onTimer();
}

} // namespace tz
