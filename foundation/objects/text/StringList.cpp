/*
 * Implements the persistent text collections on top of attribute lists. StringList holds boxed
 * strings itself, while the two dictionaries forward to a dictionary made by the text library and
 * add copying, comparison and storage. Saving queues one object per entry under a shared empty
 * name, in index order, and loading reads them back in that order. StringList takes its objects
 * out of the queue, whereas the dictionaries walk it with an iterator and leave it as it is.
 */
#include "foundation/objects/text/StringList.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"

#include <cstring>

namespace tz {
namespace {

/** Entries are stored as anonymous values: objects queued under the empty name. */
const char kEntries[] = "";

/** Walks the associations queued under the empty name. Objects of other classes stay in the queue
    untouched: none of their fields is read. */
template <class Visit>
void forEachAssociation(Attributes& list, Visit visit) {
    const ObjectRef<Iterator> iterator =
        adoptRef(Attributes::newQueueIterator(list, kEntries, Association::typeInfo));
    // Without a queue under the empty name there is no iterator, and nothing is visited; a
    // dictionary being loaded then ends up empty.
    if (!iterator) return;
    while (!iterator->done())
        if (Object* item = iterator->next()) visit(static_cast<const Association&>(*item));
}

/** Queues one association per entry; the list adopts each. */
void queueAssociation(Attributes& list, const String& key, const String& value) {
    // The new association starts with one reference and kAdopt passes it to the list, so nothing
    // is released here. With kShare that first reference would be left without an owner.
    Variant holder;
    holder.setObject(new Association(key, value));
    list.queueAttribute(kEntries, holder, IAttributes::kAdopt);
}

// A null key matches nothing, not even another null.
bool sameKey(const IString* a, const IString* b) { return a && b && a->equals(b); }

// strcmp and the UTF-8 conversion need a real pointer. As a result a null text compares equal to
// an empty one and is saved as empty.
const char* orEmpty(const char* text) { return text ? text : ""; }

} // namespace

DEFINE_CLASS(StringList, Object, "StringList");
// Listing the class lets ClassList create it from its stored name, which is how an object is made
// before its load is called.
CLASS_INITIALIZER(StringList) =
    ClassDescription::Initializer(StringList::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(StringDictionary, Object, "StringDictionary");
CLASS_INITIALIZER(StringDictionary) =
    ClassDescription::Initializer(StringDictionary::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(CStringDictionary, Object, "CStringDictionary");
CLASS_INITIALIZER(CStringDictionary) =
    ClassDescription::Initializer(CStringDictionary::typeInfo).classNamespace("Zorv").registerClass();
DEFINE_CLASS(Association, Object, "Association");
CLASS_INITIALIZER(Association) =
    ClassDescription::Initializer(Association::typeInfo).classNamespace("Zorv").registerClass();

// ---- StringList --------------------------------------------------------------------------------------

StringList::StringList() { strings.setOwnsItems(true); }

// The base is constructed anew instead of being copied from other, so the copy starts with its own
// object state.
StringList::StringList(const StringList& other) : Object() {
    strings.setOwnsItems(true);
    strings.copyFrom(other.strings);
}

void StringList::add(const String& text) {
    ObjectRef<Boxed::String> boxed = makeRef<Boxed::String>(text);
    // If add refuses the box, boxed still holds the reference and releases it on leaving the
    // scope.
    if (strings.add(boxed)) boxed.detach(); // the list keeps the reference
}

bool StringList::contains(const String& text) const {
    for (Object* item : strings)
        if (text.compare(static_cast<const Boxed::String*>(item)->getText(), 0) == 0) return true;
    return false;
}

bool StringList::remove(const String& text) {
    for (Object* item : strings) {
        if (!text.equals(static_cast<const Boxed::String*>(item)->getText())) continue;
        // This changes the list that the loop is walking, so the function has to return before the
        // iteration could advance.
        strings.remove(item);
        const ObjectRef<Object> removed = adoptRef(item); // the reference the list hands back
        return true;
    }
    return false;
}

// An entry holding the empty text and an index outside the list give the same answer; check
// against count() to tell them apart.
String StringList::at(std::int32_t index) const {
    const Object* item = strings.at(index);
    return item ? static_cast<const Boxed::String*>(item)->getText() : String();
}

bool StringList::load(const Storage& storage) {
    // Each pass takes one object, and the first empty answer ends the loop. A queued value that is
    // not an object causes that too: from a box "kept", a plain text and a box "after", just
    // "kept" is loaded. Entries present before loading stay.
    while (ObjectRef<Boxed::String> boxed =
               Attributes::unqueueObject<Boxed::String>(storage.getAttributes(), kEntries))
        if (strings.add(boxed)) boxed.detach(); // the list keeps the reference
    return true;
}

bool StringList::save(const Storage& storage) const {
    // kShare lets the list keep its own references while the queue adds one to each box, so a box
    // counts 2 after saving.
    return Attributes::queueObjects(storage.getAttributes(), kEntries, strings, IAttributes::kShare);
}

// ---- StringDictionary --------------------------------------------------------------------------------

StringDictionary::StringDictionary() : dictionary(adoptRef(ZorvCreateStringDictionary())) {}

StringDictionary::StringDictionary(const StringDictionary& other)
    : Implements(), dictionary(adoptRef(ZorvCreateStringDictionary())) {
    dictionary->copyFrom(other.dictionary.get());
}

StringDictionary::~StringDictionary() = default;

void StringDictionary::copyFrom(const IStringDictionary* other) {
    // Copying from our own face would empty the dictionary before reading it.
    if (other == static_cast<const IStringDictionary*>(this)) return;
    dictionary->copyFrom(other);
}

String StringDictionary::get(const String& key) const {
    return String(const_cast<IString*>(lookupValue(key.getText())), false);
}

bool StringDictionary::equals(const Object& other) const {
    // An object of another class is compared by identity. Past this line the cast below is valid.
    if (!other.canCast(typeInfo)) return Object::equals(other);
    const IStringDictionary& theirs = static_cast<const StringDictionary&>(other);
    const std::int32_t count = countEntries();
    if (count != theirs.countEntries()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        // Keys are unique and the counts agree, so finding every key suffices. A key the other lacks is a
        // difference even where this one holds the empty text.
        const IString* key = getKeyAt(i);
        // The search restarts at 0 for each key because the order may differ. With {x: "", y: "2"}
        // against {y: "2", z: "3"}, x runs to j = 2 = count and the answer is false, although
        // get("x") would give an empty text on both sides.
        std::int32_t j = 0;
        while (j < count && !sameKey(key, theirs.getKeyAt(j)))
            ++j;
        // j == count must be tested first, since there is no value at that index.
        if (j == count || !getValueAt(i)->equals(theirs.getValueAt(j))) return false;
    }
    return true;
}

bool StringDictionary::load(const Storage& storage) {
    // Clearing comes before reading, so old entries vanish even when the storage holds no
    // associations.
    removeAll();
    forEachAssociation(storage.getAttributes(),
                       [this](const Association& entry) { set(entry.getKey(), entry.getValue()); });
    return true;
}

// Adds to whatever is queued already; saving twice into the same storage queues the entries twice.
bool StringDictionary::save(const Storage& storage) const {
    const std::int32_t count = countEntries();
    for (std::int32_t i = 0; i < count; ++i) {
        const String key(const_cast<IString*>(getKeyAt(i)), false);
        const String value(const_cast<IString*>(getValueAt(i)), false);
        queueAssociation(storage.getAttributes(), key, value);
    }
    return true;
}

// ---- CStringDictionary -------------------------------------------------------------------------------

CStringDictionary::CStringDictionary() : dictionary(adoptRef(ZorvCreateCStringDictionary())) {}

CStringDictionary::CStringDictionary(const CStringDictionary& other)
    : Implements(), dictionary(adoptRef(ZorvCreateCStringDictionary())) {
    dictionary->copyFrom(other.dictionary.get());
}

CStringDictionary::~CStringDictionary() = default;

void CStringDictionary::copyFrom(const ICStringDictionary* other) {
    // As in StringDictionary::copyFrom, a copy from this object's own face must leave the entries
    // alone.
    if (other == static_cast<const ICStringDictionary*>(this)) return;
    dictionary->copyFrom(other);
}

// Matches keys in the same order-independent way as StringDictionary, but by bytes. A
// StringDictionary with the same texts is of another class and so is unequal.
bool CStringDictionary::equals(const Object& other) const {
    if (!other.canCast(typeInfo)) return Object::equals(other);
    const ICStringDictionary& theirs = static_cast<const CStringDictionary&>(other);
    const std::int32_t count = countEntries();
    if (count != theirs.countEntries()) return false;
    for (std::int32_t i = 0; i < count; ++i) {
        const char* key = orEmpty(getKeyAt(i));
        std::int32_t j = 0;
        while (j < count && std::strcmp(key, orEmpty(theirs.getKeyAt(j))) != 0)
            ++j;
        if (j == count || std::strcmp(orEmpty(getValueAt(i)), orEmpty(theirs.getValueAt(j))) != 0)
            return false;
    }
    return true;
}

bool CStringDictionary::load(const Storage& storage) {
    removeAll();
    forEachAssociation(storage.getAttributes(), [this](const Association& entry) {
        // UTF-8 is ASCII for ASCII text, and keeps the rest instead of dropping it.
        const MutableCString key(entry.getKey(), kEncodingUTF8);
        const MutableCString value(entry.getValue(), kEncodingUTF8);
        // key and value are destroyed when the lambda returns, so the dictionary must hold its own
        // copies of the bytes.
        setEntry(key.str(), value.str());
    });
    return true;
}

bool CStringDictionary::save(const Storage& storage) const {
    const std::int32_t count = countEntries();
    // The bytes are read as UTF-8 here and written as UTF-8 by load. Both sides must use the same
    // encoding, or texts beyond ASCII would not come back unchanged.
    for (std::int32_t i = 0; i < count; ++i)
        queueAssociation(storage.getAttributes(), String::fromUTF8(orEmpty(getKeyAt(i))),
                         String::fromUTF8(orEmpty(getValueAt(i))));
    return true;
}

// ---- Association -------------------------------------------------------------------------------------

bool Association::load(const Storage& storage) {
    // The attribute names must match those in save. Whatever key and value held before is
    // overwritten, also when an attribute is missing.
    Attributes::readString(storage.getAttributes(), key, "key");
    Attributes::readString(storage.getAttributes(), value, "value");
    return true;
}

bool Association::save(const Storage& storage) const {
    Attributes::setString(storage.getAttributes(), "key", key);
    Attributes::setString(storage.getAttributes(), "value", value);
    return true;
}

} // namespace tz
