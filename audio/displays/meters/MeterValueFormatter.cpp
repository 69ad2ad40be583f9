// MeterValueFormatter: fixed decimals chosen by magnitude, the infinity sign below the floor.
#include "audio/displays/meters/MeterValueFormatter.h"

#include "audio/displays/formats/FormatText.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"

#include <string>

namespace tz {

bool MeterValueFormatter::print(String& out, const Variant& value) const {
    const auto v = static_cast<float>(toNumber(value));
    if (!(v > floor)) {                          // not a number reads as silence too
        out = String::fromUTF8("-\xE2\x88\x9E"); // U+221E
        return true;
    }
    std::int32_t places = decimals;
    if (places < 0) places = v > -10.0f ? 2 : v > -100.0f ? 1 : 0;
    std::string text;
    formattext::appendFixed(text, v, places);
    out = formattext::ascii(text);
    return true;
}

bool MeterValueFormatter::scan(Variant&, const String&) const { return false; }

} // namespace tz
