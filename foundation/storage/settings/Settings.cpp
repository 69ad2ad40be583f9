/*
 * Keeps attribute lists under paths, in an array sorted by path so that lookup and insertion can
 * both halve the range. Loading and saving pass the sections through a Storage's attribute list,
 * queued under the empty name. Observers hand their state over through storeSettings and take it
 * back through restoreSettings. The base restore and flush have no store and answer false, so a
 * derived class such as XmlSettings overrides them and calls restoreObservers and storeObservers
 * at the right moments. A message on the settings channel arrives in notify and leads to flush.
 */
#include "foundation/storage/settings/Settings.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"

#include <cstdint>
#include <vector>

namespace tz {

namespace {
// The name here must match the one invokeMethod tests for; the row of nulls ends the table.
const MethodDefinition settingsMethods[] = {
    {"getAttributes", "string", "Attributes"},
    {nullptr, nullptr, nullptr},
};
} // namespace

const char Settings::kChannelName[] = "Zorv.Settings";
const char Settings::kAutoSaveSettings[] = "AutoSaveSettings";
// The base notify ignores this message; XmlSettings overrides notify to answer it.
const char Settings::kBackupSettings[] = "BackupSettings";

// ---- Settings::Section -------------------------------------------------------------------------------

DEFINE_CLASS_PERSISTENT(Settings::Section, Object, "Settings::Section", "Section");
CLASS_INITIALIZER(SettingsSection) =
    ClassDescription::Initializer(Settings::Section::typeInfo).classNamespace("Zorv").registerClass();

Settings::Section::Section(const String& path) : path(path) {}

Settings::Section::Section(const Section& other) : Object(other), path(other.path) {
    // The clone arrives with a reference of its own, which adopt takes over. Sharing the list
    // instead would let changes to one section show up in its copy.
    if (other.attributes) attributes.adopt(static_cast<Attributes*>(other.attributes->clone()));
}

Settings::Section::~Section() = default;

Attributes& Settings::Section::makeAttributes() {
    if (!attributes) attributes = makeRef<Attributes>();
    return *attributes;
}

Object* Settings::Section::clone() const { return new Section(*this); }

std::int32_t Settings::Section::compare(const Object& other) const {
    if (other.canCast(Section::typeInfo)) return path.compare(static_cast<const Section&>(other).path);
    // Both sides are taken as Object addresses and compared as integers, since relational
    // operators on pointers to unrelated objects give no dependable order.
    const auto own = reinterpret_cast<std::uintptr_t>(static_cast<const Object*>(this));
    const auto theirs = reinterpret_cast<std::uintptr_t>(&other);
    if (own == theirs) return 0;
    return own > theirs ? 1 : -1;
}

bool Settings::Section::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    // Cleared first, so that a record without a path cannot leave the section under its earlier
    // one.
    path.clear();
    getStringAttribute(list, path, "path");
    attributes = Attributes::unqueueObject<Attributes>(list, "");
    return true;
}

bool Settings::Section::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    list.setAttribute("path", Variant(path));
    if (attributes) queueObjectAttribute(list, "", attributes.get(), IAttributes::kShare);
    return true;
}

// ---- Settings ----------------------------------------------------------------------------------------

DEFINE_CLASS(Settings, Object, "Settings");
CLASS_INITIALIZER(Settings) = ClassDescription::Initializer(Settings::typeInfo)
                                  .classNamespace("Zorv")
                                  .methods(settingsMethods)
                                  .registerClass();

Settings::Settings(const String& name) : name(name) { sections.setOwnsItems(true); }

Settings::Settings(const Settings& other)
    : Object(other), firstSubFolder(other.firstSubFolder), secondSubFolder(other.secondSubFolder),
      name(other.name), version(other.version), flags(other.flags), sections(other.sections) {
    sections.setOwnsItems(true);
}

Settings::~Settings() {
    // Listening ends before the lists are emptied, so no channel message can reach notify while
    // they are being taken apart.
    subscription.reset();
    // Observers were never retained: whoever added one answers for its life, so the list only forgets them.
    observers.removeAll();
    sections.removeAll();
}

Object* Settings::clone() const { return new Settings(*this); }

bool Settings::restore() { return false; }

bool Settings::flush() { return false; }

// Relies on the array being in the order of String::compare, which Section::compare also uses.
// With "a", "c", "e" and the path "d", middle is 1, then 2, after which low and high are both 2
// and the answer is null.
Settings::Section* Settings::findSection(const String& path) const {
    const Vector<Object*>& items = sections.getItems();
    std::int32_t low = 0;
    std::int32_t high = items.count();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        const std::int32_t order = path.compare(static_cast<const Section*>(items[middle])->getPath());
        if (order == 0) return static_cast<Section*>(items[middle]);
        if (order < 0)
            high = middle;
        else
            low = middle + 1;
    }
    return nullptr;
}

// Even a caller that only wants to read creates the section, and a later save writes it. The
// reference is not counted, so don't keep it across a load, which removes the sections.
Attributes& Settings::getAttributes(const String& path) {
    Section* section = findSection(path);
    if (!section) {
        section = new Section(path);
        insertSection(section);
    }
    return section->makeAttributes();
}

void Settings::insertSection(Section* section) {
    // In front of the first section whose path sorts after the new one: the array is always in order, so
    // halving finds the same place a scan from the start would.
    const Vector<Object*>& items = sections.getItems();
    // An equal path moves low, not high, so a new section lands behind its equals: adding "b" to
    // "a", "b", "b" tries 1, then 2, and inserts at 3.
    std::int32_t low = 0;
    std::int32_t high = items.count();
    while (low < high) {
        const std::int32_t middle = low + (high - low) / 2;
        if (items[middle]->compare(*section) > 0)
            high = middle;
        else
            low = middle + 1;
    }
    if (!sections.insertAt(low, section)) section->release(); // the list refused it
}

void Settings::addObserver(ISettingsObserver* observer) {
    if (!observer) return;
    // Listed before it is called, so the observer may already remove itself from within
    // restoreSettings. Duplicates are not checked: one added twice is called twice in each round.
    observers.append(observer);
    observer->restoreSettings(*this);
}

void Settings::removeObserver(ISettingsObserver* observer) {
    if (!observer) return;
    observer->storeSettings(*this);
    // The search starts only after storeSettings has returned, because that call may itself change
    // the list. It stops at the first match, so an observer added twice stays listed once.
    for (auto* node = observers.getHead(); node; node = node->next)
        if (node->element == observer) {
            observers.remove(node);
            return;
        }
}

// Compares addresses without touching the observer, so it can be asked about one that no longer
// exists.
bool Settings::isObserver(const ISettingsObserver* observer) const {
    for (ISettingsObserver* listed : observers)
        if (listed == observer) return true;
    return false;
}

void Settings::restoreObservers() {
    // Over a snapshot, since an observer may add or remove observers while it is called; one removed
    // meanwhile is skipped, as it may be on its way out.
    std::vector<ISettingsObserver*> current(observers.begin(), observers.end());
    for (ISettingsObserver* observer : current)
        if (isObserver(observer)) observer->restoreSettings(*this);
}

void Settings::storeObservers() {
    // A snapshot for the same reason as in restoreObservers; an observer added during the round is
    // not asked to store until the next one.
    std::vector<ISettingsObserver*> current(observers.begin(), observers.end());
    for (ISettingsObserver* observer : current)
        if (isObserver(observer)) observer->storeSettings(*this);
}

void Settings::setSignalsEnabled(bool enabled) {
    if (enabled) {
        if (!subscription) subscription = std::make_unique<NamedSubscription>(kChannelName, this);
        subscription->subscribe();
    } else {
        subscription.reset(); // unsubscribes
    }
}

// A subscription object alone does not prove that it is subscribed, so both are asked.
bool Settings::isListening() const { return subscription && subscription->isSubscribed(); }

// Needs no settings object at hand, as the channel is found by its name. Settings that receive the
// message flush only if their own kAutoSave is set.
void Settings::signalAutoSave() {
    Message message(kAutoSaveSettings);
    NamedSubject channel(kChannelName);
    channel.signal(message);
}

void Settings::notify(ISubject*, IMessage& message) {
    if (message.getID() == kAutoSaveSettings && hasFlag(kAutoSave)) (void)flush(); // flush reports failures
}

bool Settings::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "getAttributes") {
        returnValue.clear();
        returnValue.setObject(&getAttributes(message.getArg(0).asString()));
        return true;
    }
    return Object::invokeMethod(returnValue, message);
}

bool Settings::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    String storedName;
    getStringAttribute(list, storedName, "name");
    Variant storedVersion;
    list.getAttribute(storedVersion, "version");
    // A record without a version therefore counts as 0 and is refused by settings of version 1
    // that check it.
    const std::int32_t storedNumber = storedVersion.asInt(); // doubles truncated, anything else 0

    if (!hasFlag(kCheckName))
        name = storedName;
    else if (!storedName.equals(name))
        return false;
    if (!hasFlag(kCheckVersion))
        version = storedNumber;
    else if (storedNumber != version)
        return false;

    // Loading replaces and does not merge: sections missing from the storage are gone afterwards.
    sections.removeAll();
    // Runs until the queue under the empty name is used up. Entries that are not sections are
    // dropped without failing the load, and insertSection sorts the rest, so the stored order need
    // not be right.
    for (;;) {
        Variant value;
        if (!list.unqueueAttribute("", value)) break;
        Object* object = Object::castFrom(value.asUnknown());
        if (object && object->canCast(Section::typeInfo)) {
            value.takeObject(); // its reference passes to the sections
            insertSection(static_cast<Section*>(object));
        }
    }
    return true;
}

bool Settings::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    // An empty name is left out; load then reads an empty string, which still equals the empty
    // name of the settings that wrote it.
    if (!name.isEmpty()) list.setAttribute("name", Variant(name));
    list.setAttribute("version", Variant(version));
    for (Object* section : sections.getItems())
        queueObjectAttribute(list, "", section, IAttributes::kShare);
    return true;
}

} // namespace tz
