// The one way values read from scripts are converted throughout editing: flags and integers from
// numbers (floating-point values cut toward zero), text only from strings.
#pragma once

#include <cstdint>

namespace tz {

class Variant;
class String;

/** True for an integer not 0 or a floating-point value whose integer part is not 0; false otherwise. */
bool scriptFlag(const Variant& value);
/** An integer as it is, a floating-point value truncated toward zero, anything else 0. */
std::int32_t scriptInt(const Variant& value);
/** The text of a string value; empty for anything else. */
String scriptText(const Variant& value);

} // namespace tz
