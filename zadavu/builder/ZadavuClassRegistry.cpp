/*
 * Keeps the process-wide table that maps class names to create functions, from which the component
 * builder makes components by name. Registration, lookup and creation forward to a NamedFactory
 * table and must run on the main thread, as the assertions check. The single registry is made on
 * the first call of instance() and then belongs to the kernel's cleanup list.
 */
#include "zadavu/builder/ZadavuClassRegistry.h"

#include "foundation/objects/kernel/Kernel.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/core/ZadavuComponent.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ComponentClassRegistry, Object, "ComponentClassRegistry");
CLASS_INITIALIZER(ComponentClassRegistry) =
    ClassDescription::Initializer(ComponentClassRegistry::typeInfo).done();

namespace {

/** The process-wide registry; the kernel's cleanup list holds its only reference. */
ComponentClassRegistry* theRegistry TZ_GUARDED_BY(theMainThread) = nullptr;

} // namespace

ComponentClassRegistry::~ComponentClassRegistry() {
    // Clears the global when the kernel releases the registry, so that instance() cannot return a
    // destroyed object; a later call would make a new, empty one.
    if (theRegistry == this) theRegistry = nullptr;
}

bool ComponentClassRegistry::registerClass(const char* className, NamedCreateFunction create) {
    TZ_ASSERT_MAIN_THREAD();
    return NamedFactory::registerWith(factories, className, create);
}

bool ComponentClassRegistry::registerFallback(const char* name, NamedCreateFunction create) {
    TZ_ASSERT_MAIN_THREAD();
    return factories.addFallback(name, create);
}

ObjectRef<Object> ComponentClassRegistry::create(const char* className, IUnknown* parent) const {
    TZ_ASSERT_MAIN_THREAD();
    return factories.createByName(className, parent);
}

const NamedFactory* ComponentClassRegistry::findFactory(const char* className) const {
    TZ_ASSERT_MAIN_THREAD();
    return factories.findFactory(className, nullptr);
}

ComponentClassRegistry& ZadavuClassRegistry::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theRegistry) {
        ObjectRef<ComponentClassRegistry> made = makeRef<ComponentClassRegistry>();
        theRegistry = made.get();
        Kernel::instance().addToCleanupList(made.detach()); // the kernel takes over the reference
    }
    return *theRegistry;
}

ObjectRef<ZadavuComponent> ZadavuClassRegistry::createZadavuComponent(const char* className) {
    ObjectRef<Object> made = instance().create(className, nullptr);
    // An object of another kind yields null and is released with made.
    return ObjectRef<ZadavuComponent>(made ? ZadavuComponent::castFrom(made->asUnknown()) : nullptr);
}

} // namespace tz
