// The start-up call of the audio displays' formats and curves: what a process that links the curves calls
// once, before its first lookup of a format or curve.
#pragma once

namespace tz {

/** Registers, once and in this order, the display formats (registerDisplayFormats), the named value
    interpolators (registerInterpolators) and the fader curves (registerFaderCurves), then opens the value
    registries for lookups (startValueRegistries). */
void registerDisplayFormatsAndCurves();

} // namespace tz
