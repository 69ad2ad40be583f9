#include "app/mixer/DAWChannelGroup.h"

#include "foundation/objects/collections/ObjectArray.h"

namespace tz {

DEFINE_CLASS(DAWChannelGroup, ChannelGroupComponent, "DAWChannelGroup");

DAWChannelGroup::DAWChannelGroup(const String& name) : ChannelGroupComponent(name) {}

DAWChannelGroup::DAWChannelGroup(const DAWChannelGroup& other)
    : ChannelGroupComponent(other), children(other.children) {}

DAWChannelGroup::~DAWChannelGroup() = default;

Object* DAWChannelGroup::clone() const { return new DAWChannelGroup(*this); }

tresult DAWChannelGroup::initialize(IUnknown* context) {
    children.bind(this);
    return ChannelGroupComponent::initialize(context);
}

void DAWChannelGroup::notify(ISubject* subject, IMessage& message) { children.notify(subject, message); }

void DAWChannelGroup::onIdle() {
    const std::int32_t count = children.visibleCount();
    const ObjectArray* list = getChildren();
    for (std::int32_t i = 0; list && i < count; ++i) {
        Object* child = list->at(i);
        if (child && child->canCast(UniversalComponent::typeInfo))
            static_cast<UniversalComponent*>(child)->onIdle();
    }
}

bool DAWChannelGroup::getSubItems(IUnknown* receiver, const ItemIndex&) {
    children.collect(receiver);
    return true;
}

DAWChannelGroup* DAWChannelGroup::castFrom(IUnknown* object) { return unknown_cast<DAWChannelGroup>(object); }

} // namespace tz
