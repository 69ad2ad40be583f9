/*
 * Converts between plain and normalized values, and makes such converters by name. A curve takes
 * its range and shape from init, or from its constructor when it is a table; both directions then
 * work from that stored state, and the kinds with a range clamp arguments and results to their
 * limits. The registry pairs names with functions that make default curves, so the caller still
 * has to call init on what it gets. Its list is guarded by one lock, while the curves have none of
 * their own.
 */
#include "foundation/storage/values/ValueCurve.h"

#include "foundation/storage/values/ValueRegistries.h"
#include "platform/base/ThreadAnnotations.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace tz {
namespace {

/** v limited to a..b; not a number gives a. */
float clamp(float v, float a, float b) {
    // Written as a negation because every comparison with not a number is false: v > a fails and a
    // is returned, where v <= a would let it through.
    if (!(v > a)) return a;
    return v > b ? b : v;
}

template <class T>
std::unique_ptr<ValueInterpolator> create() {
    return std::unique_ptr<ValueInterpolator>(new (std::nothrow) T);
}

template <class T>
std::unique_ptr<ValueInterpolator> copyOf(const T& source) {
    // T has to be the object's own class: each kind overrides copy for this, as an inherited one
    // would make a curve of the base kind and lose the fields added below it.
    return std::unique_ptr<ValueInterpolator>(new (std::nothrow) T(source));
}

} // namespace

void ValueInterpolator::init(float minimum, float maximum, float mid) {
    this->minimum = minimum;
    this->maximum = maximum;
    this->mid = mid;
}

float ValueInterpolator::denormalize(float normalized) const { return normalized; }
float ValueInterpolator::normalize(float plain) const { return plain; }
std::unique_ptr<ValueInterpolator> ValueInterpolator::copy() const { return copyOf(*this); }
std::unique_ptr<ValueInterpolator> LinearInterpolator::copy() const { return copyOf(*this); }
std::unique_ptr<ValueInterpolator> ReverseLinearInterpolator::copy() const { return copyOf(*this); }
std::unique_ptr<ValueInterpolator> ZoomInterpolator::copy() const { return copyOf(*this); }
std::unique_ptr<ValueInterpolator> TableInterpolator::copy() const { return copyOf(*this); }

// ---- linear and reversed -----------------------------------------------------------------------------

float LinearInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    // The negation also catches a range that is not a number, besides empty and reversed ones.
    if (!(range > 0)) return 0;
    // An infinite range would give no number at its ends; limited, every answer is one.
    return clamp(minimum + clamp(normalized, 0, 1) * range, minimum, maximum);
}

float LinearInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    // For 20 to 40, a plain 25 gives 5 / 20 = 0.25. The inner clamp brings outside values to the
    // nearest end first.
    return clamp((clamp(plain, minimum, maximum) - minimum) / range, 0, 1);
}

float ReverseLinearInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    // The mirror of the linear curve: for 20 to 40, 0.25 gives 40 - 5 = 35.
    return clamp(maximum - clamp(normalized, 0, 1) * range, minimum, maximum);
}

float ReverseLinearInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return clamp((maximum - clamp(plain, minimum, maximum)) / range, 0, 1);
}

// ---- zoom --------------------------------------------------------------------------------------------

void ZoomInterpolator::init(float minimum, float maximum, float mid) {
    ValueInterpolator::init(minimum, maximum, mid);
    // Kept so that denormalize need not divide each time; it must change together with mid, or the
    // two directions stop being inverses. With mid 0.5 over 0 to 100 it is 2: position 0.5 gives
    // 0.25 × 100 = 25, and normalize takes 25 back to the square root of 0.25, 0.5. A mid of 0
    // gives infinity, which sends every position below 1 to the minimum.
    inverse = mid != 0 ? 1.0f / mid : std::numeric_limits<float>::infinity();
}

float ZoomInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    // A factor of 0 or below would reach infinity at one end: keep such curves inside the range.
    return clamp(minimum + std::pow(clamp(normalized, 0, 1), inverse) * range, minimum, maximum);
}

float ZoomInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return clamp(std::pow((clamp(plain, minimum, maximum) - minimum) / range, mid), 0, 1);
}

// ---- table -------------------------------------------------------------------------------------------

TableInterpolator::TableInterpolator(const Point* points, std::int32_t count, float minimum, float maximum)
    : points(points), count(points ? count : 0) {
    // The base version is named explicitly: the class's own init does nothing, so a plain call
    // would leave the range at 0 to 1.
    ValueInterpolator::init(minimum, maximum, 1);
}

void TableInterpolator::init(float, float, float) {}

void TableInterpolator::setTable(const Point* newPoints, std::int32_t newCount) {
    points = newPoints;
    // A null table counts as empty, so both directions return at their segment test before reading
    // a point.
    count = newPoints ? newCount : 0;
}

// The segment is found by counting the points below the argument rather than by stopping at the first
// one above it: the same segment in an ascending table, without a branch that a moving value mispredicts.

float TableInterpolator::denormalize(float normalized) const {
    if (!(maximum - minimum > 0)) return 0;
    const float n = clamp(normalized, 0, 1);
    std::int32_t segment = 0;
    // Point 0 is not counted, so an argument below it still uses segment 0. With positions 0, 0.5,
    // 1 and values 0, 10, 100, n = 0.7 counts one point and lands in segment 1: 10 + 0.2 / 0.5 ×
    // 90 = 46. An n of exactly 0.5 belongs to the segment that ends there.
    for (std::int32_t i = 1; i < count; ++i)
        segment += points[i].position < n ? 1 : 0;
    if (segment >= count - 1) return maximum;
    const Point& a = points[segment];
    const Point& b = points[segment + 1];
    const float width = b.position - a.position;
    // Avoids dividing by zero. In an ascending table just segment 0 can get here, since a later
    // one starts below n and ends at or above it.
    if (!(width > 0)) return clamp(a.value, minimum, maximum);
    return clamp(a.value + (n - a.position) / width * (b.value - a.value), minimum, maximum);
}

float TableInterpolator::normalize(float plain) const {
    if (!(maximum - minimum > 0)) return 0;
    const float v = clamp(plain, minimum, maximum);
    std::int32_t segment = 0;
    // The same search over the values, which is why they have to ascend as well as the positions.
    for (std::int32_t i = 1; i < count; ++i)
        segment += points[i].value < v ? 1 : 0;
    if (segment >= count - 1) return 1;
    const Point& a = points[segment];
    const Point& b = points[segment + 1];
    const float height = b.value - a.value;
    // A range that reaches below the table would lead before its first position.
    if (!(height > 0)) return clamp(a.position, 0, 1);
    return clamp(a.position + (v - a.value) / height * (b.position - a.position), 0, 1);
}

// ---- CurveRegistry -----------------------------------------------------------------------------------

CurveRegistry& CurveRegistry::instance() {
    // The flag is set inside the initializer, which C++ runs once even when threads race here, so
    // no caller sees the registry without it. Registries made directly keep it false and skip the
    // start-up check.
    static CurveRegistry& registry = []() -> CurveRegistry& {
        static CurveRegistry made;
        made.processWide = true;
        return made;
    }();
    return registry;
}

CurveRegistry::CurveRegistry() {
    entries.push_back({"linear", &create<LinearInterpolator>});
    entries.push_back({"linrev", &create<ReverseLinearInterpolator>});
    entries.push_back({"zoom", &create<ZoomInterpolator>});
}

void CurveRegistry::add(const char* name, Creator creator) {
    if (!name || !creator) return;
    MutexLock guard(lock);
    // Duplicates are kept, but lookups stop at the first match: a second "zoom" raises the count
    // and never replaces the built-in one.
    entries.push_back({name, creator});
}

CurveRegistry::Creator CurveRegistry::find(const char* name) const {
    if (processWide) checkValueRegistriesStarted("CurveRegistry");
    MutexLock guard(lock);
    // A null name is looked up as the empty text, as strcmp may not be given null.
    for (const Entry& entry : entries)
        if (std::strcmp(entry.name, name ? name : "") == 0) return entry.creator;
    return nullptr;
}

std::unique_ptr<ValueInterpolator> CurveRegistry::createInterpolator(const char* name) const {
    if (processWide) checkValueRegistriesStarted("CurveRegistry");
    const char* registeredName = nullptr;
    Creator creator = nullptr;
    {
        MutexLock guard(lock);
        for (const Entry& entry : entries)
            if (std::strcmp(entry.name, name ? name : "") == 0) {
                registeredName = entry.name;
                creator = entry.creator;
                break;
            }
    }
    // Called after the lock is released, so a creator may itself use the registry and a slow one
    // holds up no other thread.
    std::unique_ptr<ValueInterpolator> made = creator ? creator() : nullptr;
    if (made) made->setName(registeredName); // the registry's text lives as long as the program
    return made;
}

std::int32_t CurveRegistry::count() const {
    MutexLock guard(lock);
    return static_cast<std::int32_t>(entries.size());
}

const char* CurveRegistry::getName(std::int32_t index) const {
    // Entries are only ever appended, so an index below an earlier count stays valid and keeps its
    // name. Neither this nor count checks the start-up.
    MutexLock guard(lock);
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size())) return nullptr;
    return entries[static_cast<std::size_t>(index)].name;
}

} // namespace tz
