// ParamCurveRegistry: the process-wide list of named parameter curves; names it does not hold are made
// from the named value interpolators.
#pragma once

#include "foundation/objects/collections/Vector.h"
#include "foundation/objects/core/MutableCString.h"
#include "platform/base/ThreadAnnotations.h"

#include <cstdint>

namespace tz {

class IParamCurve;

class ParamCurveRegistry {
public:
    /** Makes a new curve with one reference for the caller. */
    using Creator = IParamCurve* (*)();

    /** The registry, made on first use (also during static initialisation). */
    static ParamCurveRegistry& instance();

    ParamCurveRegistry();
    ParamCurveRegistry(const ParamCurveRegistry&) = delete;
    ParamCurveRegistry& operator=(const ParamCurveRegistry&) = delete;

    /** Appends an entry (the name is copied); a later entry of a name already held is never reached.
        False when name or creator is null or memory is short. */
    bool registerCurve(const char* name, Creator creator);
    /** A new curve with one reference for the caller: the first entry named name (exact), else, for a
        non-empty name, an InterpolatorCurve over the first value interpolator of that name; else null. */
    IParamCurve* createCurve(const char* name) const;

    std::int32_t count() const;
    /** The name of the entry at index, or null outside. */
    const char* getName(std::int32_t index) const;

    /** Registers a curve during static initialisation. */
    class Registration {
    public:
        Registration(const char* name, Creator creator) { instance().registerCurve(name, creator); }
    };

private:
    struct Entry {
        MutableCString name;
        Creator creator = nullptr;
    };

    mutable Mutex lock;
    Vector<Entry> entries TZ_GUARDED_BY(lock);
};

} // namespace tz
