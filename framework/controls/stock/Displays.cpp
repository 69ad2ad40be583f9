/*
 * Draws parameters for looking at rather than dragging: a colour, an image or a text. Each control
 * asks the bound parameter for the interface it needs when it draws and keeps no copy of the
 * value, so a redraw shows the current state. The swatch alone makes a mouse handler here, which
 * requests the parameter's menu.
 */
#include "framework/controls/stock/Displays.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include <algorithm>

namespace tz {

DEFINE_CLASS_ABSTRACT(ColorSwatch, StockControl, "ColorSwatch");
DEFINE_CLASS_ABSTRACT(ImageView, StockControl, "ImageView");
DEFINE_CLASS_ABSTRACT(Label, StockControl, "Label");

namespace {

// Acts when the press ends, so a canceled press opens no menu. The control is tested for null
// before use.
class MenuClickHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onEnd(bool canceled) override {
        StockControl* control = getStockControl();
        if (control && !canceled) control->requestMenu();
    }
};

} // namespace

// ColorSwatch

bool ColorSwatch::accepts(IParameter& parameter) const {
    // A parameter fits if it offers the colour interface, whatever its type. adoptRef takes over
    // the reference the query returned, so it is released here.
    ObjectRef<IColorParameter> color = adoptRef(tz::queryInterface<IColorParameter>(&parameter));
    return color != nullptr;
}

// Asks the parameter anew at each call. Unbound, or bound to something without a colour, it gives
// alpha 0, which leaves only the swatch's background visible.
Color ColorSwatch::getColor() const {
    ObjectRef<IColorParameter> color =
        param ? adoptRef(tz::queryInterface<IColorParameter>(param.get())) : nullptr;
    if (!color) return Color(0, 0, 0, 0);
    std::uint32_t word = 0;
    color->getColor(word);
    return Color::fromArgb(word);
}

// With no handler a click on a swatch that cannot be edited starts nothing.
UserControl::MouseHandler* ColorSwatch::makeHandler(bool touch) {
    return canEdit() ? new MenuClickHandler(this, touch) : nullptr;
}

void ColorSwatch::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const RectF box(bounds);
    port.fillRect(box, Brush(styleColor("backcolor", Color(48, 48, 52))));
    Color color = getColor();
    // An inactive swatch keeps its hue at a third of its alpha, 255 becoming 85, so the background
    // filled before shows through.
    if (!isActive()) color.alpha = static_cast<std::uint8_t>(color.alpha / 3);
    port.fillRect(RectF(box.left + 2, box.top + 2, box.right - 2, box.bottom - 2), Brush(color));
    port.drawRect(box, Pen(styleColor("framecolor", Color(110, 110, 118))));
}

// ImageView

bool ImageView::accepts(IParameter& parameter) const {
    ObjectRef<IImageProvider> images = adoptRef(tz::queryInterface<IImageProvider>(&parameter));
    return images != nullptr;
}

// Scales by the smaller of the two ratios, so the whole image fits undistorted. A 200x100 image in
// a 100x100 box has ratios 0.5 and 1, is drawn at 100x50 and starts 25 down.
void ImageView::drawControl(IGraphicsPort& port, const Rect& bounds) {
    ObjectRef<IImageProvider> images =
        param ? adoptRef(tz::queryInterface<IImageProvider>(param.get())) : nullptr;
    IImage* image = images ? images->getImage() : nullptr;
    if (!image) return;
    const float w = static_cast<float>(image->getWidth()), h = static_cast<float>(image->getHeight());
    // Keeps the divisions below from dividing by zero.
    if (w <= 0 || h <= 0) return;
    const RectF box(bounds);
    const float scale = std::min(box.width() / w, box.height() / h);
    // Written as a negation so that a NaN is turned away along with zero and negative scales.
    if (!(scale > 0)) return;
    const float dw = w * scale, dh = h * scale;
    const float x = (box.width() - dw) / 2, y = (box.height() - dh) / 2;
    port.drawImage(image, RectF(0, 0, w, h), RectF(x, y, x + dw, y + dh), 0);
}

// Label

String Label::getText() const {
    if (!param) return getTitle();
    String text;
    param->getString(text);
    return text;
}

void Label::drawControl(IGraphicsPort& port, const Rect& bounds) {
    // Takes a copy of the style's colour, so fading it for a disabled parameter leaves the style
    // alone.
    Color color = VisualStyle::getTextColor(getVisualStyle()).color;
    if (param && !param->isEnabled()) color.alpha = static_cast<std::uint8_t>(color.alpha / 3);
    // Centred in height; across as the style's "textalign" says (0 left, 1 centre, 2 right).
    const IVisualStyle* style = getVisualStyle();
    const auto across = static_cast<std::int32_t>(style ? style->getMetric("textalign", 0) : 0);
    // An alignment outside 0 to 2 falls back to 0, which keeps stray bits out of the flags: 2
    // gives 0x12, while 7 gives 0x10.
    port.drawText(getText().toUTF8(), RectF(bounds), VisualStyle::getTextFont(style), Brush(color),
                  0x10 | (across >= 0 && across <= 2 ? across : 0));
}

} // namespace tz
