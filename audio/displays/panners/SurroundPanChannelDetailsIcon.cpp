// SurroundPanChannelDetailsIcon: circle, ring and label.
#include "audio/displays/panners/SurroundPanChannelDetailsIcon.h"

#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <string>

namespace tz {

// Paints a channel's badge from the inside out: the filled circle, the ring over its edge, then
// the centred label. The label also forms the style key of the ring colour, so a channel labelled
// L takes "speakerL", or white if the style has no such colour.
DEFINE_CLASS(SurroundPanChannelDetailsIcon, UserControl, "SurroundPanChannelDetailsIcon");

SurroundPanChannelDetailsIcon::SurroundPanChannelDetailsIcon(ISurroundPanner* shown,
                                                             std::int32_t shownChannel)
    : UserControl(), model(shown), channel(shownChannel) {}

Object* SurroundPanChannelDetailsIcon::clone() const { return new SurroundPanChannelDetailsIcon(*this); }

void SurroundPanChannelDetailsIcon::draw(const ViewEvent& event) {
    UserControl::draw(event);
    ISurroundPanner* panner = model.get();
    IView* view = getView();
    // The base class has already drawn by now; without a port, panner or view nothing is added.
    if (!event.port || !panner || !view) return;
    IVisualStyle* style = getVisualStyle();
    const std::string label = panner->getChannelLabel(channel).toUTF8();
    const std::string key = "speaker" + label;
    const Color ring = style ? style->getColor(key.c_str(), kColorWhite) : kColorWhite;
    const Rect size = view->getSize();
    // Inset by one pixel, so that the ring, centred on this edge, is not cut off by the view.
    const RectF circle(1, 1, static_cast<float>(size.width() - 1), static_cast<float>(size.height() - 1));
    event.port->fillEllipse(circle, Brush(style ? style->getColor("forecolor", kColorBlack) : kColorBlack));
    event.port->drawEllipse(circle, Pen(ring, 1));
    Font font = ZorvGetGraphicsHelper().getDefaultFont();
    // The default font stays in place when there is no style.
    if (style) style->getFont("textfont", font);
    event.port->drawText(label, circle, font, Brush(kColorWhite), kAlignCenter);
}

} // namespace tz
