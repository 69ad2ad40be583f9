// The plug-in manager: an in-process table of class factories keyed by class UID.

#include "platform/system/plugins/PlugInManager.h"

#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/Thread.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tz {
namespace {

// One mutex covers both maps and the counter. Methods that run a factory copy the std::function
// out first, so an unregistration on another thread in the meantime cannot destroy the callable
// being run.
class PlugInManager final : public IPlugInManager {
public:
    // Delegates to the overload below, so the checks and the first-wins rule live in one place.
    // The category stays empty, which keeps the class out of getClassesOfCategory.
    bool registerFactory(const UID& classID, Factory factory) override {
        PlugInClassDescription description;
        description.classID = classID;
        return registerFactory(description, std::move(factory));
    }

    bool registerFactory(const PlugInClassDescription& description, Factory factory) override {
        if (!factory || description.classID.isNull()) return false;
        MutexLock lock(mutex);
        // The Entry, and with it the next order number, is made before the map is searched, so a
        // refused registration still uses up a number. Gaps do no harm, as only the relative order
        // counts: with a refusal in between, two classes hold 1 and 3 and are listed in that
        // order.
        return classes
            .try_emplace(description.classID, Entry{description, std::move(factory), ++registrations})
            .second;
    }

    bool unregisterFactory(const UID& classID) override {
        Entry removed; // destroyed after the lock is dropped: its factory may hold objects
        // Locals are destroyed in reverse order, so lock has to stay declared after removed.
        MutexLock lock(mutex);
        auto found = classes.find(classID);
        if (found == classes.end()) return false;
        removed = std::move(found->second);
        classes.erase(found);
        return true;
    }

    tresult createInstance(const UID& classID, const UID& iid, void** out) override {
        if (!out) return kResultFailed;
        *out = nullptr;
        Factory factory;
        {
            MutexLock lock(mutex);
            auto found = classes.find(classID);
            if (found == classes.end()) return kClassNotRegistered;
            factory = found->second.factory;
        }
        // Called without the lock: a factory may register or create other classes.
        IUnknown* object = factory();
        if (!object) return kResultFailed;
        void* face = nullptr;
        // A successful query adds its own reference: a new object goes from 1 to 2, and the
        // release below brings it back to 1, the caller's. When the query fails, the same release
        // gives up the factory's reference, so an object nobody else holds is destroyed.
        const tresult result = object->queryInterface(iid, &face);
        object->release(); // face holds the answer
        if (result != kResultOk || !face) return kNoInterface;
        *out = face;
        return kResultOk;
    }

    void releaseInstance(IUnknown* instance) override {
        // Every class lives in this program, so giving an instance back is giving up its reference.
        if (instance) instance->release();
    }

    bool getClassDescription(const UID& classID, PlugInClassDescription& out) const override {
        MutexLock lock(mutex);
        auto found = classes.find(classID);
        if (found == classes.end()) return false;
        out = found->second.description;
        return true;
    }

    std::vector<UID> getClassesOfCategory(std::string_view category) const override {
        std::vector<std::pair<std::uint64_t, UID>> ordered;
        if (category.empty()) return {}; // a class without a category is in none
        {
            MutexLock lock(mutex);
            // The map runs in UIDLess order, not in order of registration, so each match carries
            // its order number for the sort below.
            for (const auto& [classID, entry] : classes)
                if (entry.description.category == category) ordered.emplace_back(entry.order, classID);
        }
        // No two entries share a number, so the comparison needs no tie-break. The list is local,
        // so it is sorted without the lock.
        std::sort(ordered.begin(), ordered.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<UID> result;
        result.reserve(ordered.size());
        for (const auto& item : ordered)
            result.push_back(item.second);
        return result;
    }

    bool registerStubClass(const UID& iid, std::string_view name, StubFactory factory) override {
        if (!factory || iid.isNull() || name.empty()) return false;
        MutexLock lock(mutex);
        // The map is keyed by iid alone, so a taken name has to be looked for by walking it.
        // Unique names let findStubInterface stop at its first match; a taken iid is caught by
        // try_emplace.
        for (const auto& [registered, stub] : stubs)
            if (stub.name == name) return false;
        return stubs.try_emplace(iid, Stub{std::string(name), std::move(factory)}).second;
    }

    bool unregisterStubClass(const UID& iid) override {
        MutexLock lock(mutex);
        return stubs.erase(iid) > 0;
    }

    // Null may also come from the stub factory itself, whose answer is passed on unchanged.
    IUnknown* createStub(const UID& iid, IUnknown* scriptObject, IUnknown* outer) override {
        StubFactory factory;
        {
            MutexLock lock(mutex);
            auto found = stubs.find(iid);
            if (found == stubs.end()) return nullptr;
            factory = found->second.factory;
        }
        // Called without the lock, as the class factories are.
        return factory(scriptObject, outer);
    }

    bool findStubInterface(std::string_view name, UID& iid) const override {
        MutexLock lock(mutex);
        for (const auto& [registered, stub] : stubs)
            if (stub.name == name) {
                // Written only on a match; an unknown name leaves the caller's value alone.
                iid = registered;
                return true;
            }
        return false;
    }

private:
    struct Stub {
        std::string name;
        StubFactory factory;
    };
    struct Entry {
        PlugInClassDescription description;
        Factory factory;
        std::uint64_t order = 0; // registration order
    };

    mutable Mutex mutex;
    std::map<UID, Entry, UIDLess> classes TZ_GUARDED_BY(mutex);
    std::map<UID, Stub, UIDLess> stubs TZ_GUARDED_BY(mutex);
    std::uint64_t registrations TZ_GUARDED_BY(mutex) = 0;
};

} // namespace

void ZorvRegisterSystemClasses(IPlugInManager& manager) {
    PlugInClassDescription plain;
    plain.classID = ISyncPrimitive::cid;
    plain.name = "SyncPrimitive";
    manager.registerFactory(plain, [] { return static_cast<IUnknown*>(ZorvCreateSyncPrimitive()); });
    PlugInClassDescription advanced;
    advanced.classID = IAdvancedLock::cid;
    advanced.name = "AdvancedLock";
    manager.registerFactory(advanced, [] { return static_cast<IUnknown*>(ZorvCreateAdvancedLock()); });
}

IPlugInManager& ZorvGetPlugInManager() {
    // Made on first use, never destroyed: factories may be asked for during static destruction.
    static PlugInManager* manager = [] {
        auto* made = new PlugInManager;
        // Takes the new object directly instead of asking ZorvGetPlugInManager for it: the static
        // is still being initialised here, and entering its initialisation again from the same
        // thread is undefined behaviour.
        ZorvRegisterSystemClasses(*made);
        return made;
    }();
    return *manager;
}

} // namespace tz
