/*
 * Makes objects by name from creation functions held in a registry, with fallback functions for a
 * name that is empty or unknown. A registry is filled through add and addFallback; createByName
 * then looks the name up with findFactory and calls the function it finds. One registry can be
 * made current with setCurrent, which stores a bare pointer, so the destructor clears it when that
 * registry goes.
 */
#include "framework/application/components/NamedFactory.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

FactoryRegistry* current TZ_GUARDED_BY(theMainThread) = nullptr;

} // namespace

bool NamedFactory::registerWith(FactoryRegistry& registry, const char* name, NamedCreateFunction create) {
    return registry.add(name, create);
}

FactoryRegistry::~FactoryRegistry() {
    if (current == this) current = nullptr;
}

bool FactoryRegistry::add(const char* name, NamedCreateFunction create) {
    TZ_ASSERT_MAIN_THREAD();
    if (!create) return false;
    entries.push_back(NamedFactory{name ? name : "", create});
    // try_emplace leaves an index already stored for the name, so a second entry of a name stays
    // in entries but findFactory does not answer it.
    firstOfName.try_emplace(entries.back().name, entries.size() - 1);
    return true;
}

bool FactoryRegistry::addFallback(const char* name, NamedCreateFunction create) {
    TZ_ASSERT_MAIN_THREAD();
    if (!create) return false;
    fallbacks.push_back(NamedFactory{name ? name : "", create});
    return true;
}

void FactoryRegistry::keep(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    if (object) kept.emplace_back(object);
}

const NamedFactory* FactoryRegistry::findFactory(const char* name, IUnknown*) const {
    TZ_ASSERT_MAIN_THREAD();
    // A null name is looked up as the empty one, which is also how add stores it.
    const auto found = firstOfName.find(name ? name : "");
    return found == firstOfName.end() ? nullptr : &entries[found->second];
}

ObjectRef<Object> FactoryRegistry::createByName(const char* name, IUnknown* argument) const {
    TZ_ASSERT_MAIN_THREAD();
    if (name && *name)
        if (const NamedFactory* factory = findFactory(name, argument))
            return factory->create(name, argument, 0); // decides, even with null
    for (const NamedFactory& fallback : fallbacks)
        if (ObjectRef<Object> made = fallback.create(name ? name : "", argument, 0)) return made;
    return nullptr;
}

const NamedFactory* FactoryRegistry::getEntry(std::int32_t index) const {
    TZ_ASSERT_MAIN_THREAD();
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return nullptr;
    return &entries[static_cast<std::size_t>(index)];
}

FactoryRegistry* FactoryRegistry::getCurrent() {
    TZ_ASSERT_MAIN_THREAD();
    return current;
}

void FactoryRegistry::setCurrent(FactoryRegistry* registry) {
    TZ_ASSERT_MAIN_THREAD();
    current = registry;
}

} // namespace tz
