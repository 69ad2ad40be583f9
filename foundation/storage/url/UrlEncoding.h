// UrlEncoding: percent encoding of texts and parameter lists, for the query part of locations (URL mode)
// and for web form bodies (form mode).
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "platform/text/Dictionaries.h"

#include <cstdint>

namespace tz {

class UrlEncoding {
public:
    enum Mode : std::int32_t {
        kUrlMode = 0, // letters, digits and "-._~" stay; everything else, space included, becomes %XX
        kFormMode = 1 // letters and digits stay; space becomes "+"; everything else becomes %XX
    };

    explicit UrlEncoding(std::int32_t mode = kUrlMode, TextEncoding textEncoding = kEncodingUTF8)
        : mode(mode), textEncoding(textEncoding) {}

    /** Each byte copied or written as "%" and two upper-case hexadecimal digits, as the mode says. */
    MutableCString encodeBytes(const char* bytes) const;
    /** The text in the text encoding, then encodeBytes. A text that cannot be encoded in it (ASCII with a
        character beyond it, an unpaired surrogate) gives the empty text. */
    String encode(const String& text) const;
    /** key=value pairs joined by "&"; a key with an empty value is written without "=". */
    String encodeParameters(const IStringDictionary& parameters) const;

    /** "%" and two hexadecimal digits give that byte (a character that is no digit counts as 0); a "%" with
        fewer than two characters after it ends the text; "+" gives a space in both modes. The result ends
        at a decoded zero byte. */
    MutableCString decodeBytes(const char* text) const;
    /** decodeBytes, then the bytes read in the text encoding; bytes that are not valid in it give the
        empty text. */
    String decode(const String& text) const;
    /** Decodes between the reserved characters ":/?#[]@", which stay as they are wherever they stand, so
        an encoded "/" (%2F) becomes part of its path component. A decoded zero byte ends the result. */
    String decodePath(const String& text) const;
    /** Encodes between the reserved characters ":/?#[]@", which stay as they are. An escape already there
        ("%" and two hexadecimal digits) stays too, so an address given encoded is not encoded twice. A text
        that cannot be written in the text encoding gives the empty text. */
    String encodePath(const String& text) const;
    /** Empties parameters and fills them from query text: pieces split at "&", ";" and "=", each decoded;
        a piece ended by "&", ";" or the end of the text makes an entry, with the piece before it as key when
        that one was ended by "=". Entries whose key is empty are left out. */
    void decodeParameters(IStringDictionary& parameters, const String& text) const;

    std::int32_t mode;
    TextEncoding textEncoding;
};

} // namespace tz
