/*
 * Converts musical values to display text and back: note names, pad numbers, lengths, velocities
 * and pitch offsets. Each print turns a Variant into a String, and the matching scan parses typed
 * text and stores a number in the same scale that print expects. The scans change the output only
 * once the text has been accepted. Note names are handed to shared helpers, while the other
 * formats do their arithmetic here.
 */
#include "audio/displays/formats/FormatText.h"
#include "audio/displays/formats/LocalizedTexts.h"
#include "audio/displays/formats/MediaFormatters.h"
#include "platform/text/TemplateScan.h"

#include <cmath>
#include <limits>
#include <string>

namespace tz {
namespace {

using formattext::appendFixed;
using formattext::appendInt;
using formattext::ascii;
using formattext::leadingNumber;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

// ---- notes and keys ----------------------------------------------------------------------------------

bool MusicNoteFormatter::print(String& out, const Variant& value) const {
    out = formatPitchName(value, flags);
    return true;
}

bool MusicNoteFormatter::scan(Variant& out, const String& text) const { return parsePitchName(text, out); }

// Keeps the note number of a played note and ignores its velocity;
// MusicVelocityFormatter::makeValue does the reverse.
bool MusicNoteFormatter::makeValue(Variant& value, std::int32_t note, float) {
    value.setInt(note);
    return true;
}

// ---- pads --------------------------------------------------------------------------------------------

bool MusicPadFormatter::print(String& out, const Variant& value) const {
    std::int64_t index = formattext::integerOf(value);
    // In mode 1 the value 36 is the first pad, so 36 becomes 0 here and shows as 1. The comparison
    // keeps the subtraction from overflowing near the smallest 64-bit integer.
    if (mode == 1 && index > std::numeric_limits<std::int64_t>::min() + 36) index -= 36;
    // Pads are stored from 0 but shown from 1; the largest integer stays as it is, because adding
    // 1 would overflow.
    const std::int64_t shown = index < std::numeric_limits<std::int64_t>::max() ? index + 1 : index;
    String text;
    text.appendFormat(localizedText(LocalizedKey::kPad), Variant(shown));
    out = text;
    return true;
}

// Skips everything before the first digit, so a pad word in any language may precede the number.
// Numbers outside 1 to 128 are refused. "Pad 5" gives 4, or 40 in mode 1.
bool MusicPadFormatter::scan(Variant& out, const String& text) const {
    const std::string t = formattext::lower(formattext::trimmed(formattext::toAscii(text)));
    std::size_t digit = 0;
    while (digit < t.size() && !isDigit(t[digit]))
        ++digit;
    std::int64_t n = 0;
    if (digit == t.size() || !formattext::readInteger(t.substr(digit), n) || n < 1 || n > 128) return false;
    out.setInt64(n - 1 + (mode == 1 ? 36 : 0));
    return true;
}

// ---- lengths -----------------------------------------------------------------------------------------

bool MusicLengthFormatter::print(String& out, const Variant& value) const {
    double v = toNumber(value);
    if (std::isnan(v)) v = 0;
    const double a = std::fabs(v);
    const std::int64_t whole = formattext::truncToInt64(a);
    // The quarters come from the fraction, the hundredths from what is left of a quarter. For
    // 1.375 the whole is 1, the quarters are 1 (0.375 * 4 = 1.5) and the hundredths are 550 % 400
    // - 100 = 50, which prints "1.01.50".
    const std::int64_t quarters = formattext::truncToInt64((a - static_cast<double>(whole)) * 4.0) % 4;
    const std::int64_t hundredths = formattext::truncToInt64(a * 400.0) % 400 - quarters * 100;
    std::string text = v < 0 ? "-" : "";
    appendInt(text, whole);
    text += ".";
    appendInt(text, quarters, 2, true);
    text += ".";
    appendInt(text, hundredths, 2, true);
    out = ascii(text);
    return true;
}

bool MusicLengthFormatter::scan(Variant& out, const String& text) const {
    if (text.isEmpty()) return false;
    const std::u16string_view characters(text.getCharacters(), static_cast<std::size_t>(text.length()));
    templatescan::Value parts[3];
    if (templatescan::scan(characters, u"%i(1).%i(2).%i(3)", parts, 3) == 0) return false;
    // The parts are magnitudes; the sign in front applies to the whole length.
    double length = std::fabs(parts[0].asDouble()) + std::fabs(parts[1].asDouble()) * 0.25 +
                    std::fabs(parts[2].asDouble()) * 0.0025;
    // The sign is taken from the text because a leading zero part cannot carry it: "-0.02.00" has
    // to become -0.5.
    if (formattext::trimmed(formattext::toAscii(text)).rfind('-', 0) == 0) length = -length;
    out.setDouble(length);
    return true;
}

// ---- velocities --------------------------------------------------------------------------------------

bool MusicVelocityFormatter::print(String& out, const Variant& value) const {
    std::string text;
    appendInt(text, rounded(toNumber(value) * 100.0));
    text += "%";
    out = ascii(text);
    return true;
}

bool MusicVelocityFormatter::scan(Variant& out, const String& text) const {
    double percent = 0;
    if (!leadingNumber(text, percent)) return false;
    // Undoes the percent scaling of print, so "50%" becomes 0.5.
    out.setDouble(percent * 0.01);
    return true;
}

bool MusicVelocityFormatter::makeValue(Variant& value, std::int32_t, float velocity) {
    value.setDouble(velocity);
    return true;
}

// ---- pitch offsets -----------------------------------------------------------------------------------

bool PitchCentsSemitonesFormatter::print(String& out, const Variant& value) const {
    double c = toNumber(value);
    if (std::isnan(c)) c = 0;
    // Works in hundredths of a cent, rounded first, so that 99.999 cents count as 100 and are not
    // cut to 99. For 1350 cents d is 135000, giving 1 octave, 1 semitone and 50 cents: "1 oct 1.50
    // st".
    const std::int64_t d = rounded(static_cast<float>(std::fabs(c) * 100.0));
    const std::int64_t e = d / 100;
    const std::int64_t octaves = d / 120000;
    const std::int64_t cents = e % 100;
    const std::int64_t semitones = (e - octaves * 1200) / 100;
    std::string text;
    // The sign depends on whole cents, so -0.4 prints as "0.00 st" without a minus.
    if (c < 0 && e != 0) text = "-";
    if (octaves != 0) {
        appendInt(text, octaves);
        text += " oct ";
    }
    appendInt(text, semitones);
    text += ".";
    appendInt(text, cents, 2, true);
    text += " st";
    out = ascii(text);
    return true;
}

bool PitchCentsSemitonesFormatter::scan(Variant& out, const String& text) const {
    const std::string t = formattext::lower(formattext::trimmed(formattext::toAscii(text)));
    double sign = 1;
    std::size_t at = 0;
    if (!t.empty() && t[0] == '-') {
        sign = -1;
        at = 1;
        while (at < t.size() && (t[at] == ' ' || t[at] == '\t'))
            ++at;
    }
    double octaves = 0;
    const std::size_t o = t.find('o');
    // An "o" past the first character marks an octave count. In "1 oct 1.50 st" the 1 is read,
    // then everything up to the next digit is skipped, leaving "1.50 st" for the semitones.
    if (o != std::string::npos && o > 0) {
        std::int64_t read = 0;
        const std::size_t used = templatescan::readInt64(std::string_view(t).substr(at), read);
        if (used != 0) octaves = static_cast<double>(read);
        at += used;
        while (at < t.size() && isDigit(t[at]))
            ++at;
        while (at < t.size() && !isDigit(t[at]))
            ++at;
    }
    double f = 0;
    if (!formattext::readNumber(t.substr(at), f)) f = 0;
    // The small nudge makes up for decimals that binary cannot hold exactly: 0.29 * 100 comes out
    // just under 29 and would be truncated to 28.
    f += 0.0001;
    const double semitones = std::trunc(f);
    double cents = std::trunc(std::fmod(f, 1.0) * 100.0);
    cents = cents < 0 ? 0 : (cents > 99 ? 99 : cents);
    // Octaves and semitones count as magnitudes, since the leading minus was taken off before and
    // is applied once to the sum.
    const double result = (std::fabs(octaves) * 1200.0 + std::fabs(semitones) * 100.0 + cents) * sign;
    // Octave or semitone counts beyond a double give no pitch offset.
    if (!std::isfinite(result)) return false;
    out.setDouble(result);
    return true;
}

bool PitchCentsFormatter::print(String& out, const Variant& value) const {
    std::string text;
    // Integer variants print without decimals, other values with two.
    if (value.isInt())
        appendInt(text, value.intValue);
    else
        appendFixed(text, static_cast<float>(toNumber(value)), 2);
    text += " ct";
    out = ascii(text);
    return true;
}

bool PitchCentsFormatter::scan(Variant& out, const String& text) const {
    double cents = 0;
    if (!leadingNumber(text, cents)) return false;
    out.setDouble(cents);
    return true;
}

bool PitchSemitonesFormatter::print(String& out, const Variant& value) const {
    std::string text;
    if (value.isInt()) {
        appendInt(text, value.intValue);
        text += " st";
    }
    out = ascii(text);
    return true;
}

bool PitchSemitonesFormatter::scan(Variant& out, const String& text) const {
    std::int64_t semitones = 0;
    if (!formattext::readInteger(formattext::toAscii(text), semitones)) return false;
    out.setInt64(semitones);
    return true;
}

} // namespace tz
