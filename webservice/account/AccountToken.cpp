/*
 * Converts an account token between its text form and its fields, and picks which of the tokens
 * inside it is to be sent. The text is account::kTokenPrefix followed by the encoded bytes of a
 * JSON object; parse reads its one-letter members and compose writes them, so both must keep the
 * same names. Apart from that, decodeBase64Url and makeRandomState deal with the URL-safe
 * alphabet, one reading it and the other producing it.
 */
#include "webservice/account/AccountToken.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/ciphers/Material.h"
#include "platform/security/CryptoService.h"

#include <array>

namespace tz {

namespace {

// A member that is absent or not a string gives an empty String, so parse does not fail on it.
String textMember(const Attributes& members, const char* name) {
    Variant value;
    if (!members.getAttribute(value, name) || !value.isString()) return String();
    return value.asString();
}

/** The JSON object in bytes, or false. */
bool readJsonObject(const std::string& bytes, Attributes& members) {
    // Turns away empty or blank bytes, arrays and bare values before the archive reads them.
    std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || bytes[first] != '{') return false;
    auto stream = makeRef<MemoryStream>();
    stream->write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (!JsonArchive::loadFromStream(members, *stream)) return false;
    return true;
}

bool decodeBase64(const String& text, std::string& bytes) {
    Material material;
    if (!material.fromString(text)) return false;
    bytes.assign(static_cast<const char*>(material.getData()), static_cast<std::size_t>(material.getSize()));
    return true;
}

} // namespace

// Every check that can fail comes before the first assignment, so a refused text leaves the fields
// as they were.
bool AccountToken::parse(const String& text) {
    if (!text.startsWith(String(account::kTokenPrefix))) return false;
    std::string bytes;
    // The 4 must equal the length of account::kTokenPrefix, or decoding begins at the wrong
    // character.
    if (!decodeBase64(text.subString(4), bytes)) return false;
    Attributes members;
    if (!readJsonObject(bytes, members)) return false;
    idToken = textMember(members, "i");
    refreshToken = textMember(members, "r");
    accessToken = textMember(members, "a");
    Variant value;
    expiry = members.getAttribute(value, "e") && value.isInt() ? value.asInt64() : 0;
    // Anything but "i", a missing member included, counts as an access token.
    kind = textMember(members, "t") == String("i") ? account::kIdToken : account::kAccessToken;
    return true;
}

String AccountToken::compose() const {
    Attributes members;
    members.setAttribute("i", Variant(idToken));
    members.setAttribute("r", Variant(refreshToken));
    members.setAttribute("a", Variant(accessToken));
    members.setAttribute("e", Variant(expiry));
    members.setAttribute("t", Variant(std::string_view(kind) == account::kIdToken ? "i" : "a"));
    ObjectRef<MemoryStream> json = adoptRef(JsonArchive::saveToMemoryStream(members));
    if (!json) return String();
    Material material(json->getBuffer(), json->getSize());
    String text(account::kTokenPrefix);
    text.append(material.toPersistentString());
    return text;
}

String tokenToSend(const String& accountToken) {
    AccountToken parsed;
    // A text without the token form is passed on unchanged.
    if (!parsed.parse(accountToken)) return accountToken;
    return std::string_view(parsed.kind) == account::kIdToken ? parsed.idToken : parsed.accessToken;
}

bool decodeBase64Url(const String& part, std::string& bytes) {
    std::string text = part.toUTF8();
    for (char& c : text) {
        if (c == '-') c = '+';
    }
    for (char& c : text) {
        if (c == '_') c = '/';
    }
    // Restores the padding that URL-safe text leaves out: "QQ" has 2 characters and becomes
    // "QQ==", "QUI" has 3 and becomes "QUI=".
    if (text.size() % 4 == 2)
        text += "==";
    else if (text.size() % 4 == 3)
        text += "=";
    return decodeBase64(String::fromUTF8(text), bytes);
}

String makeRandomState() {
    std::array<unsigned char, 32> random{};
    // Without random bytes the result is empty, which callers have to tell from a usable state.
    if (!ZorvGetCryptoService().randomBytes(random.data(), random.size())) return String();
    Material material(random.data(), static_cast<std::int32_t>(random.size()));
    std::string text = material.toPersistentString().toUTF8();
    std::string url;
    for (char c : text) {
        if (c == '+')
            url += '-';
        else if (c == '/')
            url += '_';
        else if (c != '=' && c != '\n' && c != '\r' && c != ' ')
            url += c;
    }
    return String::fromUTF8(url);
}

} // namespace tz
