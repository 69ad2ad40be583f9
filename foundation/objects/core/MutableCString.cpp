/*
 * Implements copy-on-write C strings, bounded printf-style formatting and an in-place tokenizer.
 * Copies share one counted buffer; an edit first passes through makeWritable, which separates this
 * value from other holders, and then reads chars again, because chars must follow the buffer
 * wherever it moves. Appending converted or formatted text ends in the same resize step. The
 * tokenizer is independent of the strings: it works on its own copy and undoes each cut before it
 * makes the next.
 */
#include "foundation/objects/core/MutableCString.h"

#include "foundation/objects/core/String.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <utility>

namespace tz {

MutableCString::MutableCString(const MutableCString& other) : chars(other.chars), buffer(other.buffer) {
    if (buffer) buffer->retain();
    if (!buffer && chars && *chars) { // never keep pointing at someone else's constant text
        setBuffer(ZorvCreateMutableCString(chars));
    }
}

// Both pointers move together, since chars may point into buffer. The source is left null and
// empty, so its destructor releases nothing.
MutableCString::MutableCString(MutableCString&& other) noexcept : chars(other.chars), buffer(other.buffer) {
    other.chars = nullptr;
    other.buffer = nullptr;
}

MutableCString::MutableCString(const String& string, TextEncoding encoding) {
    if (!string.isEmpty()) appendString(string, encoding);
}

MutableCString::~MutableCString() {
    if (buffer) buffer->release(); // the text owns its buffer
}

// Swapping hands the old buffer to other, whose destructor or next assignment releases it.
MutableCString& MutableCString::operator=(MutableCString&& other) noexcept {
    std::swap(chars, other.chars);
    std::swap(buffer, other.buffer);
    return *this;
}

// Takes over the caller's reference without retaining, so a caller that shares a buffer must
// retain it first. chars is always set along with buffer.
void MutableCString::setBuffer(ICStringBuffer* newBuffer) {
    ICStringBuffer* old = buffer;
    buffer = newBuffer;
    chars = buffer ? buffer->getCharacters() : nullptr;
    if (old) old->release(); // the replaced buffer
}

MutableCString& MutableCString::assign(const MutableCString& other) {
    if (other.buffer) {
        // Retained before setBuffer releases the old buffer, so assigning a string to itself
        // cannot drop the last reference.
        other.buffer->retain();
        setBuffer(other.buffer);
    } else {
        setBuffer(ZorvCreateMutableCString(other.chars));
    }
    return *this;
}

MutableCString& MutableCString::assign(const char* text) {
    // The new buffer is made before the old one is released, so text may point into this string.
    setBuffer(ZorvCreateMutableCString(text));
    return *this;
}

MutableCString& MutableCString::assign(const String& string, TextEncoding encoding) {
    clear();
    if (!string.isEmpty()) appendString(string, encoding);
    return *this;
}

void MutableCString::clear() {
    setBuffer(nullptr);
    chars = nullptr;
}

void MutableCString::makeWritable() {
    if (!buffer) setBuffer(ZorvCreateMutableCString(chars));
    ICStringBuffer* current = buffer;
    // retain answers the new count, so 2 means this value was the sole holder. With two holders
    // the probe gives 3; releasing our share and then the probe leaves 1 for the other holder.
    if (current->retain() != 2) {
        buffer = current->clone();
        chars = buffer->getCharacters();
        current->release(); // the shared buffer: ours is the copy
    }
    current->release(); // the probe's count
}

bool MutableCString::resize(std::int32_t length) {
    makeWritable();
    const bool ok = buffer->resize(length);
    // Resizing may move the characters, so the pointer is read again whatever the result.
    chars = buffer->getCharacters();
    return ok;
}

// Ask again after an append or a copy: growing can move the characters, and a later copy shares
// them, so writing through an old pointer would change both.
char* MutableCString::getBuffer() {
    makeWritable();
    return buffer->getCharacters();
}

bool MutableCString::ownsText(const char* text, std::int32_t n) const {
    if (!buffer || !chars) return false;
    const std::less_equal<const char*> atOrBefore; // a total order, also for unrelated pointers
    // The end is included: a pointer to the terminator lies in the buffer too.
    return atOrBefore(chars, text) && atOrBefore(text, chars + n);
}

MutableCString& MutableCString::append(const char* text, std::int32_t length) {
    if (!text) text = "";
    if (length < 0) length = static_cast<std::int32_t>(std::strlen(text));
    if (length <= 0) return *this;
    const std::int32_t n = this->length();
    if (ownsText(text, n)) {
        // Growing moves the buffer, and the text with it: append a copy.
        MutableCString copy;
        if (!copy.resize(length)) return *this;
        std::memcpy(copy.getBuffer(), text, static_cast<std::size_t>(length));
        // The copy lies outside this buffer, so the nested call goes straight to the growing path.
        // The length is passed on, so the copy needs no terminator.
        return append(copy.str(), length);
    }
    if (!resize(n + length)) return *this;
    char* target = buffer->getCharacters();
    std::memmove(target + n, text, static_cast<std::size_t>(length));
    target[n + length] = 0;
    return *this;
}

MutableCString& MutableCString::appendChar(char c) {
    if (c == 0) return *this;
    return append(&c, 1);
}

MutableCString& MutableCString::appendString(const String& string, TextEncoding encoding) {
    std::int32_t bytesPerCharacter = 1;
    if (encoding == kEncodingUTF8 || encoding == kEncodingUTF16LE || encoding == kEncodingUTF16BE)
        bytesPerCharacter = 4;
    else if (encoding == kEncodingShiftJIS)
        bytesPerCharacter = 2;
    const std::int32_t k = string.length();
    if (k < 1) return *this;
    const std::int32_t n = length();
    // Room for the worst case: 3 characters in UTF-8 reserve 12 bytes, and the converter is given
    // 13 to include the terminator. Unused room does not count, as length() stops at the
    // terminator.
    const std::int32_t room = k * bytesPerCharacter;
    if (!resize(n + room)) return *this;
    char* target = buffer->getCharacters();
    // A failed conversion may have written something; ending the text at n brings back the old
    // content.
    if (!string.toCString(encoding, target + n, room + 1)) target[n] = 0;
    return *this;
}

MutableCString& MutableCString::appendFormat(const char* format, ...) {
    char scratch[4096];
    std::va_list args;
    va_start(args, format);
    const int n = formatCStringIntoV(scratch, 4095, format, args);
    va_end(args);
    // n is the complete length even when the text was cut, so only its sign is used; append
    // measures what scratch really holds.
    if (n >= 0) append(scratch);
    return *this;
}

void MutableCString::subString(std::int32_t start, std::int32_t count, MutableCString& out) const {
    if (&out == this) { // emptying out first would empty the source
        MutableCString part;
        subString(start, count, part);
        out = std::move(part);
        return;
    }
    out.clear();
    const std::int32_t n = length();
    if (start < 0 || start >= n) return;
    // Comparing with n - start avoids the overflow that start + count could cause. For 5
    // characters, start 3 and count 10 give 2.
    if (count < 0 || count > n - start) count = n - start; // clamp: never read past the text
    if (!out.resize(count)) return;
    char* target = out.buffer->getCharacters();
    std::memcpy(target, chars + start, static_cast<std::size_t>(count));
    target[count] = 0;
}

bool MutableCString::extractBracketed(const char* prefix, MutableCString& out) const {
    if (&out == this) { // emptying out first would empty the source
        MutableCString part;
        const bool found = extractBracketed(prefix, part);
        out = std::move(part);
        return found;
    }
    out.clear();
    if (!startsWith(prefix)) return false;
    const char* close = std::strchr(str(), ']');
    if (!close) return false;
    const auto e = static_cast<std::int32_t>(close - str());
    const auto prefixLength = static_cast<std::int32_t>(std::strlen(prefix ? prefix : ""));
    // The first bracket counts, and it must not lie inside the prefix. With prefix "key[",
    // "key[abc]" has e = 7 and gives 3 characters from 4; "key[]" succeeds with an empty result.
    if (e < 1 || e < prefixLength) return false;
    subString(prefixLength, e - prefixLength, out);
    return true;
}

std::int32_t MutableCString::find(const char* text) const {
    // An empty or null text is found at 0, even in an empty string, so startsWith and contains are
    // then true.
    const char* hit = std::strstr(str(), text ? text : "");
    return hit ? static_cast<std::int32_t>(hit - str()) : -1;
}

bool MutableCString::startsWith(const char* prefix) const { return find(prefix) == 0; }

bool MutableCString::copyTo(char* buffer, std::size_t size) const {
    if (!buffer || size == 0) return false;
    const std::size_t n = std::min(static_cast<std::size_t>(length()), size - 1);
    // chars may be null when the length is 0, and memcpy must not be given a null pointer.
    if (n > 0) std::memcpy(buffer, chars, n);
    buffer[n] = 0;
    return true;
}

bool MutableCString::contains(const char* text) const { return find(text) >= 0; }

int formatCStringIntoV(char* buffer, std::size_t size, const char* format, std::va_list args) {
    if (!buffer || size == 0) return -1;
    const int n = std::vsnprintf(buffer, size, format, args);
    buffer[size - 1] = 0;
    // After a formatting error the buffer holds an empty string, so callers can still read it as
    // text.
    if (n < 0) buffer[0] = 0;
    return n;
}

int formatCStringInto(char* buffer, std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const int n = formatCStringIntoV(buffer, size, format, args);
    va_end(args);
    return n;
}

// ---- CStringTokenizer --------------------------------------------------------------------------------

CStringTokenizer::CStringTokenizer(const char* source, Mode mode) : mode(mode) {
    if (!source) source = "";
    const std::size_t n = std::strlen(source);
    if (n < sizeof(inlineStorage)) {
        text = inlineStorage;
    } else {
        heapCopy = static_cast<char*>(std::malloc(n + 1));
        // When the allocation fails, the inline storage takes the text, cut at 4095 bytes.
        text = heapCopy ? heapCopy : inlineStorage;
    }
    const std::size_t copied = text == heapCopy ? n : std::min(n, sizeof(inlineStorage) - 1);
    std::memcpy(text, source, copied);
    text[copied] = 0;
    position = text;
}

CStringTokenizer::~CStringTokenizer() {
    // Must come before the free, since the overwritten separator may lie in the heap copy.
    restoreChar();
    std::free(heapCopy);
}

// Once the separator is back, a token handed out earlier runs on into the text behind it, so
// callers must use or copy a token before the next call.
void CStringTokenizer::restoreChar() {
    if (overwritten) {
        *overwritten = savedChar;
        overwritten = nullptr;
        savedChar = 0;
    }
}

// Delimiters may differ from call to call. Keeping empties, "a,,b" gives "a", "", "b" and then
// null; skipping them gives "a", "b" and then null.
const char* CStringTokenizer::next(const char* delimiters, char& delimiter) {
    restoreChar();
    delimiter = 0;
    if (finished) return nullptr;
    if (!delimiters) delimiters = "";
    char* start = position;
    if (mode == kSkipEmpty) {
        start += std::strspn(start, delimiters);
        if (!*start) {
            finished = true;
            return nullptr;
        }
    }
    char* end = start + std::strcspn(start, delimiters);
    if (*end) {
        delimiter = *end;
        overwritten = end;
        savedChar = *end;
        *end = 0;
        position = end + 1;
    } else {
        // The last token is still returned, and the flag ends the next call. After "a," position
        // stands on the terminator with the flag unset, which is how kKeepEmpty yields a final
        // empty token.
        finished = true;
    }
    return start;
}

} // namespace tz
