// Value parsing: a text read as an integer, a double or the text itself.
#include "platform/text/ValueParsing.h"

#include "platform/text/NumberText.h"
#include "platform/text/TextString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tz {

namespace {

// Null text gives an empty view whatever the length says; any negative length reads to the
// terminator.
template <class Char>
std::basic_string_view<Char> viewOf(const Char* text, std::int32_t length) {
    if (!text) return {};
    return length < 0 ? std::basic_string_view<Char>(text)
                      : std::basic_string_view<Char>(text, static_cast<std::size_t>(length));
}

/** An integer, else a double: false (out untouched) when the text is neither. */
template <class Char>
bool parseNumber(VariantData& out, std::basic_string_view<Char> view) {
    std::int64_t integer = 0;
    double real = 0;
    // Integers come first, because a text such as "42" would also read as a double. Digits that do
    // not fit 64 bits go on to parseDouble.
    if (numbertext::parseInteger(view, integer)) {
        out.type = VariantData::kInt;
        out.intValue = integer;
        return true;
    }
    if (numbertext::parseDouble(view, real)) {
        out.type = VariantData::kFloat;
        out.floatValue = real;
        return true;
    }
    return false;
}

} // namespace

void ZorvParseVariantString(VariantData& out, const char16_t* text, std::int32_t length) {
    const std::u16string_view view = viewOf(text, length);
    if (parseNumber(out, view)) return;
    // The type carries kOwned because the string made on the next line belongs to out.
    out.type = VariantData::kString | VariantData::kOwned;
    out.string = ZorvCreateStringFromCharacters(view.data(), static_cast<std::int32_t>(view.size()));
}

bool ZorvParseVariantUtf8(VariantData& out, const char* text, std::int32_t length) {
    const std::string_view view = viewOf(text, length);
    if (parseNumber(out, view)) return true;
    IString* string =
        ZorvCreateStringFromCString(kEncodingUTF8, view.data(), static_cast<std::int32_t>(view.size()));
    // Tested before out is touched, so a refused text leaves it empty. Numbers have returned by
    // now, and only texts that spell no number need a string object.
    if (!string) return false;
    out.type = VariantData::kString | VariantData::kOwned;
    out.string = string;
    return true;
}

} // namespace tz
