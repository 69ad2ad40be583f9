/*
 * Turns Variants into display texts and typed text back into Variants for gains, levels, pan,
 * channels, tempi and pitches. The formatters coerce the value to a number, build an ASCII string
 * and convert it at the end, while translated words arrive as ready Strings. The scanners write
 * the Variant only after the last check, so a refused text leaves the old value in place. Calls
 * share nothing but constant tables and may come in any order.
 */
#include "audio/displays/formats/MediaText.h"

#include "audio/displays/formats/FormatText.h"
#include "audio/displays/formats/LocalizedTexts.h"
#include "foundation/storage/values/Formatters.h"
#include "platform/text/TemplateScan.h"

#include <cfloat>
#include <cmath>
#include <string>

namespace tz {
namespace {

using formattext::appendFixed;
using formattext::appendInt;
using formattext::ascii;
using formattext::leadingNumber;

/** Decibels rounded to tenths half away from zero, in single precision. */
float roundedTenths(float decibels) {
    // The cast truncates toward zero, so the half must carry the sign: -6.02 becomes -60.7, then
    // -60, then -6.0.
    const float tenths = decibels >= 0 ? decibels * 10.0f + 0.5f : decibels * 10.0f - 0.5f;
    return static_cast<float>(formattext::truncToInt32(tenths)) * 0.1f;
}

/** The level rule shared by decibels and loudness: below -144, or where the factor is 0, there is no
    level (also for a value that is no number). */
bool isSilent(float level) {
    // NaN fails both comparisons, so it needs its own test; -144 itself still counts as a level.
    return std::isnan(level) || level < -144.0f || std::pow(10.0f, level * 0.05f) == 0.0f;
}

const char* const sharpNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
const char* const flatNames[12] = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};

} // namespace

String formatGainText(const Variant& gain, bool withUnit) {
    const float g = static_cast<float>(FormatterBase::toNumber(gain));
    std::string text;
    // The limit lies just above the factor of -144 dB and also keeps 0 and negative factors away
    // from log10.
    if (!gain.isNumeric() || std::isnan(g) || g < 6.31684e-8f) {
        text = withUnit ? "-oo dB" : "-oo";
        return ascii(text);
    }
    // Rounding comes before the unity test, so a factor of 1.001 (0.009 dB) shows "0dB" and not
    // "+0.0".
    const float d = roundedTenths(20.0f * std::log10(g));
    if (d == 0.0f) return String("0dB");
    if (d > 0) text = "+";
    appendFixed(text, d, 1);
    if (withUnit) text += " dB";
    return ascii(text);
}

bool scanDecibelGain(const String& text, Variant& value) {
    double decibels = 0;
    if (!leadingNumber(text, decibels)) return false;
    const double factor = decibels < -144.0 ? 0.0 : std::pow(10.0, decibels * 0.05);
    // A huge level such as 10000 dB overflows pow to infinity and is refused here.
    if (!std::isfinite(factor)) return false;
    value.setDouble(factor);
    return true;
}

String formatDecibelText(const Variant& decibels) {
    const float d = static_cast<float>(FormatterBase::toNumber(decibels));
    if (isSilent(d)) return String("-oo dB");
    std::string text = d > 0 ? "+" : "";
    appendFixed(text, d, 1);
    text += " dB";
    return ascii(text);
}

String formatLufsText(const Variant& loudness) {
    const float l = static_cast<float>(FormatterBase::toNumber(loudness));
    std::string text;
    if (isSilent(l)) {
        text = "-oo ";
    } else {
        if (l > 0) text = "+";
        appendFixed(text, l, 1);
        text += " ";
    }
    // The unit is already a String, so it is joined after the ASCII part is converted.
    String result = ascii(text);
    result.append(localizedText(LocalizedKey::kLufs));
    return result;
}

String formatStereoPanText(const Variant& position) {
    double p = FormatterBase::toNumber(position);
    if (std::isnan(p)) p = 0;
    if (std::fabs(p - 0.5) < 0.00001) return String("<C>");
    std::string text;
    const bool right = p < 0.5;
    // Distance from the centre in percent, rounded: 0.75 gives 0.25 * 200 + 0.5 = 50.5, so "L50".
    // Anything that reaches 100, positions outside 0 to 1 included, shows as a hard end.
    const std::int32_t n = formattext::truncToInt32(std::fabs(0.5 - p) * 200.0 + 0.5);
    if (n >= 100) return String(right ? "<R>" : "<L>");
    text = right ? "R" : "L";
    appendInt(text, n);
    return ascii(text);
}

String formatChannelsText(const Variant& count) {
    const std::int64_t c = formattext::integerOf(count);
    if (c == 1) return localizedText(LocalizedKey::kMono);
    if (c == 2) return localizedText(LocalizedKey::kStereo);
    std::string text;
    appendInt(text, c);
    text += "ch";
    return ascii(text);
}

String formatBpmText(const Variant& bpm, bool withUnit) {
    const double b = FormatterBase::toNumber(bpm);
    const double scaled = b >= 0 ? std::floor(b * 10000.0 + 0.5) : std::ceil(b * 10000.0 - 0.5);
    std::string text;
    appendFixed(text, scaled * 0.0001, 4);
    // At most two zeros go, so two decimals remain: "120.0000" becomes "120.00", "98.7650" becomes
    // "98.765".
    for (int i = 0; i < 2; ++i)
        if (!text.empty() && text.back() == '0') text.pop_back();
    if (withUnit) text += " BPM";
    return ascii(text);
}

bool scanBpm(const String& text, Variant& value) {
    double bpm = 0;
    if (!leadingNumber(text, bpm)) return false;
    value.setDouble(bpm);
    return true;
}

bool scanTempo(const String& text, Variant& value) {
    double bpm = 0;
    if (!leadingNumber(text, bpm)) return false;
    // A tempo of 0 or below has no length of a beat; one beyond a float has none worth keeping either.
    const float rounded = static_cast<float>(bpm);
    // Testing the float also catches numbers so small that they round to 0, which would divide by
    // zero below.
    if (!(rounded > 0.0f) || !std::isfinite(rounded)) return false;
    value.setDouble(60.0 / static_cast<double>(rounded));
    return true;
}

std::int32_t getPitchOctaveOffset() { return 0; }

String formatPitchName(const Variant& pitch, std::int32_t flags) {
    const std::int64_t p = formattext::integerOf(pitch);
    // Must precede the table lookup, because a negative p % 12 would index before the array.
    if (p < 0) return String(" - ");
    std::string text = ((flags & kPitchFlatNames) ? flatNames : sharpNames)[p % 12];
    if (flags & kPitchWithOctave) {
        text += " ";
        // Pitch 60 gives 60 / 12 - 2 = 3; parsePitchName reverses this, so both must keep the same
        // base.
        appendInt(text, p / 12 - 2 + getPitchOctaveOffset());
    }
    return ascii(text);
}

bool parsePitchName(const String& text, Variant& value) {
    if (text.isEmpty()) return false;
    const std::string t = formattext::lower(formattext::trimmed(formattext::toAscii(text)));
    if (t.empty()) return false;
    std::int32_t note = 0;
    switch (t[0]) {
    // Any text starting with "-" means no pitch, which lets the " - " of formatPitchName read back
    // as -1.
    case '-':
        value.setInt64(-1);
        return true;
    case 'c':
        note = 0;
        break;
    case 'd':
        note = 2;
        break;
    case 'e':
        note = 4;
        break;
    case 'f':
        note = 5;
        break;
    case 'g':
        note = 7;
        break;
    case 'a':
        note = 9;
        break;
    case 'b':
    case 'h':
        note = 11;
        break;
    default: {
        std::int64_t plain = 0;
        if (!formattext::readInteger(t, plain) || plain < 0 || plain > 127) return false;
        value.setInt64(plain);
        return true;
    }
    }
    const std::string rest = t.substr(1);
    std::size_t octaveAt = 0;
    // Only the text after the letter is searched, so "Bb2" is note 11 lowered to 10. The note may
    // reach -1 or 12 and cross the octave: "Cb3" gives 59, "B#3" gives 72.
    if (const std::size_t sharp = rest.find('#'); sharp != std::string::npos) {
        note += 1;
        octaveAt = sharp + 1;
    } else if (const std::size_t flat = rest.find('b'); flat != std::string::npos) {
        note -= 1;
        octaveAt = flat + 1;
    }
    std::int64_t octave = 0;
    // The octave is optional: a bare "C" stays in octave 0 and gives 24.
    if (templatescan::readInt64(std::string_view(rest).substr(octaveAt), octave) != 0)
        octave -= getPitchOctaveOffset();
    // Octaves far outside the MIDI range are refused before the arithmetic could overflow.
    if (octave < -100 || octave > 100) return false;
    const std::int64_t result = (octave + 2) * 12 + note;
    // Checked last because the accidental can leave the range: "G8" is 127, "G#8" is 128 and
    // refused.
    if (result < 0 || result > 127) return false;
    value.setInt64(result);
    return true;
}

} // namespace tz
