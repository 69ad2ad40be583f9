// Reading and writing numbers as UTF-16 text, shared by the number face and value parsing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tz::numbertext {

/** The text without Unicode white space at either end. */
std::u16string_view trimmed(std::u16string_view text);

/** The whole text as a decimal integer with an optional sign; false on anything else or overflow. */
bool parseInteger(std::u16string_view text, std::int64_t& out);
/** The whole text as a decimal double with an optional sign and exponent; false on anything else,
    including "inf", "nan", hexadecimal and values out of range. */
bool parseDouble(std::u16string_view text, double& out);
/** The same for 8-bit text (a byte above 0x7F is never part of a number). */
bool parseInteger(std::string_view text, std::int64_t& out);
bool parseDouble(std::string_view text, double& out);

void appendInteger(std::u16string& out, std::int64_t value, std::int32_t minDigits);
void appendHex(std::u16string& out, std::int64_t value, std::int32_t digits);
/** decimals < 0: the shortest round-trip form. */
void appendDouble(std::u16string& out, double value, std::int32_t decimals);

} // namespace tz::numbertext
