/*
 * Loads and saves the install history and its entries through attribute lists. A history keeps its
 * version under a named key and its entries in the unnamed queue, while each entry adds a date and
 * a path to the keys of its base item. The history's array owns the entries, so loading hands each
 * reference over to it.
 */
#include "webservice/install/History.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Storage.h"
#include "webservice/install/InstallClasses.h"

namespace tz {

DEFINE_CLASS_PERSISTENT(HistoryEntry, Item, "HistoryEntry", "InstallEntry");
DEFINE_CLASS_PERSISTENT(History, StorableObject, "History", "InstallHistory");

// ---- HistoryEntry ------------------------------------------------------------------------------------

HistoryEntry::HistoryEntry(const HistoryEntry& other) : Item(other), date(other.date), path(other.path) {}

Object* HistoryEntry::clone() const { return new HistoryEntry(*this); }

bool HistoryEntry::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    // A fresh box: without "date" the entry reads as 1900-01-01, whatever it held before.
    Boxed::DateTime box;
    list.loadObject("date", box);
    date = box.getValue();
    list.loadObject("path", path);
    Item::load(storage);
    return true;
}

bool HistoryEntry::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Item::save(storage);
    const ObjectRef<Boxed::DateTime> box = makeRef<Boxed::DateTime>(date);
    // The box was made for this call, so the list can share it. The path is a member, so a clone
    // goes in instead, and later changes to the entry do not reach the list.
    Attributes::setObjectValue(list, "date", box->asUnknown(), IAttributes::kShare);
    const ObjectRef<Object> location = adoptRef(path.clone());
    Attributes::setObjectValue(list, "path", location->asUnknown(), IAttributes::kShare);
    return true;
}

// ---- History -----------------------------------------------------------------------------------------

History::History() { entries.setOwnsItems(true); }

History::History(const History& other)
    : StorableObject(other), version(other.version), entries(other.entries) {}

Object* History::clone() const { return new History(*this); }

const ClassFilter* History::getClassFilter() const { return &installClasses(); }

bool History::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    installversion::read(version, list, "version");
    entries.setOwnsItems(true);
    // Takes entries off the queue until none is left, so loading empties it. Entries already in
    // the array stay in front, and detach() passes the reference on without releasing it.
    while (ObjectRef<HistoryEntry> entry = Attributes::unqueueObject<HistoryEntry>(list, ""))
        entries.add(entry.detach());
    return true;
}

bool History::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    if (installversion::isSet(version))
        Attributes::setString(list, "version", installversion::print(version));
    // The list shares the entries themselves, not clones; an empty history writes no queue at all.
    if (!entries.isEmpty()) Attributes::queueObjects(list, "", entries, IAttributes::kShare);
    return true;
}

} // namespace tz
