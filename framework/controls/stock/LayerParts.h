// Pieces the stock layers of parts share: the press that hits a part, and the look of a button.
#pragma once

#include "framework/application/gui/UserControl.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <string_view>

namespace tz {

/** A press on a Layer (a control with partAt and a kNowhere part) that, unless canceled, ends on the
    part it began on calls onPart with that part; a press that slides to another part does nothing. */
template <class Layer, void (*onPart)(Layer&, std::int32_t)>
class LayerPartHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;

    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* layer = static_cast<Layer*>(getControl());
        if (!layer || canceled) return;
        const std::int32_t part = layer->partAt(current.position);
        if (part == Layer::kNowhere || part != layer->partAt(first.position)) return;
        onPart(*layer, part);
    }
};

/** A layer's button: filled (in the accent colour for the default one), framed and labelled. */
inline void drawLayerButton(IGraphicsPort& port, const Rect& rect, std::string_view text, bool accent,
                            const Font& font, const Brush& textBrush) {
    const RectF box(rect);
    port.fillRect(box, Brush(accent ? Color(70, 110, 180) : Color(64, 64, 72)));
    port.drawRect(box, Pen(Color(130, 130, 140)));
    port.drawText(text, box, font, textBrush, kAlignCenter);
}

} // namespace tz
