// Test helper: an attribute list's entries as "name=text;" in order, so lists compare as texts.
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/String.h"

#include <string>

namespace tz::test {

inline std::string entriesText(const Attributes& list) {
    std::string result;
    for (std::int32_t i = 0; i < list.countAttributes(); ++i) {
        MutableCString name;
        list.getAttributeName(name, i);
        Variant value;
        list.getAttributeValue(value, i);
        String text;
        value.toString(text);
        result += std::string(name.str()) + "=" + text.toUTF8() + ";";
    }
    return result;
}

} // namespace tz::test
