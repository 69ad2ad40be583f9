// The drawing of a level meter display: only copies out of the prepared background and strip images, plus
// speaker names and the mouse line; nothing is rendered while drawing.
#pragma once

#include "audio/displays/meters/MeterLayout.h"
#include "platform/gui/graphics/GraphicsTypes.h"

#include <cstdint>

namespace tz {

class IGraphicsPort;
class IImage;
class IVisualStyle;
class MeterDisplayModel;

/** What one redraw of a display draws from. */
struct MeterDrawing {
    const MeterDisplayModel* model = nullptr;
    const MeterLayout* layout = nullptr;
    const IVisualStyle* style = nullptr; ///< names' font and the mouse line's colour; may be null
    IImage* stripImage = nullptr;
    IImage* backgroundImage = nullptr;
    IImage* rangeOverlay = nullptr; ///< drawn over the loudness range; may be null
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool hover = false;
    Point mouse;
};

/** Draws the background, the lit strips, the hold and RMS marks, the speaker names, in loudness mode the
    loudness range and the integrated line, the gain-reduction bar and the mouse line. */
void drawMeters(IGraphicsPort& port, const MeterDrawing& drawing);

} // namespace tz
