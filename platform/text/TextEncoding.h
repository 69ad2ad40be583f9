// Text encodings, and conversion between the library's UTF-16 text and the 8-bit and 16-bit encodings it
// reads and writes.
#pragma once

#include "platform/base/Unknown.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

using TextEncoding = std::uint32_t;
inline constexpr TextEncoding kEncodingASCII = fourCC("ASCI");
inline constexpr TextEncoding kEncodingUTF8 = fourCC("UTF8");
inline constexpr TextEncoding kEncodingUTF16LE = fourCC("U16L");
inline constexpr TextEncoding kEncodingUTF16BE = fourCC("U16B");
inline constexpr TextEncoding kEncodingShiftJIS = fourCC("SJIS");

} // namespace tz

namespace tz::textcodec {

/** Appends the decoded text to out; false on invalid input or an unknown encoding (out may then hold
    part of the text, so decode into a scratch string). length -1: to the terminator. */
bool decode(TextEncoding encoding, const char* text, std::int32_t length, std::u16string& out);

/** Writes text, terminated, into buffer; false when it does not fit or cannot be encoded, and then the
    buffer holds an empty text. */
bool encode(TextEncoding encoding, std::u16string_view text, char* buffer, std::int32_t bufferSize);

/** True when every surrogate is part of a pair. */
bool isWellFormed(std::u16string_view text);

/** The code point at index, advancing index past it; an unpaired surrogate stands for itself. */
char32_t nextCodePoint(std::u16string_view text, std::size_t& index);

void appendCodePoint(std::u16string& out, char32_t c);

/** Appends c in UTF-8; a lone surrogate is written as itself, so callers that need valid UTF-8 refuse
    surrogates first. */
void appendUtf8(std::string& out, char32_t c);

/** The bytes as UTF-8, each byte that is not part of a valid sequence replaced by U+FFFD. */
std::string toValidUtf8(std::string_view bytes);

/** The largest length <= limit that does not split a valid UTF-8 sequence of bytes; bytes that are not
    part of a valid sequence may be cut anywhere. */
std::size_t utf8CutLength(std::string_view bytes, std::size_t limit);

} // namespace tz::textcodec
