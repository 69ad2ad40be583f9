#include "zadavu/views/ChannelGroupComponent.h"

#include "foundation/objects/core/Variant.h"

namespace tz {

// Made by name through the remote class registry only: the record stays out of the class list.
constinit ClassDescription ChannelGroupComponent::typeInfo(&ZadavuComponent::typeInfo,
                                                           &ChannelGroupComponent::makeDefault,
                                                           "ChannelGroupComponent");

Object* ChannelGroupComponent::makeDefault() { return new ChannelGroupComponent(); }

ChannelGroupComponent::ChannelGroupComponent(const String& name) : Implements(name) {
    scrollParam = getParams().addScroll(kScrollParam, kScrollTag);
}

ChannelGroupComponent::ChannelGroupComponent(const ChannelGroupComponent& other)
    : Implements(other), scrollParam(findParameterByTag(kScrollTag)) {}

ChannelGroupComponent::~ChannelGroupComponent() = default;

Object* ChannelGroupComponent::clone() const { return new ChannelGroupComponent(*this); }
bool ChannelGroupComponent::getProperty(Variant& value, const char* name) const {
    return ZadavuComponent::getProperty(value, name);
}
IView* ChannelGroupComponent::makeView(const char*, const Variant&, const Rect&) { return nullptr; }
void ChannelGroupComponent::connectView(IUnknown* view) { views.push_back(view); }
void ChannelGroupComponent::disconnectView(IUnknown*) {}
bool ChannelGroupComponent::getSubItems(IUnknown*, const ItemIndex&) { return true; }
bool ChannelGroupComponent::makeChannelVisible(std::int32_t) { return false; }
ChannelGroupComponent* ChannelGroupComponent::castFrom(IUnknown* object) {
    return unknown_cast<ChannelGroupComponent>(object);
}

} // namespace tz
