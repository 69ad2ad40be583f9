// Option elements: one parameter of an option page bound to a stored setting (section and key), in the
// configuration registry (ConfigurationElement) or in the GUI library's own configuration
// (FrameworkOptionElement).
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class IParameter;
class Variant;

/** Where an element reads and writes its setting. */
class IOptionStore {
public:
    /** The stored value; false (value untouched) when there is none. */
    virtual bool getValue(Variant& value, const char* section, const char* key) const = 0;
    /** Creates or replaces the setting; a store that refuses the value goes unnoticed. */
    virtual void setValue(const char* section, const char* key, const Variant& value) = 0;

protected:
    ~IOptionStore() = default;
};

/** The binding of one parameter (may be null) to its setting. */
class UserOptionElement : public Object {
    DECLARE_CLASS(UserOptionElement, Object)
public:
    /** Takes over the caller's reference to parameter (may be null). */
    explicit UserOptionElement(IParameter* parameter = nullptr);
    UserOptionElement(const UserOptionElement& other);
    UserOptionElement& operator=(const UserOptionElement&) = delete;
    ~UserOptionElement() override;

    /** The parameter (no new reference), or null. */
    IParameter* getParameter() const { return parameter.get(); }

    /** Loads the stored value (the parameter's default when none is stored) into the parameter, without
        update. */
    virtual void reload() = 0;
    /** Whether the parameter's value differs from the stored value (or the default). */
    virtual bool isChanged() const = 0;
    /** Stores the parameter's value. */
    virtual void apply() = 0;

protected:
    ObjectRef<IParameter> parameter;
};

/** A setting of the process-wide configuration registry. */
class ConfigurationElement : public UserOptionElement {
    DECLARE_CLASS(ConfigurationElement, UserOptionElement)
public:
    /** A parameter without a name is named section + "." + key. */
    ConfigurationElement(const char* section, const char* key, IParameter* parameter);
    ConfigurationElement(const ConfigurationElement& other) = default;
    ConfigurationElement& operator=(const ConfigurationElement&) = delete;
    ~ConfigurationElement() override;

    Object* clone() const override;

    void reload() override;
    bool isChanged() const override;
    void apply() override;

    /** The configuration registry (made on first use). */
    virtual IOptionStore& getStore() const;

    const MutableCString& getSection() const { return section; }
    const MutableCString& getKey() const { return key; }

private:
    MutableCString section;
    MutableCString key;

    /** The stored value, or the parameter's default when none is stored. */
    Variant storedValue() const;
};

/** A setting of the GUI library's own configuration. */
class FrameworkOptionElement : public ConfigurationElement {
    DECLARE_CLASS(FrameworkOptionElement, ConfigurationElement)
public:
    using ConfigurationElement::ConfigurationElement;
    FrameworkOptionElement(const FrameworkOptionElement& other) = default;
    ~FrameworkOptionElement() override;

    Object* clone() const override;
    IOptionStore& getStore() const override;
};

} // namespace tz
