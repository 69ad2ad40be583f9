// IntParam: integer value rules — truncation, bounding, unclamped normalizing, single-precision
// denormalizing.
#include "framework/application/parameters/IntParam.h"

#include "foundation/objects/core/String.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace tz {

namespace {

/** A number read as an integer (doubles truncated toward zero, other kinds 0), held to 32 bits. */
std::int32_t integerOf(const Variant& value) {
    // Read in 64 bits first so that a large number is held at the limit instead of wrapping:
    // 3000000000 becomes 2147483647.
    std::int64_t n = value.isNumeric() ? value.asInt64() : 0;
    if (n > std::numeric_limits<std::int32_t>::max()) n = std::numeric_limits<std::int32_t>::max();
    if (n < std::numeric_limits<std::int32_t>::min()) n = std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(n);
}

} // namespace

DEFINE_CLASS(IntParam, Parameter, "IntParam");
CLASS_INITIALIZER(IntParam) = ClassDescription::Initializer(IntParam::typeInfo)
                                  .classNamespace("Zorv")
                                  .classID(IntParam::kClassID)
                                  .registerClass();

IntParam::IntParam(const MutableCString& name) : Parameter(name) {}

Object* IntParam::clone() const { return new IntParam(*this); }

void IntParam::storeMinimum(std::int32_t minimum) {
    // The three numbers are stored together, so the whole range is read, one field changed and the
    // whole written back; the maximum and the default survive.
    ParamRange range = getDecoratedRange();
    range.low = minimum;
    setDecoratedRange(range);
}

void IntParam::storeMaximum(std::int32_t maximum) {
    ParamRange range = getDecoratedRange();
    range.high = maximum;
    setDecoratedRange(range);
}

std::int32_t IntParam::bound(std::int32_t number) const {
    const std::int32_t maximum = getIntMax();
    const std::int32_t minimum = getIntMin();
    // The order matters when the limits cross: with minimum 10 and maximum 5, the number 7 first
    // becomes 5 and then 10.
    if (number > maximum) number = maximum;
    if (number < minimum) number = minimum;
    return number;
}

Variant IntParam::boundValue(const Variant& number) const { return Variant(bound(integerOf(number))); }

void IntParam::setValue(const Variant& number, bool update) {
    clearZadavuState();
    const std::int32_t next = bound(integerOf(number));
    // Compared after bounding: with maximum 100 and value 100, setting 150 is no change and goes
    // to keepValue.
    if (next == value) {
        keepValue(update);
        return;
    }
    // The store is passed in as a function, so changeValue decides at which point of its work the
    // value changes.
    changeValue(update, [&] { value = next; });
}

void IntParam::setIntValue(std::int32_t number, bool update) { setValue(Variant(number), update); }

void IntParam::setMin(const Variant& number) {
    const std::int32_t next = integerOf(number);
    if (next == getIntMin()) return;
    // Must precede setValue, which bounds against the stored minimum. With value 3 and a new
    // minimum of 5, setValue(3) then gives 5.
    storeMinimum(next);
    if (value < next)
        setValue(Variant(value), false);
    else
        signalChanged();
}

void IntParam::setMax(const Variant& number) {
    const std::int32_t next = integerOf(number);
    if (next == getIntMax()) return;
    storeMaximum(next);
    // The new maximum itself is set as the value; bound still applies, so a minimum above it wins.
    if (next < value)
        setValue(Variant(next), false);
    else
        signalChanged();
}

void IntParam::setDefault(const Variant& number) {
    ParamRange range = getDecoratedRange();
    range.preset = integerOf(number);
    setDecoratedRange(range);
}

std::int32_t IntParam::getPrecision() const {
    const std::int32_t minimum = getIntMin();
    const std::int32_t maximum = getIntMax();
    // Taken in 64 bits because the distance between two 32-bit limits may not fit in 32: from
    // -2147483648 to 2147483647 it is 4294967295, which is then held to 2147483647.
    const std::int64_t range = static_cast<std::int64_t>(maximum) - minimum;
    if (range < 1) return 1;
    return range > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                            : static_cast<std::int32_t>(range);
}

void IntParam::increment() { stepInteger(1); }
void IntParam::decrement() { stepInteger(-1); }

float IntParam::normalize(const Variant& number) const {
    const std::int32_t minimum = getIntMin();
    const std::int32_t maximum = getIntMax();
    // Keeps the division below from dividing by 0. Crossed limits are not caught here and give a
    // negative range.
    if (minimum == maximum) return 0.0f;
    // The number is not bounded first, so the result may leave 0 to 1: in a range of 0 to 100, 150
    // gives 1.5.
    const std::int64_t offset = static_cast<std::int64_t>(integerOf(number)) - minimum;
    const std::int64_t range = static_cast<std::int64_t>(maximum) - minimum;
    return static_cast<float>(offset) / static_cast<float>(range);
}

Variant IntParam::denormalize(float x) const {
    const std::int32_t minimum = getIntMin();
    const std::int32_t maximum = getIntMax();
    const float range = static_cast<float>(static_cast<std::int64_t>(maximum) - minimum);
    // Adding a half before truncating rounds to the nearest step: with a range of 10 and x = 0.26,
    // 2.6 + 0.5 = 3.1 gives 3.
    const float steps = std::trunc(range * x + 0.5f);
    // Out-of-range positions give values beyond the range; keep them representable.
    std::int64_t result = minimum;
    // For an infinite or NaN position the result stays the minimum.
    if (std::isfinite(steps)) {
        // Converting a double beyond the 64-bit range is undefined, so the steps are held first.
        // 4294967296 is wide enough to carry any minimum past either 32-bit limit, so this hold
        // never changes what the two lines below produce.
        const double held = std::fmax(std::fmin(static_cast<double>(steps), 4294967296.0), -4294967296.0);
        result += static_cast<std::int64_t>(held);
    }
    if (result > std::numeric_limits<std::int32_t>::max()) result = std::numeric_limits<std::int32_t>::max();
    if (result < std::numeric_limits<std::int32_t>::min()) result = std::numeric_limits<std::int32_t>::min();
    return Variant(static_cast<std::int32_t>(result));
}

void IntParam::toString(String& out, const Variant& number) const {
    out.clear();
    // Without a formatter's text, the number prints itself.
    if (!toStringWithFormatter(out, number)) number.toString(out);
}

void IntParam::fromString(const String& text, bool update) {
    if (fromStringWithFormatter(text, update)) return;
    std::int64_t number = 0;
    // Text that is not a number leaves the value as it is. A number that is one goes through
    // setValue and is bounded there.
    if (text.getIntValue(number)) setValue(Variant(number), update);
}

} // namespace tz
