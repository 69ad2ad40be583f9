/*
 * Keeps a flat list of locations and retained objects, searched from the front with parameters
 * compared too. Registering overwrites or erases the first match and appends when there is none,
 * so equal locations do not pile up.
 */
#include "foundation/storage/url/ObjectTable.h"
#include "platform/system/threads/MainThread.h"

#include <utility>
#include <vector>

namespace tz {

namespace {

class ObjectTable final : public IObjectTable {
public:
    IUnknown* lookupObject(const IUrl& url) override TZ_REQUIRES(theMainThread) {
        const Entry* entry = find(url);
        if (!entry) return nullptr;
        // This reference belongs to the caller, who must release or adopt it; the object then
        // outlives its removal from the table.
        entry->object->retain();
        return entry->object.get();
    }

    void registerObject(const IUrl& url, IUnknown* object) override TZ_REQUIRES(theMainThread) {
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (!it->location.isEqual(url)) continue;
            if (object) {
                it->object.assign(object);
            } else {
                Entry removed = std::move(*it); // released after the table is consistent again
                entries.erase(it);
            }
            return;
        }
        if (object) entries.push_back({Url(url), ObjectRef<IUnknown>(object)});
    }

    void removeAll() override TZ_REQUIRES(theMainThread) {
        // The swap empties the table before the objects are released at the end of the scope, so a
        // destructor that calls back in finds an empty list.
        std::vector<Entry> removed;
        removed.swap(entries);
    }

private:
    struct Entry {
        Url location;
        ObjectRef<IUnknown> object;
    };
    std::vector<Entry> entries TZ_GUARDED_BY(theMainThread);

    const Entry* find(const IUrl& url) const TZ_REQUIRES(theMainThread) {
        for (const Entry& entry : entries)
            if (entry.location.isEqual(url)) return &entry;
        return nullptr;
    }
};

} // namespace

IObjectTable& getObjectTable() {
    TZ_ASSERT_MAIN_THREAD();
    // Never destroyed: objects registered until the end are not released during static destruction.
    static ObjectTable* table = new ObjectTable;
    return *table;
}

} // namespace tz
