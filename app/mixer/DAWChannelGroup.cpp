#include "app/mixer/DAWChannelGroup.h"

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
    for (std::int32_t i = 0; i < count; ++i)
        if (UniversalComponent* child = UniversalComponent::castFrom(getChild(i))) child->onIdle();
}

bool DAWChannelGroup::getSubItems(IUnknown* receiver, const ItemIndex&) {
    children.collect(receiver);
    return true;
}

DAWChannelGroup* DAWChannelGroup::castFrom(IUnknown* object) { return unknown_cast<DAWChannelGroup>(object); }

} // namespace tz
