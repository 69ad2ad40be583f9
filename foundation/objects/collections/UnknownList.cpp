#include "foundation/objects/collections/UnknownList.h"

#include <utility>

namespace tz {

// ---- UnknownListIterator -----------------------------------------------------------------------------

UnknownListIterator::UnknownListIterator(const std::list<IUnknown*>& source)
    : items(source.begin(), source.end()) {
    for (IUnknown* item : items)
        item->retain();
}

UnknownListIterator::~UnknownListIterator() {
    for (IUnknown* item : items)
        item->release(); // the walk's own counts
}

IUnknown* UnknownListIterator::nextUnknown() { return done() ? nullptr : items[position++]; }

IUnknown* UnknownListIterator::nextObject() {
    IUnknown* item = nextUnknown();
    IScriptable* scriptable = tz::queryInterface<IScriptable>(item);
    // The walk holds the item, so the face stays valid without a reference of the caller's.
    if (scriptable) scriptable->release();
    return scriptable;
}

// ---- UnknownList -------------------------------------------------------------------------------------

IIterator* UnknownList::createIterator() { return newIterator(); }

bool UnknownList::contains(IUnknown* item) const {
    if (!item) return false;
    for (IUnknown* entry : items)
        if (entry == item || isSameObject(entry, item)) return true;
    return false;
}

bool UnknownList::add(IUnknown* item, bool retain) {
    if (!item) return false;
    if (retain) item->retain();
    items.push_back(item);
    return true;
}

bool UnknownList::remove(IUnknown* item) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (*it == item) {
            items.erase(it);
            return true;
        }
    }
    return false;
}

void UnknownList::removeAll() {
    // Emptied before any release: an item's destructor may come back to this list.
    std::list<IUnknown*> taken;
    taken.swap(items);
    for (IUnknown* item : taken)
        item->release(); // the list's own counts
}

} // namespace tz
