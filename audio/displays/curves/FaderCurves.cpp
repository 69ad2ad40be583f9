// The named fader curves, their marks and gain conversions, and the shared dB interpolators. Table steps
// run in single precision, and so do the power and logarithm of the "fadercurve" mapping that feed them;
// the gain conversions take theirs in double.
#include "audio/displays/curves/FaderCurves.h"

#include "audio/displays/formats/MediaText.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/kernel/Kernel.h"
#include "framework/application/parameters/ParamCurveRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace tz {
namespace {

/** v limited to a..b; not a number gives a. */
double clamp(double v, double a, double b) {
    if (!(v > a)) return a;
    return v > b ? b : v;
}

/** The label of a mark: its dB rounded half away from zero to a whole number. */
void writeLabel(String* label, double decibels) {
    if (!label) return;
    String text;
    text.appendIntValue(static_cast<std::int64_t>(std::round(decibels)));
    *label = text;
}

constexpr double kFloorDecibels = -144;

/** 10^x in double precision as e^(x × ln 10): the same to a double's rounding, at a quarter of pow's
    cost. */
double power10(double x) { return std::exp(x * 2.302585092994046); }

// The fader-curve table walked inline: the steps of TableInterpolator (the same operations in the same
// order, so the same floats) on a table the compiler sees, without a call and a loop over it.

constexpr const TableInterpolator::Point* kCurveTable = DecibelTables::faderCurve;
constexpr float kCurveLow = -144;
constexpr float kCurveHigh = 10;

inline float clampFloat(float v, float a, float b) {
    if (!(v > a)) return a;
    return v > b ? b : v;
}

/** The table's position of a dB value (TableInterpolator::normalize). */
inline float tablePosition(float decibels) {
    const float v = clampFloat(decibels, kCurveLow, kCurveHigh);
    std::int32_t segment = 0;
    for (std::int32_t i = 1; i < 5; ++i)
        segment += kCurveTable[i].value < v ? 1 : 0;
    if (segment >= 4) return 1;
    const TableInterpolator::Point& a = kCurveTable[segment];
    const TableInterpolator::Point& b = kCurveTable[segment + 1];
    return clampFloat(a.position + (v - a.value) / (b.value - a.value) * (b.position - a.position), 0, 1);
}

/** The table's dB at a position (TableInterpolator::denormalize). */
inline float tableDecibels(float position) {
    const float n = clampFloat(position, 0, 1);
    std::int32_t segment = 0;
    for (std::int32_t i = 1; i < 5; ++i)
        segment += kCurveTable[i].position < n ? 1 : 0;
    if (segment >= 4) return kCurveHigh;
    const TableInterpolator::Point& a = kCurveTable[segment];
    const TableInterpolator::Point& b = kCurveTable[segment + 1];
    return clampFloat(a.value + (n - a.position) / (b.position - a.position) * (b.value - a.value), kCurveLow,
                      kCurveHigh);
}

} // namespace

// ---- shared values -----------------------------------------------------------------------------------

const FaderInterpolator& sharedFaderInterpolator() {
    static const FaderInterpolator interpolator;
    return interpolator;
}

const FaderCurveInterpolator& sharedFaderCurveInterpolator() {
    static const FaderCurveInterpolator interpolator;
    return interpolator;
}

const MeterCurveInterpolator& sharedMeterCurve() {
    static const MeterCurveInterpolator interpolator;
    return interpolator;
}

// Made now, so that their construction is over before anyone uses them from elsewhere.
[[maybe_unused]] static const bool sharedInterpolatorsMade =
    (sharedFaderInterpolator(), sharedFaderCurveInterpolator(), sharedMeterCurve(), true);

const float FaderMarks::faderCurve[kFaderCurveCount] = {-72, -48, -36, -24, -12, -6, 0, 6};
const float FaderMarks::fader[kFaderCount] = {-84, -60, -50, -40, -30, -20, -10, -5, 0, 5, 10};

// ---- "fadercurve" ------------------------------------------------------------------------------------

// The position maps through single-precision dB (the table's), so the gain's power and logarithm are taken
// in single precision too: a double one would carry digits the table drops, at twice the cost.

double FaderParamCurve::fromPosition(double position) const {
    const float decibels = tableDecibels(static_cast<float>(position));
    // 10^(dB / 20) = 2^(dB × log2(10) / 20)
    return static_cast<double>(std::exp2(decibels * 0.166096405f)) * invMaxGain;
}

double FaderParamCurve::toPosition(double linear) const {
    const double gain = maxFaderGain * linear;
    // Not a number (like any gain below the floor) reads as the bottom.
    // 20 × log10(gain) = log2(gain) × 20 × log10(2); far above the top (600 dB) is the top, and stays a
    // float.
    const float decibels = gain >= kFloorGain
                               ? std::log2(static_cast<float>(std::min(gain, 1e30))) * 6.02059991f
                               : static_cast<float>(kFloorDecibels);
    return tablePosition(decibels);
}

double FaderParamCurve::movePosition(double from, double to, double position) const {
    const FaderCurveInterpolator& table = sharedFaderCurveInterpolator();
    const float a = table.positionToDecibels(static_cast<float>(from));
    const float b = table.positionToDecibels(static_cast<float>(to));
    const float c = table.positionToDecibels(static_cast<float>(position));
    return table.decibelsToPosition(c + (b - a)); // limited to the table's range there
}

double FaderParamCurve::linearToDisplay(double linear) const {
    const double gain = maxFaderGain * linear;
    double display;
    if (gain < displayKneeGain)
        display = (1.0 - (displayKneeGain - gain) / displayKneeGain) * 0.1;
    else
        display = (20.0 * std::log10(gain) + 48.0) * 0.015517241379310345 + 0.1;
    return clamp(display, 0, 1);
}

double FaderParamCurve::displayToLinear(double position) const {
    double gain;
    if (position < 0.1)
        gain = displayKneeGain - (1.0 - 10.0 * position) * displayKneeGain;
    else
        gain = power10((position - 0.1) * 3.2222222222222223 - 2.4000000000000004);
    return clamp(gain * invMaxGain, 0, 1);
}

double FaderParamCurve::linearToDecibels(double linear) const {
    const double gain = maxFaderGain * linear;
    return gain >= kFloorGain ? 20.0 * std::log10(gain) : kFloorDecibels;
}

double FaderParamCurve::decibelsToLinear(double decibels) const {
    if (decibels < kFloorDecibels) return 0;
    return clamp(power10(decibels * 0.05) * invMaxGain, 0, 1);
}

bool FaderParamCurve::decibelsToText(String& text, double decibels) const {
    text = formatDecibelText(Variant(decibels));
    return true;
}

std::int32_t FaderParamCurve::countTicks(std::int32_t mode) const {
    return mode == kEveryDecibel ? 154 : FaderMarks::kFaderCurveCount;
}

bool FaderParamCurve::getTick(double& position, String* label, std::int32_t mode, std::int32_t index) const {
    if (index < 0 || index >= countTicks(mode)) return false;
    const float decibels =
        mode == kEveryDecibel ? static_cast<float>(index - 144) : FaderMarks::faderCurve[index];
    position = sharedMeterCurve().decibelsToPosition(decibels);
    writeLabel(label, decibels);
    return true;
}

bool FaderParamCurve::isUnityTick(std::int32_t mode, std::int32_t index) const {
    return mode == kEveryDecibel ? index == 144 : index == 6;
}

Object* FaderParamCurve::clone() const {
    try {
        return new FaderParamCurve;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- "fader" and "fadergain" -------------------------------------------------------------------------

bool FaderInterpolatorCurve::initRange(float minimum, float maximum, float mid) {
    const ValueInterpolator* current = getInterpolator();
    if (!current) return true;
    std::unique_ptr<ValueInterpolator> changed = current->copy();
    if (!changed) return false;
    changed->init(minimum, maximum, mid);
    const char* name = changed->getName(); // a constant text: the curve's own copy is replaced
    setInterpolator(std::move(changed), name);
    return true;
}

std::int32_t FaderInterpolatorCurve::countTicks(std::int32_t mode) const {
    return mode == kEveryDecibel ? 94 : FaderMarks::kFaderCount;
}

bool FaderInterpolatorCurve::getTick(double& position, String* label, std::int32_t mode,
                                     std::int32_t index) const {
    if (index < 0 || index >= countTicks(mode)) return false;
    const float decibels = mode == kEveryDecibel ? static_cast<float>(index - 84) : FaderMarks::fader[index];
    position = sharedFaderInterpolator().normalize(decibels);
    writeLabel(label, decibels);
    return true;
}

bool FaderInterpolatorCurve::isUnityTick(std::int32_t mode, std::int32_t index) const {
    return mode == kEveryDecibel ? index == 84 : index == 8;
}

Object* FaderInterpolatorCurve::clone() const {
    try {
        const ValueInterpolator* interpolator = getInterpolator();
        if (!interpolator) return new InterpolatorCurve;
        std::unique_ptr<ValueInterpolator> own = interpolator->copy();
        if (!own) return nullptr;
        return new InterpolatorCurve(std::move(own), getName());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// ---- creators and the start-up hook ------------------------------------------------------------------

IParamCurve* createFaderParamCurve() {
    try {
        return new FaderParamCurve;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

/** The curve first, then its interpolator: without memory for the interpolator the curve has none. */
template <class Kind>
IParamCurve* createInterpolatorCurve(const char* name) {
    FaderInterpolatorCurve* curve = nullptr;
    try {
        curve = new FaderInterpolatorCurve;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    std::unique_ptr<ValueInterpolator> interpolator(new (std::nothrow) Kind);
    if (interpolator) {
        interpolator->setName(name);
        curve->setInterpolator(std::move(interpolator), name);
    }
    return curve;
}

} // namespace

IParamCurve* createFaderCurve() { return createInterpolatorCurve<FaderInterpolator>("fader"); }
IParamCurve* createFaderGainCurve() { return createInterpolatorCurve<SkewInterpolator>("fadergain"); }

bool registerFaderCurves() {
    ParamCurveRegistry& registry = ParamCurveRegistry::instance();
    const struct {
        const char* name;
        ParamCurveRegistry::Creator creator;
    } curves[] = {{"fadercurve", &createFaderParamCurve},
                  {"fader", &createFaderCurve},
                  {"fadergain", &createFaderGainCurve}};
    for (const auto& curve : curves) {
        bool held = false;
        for (std::int32_t i = 0; i < registry.count() && !held; ++i)
            held = std::strcmp(registry.getName(i), curve.name) == 0;
        if (!held) registry.registerCurve(curve.name, curve.creator);
    }
    return true;
}

KERNEL_INIT_HOOK(registerFaderCurves, kFaderCurveHookName, kFaderCurveHookPriority);

} // namespace tz
