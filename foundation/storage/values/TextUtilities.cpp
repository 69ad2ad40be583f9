/*
 * Builds and takes apart short texts, and reads a property through an already resolved target. The
 * functions keep no state between calls. The scanner does: its position moves forward on a match
 * and stays put on a failure, so a parser can try one alternative after another from the same
 * place.
 */
#include "foundation/storage/values/TextUtilities.h"

#include "platform/system/core/Identifiers.h"

namespace tz {

String makeUniqueIdString() {
    String text;
    ZorvCreateUID().toString(text);
    return text;
}

MutableCString fourCharCodeToString(std::uint32_t code) {
    MutableCString text;
    // shift has to be signed, as the loop ends at -8. The code 0x61620063 gives "abc".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((code >> shift) & 0xFF);
        if (c != 0) text.appendChar(c);
    }
    return text;
}

String filterString(const String& text, const std::function<bool(char16_t)>& predicate) {
    String result;
    if (!predicate) return result;
    // Collected in small chunks, so that the result grows a few times rather than once per character.
    constexpr std::int32_t kChunk = 64;
    char16_t chunk[kChunk];
    std::int32_t used = 0;
    const std::int32_t length = text.length();
    const char16_t* characters = text.getCharacters();
    for (std::int32_t i = 0; i < length; i++) {
        if (!predicate(characters[i])) continue;
        chunk[used++] = characters[i];
        if (used == kChunk) {
            result.appendCharacters(chunk, used);
            used = 0;
        }
    }
    // The rest that did not fill a chunk: of 150 kept characters, 128 went out in the loop and 22
    // go here.
    if (used > 0) result.appendCharacters(chunk, used);
    return result;
}

Variant readPropertyValue(const PropertyTarget& reference) {
    Variant value;
    if (reference.object && !reference.object->getProperty(value, reference.name)) value.clear();
    return value;
}

bool TextScanner::skipChar(char16_t c) {
    const std::int32_t length = text.length();
    if (c == 0) return position >= length; // the end of the text; embedded zeros count as characters
    if (position < 0 || position >= length) return false;
    if (text.at(position) != c) return false;
    position++;
    return true;
}

bool TextScanner::skipString(const String& word) {
    const std::int32_t count = word.length();
    if (count == 0) return true;
    // Subtracting count, rather than adding it to position, cannot overflow for a position near
    // the top of the integer range.
    if (position < 0 || position > text.length() - count) return false;
    const char16_t* characters = text.getCharacters() + position;
    const char16_t* expected = word.getCharacters();
    for (std::int32_t i = 0; i < count; i++)
        if (characters[i] != expected[i]) return false;
    position += count;
    return true;
}

} // namespace tz
