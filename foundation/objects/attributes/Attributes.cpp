#include "foundation/objects/attributes/Attributes.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"

#include <cstring>

namespace tz {

namespace {

const char* nameOf(const char* name) { return name ? name : ""; }

bool sameName(const MutableCString& a, const char* b) { return std::strcmp(a.str(), nameOf(b)) == 0; }

/** A script argument as an ASCII name. */
MutableCString asciiName(const Variant& value) {
    MutableCString name;
    name.assign(value.asString(), kEncodingASCII);
    return name;
}

std::int32_t indexArgument(const Variant& value) {
    if (value.isInt() || value.isFloat()) return value.asInt();
    return 0;
}

const MethodDefinition attributesMethods[] = {
    {"countAttributes", nullptr, "int"},
    {"getAttributeName", "index: int", "string"},
    {"getAttributeValue", "index: int", "variant"},
    {"getAttribute", "name: string", "variant"},
    {"setAttribute", "name: string, value: variant", "bool"},
    {"queueAttribute", "id: string, value: variant", "bool"},
    {"newQueueIterator", "id: string", "Iterator"},
    {"contains", "id: string", "bool"},
    {nullptr, nullptr, nullptr},
};

} // namespace

// ---- Attribute ---------------------------------------------------------------------------------------

DEFINE_CLASS(Attribute, Object, "Attribute");
CLASS_INITIALIZER(Attribute) =
    ClassDescription::Initializer(Attribute::typeInfo).classNamespace("Zorv").registerClass();

Attribute::Attribute(const char* name) {
    if (name && *name) this->name.assign(name); // a private copy: names often come from transient text
}

Attribute::Attribute(const char* name, const Variant& value, std::int32_t flags) : Attribute(name) {
    setValue(value, flags);
}

Attribute::~Attribute() { value.clear(); }

void Attribute::setValue(const Variant& newValue, std::int32_t flags) {
    if ((flags & IAttributes::kAdopt) && newValue.isObject() && newValue.asObject() && !newValue.isOwned()) {
        const std::uint16_t marks = newValue.getMarks();
        value.adoptObject(newValue.asObject()); // the caller's reference passes to the entry
        value.setMarks(marks);
        return;
    }
    value = newValue; // takes a reference only when newValue holds one
    if (value.isString()) {
        value.share();
        return;
    }
    if (!value.isObject() || !value.asObject()) return;
    if (flags & IAttributes::kAdopt) return; // newValue owned its reference: value has one of its own now
    if (flags & IAttributes::kCopy) {
        Object* original = Object::castFrom(value.asObject());
        if (Object* copy = original ? original->clone() : nullptr) {
            value.adoptObject(copy); // holds the clone's first reference
        } else {
            value.share();
        }
    } else if (flags & IAttributes::kShare) {
        value.share();
    }
}

Object* Attribute::clone() const {
    auto* copy = new Attribute(name.str());
    copy->setValue(value, value.isOwned() ? IAttributes::kCopy : 0);
    return copy;
}

bool Attribute::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    list.setAttribute("id", Variant(String(name.str())).share());
    list.setAttribute("value", value);
    return true;
}

bool Attribute::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Variant id;
    list.getAttribute(id, "id");
    String text;
    id.toString(text);
    name.assign(text, kEncodingASCII);
    Variant loaded;
    list.getAttribute(loaded, "value");
    setValue(loaded, IAttributes::kShare);
    return true;
}

// ---- Attributes --------------------------------------------------------------------------------------

DEFINE_CLASS(Attributes, Object, "Attributes");
CLASS_INITIALIZER(Attributes) = ClassDescription::Initializer(Attributes::typeInfo)
                                    .classNamespace("Zorv")
                                    .library("System")
                                    .classID(Attributes::kClassID)
                                    .methods(attributesMethods)
                                    .registerClass();

namespace {

// Container persistence: the collections cannot see attribute lists, so these are installed there.
bool saveContainer(const Container& container, const Storage& storage) {
    Attributes& list = storage.getAttributes();
    list.setAttribute("count", Variant(container.count()));
    for (Object* item : container)
        queueObjectAttribute(list, "items", item, 0);
    return true;
}

bool loadContainer(Container& container, const Storage& storage) {
    container.setOwnsItems(true);
    Attributes& list = storage.getAttributes();
    for (;;) {
        Variant value;
        if (!list.unqueueAttribute("items", value)) break;
        Object* object = Object::castFrom(value.asUnknown());
        if (!object) break;
        if (container.add(object)) value.takeObject(); // the container keeps the value's reference
    }
    return true;
}

/** Every Storage holds an attribute list, so one was made before any container is saved or loaded. */
void installContainerStorage() {
    static const bool installed = (Container::setStorage({&saveContainer, &loadContainer}), true);
    (void)installed;
}

} // namespace

Attributes::Attributes() {
    installContainerStorage();
    items.setOwnsItems(true);
}

Attributes::Attributes(const Attributes& other) : Implements(other), AttributeAccessor() {
    installContainerStorage();

    items.setOwnsItems(true);
    copyAttributes(*this, other);
}

Attributes::~Attributes() { removeAll(); }

tresult Attributes::createInstance(const UID& classID, const UID& interfaceID, void** out) {
    ObjectRef<Object> made;
    if (classID == Attributes::kClassID)
        made.adopt(new Attributes);
    else if (classID == AttributeQueue::kClassID)
        made.adopt(new AttributeQueue);
    else if (classID == PersistentAttributes::kClassID)
        made.adopt(new PersistentAttributes);
    if (!made) {
        *out = nullptr;
        return kNoInterface;
    }
    return made->queryInterface(interfaceID, out); // out keeps the only reference
}

Attribute* Attributes::entryAt(std::int32_t index) const { return static_cast<Attribute*>(items.at(index)); }

Attribute* Attributes::find(const char* name) const {
    if (items.count() >= kIndexThreshold) return findIndexed(name);
    for (std::int32_t i = 0, n = items.count(); i < n; ++i) {
        Attribute* entry = entryAt(i);
        if (sameName(entry->getName(), name)) return entry;
    }
    return nullptr;
}

Attribute* Attributes::findIndexed(const char* name) const {
    if (!index) {
        index = std::make_unique<std::unordered_map<std::string, Attribute*>>();
        index->reserve(static_cast<std::size_t>(items.count()));
        for (std::int32_t i = 0, n = items.count(); i < n; ++i) {
            Attribute* entry = entryAt(i);
            index->emplace(entry->getName().str(), entry); // the first entry of a name wins
        }
    }
    auto found = index->find(nameOf(name));
    return found == index->end() ? nullptr : found->second;
}

Attribute* Attributes::add(const char* name) {
    auto* entry = new Attribute(name);
    items.add(entry); // the list holds the entry's first reference
    if (index) index->emplace(entry->getName().str(), entry);
    return entry;
}

bool Attributes::getAttributeName(MutableCString& name, std::int32_t index) const {
    if (Attribute* entry = entryAt(index)) {
        name = entry->getName();
        return true;
    }
    name.clear();
    return false;
}

bool Attributes::getAttributeValue(Variant& value, std::int32_t index) const {
    Attribute* entry = entryAt(index);
    if (!entry) return false;
    value = entry->getValue();
    return true;
}

bool Attributes::setAttribute(const char* name, const Variant& value, std::int32_t flags) {
    Attribute* entry = find(name);
    if (!entry) entry = add(name);
    entry->setValue(value, flags);
    return true;
}

bool Attributes::appendAttribute(const char* name, const Variant& value, std::int32_t flags) {
    add(name)->setValue(value, flags);
    return true;
}

bool Attributes::getAttribute(Variant& value, const char* name) const {
    Attribute* entry = find(name);
    if (!entry) return false;
    value = entry->getValue();
    return true;
}

bool Attributes::contains(const char* name) const { return find(name) != nullptr; }

bool Attributes::removeAttribute(const char* name) {
    Attribute* entry = find(name);
    if (!entry) return false;
    items.remove(entry);
    const ObjectRef<Attribute> removed = adoptRef(entry); // the reference the list hands back
    invalidateIndex();
    return true;
}

void Attributes::removeAll() {
    invalidateIndex();
    items.removeAll();
}

AttributeQueue* Attributes::getQueue(const char* name) const {
    Object* value = Object::castFrom(getObjectAttribute(*this, name));
    return value && value->canCast(AttributeQueue::typeInfo) ? static_cast<AttributeQueue*>(value) : nullptr;
}

bool Attributes::queueAttribute(const char* name, const Variant& value, std::int32_t flags) {
    AttributeQueue* queue = getQueue(name);
    if (!queue) {
        queue = new AttributeQueue;
        Variant holder;
        holder.setObject(queue);
        setAttribute(name, holder, kAdopt);
    }
    return queue->addValue(value, flags);
}

bool Attributes::unqueueAttribute(const char* name, Variant& value) {
    AttributeQueue* queue = getQueue(name);
    return queue && queue->takeValue(value);
}

void Attributes::copyAttributes(Attributes& destination, const Attributes& source) {
    if (&destination == &source) return;
    destination.removeAll();
    for (std::int32_t i = 0, n = source.items.count(); i < n; ++i)
        destination.items.add(source.entryAt(i)->clone());
}

void Attributes::copyFrom(IAttributes& source) {
    if (Attributes* list = cast(&source)) {
        copyAttributes(*this, *list);
        return;
    }
    if (&source == static_cast<IAttributes*>(this)) return;
    removeAll();
    for (std::int32_t i = 0, n = source.countAttributes(); i < n; ++i) {
        MutableCString name;
        Variant value;
        source.getAttributeName(name, i);
        source.getAttributeValue(value, i);
        const ObjectRef<IAttributes> nested =
            adoptRef(value.isObject() ? tz::queryInterface<IAttributes>(value.asObject()) : nullptr);
        if (nested) {
            auto* copy = new Attributes;
            copy->copyFrom(*nested);
            Variant holder;
            holder.setObject(copy);
            setAttribute(name.str(), holder, kAdopt);
        } else {
            setAttribute(name.str(), value, kShare);
        }
    }
}

void Attributes::mergeFrom(IAttributes& source, IAttributeFilter* filter) {
    // A snapshot first: merging a list into itself must not walk entries it is appending.
    const std::int32_t n = source.countAttributes();
    for (std::int32_t i = 0; i < n; ++i) {
        MutableCString name;
        Variant value;
        if (!source.getAttributeName(name, i) || !source.getAttributeValue(value, i)) continue;
        if (!filter || filter->accepts(name.str())) setAttribute(name.str(), value, kShare);
    }
}

Object* Attributes::clone() const { return new Attributes(*this); }

bool Attributes::equals(const Object& other) const {
    if (!other.canCast(Attributes::typeInfo)) return false;
    const auto& list = static_cast<const Attributes&>(other);
    if (list.items.count() != items.count()) return false;
    for (std::int32_t i = 0, n = items.count(); i < n; ++i) {
        const Attribute* a = entryAt(i);
        const Attribute* b = list.entryAt(i);
        if (!(a->getName() == b->getName()) || !a->getValue().equals(b->getValue())) return false;
    }
    return true;
}

bool Attributes::save(const Storage& storage) const {
    copyAttributes(storage.getAttributes(), *this);
    return true;
}

bool Attributes::load(const Storage& storage) {
    copyAttributes(*this, storage.getAttributes());
    return true;
}

void Attributes::makeValidName(MutableCString& name) const {
    if (name.isEmpty()) return;
    char* chars = name.getBuffer();
    for (; *chars; ++chars) {
        const char c = *chars;
        const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!valid) *chars = '_';
    }
}

bool Attributes::saveObject(const char* name, const Object& object, std::int32_t flags) {
    if (flags & 1) {
        if (Object* copy = object.clone()) {
            Variant holder;
            holder.setObject(copy);
            return setAttribute(name, holder, kAdopt);
        }
    }
    const ObjectRef<Attributes> nested = adoptRef(new Attributes);
    if (!object.save(Storage(*nested))) return false;
    Variant holder;
    holder.setObject(nested);
    return setAttribute(name, holder, kShare);
}

bool Attributes::loadObject(const char* name, Object& object) const {
    Object* stored = Object::castFrom(getObjectAttribute(*this, name));
    if (!stored) return false;
    if (stored->canCast(Attributes::typeInfo)) return object.load(Storage(*static_cast<Attributes*>(stored)));
    if (stored->canCast(object.getTypeInfo())) {
        Attributes temporary;
        if (!stored->save(Storage(temporary))) return false;
        return object.load(Storage(temporary));
    }
    return false;
}

bool Attributes::getString(const char* name, String& text) const {
    Attribute* entry = find(name);
    if (!entry) return false;
    const Variant& value = entry->getValue();
    if (value.isString()) {
        text = value.asString();
        return true;
    }
    if (value.isObject()) {
        Object* object = Object::castFrom(value.asObject());
        return object && object->toString(text);
    }
    return value.toString(text);
}

Attributes* Attributes::cast(IUnknown* object) {
    Object* o = Object::castFrom(object);
    return o && o->canCast(Attributes::typeInfo) ? static_cast<Attributes*>(o) : nullptr;
}

// ---- typed accessors ---------------------------------------------------------------------------------

bool Attributes::setInt64Value(IAttributes& list, const char* name, std::int64_t value) {
    return list.setAttribute(name, Variant(value));
}

bool Attributes::setBoolValue(IAttributes& list, const char* name, bool value) {
    return list.setAttribute(name, Variant(std::int64_t{value ? 1 : 0}));
}

bool Attributes::setString(IAttributes& list, const char* name, const String& text) {
    return list.setAttribute(name, Variant(text));
}

bool Attributes::setStringValue(IAttributes& list, const char* name, const char* text,
                                TextEncoding encoding) {
    String string;
    if (text && *text) string.appendCString(encoding, text);
    return list.setAttribute(name, Variant(string));
}

bool Attributes::setFloatValue(IAttributes& list, const char* name, double value) {
    return list.setAttribute(name, Variant(value));
}

bool Attributes::setObjectValue(IAttributes& list, const char* name, IUnknown* object, std::int32_t flags) {
    const ObjectRef<IScriptable> face = adoptRef(tz::queryInterface<IScriptable>(object));
    Variant value;
    value.setObject(face);
    return list.setAttribute(name, value, flags);
}

bool Attributes::getIntValue(const IAttributes& list, std::int32_t& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.isInt() ? static_cast<std::int32_t>(v.intValue) : v.asInt();
    return true;
}

bool Attributes::getBoolValue(const IAttributes& list, bool& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.asBool();
    return true;
}

bool Attributes::getDoubleValue(const IAttributes& list, double& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.asDouble();
    return true;
}

bool Attributes::getFloatValue(const IAttributes& list, float& value, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    value = v.asFloat();
    return true;
}

std::int64_t Attributes::getNumberAsInt64(const IAttributes& list, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name) || !v.isNumeric()) return 0;
    return v.asInt64();
}

String Attributes::readString(const IAttributes& list, String& text, const char* name) {
    text.clear();
    Variant v;
    if (list.getAttribute(v, name)) v.toString(text);
    return text;
}

bool Attributes::getCString(const IAttributes& list, MutableCString& text, const char* name,
                            TextEncoding encoding) {
    String string;
    readString(list, string, name);
    text.assign(string, encoding);
    return true;
}

IScriptable* getObjectAttribute(const IAttributes& list, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return nullptr;
    return v.asObject(); // the list keeps its own reference
}

bool getStringAttribute(const IAttributes& list, String& text, const char* name) {
    Variant v;
    if (!list.getAttribute(v, name)) return false;
    return v.toString(text);
}

bool setObjectAttribute(IAttributes& list, const char* name, Object* object, std::int32_t flags) {
    Variant value;
    value.setObject(object);
    return list.setAttribute(name, value, flags);
}

bool queueObjectAttribute(IAttributes& list, const char* name, Object* object, std::int32_t flags) {
    Variant value;
    value.setObject(object);
    return list.queueAttribute(name, value, flags);
}

// ---- queues ------------------------------------------------------------------------------------------

bool Attributes::queueObjects(IAttributes& list, const char* name, const Container& container,
                              std::int32_t flags) {
    Attributes* attributes = cast(&list);
    AttributeQueue* queue = attributes ? attributes->getQueue(name) : nullptr;
    if (!queue) {
        Variant existing;
        Object* object = list.getAttribute(existing, name) ? Object::castFrom(existing.asObject()) : nullptr;
        if (object && object->canCast(AttributeQueue::typeInfo)) queue = static_cast<AttributeQueue*>(object);
    }
    if (!queue) {
        queue = new AttributeQueue;
        Variant holder;
        holder.setObject(queue);
        list.setAttribute(name, holder, kAdopt);
    }
    for (Object* item : container) {
        Variant value;
        value.setObject(item);
        queue->addValue(value, flags);
    }
    return true;
}

ObjectRef<Object> Attributes::unqueueObject(IAttributes& list, const char* name,
                                            const ClassDescription& valueClass) {
    for (;;) {
        Variant value;
        if (!list.unqueueAttribute(name, value)) return {};
        Object* object = Object::castFrom(value.asUnknown());
        if (!object) return {};
        if (object->canCast(valueClass)) {
            value.takeObject(); // its reference passes to the holder
            return adoptRef(object);
        }
    }
}

Iterator* Attributes::newQueueIterator(IAttributes& list, const char* name,
                                       const ClassDescription& valueClass) {
    Variant value;
    if (!list.getAttribute(value, name)) return nullptr;
    Object* object = Object::castFrom(value.asObject());
    if (!object || !object->canCast(AttributeQueue::typeInfo)) return nullptr;
    Iterator* entries = static_cast<AttributeQueue*>(object)->newIterator();
    if (&valueClass == &Attribute::typeInfo) return entries;
    return new QueueValueIterator(entries, valueClass);
}

// ---- script side -------------------------------------------------------------------------------------

bool Attributes::getProperty(Variant& value, const char* name) const {
    if (getAttribute(value, name)) return true;
    return Object::getProperty(value, name);
}

bool Attributes::setProperty(const char* name, const Variant& value) {
    return setAttribute(name, value, value.isObject() ? kShare : 0);
}

bool Attributes::invokeMethod(Variant& returnValue, IMessage& message) {
    const MutableCString& method = message.getID();
    const Variant& first = message.getArg(0);
    if (method == "countAttributes") {
        returnValue = Variant(countAttributes());
    } else if (method == "getAttributeName") {
        MutableCString name;
        getAttributeName(name, indexArgument(first));
        returnValue = Variant(String(name.str())).share();
    } else if (method == "getAttributeValue") {
        returnValue.clear();
        getAttributeValue(returnValue, indexArgument(first));
        returnValue.share(); // an object result carries a counted reference
    } else if (method == "getAttribute") {
        returnValue.clear();
        getAttribute(returnValue, asciiName(first).str());
    } else if (method == "setAttribute") {
        returnValue = Variant(setAttribute(asciiName(first).str(), message.getArg(1), kShare));
    } else if (method == "queueAttribute") {
        returnValue = Variant(queueAttribute(asciiName(first).str(), message.getArg(1), kShare));
    } else if (method == "newQueueIterator") {
        returnValue.clear();
        if (Iterator* iterator = newQueueIterator(*this, asciiName(first).str(), Object::typeInfo)) {
            returnValue.adoptObject(new RetainingIterator(iterator, this));
        }
    } else if (method == "contains") {
        returnValue = Variant(contains(asciiName(first).str()));
    } else {
        return Object::invokeMethod(returnValue, message);
    }
    return true;
}

} // namespace tz
