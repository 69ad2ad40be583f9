// FloatParam: a double-precision parameter with a range and a stepping precision (continuous values such
// as fader levels).
#pragma once

#include "framework/application/parameters/Parameter.h"

#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace tz {

class FloatParam : public Parameter {
    DECLARE_CLASS(FloatParam, Parameter)
public:
    static constexpr UID kClassID{0xF548B970, 0xE58B, 0x43DE, 0xA9, 0xFE, 0x12, 0x1D, 0x43, 0x78, 0xBC, 0xC5};
    static constexpr std::int32_t kDefaultPrecision = 100;

    /** Range 0 to 100, value and default 0, precision 100 (kNeutralParamRange). */
    explicit FloatParam(const MutableCString& name = MutableCString());
    FloatParam(const FloatParam& other) = default;
    FloatParam& operator=(const FloatParam&) = delete;

    Object* clone() const override;

    std::int32_t getType() const override { return kFloatType; }
    Variant getValue() const override { return Variant(value); }
    Variant getMin() const override { return Variant(getDoubleMin()); }
    Variant getMax() const override { return Variant(getDoubleMax()); }
    Variant getDefault() const override { return Variant(getDecoratedRange().preset); }
    void setValue(const Variant& value, bool update) override;
    void setMin(const Variant& value) override;
    void setMax(const Variant& value) override;
    void setDefault(const Variant& value) override;
    /** setMin then setMax, with one change of the shared decoration where nobody could hear the
        announcements between (no observers kept, no controller). A subclass that keeps the range
        elsewhere too follows it here as it does in setMin and setMax. */
    virtual void setRange(double min, double max);
    Variant boundValue(const Variant& value) const override;
    /** Kept with the parameter's decoration when it is not the default (few are). */
    std::int32_t getPrecision() const override;
    /** Refuses 0; stores any other number without announcement. */
    bool setPrecision(std::int32_t precision) override;
    /** One grid step of the control position (two when one step leaves the value where it was). */
    void increment() override;
    void decrement() override;
    /** Read from the range as denormalize is (every echo of a change asks it). */
    float normalize(const Variant& value) const override;
    Variant denormalize(float value) const override;
    /** As Parameter's, without a Variant between when the class is exactly FloatParam (a remote control
        sets and reads every edit step this way); a subclass's value and range rules stay its own. */
    float getNormalized() const override;
    void setNormalized(float value, bool update) override;
    /** Without formatter: the number with two decimals. */
    void toString(String& out, const Variant& value) const override;
    void fromString(const String& text, bool update) override;
    using Object::toString;

    double getDoubleValue() const { return value; }
    double getDoubleMin() const { return getDecoratedRange().low; }
    double getDoubleMax() const { return getDecoratedRange().high; }
    /** setValue with a double. */
    void setDoubleValue(double value, bool update);
    /** setValue(value, false) by this class's rules, without a Variant or a subclass's setValue: for
        values written many times a second. True when the value changed. */
    bool changeDouble(double value);
    /** changeDouble for a parameter whose class is exactly FloatParam (the caller checks), inline. */
    inline bool changeExactDouble(double value);
    /** Whether the class is exactly FloatParam: a subclass may override getValue, setValue, normalize or
        denormalize, which this class's short roads skip. */
    bool isExactlyFloatParam() const;
    /** The FloatParam behind parameter when its class is exactly FloatParam, else null; inline, and no
        interface query (a remote control's every edit step asks). */
    static FloatParam* exactlyFrom(IParameter& parameter) {
        return typeid(parameter) == typeid(FloatParam) ? static_cast<FloatParam*>(&parameter) : nullptr;
    }
    static const FloatParam* exactlyFrom(const IParameter& parameter) {
        return typeid(parameter) == typeid(FloatParam) ? static_cast<const FloatParam*>(&parameter) : nullptr;
    }
    /** getNormalized and setNormalized of a parameter whose class is exactly FloatParam (the caller
        checks), inline. */
    float getExactNormalized() const { return normalizeIn(getDecoratedRange(), value); }
    void setExactNormalized(float x, bool update) {
        assignDouble<true>(denormalizeIn(getDecoratedRange(), x), update);
    }

private:
    friend class MeterLevelParam; // stores a value its meter model has already bounded and compared

    void step(std::int32_t direction);
    double bound(double number) const {
        const ParamRange& range = getDecoratedRange();
        if (std::isnan(number)) return range.low; // a value no comparison can place
        if (number > range.high) number = range.high;
        if (number < range.low) number = range.low;
        return number;
    }
    /** setValue's rules for a number already read; inline in its callers: a remote control sets every
        edit step through one of them. kExactClass: the caller knows the class is exactly FloatParam. */
    template <bool kExactClass = false>
    void assignDouble(double number, bool update) {
        clearZadavuState();
        const double next = bound(number);
        if (next == value) {
            keepValue(update);
            return;
        }
        // The class exactly FloatParam overrides neither the announcement nor the update.
        if constexpr (kExactClass)
            changeValueAsParameter(update, [&] { value = next; });
        else
            changeValue(update, [&] { value = next; });
    }
    static float normalizeIn(const ParamRange& range, double number) {
        if (!(range.high > range.low)) return 0.0f;
        double x = (number - range.low) / (range.high - range.low);
        if (x < 0.0) x = 0.0;
        if (x > 1.0) x = 1.0;
        return static_cast<float>(x);
    }
    static double denormalizeIn(const ParamRange& range, float x) {
        if (!(range.low < range.high)) return 0.0;
        return range.low + static_cast<double>(x) * (range.high - range.low);
    }

    // Range and default are kept in the decoration (parameters of one name mostly share them).
    double value = 0.0;
};

bool FloatParam::changeExactDouble(double number) {
    // changeDouble's rules, with the announcement and update of this class called directly.
    clearZadavuState();
    const double next = bound(number);
    if (next == value) {
        keepValue(false);
        return false;
    }
    changeValueAsParameter(false, [&] { value = next; });
    return true;
}

} // namespace tz
