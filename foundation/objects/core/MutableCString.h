// MutableCString: an 8-bit C string pointing at constant text or, once it must change or outlive its
// source, at a counted buffer of the text library. Also fixed-capacity C strings, the in-place
// tokenizer, C-string pairs and bounded formatting.
#pragma once

#include "platform/text/CStringBuffer.h"
#include "platform/text/TextEncoding.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>

namespace tz {

class String;

class MutableCString {
public:
    MutableCString() = default;
    /** Points at the constant text without copying it. */
    MutableCString(const char* constant) : chars(constant) {}
    /** Never points at non-empty constant text: the copy gets a buffer of its own or shares other's. */
    MutableCString(const MutableCString& other);
    MutableCString(MutableCString&& other) noexcept;
    MutableCString(const String& string, TextEncoding encoding = kEncodingASCII);
    ~MutableCString();

    MutableCString& operator=(const MutableCString& other) { return assign(other); }
    MutableCString& operator=(MutableCString&& other) noexcept;
    MutableCString& operator=(const char* text) { return assign(text); }

    /** Shares other's buffer; when other has none, makes one from its characters. */
    MutableCString& assign(const MutableCString& other);
    /** Always a private copy of text. */
    MutableCString& assign(const char* text);
    MutableCString& assign(const String& string, TextEncoding encoding = kEncodingASCII);
    void clear();

    /** Makes the buffer private to this value (copy on write). */
    void makeWritable();
    bool resize(std::int32_t length);

    /** Appends length bytes (-1: to the terminator); a null text counts as empty. The text may be part of
        this string's own. */
    MutableCString& append(const char* text, std::int32_t length = -1);
    MutableCString& append(const MutableCString& other) { return append(other.str()); }
    MutableCString& appendChar(char c);
    MutableCString& appendString(const String& string, TextEncoding encoding = kEncodingASCII);
    /** printf-style; the result is cut at 4094 characters. */
    MutableCString& appendFormat(const char* format, ...);

    /** count characters from start (count < 0: to the end) into out, clamped to the text; out may be this
        string itself. */
    void subString(std::int32_t start, std::int32_t count, MutableCString& out) const;
    /** For keys of the form prefix + argument + "]": the argument. */
    bool extractBracketed(const char* prefix, MutableCString& out) const;
    bool startsWith(const char* prefix) const;
    bool contains(const char* text) const;
    std::int32_t find(const char* text) const;
    /** Copies the text into buffer, cut to size - 1 bytes (at any byte: a caller that needs whole UTF-8
        characters cuts first) and terminated. False, nothing written, for a null buffer or size 0. */
    bool copyTo(char* buffer, std::size_t size) const;

    const char* str() const { return chars ? chars : ""; }
    operator const char*() const { return str(); }
    std::int32_t length() const { return chars ? static_cast<std::int32_t>(std::strlen(chars)) : 0; }
    bool isEmpty() const { return !chars || !*chars; }
    bool hasBuffer() const { return buffer != nullptr; }
    /** Writable characters; makes the value writable first. */
    char* getBuffer();

    bool operator==(const MutableCString& other) const { return std::strcmp(str(), other.str()) == 0; }
    bool operator==(const char* text) const { return std::strcmp(str(), text ? text : "") == 0; }
    bool operator<(const MutableCString& other) const { return std::strcmp(str(), other.str()) < 0; }

private:
    const char* chars = nullptr;
    ICStringBuffer* buffer = nullptr;

    void setBuffer(ICStringBuffer* newBuffer);
    /** Whether text points into this string's own buffer (n characters), which moves when it grows. */
    bool ownsText(const char* text, std::int32_t n) const;
};

/** vsnprintf into buffer, cut to size - 1 characters and always terminated; answers the length of the
    complete result, or -1 on a formatting error. */
int formatCStringInto(char* buffer, std::size_t size, const char* format, ...);
int formatCStringIntoV(char* buffer, std::size_t size, const char* format, std::va_list args);

/** A zero-terminated string of at most Capacity - 1 characters that never allocates. */
template <std::size_t Capacity>
class FixedCString {
public:
    FixedCString() { text[0] = 0; }
    FixedCString(const char* initial) {
        text[0] = 0;
        append(initial);
    }
    /** Appends at most what still fits; length -1 is the whole text, other lengths <= 0 append nothing. */
    FixedCString& append(const char* more, std::int32_t length = -1) {
        if (!more) return *this;
        if (length == -1) length = static_cast<std::int32_t>(std::strlen(more));
        if (length <= 0) return *this;
        const std::size_t used = std::strlen(text);
        const std::size_t room = Capacity - 1 - used;
        std::size_t n = static_cast<std::size_t>(length);
        if (n == 0 || room == 0) return *this;
        if (n > room) n = room;
        std::memcpy(text + used, more, n);
        text[used + n] = 0;
        return *this;
    }
    FixedCString& appendFormat(const char* format, ...) {
        char scratch[4096];
        std::va_list args;
        va_start(args, format);
        const int n = formatCStringIntoV(scratch, sizeof(scratch), format, args);
        va_end(args);
        if (n >= 0) append(scratch);
        return *this;
    }
    const char* str() const { return text; }
    operator const char*() const { return text; }
    std::int32_t length() const { return static_cast<std::int32_t>(std::strlen(text)); }

private:
    char text[Capacity];
};

using FixedCString32 = FixedCString<32>;
using FixedCString128 = FixedCString<128>;

/** Splits a copy of a C string in place: each token is terminated by overwriting its separator, which is
    put back before the next token is taken and when the tokenizer goes. */
class CStringTokenizer {
public:
    /** kKeepEmpty: an empty token between two delimiters next to each other, before a leading and after a
        trailing one, and for an empty text. kSkipEmpty: runs of delimiters give no empty tokens. */
    enum Mode : std::uint8_t { kKeepEmpty, kSkipEmpty };

    explicit CStringTokenizer(const char* text, Mode mode = kKeepEmpty);
    ~CStringTokenizer();
    CStringTokenizer(const CStringTokenizer&) = delete;
    CStringTokenizer& operator=(const CStringTokenizer&) = delete;

    /** The next token up to one of delimiters (empty ones as the mode says), or null at the end;
        delimiter receives the character that ended it (0 at the end of the text). */
    const char* next(const char* delimiters, char& delimiter);
    /** Writes an overwritten separator back. */
    void restoreChar();

private:
    char inlineStorage[4096];
    char* heapCopy = nullptr;
    char* text;
    char* position;
    char* overwritten = nullptr;
    char savedChar = 0;
    bool finished = false;
    Mode mode;
};

/** Two MutableCStrings side by side; the second goes first on destruction. */
struct CStringPair {
    MutableCString first;
    MutableCString second;
    CStringPair() = default;
    CStringPair(const char* first, const char* second) : first(first), second(second) {}
    ~CStringPair() { second.clear(); }
};

} // namespace tz
