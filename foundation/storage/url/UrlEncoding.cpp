#include "foundation/storage/url/UrlEncoding.h"
#include "platform/base/Hex.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tz {
namespace {

bool isAsciiAlphanumeric(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isSixteenBit(TextEncoding encoding) {
    return encoding == kEncodingUTF16LE || encoding == kEncodingUTF16BE;
}

std::string encodeRaw(std::string_view bytes, std::int32_t mode) {
    static const char hexDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        const bool unreserved = c == '-' || c == '.' || c == '_' || c == '~';
        if (isAsciiAlphanumeric(c) || (mode == UrlEncoding::kUrlMode && unreserved)) {
            out.push_back(static_cast<char>(c));
        } else if (mode == UrlEncoding::kFormMode && c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hexDigits[c >> 4]);
            out.push_back(hexDigits[c & 0x0F]);
        }
    }
    return out;
}

/** encodeRaw of a path piece, with the escapes already in it kept. */
std::string encodePathPiece(std::string_view bytes, std::int32_t mode) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%' || i + 2 >= bytes.size() || hexDigitValue(bytes[i + 1]) < 0 ||
            hexDigitValue(bytes[i + 2]) < 0)
            continue;
        out += encodeRaw(bytes.substr(start, i - start), mode);
        out.append(bytes.substr(i, 3));
        start = i + 3;
        i += 2;
    }
    out += encodeRaw(bytes.substr(start), mode);
    return out;
}

/** Every decoded byte, zero bytes included. */
std::string decodeRaw(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            if (i + 2 >= text.size()) break; // fewer than two characters follow: the rest is dropped
            // A character that is no digit counts as 0.
            const int high = std::max(hexDigitValue(text[i + 1]), 0),
                      low = std::max(hexDigitValue(text[i + 2]), 0);
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+') {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

/** The text's bytes in an encoding; false when it cannot be written in it. */
bool textBytes(const String& text, TextEncoding encoding, std::string& out) {
    out.clear();
    if (text.isEmpty()) return true;
    // The text library writes "?" for what ASCII lacks, which would encode as a different text.
    if (encoding == kEncodingASCII) {
        const char16_t* characters = text.getCharacters();
        for (std::int32_t i = 0; i < text.length(); ++i)
            if (characters[i] > 0x7F) return false;
    }
    const std::size_t units = static_cast<std::size_t>(text.length());
    std::string buffer(units * 4 + 4, '\0');
    if (!text.toCString(encoding, buffer.data(), static_cast<std::int32_t>(buffer.size()))) return false;
    buffer.resize(isSixteenBit(encoding) ? units * 2 : std::strlen(buffer.c_str()));
    out = std::move(buffer);
    return true;
}

/** Bytes read in an encoding; bytes that are not valid in it give the empty text. */
String readBytes(std::string_view bytes, TextEncoding encoding) {
    if (!isSixteenBit(encoding)) bytes = bytes.substr(0, bytes.find('\0'));
    if (bytes.empty()) return String();
    IString* text = ZorvCreateString();
    if (!text->appendCString(encoding, bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
        text->release(); // the text that failed
        return String();
    }
    return String(text, true);
}

MutableCString toCString(const std::string& bytes) {
    MutableCString out;
    const std::size_t length = std::strlen(bytes.c_str());
    if (length) out.append(bytes.data(), static_cast<std::int32_t>(length));
    return out;
}

String asString(const IString* text) { return String(const_cast<IString*>(text), false); }

} // namespace

MutableCString UrlEncoding::encodeBytes(const char* bytes) const {
    return toCString(encodeRaw(bytes ? std::string_view(bytes) : std::string_view(), mode));
}

String UrlEncoding::encode(const String& text) const {
    std::string bytes;
    if (!textBytes(text, textEncoding, bytes)) return String();
    return String::fromUTF8(encodeRaw(bytes, mode)); // only ASCII comes out
}

String UrlEncoding::encodeParameters(const IStringDictionary& parameters) const {
    String result;
    const std::int32_t count = parameters.countEntries();
    for (std::int32_t i = 0; i < count; ++i) {
        const String key = encode(asString(parameters.getKeyAt(i)));
        const String value = encode(asString(parameters.getValueAt(i)));
        if (i > 0) result.append(String("&"));
        result.append(key);
        if (!value.isEmpty()) result.append(String("=")).append(value);
    }
    return result;
}

MutableCString UrlEncoding::decodeBytes(const char* text) const {
    return toCString(decodeRaw(text ? std::string_view(text) : std::string_view()));
}

String UrlEncoding::decode(const String& text) const {
    // Percent-encoded text is ASCII; other characters are read as their UTF-8 bytes so they survive.
    const std::string bytes = text.toUTF8();
    if (bytes.empty()) return String();
    return readBytes(decodeRaw(bytes), textEncoding);
}

String UrlEncoding::encodePath(const String& text) const {
    static const char16_t reserved[] = u":/?#[]@";
    std::string result;
    std::string bytes;
    const std::int32_t length = text.length();
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; ++i) {
        const bool atEnd = i == length;
        const char16_t c = atEnd ? 0 : text.at(i);
        if (!atEnd && std::char_traits<char16_t>::find(reserved, 7, c) == nullptr) continue;
        if (i > start) {
            if (!textBytes(text.subString(start, i - start), textEncoding, bytes)) return String();
            result += encodePathPiece(bytes, mode);
        }
        if (!atEnd) result.push_back(static_cast<char>(c));
        start = i + 1;
    }
    return String::fromUTF8(result); // only ASCII comes out
}

String UrlEncoding::decodePath(const String& text) const {
    // Every reserved character stays where it stands, even at the start or after an empty piece: dropping
    // one would change the path ("//host" is not "/host").
    static const char16_t reserved[] = u":/?#[]@";
    String result;
    const std::int32_t length = text.length();
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; ++i) {
        const bool atEnd = i == length;
        const char16_t c = atEnd ? 0 : text.at(i);
        const bool separator = !atEnd && std::char_traits<char16_t>::find(reserved, 7, c) != nullptr;
        if (!atEnd && !separator) continue;
        if (i > start) {
            std::string bytes = decodeRaw(text.subString(start, i - start).toUTF8());
            // A decoded zero byte ends the whole path, so that what follows it is not joined to what
            // came before.
            const std::size_t zero = isSixteenBit(textEncoding) ? std::string::npos : bytes.find('\0');
            if (zero != std::string::npos) bytes.resize(zero);
            result.append(readBytes(bytes, textEncoding));
            if (zero != std::string::npos) break;
        }
        if (separator) result.appendCharacters(&c, 1);
        start = i + 1;
    }
    return result;
}

void UrlEncoding::decodeParameters(IStringDictionary& parameters, const String& text) const {
    parameters.removeAll();
    String previous;
    char16_t previousEnd = 0;
    const std::int32_t length = text.length();
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= length; ++i) {
        const bool atEnd = i == length;
        const char16_t c = atEnd ? 0 : text.at(i);
        if (!atEnd && c != u'&' && c != u';' && c != u'=') continue;
        const String piece = i > start ? decode(text.subString(start, i - start)) : String();
        if (c != u'=') {
            const bool keyBefore = previousEnd == u'=';
            const String& key = keyBefore ? previous : piece;
            if (!key.isEmpty()) parameters.setEntry(key.getText(), keyBefore ? piece.getText() : nullptr);
        }
        previous = piece;
        previousEnd = c;
        start = i + 1;
    }
}

} // namespace tz
