// The visual-style values that drawn controls read: text and back brushes and the text font.
#pragma once

#include "framework/application/drawing/DefaultFont.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/gui/views/Theme.h"

namespace tz {

/** Readers of a visual style's common keys, each with its default. A null style answers the defaults. */
struct VisualStyle {
    /** "textcolor": a brush of kind 1 on the style's object under the key (colour opaque black), else a
        solid brush of the style's colour (default opaque black). */
    static Brush getTextColor(const IVisualStyle* style);
    /** "backcolor": the same brush form; default opaque white. */
    static Brush getBackBrush(const IVisualStyle* style);
    /** "forecolor": the same brush form; default opaque black. */
    static Brush getForeBrush(const IVisualStyle* style);
    /** "textfont": the style's font, else the default font (getDefaultFont). */
    static Font getTextFont(const IVisualStyle* style);
};

} // namespace tz
