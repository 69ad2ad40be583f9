/*
 * Converts times, sample rates and tempos between numeric values and display text. Times are held
 * in seconds and sample rates in hertz, so each print scales to the unit it shows and the scans
 * here scale back. Tempo comes in two forms: one formatter passes its value on as beats per
 * minute, the other holds seconds per beat and inverts it before printing.
 */
#include "audio/displays/formats/FormatText.h"
#include "audio/displays/formats/MediaFormatters.h"

#include <cmath>
#include <string>

namespace tz {
namespace {

using formattext::appendFixed;
using formattext::appendInt;
using formattext::ascii;
using formattext::leadingNumber;

// Turns seconds per beat into beats per minute, so 0.5 prints as 120. A zero duration shows as
// tempo 0, which avoids the division.
String tempoText(const Variant& value, bool unit) {
    const double secondsPerBeat = FormatterBase::toNumber(value);
    return formatBpmText(Variant(secondsPerBeat == 0 ? 0.0 : 60.0 / secondsPerBeat), unit);
}

} // namespace

bool SecondsFormatter::print(String& out, const Variant& value) const {
    const float s = static_cast<float>(toNumber(value));
    std::string text;
    // The steps drop decimals as the integer part grows: 0.005 gives "5.00 ms", 0.05 "50.0 ms" and
    // 0.5 "500 ms". From one second on the unit changes and the decimals start again at three.
    if (s == 0.0f) {
        text = "0 s";
    } else if (s < 0.00001f) {
        appendFixed(text, s * 1000.0f, 6);
        text += " ms";
    } else if (s < 0.01f) {
        appendFixed(text, s * 1000.0f, 2, 1);
        text += " ms";
    } else if (s < 0.1f) {
        appendFixed(text, s * 1000.0f, 1, 2);
        text += " ms";
    } else if (s < 1.0f) {
        appendFixed(text, s * 1000.0f, 0, 3);
        text += " ms";
    } else if (s < 10.0f) {
        appendFixed(text, s, 3, 1);
        text += " s";
    } else if (s < 100.0f) {
        appendFixed(text, s, 2, 2);
        text += " s";
    } else {
        appendFixed(text, s, 1);
        text += " s";
    }
    out = ascii(text);
    return true;
}

bool SecondsFormatter::scan(Variant& out, const String& text) const {
    double seconds = 0;
    // Text without a leading number counts as 0 and is still accepted, unlike in
    // SampleRateFormatter::scan.
    if (!leadingNumber(text, seconds)) seconds = 0;
    if (text.contains(String("ms"))) seconds *= 0.001;
    out.setDouble(seconds);
    return true;
}

bool MediaMillisecondsFormatter::print(String& out, const Variant& value) const {
    std::string text;
    appendInt(text, rounded(toNumber(value) * 1000.0));
    text += " ms";
    out = ascii(text);
    return true;
}

bool MediaMillisecondsFormatter::scan(Variant& out, const String& text) const {
    double milliseconds = 0;
    if (!leadingNumber(text, milliseconds)) milliseconds = 0;
    // The unit is not looked at, so "250" and "250 ms" both give 0.25 seconds.
    out.setDouble(milliseconds * 0.001);
    return true;
}

bool LatencyFormatter::print(String& out, const Variant& value) const {
    const double v = toNumber(value);
    const float m = static_cast<float>(v * 1000.0);
    std::string text;
    if (v < 100)
        appendFixed(text, m, 1);
    else
        appendInt(text, formattext::truncToInt32(m));
    text += " ms";
    out = ascii(text);
    return true;
}

bool SampleRateFormatter::print(String& out, const Variant& value) const {
    const double v = toNumber(value);
    const std::int64_t whole = formattext::integerOf(value);
    // The whole hertz are judged as a 32-bit number.
    const auto n = static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole)));
    // Uses just enough decimals to show the whole hertz: 44100 needs one ("44.1 kHz"), 22050 two
    // ("22.05 kHz") and 11025 three ("11.025 kHz").
    const std::int32_t decimals = n % 10 != 0 ? 3 : (n % 100 != 0 ? 2 : 1);
    std::string text;
    appendFixed(text, static_cast<double>(rounded(v)) * 0.001, decimals);
    text += " kHz";
    out = ascii(text);
    return true;
}

bool SampleRateFormatter::scan(Variant& out, const String& text) const {
    double hertz = 0;
    if (!leadingNumber(text, hertz)) return false;
    if (text.contains(String("k"), false)) hertz *= 1000.0;
    // Checked after the scaling, because multiplying by 1000 can push a huge number to infinity.
    if (!std::isfinite(hertz)) return false;
    out.setDouble(hertz);
    return true;
}

bool MediaBpmFormatter::print(String& out, const Variant& value) const {
    out = formatBpmText(value, unit);
    return true;
}

// Reads through scanBpm, whereas TempoFormatter uses scanTempo, matching the different values the
// two print.
bool MediaBpmFormatter::scan(Variant& out, const String& text) const { return scanBpm(text, out); }

bool TempoFormatter::print(String& out, const Variant& value) const {
    out = tempoText(value, unit);
    return true;
}

bool TempoFormatter::scan(Variant& out, const String& text) const { return scanTempo(text, out); }

} // namespace tz
