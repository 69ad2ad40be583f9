/*
 * Converts between numbers and UTF-16 text through the standard charconv functions, which ignore
 * the process's locale. The UTF-16 parsers narrow the text to ASCII and pass it to the 8-bit
 * overloads, where the accepted forms are decided. Those parse into a local value and set the
 * caller's number after the whole text has been consumed, so a failed parse leaves it unchanged.
 * White space makes a parse fail, so text that may carry it goes through trimmed first. The append
 * functions add to the end of the string they are given.
 */
#include "platform/text/NumberText.h"

#include "platform/text/TextEncoding.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <charconv>

namespace tz::numbertext {
namespace {

// Caps that keep a wild width from turning into a huge allocation.
constexpr std::int32_t kMaxDigits = 256;
// With this cap the longest fixed form is a sign, 309 digits, a point and 100 decimals, 411
// characters, which fits the 512 of appendDouble's buffer.
constexpr std::int32_t kMaxDecimals = 100;

// The text as ASCII for std::from_chars; false when a character is not ASCII (never part of a number).
bool toASCII(std::u16string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (const char16_t c : text) {
        if (c > 0x7F) return false;
        out.push_back(static_cast<char>(c));
    }
    return true;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips a leading '+' (which std::from_chars does not take); the sign must be followed by a digit or '.'.
const char* skipSign(const char* p, const char* end) {
    // Empty text comes back as end, while null means a bad start, so the parsers test for both.
    if (p == end) return p;
    const char* digits = (*p == '+' || *p == '-') ? p + 1 : p;
    // Looking past the sign stops "+-5": with the '+' dropped, from_chars would read the rest as
    // -5.
    if (digits == end || !(isDigit(*digits) || *digits == '.')) return nullptr;
    return *p == '+' ? digits : p;
}

void appendASCII(std::u16string& out, const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p)
        out.push_back(static_cast<char16_t>(*p));
}

} // namespace

std::u16string_view trimmed(std::u16string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t next = start;
        if (!u_isUWhiteSpace(static_cast<UChar32>(textcodec::nextCodePoint(text, next)))) break;
        start = next;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t previous = end - 1;
        char32_t c = text[previous];
        // A trail unit is joined with the lead before it so that a supplementary character is
        // tested whole.
        if (U16_IS_TRAIL(c) && previous > start && U16_IS_LEAD(text[previous - 1])) {
            --previous;
            c = U16_GET_SUPPLEMENTARY(text[previous], text[previous + 1]);
        }
        if (!u_isUWhiteSpace(static_cast<UChar32>(c))) break;
        end = previous;
    }
    return text.substr(start, end - start);
}

bool parseInteger(std::u16string_view text, std::int64_t& out) {
    std::string ascii;
    return toASCII(text, ascii) && parseInteger(std::string_view(ascii), out);
}

bool parseInteger(std::string_view ascii, std::int64_t& out) {
    const char* end = ascii.data() + ascii.size();
    const char* p = skipSign(ascii.data(), end);
    if (!p || p == end) return false;
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, 10);
    // from_chars is content with a prefix, so comparing stop with end is what refuses "12x".
    if (error != std::errc() || stop != end) return false;
    out = value;
    return true;
}

bool parseDouble(std::u16string_view text, double& out) {
    std::string ascii;
    return toASCII(text, ascii) && parseDouble(std::string_view(ascii), out);
}

bool parseDouble(std::string_view ascii, double& out) {
    // Only decimal forms: this keeps out "inf", "nan" and hexadecimal, which from_chars would take.
    const bool decimal = std::all_of(ascii.begin(), ascii.end(), [](char c) {
        return isDigit(c) || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-';
    });
    if (!decimal) return false;
    const char* end = ascii.data() + ascii.size();
    const char* p = skipSign(ascii.data(), end);
    if (!p || p == end) return false;
    double value = 0;
    const auto [stop, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error != std::errc() || stop != end) return false;
    out = value;
    return true;
}

void appendInteger(std::u16string& out, std::int64_t value, std::int32_t minDigits) {
    // The magnitude as unsigned, so the lowest int64 has one too.
    const std::uint64_t magnitude =
        value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
    // An unsigned 64-bit number has at most 20 digits, so to_chars cannot run out of room and its
    // error needs no test.
    char digits[24];
    const auto [stop, error] = std::to_chars(digits, digits + sizeof digits, magnitude);
    (void)error;
    if (value < 0) out.push_back(u'-');
    const auto count = static_cast<std::int32_t>(stop - digits);
    // The width counts digits without the sign: -5 with minDigits 3 becomes "-005".
    const std::int32_t width = std::min(minDigits, kMaxDigits);
    if (width > count) out.append(static_cast<std::size_t>(width - count), u'0');
    appendASCII(out, digits, stop);
}

void appendHex(std::u16string& out, std::int64_t value, std::int32_t digits) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    auto bits = static_cast<std::uint64_t>(value);
    // No width given: count the hex digits needed, so 0x1F gives 2 and zero gives 1.
    if (digits <= 0) {
        digits = 1;
        for (std::uint64_t rest = bits >> 4; rest != 0; rest >>= 4)
            ++digits;
    }
    digits = std::min(digits, kMaxDigits);
    std::u16string text(static_cast<std::size_t>(digits), u'0');
    // Filled from the right, so a width too small drops the high digits (0x1234 in 2 digits is
    // "34"). A negative value shows its 64-bit two's complement, 16 digits for -1 without a width.
    for (std::size_t i = text.size(); i-- > 0 && bits != 0; bits >>= 4)
        text[i] = static_cast<char16_t>(kHex[bits & 0xF]);
    out += text;
}

void appendDouble(std::u16string& out, double value, std::int32_t decimals) {
    // Fixed notation of the largest double needs 309 digits before the point.
    char text[512];
    std::to_chars_result result;
    if (decimals < 0)
        result = std::to_chars(text, text + sizeof text, value);
    else
        result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                               std::min(decimals, kMaxDecimals));
    if (result.ec != std::errc()) return;
    appendASCII(out, text, result.ptr);
}

} // namespace tz::numbertext
