// Parameter curves (concave, convex, and the wrapper of a named value interpolator) and the mapping
// between a parameter's normalized value and its control position.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/values/ValueCurve.h"
#include "framework/application/parameters/IParamCurve.h"

#include <memory>

namespace tz {

class IParameter;

/** Base of the curves: movePosition is p1 - p0 + p2 clamped to 0..1; no name. Curves keep no state of any
    parameter, so one curve may serve many. */
class ParamCurve : public Implements<Object, IParamCurve> {
    DECLARE_CLASS(ParamCurve, Object)
public:
    double movePosition(double p0, double p1, double p2) const override;
    const char* getName() const override { return nullptr; }
};

/** value = p², position = √v. */
class ConcaveCurve : public ParamCurve {
    DECLARE_CLASS(ConcaveCurve, ParamCurve)
public:
    double fromPosition(double position) const override;
    double toPosition(double normalized) const override;
};

/** value = 1 - (1 - p)², position = 1 - √(1 - v). */
class ConvexCurve : public ParamCurve {
    DECLARE_CLASS(ConvexCurve, ParamCurve)
public:
    double fromPosition(double position) const override;
    double toPosition(double normalized) const override;
};

/** A named value interpolator as a curve: positions are the interpolator's normalized side, values a
    linear interpolator's over the same range. Without an interpolator everything maps to 0. Single
    precision. */
class InterpolatorCurve : public ParamCurve {
    DECLARE_CLASS(InterpolatorCurve, ParamCurve)
public:
    InterpolatorCurve() = default;
    /** Takes over interpolator; name is the name it was registered under. */
    InterpolatorCurve(std::unique_ptr<ValueInterpolator> interpolator, const char* name);

    /** A curve with its own copy of the interpolator, mapping exactly as this one; null when the copy
        cannot be made. */
    Object* clone() const override;
    double fromPosition(double position) const override;
    double toPosition(double normalized) const override;
    double movePosition(double p0, double p1, double p2) const override;
    /** The interpolator's registered name; null without an interpolator. */
    const char* getName() const override;

    /** Replaces (and destroys) the interpolator and remakes the linear one over its range. */
    void setInterpolator(std::unique_ptr<ValueInterpolator> interpolator, const char* name);
    const ValueInterpolator* getInterpolator() const { return interpolator.get(); }
    /** Sets the interpolator's range and middle, and the linear one over its range; false without an
        interpolator. */
    bool initInterpolator(float minimum, float maximum, float mid);

private:
    std::unique_ptr<ValueInterpolator> interpolator;
    std::unique_ptr<LinearInterpolator> linear;
    MutableCString name;
};

/** The control position of a normalized value: the curve's toPosition (on the distance from the centre
    with kBipolar), mirrored with kReverse. A null parameter maps nothing. */
double toControlPosition(const IParameter* parameter, double normalized);
/** The inverse of toControlPosition. */
double fromControlPosition(const IParameter* parameter, double position);
/** toControlPosition of the parameter's normalized value; 0 without a parameter. */
double getControlPosition(const IParameter* parameter);

} // namespace tz
