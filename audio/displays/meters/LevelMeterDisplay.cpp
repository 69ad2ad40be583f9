// LevelMeterDisplay: images prepared on attach, size, scale, style and layout changes; redraws only copy.
#include "audio/displays/meters/LevelMeterDisplay.h"

#include "audio/displays/meters/MeterControl.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterDrawing.h"
#include "audio/displays/meters/MeterImageCache.h"
#include "audio/displays/meters/MeterImages.h"
#include "audio/displays/meters/MeterReadout.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/scales/ScalePainter.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>

namespace tz {
namespace {

// Set on the view by the constructor and read again in prepare(), where it decides whether the
// background bitmap carries an alpha channel.
constexpr std::uint32_t kOpaqueStyle = 0x10;

} // namespace

DEFINE_CLASS_ABSTRACT(LevelMeterDisplay, UserControl, "LevelMeterDisplay");

// The shorter side of the first rectangle is kept for fitSize(), because the view's own size may
// have been fitted since and no longer tells it. The outer max() keeps it from going negative for
// an inverted rectangle.
LevelMeterDisplay::LevelMeterDisplay(const Rect& size, MeterDisplayModel* shown)
    : UserControl(size), model(shown), fallbackStyle(adoptRef(ZorvCreateVisualStyle(""))),
      initialSize(std::max(0, std::min(size.width(), size.height()))) {
    TZ_ASSERT_MAIN_THREAD();
    // Reads the present options first, so that adding the opaque bit leaves the view's other bits
    // in place.
    PackedOption option = PackedOption::read(getView());
    option.first |= kOpaqueStyle;
    option.apply();
}

LevelMeterDisplay::~LevelMeterDisplay() {
    // Removal normally did this; a display destroyed while attached must not stay in the model's list.
    if (listening && model) model->removeListener(this);
}

Rect LevelMeterDisplay::bounds() const { return meterControlBounds(getView()); }

// Prefers the view's own style and otherwise uses the one made in the constructor. The pointer is
// borrowed, and callers still test it for null.
IVisualStyle* LevelMeterDisplay::visualStyle() const {
    IVisualStyle* style = getVisualStyle();
    return style ? style : fallbackStyle.get();
}

void LevelMeterDisplay::invalidateAll() {
    if (IView* view = getView()) view->invalidate(bounds());
}

// Written as a negated comparison so that NaN is rejected too, since NaN > 0 is false. An
// unchanged scale returns early and saves rendering the images again. The new images must be ready
// before the repaint is requested, because draw() only copies them.
void LevelMeterDisplay::setContentScale(float scale) {
    if (!(scale > 0.0f) || scale == contentScale) return;
    contentScale = scale;
    prepare();
    invalidateAll();
}

// The order matters: the scale is read before prepare() renders at that scale, and prepare() fills
// the layout that fitSize() works with.
void LevelMeterDisplay::onAttached(IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    if (IView* view = getView())
        if (view->getWindow()) contentScale = view->getContentScale();
    prepare();
    if (IVisualStyle* style = visualStyle()) {
        // A style that does not define the metric gets 1, so tooltips are on unless the style sets
        // it to 0.
        const bool tooltips = style->getMetric("tooltip", 1.0f) != 0.0f;
        if (IView* view = getView()) view->setProperty(kViewTooltipSwitch, Variant(tooltips ? 1 : 0));
    }
    // The flag keeps a repeated attach from registering twice. It also tells onRemoved() and the
    // destructor whether there is a registration to undo.
    if (model && !listening) {
        model->addListener(this);
        listening = true;
    }
    fitSize();
}

// Returns true only if a size was handed to the view. On false the caller has to prepare the
// images itself, as meterModelChanged() does.
bool LevelMeterDisplay::fitSize() {
    IView* view = getView();
    IVisualStyle* style = visualStyle();
    if (!view || !style || !model) return false;
    Variant sizing;
    // A view without the sizing property counts as mode 0.
    const std::int32_t mode = view->getProperty(sizing, kViewSizing) ? sizing.asInt() : 0;
    Point minimum, maximum;
    view->getSizeLimits(minimum, maximum);
    const Rect current = view->getSize();
    Rect fitted;
    // Uses the layout from the latest prepare(), so it reflects the style and strip count of that
    // moment.
    if (!fitMeterSize(layout, *style, model->getStripCount(), initialSize, mode, current, minimum, maximum,
                      fitted))
        return false;
    view->setSize(fitted, 0);
    return true;
}

// Borrowed pointer; null without a model.
IUnknown* LevelMeterDisplay::getControllerObject() { return model ? model->getController() : nullptr; }

bool LevelMeterDisplay::onMouseDown(MouseEvent& event) {
    // The view's own handling comes first: a press it takes (a gesture a mouse handler begins) is no
    // reset. A child view under the press had it before the display, so what reaches here is unclaimed.
    if (UserControl::onMouseDown(event)) return true;
    if (event.keys & kLeftButton)
        if (IUnknown* controller = getControllerObject()) {
            // The controller need not support IObserver, in which case the press does nothing. The
            // queried reference is owned here and released at the end of the block.
            ObjectRef<IObserver> observer = adoptRef(tz::queryInterface<IObserver>(controller));
            if (observer) {
                Message reset(MutableCString("resetLevels"));
                observer->notify(nullptr, reset);
            }
        }
    // The press stays unclaimed even after a reset was sent.
    return false;
}

// Keeps three things in step: the pointer position, the hover flag and the tooltip that later
// value changes refresh. Hiding clears the last two.
bool LevelMeterDisplay::onTooltip(GUIEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.eventClass != kTooltipEvent) return UserControl::onTooltip(event);
    auto& request = static_cast<TooltipEvent&>(event);
    mousePosition = request.position;
    if ((request.type == TooltipEvent::kShow || request.type == TooltipEvent::kUpdate) && model) {
        // Must run before hover is read for openTooltip: hover is passed on to meterReadout(), and
        // elsewhere in this class it is only cleared.
        showReadout(request.tooltip, request.type == TooltipEvent::kShow);
        // Kept while open, so that new hold values reach the text without the pointer moving.
        openTooltip = ObjectRef<ITooltip>(hover ? request.tooltip : nullptr);
    } else {
        hover = false;
        openTooltip = nullptr;
    }
    // draw() passes hover and the pointer position on to the meter drawing, so a change of either
    // needs a repaint.
    invalidateAll();
    return true;
}

// Brings the readout text up to date and, on request, opens the tooltip. It serves pointer events
// as well as new meter values, the latter with show set to false.
void LevelMeterDisplay::showReadout(ITooltip* tooltip, bool show) {
    const Rect size = bounds();
    const std::string text =
        meterReadout(*model, layout, size.width(), size.height(), mousePosition, hover).toUTF8();
    // Checked only after the readout was computed, since that call also works on hover, which is
    // needed without a tooltip as well.
    if (!tooltip) return;
    const char* shown = tooltip->getText();
    // Text is set only when it differs, and a tooltip without any text counts as different.
    if (!shown || text != shown) tooltip->setText(text.c_str());
    tooltip->refresh();
    if (show) tooltip->show();
}

// Undoes onAttached(). Clearing the flag lets a later attach register again and stops the
// destructor from removing the listener twice. The images can go because attaching prepares them
// anew.
void LevelMeterDisplay::onRemoved(IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    if (model && listening) model->removeListener(this);
    listening = false;
    openTooltip = nullptr;
    stripImage = nullptr;
    backgroundImage = nullptr;
}

void LevelMeterDisplay::onSize(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // While detached nothing is rendered, as onAttached() prepares for the size found then.
    if (IView* view = getView())
        if (view->isAttached()) {
            prepare();
            invalidateAll();
        }
    UserControl::onSize(event);
}

void LevelMeterDisplay::onRefresh(const ViewEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    prepare();
}

// The event carries the scale in thousandths, so 1500 means 1.5. Zero and negative values are
// ignored.
void LevelMeterDisplay::onDisplayChanged(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.value > 0) setContentScale(static_cast<float>(event.value) / 1000.0f);
}

void LevelMeterDisplay::onStyleChanged(const ViewEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    if (IView* view = getView())
        if (view->isAttached()) {
            prepare();
            invalidateAll();
        }
}

// New values only need a redraw over the prepared images. A changed channel mask or configuration
// can alter strip count, layout and size, so it goes through fitting and preparation.
void LevelMeterDisplay::meterModelChanged(std::int32_t kind) {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    if (!view) return;
    if (kind == kValuesChanged || kind == kValuesChangedToo) {
        view->redraw(bounds());
        // The open tooltip is refreshed only if peak hold is shown, and only while the pointer is
        // over something to read.
        if (hover && openTooltip && model && model->hasFlag(MeterDisplayModel::kShowPeakHold)) {
            ObjectRef<ITooltip> tooltip = openTooltip; // the refresh may hand us another request
            showReadout(tooltip.get(), false);
        }
    } else if (kind == kChannelMaskChanged || kind == kConfigurationChanged) {
        // A new size leads to a new preparation through the size handling.
        if (!fitSize()) prepare();
        invalidateAll();
    }
}

// Builds everything that draw() copies: layout, background and strip image. Without a style or a
// model the previous images stay. The steps depend on each other: the look serves as the cache
// key, the layout must be read before the scale can be drawn, and the finished background goes
// into the strip image.
void LevelMeterDisplay::prepare() {
    const Rect size = bounds();
    IVisualStyle* style = visualStyle();
    if (!style || !model) return;
    const std::int32_t n = model->getStripCount();
    // Key for the shared image cache. It has to be filled completely before find(), and the same
    // copy is stored with a new entry.
    MeterDisplayLook look;
    look.width = size.width();
    look.height = size.height();
    look.channels = n;
    look.contentScale = contentScale;
    look.backColor = style->getColor("backcolor", Color(255, 255, 255, 255));
    look.style = style->getIdentity();
    look.extendedScale = model->hasFlag(MeterDisplayModel::kExtendedScale);
    look.minimum = model->getMinimum();
    look.maximum = model->getMaximum();
    look.warnLevel = model->getWarnLevel();
    look.clipLevel = model->getClipLevel();
    // The style decides whether its images are shared between displays at all.
    const bool cached = meterStyleFlag(*style, "cached");
    // The overlay is the style's, whichever display rendered the shared images first.
    rangeOverlay = ObjectRef<IImage>(style->getImage("ebu.LRAOverlay"));
    if (cached)
        if (const MeterDisplayImages* hit = meterDisplayCache().find(look)) {
            // The layout is taken over along with the images, since drawing places parts of them
            // by it.
            layout = hit->layout;
            stripImage = hit->stripImage;
            backgroundImage = hit->backgroundImage;
            return;
        }

    readMeterLayout(layout, *style, look.width, look.height, n,
                    model->hasFlag(MeterDisplayModel::kModelOrder));
    // Two or more strips use the general image, fewer use the mono one. Either may be absent.
    IImage* backImage = style->getImage(n >= 2 ? "backimage" : "monobackimage");
    const bool fixedStrips = style->getImage("fixedmeterstripes") != nullptr;
    // A ready-made image of exactly the display's size is used as it is. At any other size it has
    // to be drawn into a bitmap below.
    if (fixedStrips && backImage && backImage->getWidth() == look.width &&
        backImage->getHeight() == look.height) {
        backgroundImage = ObjectRef<IImage>(backImage);
    } else {
        const bool opaque = (PackedOption::read(getView()).first & kOpaqueStyle) != 0;
        // Width and height are raised to at least 1, so a collapsed view still asks for a valid
        // bitmap.
        ObjectRef<IBitmap> bitmap = adoptRef(
            ZorvGetGraphicsHelper().createBitmap(std::max(1, look.width), std::max(1, look.height),
                                                 opaque ? kBitmapRGB24 : kBitmapARGB32, contentScale));
        ObjectRef<IGraphicsPort> port = adoptRef(bitmap ? bitmap->createPort() : nullptr);
        if (port) {
            const RectF whole(0, 0, static_cast<float>(std::max(1, look.width)),
                              static_cast<float>(std::max(1, look.height)));
            if (backImage) {
                // The default is transparent here, so a style without this colour gets no fill
                // beneath its image. Without an image the default is opaque black instead.
                const Color back = style->getColor("backcolor", Color(0, 0, 0, 0));
                if (back.alpha != 0) port->fillRect(whole, Brush(back));
                // With labels on the left, a margin as wide as the scale is left out at both sides
                // of source and target. For a scale of 20, an image 100 wide and a display 200
                // wide, columns 20 to 80 are stretched over 20 to 180.
                const auto m = static_cast<float>(layout.textLeft ? layout.scaleSize : 0);
                port->drawImage(
                    backImage,
                    RectF(m, 0, static_cast<float>(backImage->getWidth()) - m,
                          static_cast<float>(backImage->getHeight())),
                    RectF(m, 0, static_cast<float>(look.width) - m, static_cast<float>(look.height)), 0);
            } else {
                port->fillRect(whole, Brush(style->getColor("backcolor", Color(0, 0, 0, 255))));
            }
            // Drawn after the fill and the image so that ticks and labels lie on top.
            if (layout.backgroundScale) printScale(*port, *style, look.width, look.height, n);
            // The port is let go before the bitmap is used as an image, so that drawing into it
            // has ended.
            port = nullptr;
            backgroundImage = bitmap;
        } else {
            backgroundImage = nullptr;
        }
    }
    // The background is passed along only if it came from a style image; a plain fill is passed as
    // null.
    stripImage = buildMeterStripImage(*style, *model, layout, look.width, look.height, n, contentScale,
                                      backImage ? backgroundImage.get() : nullptr);
    if (cached) {
        MeterDisplayImages entry;
        entry.look = look;
        // The entry holds its own reference, so the style lives at least as long as the images
        // made from it.
        entry.style = ObjectRef<IVisualStyle>(style);
        entry.layout = layout;
        entry.stripImage = stripImage;
        entry.backgroundImage = backgroundImage;
        meterDisplayCache().add(std::move(entry));
    }
}

// Draws ticks and labels into the background bitmap, so their cost falls on preparation and not on
// each redraw. It uses the model without a check; prepare() has already made sure of it.
void LevelMeterDisplay::printScale(IGraphicsPort& port, const IVisualStyle& style, std::int32_t width,
                                   std::int32_t height, std::int32_t n) const {
    ScalePainter painter;
    // Set before loadStyle(), so the light grey acts as a default that the style may replace.
    painter.tickColor = painter.textColor = painter.hiliteTickColor = painter.hiliteTextColor =
        Color(211, 211, 211, 255);
    painter.tickProvider = ObjectRef<IScaleTicks>(static_cast<IScaleTicks*>(&model->getCurve()));
    painter.loadStyle(&style);
    const std::int32_t s = layout.stripSize, g = layout.gap;
    // Extent across the strips: with strips of 8 and a gap of 2, one strip takes 8 and two take 2
    // * 8 + 2 = 18. From three strips on, the area spans the whole display instead.
    const std::int32_t across = n <= 1 ? s : 2 * s + g;
    Rect area(layout.padLeft, layout.padTop, width - layout.padRight, height - layout.padBottom);
    if (!layout.vertical) {
        if (n < 3)
            area.bottom = area.top + across;
        else
            area.top = 0, area.bottom = height;
    } else {
        if (n < 3)
            area.right = area.left + across;
        else
            area.left = 0, area.right = width;
        // Moves the ticks right past the label column. The offset keeps the width, so the label
        // height and width taken from the area below stay correct.
        if (layout.textLeft && layout.textOffset == 0) area.offset(layout.scaleSize, 0);
    }
    // Padding can use up a small display completely, and then there is nothing to draw on.
    if (area.isEmpty()) return;
    const std::uint32_t orientation = layout.vertical ? ScalePainter::kVertical : ScalePainter::kHorizontal;
    painter.drawTicks(port, area, orientation);
    // Ticks are drawn even when the layout leaves no room for labels.
    if (layout.scaleSize <= 0) return;
    if (!layout.vertical) {
        painter.drawLabels(
            port, Rect(layout.padLeft, height - layout.scaleSize, layout.padLeft + area.width(), height),
            orientation);
    } else {
        // Labels on the right end at the right padding: with a width of 100, padding of 4 and a
        // scale of 20, they fill 76 to 96.
        const std::int32_t x = layout.textLeft ? 0 : width - layout.padRight - layout.scaleSize;
        painter.drawLabels(port, Rect(x, layout.padTop, x + layout.scaleSize, layout.padTop + area.height()),
                           orientation);
    }
}

// Renders no images itself, so whatever changes their look has to go through prepare() first.
void LevelMeterDisplay::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!event.port) return;
    const Rect size = bounds();
    // Holds plain pointers to members of this display, valid for the call below. An image may be
    // null here, for instance when its bitmap could not be made.
    MeterDrawing drawing;
    drawing.model = model.get();
    drawing.layout = &layout;
    drawing.style = visualStyle();
    drawing.stripImage = stripImage.get();
    drawing.backgroundImage = backgroundImage.get();
    drawing.rangeOverlay = rangeOverlay.get();
    drawing.width = size.width();
    drawing.height = size.height();
    drawing.hover = hover;
    drawing.mouse = mousePosition;
    drawMeters(*event.port, drawing);
}

} // namespace tz
