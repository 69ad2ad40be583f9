// Small text helpers: fresh identifier texts, four-character codes as text, character filters, a scanner
// for hand-written parsers, and reading a property through a resolved property path.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/url/PropertyTarget.h"

#include <cstdint>
#include <functional>

namespace tz {

/** A new UID in its 38-character text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". */
String makeUniqueIdString();

/** The code's bytes from the highest to the lowest, one character each, leaving out zero bytes. */
MutableCString fourCharCodeToString(std::uint32_t code);

/** The characters of text for which predicate is true, in order; an empty predicate keeps none. */
String filterString(const String& text, const std::function<bool(char16_t)>& predicate);

/** The property that reference names, read from its object; empty when there is no object or the object
    does not answer. */
Variant readPropertyValue(const PropertyTarget& reference);

/** Reads a text from a position, consuming the characters and words it expects. */
struct TextScanner {
    String text;
    std::int32_t position = 0;

    TextScanner() = default;
    explicit TextScanner(const String& text) : text(text) {}

    /** When the character at the position is c, steps over it and answers true. 0 stands for the end of
        the text: it matches there without moving. */
    bool skipChar(char16_t c);
    /** When the text at the position begins with word, steps over it and answers true. The empty word
        always matches without moving. */
    bool skipString(const String& word);
};

} // namespace tz
