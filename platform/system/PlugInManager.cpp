// The plug-in manager: an in-process table of class factories keyed by class UID.

#include "platform/system/PlugInManager.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace tz {
namespace {

struct UIDLess {
    bool operator()(const UID& a, const UID& b) const { return std::memcmp(&a, &b, sizeof(UID)) < 0; }
};

class PlugInManager final : public IPlugInManager {
public:
    bool registerFactory(const UID& classID, Factory factory) override {
        if (!factory) return false;
        std::lock_guard lock(mutex);
        return factories.try_emplace(classID, std::move(factory)).second;
    }

    bool unregisterFactory(const UID& classID) override {
        Factory removed; // destroyed after the lock is dropped: it may hold objects
        std::lock_guard lock(mutex);
        auto found = factories.find(classID);
        if (found == factories.end()) return false;
        removed = std::move(found->second);
        factories.erase(found);
        return true;
    }

    tresult createInstance(const UID& classID, const UID& iid, void** out) override {
        if (!out) return kResultFailed;
        *out = nullptr;
        Factory factory;
        {
            std::lock_guard lock(mutex);
            auto found = factories.find(classID);
            if (found == factories.end()) return kClassNotRegistered;
            factory = found->second;
        }
        // Called without the lock: a factory may register or create other classes.
        IUnknown* object = factory();
        if (!object) return kResultFailed;
        void* face = nullptr;
        const tresult result = object->queryInterface(iid, &face);
        object->release(); // face holds the answer
        if (result != kResultOk || !face) return kNoInterface;
        *out = face;
        return kResultOk;
    }

private:
    std::mutex mutex;
    std::map<UID, Factory, UIDLess> factories;
};

} // namespace

IPlugInManager& ZorvGetPlugInManager() {
    static PlugInManager* manager = new PlugInManager;
    return *manager;
}

} // namespace tz
