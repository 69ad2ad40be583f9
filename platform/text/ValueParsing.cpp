// Value parsing: a text read as an integer, a double or the text itself.
#include "platform/text/ValueParsing.h"

#include "platform/text/NumberText.h"
#include "platform/text/TextString.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tz {

void ZorvParseVariantString(VariantData& out, const char16_t* text, std::int32_t length) {
    std::u16string_view view;
    if (text)
        view = length < 0 ? std::u16string_view(text)
                          : std::u16string_view(text, static_cast<std::size_t>(length));
    std::int64_t integer = 0;
    double real = 0;
    if (numbertext::parseInteger(view, integer)) {
        out.type = VariantData::kInt;
        out.intValue = integer;
    } else if (numbertext::parseDouble(view, real)) {
        out.type = VariantData::kFloat;
        out.floatValue = real;
    } else {
        out.type = VariantData::kString | VariantData::kOwned;
        out.string = ZorvCreateStringFromCharacters(view.data(), static_cast<std::int32_t>(view.size()));
    }
}

bool ZorvParseVariantUtf8(VariantData& out, const char* text, std::int32_t length) {
    std::string_view view;
    if (text)
        view = length < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(length));
    std::int64_t integer = 0;
    double real = 0;
    if (numbertext::parseInteger(view, integer)) {
        out.type = VariantData::kInt;
        out.intValue = integer;
    } else if (numbertext::parseDouble(view, real)) {
        out.type = VariantData::kFloat;
        out.floatValue = real;
    } else {
        IString* string =
            ZorvCreateStringFromCString(kEncodingUTF8, view.data(), static_cast<std::int32_t>(view.size()));
        if (!string) return false;
        out.type = VariantData::kString | VariantData::kOwned;
        out.string = string;
    }
    return true;
}

} // namespace tz
