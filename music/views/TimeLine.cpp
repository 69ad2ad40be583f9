/*
 * Holds a zoom within its limits and derives the ruler's tick spacing from it at each change.
 */
#include "music/views/TimeLine.h"

#include "music/model/time/IMediaTimeContext.h"

#include <algorithm>
#include <cmath>

namespace tz {

void TimeRuler::updateTickSpacing(double secondsPerPixel) {
    ++tickUpdates;
    const double least = secondsPerPixel * kMinTickPixels;
    double step = 0.001;
    static constexpr double kFactors[] = {2, 2.5, 2};
    // The factors cycle through 1, 2, 5, 10 steps. At 0.01 seconds per pixel the least spacing is
    // 0.08, so the step stops at 0.1; the 1e7 bound ends the loop for huge input.
    for (std::size_t i = 0; step < least && step < 1e7; i = (i + 1) % 3)
        step *= kFactors[i];
    tickSpacing = step;
}

TimeLine::TimeLine(IMediaTimeContext* timeContext, double end, double secondsPerPixel)
    : context(timeContext), rangeEnd(end), timePerPixel(std::clamp(secondsPerPixel, kMinZoom, kMaxZoom)),
      ruler(makeRef<TimeRuler>()) {
    ruler->updateTickSpacing(timePerPixel);
}

void TimeLine::setZoom(double secondsPerPixel) {
    if (!std::isfinite(secondsPerPixel)) return;
    timePerPixel = std::clamp(secondsPerPixel, kMinZoom, kMaxZoom);
    ruler->updateTickSpacing(timePerPixel);
}

} // namespace tz
