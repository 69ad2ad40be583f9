#include "zadavu/views/ChannelInspector.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/ListParam.h"
#include "zadavu/views/ChannelComponent.h"

namespace tz {

// Made by its owner only: the record has a factory but stays out of the class list.
constinit ClassDescription ChannelInspector::typeInfo(&Component::typeInfo, &ChannelInspector::makeDefault,
                                                      "ChannelInspector");

Object* ChannelInspector::makeDefault() { return new ChannelInspector(); }

ChannelInspector::ChannelInspector(const String& name) : Component(name) {}
ChannelInspector::ChannelInspector(const ChannelInspector& other) : Component(other) {}
ChannelInspector::~ChannelInspector() = default;
Object* ChannelInspector::clone() const { return new ChannelInspector(*this); }
void ChannelInspector::declareCommands() {}
IParameter* ChannelInspector::addChannel(ChannelComponent*) { return nullptr; }
void ChannelInspector::addLinkedInspector(ChannelInspector*) {}
void ChannelInspector::removeLinkedInspector(ChannelInspector*) {}
void ChannelInspector::setFocusChannel(ChannelComponent* channel) { focusedChannel = channel; }
std::int32_t ChannelInspector::countChannels() const { return 0; }
ChannelComponent* ChannelInspector::getChannel(std::int32_t) const { return nullptr; }
std::int32_t ChannelInspector::indexOfChannel(const ChannelComponent*) const { return -1; }
IParameter* ChannelInspector::getFocusList() const { return nullptr; }
IParameter* ChannelInspector::getFocusParam(std::int32_t) const { return nullptr; }
IObjectNode* ChannelInspector::findChildNode(const String& name) const {
    return Component::findChildNode(name);
}
bool ChannelInspector::getProperty(Variant& value, const char* name) const {
    return Component::getProperty(value, name);
}
bool ChannelInspector::setProperty(const char* name, const Variant& value) {
    return Component::setProperty(name, value);
}
bool ChannelInspector::checkCommandCategory(const CommandRequest& command) {
    return Component::checkCommandCategory(command);
}
bool ChannelInspector::interpretCommand(const CommandRequest& command) {
    return Component::interpretCommand(command);
}
bool ChannelInspector::paramChanged(IParameter* parameter) { return Component::paramChanged(parameter); }
void ChannelInspector::notify(ISubject* subject, IMessage& message) { Component::notify(subject, message); }
bool ChannelInspector::onStepFocus(const CommandRequest&) { return true; }
bool ChannelInspector::isLinked(const ChannelInspector*) const { return false; }
ChannelInspector* ChannelInspector::castFrom(IUnknown* object) {
    return unknown_cast<ChannelInspector>(object);
}

} // namespace tz
