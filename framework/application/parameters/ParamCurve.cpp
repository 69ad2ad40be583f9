// Parameter curves and the mapping between normalized values and control positions.
#include "framework/application/parameters/ParamCurve.h"

#include "framework/application/parameters/IParameter.h"

#include <cmath>

namespace tz {

// Maps between a parameter's normalized value and the position its control shows. A curve converts
// one number to the other without knowing the parameter, while the free functions at the end add
// the parameter's bipolar and reverse flags around the curve. InterpolatorCurve chains two
// interpolators over one range, so it must have both or neither, and its setInterpolator keeps
// that so.
DEFINE_CLASS_ABSTRACT(ParamCurve, Object, "ParamCurve");
DEFINE_CLASS(ConcaveCurve, ParamCurve, "ConcaveCurve");
DEFINE_CLASS(ConvexCurve, ParamCurve, "ConvexCurve");
DEFINE_CLASS(InterpolatorCurve, ParamCurve, "InterpolatorCurve");
// Curves are made by name through the curve registry, never by class name: the records stay unlisted.
CLASS_INITIALIZER(ParamCurve) = ClassDescription::Initializer(ParamCurve::typeInfo).done();

double ParamCurve::movePosition(double p0, double p1, double p2) const {
    // From 0.2 to 0.5 with p2 at 0.9 gives 1.2, which is cut to 1.
    const double moved = p1 - p0 + p2;
    return moved < 0.0 ? 0.0 : moved > 1.0 ? 1.0 : moved;
}

double ConcaveCurve::fromPosition(double position) const { return position * position; }
double ConcaveCurve::toPosition(double normalized) const { return std::sqrt(normalized); }

double ConvexCurve::fromPosition(double position) const {
    // The concave curve turned about its centre: position 0.5 leaves a rest of 0.5 and gives 0.75,
    // and toPosition(0.75) gives 1 - √0.25 = 0.5 again.
    const double rest = 1.0 - position;
    return 1.0 - rest * rest;
}
double ConvexCurve::toPosition(double normalized) const { return 1.0 - std::sqrt(1.0 - normalized); }

InterpolatorCurve::InterpolatorCurve(std::unique_ptr<ValueInterpolator> interpolator, const char* name) {
    setInterpolator(std::move(interpolator), name);
}

void InterpolatorCurve::setInterpolator(std::unique_ptr<ValueInterpolator> newInterpolator,
                                        const char* newName) {
    interpolator = std::move(newInterpolator);
    linear.reset();
    name = interpolator ? newName : nullptr;
    if (!interpolator) return;
    name.makeWritable(); // own copy: the caller's text may go
    // linear exists exactly when interpolator does, so the other methods test only interpolator
    // before they use both.
    linear = std::make_unique<LinearInterpolator>();
    linear->init(interpolator->getMinimum(), interpolator->getMaximum(), 1.0f);
}

Object* InterpolatorCurve::clone() const {
    auto* copy = new InterpolatorCurve;
    if (interpolator) {
        std::unique_ptr<ValueInterpolator> own = interpolator->copy();
        if (!own) {
            // Dropping the only reference also ends the copy, so the caller never gets a curve
            // that maps everything to 0.
            copy->release(); // the unfinished copy
            return nullptr;
        }
        copy->setInterpolator(std::move(own), name.str());
    }
    return copy;
}

bool InterpolatorCurve::initInterpolator(float minimum, float maximum, float mid) {
    if (!interpolator) return false;
    interpolator->init(minimum, maximum, mid);
    // The range is read back from the interpolator, not taken from the arguments, so both sides
    // span what it really holds.
    linear->init(interpolator->getMinimum(), interpolator->getMaximum(), 1.0f);
    return true;
}

double InterpolatorCurve::fromPosition(double position) const {
    if (!interpolator) return 0.0;
    // Position to plain value through the interpolator, then plain value to normalized through the
    // linear one; toPosition runs the same chain backwards.
    return linear->normalize(interpolator->denormalize(static_cast<float>(position)));
}

double InterpolatorCurve::toPosition(double normalized) const {
    if (!interpolator) return 0.0;
    return interpolator->normalize(linear->denormalize(static_cast<float>(normalized)));
}

double InterpolatorCurve::movePosition(double p0, double p1, double p2) const {
    if (!interpolator) return ParamCurve::movePosition(p0, p1, p2);
    const float plain0 = interpolator->denormalize(static_cast<float>(p0));
    const float plain1 = interpolator->denormalize(static_cast<float>(p1));
    const float plain2 = interpolator->denormalize(static_cast<float>(p2));
    // Moves by a distance in plain values, not in positions: with plain values 10, 20 and 50 the
    // result is the position of 60.
    return interpolator->normalize(plain2 + (plain1 - plain0));
}

const char* InterpolatorCurve::getName() const { return interpolator ? name.str() : nullptr; }

// ---- control positions -----------------------------------------------------------------------------

double toControlPosition(const IParameter* parameter, double normalized) {
    if (!parameter) return normalized;
    const IParamCurve* curve = parameter->getCurve();
    const bool reverse = parameter->hasFlag(IParameter::kReverse);
    if (parameter->hasFlag(IParameter::kBipolar)) {
        // The curve works on the distance from the centre, so both halves bend alike. With a
        // ConcaveCurve, 0.375 gives e = -0.25, m = √0.25 = 0.5 and position 0.25, or 0.75 when
        // reversed.
        const double e = 2.0 * normalized - 1.0;
        double m = std::fabs(e);
        if (curve) m = curve->toPosition(m);
        double signedDistance = e < 0.0 ? -m : m;
        if (reverse) signedDistance = -signedDistance;
        return (signedDistance + 1.0) / 2.0;
    }
    const double position = curve ? curve->toPosition(normalized) : normalized;
    return reverse ? 1.0 - position : position;
}

double fromControlPosition(const IParameter* parameter, double position) {
    if (!parameter) return position;
    const IParamCurve* curve = parameter->getCurve();
    const bool reverse = parameter->hasFlag(IParameter::kReverse);
    if (parameter->hasFlag(IParameter::kBipolar)) {
        const double r = 2.0 * position - 1.0;
        double d = std::fabs(r);
        if (curve) d = curve->fromPosition(d);
        double sign = r < 0.0 ? -1.0 : 1.0;
        if (reverse) sign = -sign;
        return (sign * d + 1.0) / 2.0;
    }
    // Undoes the steps in the opposite order: toControlPosition mirrors last, so the mirror comes
    // off first here, before the curve.
    const double q = reverse ? 1.0 - position : position;
    return curve ? curve->fromPosition(q) : q;
}

double getControlPosition(const IParameter* parameter) {
    return parameter ? toControlPosition(parameter, parameter->getNormalized()) : 0.0;
}

} // namespace tz
