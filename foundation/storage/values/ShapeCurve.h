// Curve shapes: small objects that give the course of a value between two points of an envelope
// (a tempo ramp, say): linear, logarithmic, exponential and cubic shapes with free coefficients, and a
// curve that lays another curve over a range of input and output values.
#pragma once

#include "foundation/objects/core/Object.h"

namespace tz {

/** Base of the shapes. Evaluation only reads the coefficients and never fails; values outside a shape's
    domain come out as the C runtime gives them (infinity, not a number). */
class ShapeCurve : public Object {
public:
    virtual double evaluate(double x) const = 0;
};

/** a × x + b. */
class LinearCurve : public ShapeCurve {
public:
    double a = 1;
    double b = 0;

    LinearCurve() = default;
    LinearCurve(double a, double b) : a(a), b(b) {}
    double evaluate(double x) const override;
};

/** a × ln(b × x + c) + d. */
class LogCurve : public ShapeCurve {
public:
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;

    LogCurve() = default;
    LogCurve(double a, double b, double c, double d) : a(a), b(b), c(c), d(d) {}
    double evaluate(double x) const override;
};

/** a × e^(b × x) + c. */
class ExpCurve : public ShapeCurve {
public:
    double a = 0;
    double b = 0;
    double c = 0;

    ExpCurve() = default;
    ExpCurve(double a, double b, double c) : a(a), b(b), c(c) {}
    double evaluate(double x) const override;
};

/** ((a × x + b) × x + c) × x + d, in that nested order. */
class CubicCurve : public ShapeCurve {
public:
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;

    CubicCurve() = default;
    CubicCurve(double a, double b, double c, double d) : a(a), b(b), c(c), d(d) {}
    double evaluate(double x) const override;
};

/** k × inner(t) + y0 with t = (x − x0) / w (t = 0 when w is 0): the inner curve's course from 0 to 1 laid
    over the inputs x0 to x0 + w and the outputs y0 to y0 + k. The inner curve is not retained: whoever
    builds the mapped curve keeps it alive while the mapped curve is used. Without an inner curve the
    answer is y0. */
class MappedCurve : public ShapeCurve {
public:
    const ShapeCurve* inner = nullptr;
    double x0 = 0;
    double y0 = 0;
    double w = 1;
    double k = 1;

    MappedCurve() = default;
    MappedCurve(const ShapeCurve* inner, double x0, double y0, double w, double k)
        : inner(inner), x0(x0), y0(y0), w(w), k(k) {}
    double evaluate(double x) const override;
};

} // namespace tz
