/*
 * Turns the entries of a reply's queue into result items and saves or restores them through a
 * Storage. For a list, addEntries unwraps each queue entry and passes the attribute lists among
 * them to addEntry, which builds an item from "id" and "title". Reading is lenient: unsuitable
 * entries are skipped and absent fields become empty texts. The classes have to be registered by
 * registerResultClasses.
 */
#include "webservice/client/ResultLists.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ResultItem, Object, "ResultItem");
DEFINE_CLASS(ContentItem, ResultItem, "ContentItem");
DEFINE_CLASS(StorageItem, ResultItem, "StorageItem");
DEFINE_CLASS(Collaborator, ResultItem, "Collaborator");
DEFINE_CLASS(BetaProgram, ResultItem, "BetaProgram");
DEFINE_CLASS(ResultList, StorableObject, "ResultList");
DEFINE_CLASS(StorageList, ResultList, "StorageList");
DEFINE_CLASS(CollaboratorList, ResultList, "CollaboratorList");
DEFINE_CLASS(BetaProgramList, ResultList, "BetaProgramList");

// Numbers are accepted as well as texts, so an id of 42 becomes "42". An absent value or one of
// another kind, such as an object, gives an empty text.
String ResultItem::textOf(const Attributes& attributes, const char* name) {
    Variant value;
    if (!attributes.getAttribute(value, name)) return String();
    String text;
    if (value.isString() || value.isNumeric()) value.toString(text);
    return text;
}

// Only the id counts: items with different titles, or of different item classes, are equal here
// when their ids match, and so are two with empty ids.
bool ResultItem::equals(const Object& other) const {
    if (!other.canCast(ResultItem::typeInfo)) return false;
    return id == static_cast<const ResultItem&>(other).id;
}

// Absent fields do not make this fail; they overwrite the old id and title with empty texts.
bool ResultItem::load(const Storage& storage) {
    id = textOf(storage.getAttributes(), "id");
    title = textOf(storage.getAttributes(), "title");
    return true;
}

// Uses the same keys as load, so the two must change together. An id that came as a number is
// stored as text.
bool ResultItem::save(const Storage& storage) const {
    Attributes::setString(storage.getAttributes(), "id", id);
    Attributes::setString(storage.getAttributes(), "title", title);
    return true;
}

// Members are listed by hand, so a new field has to be added here too, or copies will silently
// lose its value.
StorageItem::StorageItem(const StorageItem& other)
    : ResultItem(other), type(other.type), description(other.description), createdAt(other.createdAt),
      createdByUserName(other.createdByUserName), createdByDisplayName(other.createdByDisplayName),
      permissions(other.permissions), fileSize(other.fileSize), alternativeURL(other.alternativeURL),
      imageURL(other.imageURL), attached(other.attached) {}

Collaborator::Collaborator(const Collaborator& other)
    : ResultItem(other), userId(other.userId), email(other.email), role(other.role), status(other.status) {}

bool BetaProgram::toString(String& text) const {
    text = title;
    return true;
}

bool ResultList::save(const Storage& storage) const {
    // The queue is made even for an empty list.
    return Attributes::queueObjects(storage.getAttributes(), "", items, 4);
}

namespace {

/** The value of a queue entry (an Attribute record, or the item itself in a queue filled as a plain
    container) when it is an object. */
Object* elementObject(Object* entry) {
    // A null entry passes through as null, and the caller tests for it.
    if (!entry || !entry->canCast(Attribute::typeInfo)) return entry;
    const Variant& value = static_cast<Attribute*>(entry)->getValue();
    // The pointer is borrowed from the attribute, so it is good only while the queue keeps that
    // entry.
    return value.isObject() ? Object::castFrom(value.asUnknown()) : nullptr;
}

} // namespace

// Adds to what the list already holds, so a second call with the same queue appends again. From a
// queue holding "x" and {"id": "1"} only the second entry gives an item.
void ResultList::addEntries(AttributeQueue& queue) {
    for (std::int32_t i = 0; i < queue.count(); ++i) {
        Object* element = elementObject(queue.at(i));
        if (element && element->canCast(Attributes::typeInfo)) addEntry(static_cast<Attributes&>(*element));
    }
}

// An element {"id": 7, "title": "Mix"} gives an item with id "7" and title "Mix". One without an
// id is still added, with an empty id.
void ResultList::addEntry(Attributes& element) {
    auto* item = new ResultItem;
    item->id = ResultItem::textOf(element, "id");
    item->title = ResultItem::textOf(element, "title");
    items.add(item);
}

void registerResultClasses() {
    // Names every class defined at the top, the abstract one included, with bases before the
    // classes derived from them. A new class needs an entry here as well as its definition.
    ClassDescription* const records[] = {
        &ResultItem::typeInfo,   &ContentItem::typeInfo,      &StorageItem::typeInfo,
        &Collaborator::typeInfo, &BetaProgram::typeInfo,      &ResultList::typeInfo,
        &StorageList::typeInfo,  &CollaboratorList::typeInfo, &BetaProgramList::typeInfo};
    for (ClassDescription* record : records)
        ClassDescription::Initializer(*record).classNamespace("WebService").registerClass();
}

} // namespace tz
