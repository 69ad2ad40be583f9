// MeterCurve: single-precision arithmetic on the model's range and the five-point meter table; no
// allocation on any answer.
#include "audio/displays/meters/MeterCurve.h"

#include "audio/displays/curves/FaderCurves.h"
#include "audio/displays/meters/MeterDisplayModel.h"
#include "foundation/objects/core/String.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace tz {
namespace {

const TableInterpolator::Point* const kTable = DecibelTables::meterCurve;
// The table loops read points i and i + 1 up to index 4, so this must not exceed the number of
// points in the table.
constexpr std::int32_t kTableCount = 5;

// The lists must stay in ascending order, because countTicks and getTick stop at the first value
// above the range.
constexpr float kFine[] = {-60, -48, -36, -24, -12, -9, -6, -3, 0, 3, 6, 9, 12, 15, 18, 21, 24};
constexpr float kCoarse[] = {-60, -48, -36, -24, -12, 0, 12, 24};
constexpr float kExtended[] = {-72, -48, -36, -24, -12, -6, 0, 6, 10};

float clamp01(float x) { return !(x > 0.0f) ? 0.0f : x > 1.0f ? 1.0f : x; } // not a number reads 0

/** Halves away from zero, held to the 32-bit range (not a number reads 0). */
std::int32_t nearest(float value) {
    if (!(value == value)) return 0;
    const float r = std::round(value);
    // 2147483520 is the largest float below 2^31; casting anything larger to a 32-bit integer
    // would be undefined.
    if (r >= 2147483520.0f) return 2147483520;
    if (r <= -2147483520.0f) return -2147483520;
    return static_cast<std::int32_t>(r);
}

float tableLower() { return sharedMeterCurve().getMinimum(); }
float tableUpper() { return sharedMeterCurve().getMaximum(); }

} // namespace

MeterCurve::MeterCurve(const MeterDisplayModel* model) : model(model) {
    if (model) kept = shape();
}

// While a model is set its range and flags are read afresh on each call, so changes to it take
// effect at once; afterwards the kept copy answers.
MeterCurve::Shape MeterCurve::shape() const {
    if (!model) return kept;
    return {model->getFlags(), model->getMinimum(), model->getMaximum(), model->getRange(),
            model->getInverseRange()};
}

void MeterCurve::detach() {
    // The copy must be taken before the pointer is cleared, since shape returns the old kept
    // values once there is no model.
    kept = shape();
    model = nullptr;
}

void MeterCurve::setInterpolator(std::unique_ptr<ValueInterpolator> value) {
    static std::atomic<std::uint32_t> lastIdentity{0};
    interpolator = std::move(value);
    // Each installed interpolator gets a new number from a counter shared by all curves, so a
    // replacement can be told from its predecessor; 0 means there is none.
    interpolatorIdentity = interpolator ? ++lastIdentity : 0;
}

// The copy takes its range and flags from the new owner, and only the interpolator and custom
// ticks from this curve. The interpolator is duplicated, so the two curves do not share one.
ObjectRef<MeterCurve> MeterCurve::copyFor(const MeterDisplayModel* owner) const {
    auto copy = makeRef<MeterCurve>(owner);
    if (interpolator) copy->setInterpolator(interpolator->copy());
    copy->customTicks = customTicks;
    return copy;
}

// Interpolates linearly between neighbouring table points: a value halfway in decibels between two
// points lands halfway between their positions. Input outside the table is held to its ends.
float MeterCurve::tablePosition(float decibels) {
    const float lower = tableLower(), upper = tableUpper();
    if (!(upper - lower > 0.0f)) return 0.0f;
    if (!(decibels >= lower)) decibels = lower; // not a number reads as the bottom
    if (decibels > upper) decibels = upper;
    for (std::int32_t i = 0; i + 1 < kTableCount; ++i) {
        const auto& a = kTable[i];
        const auto& b = kTable[i + 1];
        // The first segment whose upper end reaches the value is the right one only because the
        // points ascend.
        if (b.value >= decibels)
            return a.position + (decibels - a.value) / (b.value - a.value) * (b.position - a.position);
    }
    return 1.0f;
}

// The inverse of tablePosition, walking the same segments by position instead of decibels.
float MeterCurve::tableDecibels(float position) {
    const float lower = tableLower(), upper = tableUpper();
    if (!(upper - lower > 0.0f)) return 0.0f;
    const float p = clamp01(position);
    for (std::int32_t i = 0; i + 1 < kTableCount; ++i) {
        const auto& a = kTable[i];
        const auto& b = kTable[i + 1];
        if (b.position >= p)
            return a.value + (p - a.position) / (b.position - a.position) * (b.value - a.value);
    }
    return upper;
}

// The input is a fraction of the model's range: with -60 to 0, 0.5 means -30 dB, which the table
// or interpolator then places. With neither, the fraction comes back unchanged and is not clamped.
double MeterCurve::toPosition(double linear) const {
    const Shape s = shape();
    const auto n = static_cast<float>(linear);
    if (s.flags & MeterDisplayModel::kExtendedScale) return tablePosition(s.minimum + clamp01(n) * s.range);
    if (interpolator) return interpolator->normalize(s.minimum + clamp01(n) * s.range);
    return n;
}

double MeterCurve::fromPosition(double position) const {
    const Shape s = shape();
    const auto x = static_cast<float>(position);
    float decibels;
    if (s.flags & MeterDisplayModel::kExtendedScale) {
        decibels = tableDecibels(x);
    } else if (interpolator) {
        decibels = interpolator->denormalize(x);
    } else {
        return x;
    }
    // Turns decibels back into a fraction of the model's range: with -60 to 0, -15 gives 45 / 60 =
    // 0.75. The clamp matters because the table may reach beyond that range.
    return clamp01((decibels - s.minimum) * s.inverseRange);
}

// Custom ticks replace the built-in lists in both modes, and the extended list serves both as
// well. The span can point into customTicks, so it must not be held across a change to them.
std::span<const float> MeterCurve::candidates(const Shape& s, std::int32_t mode) const {
    if (mode != 2 && mode != 3) return {};
    if (!customTicks.empty()) return customTicks;
    if (s.flags & MeterDisplayModel::kExtendedScale) return kExtended;
    if (mode == 2) return kFine;
    return kCoarse;
}

float MeterCurve::positionOf(const Shape& s, float decibels) const {
    // The extended scale looks decibels up directly, without first reducing them to a fraction of
    // the range.
    if (s.flags & MeterDisplayModel::kExtendedScale) return tablePosition(decibels);
    return static_cast<float>(toPosition(clamp01((decibels - s.minimum) * s.inverseRange)));
}

std::int32_t MeterCurve::countTicks(std::int32_t mode) const {
    const Shape s = shape();
    if (mode == kEveryDecibel) {
        // In 64 bits: the ends of a range of some billion decibels lie more than 2^31 apart.
        const std::int64_t count = std::int64_t{nearest(s.maximum)} - nearest(s.minimum);
        return static_cast<std::int32_t>(
            std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max()));
    }
    const std::span<const float> values = candidates(s, mode);
    std::int32_t count = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        if (v < s.minimum) continue;
        if (v <= s.maximum) {
            ++count;
            continue;
        }
        // The range's top gets a mark of its own when the flag is set and the last candidate did
        // not already sit there. With the fine list, -60 to 5 holds ten candidates up to 3, and
        // the mark at 5 makes eleven.
        if ((s.flags & MeterDisplayModel::kMaxTick) && (i == 0 || values[i - 1] != s.maximum)) ++count;
        break;
    }
    return count;
}

// Walks the candidates by the same rules as countTicks, so the two must change together. The
// position and label are written only when the answer is true.
bool MeterCurve::getTick(double& position, String* label, std::int32_t mode, std::int32_t index) const {
    const Shape s = shape();
    float value = 0.0f;
    if (mode == kEveryDecibel) {
        // Any index names a whole decibel; one outside the range sits at the nearer end of the scale.
        value = static_cast<float>(std::int64_t{nearest(s.minimum)} + index);
    } else {
        const std::span<const float> values = candidates(s, mode);
        if (values.empty() || index < 0) return false;
        bool found = false;
        std::int32_t counted = 0;
        for (std::size_t i = 0; i < values.size() && !found; ++i) {
            const float v = values[i];
            if (v < s.minimum) continue;
            if (v <= s.maximum) {
                // The index counts only candidates inside the range: with the fine list and a
                // minimum of -30, index 0 is -24.
                if (counted++ == index) {
                    value = v;
                    found = true;
                }
                continue;
            }
            if ((s.flags & MeterDisplayModel::kMaxTick) && (i == 0 || values[i - 1] != s.maximum) &&
                counted == index) {
                value = s.maximum;
                found = true;
                break;
            }
            return false;
        }
        if (!found) value = values.back(); // past the list: the last candidate
    }
    position = positionOf(s, value);
    if (label) {
        // Labels show whole decibels with halves rounded away from zero, so a mark at -4.5 reads
        // -5, while its position keeps the exact value.
        std::string text = std::to_string(nearest(value));
        *label = String(text.c_str());
    }
    return true;
}

bool MeterCurve::isUnityTick(std::int32_t mode, std::int32_t index) const {
    const Shape s = shape();
    if (index < 0) return false;
    // From a minimum of -60, index 60 is the 0 dB mark. Checking the count first keeps the
    // addition within 32 bits.
    if (mode == kEveryDecibel) return index < countTicks(mode) && nearest(s.minimum) + index == 0;
    const std::span<const float> values = candidates(s, mode);
    return static_cast<std::size_t>(index) < values.size() && values[static_cast<std::size_t>(index)] == 0.0f;
}

} // namespace tz
