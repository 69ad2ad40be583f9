// The start-up call of a process that uses the remote component framework: it registers every format and
// curve the framework's models and packets name, before the first model is read or value formatted.
#pragma once

namespace tz {

/** Registers the audio displays' formats and curves (registerDisplayFormatsAndCurves), then the six named
    formats of the models (registerNamedFormats), and opens the value registries for lookups. The
    application calls it once at start-up; later calls change nothing. */
void registerZadavuFormats();

} // namespace tz
