// The registry of remote component classes by name: the framework's component-class registry as an object,
// and its one process-wide instance that the application fills at start-up and the builders read.
#pragma once

#include "foundation/objects/core/Object.h"
#include "framework/application/components/NamedFactory.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class ZadavuComponent;

/** Component classes by exact (case-sensitive) name, with fallback creators. Main thread only. */
class ComponentClassRegistry : public Object {
    DECLARE_CLASS(ComponentClassRegistry, Object)
public:
    ComponentClassRegistry() = default;
    ComponentClassRegistry(const ComponentClassRegistry&) = delete;
    ComponentClassRegistry& operator=(const ComponentClassRegistry&) = delete;
    ~ComponentClassRegistry() override;

    /** Appends an entry; the first entry of a name is the one that creates. False for a null function. */
    bool registerClass(const char* className, NamedCreateFunction create);
    /** Appends a creator asked, in order, for names no entry decides. */
    bool registerFallback(const char* name, NamedCreateFunction create);

    /** For a non-empty name with an entry: that entry's object (even null), made with (name, parent, 0);
        otherwise the first object a fallback creator makes; null when none does. */
    ObjectRef<Object> create(const char* className, IUnknown* parent) const;
    /** The first entry of exactly that name, or null. */
    const NamedFactory* findFactory(const char* className) const;
    std::int32_t countClasses() const {
        TZ_ASSERT_MAIN_THREAD();
        return factories.countEntries();
    }
    /** The entry at the index, in the order the classes were registered, or null. */
    const NamedFactory* getClass(std::int32_t index) const {
        TZ_ASSERT_MAIN_THREAD();
        return factories.getEntry(index);
    }

    FactoryRegistry& getFactories() {
        TZ_ASSERT_MAIN_THREAD();
        return factories;
    }

private:
    FactoryRegistry factories TZ_GUARDED_BY(theMainThread);
};

/** The process-wide registry of the remote framework's component classes. */
class ZadavuClassRegistry {
public:
    /** Made on first use and handed to the kernel, which releases it when the framework shuts down (a later
        call then makes a new, empty one). */
    static ComponentClassRegistry& instance();
    /** create (className, no parent) when the object is a ZadavuComponent; anything else is released and
        null answered. */
    static ObjectRef<ZadavuComponent> createZadavuComponent(const char* className);
};

} // namespace tz
