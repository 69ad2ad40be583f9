// The texts a window draws and what each is drawn on: the readability check of the form pictures.
#pragma once

#include "platform/gui/graphics/GraphicsTypes.h"

#include <string>
#include <vector>

namespace tz {

class NativeView;

/** A text a window's views draw. */
struct DrawnText {
    std::string text;
    Rect box;    // the pixels (scale 1) of its box inside the clip
    Color color; // as seen: its brush over back
    Color back;  // the colour most of its box shows once the texts are left out
    double contrast = 1;
};

/** Draws the window's views again at scale 1 with the texts left out, and answers every text they draw
    with the colour it is drawn on; a text clipped away entirely is not one. */
std::vector<DrawnText> findDrawnTexts(NativeView& window);

} // namespace tz
