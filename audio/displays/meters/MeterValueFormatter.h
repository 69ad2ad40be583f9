// MeterValueFormatter: the text of a meter's hold value in dB, "-∞" at or below the meter's floor.
#pragma once

#include "foundation/storage/values/Formatters.h"

#include <cstdint>

namespace tz {

/** Prints only; decimals -1 picks 2, 1 or 0 by the size of the value. */
class MeterValueFormatter : public FormatterBase {
public:
    static constexpr float kDefaultFloor = -144.0f;

    bool print(String& out, const Variant& value) const override;
    /** Meter texts are never read back. */
    bool scan(Variant& out, const String& text) const override;

    float getFloor() const { return floor; }
    void setFloor(float value) { floor = value; }
    std::int32_t getDecimals() const { return decimals; }
    void setDecimals(std::int32_t value) { decimals = value; }

private:
    float floor = kDefaultFloor;
    std::int32_t decimals = -1;
};

} // namespace tz
