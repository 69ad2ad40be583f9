/*
 * Turns levels, ratios, pan positions, angles and plain numbers into display text, and typed text
 * back into values. The scans with a body of their own set out just before returning true, so a
 * false return leaves the caller's value alone. They differ on text without a number: decibels and
 * loudness take 0, each side of a ratio takes 1, pan takes the far end of a side, and the others
 * refuse it.
 */
#include "audio/displays/formats/FormatText.h"
#include "audio/displays/formats/LocalizedTexts.h"
#include "audio/displays/formats/MediaFormatters.h"
#include "platform/base/Hex.h"

#include <cmath>
#include <string>

namespace tz {
namespace {

using formattext::appendFixed;
using formattext::appendInt;
using formattext::ascii;
using formattext::leadingNumber;

bool leadingInteger(const std::string& text, std::int64_t& out) { return formattext::readInteger(text, out); }

/** The text before the first degree sign (the whole text without one), read as a number. */
bool degreesOf(const String& text, double& out) {
    String part(text);
    const std::int32_t sign = text.find(String::fromUTF8("\xC2\xB0"));
    if (sign >= 0) part = text.subString(0, sign);
    return leadingNumber(part, out);
}

// The degree sign is not ASCII, so the text is converted from UTF-8 and not with ascii(). 90 gives
// "90.0" and the sign.
String degreeText(double degrees) {
    std::string text;
    appendFixed(text, degrees, 1, 3);
    text += "\xC2\xB0";
    return String::fromUTF8(text);
}

} // namespace

// ---- gains and levels --------------------------------------------------------------------------------

bool MediaGainFormatter::print(String& out, const Variant& value) const {
    out = formatGainText(value, unit);
    return true;
}

bool MediaGainFormatter::scan(Variant& out, const String& text) const { return scanDecibelGain(text, out); }

bool MediaDBFormatter::print(String& out, const Variant& value) const {
    out = formatDecibelText(value);
    return true;
}

bool MediaDBFormatter::scan(Variant& out, const String& text) const {
    double decibels = 0;
    // Text without a number counts as 0 dB, so this scan succeeds on empty text too.
    if (!leadingNumber(text, decibels)) decibels = 0;
    out.setDouble(decibels);
    return true;
}

bool MediaLufsFormatter::print(String& out, const Variant& value) const {
    out = formatLufsText(value);
    return true;
}

bool MediaLufsFormatter::scan(Variant& out, const String& text) const {
    double loudness = 0;
    // Same rule as for decibels: no number means 0, not a failure.
    if (!leadingNumber(text, loudness)) loudness = 0;
    out.setDouble(loudness);
    return true;
}

bool MediaDBToleranceFormatter::print(String& out, const Variant& value) const {
    std::string text = "\xC2\xB1 ";
    appendFixed(text, toNumber(value), 1);
    text += " dB";
    out = String::fromUTF8(text);
    return true;
}

bool MediaDBToleranceFormatter::scan(Variant& out, const String& text) const {
    std::string kept;
    // Keeping only digits and points drops the plus-minus sign, the blanks and the unit, so "± 1.5
    // dB" leaves "1.5". A minus is dropped as well: "-2" reads as 2.
    for (const char c : formattext::toAscii(text))
        if ((c >= '0' && c <= '9') || c == '.') kept.push_back(c);
    double tolerance = 0;
    // With no digit left there is no number to read, and unlike the decibel scan this one refuses
    // the text.
    if (!formattext::readNumber(kept, tolerance)) return false;
    out.setDouble(tolerance);
    return true;
}

bool MediaRatioFormatter::print(String& out, const Variant& value) const {
    const double v = toNumber(value);
    std::string text;
    // A ratio of 0 (or no number) would divide by zero: it is an unbounded ratio.
    if (v == 0 || std::isnan(v)) {
        text = "1 : inf";
    } else if (std::isinf(v)) {
        text = v > 0 ? "inf : 1" : "1 : inf";
    } else if (v < 1) {
        text = "1 : ";
        // Adding 0.5 and truncating rounds the reciprocal to tenths: 0.3 gives 33.83, then 33,
        // then "1 : 3.3". For a tiny v the quotient is huge, and truncToInt64 holds it to the
        // 64-bit range where a bare cast would be undefined.
        appendFixed(text, static_cast<double>(formattext::truncToInt64(10.0 / v + 0.5)) * 0.1, 1, 2);
    } else if (v == 1) {
        text = "1 : 1";
    } else {
        // The same rounding to tenths without the reciprocal: 2.56 gives 26.1, then 26, then "2.6
        // : 1".
        appendFixed(text, static_cast<double>(formattext::truncToInt64(v * 10.0 + 0.5)) * 0.1, 1, 2);
        text += " : 1";
    }
    out = ascii(text);
    return true;
}

bool MediaRatioFormatter::scan(Variant& out, const String& text) const {
    const std::string t = formattext::toAscii(text);
    const std::size_t colon = t.find(':');
    double before = 1, after = 1;
    // Without a colon, substr(0, npos) is the whole text and after stays 1, so "4" reads as 4.
    // With one, "1:4" gives 0.25, and so does ":4", because an empty side counts as 1.
    if (!formattext::readNumber(t.substr(0, colon), before)) before = 1;
    if (colon != std::string::npos && !formattext::readNumber(t.substr(colon + 1), after)) after = 1;
    const double ratio = before / after;
    // "4:0" has no finite ratio.
    if (!std::isfinite(ratio)) return false;
    out.setDouble(ratio);
    return true;
}

// ---- pan and angles ----------------------------------------------------------------------------------

bool StereoPanFormatter::print(String& out, const Variant& value) const {
    out = formatStereoPanText(value);
    return true;
}

bool StereoPanFormatter::scan(Variant& out, const String& text) const {
    std::string t = formattext::upper(formattext::toAscii(text));
    // A C anywhere means the centre. Upper-casing first makes the letters work in either case.
    if (t.find('C') != std::string::npos) {
        out.setDouble(0.5);
        return true;
    }
    // Whatever stands up to and including the first '<' is skipped, so the side letter is the
    // character after it.
    if (const std::size_t open = t.find('<'); open != std::string::npos) t = t.substr(open + 1);
    if (t.empty()) return false;
    const char letter = t[0];
    std::int64_t number = 0;
    if (!leadingInteger(t.substr(1), number)) {
        // A side letter alone means fully to that side: 0 for R, 1 for the rest.
        out.setDouble(letter == 'R' ? 0.0 : 1.0);
        return true;
    }
    // Maps 0 to 100 onto 0.5 to 1, and R mirrors the result: "L50" gives 0.75, "R50" gives 0.25.
    // The clamp holds larger numbers at the end of the range, so "L300" is 1.
    double v = static_cast<double>(number) * 0.005 + 0.5;
    v = v < 0 ? 0 : (v > 1 ? 1 : v);
    out.setDouble(letter == 'R' ? 1 - v : v);
    return true;
}

bool RadianFormatter::print(String& out, const Variant& value) const {
    // The factor is 180 / pi; the value is kept in radians and only the text is in degrees.
    out = degreeText(toNumber(value) * 57.29577951308232);
    return true;
}

bool RadianFormatter::scan(Variant& out, const String& text) const {
    double degrees = 0;
    if (!degreesOf(text, degrees)) return false;
    // Multiplies by pi / 180, the reverse of print: 90 becomes about 1.5708.
    out.setDouble(degrees * 3.141592653589793 * 0.005555555555555556);
    return true;
}

bool AngleFormatter::print(String& out, const Variant& value) const {
    out = degreeText(toNumber(value));
    return true;
}

bool AngleFormatter::scan(Variant& out, const String& text) const {
    double degrees = 0;
    if (!degreesOf(text, degrees)) return false;
    out.setDouble(degrees);
    return true;
}

// ---- numbers -----------------------------------------------------------------------------------------

bool MediaNumberFormatter::print(String& out, const Variant& value) const {
    std::string text;
    // Zero, negative values and not-a-number fail the test and print as empty text.
    if (toNumber(value) > 0) appendInt(text, formattext::integerOf(value));
    out = ascii(text);
    return true;
}

bool MediaNumberFormatter::scan(Variant& out, const String& text) const {
    std::int64_t v = 0;
    if (!leadingInteger(formattext::toAscii(text), v)) return false;
    out.setInt64(v);
    return true;
}

bool HexValueFormatter::print(String& out, const Variant& value) const {
    std::string text = "#";
    // The unsigned cast prints a negative value as its 64-bit two's complement: -1 becomes sixteen
    // F digits. A minimum of 0 digits adds no leading zeros.
    formattext::appendHex(text, static_cast<std::uint64_t>(formattext::integerOf(value)), 0);
    out = ascii(text);
    return true;
}

bool HexValueFormatter::scan(Variant& out, const String& text) const { return scanHexOrDecimal(out, text); }

bool HexValueFormatter::scanHexOrDecimal(Variant& out, const String& text) {
    const std::string t = formattext::toAscii(text);
    // The '#' must be the very first character to select hexadecimal: "#10" is 16, "10" is 10.
    if (t.empty() || t[0] != '#') {
        std::int64_t v = 0;
        if (!leadingInteger(t, v)) return false;
        out.setInt64(v);
        return true;
    }
    std::size_t i = 1;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
        ++i;
    std::uint64_t v = 0;
    const std::size_t first = i;
    for (; i < t.size() && hexDigitValue(t[i]) >= 0; ++i) {
        // Tested before the shift: if one of the top four bits is set, another digit would push it
        // out. Leading zeros do not count towards the limit.
        if (v >> 60) return false; // more than 64 bits
        // Each digit moves the earlier ones up four bits: "#1F" gives 1, then 16 + 15 = 31. The
        // loop ends at the first other character and the rest is ignored.
        v = v << 4 | static_cast<std::uint64_t>(hexDigitValue(t[i]));
    }
    // A '#' with no hexadecimal digit after it is refused and not read as 0.
    if (i == first) return false;
    // Sixteen F digits come back as -1, which matches print.
    out.setInt64(static_cast<std::int64_t>(v));
    return true;
}

bool ChannelsFormatter::print(String& out, const Variant& value) const {
    out = formatChannelsText(value);
    return true;
}

bool ChannelsFormatter::scan(Variant& out, const String& text) const {
    // The words are compared in the user's language, whatever their letter case, before the text
    // is tried as a number.
    if (text.compare(localizedText(LocalizedKey::kMono), IString::kIgnoreCase) == 0) {
        out.setInt64(1);
        return true;
    }
    if (text.compare(localizedText(LocalizedKey::kStereo), IString::kIgnoreCase) == 0) {
        out.setInt64(2);
        return true;
    }
    std::int64_t v = 0;
    if (!leadingInteger(formattext::toAscii(text), v)) return false;
    out.setInt64(v);
    return true;
}

bool BitDepthFormatter::print(String& out, const Variant& value) const {
    std::string text;
    // Truncates and does not round: 23.9 prints as "23 bit".
    appendInt(text, formattext::truncToInt32(toNumber(value)));
    text += " bit";
    out = ascii(text);
    return true;
}

} // namespace tz
