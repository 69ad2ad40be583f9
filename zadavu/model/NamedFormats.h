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

/** Appends the six formats to the ParamFormatRegistry, once. They must come after the audio displays'
    formats: a process makes the start-up call registerZadavuFormats (zadavu/builder/ZadavuStartUp.h),
    which registers those first and then these. */
void registerNamedFormats();

/** The six names registerNamedFormats adds, in registration order. */
const char* const* getNamedFormatNames(std::int32_t& count);

} // namespace tz
