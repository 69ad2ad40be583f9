#include "foundation/storage/values/ValueCurve.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tz {
namespace {

/** v limited to a..b; not a number gives a. */
float clamp(float v, float a, float b) {
    if (!(v > a)) return a;
    return v > b ? b : v;
}

template <class T>
std::unique_ptr<ValueInterpolator> create() {
    return std::make_unique<T>();
}

} // namespace

void ValueInterpolator::init(float minimum, float maximum, float mid) {
    this->minimum = minimum;
    this->maximum = maximum;
    this->mid = mid;
}

// ---- linear and reversed -----------------------------------------------------------------------------

float LinearInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return minimum + clamp(normalized, 0, 1) * range;
}

float LinearInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return (clamp(plain, minimum, maximum) - minimum) / range;
}

float ReverseLinearInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return maximum - clamp(normalized, 0, 1) * range;
}

float ReverseLinearInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return (maximum - clamp(plain, minimum, maximum)) / range;
}

// ---- zoom --------------------------------------------------------------------------------------------

void ZoomInterpolator::init(float minimum, float maximum, float mid) {
    ValueInterpolator::init(minimum, maximum, mid);
    inverse = mid != 0 ? 1.0f / mid : std::numeric_limits<float>::infinity();
}

float ZoomInterpolator::denormalize(float normalized) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return minimum + std::pow(clamp(normalized, 0, 1), inverse) * range;
}

float ZoomInterpolator::normalize(float plain) const {
    const float range = maximum - minimum;
    if (!(range > 0)) return 0;
    return std::pow((clamp(plain, minimum, maximum) - minimum) / range, mid);
}

// ---- table -------------------------------------------------------------------------------------------

TableInterpolator::TableInterpolator(const Point* points, std::int32_t count, float minimum, float maximum)
    : points(points), count(points ? count : 0) {
    ValueInterpolator::init(minimum, maximum, 1);
}

void TableInterpolator::init(float, float, float) {}

float TableInterpolator::denormalize(float normalized) const {
    if (!(maximum - minimum > 0)) return 0;
    const float n = clamp(normalized, 0, 1);
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        const Point& a = points[i];
        const Point& b = points[i + 1];
        if (n <= b.position) {
            const float width = b.position - a.position;
            if (!(width > 0)) return a.value;
            return a.value + (n - a.position) / width * (b.value - a.value);
        }
    }
    return maximum;
}

float TableInterpolator::normalize(float plain) const {
    if (!(maximum - minimum > 0)) return 0;
    const float v = clamp(plain, minimum, maximum);
    for (std::int32_t i = 0; i + 1 < count; ++i) {
        const Point& a = points[i];
        const Point& b = points[i + 1];
        if (v <= b.value) {
            const float height = b.value - a.value;
            if (!(height > 0)) return a.position;
            return a.position + (v - a.value) / height * (b.position - a.position);
        }
    }
    return 1;
}

// ---- CurveRegistry -----------------------------------------------------------------------------------

CurveRegistry& CurveRegistry::instance() {
    static CurveRegistry registry;
    return registry;
}

CurveRegistry::CurveRegistry() {
    entries.push_back({"linear", &create<LinearInterpolator>});
    entries.push_back({"linrev", &create<ReverseLinearInterpolator>});
    entries.push_back({"zoom", &create<ZoomInterpolator>});
}

void CurveRegistry::add(const char* name, Creator creator) {
    if (!name || !creator) return;
    std::lock_guard<std::mutex> guard(lock);
    entries.push_back({name, creator});
}

CurveRegistry::Creator CurveRegistry::find(const char* name) const {
    std::lock_guard<std::mutex> guard(lock);
    for (const Entry& entry : entries)
        if (std::strcmp(entry.name, name ? name : "") == 0) return entry.creator;
    return nullptr;
}

std::unique_ptr<ValueInterpolator> CurveRegistry::createInterpolator(const char* name) const {
    const Creator creator = find(name);
    return creator ? creator() : nullptr;
}

std::int32_t CurveRegistry::count() const {
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<std::int32_t>(entries.size());
}

const char* CurveRegistry::getName(std::int32_t index) const {
    std::lock_guard<std::mutex> guard(lock);
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size())) return nullptr;
    return entries[static_cast<std::size_t>(index)].name;
}

} // namespace tz
