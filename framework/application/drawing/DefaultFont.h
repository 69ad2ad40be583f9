// The framework's font value and the process-wide default font every drawn control starts from.
#pragma once

#include "platform/gui/graphics/Font.h"

namespace tz {

// The framework's font value is the drawing layer's `Font` (face, size, style bits, style name, two words
// passed through, line spacing 1.0): a plain value, copied and never shared, safe to assign to itself.

/** The process-wide default font: on the first call a copy of the graphics helper's default font, made
    once even when several threads call first; later calls answer the same object, never refreshed (a
    later change of the helper's default does not reach it). */
const Font& getDefaultFont();

} // namespace tz
