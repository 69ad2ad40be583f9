/*
 * Reads numbers out of 8-bit or UTF-16 text, either by walking a text and a pattern side by side
 * or straight from the start of a text. Both public scans forward to scanAny, which calls readReal
 * or readInteger at a placeholder; readInt64 and readDouble use the same two readers from position
 * 0. The readers answer the position after the number, or npos for none, and touch the caller's
 * number on success alone.
 */
#include "platform/text/TemplateScan.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tz::templatescan {
namespace {

// The longest number text looked at; longer digit runs still count but are read from this many.
constexpr std::size_t kMaxNumberText = 400;

template <class Char>
bool isSpace(Char c) {
    // A fixed ASCII set, so neither the locale nor Unicode spaces such as U+3000 change what is
    // skipped.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class Char>
bool isDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <class Char>
std::size_t skipSpace(std::basic_string_view<Char> text, std::size_t i) {
    while (i < text.size() && isSpace(text[i]))
        ++i;
    return i;
}

/** The ASCII copy of text[begin, end) that from_chars reads; false when it is too long to copy. */
template <class Char>
bool copyNumber(std::basic_string_view<Char> text, std::size_t begin, std::size_t end, std::string& out) {
    if (end - begin > kMaxNumberText) return false;
    out.clear();
    for (std::size_t i = begin; i < end; ++i)
        out.push_back(static_cast<char>(text[i]));
    return true;
}

/** Reads an integer at i (after white space): answers the end, or npos when there is none or it does not
    fit; with saturate, too many digits give the 64-bit limit instead. */
template <class Char>
std::size_t readInteger(std::basic_string_view<Char> text, std::size_t i, std::int64_t& out, bool saturate) {
    i = skipSpace(text, i);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    const std::size_t digits = i;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    while (i < text.size() && isDigit(text[i])) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, since unsigned arithmetic would wrap unnoticed. At
        // 1844674407370955161 a digit 5 still fits and a 6 does not. The loop runs on after an
        // overflow so that the returned end lies past the whole run of digits.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + digit;
        ++i;
    }
    if (i == digits) return std::string_view::npos;
    // The negative side reaches one further: 9223372036854775808 is allowed after '-' but not
    // without it.
    const std::uint64_t limit = negative
                                    ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1
                                    : static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (overflow || magnitude > limit) {
        if (!saturate) return std::string_view::npos;
        magnitude = limit;
    }
    // Negated as unsigned, because the lowest int64 has no positive counterpart to negate.
    out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return i;
}

/** Reads a decimal number at i (after white space); integral tells whether it had neither fraction nor
    exponent. Answers the end, or npos. */
template <class Char>
std::size_t readReal(std::basic_string_view<Char> text, std::size_t i, double& out, bool& integral) {
    i = skipSpace(text, i);
    const std::size_t begin = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t numberStart = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    // Digits on one side of the point are enough: "5." and ".5" are numbers, "." is not.
    bool digits = i != numberStart;
    integral = true;
    if (i < text.size() && text[i] == '.') {
        const std::size_t fraction = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        digits = digits || i != fraction;
        integral = false;
    }
    if (!digits) return std::string_view::npos;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // Looks ahead without moving i, so an 'e' without digits stays unread: "2em" gives 2 and
        // ends at the 'e'.
        std::size_t exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
        if (exponent < text.size() && isDigit(text[exponent])) {
            i = exponent;
            while (i < text.size() && isDigit(text[i]))
                ++i;
            integral = false;
        }
    }
    std::string copy;
    // from_chars takes no '+'.
    const std::size_t from = text[begin] == '+' ? begin + 1 : begin;
    if (!copyNumber(text, from, i, copy)) return std::string_view::npos;
    double value = 0;
    const auto result = std::from_chars(copy.data(), copy.data() + copy.size(), value);
    // A value such as 1e999 is out of range, and leaving here keeps out unchanged.
    if (result.ec != std::errc() || result.ptr != copy.data() + copy.size() || !std::isfinite(value))
        return std::string_view::npos;
    out = value;
    return i;
}

template <class Char>
std::int32_t scanAny(std::basic_string_view<Char> text, std::basic_string_view<Char> pattern, Value* values,
                     std::int32_t count) {
    std::int32_t read = 0;
    std::size_t t = 0;
    std::size_t p = 0;
    while (p < pattern.size()) {
        const Char c = pattern[p];
        if (c == '%') {
            if (p + 1 < pattern.size() && pattern[p + 1] == '%') {
                if (t >= text.size() || text[t] != '%') return read;
                ++t;
                p += 2;
                continue;
            }
            std::size_t q = p + 1;
            const bool integerOnly = q < pattern.size() && pattern[q] == 'i';
            if (integerOnly) ++q;
            // q stands where '(' should be, after the optional 'i', so the three characters "(n)"
            // must still fit in the pattern.
            if (q + 2 >= pattern.size() || pattern[q] != '(' || !isDigit(pattern[q + 1]) ||
                pattern[q + 2] != ')') {
                // Not a placeholder: the "%" is an ordinary character.
                if (t >= text.size() || text[t] != c) return read;
                ++t;
                ++p;
                continue;
            }
            // "%(1)" is index 0. "%(0)" gives -1: its number is read and counted but not stored.
            const std::int32_t index = static_cast<std::int32_t>(pattern[q + 1] - '0') - 1;
            Value value;
            std::size_t end = std::string_view::npos;
            if (integerOnly) {
                end = readInteger(text, t, value.integer, false);
                value.kind = Value::kInteger;
            } else {
                bool integral = true;
                end = readReal(text, t, value.real, integral);
                if (end != std::string_view::npos && integral) {
                    std::int64_t whole = 0;
                    // Whole numbers are read again as integers because a double loses exactness
                    // above 2^53, as with 9007199254740993. One too big for 64 bits, such as
                    // 9223372036854775808, makes this read fail and stays a double.
                    if (readInteger(text, t, whole, false) == end) {
                        value.integer = whole;
                        value.kind = Value::kInteger;
                    } else {
                        value.kind = Value::kDouble;
                    }
                } else {
                    value.kind = Value::kDouble;
                }
            }
            // Values stored before the mismatch stay, and entries not reached keep what the caller
            // had in them.
            if (end == std::string_view::npos) return read;
            if (values && index >= 0 && index < count) values[index] = value;
            ++read;
            t = end;
            p = q + 3;
            continue;
        }
        if (isSpace(c)) {
            t = skipSpace(text, t);
            ++p;
            continue;
        }
        if (t >= text.size() || text[t] != c) return read;
        ++t;
        ++p;
    }
    // Text left over after the pattern is ignored: "%(1)" on "12 px" answers 1.
    return read;
}

} // namespace

std::int64_t Value::asInteger() const {
    if (kind == kInteger) return integer;
    if (kind != kDouble || std::isnan(real)) return 0;
    // This literal rounds to 2^63 as a double, the first value that does not fit. The bounds come
    // first because casting a double outside the range is undefined.
    if (real >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (real <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(real);
}

std::int32_t scan(std::u16string_view text, std::u16string_view pattern, Value* values, std::int32_t count) {
    return scanAny(text, pattern, values, count);
}

std::int32_t scan(std::string_view text, std::string_view pattern, Value* values, std::int32_t count) {
    return scanAny(text, pattern, values, count);
}

std::size_t readInt64(std::string_view text, std::int64_t& out) {
    const std::size_t end = readInteger(text, 0, out, true);
    // A number uses at least one character, so 0 is free to mean none. "99999999999999999999"
    // gives the highest int64 and answers 20.
    return end == std::string_view::npos ? 0 : end;
}

std::size_t readDouble(std::string_view text, double& out) {
    bool integral = true;
    const std::size_t end = readReal(text, 0, out, integral);
    return end == std::string_view::npos ? 0 : end;
}

} // namespace tz::templatescan
