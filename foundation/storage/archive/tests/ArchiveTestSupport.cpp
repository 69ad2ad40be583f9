/*
 * Gives the archive tests an object with a saved state, a text form of attribute trees, and
 * builders for lists that cannot be saved. The two describe overloads call each other, from list
 * to value and back into nested lists, so a whole tree becomes one string. Objects of other
 * classes first save themselves into a new list, which is then described in the same way.
 */
#include "foundation/storage/archive/tests/ArchiveTestSupport.h"

#include "foundation/storage/archive/XmlArchive.h"

namespace tz::archivetest {

DEFINE_CLASS(ArchiveTestItem, Object, "ArchiveTestItem");
CLASS_INITIALIZER(ArchiveTestItem) = ClassDescription::Initializer(ArchiveTestItem::typeInfo).registerClass();

bool ArchiveTestItem::save(const Storage& storage) const {
    if (failSave) return false;
    storage.getAttributes().setAttribute("name", Variant(name));
    storage.getAttributes().setAttribute("level", Variant(level));
    return true;
}

bool ArchiveTestItem::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    // The mere presence of the entry refuses the load, whatever its value. The test comes before
    // both assignments, so a refused item keeps its old name and level.
    if (list.contains("refuse")) return false;
    list.getString("name", name);
    level = Attributes::getNumberAsInt64(list, "level");
    return true;
}

std::string describe(const Attributes& list) {
    std::string text = "{";
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        const Attribute* entry = list.entryAt(i);
        text += (i ? " " : "") + std::string(entry->getName().str()) + "=" + describe(entry->getValue());
    }
    return text + "}";
}

// Integers and floats get different letters, so a whole-number double that came back as an integer
// would show as a difference.
std::string describe(const Variant& value) {
    if (value.isInt()) return "i" + std::to_string(value.asInt64());
    if (value.isFloat()) {
        String text;
        value.toString(text);
        return "f" + text.toUTF8();
    }
    if (value.isString()) return "'" + value.asString().toUTF8() + "'";
    if (!value.isObject()) return "empty";
    Object* object = Object::castFrom(value.asUnknown());
    if (!object) return "null";
    if (auto* items = unknown_cast<AttributeQueue>(value.asUnknown())) {
        std::string text = "[";
        for (std::int32_t i = 0; i < items->count(); ++i)
            text += (i ? " " : "") + describe(static_cast<Attribute*>(items->at(i))->getValue());
        return text + "]";
    }
    if (auto* stream = unknown_cast<MemoryStreamObject>(value.asUnknown()))
        return "stream:" + std::string(static_cast<const char*>(stream->getBuffer()),
                                       static_cast<std::size_t>(stream->getSize()));
    if (object->isClass(Attributes::typeInfo)) return describe(*static_cast<Attributes*>(object));
    Attributes state;
    // The answer of save is not looked at, so an ArchiveTestItem that refuses shows as its class
    // name with an empty list.
    object->save(Storage(state));
    return std::string(Archive::getClassName(*object)) + describe(state);
}

void addRefusingItem(Attributes& list) {
    auto* item = new ArchiveTestItem;
    item->failSave = true;
    put(list, "o", item);
}

void addUnpairedSurrogate(Attributes& list) {
    static const char16_t loneSurrogate[] = {0xD800, 0};
    String text;
    text.appendCharacters(loneSurrogate, 1);
    list.setAttribute("s", Variant(text));
}

// A list built this way must not go to describe, which would follow the entry back into the same
// list without end.
void addItself(Attributes& list) {
    Variant self;
    self.setObject(&list);
    list.setAttribute("self", self);
}

void put(Attributes& list, const char* name, Object* object) {
    Variant holder;
    holder.setObject(object);
    list.setAttribute(name, holder, IAttributes::kAdopt);
}

void queue(Attributes& list, const char* name, Object* object) {
    Variant holder;
    holder.setObject(object);
    list.queueAttribute(name, holder, IAttributes::kAdopt);
}

} // namespace tz::archivetest
