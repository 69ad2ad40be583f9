/*
 * Prints float parameter values into C string buffers and scans typed text back into floats. Each
 * formatter takes its input from a FormatRequest; print builds a std::string and hands it to
 * Output::write, while scan leaves its result in the request's value. Some formats also consult
 * the request's range, where index 0 is the minimum and index 1 the maximum, and do without it
 * when it is null. The format objects are constants gathered in one ordered table, which feeds
 * both the registration and the list of names.
 */
#include "audio/displays/formats/ValueFormats.h"

#include "audio/displays/formats/FormatText.h"
#include "platform/text/TemplateScan.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

namespace tz {
namespace {

using formattext::appendFixed;
using formattext::appendInt;
using formattext::truncToInt32;

// Texts assembled in steps are cut to what a 128-byte buffer holds.
constexpr std::size_t kAssembledLimit = 127;

// A null text contains nothing, so the scans can test for a unit without checking the pointer
// first.
bool contains(const char* text, const char* part) { return text && std::strstr(text, part) != nullptr; }

/** The C library's copy into the request buffer, cut to its size. */
class Output : public CStringFormatter {
public:
    static bool write(FormatRequest& request, std::string& text, bool assembled) {
        // The cut at 127 characters applies before the copy, whatever the size of the request's
        // own buffer.
        if (assembled && text.size() > kAssembledLimit) text.resize(kAssembledLimit);
        return copyOut(request, text.c_str());
    }
};

/** A scanned value stays finite: false (and 0) when a step made it overflow. */
bool keepFinite(FormatRequest& request, double value) {
    // The limit is tested while the value is still a double, since converting a double beyond
    // FLT_MAX to float is undefined.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        request.value = 0;
        return false;
    }
    request.value = static_cast<float>(value);
    return true;
}

// Stores the parsed value in the request even when it reports failure, so a caller that ignores
// the result still finds a value there.
bool readDecimal(FormatRequest& request) {
    float value = 0;
    const bool ok = parseFloat(value, request.text);
    request.value = value;
    return ok;
}

} // namespace

// ---- frequencies -------------------------------------------------------------------------------------

bool FrequencyFormatter::print(FormatRequest& request) const {
    const float v = request.value;
    std::string text;
    if (v >= 1000.0f) {
        appendFixed(text, v * 0.001f, decimals);
        text += " kHz";
    } else {
        // Only a formatter made with two decimals drops a place from 100 Hz up; those with none or
        // one keep theirs.
        appendFixed(text, v, decimals == 2 && v >= 100.0f ? 1 : decimals);
        text += " Hz";
    }
    return Output::write(request, text, false);
}

bool FrequencyFormatter::scan(FormatRequest& request) const {
    if (!readDecimal(request)) return false;
    // The product is checked because a number that fits a float may overflow once multiplied by
    // 1000.
    if (contains(request.text, "k")) return keepFinite(request, request.value * 1000.0f);
    return true;
}

bool AutoFrequencyFormatter::print(FormatRequest& request) const {
    const float v = request.value;
    std::string text;
    if (v < 10.0f) {
        appendFixed(text, v, 2, 1);
        text += " Hz";
    } else if (v < 100.0f) {
        appendFixed(text, v, 1, 2);
        text += " Hz";
    } else if (v < 1000.0f) {
        appendFixed(text, v, 0, 3);
        text += " Hz";
    } else {
        appendFixed(text, v * 0.001f, 2, 1);
        // The "k" alone is enough for scan to multiply by 1000 again.
        text += " k";
    }
    return Output::write(request, text, false);
}

bool AutoFrequencyFormatter::scan(FormatRequest& request) const {
    static const char* const upperNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    static const char* const lowerNames[12] = {"c",  "c#", "d",  "d#", "e",  "f",
                                               "f#", "g",  "g#", "a",  "a#", "b"};
    readDecimal(request); // a text without a number reads as 0 here
    const char* text = request.text ? request.text : "";

    // Runs from B down to C so that each sharp is tried before its natural: "C#4" also contains
    // "C" and would otherwise be taken for C4. A note name found anywhere in the text takes
    // precedence over a plain number.
    for (std::int32_t step = 11; step >= 0; --step) {
        const char* found = std::strstr(text, upperNames[step]);
        const char* name = upperNames[step];
        if (!found) {
            found = std::strstr(text, lowerNames[step]);
            name = lowerNames[step];
        }
        if (!found) continue;
        std::int64_t octave = 0;
        templatescan::readInt64(found + std::strlen(name), octave);
        // Octaves far beyond hearing are held where the arithmetic stays exact and finite.
        if (octave > 1000) octave = 1000;
        if (octave < -1000) octave = -1000;
        // Counts semitones from A4 and divides by 12 for octaves. A4 gives 5 * 12 + 9 - 69 = 0,
        // hence 440 Hz; C4 gives -9, an exponent of -0.75 and about 261.63 Hz.
        const float exponent = static_cast<float>((octave + 1) * 12 + step - 69) * 0.083333336f;
        const double hertz = 440.0 * std::pow(2.0, static_cast<double>(exponent));
        // Even at octave 1000 the power is finite as a double, but it is far beyond a float, so it
        // is held at FLT_MAX before the conversion.
        request.value = static_cast<float>(hertz > FLT_MAX ? FLT_MAX : hertz);
        return true;
    }
    if (contains(text, "k")) {
        const float scaled = request.value * 1000.0f;
        // An overflow is held at the largest float with its sign, where FrequencyFormatter::scan
        // refuses it; this scan accepts every text.
        request.value = std::isfinite(scaled) ? scaled : std::copysign(FLT_MAX, scaled);
    }
    return true;
}

bool EqqFormatter::print(FormatRequest& request) const {
    std::string text;
    appendFixed(text, request.value * 2.0f, 2);
    return Output::write(request, text, false);
}

bool EqqFormatter::scan(FormatRequest& request) const {
    if (!readDecimal(request)) return false;
    // Reverses the doubling in print, so "1.00" becomes 0.5. Halving cannot overflow, so no finite
    // check is needed.
    request.value *= 0.5f;
    return true;
}

// ---- decibels ----------------------------------------------------------------------------------------

bool DecibelValueFormatter::print(FormatRequest& request) const {
    std::string text;
    appendFixed(text, request.value, decimals);
    if (unit) text += " dB";
    return Output::write(request, text, false);
}

bool DecibelValueFormatter::scan(FormatRequest& request) const { return readDecimal(request); }

bool GainDbFormatter::print(FormatRequest& request) const {
    // Not a number counts as no gain at all.
    const float v = std::isnan(request.value) ? 0.0f : request.value;
    std::string text;
    // The threshold lies at about -144 dB. Zero and negative factors end up here too, so the
    // logarithm below sees only positive numbers.
    if (v < 6.31684e-8f) {
        text = "-oo";
        if (unit) text += " dB";
        return Output::write(request, text, true);
    }
    const float exact = 20.0f * std::log10(v);
    // Rounds to tenths by adding half a step away from zero and then truncating. A factor of 2 is
    // 6.0206 dB, which becomes 60.706, then 60, then "+6.0"; a factor of 0.5 gives "-6.0" in the
    // same way.
    const float tenths = exact >= 0 ? exact * 10.0f + 0.5f : exact * 10.0f - 0.5f;
    const float d = static_cast<float>(truncToInt32(tenths)) * 0.1f;
    // Tested after rounding, so a factor of 1.001, about 0.009 dB, shows as zero without a plus
    // sign.
    if (d == 0.0f) {
        text = "0 dB";
    } else {
        if (d > 0) text = "+";
        appendFixed(text, d, 1);
        if (unit) text += " dB";
    }
    return Output::write(request, text, true);
}

bool GainDbFormatter::scan(FormatRequest& request) const {
    if (!readDecimal(request)) return false;
    const float decibels = request.value;
    if (decibels < -144.0f) {
        // This is the factor for -144 dB. It lies just under the threshold in print, so anything
        // scanned below -144 dB prints as "-oo".
        request.value = 6.309573e-8f;
        return true;
    }
    // 6 dB gives 10 to the power 0.3, about 1.995. Above roughly 770 dB the factor no longer fits
    // a float and the scan fails with the value at 0.
    return keepFinite(request, std::pow(10.0f, decibels * 0.05f));
}

bool DbInfFormatter::print(FormatRequest& request) const {
    std::string text;
    // Without a range there is no known minimum, and the number itself is printed.
    if (request.range && request.value <= request.range[0])
        text = "-oo";
    else
        appendFixed(text, request.value, 1);
    if (unit) text += " dB";
    return Output::write(request, text, true);
}

bool DbInfFormatter::scan(FormatRequest& request) const { return readDecimal(request); }

// ---- times -------------------------------------------------------------------------------------------

bool TimeFormatter::print(FormatRequest& request) const {
    const float v = request.value;
    // The steps are chosen by magnitude, so negative times get the same unit and decimals as
    // positive ones.
    const float a = std::fabs(v);
    std::string text;
    if (a < 0.01f) {
        appendFixed(text, v * 1000.0f, 2, 1);
        text += " ms";
    } else if (a < 0.1f) {
        appendFixed(text, v * 1000.0f, 1, 2);
        text += " ms";
    } else if (a < 1.0f) {
        appendFixed(text, v * 1000.0f, 0, 3);
        text += " ms";
    } else {
        appendFixed(text, v, 2, 1);
        text += " s";
    }
    return Output::write(request, text, false);
}

bool TimeFormatter::scan(FormatRequest& request) const {
    if (!readDecimal(request)) return false;
    // "ms" has to be tested before "s", because every text with "ms" also contains an "s".
    if (contains(request.text, "ms")) {
        request.value *= 0.001f;
        return true;
    }
    if (contains(request.text, "s")) return true;
    // With no unit, a number of at least 1000 times the minimum is taken as milliseconds. With a
    // minimum of 0.01 s the limit is 10: "50" becomes 0.05 s, while "5" stays 5 s.
    if (request.range && request.value >= request.range[0] * 1000.0f) request.value *= 0.001f;
    return true;
}

bool MillisecondsFormatter::print(FormatRequest& request) const {
    const float v = request.value;
    std::string text;
    if (variant == 1) {
        appendFixed(text, v, v < 10.0f ? 3 : 2);
    } else if (variant == 2) {
        appendInt(text, nearestInt(v));
    } else if (v < 1.0f) {
        text = "0.";
        // Truncates instead of rounding, since a rounded 0.99 would give the digit pair 10 and
        // print "0.10". As it is, 0.99 gives "0.9 ms".
        appendInt(text, truncToInt32(v * 10.0f));
    } else {
        appendFixed(text, v, 1);
    }
    text += " ms";
    return Output::write(request, text, true);
}

bool MillisecondsFormatter::scan(FormatRequest& request) const { return readDecimal(request); }

// ---- ratio and pan -----------------------------------------------------------------------------------

bool RatioFormatter::print(FormatRequest& request) const {
    std::string text;
    // Only the exact maximum counts as infinite, and only when it is at least 50; a smaller
    // maximum is an ordinary ratio and prints as a number.
    if (request.range && request.value == request.range[1] && request.range[1] >= 50.0f)
        text = "inf";
    else
        appendFixed(text, request.value, 1, 2);
    text += ":1";
    return Output::write(request, text, false);
}

bool RatioFormatter::scan(FormatRequest& request) const {
    if (request.range && request.range[1] >= 50.0f && contains(request.text, "inf")) {
        // Stores the very maximum that print compares against, so a scanned "inf" prints as
        // "inf:1" again.
        request.value = request.range[1];
        return true;
    }
    return readDecimal(request);
}

bool PanFormatter::print(FormatRequest& request) const {
    const float v = request.value;
    std::string text;
    if (variant == 1 && v <= 0.0f) {
        text = "<L>";
    } else if (variant == 1 && v >= 1.0f) {
        text = "<R>";
    } else {
        const float k = variant == 1 ? 200.0f : 100.0f;
        // Scales the distance from the centre to 50 steps a side, or 100 in variant 1, and rounds
        // it. A value of 0.25 gives L25 in variant 0 and L50 in variant 1; distances that round to
        // 0 show as the centre.
        const std::int32_t n = truncToInt32(std::fabs(v - 0.5f) * k + 0.5f);
        if (n == 0) {
            text = "<C>";
        } else {
            text = v < 0.5f ? "L" : "R";
            appendInt(text, n);
        }
    }
    return Output::write(request, text, true);
}

bool PanFormatter::scan(FormatRequest& request) const {
    if (!request.text) return false;
    // Looks at no more than 15 characters; the upper-casing that follows lets "l20" pass as "L20".
    std::string text(request.text, strnlen(request.text, 15));
    text = formattext::upper(text);
    const float m = variant == 1 ? 100.0f : 50.0f;
    bool matched = false;
    float value = 0;
    if (variant == 1 && text.rfind("<R", 0) == 0) {
        value = 1.0f;
        matched = true;
    } else if (variant == 1 && text.rfind("<L", 0) == 0) {
        value = 0.0f;
        matched = true;
    }
    // A "C" anywhere in the text means the centre and overrides an edge matched above.
    if (text.find('C') != std::string::npos) {
        value = 0.5f;
        matched = true;
    } else if (!text.empty() && (text[0] == 'L' || text[0] == 'R')) {
        double number = 0;
        formattext::readNumber(text.substr(1), number);
        const float x = static_cast<float>(number);
        // Inverts the scaling of print. In variant 0 "L25" gives 0.5 - 0.5 * 0.5 = 0.25 and "R25"
        // gives 1.5 * 0.5 = 0.75. "L80" would give -0.3, which the limit below raises to 0.
        value = text[0] == 'L' ? 0.5f - (x / m) * 0.5f : (x / m + 1.0f) * 0.5f;
        matched = true;
    }
    // A plain number without a side letter is refused, and the request keeps its old value.
    if (!matched) return false;
    // Not a number (a huge typed number over a huge divisor) is taken as the low end.
    request.value = std::isnan(value) ? 0.0f : std::fmin(std::fmax(value, 0.0f), 1.0f);
    return true;
}

// ---- tempo and count ---------------------------------------------------------------------------------

bool BpmFormatter::print(FormatRequest& request) const {
    const float v = request.value;
    const double sign = v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0);
    // Brings the value to four decimals first, which removes float noise: 120.00001 becomes
    // 1200000 ten-thousandths and then 120.
    const double rounded = std::floor(static_cast<double>(v * 10000.0f) + 0.5 * sign) * 0.0001;
    std::string text;
    appendFixed(text, rounded, decimals);
    if (unit) text += " BPM";
    return Output::write(request, text, true);
}

bool BpmFormatter::scan(FormatRequest& request) const { return readDecimal(request); }

bool CountFormatter::print(FormatRequest& request) const {
    std::string text;
    // The fraction is dropped, not rounded: 7.9 with four digits prints "0007".
    appendInt(text, truncToInt32(request.value), digits, true);
    return Output::write(request, text, false);
}

bool CountFormatter::scan(FormatRequest& request) const {
    std::int64_t value = 0;
    if (!request.text || templatescan::readInt64(request.text, value) == 0) return false;
    // A float holds whole numbers exactly only up to 16777216, so larger counts may be stored as a
    // neighbouring value.
    request.value = static_cast<float>(value);
    return true;
}

// ---- the families and their registration -------------------------------------------------------------

const CStringFormatter& getMillisecondsFormatter(std::int32_t variant) {
    // Objects local to the function are built on the first call, so the getter also works while
    // other files are still initialising their own statics. The returned references stay valid
    // until the program ends.
    static const MillisecondsFormatter normal("ms", 0);
    static const MillisecondsFormatter fine("ms.fine", 1);
    static const MillisecondsFormatter whole("ms.0", 2);
    return variant == 1 ? static_cast<const CStringFormatter&>(fine)
                        : (variant == 2 ? static_cast<const CStringFormatter&>(whole) : normal);
}

const CStringFormatter& getPanFormatter(std::int32_t variant) {
    static const PanFormatter pan("pan", 0);
    static const PanFormatter pan100("pan.100", 1);
    return variant == 1 ? pan100 : pan;
}

namespace {

// The table below stores the addresses of these constants, so they have to live as long as the
// program. Each name ending in ".value" has the same decimals as its partner and differs only in
// leaving out the unit.
const FrequencyFormatter freq("freq", 2);
const FrequencyFormatter freq0("freq.0", 0);
const FrequencyFormatter freq1("freq.1", 1);
const AutoFrequencyFormatter freqAuto("freq.auto");
const EqqFormatter eqq("eqq");
const DecibelValueFormatter gain("gain", 2, true);
const DecibelValueFormatter gain0("gain.0", 0, true);
const DecibelValueFormatter gain1("gain.1", 1, true);
const DecibelValueFormatter gain0Value("gain.0.value", 0, false);
const DecibelValueFormatter gain1Value("gain.1.value", 1, false);
const DecibelValueFormatter gainValue("gain.value", 2, false);
const GainDbFormatter gainDb("gain.db", true);
const GainDbFormatter gainDbValue("gain.db.value", false);
const DbInfFormatter dbInf("db.inf", true);
const DbInfFormatter dbInfValue("db.inf.value", false);
const TimeFormatter timeFormat("time");
const RatioFormatter ratio("ratio");
const BpmFormatter bpm("bpm", 2, true);
const BpmFormatter bpm0("bpm.0", 0, true);
const BpmFormatter bpm1("bpm.1", 1, true);
const BpmFormatter bpm0Value("bpm.0.value", 0, false);
const BpmFormatter bpm1Value("bpm.1.value", 1, false);
const CountFormatter countFormat("count", 4);

// The order is the lookup order, and the first name registered wins.
const CStringFormatter* const* valueFormats() {
    static const CStringFormatter* const formats[] = {
        &freq,
        &freq0,
        &freq1,
        &freqAuto,
        &eqq,
        &gain,
        &gain0,
        &gain1,
        &gain0Value,
        &gain1Value,
        &gainValue,
        &gainDb,
        &gainDbValue,
        &dbInf,
        &dbInfValue,
        &timeFormat,
        &getMillisecondsFormatter(0),
        &getMillisecondsFormatter(1),
        &getMillisecondsFormatter(2),
        &ratio,
        &getPanFormatter(0),
        &getPanFormatter(1),
        &bpm,
        &bpm0,
        &bpm1,
        &bpm0Value,
        &bpm1Value,
        &countFormat,
    };
    // Guards the count that is repeated as a plain 28 in the name array, both loops and
    // getValueFormatNames; adding or removing a format means changing all of them together.
    static_assert(sizeof(formats) / sizeof(formats[0]) == 28);
    return formats;
}

const char* const* valueFormatNames() {
    static const char* names[28] = {};
    // The initialiser of this static runs once, even with several threads calling, and the others
    // wait until the names are filled in.
    static const bool filled = [] {
        for (std::int32_t i = 0; i < 28; ++i)
            names[i] = valueFormats()[i]->getName();
        return true;
    }();
    (void)filled;
    return names;
}

} // namespace

void registerValueFormats() {
    static std::once_flag once;
    // Threads that call at the same time wait here until the first has added all the formats, so
    // none returns with a partly filled registry.
    std::call_once(once, [] {
        for (std::int32_t i = 0; i < 28; ++i)
            ParamFormatRegistry::instance().add(*valueFormats()[i]);
    });
}

const char* const* getValueFormatNames(std::int32_t& count) {
    // The array has no null at its end, so callers need this count to know where to stop. The
    // names can be read without registering the formats first.
    count = 28;
    return valueFormatNames();
}

} // namespace tz
