// IntParam: a 32-bit integer parameter with a range; the base of the scroll and list parameters.
#pragma once

#include "framework/application/parameters/Parameter.h"

#include <cstdint>

namespace tz {

class IntParam : public Parameter {
    DECLARE_CLASS(IntParam, Parameter)
public:
    static constexpr UID kClassID{0x3EE3EB3D, 0x4A73, 0x4D7D, 0x90, 0x04, 0xFC, 0xFB, 0xE8, 0x19, 0x06, 0x9F};

    /** Range 0 to 100, value and default 0. */
    explicit IntParam(const MutableCString& name = MutableCString());
    IntParam(const IntParam& other) = default;
    IntParam& operator=(const IntParam&) = delete;

    Object* clone() const override;

    std::int32_t getType() const override { return kIntType; }
    Variant getValue() const override { return Variant(value); }
    Variant getMin() const override { return Variant(getIntMin()); }
    Variant getMax() const override { return Variant(getIntMax()); }
    Variant getDefault() const override { return Variant(getIntDefault()); }
    void setValue(const Variant& value, bool update) override;
    /** A new minimum; a value below it is bounded through setValue without update, otherwise a change is
        announced. The maximum is left as it is. */
    void setMin(const Variant& value) override;
    /** The mirror of setMin. */
    void setMax(const Variant& value) override;
    /** Stores the number truncated; no bounding, no announcement. */
    void setDefault(const Variant& value) override;
    /** Truncated, then at most the maximum, then at least the minimum (a minimum above the maximum wins). */
    Variant boundValue(const Variant& value) const override;
    /** maximum - minimum, at least 1. */
    std::int32_t getPrecision() const override;
    void increment() override;
    void decrement() override;
    /** (value - minimum) / (maximum - minimum), not clamped; 0 for an empty range. */
    float normalize(const Variant& value) const override;
    /** minimum + trunc((maximum - minimum) * x + 0.5), in single precision. */
    Variant denormalize(float value) const override;
    void toString(String& out, const Variant& value) const override;
    void fromString(const String& text, bool update) override;
    using Object::toString;

    std::int32_t getIntValue() const { return value; }
    /** The range and default are kept in the shared decoration (parameters of one name mostly have the
        same), as whole numbers in its three doubles. */
    std::int32_t getIntMin() const { return static_cast<std::int32_t>(getDecoratedRange().low); }
    std::int32_t getIntMax() const { return static_cast<std::int32_t>(getDecoratedRange().high); }
    std::int32_t getIntDefault() const { return static_cast<std::int32_t>(getDecoratedRange().preset); }
    /** setValue with an integer. */
    void setIntValue(std::int32_t value, bool update);

protected:
    /** Sets fields without any announcement (constructors of subclasses, range setters). */
    void storeMinimum(std::int32_t minimum);
    void storeMaximum(std::int32_t maximum);
    void storeValue(std::int32_t value) { this->value = value; }
    std::int32_t bound(std::int32_t value) const;

private:
    std::int32_t value = 0;
};

} // namespace tz
