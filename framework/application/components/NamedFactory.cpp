#include "framework/application/components/NamedFactory.h"

namespace tz {

namespace {

FactoryRegistry* current = nullptr;

} // namespace

bool NamedFactory::registerWith(FactoryRegistry& registry, const char* name, NamedCreateFunction create) {
    return registry.add(name, create);
}

FactoryRegistry::~FactoryRegistry() {
    if (current == this) current = nullptr;
}

bool FactoryRegistry::add(const char* name, NamedCreateFunction create) {
    if (!create) return false;
    const std::string key = name ? name : "";
    table[key].push_back(NamedFactory{key, create});
    return true;
}

bool FactoryRegistry::addFallback(const char* name, NamedCreateFunction create) {
    if (!create) return false;
    fallbacks.push_back(NamedFactory{name ? name : "", create});
    return true;
}

void FactoryRegistry::keep(IUnknown* object) {
    if (object) kept.emplace_back(object);
}

const NamedFactory* FactoryRegistry::findFactory(const char* name, IUnknown*) const {
    const auto found = table.find(name ? name : "");
    if (found == table.end() || found->second.empty()) return nullptr;
    return &found->second.front();
}

ObjectRef<Object> FactoryRegistry::createByName(const char* name, IUnknown* argument) const {
    if (name && *name)
        if (const NamedFactory* factory = findFactory(name, argument))
            return factory->create(name, argument, 0); // decides, even with null
    for (const NamedFactory& fallback : fallbacks)
        if (ObjectRef<Object> made = fallback.create(name ? name : "", argument, 0)) return made;
    return nullptr;
}

std::int32_t FactoryRegistry::countEntries() const {
    std::size_t count = 0;
    for (const auto& entry : table)
        count += entry.second.size();
    return static_cast<std::int32_t>(count);
}

FactoryRegistry* FactoryRegistry::getCurrent() { return current; }

void FactoryRegistry::setCurrent(FactoryRegistry* registry) { current = registry; }

} // namespace tz
