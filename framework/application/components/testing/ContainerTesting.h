// Container test helpers: a growth gate that refuses from a given capacity on and records what it was
// asked, and the names of a container's parameters.
#pragma once

#include "framework/application/components/ParamContainer.h"
#include "framework/application/parameters/IParameter.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tz::test {

/** While it exists, every array of every container asks it before growing: capacities up to `allowed` are
    granted, larger ones refused as if memory were short. */
class GrowthGateScope {
public:
    explicit GrowthGateScope(std::int32_t allowed = std::numeric_limits<std::int32_t>::max()) {
        state() = State{allowed, {}};
        ParamContainer::setGrowthGate(&gate);
    }
    ~GrowthGateScope() { ParamContainer::setGrowthGate(nullptr); }
    GrowthGateScope(const GrowthGateScope&) = delete;
    GrowthGateScope& operator=(const GrowthGateScope&) = delete;

    void allow(std::int32_t capacity) { state().allowed = capacity; }
    /** Every capacity asked for, granted or not, in order. */
    const std::vector<std::int32_t>& asked() const { return state().asked; }

private:
    struct State {
        std::int32_t allowed;
        std::vector<std::int32_t> asked;
    };
    static State& state() {
        static State current{0, {}};
        return current;
    }
    static bool gate(std::int32_t capacity) {
        state().asked.push_back(capacity);
        return capacity <= state().allowed;
    }
};

/** The names of the own parameters, joined by ",". */
inline std::string namesOf(const ParamContainer& container) {
    std::string names;
    for (std::int32_t i = 0; i < container.parameterCount(); i++) {
        if (i > 0) names += ",";
        names += container.parameterAt(i)->getName().str();
    }
    return names;
}

} // namespace tz::test
