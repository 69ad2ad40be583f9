/*
 * Moves the entries of an install manifest between objects and the attribute list of a Storage.
 * Small helpers read the keys and turn a missing one into empty text, false or 0; the matching
 * setters mostly leave out such values, so they read back the same. Nested entries travel as
 * objects queued under the empty key: a container keeps them all, while a file entry sorts them
 * into requirements and dependents. Each load and save calls loadItemKeys or saveItemKeys itself,
 * so a key shared by all items belongs in that pair. Loading replaces text and flags but appends
 * to child lists.
 */
#include "webservice/install/InstallItems.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/locale/LocaleManager.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace tz {

// The persistent form takes a second name, the one the class has as a document element; changing
// it would break the reading of manifests already saved.
DEFINE_CLASS_PERSISTENT(Item, Object, "Item", "InstallItem");
DEFINE_CLASS(ContainerItem, Item, "ContainerItem");
DEFINE_CLASS_PERSISTENT(Medium, Item, "Medium", "InstallMedium");
DEFINE_CLASS_PERSISTENT(Package, ContainerItem, "Package", "InstallPackage");
DEFINE_CLASS_PERSISTENT(DependentItem, Item, "DependentItem", "InstallDependent");
DEFINE_CLASS(RequiredApp, Item, "RequiredApp");
DEFINE_CLASS(ExcludedApp, RequiredApp, "ExcludedApp");
DEFINE_CLASS(RequiredFramework, RequiredApp, "RequiredFramework");
DEFINE_CLASS_PERSISTENT(IncludeItem, Item, "IncludeItem", "InstallInclude");
DEFINE_CLASS_PERSISTENT(Install::File, Item, "Install::File", "InstallFile");
DEFINE_CLASS_PERSISTENT(Install::Executable, Install::File, "Executable", "InstallExecute");
DEFINE_CLASS_PERSISTENT(Install::Action, ContainerItem, "Action", "InstallAction");

namespace {

/** A text key: the value's text form; a missing key gives the empty text. */
String textOf(const Attributes& list, const char* key) {
    Variant value;
    String text;
    // A failed lookup leaves text empty, so assigning the result clears whatever a field held
    // before.
    if (list.getAttribute(value, key)) value.toString(text);
    return text;
}

/** A flag key: an integer as is, a floating-point value truncated, anything else 0; cut to 32 bits. */
bool flagOf(const Variant& value) { return value.asInt() != 0; }

bool flagOf(const Attributes& list, const char* key) {
    Variant value;
    // The result can be ignored: a missing key leaves the Variant as constructed, which counts as
    // 0. A value of 0.9 also gives false, since it is truncated first.
    list.getAttribute(value, key);
    return flagOf(value);
}

/** A flag that may be given per language: key + "-" + the language code first, then the plain key. */
bool localizedFlagOf(const Attributes& list, const char* key) {
    std::string localized(key);
    localized += '-';
    localized += ZorvGetLocaleManager().getLanguage();
    Variant value;
    // Presence decides, not the value: with language "de", "recommended-de" = 0 wins over
    // "recommended" = 1.
    if (list.getAttribute(value, localized.c_str())) return flagOf(value);
    return flagOf(list, key);
}

/** "size": the text converted by the text library; an integer or a finite floating-point number, else 0. */
double sizeOf(const Attributes& list) {
    Variant parsed;
    // Going through text lets a number and its written form take the same path: "1536" parses as
    // an integer and gives 1536.0.
    parsed.fromString(textOf(list, "size"));
    if (parsed.isInt()) return static_cast<double>(parsed.asInt64());
    // Infinity and NaN are turned away here, so a loaded size is always finite.
    if (parsed.isFloat() && std::isfinite(parsed.asDouble())) return parsed.asDouble();
    return 0;
}

void setText(Attributes& list, const char* key, const String& text) {
    Attributes::setString(list, key, text);
}

void setTextIfAny(Attributes& list, const char* key, const String& text) {
    // Leaving the key out loses nothing, because textOf reads a missing key as empty text.
    if (!text.isEmpty()) setText(list, key, text);
}

void setOneIfSet(Attributes& list, const char* key, bool state) {
    // Only true is written; flagOf reads the missing key back as false.
    if (state) Attributes::setInt64Value(list, key, 1);
}

/** Takes the queued items under the empty name in document order, until a value is no object. */
template <class Take>
void takeQueuedItems(Attributes& list, Take take) {
    // The holder owns each item until the callback detaches it; an item the callback leaves alone
    // is released when its holder goes away.
    while (ObjectRef<Item> item = Attributes::unqueueObject<Item>(list, ""))
        take(std::move(item));
}

void queueAll(Attributes& list, const ObjectArray& items) {
    // An empty array queues nothing, so no entry appears under the empty name.
    if (!items.isEmpty()) Attributes::queueObjects(list, "", items, IAttributes::kShare);
}

} // namespace

// ---- versions ----------------------------------------------------------------------------------------

namespace installversion {

bool isSet(const VersionNumber& v) { return v.major != 0 || v.minor != 0 || v.revision != 0 || v.build != 0; }

bool isOpen(const VersionNumber& v) {
    const std::int32_t parts[] = {v.major, v.minor, v.revision, v.build};
    const std::int32_t open[] = {kOpenMaximum.major, kOpenMaximum.minor, kOpenMaximum.revision,
                                 kOpenMaximum.build};
    // Compares from the most significant part down and stops at the first difference:
    // 1000.1000.1001.0 is open because 1001 > 1000, while 1000.999.5000.0 is not because 999 <
    // 1000.
    for (std::int32_t i = 0; i < 4; ++i)
        if (parts[i] != open[i]) return parts[i] > open[i];
    return true;
}

String print(const VersionNumber& v) {
    // Four 32-bit numbers of at most 11 characters, three dots and the terminator need 48 bytes,
    // so nothing is cut off.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", v.major, v.minor, v.revision, v.build);
    return String(buffer);
}

void read(VersionNumber& target, const Attributes& list, const char* key) {
    VersionNumber::fromString(target, textOf(list, key));
}

bool equal(const VersionNumber& a, const VersionNumber& b) {
    return a.major == b.major && a.minor == b.minor && a.revision == b.revision && a.build == b.build;
}

} // namespace installversion

// ---- Item --------------------------------------------------------------------------------------------

Object* Item::clone() const { return new Item(*this); }

bool Item::equals(const Object& other) const {
    if (&other == this) return true;
    // The cast below relies on this test. Classes are not compared further, so a Package and a
    // Medium with the same id are equal.
    if (!other.canCast(Item::typeInfo)) return false;
    return id == static_cast<const Item&>(other).id;
}

std::int32_t Item::getHashCode(std::int32_t size) const {
    // Guards the modulo against a zero or negative table size; otherwise the result lies from 0 to
    // size - 1. Changing the id changes the hash, so an item must not get a new id while it sits
    // in a hashed collection.
    if (size <= 0) return 0;
    return static_cast<std::int32_t>(id.hash() % static_cast<std::uint32_t>(size));
}

void Item::loadItemKeys(const Attributes& list) {
    id = textOf(list, "id");
    title = textOf(list, "title");
    icon = textOf(list, "icon");
}

void Item::saveItemKeys(Attributes& list) const {
    setTextIfAny(list, "id", id);
    setTextIfAny(list, "title", title);
    setTextIfAny(list, "icon", icon);
}

bool Item::load(const Storage& storage) {
    loadItemKeys(storage.getAttributes());
    return true;
}

bool Item::save(const Storage& storage) const {
    saveItemKeys(storage.getAttributes());
    return true;
}

// ---- ContainerItem -----------------------------------------------------------------------------------

ContainerItem::ContainerItem() { items.setOwnsItems(true); }

// Makes no setOwnsItems call: the entries and the ownership setting both come from the copy
// constructor of ObjectArray.
ContainerItem::ContainerItem(const ContainerItem& other) : Item(other), items(other.items) {}

// Every concrete class overrides clone; without its own override, a subclass would be copied as
// its base class and lose its type and extra fields.
Object* ContainerItem::clone() const { return new ContainerItem(*this); }

void ContainerItem::addItem(Item* item) { items.add(item); }

void ContainerItem::loadChildren(Attributes& list) {
    // detach passes the holder's reference on to the owning array, so the item is neither released
    // early nor counted twice.
    takeQueuedItems(list, [this](ObjectRef<Item> item) { items.add(item.detach()); });
}

void ContainerItem::saveChildren(Attributes& list) const { queueAll(list, items); }

bool ContainerItem::load(const Storage& storage) {
    // Does the work of Item::load through the shared helper, then adds the children; loading twice
    // into one object therefore replaces the id but keeps the earlier children.
    loadItemKeys(storage.getAttributes());
    loadChildren(storage.getAttributes());
    return true;
}

bool ContainerItem::save(const Storage& storage) const {
    saveItemKeys(storage.getAttributes());
    saveChildren(storage.getAttributes());
    return true;
}

// ---- Medium, Package, DependentItem, IncludeItem -----------------------------------------------------

Object* Medium::clone() const { return new Medium(*this); }

bool Medium::load(const Storage& storage) {
    loadItemKeys(storage.getAttributes());
    detect = flagOf(storage.getAttributes(), "detect");
    return true;
}

bool Medium::save(const Storage& storage) const {
    saveItemKeys(storage.getAttributes());
    // Written even when false, unlike the flags of a file entry.
    Attributes::setInt64Value(storage.getAttributes(), "detect", detect ? 1 : 0);
    return true;
}

Object* Package::clone() const { return new Package(*this); }

Object* DependentItem::clone() const { return new DependentItem(*this); }

Object* IncludeItem::clone() const { return new IncludeItem(*this); }

bool IncludeItem::load(const Storage& storage) {
    loadItemKeys(storage.getAttributes());
    url = textOf(storage.getAttributes(), "url");
    return true;
}

bool IncludeItem::save(const Storage& storage) const {
    saveItemKeys(storage.getAttributes());
    setText(storage.getAttributes(), "url", url);
    return true;
}

// ---- RequiredApp -------------------------------------------------------------------------------------

Object* RequiredApp::clone() const { return new RequiredApp(*this); }
Object* ExcludedApp::clone() const { return new ExcludedApp(*this); }
Object* RequiredFramework::clone() const { return new RequiredFramework(*this); }

bool RequiredApp::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    loadItemKeys(list);
    installversion::read(minVersion, list, "minVersion");
    String maximum = textOf(list, "maxVersion");
    maximum.trimWhitespace();
    // The open maximum has to be assigned explicitly, because scanning an empty text would leave
    // the previous maxVersion in place.
    if (maximum.isEmpty() || maximum == "*")
        maxVersion = installversion::kOpenMaximum;
    else
        VersionNumber::fromString(maxVersion, maximum);
    return true;
}

bool RequiredApp::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    saveItemKeys(list);
    if (installversion::isSet(minVersion)) {
        setText(list, "minVersion", installversion::print(minVersion));
        // Anything at or above the open maximum becomes "*", which load turns into exactly
        // kOpenMaximum: 1001.0.0.0 comes back as 1000.1000.1000.1000000.
        setText(list, "maxVersion",
                installversion::isOpen(maxVersion) ? String("*") : installversion::print(maxVersion));
    }
    return true;
}

// ---- Install::File -----------------------------------------------------------------------------------

namespace Install {

File::File() {
    requirements.setOwnsItems(true);
    dependents.setOwnsItems(true);
}

// Lists each member by hand, so a new field must be added here as well, or clones will silently
// carry its default.
File::File(const File& other)
    : Implements(other), parent(other.parent), file(other.file), medium(other.medium), license(other.license),
      target(other.target), source(other.source), unpack(other.unpack), description(other.description),
      size(other.size), restart(other.restart), recommended(other.recommended), minimum(other.minimum),
      sharedLocation(other.sharedLocation), finishAction(other.finishAction),
      requirements(other.requirements), dependents(other.dependents) {}

Object* File::clone() const { return new File(*this); }

bool File::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    parent = textOf(list, "parent");
    file = textOf(list, "file");
    medium = textOf(list, "medium");
    license = textOf(list, "license");
    source = textOf(list, "source");
    target = textOf(list, "target");
    unpack = textOf(list, "unpack");
    size = sizeOf(list);
    restart = flagOf(list, "restart");
    // These two may differ by language; the other flags have just the plain key.
    recommended = localizedFlagOf(list, "recommended");
    minimum = localizedFlagOf(list, "minimum");
    sharedLocation = flagOf(list, "sharedLocation");
    finishAction = textOf(list, "finishAction");
    description = textOf(list, "description");
    takeQueuedItems(list, [this](ObjectRef<Item> item) {
        // The cast test accepts subclasses, so ExcludedApp and RequiredFramework entries land
        // among the requirements too.
        if (item->canCast(RequiredApp::typeInfo))
            requirements.add(item.detach());
        else if (item->canCast(DependentItem::typeInfo))
            dependents.add(item.detach());
        // any other item is dropped (released with its holder)
    });
    loadItemKeys(list);
    return true;
}

String File::printSize(double bytes) {
    // Fixed notation of the largest double takes 309 digits and tiny fractions somewhat more, so
    // 400 leaves room; one byte is held back for the terminator, which to_chars does not write.
    char buffer[400];
    std::to_chars_result written{};
    // Whole numbers below 9.0e18 fit in 64 bits, so the cast is exact: 1536.0 prints as "1536".
    // Others, such as 1.5, take the shortest fixed form that reads back as the same double,
    // without an exponent.
    if (std::isfinite(bytes) && bytes == std::trunc(bytes) && std::fabs(bytes) < 9.0e18)
        written = std::to_chars(buffer, buffer + sizeof buffer - 1, static_cast<std::int64_t>(bytes));
    else
        written = std::to_chars(buffer, buffer + sizeof buffer - 1, bytes, std::chars_format::fixed);
    if (written.ec != std::errc()) return String("0");
    *written.ptr = 0;
    return String(buffer);
}

bool File::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    saveItemKeys(list);
    setTextIfAny(list, "parent", parent);
    setTextIfAny(list, "file", file);
    setTextIfAny(list, "medium", medium);
    setTextIfAny(list, "license", license);
    setTextIfAny(list, "source", source);
    setTextIfAny(list, "target", target);
    setTextIfAny(list, "unpack", unpack);
    // The size in bytes as a plain number: a locale's "1.5 KB" would not read back.
    if (size != 0) setText(list, "size", printSize(size));
    setOneIfSet(list, "restart", restart);
    // Saved under the plain key even if the value came from a language key: "recommended-de" = 1
    // is written as "recommended" = 1.
    setOneIfSet(list, "recommended", recommended);
    setOneIfSet(list, "minimum", minimum);
    setTextIfAny(list, "finishAction", finishAction);
    setTextIfAny(list, "description", description);
    setOneIfSet(list, "sharedLocation", sharedLocation);
    // Both lists share the empty name; load tells them apart by class, not by position.
    queueAll(list, requirements);
    queueAll(list, dependents);
    return true;
}

bool File::getTitle(String& text) const {
    // Calls the accessor without arguments; this overload only adapts it to the file descriptor
    // interface.
    text = Item::getTitle();
    return true;
}

bool File::getFileName(String& name) const {
    name = file;
    return true;
}

bool File::getFileType(FileType& type) const {
    Url location;
    // Only the name is set on this temporary location, so the type follows from the file text and
    // not from source or target.
    location.setName(file);
    type = location.getFileType();
    return true;
}

bool File::getFileSize(std::int64_t& bytes) const {
    // Held to the 64-bit range: converting a larger double would be undefined.
    if (!std::isfinite(size))
        bytes = 0;
    else if (size >= 9.2233720368547758e18)
        bytes = INT64_MAX;
    else if (size <= -9.2233720368547758e18)
        bytes = INT64_MIN;
    else
        bytes = static_cast<std::int64_t>(size);
    return true;
}

bool File::getFileTime(DateTime& time) const {
    // Resets the caller's value even though the answer is false, so no old time is left in it.
    time = DateTime();
    return false;
}

bool File::getMetaInfo(IAttributes& list) const {
    list.setAttribute("Package:ID", Variant(getID()));
    // The braces make the flag a 64-bit integer, so it is passed on as a number and not as a bool.
    list.setAttribute("Package:SharedLocation", Variant(std::int64_t{sharedLocation ? 1 : 0}));
    return true;
}

// Keys, children and descriptor answers are all inherited from File; only the class, and so the
// element name, differs.
Object* Executable::clone() const { return new Executable(*this); }

// ---- Install::Action ---------------------------------------------------------------------------------

Object* Action::clone() const { return new Action(*this); }

bool Action::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    loadItemKeys(list);
    loadChildren(list);
    // A missing "type" assigns empty text, so an earlier type does not survive a load.
    type.assign(textOf(list, "type"), kEncodingASCII);
    return true;
}

bool Action::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    saveItemKeys(list);
    saveChildren(list);
    // Written even when empty, unlike the item keys.
    Attributes::setStringValue(list, "type", type.str(), kEncodingASCII);
    return true;
}

} // namespace Install

} // namespace tz
