/*
 * Moves option values between a page's parameter and a setting named by section and key. Reload,
 * change check and apply are written once in ConfigurationElement and reach the setting through
 * the virtual getStore(), so FrameworkOptionElement swaps the store and inherits the rest. A
 * missing setting counts as the parameter's default, both when loading and when comparing.
 */
#include "framework/application/options/UserOptionElement.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/Configuration.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/services/FrameworkConfiguration.h"

namespace tz {

namespace {

class RegistryStore final : public IOptionStore {
public:
    bool getValue(Variant& value, const char* section, const char* key) const override {
        return Registry::instance().getValue(value, section, key);
    }
    void setValue(const char* section, const char* key, const Variant& value) override {
        Registry::instance().setValue(section, key, value);
    }
};

class FrameworkStore final : public IOptionStore {
public:
    bool getValue(Variant& value, const char* section, const char* key) const override {
        // Reads into a local first, so value keeps its content when the configuration has no such
        // setting, as the interface promises.
        Variant stored;
        if (!ZorvGetFrameworkConfiguration().getValue(stored, section, key)) return false;
        value = stored;
        return true;
    }
    void setValue(const char* section, const char* key, const Variant& value) override {
        ZorvGetFrameworkConfiguration().setValue(section, key, value);
    }
};

} // namespace

DEFINE_CLASS_ABSTRACT(UserOptionElement, Object, "UserOptionElement");
DEFINE_CLASS_ABSTRACT(ConfigurationElement, UserOptionElement, "ConfigurationElement");
DEFINE_CLASS_ABSTRACT(FrameworkOptionElement, ConfigurationElement, "FrameworkOptionElement");

UserOptionElement::UserOptionElement(IParameter* parameter) : parameter(adoptRef(parameter)) {}

// The copy refers to the same parameter as the original, so a value set through one is seen by
// both.
UserOptionElement::UserOptionElement(const UserOptionElement& other)
    : Object(other), parameter(other.parameter) {}

UserOptionElement::~UserOptionElement() = default;

ConfigurationElement::ConfigurationElement(const char* section, const char* key, IParameter* parameter)
    : UserOptionElement(parameter) {
    // Private copies: callers pass texts of any lifetime.
    this->section.assign(section);
    this->key.assign(key);
    // An existing name is kept. Otherwise section "GUI" and key "scale" give the name "GUI.scale".
    if (this->parameter && this->parameter->getName().isEmpty()) {
        MutableCString name;
        name.assign(section);
        name.append(".");
        name.append(key);
        this->parameter->setName(name);
    }
}

ConfigurationElement::~ConfigurationElement() = default;

Object* ConfigurationElement::clone() const { return new ConfigurationElement(*this); }

IOptionStore& ConfigurationElement::getStore() const {
    static RegistryStore store;
    return store;
}

Variant ConfigurationElement::storedValue() const {
    Variant value;
    // With neither a setting nor a parameter the result stays an empty Variant.
    if (!getStore().getValue(value, section.str(), key.str()) && parameter) value = parameter->getDefault();
    return value;
}

void ConfigurationElement::reload() {
    if (!parameter) return;
    // Passing false loads the value without an update, so opening a page does not look like an
    // edit.
    parameter->setValue(storedValue(), false);
}

bool ConfigurationElement::isChanged() const {
    const Variant current = parameter ? parameter->getValue() : Variant();
    return !(current == storedValue());
}

// Writes without comparing first; the page calls this for elements that report a change.
void ConfigurationElement::apply() {
    getStore().setValue(section.str(), key.str(), parameter ? parameter->getValue() : Variant());
}

FrameworkOptionElement::~FrameworkOptionElement() = default;

Object* FrameworkOptionElement::clone() const { return new FrameworkOptionElement(*this); }

IOptionStore& FrameworkOptionElement::getStore() const {
    static FrameworkStore store;
    return store;
}

} // namespace tz
