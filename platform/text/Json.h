// JSON and UBJSON for the attribute archives: streaming writers onto a byte stream and event parsers that
// hand a document's structure to a handler as they read it.
#pragma once

#include "platform/base/Stream.h"
#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tz {

/** Receives the structure of a document while it is parsed. Keys are UTF-8, terminated and free of zero
    bytes; the key is "" at the top level and for array elements. Returning false stops the parse. */
class IJsonHandler {
public:
    virtual bool beginObject(const char* key) = 0;
    virtual bool endObject() = 0;
    virtual bool beginArray(const char* key) = 0;
    virtual bool endArray() = 0;
    /** value is empty (null), an integer (true and false arrive as 1 and 0), a double, or a string that is
        only borrowed for the call: a handler that keeps it retains it. */
    virtual bool setValue(const char* key, const VariantData& value) = 0;
    /** Whether the text the next setValue brings under key is wanted: when not, it comes empty (null), and
        no string object is made of it (a reader that passes over most of a document). */
    virtual bool wantsText(const char* /*key*/) { return true; }

protected:
    ~IJsonHandler() = default;
};

/** Writes one document as a sequence of calls. Keys are UTF-8 C strings (null counts as ""); they are
    written for members of objects and ignored at the top level and inside arrays. Every operation answers
    false once the writer has failed (misplaced call, nesting deeper than JsonParseLimits::kMaxDepth, text
    that cannot be encoded, a short write); the
    writer then writes nothing more. Output is buffered: flush hands it to the stream. */
class IJsonWriter : public IUnknown {
public:
    static constexpr UID iid{0x1D0C8E52, 0x7A3B, 0x4F0E, 0x9B, 0x61, 0x2C, 0x44, 0x8E, 0x13, 0x5F, 0xA7};

    /** JSON writer option: every character outside ASCII is escaped (\uXXXX), so the text is plain ASCII. */
    static constexpr std::int32_t kAsciiOnly = 1;
    /** UBJSON writer option: a double that a 32-bit float holds exactly is written as one (marker 'd'). */
    static constexpr std::int32_t kCompactFloats = 2;

    virtual bool beginObject(const char* key) = 0;
    /** Closes the innermost container, which must be an object; the key is not used. */
    virtual bool endObject(const char* key) = 0;
    virtual bool beginArray(const char* key) = 0;
    virtual bool endArray(const char* key) = 0;
    /** An empty value (and an object value) is written as null, integers as integers, doubles as floating
        point numbers (JSON: NaN and infinities as null), strings as UTF-8. A text with an unpaired
        surrogate cannot be written. */
    virtual bool writeValue(const char* key, const VariantData& value) = 0;
    /** Writes out what is buffered; false when the writer has failed at any point. */
    virtual bool flush() = 0;

protected:
    ~IJsonWriter() = default;
};

/** UBJSON's encoding of keys and values written straight into a caller's bytes: the writer of
    ZorvUBJsonWrite uses it, and so can a walk over data of its own that has no use for a writer object.
    Each put answers the end of what it wrote; the caller provides the room named. */
namespace ubjson {

/** Room for a marker and a number of up to eight bytes. */
inline constexpr std::size_t kMostForNumber = 9;
/** Texts of up to this many UTF-16 units take at most 127 bytes in UTF-8 (three per unit), so their
    length fits in one byte. */
inline constexpr std::size_t kMostShortUnits = 42;

/** value's bytes, most significant first (T: an unsigned integer of 2, 4 or 8 bytes). */
template <class T>
char* putBigEndian(char* to, T value) {
#if defined(__GNUC__)
    // One byte swap and one store: a loop over the bytes is not unrolled at every optimisation level.
    if constexpr (std::endian::native == std::endian::little) {
        if constexpr (sizeof(T) == 2)
            value = __builtin_bswap16(value);
        else if constexpr (sizeof(T) == 4)
            value = __builtin_bswap32(value);
        else
            value = __builtin_bswap64(value);
    }
    std::memcpy(to, &value, sizeof(T));
    return to + sizeof(T);
#else
    for (int shift = (static_cast<int>(sizeof(T)) - 1) * 8; shift >= 0; shift -= 8)
        *to++ = static_cast<char>((value >> shift) & 0xFF);
    return to;
#endif
}

/** The narrowest integer marker that holds value, then the value (room: kMostForNumber). */
inline char* putInteger(char* to, std::int64_t value) {
    if (value >= -128 && value <= 127) {
        to[0] = 'i';
        to[1] = static_cast<char>(static_cast<std::int8_t>(value));
        return to + 2;
    }
    if (value >= 0 && value <= 255) {
        to[0] = 'U';
        to[1] = static_cast<char>(static_cast<std::uint8_t>(value));
        return to + 2;
    }
    if (value >= -32768 && value <= 32767) {
        *to++ = 'I';
        return putBigEndian(to, static_cast<std::uint16_t>(value));
    }
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max()) {
        *to++ = 'l';
        return putBigEndian(to, static_cast<std::uint32_t>(value));
    }
    *to++ = 'L';
    return putBigEndian(to, static_cast<std::uint64_t>(value));
}

/** putInteger for values, without a branch per width: values come in every width in no order the processor
    could foresee. Writes all kMostForNumber bytes of its room. */
inline char* putNarrowest(char* to, std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    const int fits8 = bits + 128 < 256;
    const int fitsUnsigned8 = bits < 256;
    const int fits16 = bits + 32768 < 65536;
    const int fits32 = bits + (std::uint64_t{1} << 31) < (std::uint64_t{1} << 32);
    // 0 'i', 1 'U', 2 'I', 3 'l', 4 'L': every narrower form that holds the value counts one down from 'L'
    // ('i' and 'U' share a width, so holding either counts once and 'i' once more).
    const int form = 4 - fits32 - fits16 - (fitsUnsigned8 | fits8) - fits8;
    static constexpr char kMarkers[] = {'i', 'U', 'I', 'l', 'L'};
    static constexpr int kWidths[] = {1, 1, 2, 4, 8};
    const int width = kWidths[form];
    to[0] = kMarkers[form];
    putBigEndian(to + 1, bits << (64 - 8 * width)); // the value's low bytes, first
    return to + 1 + width;
}

/** A double ('D'); with compact, a 32-bit float ('d') when one holds the value exactly (room:
    kMostForNumber). */
inline char* putDouble(char* to, double value, bool compact) {
    if (compact) {
        const auto narrow = static_cast<float>(value);
        if (static_cast<double>(narrow) == value) {
            std::uint32_t bits;
            std::memcpy(&bits, &narrow, sizeof bits);
            *to++ = 'd';
            return putBigEndian(to, bits);
        }
    }
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    *to++ = 'D';
    return putBigEndian(to, bits);
}

/** Copies count bytes; short runs (keys) without a call, in two overlapping moves. */
inline void copyBytes(char* to, const char* from, std::size_t count) {
    if (count >= 8 && count <= 16) {
        std::uint64_t head;
        std::uint64_t tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + count - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + count - 8, &tail, 8);
    } else if (count >= 4 && count < 8) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + count - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + count - 4, &tail, 4);
    } else if (count < 4) {
        for (std::size_t i = 0; i < count; ++i)
            to[i] = from[i];
    } else {
        std::memcpy(to, from, count);
    }
}

/** Whether bytes holds only ASCII (a key that does is valid UTF-8 without a closer look); a word at a
    time, the last word overlapping the one before. */
inline bool isAscii(const char* bytes, std::size_t length) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::uint64_t seen = 0;
    if (length >= 8) {
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 <= length; i += 8) {
            std::memcpy(&word, bytes + i, 8);
            seen |= word;
        }
        std::memcpy(&word, bytes + length - 8, 8);
        seen |= word;
    } else if (length >= 4) {
        std::uint32_t head;
        std::uint32_t tail;
        std::memcpy(&head, bytes, 4);
        std::memcpy(&tail, bytes + length - 4, 4);
        seen = head | tail;
    } else {
        for (std::size_t i = 0; i < length; ++i)
            seen |= static_cast<unsigned char>(bytes[i]);
    }
    return (seen & kHighBits) == 0;
}

/** An object member's key: its length, then its bytes (room: kMostForNumber + length). */
inline char* putKey(char* to, const char* key, std::size_t length) {
    to = putInteger(to, static_cast<std::int64_t>(length));
    copyBytes(to, key, length);
    return to + length;
}

/** Copies the leading ASCII units of text as bytes to to; answers how many it copied (size when all are
    ASCII). Bytes past those may have been written too. */
inline std::size_t copyAscii(char* to, const char16_t* text, std::size_t size) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Eight units at a time: most texts are ASCII.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; i + 8 <= size; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(units, units));
    }
#endif
    for (; i < size && text[i] < 0x80; ++i)
        to[i] = static_cast<char>(text[i]);
    return i;
}

/** text as a string value: 'S', its UTF-8 length and its UTF-8 bytes. room(count) answers at least count
    writable bytes and may move the room it answered before. Null when text holds an unpaired surrogate. */
template <class Room>
char* putText(Room&& room, const char16_t* text, std::size_t size) {
    if (size <= kMostShortUnits) { // one room for either form: the length is one byte
        char* const start = room(3 + 3 * size);
        char* to = start + 3;
        std::size_t i = copyAscii(to, text, size);
        to += i;
        const std::u16string_view units(text, size);
        while (i < size) {
            const char32_t cp = textcodec::nextUtf16(units, i);
            if (cp == textcodec::kInvalidCodePoint) return nullptr;
            to += textcodec::writeUtf8(cp, to);
        }
        start[0] = 'S';
        start[1] = 'i';
        start[2] = static_cast<char>(to - (start + 3));
        return to;
    }
    char* start = room(1 + kMostForNumber + size);
    start[0] = 'S';
    char* to = putInteger(start + 1, static_cast<std::int64_t>(size));
    if (copyAscii(to, text, size) == size) return to + size;
    const std::u16string_view units(text, size);
    std::size_t length = 0;
    if (!textcodec::utf8Length(units, length)) return nullptr;
    start = room(1 + kMostForNumber + length + 1); // + 1: encodeUtf8 terminates
    start[0] = 'S';
    to = putInteger(start + 1, static_cast<std::int64_t>(length));
    textcodec::encodeUtf8(units, to, length + 1); // valid: utf8Length answered
    return to + length;
}

} // namespace ubjson

/** JSON's encoding of keys and values written straight into a caller's bytes: the writer of
    ZorvJsonStringify uses it, and so can a walk over data of its own that has no use for a writer object.
    Each put answers the end of what it wrote; the caller provides the room named. */
namespace json {

/** The most bytes one input unit (a UTF-8 byte or a UTF-16 unit) can take written: "\u0001" for a control
    character, half of two escapes for a surrogate pair. */
inline constexpr std::size_t kMostPerUnit = 6;
/** Long texts are escaped in slices of this many units, so that the room asked for stays small. */
inline constexpr std::size_t kSlice = 4096;
/** Room for the longest integer ("-9223372036854775808") and double (with ".0" added), and to spare. */
inline constexpr std::size_t kMostForInteger = 24;
inline constexpr std::size_t kMostForDouble = 34;

/** Characters a JSON string holds as they are: printable ASCII but the quote and the backslash. */
inline constexpr std::array<bool, 128> kPlain = [] {
    std::array<bool, 128> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

/** Whether the bytes are all plain (kPlain). Keys are short and mostly plain: a word at a time, the last
    word overlapping the one before. */
inline bool isPlainText(const char* bytes, std::size_t length) {
    constexpr std::uint64_t kEachByte = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const auto hasZero = [](std::uint64_t v) { return ((v - kEachByte) & ~v & kHighBits) != 0; };
    const auto plain = [&hasZero](std::uint64_t word) {
        const bool below = ((word - kEachByte * 0x20) & ~word & kHighBits) != 0; // a control character
        return (word & kHighBits) == 0 && !below && !hasZero(word ^ (kEachByte * '"')) &&
               !hasZero(word ^ (kEachByte * '\\'));
    };
    std::uint64_t word = kEachByte * 'a';
    if (length < 8) {
        std::memcpy(&word, bytes, length);
        return plain(word);
    }
    bool all = true;
    for (std::size_t i = 0; i + 8 <= length; i += 8) {
        std::memcpy(&word, bytes + i, 8);
        all = plain(word) && all;
    }
    std::memcpy(&word, bytes + length - 8, 8);
    return all && plain(word);
}

/** Whether a UTF-16 unit stands in the output as the one byte it is: a plain one (kPlain) in a JSON string
    (kJson), every ASCII one in UBJSON. */
template <bool kJson>
bool standsAsIs(char16_t unit) {
    return unit < 0x80 && (!kJson || kPlain[unit]);
}

#if defined(__SSE2__)
/** standsAsIs for eight units: a byte mask, all set when every unit stands as it is. */
template <bool kJson>
int standAsIs(__m128i units) {
    if constexpr (kJson) {
        const __m128i printable = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(0x1F)),
                                                _mm_cmplt_epi16(units, _mm_set1_epi16(0x80)));
        const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('"')),
                                             _mm_cmpeq_epi16(units, _mm_set1_epi16('\\')));
        return _mm_movemask_epi8(_mm_andnot_si128(escaped, printable));
    } else {
        const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
        return _mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128()));
    }
}
#endif

/** The longest text copyWhenAllStand takes in six blocks of eight units. */
inline constexpr std::size_t kMostInSixEights = 48;

/** Copies the size units of text to to as bytes when every one of them stands as it is (standsAsIs); false,
    having written bytes past to, when one does not. Texts are mostly short: the units after the last whole
    eight are taken as one block that overlaps the one before, not one by one. Always inline: a caller that
    calls it often wraps it in a function of its own unit, whose callers then know which registers it leaves
    alone. */
template <bool kJson>
[[gnu::always_inline]] inline bool copyWhenAllStand(char* to, const char16_t* text, std::size_t size) {
#if defined(__SSE2__)
    const auto copyEight = [to, text](std::size_t at) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
        if (standAsIs<kJson>(units) != 0xFFFF) return false;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_packus_epi16(units, units));
        return true;
    };
    if (size >= 8 && size <= kMostInSixEights) {
        // Six blocks whatever the length, the later ones overlapping at the end: no loop whose end the
        // processor would mispredict for texts of every length.
        int all = 0xFFFF;
        for (std::size_t block = 0; block < 6; ++block) {
            const std::size_t at = std::min(8 * block, size - 8);
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            all &= standAsIs<kJson>(units);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to + at), _mm_packus_epi16(units, units));
        }
        return all == 0xFFFF;
    }
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 <= size; at += 8)
            if (!copyEight(at)) return false;
        return copyEight(size - 8);
    }
    if (size >= 4) { // the first four units and the last four
        const __m128i units =
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(text)),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + size - 4)));
        if (standAsIs<kJson>(units) != 0xFFFF) return false;
        const __m128i bytes = _mm_packus_epi16(units, units);
        const auto head = static_cast<std::uint32_t>(_mm_cvtsi128_si32(bytes));
        const auto tail = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 4)));
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
        return true;
    }
#endif
    for (std::size_t i = 0; i < size; ++i) {
        if (!standsAsIs<kJson>(text[i])) return false;
        to[i] = static_cast<char>(text[i]);
    }
    return true;
}

/** cp escaped, or as UTF-8 where it may stand as it is (with asciiOnly, nothing outside ASCII does); room:
    kMostPerUnit * 2. Always inline: a loop that calls it in another unit reloads its constants after every
    call, not knowing which registers the callee leaves alone. */
[[gnu::always_inline]] inline char* escape(char* to, char32_t cp, bool asciiOnly) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto pair = [&to](char c) {
        to[0] = '\\';
        to[1] = c;
        return to + 2;
    };
    switch (cp) {
    case '"':
        return pair('"');
    case '\\':
        return pair('\\');
    case '\b':
        return pair('b');
    case '\f':
        return pair('f');
    case '\n':
        return pair('n');
    case '\r':
        return pair('r');
    case '\t':
        return pair('t');
    default:
        break;
    }
    if (cp >= 0x20 && cp < 0x80) {
        *to++ = static_cast<char>(cp);
        return to;
    }
    if (cp >= 0x80 && !asciiOnly) return to + textcodec::writeUtf8(cp, to);
    const auto unit = [&to](char32_t u) {
        *to++ = '\\';
        *to++ = 'u';
        for (int shift = 12; shift >= 0; shift -= 4)
            *to++ = kHex[(u >> shift) & 0xF];
    };
    if (cp >= 0x10000) {
        unit(0xD800 + ((cp - 0x10000) >> 10));
        unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
        unit(cp);
    }
    return to;
}

/** The valid UTF-8 bytes as they stand in a string, escaped where they must be, without the quotes;
    room: kMostPerUnit * length. */
char* putEscapedUtf8(char* to, const char* bytes, std::size_t length, bool asciiOnly);

/** Units of text from at up to end as they stand in a string, escaped where they must be; a pair that
    starts before end is taken whole. Moves at past what it took; room: kMostPerUnit * (end - at + 1).
    Null when text holds an unpaired surrogate there. */
inline char* putEscapedUtf16(char* to, std::u16string_view text, std::size_t& at, std::size_t end,
                             bool asciiOnly) {
    std::size_t i = at;
    while (i < end) {
#if defined(__SSE2__)
        // Eight units at a time while they are plain: most texts are.
        for (; i + 8 <= end; i += 8, to += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            if (standAsIs<true>(units) != 0xFFFF) break;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
        }
        if (i == end) break;
#endif
        const char16_t unit = text[i];
        if (unit < 0x80 && kPlain[unit]) {
            *to++ = static_cast<char>(unit);
            ++i;
            continue;
        }
        const char32_t cp = textcodec::nextUtf16(text, i);
        if (cp == textcodec::kInvalidCodePoint) return nullptr;
        to = escape(to, cp, asciiOnly);
    }
    at = i;
    return to;
}

/** A member's key (UTF-8), quoted and escaped, and the colon. room(count) answers at least count writable
    bytes; it is asked once, after the key was checked. Null, having asked for no room, when the key is no
    valid UTF-8. */
template <class Room>
char* putKey(Room&& room, const char* key, std::size_t length, bool asciiOnly) {
    char* to;
    if (isPlainText(key, length)) { // most keys: copied as they are
        to = room(length + 3);
        *to++ = '"';
        ubjson::copyBytes(to, key, length);
        to += length;
    } else {
        if (!textcodec::isValidUtf8({key, length})) return nullptr;
        to = room(length * kMostPerUnit + 3);
        *to++ = '"';
        to = putEscapedUtf8(to, key, length, asciiOnly);
    }
    to[0] = '"';
    to[1] = ':';
    return to + 2;
}

/** An integer (room: kMostForInteger). */
inline char* putInteger(char* to, std::int64_t value) {
    return std::to_chars(to, to + kMostForInteger, value).ptr;
}

/** putDouble for a whole number of eighths below 10000 in magnitude (levels, positions, steps: many
    values are), without the general conversion: the exact decimal form is the shortest that reads back as
    the value, and shorter than one with an exponent, so the bytes are the same. Null for other values. */
inline char* putEighths(char* to, double value) {
    const double eighths = value * 8;                           // exact: a power of two
    if (!(eighths > -80000 && eighths < 80000)) return nullptr; // also NaN
    const auto whole = static_cast<std::int32_t>(eighths);
    if (static_cast<double>(whole) != eighths) return nullptr;
    static constexpr char kFractions[8][4] = {
        {'.', '0'}, {'.', '1', '2', '5'}, {'.', '2', '5'}, {'.', '3', '7', '5'},
        {'.', '5'}, {'.', '6', '2', '5'}, {'.', '7', '5'}, {'.', '8', '7', '5'}};
    static constexpr std::uint8_t kFractionLengths[8] = {2, 4, 3, 4, 2, 4, 3, 4};
    if (std::signbit(value)) *to++ = '-'; // -0.0 too
    const auto magnitude = static_cast<std::uint32_t>(whole < 0 ? -whole : whole);
    to = std::to_chars(to, to + 8, magnitude >> 3).ptr;
    std::memcpy(to, kFractions[magnitude & 7], 4);
    return to + kFractionLengths[magnitude & 7];
}

/** A double as the shortest text that reads back as it; one that prints like an integer keeps a fraction,
    so that it reads back as a double. JSON has no NaN or infinity: they are null (room: kMostForDouble). */
inline char* putDouble(char* to, double value) {
    if (char* end = putEighths(to, value)) return end;
    if (!std::isfinite(value)) {
        std::memcpy(to, "null", 4);
        return to + 4;
    }
    char* end = std::to_chars(to, to + kMostForDouble - 2, value).ptr;
    if (std::find_if(to, end, [](char c) { return c == '.' || c == 'e' || c == 'E'; }) == end) {
        end[0] = '.';
        end[1] = '0';
        end += 2;
    }
    return end;
}

/** A text's units as they stand in a string (without the quotes), escaped where they must be, in slices:
    room(count) answers at least count writable bytes for each, handOn(end) takes what was written up to end
    and answers false to stop. False when handOn stopped or text holds an unpaired surrogate. */
template <class Room, class HandOn>
bool putEscapedText(Room&& room, HandOn&& handOn, const char16_t* text, std::size_t size, bool asciiOnly) {
    const std::u16string_view units(text, size);
    for (std::size_t i = 0; i < size;) {
        const std::size_t end = std::min(size, i + kSlice);
        char* to = putEscapedUtf16(room((end - i + 1) * kMostPerUnit), units, i, end, asciiOnly);
        if (!to || !handOn(to)) return false;
    }
    return true;
}

} // namespace json

/** A new JSON writer on stream (count 1); options 0 or kAsciiOnly. The stream must outlive the writer. */
IJsonWriter* ZorvJsonStringify(IStream& stream, std::int32_t options);
/** A new UBJSON writer on stream (count 1); options 0 or kCompactFloats. */
IJsonWriter* ZorvUBJsonWrite(IStream& stream, std::int32_t options);

/** Why a parse stopped. */
struct JsonParseError {
    /** Bytes read from the stream when the parse stopped. */
    std::int64_t position = 0;
    std::string message;
};

/** Limits every parse keeps, so that hostile documents end with an error instead of exhausting the
    stack, the memory or the processor. */
struct JsonParseLimits {
    /** The most objects and arrays open at once, the top-level one included: a deeper one stops the
        parse, and the writers refuse to open it, so that whatever they write reads back. */
    static constexpr std::int32_t kMaxDepth = 256;
    /** UBJSON can declare long runs of values that take no bytes at all (typed arrays of nulls or
        booleans); a document may deliver at most this many events per byte read, plus kEventAllowance. */
    static constexpr std::int64_t kEventsPerByte = 64;
    static constexpr std::int64_t kEventAllowance = 4096;
};

/** Parses the whole rest of the stream as one JSON document (UTF-8, no comments, nothing but white space
    after it) and reports it to handler; kResultOk, or kResultFailed with error filled in when the text is
    malformed, a limit is passed, a string is not valid UTF-8, a key holds a zero byte, or the handler
    refused an event. The stream is read in blocks, never as a whole. */
tresult ZorvJsonParse(IStream& stream, IJsonHandler& handler, JsonParseError* error = nullptr);
/** The same for one UBJSON document. */
tresult ZorvUBJsonParse(IStream& stream, IJsonHandler& handler, JsonParseError* error = nullptr);

} // namespace tz
