// The start-up of the value registries (FormatterRegistry, ParamFormatRegistry, CurveRegistry): nothing
// registers itself during static initialisation, so a process calls the start-up function of the highest
// library it links once, before its first lookup, and each such function says here that it ran.
#pragma once

namespace tz {

/** Opens the process-wide value registries for lookups. A library that registers formats or curves calls
    it at the end of its own start-up function (registerDisplayFormats, registerDisplayFormatsAndCurves,
    registerZadavuFormats); a process that uses only this library's built-in formats and curves calls it
    itself. */
void startValueRegistries();

/** Whether a start-up function has run in this process. */
bool valueRegistriesStarted();

/** Called by the process-wide registries on every lookup: before start-up the lookup would silently miss
    what the libraries register, so the test build (assertions on) stops with a message naming the
    registry and the start-up call; a build without assertions warns once. */
void checkValueRegistriesStarted(const char* registry);

} // namespace tz
