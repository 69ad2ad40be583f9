#include "zadavu/views/ValueEditHelper.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/AliasParam.h"

namespace tz {

// Made by its owner only: the record has a factory but stays out of the class list.
DEFINE_CLASS(ValueEditHelper, Component, "ValueEditHelper");

ValueEditHelper::ValueEditHelper() : Component(String(kDefaultName)), timer(*this) {}
ValueEditHelper::ValueEditHelper(const ValueEditHelper& other)
    : Component(other), timer(*this, other.timer), deadline(other.deadline), editing(other.editing),
      autoEnd(other.autoEnd) {}
ValueEditHelper::~ValueEditHelper() = default;
Object* ValueEditHelper::clone() const { return new ValueEditHelper(*this); }
tresult ValueEditHelper::queryInterface(const UID& iid, void** object) {
    return Component::queryInterface(iid, object);
}
bool ValueEditHelper::getProperty(Variant& value, const char* name) const {
    return Component::getProperty(value, name);
}
void ValueEditHelper::notify(ISubject* subject, IMessage& message) { Component::notify(subject, message); }
void ValueEditHelper::beginEdit(IParameter*, std::int64_t, bool) {}
void ValueEditHelper::endEdit() {}
IParameter* ValueEditHelper::getEditValue() const { return nullptr; }
void ValueEditHelper::setEditTarget(IParameter*) {}
void ValueEditHelper::onTimer() {}
ValueEditHelper* ValueEditHelper::castFrom(IUnknown* object) { return unknown_cast<ValueEditHelper>(object); }

tresult ValueEditHelper::Timer::queryInterface(const UID& iid, void** object) {
    return owner.queryInterface(iid, object);
}
std::int32_t ValueEditHelper::Timer::retain() { return owner.retain(); }
std::int32_t ValueEditHelper::Timer::release() { return owner.release(); }
void ValueEditHelper::Timer::onTimer() { owner.onTimer(); }

} // namespace tz
