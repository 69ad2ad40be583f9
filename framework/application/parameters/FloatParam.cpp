// FloatParam: double value rules and stepping on the grid of control positions.
#include "framework/application/parameters/FloatParam.h"

#include "foundation/objects/core/String.h"
#include "framework/application/parameters/ParamCurve.h"

#include <cmath>
#include <typeinfo>

namespace tz {

// Applies the rules of a double held within a range, and maps it to positions and text. The
// limits, the default and the precision live in the decorated range and word, which setters read,
// alter and write back whole. Limits are stored before the value is bounded again, as bounding
// reads them. increment and decrement move in control positions and come back through
// setNormalized, whose route depends on the object's exact type.
DEFINE_CLASS(FloatParam, Parameter, "FloatParam");
CLASS_INITIALIZER(FloatParam) = ClassDescription::Initializer(FloatParam::typeInfo)
                                    .classNamespace("Zorv")
                                    .classID(FloatParam::kClassID)
                                    .registerClass();

FloatParam::FloatParam(const MutableCString& name) : Parameter(name) {}

Object* FloatParam::clone() const { return new FloatParam(*this); }

Variant FloatParam::boundValue(const Variant& number) const { return Variant(bound(number.asDouble())); }

void FloatParam::setValue(const Variant& number, bool update) { assignDouble(number.asDouble(), update); }

void FloatParam::setDoubleValue(double number, bool update) { setValue(Variant(number), update); }

// The comparison comes after bounding, so a number outside the range that lands on the stored
// value counts as unchanged and answers false. Otherwise the store is handed to changeValue as a
// function.
bool FloatParam::changeDouble(double number) {
    clearZadavuState();
    const double next = bound(number);
    if (next == value) {
        keepValue(false);
        return false;
    }
    changeValue(false, [&] { value = next; });
    return true;
}

// The new limit is written first so that setValue bounds against it: in 0..10 with value 2, a
// minimum of 5 lifts the value to 5. A value that already fits is left alone and only the change
// is signalled.
void FloatParam::setMin(const Variant& number) {
    const double next = number.asDouble();
    if (next == getDoubleMin()) return;
    ParamRange range = getDecoratedRange();
    range.low = next;
    setDecoratedRange(range);
    if (value < next)
        setValue(Variant(value), false);
    else
        signalChanged();
}

void FloatParam::setMax(const Variant& number) {
    const double next = number.asDouble();
    if (next == getDoubleMax()) return;
    ParamRange range = getDecoratedRange();
    range.high = next;
    setDecoratedRange(range);
    if (next < value)
        setValue(Variant(next), false);
    else
        signalChanged();
}

// With a controller or kept signals, both setters run so that each step is announced. Otherwise
// the same steps are worked out on a copy and written once.
void FloatParam::setRange(double min, double max) {
    if (getController() || hasSignalsKept()) {
        setMin(Variant(min));
        setMax(Variant(max));
        return;
    }
    // setMin's and setMax's rules on a copy of the range; their announcements reach nobody.
    ParamRange range = getDecoratedRange();
    double next = value;
    bool bounded = false;
    const auto boundBy = [&](double number) {
        if (std::isnan(number)) return range.low;
        if (number > range.high) number = range.high;
        // The lower limit is tested last and wins while the limits are crossed. Going from 0..1
        // with value 0.5 to 2..4, the minimum step sees 2..1 and must give 2; the other order
        // would give 1, below the new range.
        if (number < range.low) number = range.low;
        return number;
    };
    if (!(min == range.low)) {
        range.low = min;
        if (next < min) {
            next = boundBy(next);
            bounded = true;
        }
    }
    if (!(max == range.high)) {
        range.high = max;
        if (max < next) {
            next = boundBy(max);
            bounded = true;
        }
    }
    setDecoratedRange(range);
    if (bounded) clearZadavuState();
    value = next;
}

void FloatParam::setDefault(const Variant& number) {
    ParamRange range = getDecoratedRange();
    range.preset = number.asDouble();
    setDecoratedRange(range);
}

std::int32_t FloatParam::getPrecision() const {
    const std::int32_t word = getDecoratedWord();
    return word != 0 ? word : kDefaultPrecision;
}

// A stored word of 0 stands for the default precision, which getPrecision translates back, so 0
// itself is refused as a setting.
bool FloatParam::setPrecision(std::int32_t steps) {
    if (steps == 0) return false;
    setDecoratedWord(steps == kDefaultPrecision ? 0 : steps);
    return true;
}

float FloatParam::normalize(const Variant& number) const {
    return normalizeIn(getDecoratedRange(), number.asDouble());
}

Variant FloatParam::denormalize(float x) const { return Variant(denormalizeIn(getDecoratedRange(), x)); }

// Compares the dynamic type, so an object of a derived class fails and takes Parameter's versions
// of getNormalized and setNormalized.
bool FloatParam::isExactlyFloatParam() const { return typeid(*this) == typeid(FloatParam); }

float FloatParam::getNormalized() const {
    if (!isExactlyFloatParam()) return Parameter::getNormalized();
    return getExactNormalized();
}

void FloatParam::setNormalized(float x, bool update) {
    if (!isExactlyFloatParam()) return Parameter::setNormalized(x, update);
    setExactNormalized(x, update);
}

// Moves one grid step and snaps to the grid: with precision 100, going up from 0.253 gives 0.263,
// rounded to 0.26. At the end it is heading for, it does nothing unless kWrapAround sends it to
// the opposite end.
void FloatParam::step(std::int32_t direction) {
    const double start = getControlPosition(this);
    if ((direction > 0 && start >= 1.0) || (direction < 0 && start <= 0.0)) {
        if (hasFlag(kWrapAround))
            setNormalized(static_cast<float>(fromControlPosition(this, direction > 0 ? 0.0 : 1.0)), true);
        return;
    }
    // Held as a double because k * direction / steps in integers would be 0 for a precision above
    // 2.
    const double steps = getPrecision();
    for (int k = 1; k <= 2; ++k) {
        double candidate = start + k * direction / steps;
        if (candidate < 0.0) candidate = 0.0;
        if (candidate > 1.0) candidate = 1.0;
        candidate = std::round(candidate * steps) / steps;
        setNormalized(static_cast<float>(fromControlPosition(this, candidate)), true);
        // The position is read back, since the stored value may not have moved. The second pass
        // then aims two steps from the same start, and after that the method gives up.
        if (getControlPosition(this) != start) return;
    }
}

void FloatParam::increment() { step(1); }
void FloatParam::decrement() { step(-1); }

void FloatParam::toString(String& out, const Variant& number) const {
    out.clear();
    if (toStringWithFormatter(out, number)) return;
    if (number.isFloat())
        out.appendFloatValue(2, number.asDouble());
    else
        number.toString(out);
}

// The formatter gets the first try, as in toString. Text that neither it nor getFloatValue can
// read leaves the value unchanged.
void FloatParam::fromString(const String& text, bool update) {
    if (fromStringWithFormatter(text, update)) return;
    double number = 0;
    if (text.getFloatValue(number)) setValue(Variant(number), update);
}

} // namespace tz
