// Reading a text as the value it spells: an integer, a double or the text itself.
#pragma once

#include "platform/base/VariantData.h"

#include <cstdint>

namespace tz {

/** Parses text (length -1: to the terminator) into out: a whole-text integer (decimal, optional sign, no
    white space, fits 64 bits: "007" is 7), else a whole-text double ("1.5", "1e3", ".5"; no "inf", "nan"
    or hexadecimal), else the text itself as an owned string (type 0x13, a new text object of count 1;
    also for the empty text). out must be empty. */
void ZorvParseVariantString(VariantData& out, const char16_t* text, std::int32_t length);
/** The same for UTF-8 text (length -1: to the terminator); false, and out left empty, when the text is
    not valid UTF-8. */
bool ZorvParseVariantUtf8(VariantData& out, const char* text, std::int32_t length);

} // namespace tz
