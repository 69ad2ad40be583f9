// The named value interpolators of the audio displays and their registration. Single precision
// throughout, as the curves are specified; every mapping keeps its result inside the range (positions
// inside 0 to 1), not-a-number arguments counting as the low end.
#include "audio/displays/curves/Interpolators.h"

#include "audio/displays/curves/DisplayCurves.h"
#include "audio/displays/curves/FaderCurves.h"
#include "audio/displays/formats/DisplayFormats.h"
#include "foundation/storage/values/ValueRegistries.h"

#include <cmath>
#include <mutex>
#include <new>

namespace tz {
namespace {

/** v limited to a..b; not a number gives a. */
float clamp(float v, float a, float b) {
    // The negated test is true for not a number as well, so such a v leaves here as a and the next
    // line compares real numbers.
    if (!(v > a)) return a;
    return v > b ? b : v;
}

float clamp01(float v) { return clamp(v, 0, 1); }

// T is the class whose copy() passes *this, so a class that inherits copy() without overriding it
// would come back as its base. The copy constructor carries the constants, the range and the
// current table along. Null when memory is short.
template <class T>
std::unique_ptr<ValueInterpolator> copyOf(const T& source) {
    return std::unique_ptr<ValueInterpolator>(new (std::nothrow) T(source));
}

// One plain function per type, so that its address fits a CurveRegistry::Creator. Null when memory
// is short.
template <class T>
std::unique_ptr<ValueInterpolator> create() {
    return std::unique_ptr<ValueInterpolator>(new (std::nothrow) T);
}

// 1 / ln 2: a natural logarithm times this is the base 2 logarithm. Both directions of "log" must
// use the same factor to stay inverse to each other.
constexpr float kLog2OfE = 1.442695f;

} // namespace

// ---- skew --------------------------------------------------------------------------------------------

SkewInterpolator::SkewInterpolator() {
    minimum = 0.1f;
    maximum = 10;
    mid = 1;
}

void SkewInterpolator::init(float minimum, float maximum, float mid) {
    ValueInterpolator::init(minimum, maximum, mid);
    const float t = (mid - minimum) / (maximum - minimum);
    // ln 0.5 / ln t puts mid at the centre; a mid on or outside an end (or no range) would give an
    // exponent of 0, infinity or not a number, so the curve stays straight instead.
    float exponent = 1;
    if (t > 0 && t < 1) {
        // Solves t^e = 0.5. For 0 to 4 around 1, t is 0.25 and e = -0.693 / -1.386 = 0.5: a
        // quarter of the range lands at the centre, since 0.25^0.5 = 0.5.
        const float e = -0.6931472f / std::log(t);
        if (std::isfinite(e) && e > 0) exponent = e;
    }
    // The exponent travels in the place of mid, where getExponent reads it back.
    power.init(minimum, maximum, exponent);
}

float SkewInterpolator::denormalize(float normalized) const { return power.denormalize(normalized); }
float SkewInterpolator::normalize(float plain) const { return power.normalize(plain); }
std::unique_ptr<ValueInterpolator> SkewInterpolator::copy() const { return copyOf(*this); }

// ---- exp ---------------------------------------------------------------------------------------------

ExpInterpolator::ExpInterpolator() {
    minimum = 0;
    maximum = 1;
    mid = 0.1f;
    computeConstants(0, 1, 0.1f);
}

bool ExpInterpolator::computeConstants(float low, float high, float centre) {
    const float above = high - centre;
    const float below = centre - low;
    // Set before the checks, so that each early return leaves a straight curve; the older
    // constants then stay stored but unread.
    linear = true;
    // The negated comparisons also catch not a number. Equal halves would give a ratio of 1, and
    // with it a division by zero in b and a logarithm of 0.
    if (!(high - low > 0) || !(below > 0) || !(above > 0) || above == below) return false;
    // Example for 0 to 1 around 0.1: r = 0.81 / 0.01 = 81, b = 1 / 80 = 0.0125, o = -0.0125.
    // Halfway, e^(0.5 × ln 81) = 9, and 9 × 0.0125 - 0.0125 = 0.1, the centre.
    const float r = (above * above) / (below * below);
    const float b = (high - low) / (r - 1);
    const float o = low - b;
    const float l = std::log(r);
    // A centre very near the middle can round r to 1, and one very near an end can overflow r;
    // both show up here as infinite or zero constants.
    if (!std::isfinite(b) || !std::isfinite(o) || !std::isfinite(l) || b == 0 || l == 0) return false;
    scale = b;
    offset = o;
    logRatio = l;
    linear = false;
    return true;
}

void ExpInterpolator::init(float minimum, float maximum, float mid) {
    ValueInterpolator::init(minimum, maximum, mid);
    computeConstants(minimum, maximum, mid);
}

float ExpInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    if (linear) return clamp(minimum + clamp01(normalized) * range, minimum, maximum);
    // At 1 the sum is high in exact arithmetic, but single precision may miss it slightly; the
    // clamp holds the ends.
    return clamp(std::exp(clamp01(normalized) * logRatio) * scale + offset, minimum, maximum);
}

float ExpInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    const float v = clamp(plain, minimum, maximum);
    if (linear) return clamp01((v - minimum) / range);
    // The quotient runs from 1 at minimum to r at maximum, so the logarithm is defined even when
    // mid lies above the middle and scale is negative.
    return clamp01(std::log((v - offset) / scale) / logRatio);
}

std::unique_ptr<ValueInterpolator> ExpInterpolator::copy() const { return copyOf(*this); }

// ---- normlog -----------------------------------------------------------------------------------------

void NormLogInterpolator::init(float minimum, float maximum, float mid) {
    // Must come first: the next line measures the three values with this range.
    range.init(minimum, maximum, 1);
    // The constants are computed for fractions of the range, not for plain values, because both
    // mappings bend the normalized side.
    computeConstants(range.normalize(minimum), range.normalize(maximum), range.normalize(mid));
    // Goes past ExpInterpolator::init on purpose of the result: that one would recompute the
    // constants from plain values and overwrite those just made.
    ValueInterpolator::init(minimum, maximum, mid);
}

float NormLogInterpolator::denormalize(float normalized) const {
    if (linear) return range.denormalize(normalized);
    // The inverse of the "exp" formula, applied to the position. For 0 to 10 around 1, position
    // 0.1 gives ln 9 / ln 81 = 0.5 and so the value 5; normalize(5) leads back to 0.1.
    return range.denormalize(std::log((clamp01(normalized) - offset) / scale) / logRatio);
}

float NormLogInterpolator::normalize(float plain) const {
    if (linear) return range.normalize(plain);
    const float n = range.normalize(clamp(plain, minimum, maximum));
    return clamp01(std::exp(logRatio * n) * scale + offset);
}

std::unique_ptr<ValueInterpolator> NormLogInterpolator::copy() const { return copyOf(*this); }

// ---- log ---------------------------------------------------------------------------------------------

float LogInterpolator::denormalize(float normalized) const {
    if (!(maximum - minimum > 0) || !(maximum > 0) || !(minimum > 0)) return 0;
    const float low = std::log(minimum) * kLog2OfE;
    const float high = std::log(maximum) * kLog2OfE;
    // Equal steps of travel multiply the value by equal factors: for 20 to 20000, position 0.5
    // gives about 632, the geometric mean. The constants inherited from ExpInterpolator play no
    // part.
    const float v = std::pow(2.0f, (high - low) * clamp01(normalized) + low);
    if (v > maximum) return maximum;
    return v >= minimum ? v : minimum;
}

float LogInterpolator::normalize(float plain) const {
    if (!(maximum - minimum > 0) || !(maximum > 0) || !(minimum > 0)) return 0;
    const float low = std::log(minimum) * kLog2OfE;
    const float high = std::log(maximum) * kLog2OfE;
    return clamp01((std::log(clamp(plain, minimum, maximum)) * kLog2OfE - low) / (high - low));
}

std::unique_ptr<ValueInterpolator> LogInterpolator::copy() const { return copyOf(*this); }

// ---- ratio -------------------------------------------------------------------------------------------

RatioInterpolator::RatioInterpolator() {
    minimum = 1;
    maximum = 20;
    mid = -1;
    // 0.95 is 1 - 1/20, the top of the default range on the inverse scale; a ratio of 1 is 0
    // there.
    inverse.init(0, 0.95f, -1);
}

void RatioInterpolator::init(float minimum, float maximum, float mid) {
    ValueInterpolator::init(minimum, maximum, mid);
    // Example for 1 to 4: the inverse scale runs from 0 to 0.75, so position 0.5 gives 0.375 and a
    // ratio of 1 / 0.625 = 1.6.
    inverse.init(1 - 1 / minimum, 1 - 1 / maximum, -1);
}

float RatioInterpolator::denormalize(float normalized) const {
    const float n = inverse.denormalize(normalized);
    // An infinite maximum puts 1 at the top of the inverse scale; the test avoids dividing by zero
    // there and answers maximum.
    const float ratio = n < 1 ? 1 / (1 - n) : maximum;
    return maximum - minimum > 0 ? clamp(ratio, minimum, maximum) : ratio;
}

float RatioInterpolator::normalize(float plain) const {
    // Zero, negative values and not a number count as 0 on the inverse scale, which is a ratio of
    // 1.
    return clamp01(inverse.normalize(plain > 0 ? 1 - 1 / plain : 0));
}

std::unique_ptr<ValueInterpolator> RatioInterpolator::copy() const { return copyOf(*this); }

// ---- bilinear and volume -----------------------------------------------------------------------------

BilinearInterpolator::BilinearInterpolator(float breakPosition) : breakPosition(breakPosition) {
    // Slopes of 1 each would part the segments at the break (0.5 against 1); start with the ones of the
    // default range instead.
    BilinearInterpolator::init(0, 1, 1);
}

void BilinearInterpolator::init(float minimum, float maximum, float mid) {
    this->minimum = minimum;
    this->maximum = maximum;
    // A mid that is not a number fails the first comparison and becomes minimum.
    this->mid = minimum < mid ? (mid < maximum ? mid : maximum) : minimum;
    breakPosition = breakPosition < 1 ? (breakPosition > 0 ? breakPosition : 0) : 1;
    // Both segments run from the stored mid, so that they meet whatever mid was passed.
    slope1 = breakPosition > 0 ? (this->mid - minimum) / breakPosition : 1;
    // With the break at an end one segment has no width; the slope of 1 stands in for a division
    // by zero.
    slope2 = breakPosition < 1 ? (maximum - this->mid) / (1 - breakPosition) : 1;
    inverseSlope1 = 1 / slope1;
    // A flat segment makes its inverse slope infinite, so normalize has to test the slope before
    // it uses the inverse.
    inverseSlope2 = 1 / slope2;
}

float BilinearInterpolator::denormalize(float normalized) const {
    const float x = clamp01(normalized);
    // Example for 0 to 10 around 2 with the break at 0.5: the slopes are 4 and 16, so 0.25 gives 1
    // and 0.75 gives 0.25 × 16 + 2 = 6.
    const float value = x < breakPosition ? slope1 * x + minimum : (x - breakPosition) * slope2 + mid;
    // Rounding of the slopes must not lead past an end; a range that is no number gives 0.
    if (maximum - minimum > 0) return clamp(value, minimum, maximum);
    return std::isnan(value) ? 0 : value;
}

float BilinearInterpolator::normalize(float plain) const {
    const float y = clamp(plain, minimum, maximum);
    // A flat segment (mid on an end) has no inverse: its values lie at the break.
    if (y < mid) return slope1 != 0 ? clamp01((y - minimum) * inverseSlope1) : breakPosition;
    return slope2 != 0 ? clamp01((y - mid) * inverseSlope2 + breakPosition) : breakPosition;
}

std::unique_ptr<ValueInterpolator> BilinearInterpolator::copy() const { return copyOf(*this); }
std::unique_ptr<ValueInterpolator> VolumeInterpolator::copy() const { return copyOf(*this); }

// ---- tables ------------------------------------------------------------------------------------------

const TableInterpolator::Point DecibelTables::fader84[5] = {
    {0, -84}, {0.004f, -60}, {0.09f, -40}, {0.47f, -10}, {1, 10}};
// Differs from fader84 in its first point alone, so everything from -60 dB up keeps its position
// when the table is switched.
const TableInterpolator::Point DecibelTables::fader96[5] = {
    {0, -96}, {0.004f, -60}, {0.09f, -40}, {0.47f, -10}, {1, 10}};
// The lowest step covers 12 dB in 0.07 of the travel, the one from -6 to -4 dB just 2 dB in 0.13:
// the resolution lies near the top.
const TableInterpolator::Point DecibelTables::gate[15] = {
    {0, -84},     {0.07f, -72}, {0.14f, -61}, {0.21f, -51}, {0.29f, -42},
    {0.36f, -34}, {0.43f, -27}, {0.5f, -21},  {0.57f, -16}, {0.64f, -12},
    {0.71f, -9},  {0.76f, -6},  {0.89f, -4},  {0.93f, -2},  {1, 0}};
// 0 dB is halfway along the last segment: 0.52 + 0.5 × 0.48 = 0.76.
const TableInterpolator::Point DecibelTables::meterCurve[5] = {
    {0, -144}, {0.04f, -60}, {0.16f, -40}, {0.52f, -10}, {1, 10}};

FaderInterpolator::FaderInterpolator() : TableInterpolator(DecibelTables::fader84, 5, -84, 10) {}

// The new range is stored even when neither table fits. After init(-90, 10, 1) getMinimum answers
// -90 while position 0 still gives -84 dB. The limits are compared exactly, so they must arrive as
// these whole numbers.
void FaderInterpolator::init(float minimum, float maximum, float mid) {
    ValueInterpolator::init(minimum, maximum, mid);
    if (minimum == -96 && maximum == 10)
        setTable(DecibelTables::fader96, 5);
    else if (minimum == -84 && maximum == 10)
        setTable(DecibelTables::fader84, 5);
}

std::unique_ptr<ValueInterpolator> FaderInterpolator::copy() const { return copyOf(*this); }

GateRangeInterpolator::GateRangeInterpolator() : TableInterpolator(DecibelTables::gate, 15, -84, 0) {}
std::unique_ptr<ValueInterpolator> GateRangeInterpolator::copy() const { return copyOf(*this); }

FaderCurveInterpolator::FaderCurveInterpolator() : FaderCurveInterpolator(DecibelTables::faderCurve, 5) {}

FaderCurveInterpolator::FaderCurveInterpolator(const Point* points, std::int32_t count)
    : TableInterpolator(points, count, -144, 10) {}

float FaderCurveInterpolator::denormalize(float normalized) const {
    // 0.05 is 1/20, for amplitude decibels: position 0.76 is 0 dB and gives 1, position 0.52 is
    // -10 dB and gives about 0.316.
    return std::pow(10.0f, positionToDecibels(normalized) * 0.05f);
}

float FaderCurveInterpolator::normalize(float amplitude) const {
    // The floor test keeps zero and negative amplitudes away from the logarithm. An amplitude of
    // 0.01 becomes -40 dB and then position 0.16.
    const float decibels = amplitude < kFloorGain ? -144.0f : 20.0f * std::log10(amplitude);
    return decibelsToPosition(decibels);
}

std::unique_ptr<ValueInterpolator> FaderCurveInterpolator::copy() const { return copyOf(*this); }

MeterCurveInterpolator::MeterCurveInterpolator() : FaderCurveInterpolator(DecibelTables::meterCurve, 5) {}
std::unique_ptr<ValueInterpolator> MeterCurveInterpolator::copy() const { return copyOf(*this); }

// ---- registration ------------------------------------------------------------------------------------

namespace {

struct NamedCreator {
    const char* name;
    CurveRegistry::Creator creator;
};

// Three names share their factory with another; the order is the lookup order after the built-in kinds.
constexpr NamedCreator interpolators[] = {
    {"skew", &create<SkewInterpolator>},
    {"exp", &create<ExpInterpolator>},
    {"logx", &create<ExpInterpolator>},
    {"normlog", &create<NormLogInterpolator>},
    {"log", &create<LogInterpolator>},
    {"freq", &create<LogInterpolator>},
    {"ratio", &create<RatioInterpolator>},
    {"bilinear", &create<BilinearInterpolator>},
    {"volume", &create<VolumeInterpolator>},
    {"fader", &create<FaderInterpolator>},
    {"fadergain", &create<SkewInterpolator>},
    {"gaterange", &create<GateRangeInterpolator>},
    {"fadercurve", &create<FaderCurveInterpolator>},
    {"metercurve", &create<MeterCurveInterpolator>},
};

} // namespace

void registerInterpolators() {
    static std::once_flag once;
    // Later calls return without adding; a thread that calls during the first run waits until the
    // names are in place.
    std::call_once(once, [] {
        for (const NamedCreator& entry : interpolators)
            CurveRegistry::instance().add(entry.name, entry.creator);
    });
}

// Test programs run this before their first test through DisplayCurvesStarted.h. A repeated call
// adds no interpolator or fader curve again: the first are guarded by the once flag, the second by
// their names.
void registerDisplayFormatsAndCurves() {
    registerDisplayFormats();
    registerInterpolators();
    registerFaderCurves();
    startValueRegistries();
}

} // namespace tz
