/*
 * Builds and reads the plain number text that the formatters share. The append functions add to
 * the end of the caller's string and pad only the part they added, so calls can be chained into
 * one text. Printing rests on std::to_chars, which ignores the locale, and reading is left to
 * templatescan. The functions keep no state between calls.
 */
#include "audio/displays/formats/FormatText.h"

#include "platform/text/TemplateScan.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace tz::formattext {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Measures only what was appended since start, and text already wider than width is kept whole.
// With afterSign the fill goes behind a leading minus: -5 at width 4 becomes "-005", not "00-5".
void pad(std::string& out, std::size_t start, std::int32_t width, char fill, bool afterSign) {
    const std::size_t length = out.size() - start;
    if (width <= 0 || length >= static_cast<std::size_t>(width)) return;
    std::size_t at = start;
    if (afterSign && at < out.size() && out[at] == '-') ++at;
    out.insert(at, static_cast<std::size_t>(width) - length, fill);
}

} // namespace

void appendFixed(std::string& out, double value, std::int32_t decimals, std::int32_t width) {
    if (decimals < 0) decimals = 0;
    // The cap keeps the longest result inside the buffer below: sign, 309 digits, point and 60
    // decimals make 371 characters, under 400.
    if (decimals > 60) decimals = 60;
    const std::size_t start = out.size();
    if (std::isnan(value)) {
        out += "nan";
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
    } else {
        char digits[400];
        const auto result =
            std::to_chars(digits, digits + sizeof(digits), value, std::chars_format::fixed, decimals);
        if (result.ec == std::errc())
            out.append(digits, result.ptr);
        else
            out += "0";
    }
    pad(out, start, width, ' ', false);
}

void appendInt(std::string& out, std::int64_t value, std::int32_t width, bool zeroPad) {
    // The longest 64-bit integer takes 20 characters, so the conversion cannot run out of room and
    // its error code needs no test.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    const std::size_t start = out.size();
    out.append(digits, result.ptr);
    pad(out, start, width, zeroPad ? '0' : ' ', zeroPad);
}

void appendHex(std::string& out, std::uint64_t value, std::int32_t digits) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value, 16);
    std::string hex(text, result.ptr);
    for (char& c : hex)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if (digits > 0 && hex.size() < static_cast<std::size_t>(digits))
        hex.insert(0, static_cast<std::size_t>(digits) - hex.size(), '0');
    out += hex;
}

std::int32_t truncToInt32(double x) {
    if (std::isnan(x)) return 0;
    // Casting a double that does not fit the integer type is undefined, so both limits are tested
    // before the cast.
    if (x >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (x <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(x);
}

std::int64_t truncToInt64(double x) {
    if (std::isnan(x)) return 0;
    // As a double this literal rounds up to 2^63, the first value that no longer fits; hence >=
    // and not >.
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

std::int64_t integerOf(const Variant& value) {
    // An integer skips the detour through double, which would lose digits beyond 2^53.
    if (value.isInt()) return value.intValue;
    if (value.isFloat()) return truncToInt64(value.floatValue);
    return 0;
}

bool readNumber(const std::string& text, double& out) { return templatescan::readDouble(text, out) != 0; }

bool readInteger(const std::string& text, std::int64_t& out) {
    templatescan::Value value;
    // Only a count of one converted value is a success; otherwise out keeps its old content.
    if (templatescan::scan(std::string_view(text), std::string_view("%i(1)"), &value, 1) != 1) return false;
    out = value.integer;
    return true;
}

std::string toAscii(const String& text) {
    std::string out;
    const char16_t* c = text.getCharacters();
    const std::int32_t length = text.length();
    out.reserve(static_cast<std::size_t>(length));
    // Each UTF-16 unit gives one byte, so positions and length stay the same as in the text
    // object.
    for (std::int32_t i = 0; i < length; ++i)
        out.push_back(c[i] < 0x80 ? static_cast<char>(c[i]) : '\x7F');
    return out;
}

std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string trimmed(const std::string& text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace tz::formattext
