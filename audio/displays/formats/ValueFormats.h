// The parameter value formats of audio units ("freq", "gain.db", "ms", "pan.100", "bpm.0", "count" …),
// registered in ParamFormatRegistry at start-up, and the getters of the millisecond and pan families.
#pragma once

#include "foundation/storage/values/ParameterFormat.h"

#include <cstdint>

namespace tz {

/** Hertz with decimals places, kilohertz from 1000 ("1.50 kHz", "440.0 Hz": two decimals become one from
    100 Hz); scans a number, times 1000 when the text has a "k". */
class FrequencyFormatter : public CStringFormatter {
public:
    FrequencyFormatter(const char* name, std::int32_t decimals)
        : CStringFormatter(name), decimals(decimals) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t decimals;
};

/** Hertz with as many decimals as fit ("5.00 Hz", "50.0 Hz", "500 Hz", "1.50 k"); scans a number or a
    note name with octave ("A4" is 440). */
class AutoFrequencyFormatter : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** Twice the value with two decimals; scans half the number. */
class EqqFormatter : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** A value already in decibels with decimals places, then " dB" with unit. */
class DecibelValueFormatter : public CStringFormatter {
public:
    DecibelValueFormatter(const char* name, std::int32_t decimals, bool unit)
        : CStringFormatter(name), decimals(decimals), unit(unit) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t decimals;
    bool unit;
};

/** A linear gain factor in decibels ("+6.0 dB", "0 dB", "-oo dB"); scans decibels into a factor. */
class GainDbFormatter : public CStringFormatter {
public:
    GainDbFormatter(const char* name, bool unit) : CStringFormatter(name), unit(unit) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    bool unit;
};

/** Decibels with one decimal, "-oo" at or below the range's minimum. */
class DbInfFormatter : public CStringFormatter {
public:
    DbInfFormatter(const char* name, bool unit) : CStringFormatter(name), unit(unit) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    bool unit;
};

/** Seconds as "5.00 ms" … "2.00 s"; scans seconds, or milliseconds by "ms" or by the range. */
class TimeFormatter : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** Milliseconds: variant 0 "0.5 ms"/"12.3 ms", 1 "5.000 ms"/"12.50 ms", 2 "13 ms". */
class MillisecondsFormatter : public CStringFormatter {
public:
    MillisecondsFormatter(const char* name, std::int32_t variant)
        : CStringFormatter(name), variant(variant) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t variant;
};

/** A ratio "4.0:1", "inf:1" at a range maximum of at least 50. */
class RatioFormatter : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** Pan with 0 hard left: variant 0 "L50" … "<C>" … "R50", variant 1 "<L>", "L99" … "R99", "<R>". */
class PanFormatter : public CStringFormatter {
public:
    PanFormatter(const char* name, std::int32_t variant) : CStringFormatter(name), variant(variant) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t variant;
};

/** Beats per minute with decimals places, then " BPM" with unit. */
class BpmFormatter : public CStringFormatter {
public:
    BpmFormatter(const char* name, std::int32_t decimals, bool unit)
        : CStringFormatter(name), decimals(decimals), unit(unit) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t decimals;
    bool unit;
};

/** The integer part zero-padded to digits digits ("0007"); scans a 64-bit integer. */
class CountFormatter : public CStringFormatter {
public:
    CountFormatter(const char* name, std::int32_t digits) : CStringFormatter(name), digits(digits) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    std::int32_t digits;
};

/** "ms.fine" for 1, "ms.0" for 2, "ms" for any other variant; made on the first call. */
const CStringFormatter& getMillisecondsFormatter(std::int32_t variant);
/** "pan.100" for 1, "pan" for any other variant; made on the first call. */
const CStringFormatter& getPanFormatter(std::int32_t variant);

/** The 28 unit names this library registers, in registration order. */
const char* const* getValueFormatNames(std::int32_t& count);

/** Adds the 28 formats to the ParamFormatRegistry, once, in the order of getValueFormatNames. Part of
    registerDisplayFormats (DisplayFormats.h). */
void registerValueFormats();

} // namespace tz
