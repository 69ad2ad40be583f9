/*
 * Prints and scans MIDI values: 7-bit and normalized amounts, volume, pan, channels, status bytes
 * and controller numbers. Two constant tables tie numbers to names and are searched in both
 * directions; a number without a name prints in a numeric form, and text that is no name goes to
 * the scan shared with HexValueFormatter. Each print replaces its output and returns true, even
 * where the text is empty, while a scan can refuse its input. The methods keep no state between
 * calls.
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

using formattext::integerOf;

// Names are string literals, so a pointer handed out by the lookups stays valid for the whole run.
struct NamedValue {
    std::int32_t value;
    const char* name;
};

// Entries below 240 are channel messages with the channel bits at zero, so a status must be masked
// before the lookup; from 240 on the full byte counts. Gaps such as 247 have no name.
const NamedValue statusNames[] = {
    {128, "NoteOff"},       {144, "NoteOn"},        {160, "PolyPressure"}, {176, "Controller"},
    {192, "ProgramChange"}, {208, "AfterTouch"},    {224, "PitchBend"},    {240, "Sysex"},
    {241, "QuarterFrame"},  {242, "SongPointer"},   {243, "SongSelect"},   {246, "TuneRequest"},
    {248, "Clock"},         {249, "Tick"},          {250, "ClockStart"},   {251, "ClockContinue"},
    {252, "ClockStop"},     {254, "ActiveSensing"}, {255, "Reset"},
};

// The lookups walk the whole table, so the rows need not be sorted (74 stands before 72), but a
// number listed twice would only ever find its first row.
const NamedValue controllerNames[] = {
    {0, "Bank Select MSB"},
    {1, "Modulation"},
    {2, "Breath Controller"},
    {4, "Foot Controller"},
    {5, "Portamento Time"},
    {6, "Data Entry MSB"},
    {7, "Volume"},
    {8, "Balance"},
    {11, "Expression"},
    {12, "Effect Control 1"},
    {13, "Effect Control 2"},
    {16, "General Purpose 1"},
    {17, "General Purpose 2"},
    {18, "General Purpose 3"},
    {19, "General Purpose 4"},
    {32, "Bank Select LSB"},
    {38, "Data Entry LSB"},
    {64, "Sustain Pedal OnOff"},
    {65, "Portamento OnOff"},
    {66, "Sustenuto OnOff"},
    {67, "Soft Pedal OnOff"},
    {68, "Legato Footswitch OnOff"},
    {69, "Hold 2 OnOff"},
    {70, "Sound Variation"},
    {74, "Filter Cutoff"},
    {72, "Release Time"},
    {73, "Attack Time"},
    {71, "Filter Resonance"},
    {75, "Decay Time"},
    {76, "Vibrato Rate"},
    {77, "Vibrato Depth"},
    {78, "Vibrato Delay"},
    {79, "Sound Controller 10"},
    {80, "General Purpose 5"},
    {81, "General Purpose 6"},
    {82, "General Purpose 7"},
    {83, "General Purpose 8"},
    {84, "Portamento Control"},
    {91, "Effect Depth 1"},
    {92, "Effect Depth 2"},
    {93, "Effect Depth 3"},
    {94, "Effect Depth 4"},
    {95, "Effect Depth 5"},
    {96, "Data Increment"},
    {97, "Data Decrement"},
    {98, "NRPN Select LSB"},
    {99, "NRPN Select MSB"},
    {100, "RPN Select LSB"},
    {101, "RPN Select MSB"},
    {120, "All Sounds Off"},
    {121, "Reset All"},
    {122, "Local Control OnOff"},
    {123, "All Notes Off"},
    {124, "Omni Mode Off"},
    {125, "Omni Mode On"},
    {126, "Poly Mode OnOff"},
    {127, "Poly Mode On"},
    {128, "Pitch Bend"},
    {129, "After Touch"},
    {130, "Program Change"},
};
// Adding or removing a row stops the build until this count is changed too.
static_assert(sizeof(controllerNames) / sizeof(controllerNames[0]) == 60);

// Takes the value in 64 bits so that a large number is not cut down to a match: 4294967303 must
// not find the entry for 7. Returns null when there is no entry.
template <std::size_t n>
const char* nameOf(const NamedValue (&table)[n], std::int64_t value) {
    for (const NamedValue& entry : table)
        if (entry.value == value) return entry.name;
    return nullptr;
}

/** The value of the first entry whose name equals text, letter case ignored. */
template <std::size_t n>
bool valueOf(const NamedValue (&table)[n], const String& text, std::int32_t& out) {
    // The whole name has to match: "noteon" finds NoteOn, "Note On" does not. Without a match out
    // stays as it was.
    const std::string t = formattext::lower(formattext::toAscii(text));
    for (const NamedValue& entry : table) {
        if (formattext::lower(entry.name) == t) {
            out = entry.value;
            return true;
        }
    }
    return false;
}

double clamp01(double x) { return x < 0 ? 0 : (x > 1 ? 1 : x); }

} // namespace

// Expects the channel bits cleared: 144 gives "NoteOn", 145 gives null.
const char* getMidiStatusName(std::int32_t status) { return nameOf(statusNames, status); }

const char* getMidiControllerName(std::int32_t controller) { return nameOf(controllerNames, controller); }

// ---- 7-bit values ------------------------------------------------------------------------------------

bool MidiValueFormatter::print(String& out, const Variant& value) const {
    float v = static_cast<float>(toNumber(value));
    // NaN is replaced before the conversion to an integer and shows as 0.
    if (std::isnan(v)) v = 0;
    // Values beyond -1 … 1 show the end of the 7-bit range rather than wrapping.
    std::int32_t n = formattext::truncToInt32(std::fabs(v) * 127.0f + 0.5f);
    if (n > 127) n = 127;
    std::string text;
    appendInt(text, v < 0 ? -n : n);
    out = ascii(text);
    return true;
}

bool MidiValueFormatter::scan(Variant& out, const String& text) const {
    std::int64_t k = 0;
    if (!formattext::readInteger(formattext::toAscii(text), k)) return false;
    // The range is tested before the negation, since negating the smallest 64-bit integer would
    // overflow. Typed values beyond the range count as 127, so "300" gives about 1.
    const std::int64_t magnitude = k < -127 || k > 127 ? 127 : (k < 0 ? -k : k);
    // The factor is close to 1 / 127, so 64 becomes about 0.504, which prints as 64 again.
    const float v = static_cast<float>(magnitude) * 0.007874016f;
    out.setDouble(k < 0 ? -v : v);
    return true;
}

// The velocity is stored unscaled and the note ignored; the inherited print does the scaling, so 1
// shows as "127".
bool MusicMidiVelocityFormatter::makeValue(Variant& value, std::int32_t, float velocity) {
    value.setDouble(velocity);
    return true;
}

bool MidiVolumeFormatter::print(String& out, const Variant& value) const {
    const std::int64_t v = integerOf(value);
    if (v == 128) {
        out = localizedText(LocalizedKey::kOff);
        return true;
    }
    std::string text;
    appendInt(text, v);
    out = ascii(text);
    return true;
}

bool MidiPanFormatter::print(String& out, const Variant& value) const {
    const std::int64_t v = integerOf(value);
    std::string text = "C";
    if (v != 0) {
        // appendInt adds to the existing text, so the preset "C" must go first, or 5 would read
        // "C5".
        text.clear();
        appendInt(text, v);
    }
    out = ascii(text);
    return true;
}

// ---- channels ----------------------------------------------------------------------------------------

bool MidiChannelFormatter::print(String& out, const Variant& value) const {
    const std::int64_t v = integerOf(value);
    if (v < 0) {
        out = localizedText(LocalizedKey::kOff);
        return true;
    }
    std::string text = "CH ";
    // The largest integer is printed as it is, because adding 1 would overflow.
    appendInt(text, v < std::numeric_limits<std::int64_t>::max() ? v + 1 : v);
    out = ascii(text);
    return true;
}

bool MidiChannelFormatter::scan(Variant& out, const String& text) const {
    String rest(text);
    // Each round looks for a number, then strips one leading "ch" and tries again: "CH 1" fails,
    // becomes "1" and gives index 0. The loop ends because a round without a number either
    // shortens the text or breaks out. The view is rebuilt every time since trimming and cutting
    // change rest.
    for (;;) {
        rest.trimWhitespace();
        templatescan::Value read;
        const std::u16string_view characters(rest.getCharacters(), static_cast<std::size_t>(rest.length()));
        if (templatescan::scan(characters, u"%(1)", &read, 1) == 1) {
            const std::int64_t n = read.asInteger();
            // Typed channels count from 1; 0 and below become -1, which print shows as "Off".
            out.setInt64(n < 1 ? -1 : n - 1);
            return true;
        }
        if (!rest.startsWith(String("ch"), false)) break;
        rest = rest.subString(2);
    }
    // Reached after any "ch" is stripped, so "CH Off" works too. A leading "o" is enough, while
    // the translated word may stand anywhere.
    if (rest.startsWith(String("o"), false) || rest.contains(localizedText(LocalizedKey::kOff), false)) {
        out.setInt64(-1);
        return true;
    }
    return false;
}

// ---- status bytes and controllers --------------------------------------------------------------------

bool MidiStatusFormatter::print(String& out, const Variant& value) const {
    std::int32_t b = static_cast<std::int32_t>(static_cast<std::uint64_t>(integerOf(value)) & 0xFF);
    // Drops the channel of a channel message, so 147 prints "NoteOn" like 144. From 240 on the low
    // bits belong to the status and must stay.
    if (b < 240) b &= 0xF0;
    if (const char* name = getMidiStatusName(b)) {
        out = String(name);
        return true;
    }
    std::string text = "#";
    formattext::appendHex(text, static_cast<std::uint64_t>(b), 2);
    out = ascii(text);
    return true;
}

bool MidiStatusFormatter::scan(Variant& out, const String& text) const {
    std::int32_t status = 0;
    // Names are tried first, then "#" with hexadecimal digits or a decimal integer. A name gives
    // the status without a channel, so 147 printed and scanned back becomes 144.
    if (valueOf(statusNames, text, status)) {
        out.setInt64(status);
        return true;
    }
    return HexValueFormatter::scanHexOrDecimal(out, text);
}

bool MidiControllerNameFormatter::print(String& out, const Variant& value) const {
    const std::int64_t v = integerOf(value);
    // Calls nameOf directly because getMidiControllerName would narrow the 64-bit number first.
    if (const char* name = nameOf(controllerNames, v)) {
        out = String(name);
        return true;
    }
    std::string text = "Control ";
    appendInt(text, v);
    out = ascii(text);
    return true;
}

bool MidiControllerNameFormatter::scan(Variant& out, const String& text) const {
    std::int32_t controller = 0;
    if (valueOf(controllerNames, text, controller)) {
        out.setInt64(controller);
        return true;
    }
    return HexValueFormatter::scanHexOrDecimal(out, text);
}

bool MidiControllerNumberFormatter::print(String& out, const Variant& value) const {
    const std::int64_t v = integerOf(value);
    std::string text;
    // Numbers above 127 leave the text empty, so the named entries 128 to 130 never appear as a
    // "CC" number.
    if (v <= 127) {
        text = "CC ";
        appendInt(text, v);
    }
    out = ascii(text);
    return true;
}

bool MidiControllerNumberFormatter::scan(Variant& out, const String& text) const {
    std::string t = formattext::toAscii(text);
    // The prefix is optional but must be in capitals: "CC 7" and "7" both give 7.
    if (t.rfind("CC", 0) == 0) t = t.substr(2);
    std::int64_t v = 0;
    if (!formattext::readInteger(t, v)) return false;
    out.setInt64(v);
    return true;
}

bool ControllerClassFormatter::print(String& out, const Variant& value) const {
    std::string text = "Control/";
    appendInt(text, integerOf(value));
    out = ascii(text);
    return true;
}

bool ControllerClassFormatter::scan(Variant& out, const String& text) const {
    const std::string t = formattext::toAscii(text);
    // Here the prefix is required, in this exact spelling; the 8 below is its length.
    if (t.rfind("Control/", 0) != 0) return false;
    std::int64_t v = 0;
    if (!formattext::readInteger(t.substr(8), v)) return false;
    out.setInt64(v);
    return true;
}

// ---- normalized controller values --------------------------------------------------------------------

bool ControllerValueFormatter::print(String& out, const Variant& value) const {
    std::string text;
    // Printing does not clamp, so 1.2 shows "120.00", whereas scan limits "150" to 1.
    appendFixed(text, toNumber(value) * 100.0, 2);
    out = ascii(text);
    return true;
}

bool ControllerValueFormatter::scan(Variant& out, const String& text) const {
    double x = 0;
    if (!leadingNumber(text, x)) return false;
    out.setDouble(clamp01(x * 0.01));
    return true;
}

bool PitchBendValueFormatter::print(String& out, const Variant& value) const {
    // Maps 0 to 1 onto -100 to 100: 0.75 gives "+50.00", and the centre 0.5 gives "0.00" without a
    // sign.
    const double e = (toNumber(value) - 0.5) * 200.0;
    std::string text = e > 0 ? "+" : "";
    appendFixed(text, e, 2);
    out = ascii(text);
    return true;
}

bool PitchBendValueFormatter::scan(Variant& out, const String& text) const {
    double x = 0;
    if (!leadingNumber(text, x)) return false;
    // The inverse of print, then clamped: "+50" gives 0.25 + 0.5 = 0.75, and "-300" gives -1,
    // which ends at 0.
    out.setDouble(clamp01(x * 0.005 + 0.5));
    return true;
}

} // namespace tz
