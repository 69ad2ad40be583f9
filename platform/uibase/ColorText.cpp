/*
 * Turns a colour word into hex text and back. Both directions go from the lowest byte up, so byte
 * i is the digit pair at 1 + 2 * i and alpha comes last.
 */
#include "platform/uibase/ColorText.h"

#include "platform/base/Hex.h"

namespace tz {

bool colorWordToText(ColorWord color, bool shortForm, char* buffer, std::int32_t size) {
    if (!buffer || size <= 0) return false;
    buffer[0] = 0;
    const bool withAlpha = !shortForm || (color >> 24) != 0xFF;
    const std::int32_t length = withAlpha ? 9 : 7;
    if (size < length + 1) return false;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    buffer[0] = '#';
    for (int i = 0; i < (withAlpha ? 4 : 3); ++i) {
        const auto byte = static_cast<std::uint8_t>(color >> (8 * i));
        buffer[1 + 2 * i] = kDigits[byte >> 4];
        buffer[2 + 2 * i] = kDigits[byte & 0xF];
    }
    buffer[length] = 0;
    return true;
}

bool colorWordFromText(ColorWord& color, std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return false;
    ColorWord word = 0xFF000000u; // opaque unless the text says otherwise
    for (std::size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        const int high = hexDigitValue(text[1 + 2 * i]), low = hexDigitValue(text[2 + 2 * i]);
        if (high < 0 || low < 0) return false;
        // The byte is cleared before it is set, because alpha starts as FF: "#11223380" gives
        // 0xFF000011, 0xFF002211, 0xFF332211 and then 0x80332211.
        word = (word & ~(ColorWord{0xFF} << (8 * i))) | (static_cast<ColorWord>(high * 16 + low) << (8 * i));
    }
    color = word;
    return true;
}

} // namespace tz
