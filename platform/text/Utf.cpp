/*
 * Checks, decodes and encodes text in UTF-8 and UTF-16. The scans over whole UTF-8 texts pass over
 * ASCII in eight-byte steps and leave the verdict on other bytes to sequenceLength; decodeSequence
 * only takes the bits apart and relies on that verdict. The UTF-16 encoders work in two passes:
 * utf8Length checks the surrogates and adds up the exact size, then writeValidUtf8 fills the space
 * without further checks, so the second pass must not run unless the first succeeded. Nothing is
 * kept between calls.
 */
#include "platform/text/Utf.h"

#include <cstdint>
#include <cstring>

namespace tz::textcodec {
namespace {

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

/** Whether the eight bytes at p are all ASCII. */
bool isAsciiWord(const unsigned char* p) {
    // Copied rather than read through a cast pointer, since p need not be aligned. Byte order does
    // not matter: the mask tests the top bit of each byte.
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return (word & 0x8080808080808080ULL) == 0;
}

/** Index of the first byte at or after from that is not ASCII, or size; eight bytes at a time. */
std::size_t skipAscii(const unsigned char* bytes, std::size_t size, std::size_t from) {
    std::size_t i = from;
    while (i + 8 <= size && isAsciiWord(bytes + i))
        i += 8;
    // Finds the exact place inside the word that failed, and covers a tail of fewer than eight
    // bytes. With size 12 and the first non-ASCII byte at 9, the word loop stops at 8 and this one
    // at 9.
    while (i < size && bytes[i] < 0x80)
        ++i;
    return i;
}

/** Length of the valid UTF-8 sequence at p (1 to 4), of which available bytes are there (at least one);
    0 where none starts: overlong forms, encoded surrogates, values past U+10FFFF, lone trail bytes and cut
    sequences. */
std::size_t sequenceLength(const unsigned char* p, std::size_t available) {
    const unsigned lead = p[0];
    if (lead < 0x80) return 1;
    const Utf8Lead rule = utf8Lead(static_cast<unsigned char>(lead));
    if (rule.continuations == 0) return 0;
    const std::size_t length = static_cast<std::size_t>(rule.continuations) + 1;
    // Must come before p[1] is read: a lead byte may be the last byte of the text.
    if (available < length) return 0;
    // The range depends on the lead. E0 80 80, an overlong form, fails because E0 asks for at
    // least A0; ED A0 80, a surrogate, fails because ED allows at most 9F.
    if (p[1] < rule.low || p[1] > rule.high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((p[k] & 0xC0) != 0x80) return 0;
    return length;
}

/** The character of a valid sequence of length bytes at p (see sequenceLength). */
char32_t decodeSequence(const unsigned char* p, std::size_t length) {
    switch (length) {
    case 1:
        return p[0];
    case 2:
        // C3 A9 gives 3 << 6 | 29 hex, which is U+00E9.
        return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
        return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    default:
        return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
               (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
    }
}

bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

/** Writes valid text as UTF-8 from to on, which has room for it (see utf8Length); answers the end. ASCII
    goes four units at a time. */
char* writeValidUtf8(std::u16string_view text, char* to) {
    const char16_t* units = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        while (i + 4 <= size) {
            std::uint64_t word;
            std::memcpy(&word, units + i, sizeof word);
            // The mask catches a unit of 0x80 or more. The units before it in the same word then
            // go out one by one below.
            if ((word & 0xFF80FF80FF80FF80ULL) != 0) break;
            for (std::size_t k = 0; k < 4; ++k)
                to[k] = static_cast<char>(units[i + k]);
            i += 4;
            to += 4;
        }
        if (i == size) break;
        if (units[i] < 0x80) {
            *to++ = static_cast<char>(units[i++]);
            continue;
        }
        // nextCodePoint moves i by one unit or by a pair, and writeUtf8 answers the bytes it
        // wrote, so both positions stay in step.
        to += writeUtf8(nextCodePoint(text, i), to);
    }
    return to;
}

} // namespace

// ---- UTF-8 -------------------------------------------------------------------------------------------

bool isValidUtf8(std::string_view text) {
    const unsigned char* bytes = bytesOf(text);
    const std::size_t size = text.size();
    for (std::size_t i = skipAscii(bytes, size, 0); i < size; i = skipAscii(bytes, size, i)) {
        const std::size_t length = sequenceLength(bytes + i, size - i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

char32_t nextUtf8(std::string_view text, std::size_t& index) {
    const unsigned char* p = bytesOf(text) + index;
    const std::size_t length = sequenceLength(p, text.size() - index);
    if (length == 0) return kInvalidCodePoint;
    index += length;
    return decodeSequence(p, length);
}

bool decodeUtf8(std::string_view text, std::u16string& out) {
    const unsigned char* bytes = bytesOf(text);
    const std::size_t size = text.size();
    // Every byte gives at most one unit (four-byte sequences two): room for all, trimmed after.
    const std::size_t start = out.size();
    out.resize(start + size);
    // Taken after the resize, which may move the characters.
    char16_t* const first = out.data() + start;
    char16_t* to = first;
    bool valid = true;
    std::size_t i = 0;
    while (i < size) {
        while (i + 8 <= size && isAsciiWord(bytes + i)) {
            for (std::size_t k = 0; k < 8; ++k)
                to[k] = bytes[i + k];
            i += 8;
            to += 8;
        }
        if (i == size) break;
        if (bytes[i] < 0x80) {
            *to++ = bytes[i++];
            continue;
        }
        const std::size_t length = sequenceLength(bytes + i, size - i);
        if (length == 0) {
            valid = false;
            break;
        }
        const char32_t c = decodeSequence(bytes + i, length);
        // Past U+FFFF a pair is written: U+1F600 less 10000 hex is F600, whose upper bits give
        // D83D and whose lower ten give DE00.
        if (c < 0x10000) {
            *to++ = static_cast<char16_t>(c);
        } else {
            *to++ = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            *to++ = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        i += length;
    }
    // Also runs after a malformed sequence, so out keeps the text decoded before it and loses the
    // unused room.
    out.resize(start + static_cast<std::size_t>(to - first));
    return valid;
}

std::string toValidUtf8(std::string_view text) {
    const unsigned char* bytes = bytesOf(text);
    const std::size_t size = text.size();
    std::size_t i = skipAscii(bytes, size, 0);
    if (i == size) return std::string(text);
    std::string out;
    out.reserve(size + size / 2);
    out.append(text.substr(0, i));
    while (i < size) {
        const std::size_t length = sequenceLength(bytes + i, size - i);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // One byte at a time, so a cut sequence E2 82 at the end becomes two replacement
            // characters.
            ++i;
            continue;
        }
        // The sequence and the ASCII after it are copied in one append.
        const std::size_t end = skipAscii(bytes, size, i + length);
        out.append(text.substr(i, end - i));
        i = end;
    }
    return out;
}

std::size_t utf8CutLength(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) return text.size();
    const unsigned char* bytes = bytesOf(text);
    // bytes[limit] is the first byte left out. If it is ASCII, no sequence reaches over the cut.
    if (bytes[limit] < 0x80) return limit;
    // Only a valid sequence that starts at most three bytes back can reach over the cut.
    for (std::size_t back = 1; back <= 3 && back <= limit; ++back) {
        const std::size_t start = limit - back;
        // For 61 E2 82 AC and limit 3, one step back finds a trail byte, two steps back a sequence
        // of three bytes that reaches past the cut, so the answer is 1.
        if (sequenceLength(bytes + start, text.size() - start) > back) return start;
        // A byte that is not a trail byte ends the search, since no valid sequence starting before
        // it can run through it.
        if ((bytes[start] & 0xC0) != 0x80) break;
    }
    return limit;
}

// ---- UTF-16 ------------------------------------------------------------------------------------------

bool isValidUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0xD800 || unit > 0xDFFF) continue;
        // Fails on a low half that comes first, or on a high half without a low one after it.
        if (unit > 0xDBFF || i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
            return false;
        ++i;
    }
    return true;
}

// ---- UTF-16 to UTF-8 ---------------------------------------------------------------------------------

bool utf8Length(std::u16string_view text, std::size_t& length) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            total += 1;
        } else if (unit < 0x800) {
            total += 2;
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            total += 3;
        } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            total += 4;
            ++i;
        } else {
            return false;
        }
    }
    length = total;
    return true;
}

bool encodeUtf8(std::u16string_view text, std::string& out) {
    std::size_t length = 0;
    // Checked before out is resized, which keeps out unchanged on failure.
    if (!utf8Length(text, length)) return false;
    const std::size_t start = out.size();
    out.resize(start + length);
    writeValidUtf8(text, out.data() + start);
    return true;
}

bool encodeUtf8(std::u16string_view text, char* buffer, std::size_t size) {
    std::size_t length = 0;
    // Equal length is refused too, because the terminator needs a byte: five bytes of text need a
    // size of 6.
    if (!buffer || !utf8Length(text, length) || length >= size) return false;
    *writeValidUtf8(text, buffer) = 0;
    return true;
}

std::string toValidUtf8(std::u16string_view text) {
    std::size_t length = 0;
    std::string out;
    if (utf8Length(text, length)) {
        out.resize(length);
        writeValidUtf8(text, out.data());
        return out;
    }
    // Three bytes for each unit is the upper bound: a pair takes four for its two units, and a
    // replaced surrogate takes three.
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = nextCodePoint(text, i);
        appendUtf8(out, isSurrogate(c) ? kReplacementCharacter : c);
    }
    return out;
}

} // namespace tz::textcodec
