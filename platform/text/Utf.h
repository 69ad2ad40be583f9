// UTF-8 and UTF-16: reading, checking and writing Unicode text; the one decoder for text from outside.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tz::textcodec {

// Valid text holds Unicode scalar values only: U+0000 to U+10FFFF without the surrogates. Valid UTF-8 is
// that of RFC 3629: no overlong forms, no encoded surrogates, nothing past U+10FFFF. Non-characters
// (U+FFFE, U+FFFF, U+FDD0 to U+FDEF, U+nFFFE, U+nFFFF) are scalar values and valid here; formats that
// cannot carry them (XML) check for them themselves.

/** What the strict readers answer where no character starts: a malformed sequence or unpaired surrogate. */
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// ---- UTF-8 -------------------------------------------------------------------------------------------

/** What a UTF-8 lead byte asks of the bytes after it: how many continuation bytes follow, and the range the
    first of them must fall in (the others in 80 to BF); these bounds rule out overlong forms, surrogates and
    values past U+10FFFF. None follow where the byte starts no multi-byte sequence (ASCII, trail bytes, C0,
    C1, F5 to FF). */
struct Utf8Lead {
    int continuations = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};
inline constexpr Utf8Lead utf8Lead(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {1, 0x80, 0xBF};
    if (lead >= 0xE0 && lead <= 0xEF)
        return {2, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    if (lead >= 0xF0 && lead <= 0xF4)
        return {3, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

/** Whether all of bytes is valid UTF-8. */
bool isValidUtf8(std::string_view bytes);

/** The character at bytes[index] (index < size), advancing index past it; kInvalidCodePoint, with index
    unchanged, where no valid sequence starts. */
char32_t nextUtf8(std::string_view bytes, std::size_t& index);

/** Appends the UTF-8 bytes to out as UTF-16; false at the first malformed sequence, and out then holds
    the text before it. */
bool decodeUtf8(std::string_view bytes, std::u16string& out);

/** The bytes as UTF-8, each byte that is not part of a valid sequence replaced by U+FFFD. */
std::string toValidUtf8(std::string_view bytes);

/** The largest length <= limit that does not split a valid UTF-8 sequence of bytes; bytes that are not
    part of a valid sequence may be cut anywhere. */
std::size_t utf8CutLength(std::string_view bytes, std::size_t limit);

// ---- UTF-16 ------------------------------------------------------------------------------------------

/** Whether every surrogate of text is part of a pair. */
bool isValidUtf16(std::u16string_view text);

/** The character at text[index] (index < size), advancing index past it; an unpaired surrogate stands for
    itself. For text known to be valid, or callers that treat surrogates themselves. */
inline char32_t nextCodePoint(std::u16string_view text, std::size_t& index) {
    const char32_t unit = text[index++];
    if (unit >= 0xD800 && unit <= 0xDBFF && index < text.size() && text[index] >= 0xDC00 &&
        text[index] <= 0xDFFF)
        return 0x10000 + ((unit - 0xD800) << 10) + (text[index++] - 0xDC00);
    return unit;
}

/** The character at text[index] (index < size), advancing index past it; kInvalidCodePoint, with index
    past the unit, for an unpaired surrogate. */
inline char32_t nextUtf16(std::u16string_view text, std::size_t& index) {
    const char32_t c = nextCodePoint(text, index);
    return c >= 0xD800 && c <= 0xDFFF ? kInvalidCodePoint : c;
}

/** Appends c (at most U+10FFFF) as one or two UTF-16 units. */
inline void appendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

// ---- UTF-16 to UTF-8 ---------------------------------------------------------------------------------

/** Writes c (at most U+10FFFF) as UTF-8 into bytes; answers how many it took (1 to 4). A surrogate takes
    3, as itself, so callers that need valid UTF-8 refuse surrogates first. */
inline std::size_t writeUtf8(char32_t c, char* bytes) {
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

/** Appends c in UTF-8, a lone surrogate as itself (see writeUtf8). */
inline void appendUtf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, writeUtf8(c, bytes));
}

/** The length of text in UTF-8 into length; false (length unchanged) for an unpaired surrogate. */
bool utf8Length(std::u16string_view text, std::size_t& length);

/** Appends text to out as UTF-8; false for an unpaired surrogate, and out is then unchanged. */
bool encodeUtf8(std::u16string_view text, std::string& out);

/** Writes text into buffer as UTF-8, terminated; false for an unpaired surrogate or when the bytes and the
    terminator do not fit in size, and then the buffer is unchanged. */
bool encodeUtf8(std::u16string_view text, char* buffer, std::size_t size);

/** The text as UTF-8, each unpaired surrogate replaced by U+FFFD. */
std::string toValidUtf8(std::u16string_view text);

} // namespace tz::textcodec
