/*
 * Keeps tuning values in a Settings store, addressed by section path and key, and tells observers
 * when one is written. A ConfigurationValue observes the process-wide registry, puts its default
 * into the store and caches what it reads; a setValue for its key drops that cache, so the next
 * getInt reads again. Loader feeds the same path, splitting the id of each stored entry and
 * passing the parts to setValue. Static objects depend on the registry, so instance() makes it on
 * demand, while code that must not bring one into being uses peekInstance().
 */
#include "foundation/storage/settings/Configuration.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/archive/XmlContentHandler.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"

#include <cstring>

namespace tz {

namespace {
// Constant initialisation makes this null before any constructor of a static object runs, so a
// ConfigurationValue in another unit can call instance() at any point of static initialisation.
Registry* theRegistry = nullptr;

// Describes the callable methods to the class description; the call itself is matched by name in
// invokeMethod, so a new method needs an entry in both places.
const MethodDefinition registryMethods[] = {
    {"getValue", nullptr, nullptr},
    {nullptr, nullptr, nullptr},
};

/** The value's text when it holds a string, else the empty text. */
String textOf(const Variant& value) { return value.asString(); }
} // namespace

// ---- Registry ----------------------------------------------------------------------------------------

DEFINE_CLASS(Registry, Object, "Registry");
CLASS_INITIALIZER(Registry) =
    ClassDescription::Initializer(Registry::typeInfo).methods(registryMethods).done();

Registry& Registry::instance() {
    if (!theRegistry) {
        theRegistry = new Registry;
        Kernel::instance().addToCleanupList(static_cast<Object*>(theRegistry), false);
    }
    return *theRegistry;
}

Registry* Registry::peekInstance() { return theRegistry; }

namespace {

/** The configuration value "XML.Parsers" / "definitions": what the "defined" conditions of documents test. */
String registryDefinitions() {
    Variant value;
    // Looks without creating: asking for definitions while no registry exists gives the empty
    // text.
    Registry* registry = Registry::peekInstance();
    if (!registry || !registry->getValue(value, "XML.Parsers", "definitions")) return String();
    String text;
    value.toString(text);
    return text;
}

// The XML content handlers sit below the configuration: the registry gives them its definitions.
[[maybe_unused]] const bool definitionsSourceInstalled =
    (ConditionalDefinitions::setDefaultDefinitionsSource(&registryDefinitions), true);

} // namespace

// An XmlSettings that is never restored or flushed: the configuration lives in memory only.
Settings* Registry::newStore() { return new XmlSettings(String()); }

Registry::Registry() { store.adopt(newStore()); }

Registry::Registry(Settings* store) : store(store) {
    // The parameter hides the member, hence this->. A null argument falls back to a fresh store,
    // so the other methods can use store unchecked.
    if (!this->store) this->store.adopt(newStore());
}

// The store goes first, so a handler of "destroyed" must not read or write values here. The
// process-wide pointer is still set during the signal, because link is destroyed after this body.
Registry::~Registry() {
    store.reset();
    Message message(MessageID::kDestroyed);
    signal(message);
}

Registry::InstanceLink::~InstanceLink() {
    // Clones and separately built registries carry a link too; the comparison keeps their end from
    // clearing the pointer to the process-wide one.
    if (theRegistry == owner) theRegistry = nullptr;
}

// Values are shared but observers are not: a write through the clone shows up in this registry's
// getValue, yet signals the clone's observers alone.
Object* Registry::clone() const { return new Registry(store.get()); }

// Stores before signalling, so an observer that reads the key from its handler gets the new value.
// There is no comparison with the old value: writing an equal one signals as well.
void Registry::setValue(const char* section, const char* key, const Variant& value) {
    const String path(section);
    store->getAttributes(path).setAttribute(key, value, IAttributes::kShare);
    const String keyText(key);
    Message message(MessageID::kChanged, Variant(path), Variant(keyText));
    signal(message);
}

// With "a" stored, appending "b" gives "a;b"; with nothing stored it gives "b", without a leading
// separator. The result goes through setValue, so observers get one "changed" with the whole text
// following in the store.
void Registry::appendValue(const char* section, const char* key, const Variant& value) {
    Variant current;
    getValue(current, section, key);
    String text = textOf(current);
    if (!text.isEmpty()) {
        text.append(String(";"));
        text.append(textOf(value));
    } else {
        text = textOf(value);
    }
    Variant joined;
    joined.setStringShared(text);
    setValue(section, key, joined);
}

bool Registry::getValue(Variant& value, const char* section, const char* key) const {
    value.clear();
    // Reading looks only: a query for a section that does not exist must not leave one behind.
    const Settings::Section* found = store->findSection(String(section));
    // Null in two cases, a missing section and a section without attributes; both count as not
    // found.
    const Attributes* attributes = found ? found->getAttributes() : nullptr;
    return attributes && attributes->getAttribute(value, key);
}

void Registry::setDefaultValue(const char* section, const char* key, const Variant& value) {
    Attributes& attributes = store->getAttributes(String(section));
    // The check lets construction and loading come in either order: a value loaded before the
    // default is offered is kept.
    if (!attributes.contains(key)) attributes.setAttribute(key, value, IAttributes::kShare);
}

// Splitting at the last dot lets section paths hold dots: "TimeEdit.Snapper.gridDominance" gives
// "TimeEdit.Snapper" and "gridDominance". On false, section and key are left as they were.
bool Registry::splitID(const char* id, MutableCString& section, MutableCString& key) {
    if (!id) return false;
    const char* dot = std::strrchr(id, '.');
    if (!dot) return false;
    // Callers such as Loader::apply reuse the same strings for many ids; without this reset the
    // append would extend the previous section.
    section.assign("");
    section.append(id, static_cast<std::int32_t>(dot - id));
    key.assign(dot + 1);
    return true;
}

bool Registry::getProperty(Variant& value, const char* name) const {
    static constexpr char prefix[] = "value[";
    // sizeof counts the terminating zero, so 7 - 1 leaves the 6 characters of "value[".
    constexpr std::size_t prefixLength = sizeof(prefix) - 1;
    // "value[Media.Tempo.envelopeEnabled]" looks up "envelopeEnabled" in "Media.Tempo". A
    // well-formed id returns true even when nothing is stored, with value empty; a missing "]" or
    // dot returns false without asking Object.
    if (name && std::strncmp(name, prefix, prefixLength) == 0) {
        const char* start = name + prefixLength;
        if (const char* end = std::strchr(start, ']')) {
            MutableCString id;
            id.append(start, static_cast<std::int32_t>(end - start));
            MutableCString section;
            MutableCString key;
            if (splitID(id.str(), section, key)) {
                getValue(value, section.str(), key.str());
                value.share(); // the answer must not borrow from the store
                return true;
            }
        }
        return false;
    }
    return Object::getProperty(value, name);
}

bool Registry::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "getValue") {
        const MutableCString section(textOf(message.getArg(0)), kEncodingASCII);
        const MutableCString key(textOf(message.getArg(1)), kEncodingASCII);
        // The result of the lookup is dropped on purpose: the method counts as handled, and a
        // missing key shows as an empty return value.
        getValue(returnValue, section.str(), key.str());
        returnValue.share();
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

// ---- ConfigurationValue ------------------------------------------------------------------------------

ConfigurationValue::ConfigurationValue(const char* section, const char* key, std::int32_t defaultValue)
    : value(defaultValue) {
    this->section.assign(section ? section : "");
    this->key.assign(key ? key : "");
    Registry& registry = Registry::instance();
    // Calling instance() here means the first ConfigurationValue constructed also creates the
    // registry.
    registry.addObserver(static_cast<IObserver*>(this));
    registry.setDefaultValue(this->section.str(), this->key.str(), Variant(defaultValue));
}

ConfigurationValue::~ConfigurationValue() {
    // At program end the registry may already be gone; instance() would build a new one just to
    // leave it.
    if (Registry* registry = Registry::peekInstance())
        registry->removeObserver(static_cast<IObserver*>(this));
}

std::int32_t ConfigurationValue::getInt() {
    if (loaded) return value;
    Variant stored;
    // When nothing is stored, value keeps what it held, at first the constructor's default. The
    // flag is set regardless, so the lookup is not repeated until the key changes.
    if (Registry::instance().getValue(stored, section.str(), key.str())) value = stored.asInt();
    loaded = true;
    return value;
}

void ConfigurationValue::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == MessageID::kChanged) {
        const MutableCString changedSection(textOf(message.getArg(0)), kEncodingASCII);
        const MutableCString changedKey(textOf(message.getArg(1)), kEncodingASCII);
        if (changedSection == section && changedKey == key) {
            // Cleared before the signal, so an observer calling getInt from its handler reads the
            // new value: after 25 is overwritten by 40, it gets 40.
            loaded = false;
            Message changed(MessageID::kChanged);
            signal(changed);
        }
    } else if (id == MessageID::kDestroyed) {
        if (subject) subject->removeObserver(this);
    }
}

// ---- the values the framework defines ----------------------------------------------------------------

ConfigurationValue SystemConfiguration::autoSnapDistance("TimeEdit.Snapper", "autoSnapDistance", 25);
ConfigurationValue SystemConfiguration::magneticDistance("TimeEdit.Snapper", "magneticDistance", 25);
ConfigurationValue SystemConfiguration::gridDominance("TimeEdit.Snapper", "gridDominance", 10);
// The bool defaults convert to 0 or 1 for the integer parameter, and getBool tests for non-zero.
ConfigurationValue SystemConfiguration::autoscrollAlways("TimeEdit.TimeLine", "autoscrollAlways", false);
ConfigurationValue SystemConfiguration::timeOffsetFrames("Media.TimeOffsetDisplayed", "Frames", false);
ConfigurationValue SystemConfiguration::timeOffsetMusical("Media.TimeOffsetDisplayed", "Musical", false);
ConfigurationValue SystemConfiguration::timeOffsetSeconds("Media.TimeOffsetDisplayed", "Seconds", false);
ConfigurationValue SystemConfiguration::timeOffsetSamples("Media.TimeOffsetDisplayed", "Samples", false);
ConfigurationValue SystemConfiguration::tempoEnvelopeEnabled("Media.Tempo", "envelopeEnabled", false);
ConfigurationValue SystemConfiguration::toolMenuIconsEnabled("Editing", "toolMenuIconsEnabled", true);
ConfigurationValue SystemConfiguration::contextMenuSelectAll("Editing", "contextMenu.selectAll", true);
ConfigurationValue SystemConfiguration::contextMenuUndo("Editing", "contextMenu.undo", true);
ConfigurationValue SystemConfiguration::crossCursorEnabled("Editing", "crossCursorEnabled", true);
ConfigurationValue SystemConfiguration::undoStackLimit("Zorv.Actions", "undoStackLimit", -1);

// ---- Loader ------------------------------------------------------------------------------------------

DEFINE_CLASS_PERSISTENT(Loader, PersistentAttributes, "Loader", "Configuration");
CLASS_INITIALIZER(Loader) =
    ClassDescription::Initializer(Loader::typeInfo).classNamespace("Zorv").registerClass();

Object* Loader::clone() const { return new Loader(*this); }

bool Loader::load(const Storage& storage) {
    // Entries of an earlier load are dropped from this list, though values already applied stay in
    // the registry.
    removeAll();
    Attributes& list = storage.getAttributes();
    for (;;) {
        Variant taken;
        // Entries are taken out of the storage's own list one by one until none is left, so the
        // list is used up by loading.
        if (!list.unqueueAttribute("", taken)) break;
        Object* object = Object::castFrom(taken.asUnknown());
        // The type check must precede the static_cast, as the list may hold other objects or plain
        // values.
        if (object && object->canCast(Attribute::typeInfo)) {
            const auto* entry = static_cast<const Attribute*>(object);
            setAttribute(entry->getName().str(), entry->getValue(), kShare);
        }
    }
    apply(Registry::instance());
    return true;
}

void Loader::apply(IConfigurationRegistry& registry) const {
    MutableCString section;
    MutableCString key;
    for (std::int32_t i = 0, n = countAttributes(); i < n; ++i) {
        if (!Registry::splitID(nameAt(i), section, key)) continue;
        // Each entry signals at once, so an observer can run while later entries of the document
        // are not yet set.
        registry.setValue(section.str(), key.str(), valueAt(i));
    }
}

} // namespace tz
