/*
 * Evaluates each formula in double precision; a mapped curve rescales its input, hands it to
 * another curve and rescales that answer.
 */
#include "foundation/storage/values/ShapeCurve.h"

#include <cmath>

namespace tz {

double LinearCurve::evaluate(double x) const { return a * x + b; }

double LogCurve::evaluate(double x) const { return a * std::log(b * x + c) + d; }

double ExpCurve::evaluate(double x) const { return a * std::exp(b * x) + c; }

double CubicCurve::evaluate(double x) const { return ((a * x + b) * x + c) * x + d; }

double MappedCurve::evaluate(double x) const {
    // t is not limited: x0 = 2, w = 4 and x = 8 give 1.5.
    const double t = w != 0 ? (x - x0) / w : 0;
    const double v = inner ? inner->evaluate(t) : 0;
    return k * v + y0;
}

} // namespace tz
