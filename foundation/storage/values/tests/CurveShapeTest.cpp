/*
 * Evaluates the linear, logarithmic, exponential and cubic curves against values worked out by
 * hand, then uses them inside a mapped curve that shifts and scales its input and output. Edge
 * cases are a logarithm outside its domain, a range of width zero and a missing inner curve.
 */
#include "foundation/storage/values/ShapeCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace tz {
namespace {

TEST(CurveShape, EvaluatesEachShape) {
    const double e = std::exp(1.0);
    const LinearCurve identity;
    const LinearCurve line(2, -1);
    const LogCurve log(1, 1, 1, 0);
    const LogCurve scaledLog(2, 0.5, 1, 3);
    const ExpCurve exp(1, 1, 0);
    const ExpCurve decay(2, -1, 1);
    const CubicCurve cubic(0.5, 0, 0.5, 0);
    const CubicCurve full(1, -2, 3, -4);
    struct Case {
        const char* what;
        const ShapeCurve& curve;
        double x;
        double expected;
    };
    // The scaled log is 2 × ln(0.5 × 2 + 1) + 3, and the cubic at 0.5 is 0.5 × 0.125 + 0.5 × 0.5 =
    // 0.3125.
    const Case cases[] = {
        {"identity", identity, 0.75, 0.75},
        {"line", line, 3, 5},
        {"log", log, 0, 0},
        {"log", log, e - 1, 1},
        {"scaled log", scaledLog, 2, 2 * std::log(2.0) + 3},
        {"exp", exp, 0, 1},
        {"exp", exp, 1, e},
        {"decay", decay, 0, 3},
        {"cubic", cubic, 1, 1},
        {"cubic", cubic, 0.5, 0.3125},
        {"full cubic", full, 2, 2}, // ((2 - 2) × 2 + 3) × 2 - 4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.x));
        EXPECT_DOUBLE_EQ(c.curve.evaluate(c.x), c.expected);
    }
}

TEST(CurveShape, LogarithmOutsideItsDomainGivesWhatTheRuntimeGives) {
    const LogCurve log(1, 1, 1, 0);
    EXPECT_EQ(log.evaluate(-1), -std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so it needs isnan.
    EXPECT_TRUE(std::isnan(log.evaluate(-2)));
}

TEST(CurveShape, MappedCurveLaysTheInnerCurveOverARange) {
    const CubicCurve cubic(0.5, 0, 0.5, 0);
    const MappedCurve mapped(&cubic, 10, 100, 4, 20);
    // (12 − 10) / 4 = 0.5, the cubic gives 0.3125, and 20 × 0.3125 + 100 = 106.25.
    EXPECT_DOUBLE_EQ(mapped.evaluate(12), 106.25);
    EXPECT_DOUBLE_EQ(mapped.evaluate(10), 100);
    EXPECT_DOUBLE_EQ(mapped.evaluate(14), 120);

    // With a width of 0 there is nothing to divide by, and the curve stays at its offset of 100.
    const MappedCurve flat(&cubic, 10, 100, 0, 20);
    for (double x : {-5.0, 10.0, 12.0, 1e9})
        EXPECT_DOUBLE_EQ(flat.evaluate(x), 100) << x;

    // A mapped curve may itself be the inner curve: 2 × mapped((62 − 2) / 5) + 1.
    const MappedCurve outer(&mapped, 2, 1, 5, 2);
    EXPECT_DOUBLE_EQ(outer.evaluate(62), 213.5);

    // Without an inner curve the offset alone is the result.
    const MappedCurve empty(nullptr, 0, 7, 1, 3);
    EXPECT_EQ(empty.evaluate(0.5), 7);
}

} // namespace
} // namespace tz
