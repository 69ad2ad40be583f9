// The atom table: process-wide objects registered under a name.

#include "platform/system/core/AtomTable.h"

#include "platform/base/ThreadAnnotations.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

class AtomTable final : public IAtomTable {
public:
    IUnknown* lookupAtom(const char* name) override {
        if (!name) return nullptr;
        MutexLock lock(mutex);
        auto found = atoms.find(name);
        if (found == atoms.end()) return nullptr;
        found->second->retain();
        return found->second;
    }

    void registerAtom(const char* name, IUnknown* object) override {
        if (!name) return;
        if (object) object->retain();
        IUnknown* old = nullptr;
        {
            MutexLock lock(mutex);
            if (object) {
                auto [it, inserted] = atoms.try_emplace(name, object);
                if (!inserted) old = std::exchange(it->second, object);
            } else {
                auto found = atoms.find(name);
                if (found != atoms.end()) {
                    old = found->second;
                    atoms.erase(found);
                }
            }
        }
        // Released outside the lock: the object's destructor may use the table.
        if (old) old->release();
    }

    void removeAll() override {
        std::map<std::string, IUnknown*, std::less<>> taken;
        {
            MutexLock lock(mutex);
            taken.swap(atoms);
        }
        for (auto& [name, object] : taken)
            object->release(); // the table's counts
    }

private:
    Mutex mutex;
    std::map<std::string, IUnknown*, std::less<>> atoms TZ_GUARDED_BY(mutex);
};

} // namespace

// Never destroyed, like the signal handler: registered objects stay reachable until exit.
IAtomTable& ZorvGetAtomTable() {
    static AtomTable* table = new AtomTable;
    return *table;
}

} // namespace tz
