/*
 * Holds an owning array of Url copies in which no two entries are equal, and moves it to and from
 * a Storage. Adding and loading both ask contains first, a linear search, and append at the end,
 * so the array keeps the order in which locations first came. addPath and removePathAt signal
 * observers; load appends without a signal.
 */
#include "framework/application/paths/PathList.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS(PathList, Object, "PathList");

namespace {
const char kEntries[] = "";
} // namespace

PathList::PathList() {
    TZ_ASSERT_MAIN_THREAD();
    paths.setOwnsItems(true);
}

PathList::PathList(const PathList& other) : Object() {
    TZ_ASSERT_MAIN_THREAD();
    paths.setOwnsItems(true);
    for (Object* item : other.paths.getItems())
        paths.add(item->clone());
}

const Url* PathList::at(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    return static_cast<const Url*>(paths.at(index));
}

bool PathList::contains(const Url& url) const {
    TZ_ASSERT_MAIN_THREAD();
    for (Object* item : paths.getItems())
        if (static_cast<const Url*>(item)->equals(url)) return true;
    return false;
}

bool PathList::addPath(const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    if (contains(url)) return false;
    auto copy = makeRef<Url>(url);
    // When the array refuses the item, copy still holds the only reference and frees the Url on
    // return; nothing is signalled.
    if (!paths.add(copy.get())) return false;
    copy.detach(); // the array owns it
    signalChanged();
    return true;
}

bool PathList::removePathAt(std::int32_t index) {
    TZ_ASSERT_MAIN_THREAD();
    Object* item = paths.at(index);
    if (!item) return false;
    paths.remove(item);
    // Removing takes the pointer out of the array but leaves its reference to this method, which
    // drops it before observers hear of the change.
    item->release();
    signalChanged();
    return true;
}

bool PathList::load(const Storage& storage) {
    TZ_ASSERT_MAIN_THREAD();
    paths.setOwnsItems(true);
    Attributes& attributes = storage.getAttributes();
    std::int32_t skipped = 0;
    // Each turn takes one entry off the queue; value is emptied between turns so that nothing of
    // the earlier entry stays in it.
    for (Variant value; attributes.unqueueAttribute(kEntries, value); value = Variant()) {
        auto* url = unknown_cast<Url>(value.asUnknown());
        if (!url) {
            ++skipped;
            continue;
        }
        // A stored list may repeat a location; the list keeps each once.
        if (contains(*url)) continue;
        auto copy = makeRef<Url>(*url);
        if (paths.add(copy.get())) copy.detach();
    }
    if (skipped > 0) debugWarning("Path list: %d stored entries are no locations: skipped.\n", skipped);
    return true;
}

bool PathList::save(const Storage& storage) const {
    TZ_ASSERT_MAIN_THREAD();
    return Attributes::queueObjects(storage.getAttributes(), kEntries, paths, IAttributes::kShare);
}

const PathList& PathList::getShared() {
    static const ObjectRef<PathList> shared = makeRef<PathList>();
    return *shared;
}

} // namespace tz
