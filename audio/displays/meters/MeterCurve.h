// MeterCurve: maps a meter parameter's linear dB fraction onto the strip position of its model's range
// (linear, through an interpolator, or on the shared meter table) and lists the model's scale marks.
#pragma once

#include "foundation/storage/values/ValueCurve.h"
#include "framework/application/parameters/IScaleTicks.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tz {

class MeterDisplayModel;

/** Owned by one model and answering from its range and flags. Parameters hold the curve by a count and
    may outlive the model: the model then detaches it, and the curve keeps answering from the last range
    and flags it saw. */
class MeterCurve : public Implements<ParamCurve, IScaleTicks> {
public:
    explicit MeterCurve(const MeterDisplayModel* model);

    // IParamCurve
    double fromPosition(double position) const override;
    double toPosition(double linear) const override;

    // IScaleTicks
    std::int32_t countTicks(std::int32_t mode) const override;
    bool getTick(double& position, String* label, std::int32_t mode, std::int32_t index) const override;
    bool isUnityTick(std::int32_t mode, std::int32_t index) const override;

    const ValueInterpolator* getInterpolator() const { return interpolator.get(); }
    /** Installs (or with null removes) the interpolator; each one installed gets a number of its own. */
    void setInterpolator(std::unique_ptr<ValueInterpolator> value);
    /** The installed interpolator's number, 0 without one: it tells interpolators apart in cache keys,
        where an address could be reused by a later one. */
    std::uint32_t getInterpolatorIdentity() const { return interpolatorIdentity; }
    const std::vector<float>& getCustomTicks() const { return customTicks; }
    void setCustomTicks(std::vector<float> values) { customTicks = std::move(values); }

    /** A curve for another model with copies of this one's interpolator and custom ticks. */
    ObjectRef<MeterCurve> copyFor(const MeterDisplayModel* owner) const;
    /** Called by the model as it goes: keeps its range and flags and forgets the model. */
    void detach();

    /** The shared table's position of a dB value, limited to the table's bounds; 1 past the last point. */
    static float tablePosition(float decibels);
    /** The shared table's dB at a position (held to 0..1); the table's top past the last point, 0 for a
        table without range. */
    static float tableDecibels(float position);

private:
    struct Shape {
        std::int32_t flags;
        float minimum;
        float maximum;
        float range;
        float inverseRange;
    };
    Shape shape() const;
    std::span<const float> candidates(const Shape& s, std::int32_t mode) const;
    float positionOf(const Shape& s, float decibels) const;

    const MeterDisplayModel* model;
    Shape kept{};
    std::unique_ptr<ValueInterpolator> interpolator;
    std::uint32_t interpolatorIdentity = 0;
    std::vector<float> customTicks;
};

} // namespace tz
