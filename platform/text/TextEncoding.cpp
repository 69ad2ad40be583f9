/*
 * Converts between UTF-16 text and encoded bytes, choosing a converter by the encoding's code.
 * decode first settles how many bytes to read and then appends the result to out; encode fills the
 * caller's buffer, adds a terminator and blanks the buffer if the converter fails. UTF-8 is left
 * to the functions of Utf.h, and Shift-JIS goes through an ICU converter opened anew for a call,
 * so calls share no converter state.
 */
#include "platform/text/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstring>
#include <limits>
#include <memory>

namespace tz::textcodec {
namespace {

// Lets the converter be closed on every way out, the early returns of openShiftJIS included.
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// A strict Shift-JIS converter: malformed or unmappable input stops the conversion with an error instead
// of being replaced, so callers can refuse it. Opening is cheap (ICU caches the table).
Converter openShiftJIS() {
    UErrorCode error = U_ZERO_ERROR;
    Converter converter(ucnv_open("Shift_JIS", &error));
    if (U_FAILURE(error)) return nullptr;
    // ICU calls do nothing when error already holds a failure, so one check after both is enough.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    if (U_FAILURE(error)) return nullptr;
    return converter;
}

bool isSixteenBit(TextEncoding encoding) {
    return encoding == kEncodingUTF16LE || encoding == kEncodingUTF16BE;
}

bool decodeASCII(const unsigned char* bytes, std::size_t size, std::u16string& out) {
    for (std::size_t i = 0; i < size; ++i) {
        if (bytes[i] > 0x7F) return false;
        out.push_back(static_cast<char16_t>(bytes[i]));
    }
    return true;
}

bool decodeUtf16(const unsigned char* bytes, std::size_t size, bool bigEndian, std::u16string& out) {
    if (size % 2 != 0) return false;
    // out may already hold text, so the check at the end covers the new units alone.
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < size; i += 2) {
        const unsigned first = bytes[i], second = bytes[i + 1];
        // Bytes 0x30 0x42 become 0x3042 in big-endian order and 0x4230 in little-endian.
        out.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return isValidUtf16(std::u16string_view(out).substr(start));
}

bool decodeShiftJIS(const char* text, std::size_t size, std::u16string& out) {
    if (size == 0) return true;
    // Keeps size * 2 + 1 within the int32 that ICU takes as a capacity: the largest size allowed
    // gives 2147483645.
    if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2 - 1)) return false;
    Converter converter = openShiftJIS();
    if (!converter) return false;
    // Every byte sequence gives at most two UTF-16 units; one more for the terminator ICU writes.
    std::u16string decoded(size * 2 + 1, u'\0');
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t length =
        ucnv_toUChars(converter.get(), decoded.data(), static_cast<std::int32_t>(decoded.size()), text,
                      static_cast<std::int32_t>(size), &error);
    if (U_FAILURE(error)) return false;
    // length leaves out the terminator. out is extended after success alone, so a failed
    // conversion adds nothing to it.
    decoded.resize(static_cast<std::size_t>(length));
    out += decoded;
    return true;
}

void clear(TextEncoding encoding, char* buffer, std::int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return;
    buffer[0] = 0;
    // A 16-bit terminator is two zero bytes.
    if (isSixteenBit(encoding) && bufferSize >= 2) buffer[1] = 0;
}

bool encodeASCII(std::u16string_view text, char* buffer, std::size_t bufferSize) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        // One byte stays free for the terminator: a buffer of 4 takes 3 characters.
        if (written + 1 >= bufferSize) return false;
        // Replaced rather than refused, unlike Shift-JIS; a surrogate pair is one code point and
        // gives a single '?'.
        buffer[written++] = c <= 0x7F ? static_cast<char>(c) : '?';
    }
    buffer[written] = 0;
    return true;
}

bool encodeUtf16(std::u16string_view text, bool bigEndian, char* buffer, std::size_t bufferSize) {
    if (!isValidUtf16(text)) return false;
    // Halving the buffer cannot overflow as doubling the text could; 2 units need a size of at
    // least 6.
    if (bufferSize / 2 < text.size() + 1) return false;
    std::size_t written = 0;
    for (const char16_t unit : text) {
        const auto high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        buffer[written++] = bigEndian ? high : low;
        buffer[written++] = bigEndian ? low : high;
    }
    buffer[written++] = 0;
    buffer[written] = 0;
    return true;
}

bool encodeShiftJIS(std::u16string_view text, char* buffer, std::int32_t bufferSize) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    Converter converter = openShiftJIS();
    if (!converter) return false;
    UErrorCode error = U_ZERO_ERROR;
    ucnv_fromUChars(converter.get(), buffer, bufferSize, text.data(), static_cast<std::int32_t>(text.size()),
                    &error);
    // A result that fills the buffer exactly has no room for the terminator.
    return U_SUCCESS(error) && error != U_STRING_NOT_TERMINATED_WARNING;
}

} // namespace

bool decode(TextEncoding encoding, const char* text, std::int32_t length, std::u16string& out) {
    // Null is an empty text with length 0 or -1, and an error with a positive length.
    if (!text) return length <= 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t size = 0;
    if (length >= 0) {
        size = static_cast<std::size_t>(length);
    } else if (isSixteenBit(encoding)) {
        // Looks for a zero pair at an even offset, since single zero bytes are common here: 'A' is
        // 0x41 0x00 in little-endian.
        while (bytes[size] != 0 || bytes[size + 1] != 0)
            size += 2;
    } else {
        size = std::strlen(text);
    }
    switch (encoding) {
    case kEncodingASCII:
        return decodeASCII(bytes, size, out);
    case kEncodingUTF8:
        return decodeUtf8(std::string_view(text, size), out);
    case kEncodingUTF16LE:
        return decodeUtf16(bytes, size, false, out);
    case kEncodingUTF16BE:
        return decodeUtf16(bytes, size, true, out);
    case kEncodingShiftJIS:
        return decodeShiftJIS(text, size, out);
    default:
        return false;
    }
}

bool encode(TextEncoding encoding, std::u16string_view text, char* buffer, std::int32_t bufferSize) {
    // Without room for a terminator the buffer is left untouched.
    if (!buffer || bufferSize <= 0) return false;
    const auto size = static_cast<std::size_t>(bufferSize);
    bool done = false;
    switch (encoding) {
    case kEncodingASCII:
        done = encodeASCII(text, buffer, size);
        break;
    case kEncodingUTF8:
        done = encodeUtf8(text, buffer, size);
        break;
    case kEncodingUTF16LE:
        done = encodeUtf16(text, false, buffer, size);
        break;
    case kEncodingUTF16BE:
        done = encodeUtf16(text, true, buffer, size);
        break;
    case kEncodingShiftJIS:
        done = encodeShiftJIS(text, buffer, bufferSize);
        break;
    default:
        break;
    }
    // An encoder may stop halfway with bytes written and no terminator, so the buffer is emptied
    // here.
    if (!done) clear(encoding, buffer, bufferSize);
    return done;
}

} // namespace tz::textcodec
