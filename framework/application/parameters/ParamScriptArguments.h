// ParamScriptArguments: how the parameter classes read the names and arguments that scripts hand them.
#pragma once

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"

#include <cstring>

namespace tz::paramscript {

/** Whether a property or method name is expected (a null name is none). */
inline bool named(const char* name, const char* expected) { return name && std::strcmp(name, expected) == 0; }

/** A script's truth argument: a non-zero number. */
inline bool truthArgument(const Variant& value) { return value.isNumeric() && value.asDouble() != 0.0; }

/** Any value as a script's text. */
inline String textOf(const Variant& value) {
    String text;
    value.toString(text);
    return text;
}

} // namespace tz::paramscript
