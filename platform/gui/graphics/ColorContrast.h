// How well one colour reads on another: relative luminance and contrast ratio as WCAG 2 defines them.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

namespace tz {

/** The colour seen where top is painted over back, which is taken as opaque. */
Color compositeOver(Color top, Color back);

/** The relative luminance of the colour's sRGB value, its alpha left out: 0 for black, 1 for white. */
double relativeLuminance(Color color);

/** (L1 + 0.05) / (L2 + 0.05) of the lighter and the darker colour: 1 for equal colours, 21 for black and
    white. Text reads when it has at least kMinimumTextContrast against what it is drawn on. */
double contrastRatio(Color a, Color b);

inline constexpr double kMinimumTextContrast = 4.5;

/** The colour for text drawn on back, a colour a document or host chose: preferred when it reads there
    (kMinimumTextContrast, painted over back), else black or white, whichever reads better (one of them
    always does). */
Color readableTextColor(Color preferred, Color back);

} // namespace tz
