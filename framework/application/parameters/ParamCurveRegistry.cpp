// ParamCurveRegistry: named curves first, then the named value interpolators wrapped as curves.
#include "framework/application/parameters/ParamCurveRegistry.h"

#include "framework/application/parameters/ParamCurve.h"
#include "platform/base/ThreadAnnotations.h"

namespace tz {

// Finds a curve maker by name under a lock and falls back to wrapping a value interpolator of that
// name. The entries are only appended to and searched from the front, so the first registration of
// a name wins.
ParamCurveRegistry& ParamCurveRegistry::instance() {
    static ParamCurveRegistry registry;
    return registry;
}

ParamCurveRegistry::ParamCurveRegistry() : entries(5) {}

bool ParamCurveRegistry::registerCurve(const char* name, Creator creator) {
    if (!name || !creator) return false;
    Entry entry;
    entry.name = name;
    entry.name.makeWritable();
    entry.creator = creator;
    MutexLock guard(lock);
    return entries.add(entry);
}

IParamCurve* ParamCurveRegistry::createCurve(const char* name) const {
    const char* wanted = name ? name : "";
    Creator creator = nullptr;
    {
        // The lock covers only the search. The creator runs after it is free, so one that calls
        // back into the registry does not meet a held lock.
        MutexLock guard(lock);
        for (const Entry& entry : entries)
            if (entry.name == wanted) {
                creator = entry.creator;
                break;
            }
    }
    if (creator) return creator();
    // An empty or null name can match only an entry registered as empty; it never reaches the
    // interpolators.
    if (!*wanted) return nullptr;
    std::unique_ptr<ValueInterpolator> interpolator = CurveRegistry::instance().createInterpolator(wanted);
    if (!interpolator) return nullptr;
    return new InterpolatorCurve(std::move(interpolator), wanted);
}

std::int32_t ParamCurveRegistry::count() const {
    MutexLock guard(lock);
    return entries.count();
}

const char* ParamCurveRegistry::getName(std::int32_t index) const {
    MutexLock guard(lock);
    return index >= 0 && index < entries.count() ? entries[index].name.str() : nullptr;
}

} // namespace tz
