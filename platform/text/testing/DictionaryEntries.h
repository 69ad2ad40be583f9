// The entries of the text library's dictionaries as UTF-8 pairs, in order, so that tests compare them as
// values.
#pragma once

#include "platform/text/Dictionaries.h"
#include "platform/text/TextEncoding.h"
#include "platform/text/TextString.h"

#include <string>
#include <utility>
#include <vector>

namespace tz::test {

using Entries = std::vector<std::pair<std::string, std::string>>;

/** A text in UTF-8; "<null>" for none and "<not encodable>" when it has no UTF-8 form. */
inline std::string utf8OfText(const IString* text) {
    if (!text) return "<null>";
    std::vector<char> buffer(static_cast<std::size_t>(text->length()) * 3 + 1);
    if (!text->toCString(kEncodingUTF8, buffer.data(), static_cast<std::int32_t>(buffer.size())))
        return "<not encodable>";
    return buffer.data();
}

inline Entries entriesOf(const IStringDictionary& dictionary) {
    Entries entries;
    for (std::int32_t i = 0; i < dictionary.countEntries(); ++i)
        entries.emplace_back(utf8OfText(dictionary.getKeyAt(i)), utf8OfText(dictionary.getValueAt(i)));
    return entries;
}

inline Entries entriesOf(const ICStringDictionary& dictionary) {
    Entries entries;
    for (std::int32_t i = 0; i < dictionary.countEntries(); ++i)
        entries.emplace_back(dictionary.getKeyAt(i), dictionary.getValueAt(i));
    return entries;
}

} // namespace tz::test
