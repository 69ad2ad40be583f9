// The named value formats of the component models ("onoff", "yesno", "lowhigh", "fahrenheit", "celsius",
// "ch_name"), appended to ParamFormatRegistry after the value formats of the audio units.
#pragma once

#include "foundation/storage/values/ParameterFormat.h"

#include <cstdint>

namespace tz {

/** Prints onText for any value other than 0, else offText; scans either text in any letter case, or
    exactly "1" or "0". */
class TwoStateFormatter : public CStringFormatter {
public:
    TwoStateFormatter(const char* name, const char* onText, const char* offText)
        : CStringFormatter(name), onText(onText), offText(offText) {}
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;

private:
    const char* onText;
    const char* offText;
};

/** "Off" for 0, else "Ch %d" of the value truncated; never scans. */
class ChannelNumberFormatter : public CStringFormatter {
public:
    using CStringFormatter::CStringFormatter;
    bool print(FormatRequest& request) const override;
    bool scan(FormatRequest& request) const override;
};

/** Appends the six formats to ParamFormatRegistry, once, after the formats registered during static
    initialisation. Every ComponentModel calls it when it is made, so the formats are there before any
    model is read; the application may call it earlier. */
void registerNamedFormats();

/** The six names this library registers, in registration order (registers them first). */
const char* const* getNamedFormatNames(std::int32_t& count);

} // namespace tz
