#include "framework/application/components/ConfigurationComponent.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>

namespace tz {

namespace {

ConfigurationComponent* theInstance TZ_GUARDED_BY(theMainThread) = nullptr;

IObserver* observerOf(ConfigurationComponent& component) { return static_cast<IObserver*>(&component); }

} // namespace

// Made by the first binding, never by name: the record stays out of the class library.
DEFINE_CLASS(ConfigurationComponent, Component, "ConfigurationComponent");

ConfigurationComponent::ConfigurationComponent() : Component(String(kName)) {
    TZ_ASSERT_MAIN_THREAD();
    Registry::instance().addObserver(observerOf(*this));
}

ConfigurationComponent::~ConfigurationComponent() {
    // Only a registry that still exists is left; none is made for it.
    if (Registry* registry = Registry::peekInstance()) registry->removeObserver(observerOf(*this));
}

ConfigurationComponent::InstanceLink::~InstanceLink() {
    if (theInstance == owner) theInstance = nullptr;
}

ConfigurationComponent* ConfigurationComponent::peekInstance() {
    TZ_ASSERT_MAIN_THREAD();
    return theInstance;
}

bool ConfigurationComponent::addParameter(const char* section, const char* key, IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return false;
    if (!theInstance) {
        auto* made = new ConfigurationComponent;
        if (!RootComponent::instance().addChild(made)) {
            made->release();      // never added: ours alone
            parameter->release(); // the caller handed its count over
            return false;
        }
        // The root holds the reference; the pointer holds none.
        theInstance = made;
    }
    const bool named = section && *section && key && *key;
    MutableCString name;
    if (named) {
        name.assign(section);
        name.append(".");
        name.append(key);
    }
    parameter->setName(name);
    Variant stored;
    if (named && Registry::instance().getValue(stored, section, key)) parameter->setValue(stored, false);
    // A container that cannot grow has released the parameter already.
    return theInstance->getParams().add(parameter, 0) != nullptr;
}

bool ConfigurationComponent::paramChanged(IParameter* parameter) {
    if (!parameter) return false;
    MutableCString section;
    MutableCString key;
    if (!Registry::splitID(parameter->getName().str(), section, key)) return false;
    // Not observing while writing: the announcement of our own change must not come back to us.
    Registry& registry = Registry::instance();
    registry.removeObserver(observerOf(*this));
    registry.setValue(section.str(), key.str(), parameter->getValue());
    registry.addObserver(observerOf(*this));
    return true;
}

void ConfigurationComponent::notify(ISubject* subject, IMessage& message) {
    Registry* registry = Registry::peekInstance();
    if (!registry || !subject || !isSameObject(subject, registry->asUnknown()) ||
        message.getID() != MessageID::kChanged) {
        Component::notify(subject, message);
        return;
    }
    const MutableCString section(message.getArg(0).asString(), kEncodingASCII);
    const MutableCString key(message.getArg(1).asString(), kEncodingASCII);
    // A key with a dot names another value than the parameter whose name it spells: names split at the
    // last dot.
    if (section.isEmpty() || key.isEmpty() || std::strchr(key.str(), '.')) return;
    MutableCString name(section);
    name.append(".");
    name.append(key);
    IParameter* parameter = getParams().findParameter(name.str());
    Variant stored;
    if (parameter && registry->getValue(stored, section.str(), key.str())) parameter->setValue(stored, false);
}

} // namespace tz
