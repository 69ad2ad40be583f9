// Locale-free number text for the formatters: fixed-point and integer printing like "%W.Pf" and "%d",
// guarded float-to-integer steps, and reading the number at the start of a text.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tz::formattext {

/** value with decimals places, padded with spaces on the left to width characters ("%W.Df"). */
void appendFixed(std::string& out, double value, std::int32_t decimals, std::int32_t width = 0);
/** value in decimal, zero-padded after the sign to width characters when zeroPad ("%04d"), else
    space-padded. */
void appendInt(std::string& out, std::int64_t value, std::int32_t width = 0, bool zeroPad = false);
/** Upper-case hexadecimal digits, at least digits of them. */
void appendHex(std::string& out, std::uint64_t value, std::int32_t digits);

/** The integer part of x held to the 32-bit range; not a number gives 0. */
std::int32_t truncToInt32(double x);
/** The integer part of x held to the 64-bit range; not a number gives 0. */
std::int64_t truncToInt64(double x);

/** The integer part of a value: an integer as it is, a double truncated and held to the 64-bit range (not
    a number gives 0), anything else 0. */
std::int64_t integerOf(const Variant& value);

/** The finite decimal number at the start of text (after white space); false when there is none. */
bool readNumber(const std::string& text, double& out);
/** The decimal integer at the start of text (after white space); false when there is none or it does not
    fit 64 bits. */
bool readInteger(const std::string& text, std::int64_t& out);

/** The text as 8-bit characters: ASCII as it is, every other character as 0x7F (never part of a number
    or a name). */
std::string toAscii(const String& text);
/** A text object of ASCII text (what the formatters print). */
inline String ascii(const std::string& text) { return String(text.c_str()); }
/** readNumber of a text object's ASCII form (what the formatters scan). */
inline bool leadingNumber(const String& text, double& out) { return readNumber(toAscii(text), out); }
/** ASCII letters in upper or lower case. */
std::string upper(std::string text);
std::string lower(std::string text);
/** Without white space at either end. */
std::string trimmed(const std::string& text);

} // namespace tz::formattext
