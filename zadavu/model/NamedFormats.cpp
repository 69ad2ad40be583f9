/*
 * Converts parameter values to words and back for a small set of named formats, and adds those
 * formats to the shared ParamFormatRegistry. The formatters read and write the value and text of a
 * FormatRequest; their printed text goes through one helper that cuts it to the request's buffer.
 * The format objects are constants with static storage, so registration can hand out references to
 * them, and their order in the array is the order of registration.
 */
#include "zadavu/model/NamedFormats.h"

#include <cmath>
#include <mutex>
#include <string>
#include <string_view>

namespace tz {

namespace {

/** Writes text into the request buffer, cut to its size. */
class Output : public CStringFormatter {
public:
    static bool write(FormatRequest& request, const char* text) { return copyOut(request, text); }
};

// ASCII letters only, so the answer never depends on the process's locale.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The loop ends at the first terminator, so the last comparison is what tells "On" from "One":
// there '\0' meets 'e' and the answer is false.
bool equalsIgnoringCase(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

} // namespace

bool TwoStateFormatter::print(FormatRequest& request) const {
    return Output::write(request, request.value != 0 ? onText : offText);
}

bool TwoStateFormatter::scan(FormatRequest& request) const {
    const char* text = request.text;
    if (!text) return false;
    if (equalsIgnoringCase(text, onText) || std::string_view(text) == "1") {
        request.value = 1.0f;
        return true;
    }
    if (equalsIgnoringCase(text, offText) || std::string_view(text) == "0") {
        request.value = 0.0f;
        return true;
    }
    return false;
}

bool ChannelNumberFormatter::print(FormatRequest& request) const {
    const float value = request.value;
    // Only an exact 0 prints "Off"; 0.5 gets past this test, is truncated to 0 and prints "Ch 0".
    if (value == 0) return Output::write(request, "Off");
    // Values no channel number holds are held to the 32-bit range, not converted undefined.
    std::int64_t number = 0;
    if (std::isnan(value))
        number = 0;
    else if (value >= 2147483647.0f)
        number = 2147483647;
    else if (value <= -2147483648.0f)
        number = -2147483647 - 1;
    else
        number = static_cast<std::int64_t>(value);
    const std::string text = "Ch " + std::to_string(number);
    return Output::write(request, text.c_str());
}

bool ChannelNumberFormatter::scan(FormatRequest&) const { return false; }

namespace {

const TwoStateFormatter onOff("onoff", "On", "Off");
const TwoStateFormatter yesNo("yesno", "Yes", "No");
const TwoStateFormatter lowHigh("lowhigh", "High", "Low");
const IntFormat fahrenheit("fahrenheit", "F");
const IntFormat celsius("celsius", "C");
const ChannelNumberFormatter channelName("ch_name");

const CStringFormatter* const namedFormats[] = {&onOff,      &yesNo,   &lowHigh,
                                                &fahrenheit, &celsius, &channelName};

// Must list the same names in the same order as namedFormats, because callers get both the names
// and their count from this array alone.
const char* const namedFormatNames[] = {"onoff", "yesno", "lowhigh", "fahrenheit", "celsius", "ch_name"};

} // namespace

void registerNamedFormats() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const CStringFormatter* format : namedFormats)
            ParamFormatRegistry::instance().add(*format);
    });
}

const char* const* getNamedFormatNames(std::int32_t& count) {
    count = static_cast<std::int32_t>(std::size(namedFormatNames));
    return namedFormatNames;
}

} // namespace tz
