// Named factories: registries that make objects by a name (the remote framework keeps its component
// classes in one).
#pragma once

#include "foundation/objects/core/Object.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace tz {

class FactoryRegistry;

/** Makes a new object for the name and argument, or null; flags are 0. */
using NamedCreateFunction = ObjectRef<Object> (*)(const char* name, IUnknown* argument, std::int32_t flags);

/** A registry entry: a name and its creation function. */
struct NamedFactory {
    std::string name;
    NamedCreateFunction create = nullptr;

    /** Adds an entry {name, create} to the registry's table (refused for a null function). */
    static bool registerWith(FactoryRegistry& registry, const char* name, NamedCreateFunction create);
};

/** Entries found by their exact name, and fallback entries tried in order when the name does not decide.
    Main thread only. */
class FactoryRegistry {
public:
    FactoryRegistry() = default;
    /** Releases the objects it keeps; stops being the current registry. */
    ~FactoryRegistry();
    FactoryRegistry(const FactoryRegistry&) = delete;
    FactoryRegistry& operator=(const FactoryRegistry&) = delete;

    /** Adds to the table; the first entry of a name is the one found. */
    bool add(const char* name, NamedCreateFunction create);
    /** Adds to the fallback entries (tried in the order added). */
    bool addFallback(const char* name, NamedCreateFunction create);
    /** Keeps the object (retained) until the registry goes. */
    void keep(IUnknown* object);

    /** The first table entry whose name equals name byte for byte, or null. */
    const NamedFactory* findFactory(const char* name, IUnknown* argument) const;
    /** With a non-empty name that the table knows, that entry's object (even null); otherwise the first
        object a fallback entry makes; null when none does. */
    ObjectRef<Object> createByName(const char* name, IUnknown* argument) const;

    std::int32_t countEntries() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(entries.size());
    }
    /** The table entry at the index, in the order of registration, or null. */
    const NamedFactory* getEntry(std::int32_t index) const;
    std::int32_t countFallbacks() const {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(fallbacks.size());
    }

    /** The process's current registry (not owned), or null. */
    static FactoryRegistry* getCurrent();
    static void setCurrent(FactoryRegistry* registry);

private:
    // Entries in the order of registration (a deque, so found entries stay where they are as more come),
    // and where each name's first entry is.
    std::deque<NamedFactory> entries TZ_GUARDED_BY(theMainThread);
    std::unordered_map<std::string, std::size_t> firstOfName TZ_GUARDED_BY(theMainThread);
    std::vector<NamedFactory> fallbacks TZ_GUARDED_BY(theMainThread);
    std::vector<ObjectRef<IUnknown>> kept TZ_GUARDED_BY(theMainThread);
};

/** The free forms of the registry's lookups. */
inline const NamedFactory* findFactory(const FactoryRegistry& registry, const char* name,
                                       IUnknown* argument) {
    return registry.findFactory(name, argument);
}
inline ObjectRef<Object> createByName(const FactoryRegistry& registry, const char* name, IUnknown* argument) {
    return registry.createByName(name, argument);
}

} // namespace tz
