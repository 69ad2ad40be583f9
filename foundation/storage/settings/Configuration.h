// The configuration registry: process-wide tuning values addressed by a section path and a key, the typed
// values that units define and observe, and Loader, the stored list that fills the registry.
#pragma once

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class Settings;

class IConfigurationRegistry : public IUnknown {
public:
    static constexpr UID iid{0x109CF9C7, 0x202C, 0x4D43, 0xB1, 0x27, 0xE9, 0xB9, 0x96, 0x05, 0x37, 0x45};
    /** Stores the value (replacing the key's old one) and announces "changed" (section, key) at once. */
    virtual void setValue(const char* section, const char* key, const Variant& value) = 0;
    /** Appends the value's text to the stored text, joined by ";". */
    virtual void appendValue(const char* section, const char* key, const Variant& value) = 0;
    /** Copies the stored value out; false, with value empty, when there is none. Never creates anything. */
    virtual bool getValue(Variant& value, const char* section, const char* key) const = 0;

protected:
    ~IConfigurationRegistry() = default;
};

class Registry : public Implements<Object, IConfigurationRegistry> {
    DECLARE_CLASS(Registry, Object)
public:
    /** The process-wide registry, made on first use (also during static initialisation) and released with
        the kernel's cleanup lists. */
    static Registry& instance();
    /** The process-wide registry when it exists, else null; never makes one. */
    static Registry* peekInstance();

    /** A registry with a store of its own. */
    Registry();
    /** A registry over store (retained), which it may share with other registries. */
    explicit Registry(Settings* store);
    Registry(const Registry&) = delete;
    Registry& operator=(const Registry&) = delete;
    /** Announces "destroyed", then forgets the process-wide instance when it is this one. */
    ~Registry() override;

    /** A registry sharing this one's store. */
    Object* clone() const override;

    void setValue(const char* section, const char* key, const Variant& value) override;
    void appendValue(const char* section, const char* key, const Variant& value) override;
    bool getValue(Variant& value, const char* section, const char* key) const override;

    /** Stores value under a key that has none yet, without announcing it; an existing value stays. */
    void setDefaultValue(const char* section, const char* key, const Variant& value);

    /** "value[section.key]": the stored value, or empty; other names as Object does. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "getValue" (section, key): the stored value, or empty. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** Splits id at its last "." into section path and key (either may be empty); false without ".". */
    static bool splitID(const char* id, MutableCString& section, MutableCString& key);

    /** The store: one section per section path, holding key and value pairs. */
    Settings& getStore() const { return *store; }

private:
    /** Forgets the process-wide instance when it is the owner; runs after the destructor's body. */
    struct InstanceLink {
        Registry* owner;
        ~InstanceLink();
    };

    InstanceLink link{this};
    ObjectRef<Settings> store;

    /** The store a new registry is made with. */
    static Settings* newStore();
};

/** One tuning value: its section, key and default, read from the registry once and again after the
    registry announces a change of its key. Defined as a static object by the unit that uses it. */
class ConfigurationValue : public Object {
public:
    /** Puts the default into the registry when the key has none; a value stored earlier stays. */
    ConfigurationValue(const char* section, const char* key, std::int32_t defaultValue);
    ConfigurationValue(const ConfigurationValue&) = delete;
    ConfigurationValue& operator=(const ConfigurationValue&) = delete;
    ~ConfigurationValue() override;

    /** Integers by their low 32 bits, doubles truncated towards zero, anything else 0. */
    std::int32_t getInt();
    /** Whether getInt is not 0 (so 0.5 reads as false). */
    bool getBool() { return getInt() != 0; }

    const MutableCString& getSection() const { return section; }
    const MutableCString& getKey() const { return key; }
    bool isLoaded() const { return loaded; }

    /** "changed" of its own key drops the cached value and announces "changed" to its own observers;
        "destroyed" leaves the registry. */
    void notify(ISubject* subject, IMessage& message) override;

private:
    MutableCString section;
    MutableCString key;
    bool loaded = false;
    std::int32_t value;
};

/** The tuning values the framework itself defines, in one place so that each default is written once;
    the units that read them use these objects. */
struct SystemConfiguration {
    static ConfigurationValue autoSnapDistance;     // "TimeEdit.Snapper"
    static ConfigurationValue magneticDistance;     // "TimeEdit.Snapper"
    static ConfigurationValue gridDominance;        // "TimeEdit.Snapper"
    static ConfigurationValue autoscrollAlways;     // "TimeEdit.TimeLine"
    static ConfigurationValue timeOffsetFrames;     // "Media.TimeOffsetDisplayed"
    static ConfigurationValue timeOffsetMusical;    // "Media.TimeOffsetDisplayed"
    static ConfigurationValue timeOffsetSeconds;    // "Media.TimeOffsetDisplayed"
    static ConfigurationValue timeOffsetSamples;    // "Media.TimeOffsetDisplayed"
    static ConfigurationValue tempoEnvelopeEnabled; // "Media.Tempo"
    static ConfigurationValue toolMenuIconsEnabled; // "Editing"
    static ConfigurationValue contextMenuSelectAll; // "Editing"
    static ConfigurationValue contextMenuUndo;      // "Editing"
    static ConfigurationValue crossCursorEnabled;   // "Editing"
    static ConfigurationValue undoStackLimit;       // "Zorv.Actions"
};

/** A configuration document: "Attribute" records whose id joins section path and key with ".". Loading
    one writes every entry into the process-wide registry, so only the program's own documents may hold
    it: archives that read outside data leave it out of their class filter. */
class Loader : public PersistentAttributes {
    DECLARE_CLASS(Loader, PersistentAttributes)
public:
    Loader() = default;
    Loader(const Loader& other) : PersistentAttributes(other) {}

    Object* clone() const override;
    /** Takes the stored entries (other objects are dropped), then applies them to the registry. */
    bool load(const Storage& storage) override;
    /** Sets every entry whose id has a "." in registry, in order; the others are skipped. */
    void apply(IConfigurationRegistry& registry) const;
};

} // namespace tz
