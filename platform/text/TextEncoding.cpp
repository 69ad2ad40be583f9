#include "platform/text/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utf16.h>

#include <cstring>
#include <limits>
#include <memory>

namespace tz::textcodec {
namespace {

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

bool decodeUTF8(const unsigned char* bytes, std::size_t size, std::u16string& out) {
    std::size_t i = 0;
    while (i < size) {
        const unsigned lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        std::size_t extra;
        char32_t c;
        char32_t minimum;
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, c = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, c = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, c = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (size - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const unsigned trail = bytes[i + k];
            if ((trail & 0xC0) != 0x80) return false;
            c = (c << 6) | (trail & 0x3F);
        }
        // Overlong forms, surrogates and values past Unicode are not UTF-8.
        if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        appendCodePoint(out, c);
        i += extra + 1;
    }
    return true;
}

bool decodeUTF16(const unsigned char* bytes, std::size_t size, bool bigEndian, std::u16string& out) {
    if (size % 2 != 0) return false;
    const std::size_t start = out.size();
    for (std::size_t i = 0; i < size; i += 2) {
        const unsigned first = bytes[i], second = bytes[i + 1];
        out.push_back(static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return isWellFormed(std::u16string_view(out).substr(start));
}

bool decodeShiftJIS(const char* text, std::size_t size, std::u16string& out) {
    if (size == 0) return true;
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
    decoded.resize(static_cast<std::size_t>(length));
    out += decoded;
    return true;
}

/** Index of the first byte at or after from that is not ASCII, or size; eight bytes at a time. */
std::size_t skipAscii(const unsigned char* bytes, std::size_t size, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) break;
    }
    while (i < size && bytes[i] < 0x80)
        ++i;
    return i;
}

/** Length of the well-formed UTF-8 sequence that starts at bytes[i] (1 to 4), or 0 when there is none:
    overlong forms, encoded surrogates, values past U+10FFFF, lone trail bytes and cut sequences. */
std::size_t validSequenceLength(const unsigned char* bytes, std::size_t size, std::size_t i) {
    const unsigned lead = bytes[i];
    if (lead < 0x80) return 1;
    std::size_t length;
    // The bounds of the second byte rule out overlongs, surrogates and values past Unicode.
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (size - i < length) return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((bytes[i + k] & 0xC0) != 0x80) return 0;
    return length;
}

void clear(TextEncoding encoding, char* buffer, std::int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return;
    buffer[0] = 0;
    if (isSixteenBit(encoding) && bufferSize >= 2) buffer[1] = 0;
}

/** Writes c as UTF-8 into bytes; answers how many it took (1 to 4). A surrogate takes 3, as itself. */
std::size_t utf8Bytes(char32_t c, char* bytes) {
    if (c < 0x80) {
        bytes[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        bytes[0] = static_cast<char>(0xC0 | (c >> 6));
        bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        bytes[0] = static_cast<char>(0xE0 | (c >> 12));
        bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = static_cast<char>(0xF0 | (c >> 18));
    bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

bool encodeASCII(std::u16string_view text, char* buffer, std::size_t bufferSize) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (written + 1 >= bufferSize) return false;
        buffer[written++] = c <= 0x7F ? static_cast<char>(c) : '?';
    }
    buffer[written] = 0;
    return true;
}

bool encodeUTF8(std::u16string_view text, char* buffer, std::size_t bufferSize) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        char bytes[4];
        const std::size_t count = utf8Bytes(c, bytes);
        if (written + count >= bufferSize) return false;
        std::memcpy(buffer + written, bytes, count);
        written += count;
    }
    buffer[written] = 0;
    return true;
}

bool encodeUTF16(std::u16string_view text, bool bigEndian, char* buffer, std::size_t bufferSize) {
    if (!isWellFormed(text)) return false;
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

bool isWellFormed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (U16_IS_LEAD(unit)) {
            if (i + 1 >= text.size() || !U16_IS_TRAIL(text[i + 1])) return false;
            ++i;
        } else if (U16_IS_TRAIL(unit)) {
            return false;
        }
    }
    return true;
}

char32_t nextCodePoint(std::u16string_view text, std::size_t& index) {
    const char16_t unit = text[index++];
    if (U16_IS_LEAD(unit) && index < text.size() && U16_IS_TRAIL(text[index]))
        return U16_GET_SUPPLEMENTARY(unit, text[index++]);
    return unit;
}

void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, utf8Bytes(c, bytes));
}

std::string toValidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = skipAscii(bytes, size, 0);
    if (i == size) return std::string(text);
    std::string out;
    out.reserve(size + size / 2);
    out.append(text.substr(0, i));
    while (i < size) {
        const std::size_t length = validSequenceLength(bytes, size, i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        const std::size_t end = skipAscii(bytes, size, i + length);
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::size_t utf8CutLength(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) return text.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if (bytes[limit] < 0x80) return limit;
    // Only a valid sequence that starts at most three bytes back can reach over the cut.
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
        const std::size_t start = limit - back;
        if (validSequenceLength(bytes, text.size(), start) > back) return start;
        if ((bytes[start] & 0xC0) != 0x80) break;
    }
    return limit;
}

void appendCodePoint(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(U16_LEAD(c)));
        out.push_back(static_cast<char16_t>(U16_TRAIL(c)));
    }
}

bool decode(TextEncoding encoding, const char* text, std::int32_t length, std::u16string& out) {
    if (!text) return length <= 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    std::size_t size = 0;
    if (length >= 0) {
        size = static_cast<std::size_t>(length);
    } else if (isSixteenBit(encoding)) {
        while (bytes[size] != 0 || bytes[size + 1] != 0)
            size += 2;
    } else {
        size = std::strlen(text);
    }
    switch (encoding) {
    case kEncodingASCII:
        return decodeASCII(bytes, size, out);
    case kEncodingUTF8:
        return decodeUTF8(bytes, size, out);
    case kEncodingUTF16LE:
        return decodeUTF16(bytes, size, false, out);
    case kEncodingUTF16BE:
        return decodeUTF16(bytes, size, true, out);
    case kEncodingShiftJIS:
        return decodeShiftJIS(text, size, out);
    default:
        return false;
    }
}

bool encode(TextEncoding encoding, std::u16string_view text, char* buffer, std::int32_t bufferSize) {
    if (!buffer || bufferSize <= 0) return false;
    const auto size = static_cast<std::size_t>(bufferSize);
    bool done = false;
    switch (encoding) {
    case kEncodingASCII:
        done = encodeASCII(text, buffer, size);
        break;
    case kEncodingUTF8:
        done = encodeUTF8(text, buffer, size);
        break;
    case kEncodingUTF16LE:
        done = encodeUTF16(text, false, buffer, size);
        break;
    case kEncodingUTF16BE:
        done = encodeUTF16(text, true, buffer, size);
        break;
    case kEncodingShiftJIS:
        done = encodeShiftJIS(text, buffer, bufferSize);
        break;
    default:
        break;
    }
    if (!done) clear(encoding, buffer, bufferSize);
    return done;
}

} // namespace tz::textcodec
