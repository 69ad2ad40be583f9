/*
 * Maps class identifiers to a counted object reference with a name, and hands out one such table
 * for the whole process. Every method holds the one mutex while it touches the map, but references
 * taken out of the map are dropped only after unlocking. The two module functions answer the same
 * address.
 */
#include "platform/system/plugins/ClassObjectTable.h"

#include "platform/base/ThreadAnnotations.h"

#include <map>
#include <utility>
#include <vector>

namespace tz {
namespace {

class ClassObjectTable final : public IClassObjectTable {
public:
    bool registerObject(IUnknown* object, const UID& classID, const char* name) override {
        if (!object || classID.isNull()) return false;
        MutexLock guard(mutex);
        // An existing entry makes try_emplace answer false and stays as it is.
        return entries.try_emplace(classID, Entry{ObjectRef<IUnknown>(object), name ? name : ""}).second;
    }

    bool unregisterObject(const UID& classID) override {
        Entry removed; // released after the lock is dropped: its destructor may use the table
        {
            MutexLock guard(mutex);
            auto found = entries.find(classID);
            if (found == entries.end()) return false;
            removed = std::move(found->second);
            entries.erase(found);
        }
        return true;
    }

    ObjectRef<IUnknown> getObjectByClass(const UID& classID) const override {
        MutexLock guard(mutex);
        auto found = entries.find(classID);
        // The reference is copied while the lock is held, so unregisterObject on another thread
        // cannot free the object before the caller owns it.
        return found == entries.end() ? ObjectRef<IUnknown>() : found->second.object;
    }

    std::string getObjectName(const UID& classID) const override {
        MutexLock guard(mutex);
        auto found = entries.find(classID);
        return found == entries.end() ? std::string() : found->second.name;
    }

    void removeAll() override {
        // Outlives the guard in the inner block, so the old entries are released with the mutex
        // free and a destructor may call the table again.
        std::map<UID, Entry, UIDLess> removed;
        {
            MutexLock guard(mutex);
            removed.swap(entries);
        }
    }

private:
    struct Entry {
        ObjectRef<IUnknown> object;
        std::string name;
    };

    mutable Mutex mutex;
    std::map<UID, Entry, UIDLess> entries TZ_GUARDED_BY(mutex);
};

const char mainModule = 0; // its address is the module's reference

} // namespace

IClassObjectTable& ZorvGetObjectTable() {
    static auto* table = new ClassObjectTable; // never destroyed: objects may be looked up at exit
    return *table;
}

ModuleRef ZorvGetMainModuleRef() { return &mainModule; }

ModuleRef ZorvGetCurrentModuleRef() { return &mainModule; }

} // namespace tz
