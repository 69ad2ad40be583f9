/*
 * Implements a text value as one counted reference to a text object plus a cached pointer to that
 * object's characters. Copies share the object; an edit in place first calls makeUnique, then
 * changes the text, then reads the character pointer again, because the change may move the
 * characters. Replacing the whole text goes through take, which swaps the reference and releases
 * the old one. Integer and float work is delegated to a second face of the same text object,
 * reached through numbers.
 */
#include "foundation/objects/core/String.h"

#include "foundation/objects/core/Variant.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

namespace tz {

namespace {
// Adds a reference for the caller, so a String holding the shared empty text releases it like any
// other text.
IString* emptyText() {
    IString* text = ZorvGetEmptyString();
    text->retain();
    return text;
}
} // namespace

String::String() : text(emptyText()), chars(text->getCharacters()) {}

String::String(const char* ascii)
    : text(ascii && *ascii ? ZorvCreateStringFromCString(kEncodingASCII, ascii, -1) : nullptr) {
    if (!text) text = emptyText(); // null, empty or not ASCII
    chars = text->getCharacters();
}

String::String(const String& other) : text(other.text), chars(other.chars) { text->retain(); }

String::String(String&& other) noexcept : text(other.text), chars(other.chars) {
    // The source gets the empty text, so its pointer stays non-null and its destructor still has
    // one reference to release.
    other.text = emptyText();
    other.chars = other.text->getCharacters();
}

// With adopt false the caller keeps its reference and this String adds its own. A null argument
// needs no extra retain, since emptyText has already added one.
String::String(IString* adopted, bool adopt) : text(adopted ? adopted : emptyText()) {
    if (adopted && !adopt) text->retain();
    chars = text->getCharacters();
}

String::~String() { text->release(); } // the string owns its text

// Swapping needs no counting: the former text of this String is released when other is destroyed
// or reassigned. Moving a String onto itself changes nothing.
String& String::operator=(String&& other) noexcept {
    std::swap(text, other.text);
    std::swap(chars, other.chars);
    return *this;
}

String& String::operator=(const char* ascii) { return assign(String(ascii)); }

String& String::assign(const String& other) {
    // Retained before take releases the old text, so assigning a String to itself is harmless: a
    // count of 1 goes to 2 and back to 1.
    other.text->retain();
    take(other.text);
    return *this;
}

// Consumes one reference to newText, which must not be null. The old text is released last, when
// both members already describe the new one.
void String::take(IString* newText) {
    IString* old = text;
    text = newText;
    chars = text->getCharacters();
    old->release(); // the replaced text
}

void String::clear() { take(emptyText()); }

void String::makeUnique() {
    IString* current = text;
    // The retain call returns the new count, so 2 means this String's reference plus the temporary
    // one. With one other holder it returns 3: the clone replaces the text here, the inner release
    // gives up this String's share, the last one drops the temporary, and the other holder is left
    // with a count of 1.
    if (current->retain() != 2) { // someone else holds the text too: change a private copy
        text = current->clone();
        chars = text->getCharacters();
        current->release(); // the shared text: ours is the copy
    }
    current->release(); // the temporary reference
}

String& String::append(const String& other) {
    // An empty receiver shares other's text object instead of copying characters; a later change
    // to either String separates them.
    if (isEmpty()) return assign(other);
    if (other.isEmpty()) return *this;
    makeUnique();
    text->appendString(other.text);
    chars = text->getCharacters();
    return *this;
}

bool String::appendCString(TextEncoding encoding, const char* cText) {
    if (isEmpty()) { // a new text object at once rather than a copy of the empty one grown
        if (!cText) return true;
        IString* created = ZorvCreateStringFromCString(encoding, cText, -1);
        // On failure the String still holds the empty text it had.
        if (!created) return false;
        take(created);
        return true;
    }
    makeUnique();
    const bool ok = text->appendCString(encoding, cText, -1);
    // Read again even when the append reports failure, so that the cached pointer matches the text
    // object in either case.
    chars = text->getCharacters();
    return ok;
}

String& String::appendCharacters(const char16_t* characters, std::int32_t count) {
    // Returns before makeUnique, so appending nothing does not cost a shared text its clone.
    if (count == 0) return *this;
    makeUnique();
    text->appendCharacters(characters, count);
    chars = text->getCharacters();
    return *this;
}

// The body of a changing method: it ends in a return, so nothing may follow it. The argument
// expression is evaluated after makeUnique, so inserting a String into itself passes the private
// copy's text, not the shared one given up.
#define TZ_STRING_CHANGE(call)                                                                               \
    makeUnique();                                                                                            \
    text->call;                                                                                              \
    chars = text->getCharacters();                                                                           \
    return *this

String& String::insert(std::int32_t index, const String& other) {
    TZ_STRING_CHANGE(insert(index, other.text));
}
String& String::remove(std::int32_t index, std::int32_t count) { TZ_STRING_CHANGE(remove(index, count)); }
String& String::truncate(std::int32_t length) { TZ_STRING_CHANGE(truncate(length)); }
String& String::trimWhitespace() { TZ_STRING_CHANGE(trimWhitespace()); }
String& String::toLowercase() { TZ_STRING_CHANGE(toLowercase()); }
String& String::toUppercase() { TZ_STRING_CHANGE(toUppercase()); }
String& String::normalize(std::int32_t form) { TZ_STRING_CHANGE(normalize(form)); }
String& String::replace(const String& search, const String& replacement, bool caseSensitive) {
    // The last argument is inverted because the text object's replace is told whether to ignore
    // case, not whether to respect it.
    TZ_STRING_CHANGE(replace(search.text, replacement.text, !caseSensitive));
}

#undef TZ_STRING_CHANGE

String String::subString(std::int32_t start, std::int32_t count) const {
    return String(text->subString(start, count), true);
}

// The face is not retained for the caller: it lives as long as the text object does. Fetch it
// after makeUnique, which may put another object in place, and do not keep it across a change of
// text.
IStringNumbers* String::numbers() const {
    // The number face is part of the text object; drop the reference queryInterface added at once.
    IStringNumbers* face = queryInterface<IStringNumbers>(text);
    if (face) face->release();
    return face;
}

bool String::getIntValue(std::int64_t& out) const {
    // False covers both a text object without the number face and a text that gives no integer.
    IStringNumbers* face = numbers();
    return face && face->getIntValue(out) == kResultOk;
}

bool String::getFloatValue(double& out) const {
    IStringNumbers* face = numbers();
    return face && face->getFloatValue(out) == kResultOk;
}

String& String::appendIntValue(std::int64_t value, std::int32_t minDigits) {
    makeUnique();
    numbers()->appendIntValue(value, minDigits);
    chars = text->getCharacters();
    return *this;
}

String& String::appendHexValue(std::int64_t value, std::int32_t digits) {
    makeUnique();
    numbers()->appendHexValue(value, digits);
    chars = text->getCharacters();
    return *this;
}

String& String::appendFloatValue(std::int32_t decimals, double value) {
    makeUnique();
    numbers()->appendFloatValue(decimals, value);
    chars = text->getCharacters();
    return *this;
}

String& String::appendFormat(const String& format, const Variant* arguments, std::int32_t count) {
    makeUnique();
    numbers()->appendFormat(format.text, arguments, count);
    chars = text->getCharacters();
    return *this;
}

String& String::appendFormat(const String& format, const Variant& first) {
    return appendFormat(format, &first, 1);
}

String& String::appendFormat(const String& format, const Variant& first, const Variant& second) {
    // The array holds Variant copies, so owned payloads keep a reference of their own until the
    // formatting is done.
    const Variant arguments[2] = {first, second};
    return appendFormat(format, arguments, 2);
}

std::int32_t String::find(const String& search, bool caseSensitive, bool last) const {
    std::int32_t flags = caseSensitive ? 0 : IString::kFindIgnoreCase;
    if (last) flags |= IString::kFindLast;
    return text->find(search.text, flags);
}

bool String::contains(const String& search, bool caseSensitive) const {
    return find(search, caseSensitive) >= 0;
}

bool String::startsWith(const String& prefix, bool caseSensitive) const {
    const std::int32_t count = prefix.length();
    // Checked first so that the memory comparison below cannot read past this text: a prefix of 5
    // units against a text of 3 ends here.
    if (count > length()) return false;
    // Exact comparison goes unit by unit in place: no text is made for the part compared.
    if (caseSensitive)
        return std::memcmp(chars, prefix.chars, sizeof(char16_t) * static_cast<std::size_t>(count)) == 0;
    return subString(0, count).compare(prefix, IString::kIgnoreCase) == 0;
}

bool String::endsWith(const String& suffix, bool caseSensitive) const {
    // The qualification is needed because the member of the same name hides the free function.
    return tz::endsWith(*this, suffix, caseSensitive);
}

std::int32_t String::compare(const String& other, std::int32_t flags) const {
    return text->compare(other.text, flags);
}

bool String::toCString(TextEncoding encoding, char* buffer, std::int32_t bufferSize) const {
    return text->toCString(encoding, buffer, bufferSize);
}

std::string String::toUTF8() const {
    // Most texts are ASCII without a 0 unit: those are narrowed as they are, without the codec's worst-case
    // buffer.
    const std::int32_t size = length();
    if (size > 0 && std::all_of(chars, chars + size, [](char16_t unit) { return unit != 0 && unit < 0x80; }))
        return std::string(chars, chars + size);
    // A UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair takes 4 for its two
    // units, so 10 units need no more than 30 bytes plus the terminator.
    std::string result(static_cast<std::size_t>(length()) * 3 + 1, '\0');
    if (!text->toCString(kEncodingUTF8, result.data(), static_cast<std::int32_t>(result.size()))) return {};
    // Cuts the worst-case buffer at the first zero byte, which drops its unused tail.
    result.resize(std::char_traits<char>::length(result.c_str()));
    return result;
}

String String::fromUTF8(std::string_view utf8) {
    // The library takes a 32-bit signed count, so a longer input gives the empty text instead of a
    // wrapped length. A null result from the creation below also ends as the empty text, through
    // the adopting constructor.
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return String();
    return String(
        ZorvCreateStringFromCString(kEncodingUTF8, utf8.data(), static_cast<std::int32_t>(utf8.size())),
        true);
}

String String::fromCharacters(std::u16string_view characters) {
    if (characters.empty() ||
        characters.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return String();
    return String(
        ZorvCreateStringFromCharacters(characters.data(), static_cast<std::int32_t>(characters.size())),
        true);
}

const String& String::lineEnd(std::int32_t kind) {
    // Built on the first call and kept, so the returned reference stays valid after the call.
    static const String crlf("\r\n");
    static const String lf("\n");
    static const String cr("\r");
    (void)cr;
    return kind == 1 ? crlf : lf;
}

bool endsWith(const String& text, const String& suffix, bool caseSensitive) {
    // Searching for the last occurrence matters: in "banana" the suffix "na" is last found at 4,
    // and 4 + 2 equals the length 6, while the first occurrence at 2 would end at 4 and fail.
    const std::int32_t i = text.find(suffix, caseSensitive, true);
    return i >= 0 && i + suffix.length() == text.length();
}

} // namespace tz
