// Text encodings, and conversion between the library's UTF-16 text and the 8-bit and 16-bit encodings it
// reads and writes.
#pragma once

#include "platform/base/Unknown.h"
#include "platform/text/Utf.h" // the UTF readers and writers the encodings are made of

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

} // namespace tz::textcodec
