// String: a value holding a reference-counted Unicode text object of the text library (never null;
// copies share the text object, a change first makes it private), and StringPair.
#pragma once

#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tz {

class Variant;

class String {
public:
    String();
    /** From a C string taken as ASCII; null or empty gives the empty text. */
    String(const char* ascii);
    String(const String& other);
    String(String&& other) noexcept;
    /** Takes over one reference to text (null: the empty text). */
    explicit String(IString* text, bool adopt);
    ~String();

    String& operator=(const String& other) { return assign(other); }
    String& operator=(String&& other) noexcept;
    String& operator=(const char* ascii);

    String& assign(const String& other);
    void clear();

    /** Copy on write: makes the text object private to this String before a change. */
    void makeUnique();

    String& append(const String& other);
    bool appendCString(TextEncoding encoding, const char* text);
    String& appendCharacters(const char16_t* characters, std::int32_t count);
    String& insert(std::int32_t index, const String& other);
    String& remove(std::int32_t index, std::int32_t count);
    String& truncate(std::int32_t length);
    String& trimWhitespace();
    String& toLowercase();
    String& toUppercase();
    String& replace(const String& search, const String& replacement, bool caseSensitive = true);
    String& normalize(std::int32_t form);

    String subString(std::int32_t start, std::int32_t count = -1) const;
    bool getIntValue(std::int64_t& out) const;
    bool getFloatValue(double& out) const;
    String& appendIntValue(std::int64_t value, std::int32_t minDigits = -1);
    String& appendHexValue(std::int64_t value, std::int32_t digits);
    String& appendFloatValue(std::int32_t decimals, double value);
    /** Appends format with "%(1)", "%(2)" … replaced by the arguments. */
    String& appendFormat(const String& format, const Variant* arguments, std::int32_t count);
    String& appendFormat(const String& format, const Variant& first);
    String& appendFormat(const String& format, const Variant& first, const Variant& second);

    bool isEmpty() const { return text->isEmpty(); }
    std::int32_t length() const { return text->length(); }
    const char16_t* getCharacters() const { return chars; }
    char16_t at(std::int32_t index) const { return text->characterAt(index); }

    /** Index of the first (or, with last, the final) occurrence; -1 when absent. */
    std::int32_t find(const String& search, bool caseSensitive = true, bool last = false) const;
    bool contains(const String& search, bool caseSensitive = true) const;
    bool startsWith(const String& prefix, bool caseSensitive = true) const;
    bool endsWith(const String& suffix, bool caseSensitive = true) const;
    /** -1, 0 or 1; flags as the text library's compare (0, IString::kIgnoreCase, IString::kSortingOrder). */
    std::int32_t compare(const String& other, std::int32_t flags = 0) const;
    bool equals(const String& other) const { return text->equals(other.text); }
    bool operator==(const String& other) const { return equals(other); }
    bool operator==(const char* ascii) const { return equals(String(ascii)); }
    std::uint32_t hash() const { return text->hash(); }

    /** Writes the text in an encoding into buffer; false when it does not fit. */
    bool toCString(TextEncoding encoding, char* buffer, std::int32_t bufferSize) const;
    /** The text as UTF-8 (for logs, tests and the platform edges). */
    std::string toUTF8() const;
    static String fromUTF8(std::string_view utf8);
    /** The text of the units as they are, 0 units included. */
    static String fromCharacters(std::u16string_view characters);

    /** The text object (not retained). */
    IString* getText() const { return text; }

    /** kind 1: CR LF; any other kind: LF. */
    static const String& lineEnd(std::int32_t kind);

private:
    IString* text;
    const char16_t* chars;

    void take(IString* newText);
    IStringNumbers* numbers() const;
};

/** Whether text ends with suffix. */
bool endsWith(const String& text, const String& suffix, bool caseSensitive);

/** Two Strings side by side: a name and a value. The second goes first on destruction. */
struct StringPair {
    String first;
    String second;
    StringPair() = default;
    StringPair(const String& first, const String& second) : first(first), second(second) {}
    ~StringPair() { second.clear(); }
};

} // namespace tz
