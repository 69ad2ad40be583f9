// ScrollParam: the page size, its step and the scroll face.
#include "framework/application/parameters/ScrollParam.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace tz {

// Keeps an integer scroll position with a page size, the visible fraction of the content, and
// derives step, page count and current page from them. increment() and decrement() go through
// getStep() and setValue(), while setRange() and setPageSize() store the new state before they
// signal, so listeners read current numbers.
DEFINE_CLASS(ScrollParam, IntParam, "ScrollParam");
CLASS_INITIALIZER(ScrollParam) = ClassDescription::Initializer(ScrollParam::typeInfo)
                                     .classNamespace("Zorv")
                                     .classID(ScrollParam::kClassID)
                                     .registerClass();

ScrollParam::ScrollParam(const MutableCString& name) : Implements(name) {}

Object* ScrollParam::clone() const { return new ScrollParam(*this); }

std::int32_t ScrollParam::getStep() const {
    // The subtraction runs in 64 bits because a full 32-bit range would overflow. A range of 1200
    // with page size 0.25 gives a step of 25.
    const float range = static_cast<float>(static_cast<std::int64_t>(getIntMax()) - getIntMin());
    const float step = std::trunc(range * pageSize * 0.083333336f);
    if (!(step >= 1.0f)) return 1; // also a step that is no number
    return step < 2147483648.0f ? static_cast<std::int32_t>(step) : std::numeric_limits<std::int32_t>::max();
}

void ScrollParam::increment() {
    setValue(Variant(static_cast<std::int64_t>(getIntValue()) + getStep()), true);
}
void ScrollParam::decrement() {
    setValue(Variant(static_cast<std::int64_t>(getIntValue()) - getStep()), true);
}

bool ScrollParam::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "numPages") == 0) {
        value.setDouble(pageSize == 0.0f ? 1.0 : static_cast<double>(std::round(1.0f / pageSize)));
        return true;
    }
    if (name && std::strcmp(name, "currentPage") == 0) {
        if (pageSize == 0.0f) {
            value.setInt(0);
        } else {
            const float page = std::trunc(getNormalized() / pageSize);
            // Casting a float that is not finite or does not fit is undefined, so such a page
            // becomes 0. Normalized 0.5 with page size 0.25 gives page 2.
            value.setInt(
                std::isfinite(page) && std::fabs(page) < 2147483648.0f ? static_cast<std::int32_t>(page) : 0);
        }
        return true;
    }
    return IntParam::getProperty(value, name);
}

void ScrollParam::setPageSize(float size) {
    if (size == pageSize) return;
    const bool silent = pageSize > 1.0f && size > 1.0f;
    pageSize = size;
    if (!silent) signalChanged();
}

void ScrollParam::setRange(std::int32_t maximum, float size) {
    const bool maximumChanged = maximum != getIntMax();
    if (!maximumChanged && size == pageSize) return;
    // Must be computed before pageSize is overwritten. Going from 0.5 to 0.25 under the same
    // maximum is stored without a signal, unlike in setPageSize().
    const bool crossed = (pageSize > 1.0f) != (size > 1.0f);
    storeMinimum(0);
    storeMaximum(maximum);
    pageSize = size;
    if (getIntValue() > maximum) storeValue(maximum);
    if (maximumChanged || crossed) signalChanged();
}

} // namespace tz
