/*
 * Passes notifications and idle passes on to the strips of a group and keeps a table of its
 * channels. Every change to the child list marks that table as outdated, and findChannels builds
 * it again from the list. The children helper must be bound to this group, which both the copy
 * constructor and initialize do.
 */
#include "app/mixer/DAWChannelGroup.h"

#include "app/mixer/DAWChannel.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/collections/ObjectArray.h"

namespace tz {

DEFINE_CLASS(DAWChannelGroup, ChannelGroupComponent, "DAWChannelGroup");

DAWChannelGroup::DAWChannelGroup(const String& name) : ChannelGroupComponent(name) {}

DAWChannelGroup::DAWChannelGroup(const DAWChannelGroup& other) : ChannelGroupComponent(other) {
    // The copy counts its own children, never the source's.
    children.bind(this);
}

DAWChannelGroup::~DAWChannelGroup() = default;

Object* DAWChannelGroup::clone() const { return new DAWChannelGroup(*this); }

tresult DAWChannelGroup::initialize(IUnknown* context) {
    // Bound before the base initializes, so the helper already knows its group during that call.
    children.bind(this);
    return ChannelGroupComponent::initialize(context);
}

void DAWChannelGroup::notify(ISubject* subject, IMessage& message) { children.notify(subject, message); }

void DAWChannelGroup::onIdle() {
    // Only the first visibleCount children get an idle pass.
    const std::int32_t count = children.visibleCount();
    const ObjectArray* list = getChildren();
    for (std::int32_t i = 0; list && i < count; ++i) {
        if (DAWChannel* channel = channelAt(i)) {
            channel->onIdle();
            continue;
        }
        // A child that is not a DAWChannel is still served if it is a UniversalComponent.
        Object* child = list->at(i);
        if (child && child->canCast(UniversalComponent::typeInfo))
            static_cast<UniversalComponent*>(child)->onIdle();
    }
}

void DAWChannelGroup::findChannels() const {
    channels.clear();
    if (const ObjectArray* list = getChildren())
        for (Object* child : list->getItems()) {
            auto* channel =
                child && child->canCast(DAWChannel::typeInfo) ? static_cast<DAWChannel*>(child) : nullptr;
            MeterDisplayModel* meters = channel ? &channel->getMeterModel() : nullptr;
            // Other children get an entry with null pointers, so that positions here equal
            // positions in the child list.
            channels.push_back({channel, meters, meters ? &meters->getLevelBlock() : nullptr, channel});
        }
    channelsKnown = true;
}

bool DAWChannelGroup::addChild(ObjectNode* child) {
    // Cleared even if the base then refuses the child; that costs one rebuild at most. The other
    // methods that change the list do the same.
    channelsKnown = false;
    return ChannelGroupComponent::addChild(child);
}

bool DAWChannelGroup::insertChild(std::int32_t index, ObjectNode* child) {
    channelsKnown = false;
    return ChannelGroupComponent::insertChild(index, child);
}

bool DAWChannelGroup::addChildSorted(ObjectNode* child) {
    channelsKnown = false;
    return ChannelGroupComponent::addChildSorted(child);
}

bool DAWChannelGroup::removeChild(ObjectNode* child) {
    channelsKnown = false;
    return ChannelGroupComponent::removeChild(child);
}

void DAWChannelGroup::removeAll() {
    channelsKnown = false;
    ChannelGroupComponent::removeAll();
}

bool DAWChannelGroup::getSubItems(IUnknown* receiver, const ItemIndex&) {
    children.collect(receiver);
    return true;
}

DAWChannelGroup* DAWChannelGroup::castFrom(IUnknown* object) { return unknown_cast<DAWChannelGroup>(object); }

} // namespace tz
