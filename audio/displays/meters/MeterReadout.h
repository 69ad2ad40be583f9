// The level meter display's readout: which meter channel a strip shows, hold positions, strip positions
// back to dB, and the tooltip text for a point of the control.
#pragma once

#include "audio/displays/meters/MeterLayout.h"
#include "foundation/objects/core/String.h"

#include <cstdint>

namespace tz {

class MeterDisplayModel;

/** The meter channel strip shows: the strip itself in model order, else the bit-order index of the
    strip's speaker in table order; -1 when there is no such speaker. */
std::int32_t meterModelChannel(const MeterDisplayModel& model, std::int32_t strip);
/** The peak-hold position of the strip's channel; -1 without one. */
double meterHoldPosition(const MeterDisplayModel& model, std::int32_t strip);
/** The dB value of a strip position on the model's scale. */
double meterPositionToDecibels(const MeterDisplayModel& model, double position);

/** The readout for a point of a control of width x height: speaker, level under the point and holds, in
    scope "LevelMeterDisplay". hover tells whether the point lies along the strips. Main thread only. */
String meterReadout(const MeterDisplayModel& model, const MeterLayout& layout, std::int32_t width,
                    std::int32_t height, Point point, bool& hover);

} // namespace tz
