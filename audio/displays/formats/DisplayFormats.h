// The start-up call of the audio displays' formats: what a process that links the formats but not the
// curves calls once, before its first lookup of a format.
#pragma once

namespace tz {

/** Registers, once and in this order, the "Media." formatters with the FormatterRegistry and the 28
    value formats with the ParamFormatRegistry, then opens the value registries for lookups
    (startValueRegistries). */
void registerDisplayFormats();

} // namespace tz
