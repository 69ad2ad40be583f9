// JSON and UBJSON for the attribute archives: streaming writers onto a byte stream and event parsers that
// hand a document's structure to a handler as they read it.
#pragma once

#include "platform/base/Stream.h"
#include "platform/base/Unknown.h"
#include "platform/base/VariantData.h"
#include "platform/text/Utf.h"

#include <bit>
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
