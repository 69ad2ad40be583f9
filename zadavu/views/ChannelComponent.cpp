#include "zadavu/views/ChannelComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ChannelComponent, ZadavuComponent, "ChannelComponent");

ChannelComponent::ChannelComponent(const String& name) : Implements(name), namePrefix(kDefaultPrefix) {}

ChannelComponent::ChannelComponent(const ChannelComponent& other)
    : Implements(other), form(other.form), nameStyle(other.nameStyle), namePrefix(other.namePrefix) {}

ChannelComponent::~ChannelComponent() = default;

bool ChannelComponent::toString(String& text) const { return ZadavuComponent::toString(text); }
void ChannelComponent::setData(const Attributes& data) { ZadavuComponent::setData(data); }
bool ChannelComponent::getProperty(Variant& value, const char* name) const {
    return ZadavuComponent::getProperty(value, name);
}
bool ChannelComponent::invokeMethod(Variant& returnValue, IMessage& message) {
    return ZadavuComponent::invokeMethod(returnValue, message);
}
void ChannelComponent::notify(ISubject* subject, IMessage& message) {
    ZadavuComponent::notify(subject, message);
}
tresult ChannelComponent::initialize(IUnknown* context) {
    bindChannelParameters(context);
    return ZadavuComponent::initialize(context);
}
tresult ChannelComponent::terminate() { return ZadavuComponent::terminate(); }
bool ChannelComponent::paramChanged(IParameter* parameter) {
    return ZadavuComponent::paramChanged(parameter);
}
IView* ChannelComponent::makeView(const char*, const Variant&, const Rect&) { return nullptr; }
bool ChannelComponent::handleViewEvent(const GUIEvent&, IView*) { return false; }
void ChannelComponent::getUniqueName(String& name) const { name = getShortName(); }
std::int32_t ChannelComponent::getPosition() const { return 0; }
String ChannelComponent::getShortName() const { return namePrefix; }
void ChannelComponent::select() {}
bool ChannelComponent::isSelected() const { return false; }
void ChannelComponent::makeVisible() {}
ChannelComponent* ChannelComponent::castFrom(IUnknown* object) {
    return unknown_cast<ChannelComponent>(object);
}

} // namespace tz
