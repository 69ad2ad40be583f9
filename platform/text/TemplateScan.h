// Reading numbers out of text by a template ("%(1)", "%i(1).%i(2).%i(3)") and the leading-number reads
// that formatters use; "." is the decimal point whatever the process's locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tz::templatescan {

/** One value read for a placeholder. */
struct Value {
    enum Kind : std::int32_t { kNone, kInteger, kDouble };
    Kind kind = kNone;
    std::int64_t integer = 0;
    double real = 0;

    /** The value as a double (0 when nothing was read). */
    double asDouble() const { return kind == kInteger ? static_cast<double>(integer) : real; }
    /** The value as an integer: a double truncated toward zero and held to the 64-bit range. */
    std::int64_t asInteger() const;
};

/** Reads text against pattern and answers how many values were read, stopping at the first part that
    does not match. In the pattern "%(n)" reads a number (an integer when it has no fraction or exponent,
    else a double), "%i(n)" an integer, each after optional white space, into values[n - 1] (n from 1 to 9;
    an index beyond count is read but not stored); "%%" is a "%"; a white-space character matches any run
    of white space, also none; every other character matches itself. Numbers that do not fit (64-bit
    integers, finite doubles) and "inf" or "nan" are no numbers. */
std::int32_t scan(std::u16string_view text, std::u16string_view pattern, Value* values, std::int32_t count);
std::int32_t scan(std::string_view text, std::string_view pattern, Value* values, std::int32_t count);

/** The 64-bit decimal integer at the start of text after optional white space and an optional sign, held
    to the 64-bit range when it has more digits; answers the characters used, 0 (out unchanged) when there
    are no digits. */
std::size_t readInt64(std::string_view text, std::int64_t& out);
/** The decimal number at the start of text after optional white space: sign, digits with an optional
    fraction, an optional exponent. Answers the characters used, 0 (out unchanged) when there is no number
    or it does not fit a finite double; "inf", "nan" and hexadecimal are no numbers. */
std::size_t readDouble(std::string_view text, double& out);

} // namespace tz::templatescan
