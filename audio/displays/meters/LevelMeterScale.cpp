// LevelMeterScale: one image per look, rendered by the scale painter.
#include "audio/displays/meters/LevelMeterScale.h"

#include "audio/displays/meters/MeterControl.h"
#include "audio/displays/meters/MeterCurve.h"
#include "audio/displays/meters/MeterImageCache.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/controls/scales/ScalePainter.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>

namespace tz {
namespace {

constexpr Color kLightGrey(211, 211, 211, 255);

} // namespace

DEFINE_CLASS_ABSTRACT(LevelMeterScale, UserControl, "LevelMeterScale");

// The model may be null: the scale then keeps no tick source and no cache key, and render returns
// before drawing.
LevelMeterScale::LevelMeterScale(const Rect& size, MeterDisplayModel* shown)
    : UserControl(size), model(shown), fallbackStyle(adoptRef(ZorvCreateVisualStyle(""))) {
    TZ_ASSERT_MAIN_THREAD();
    if (model) {
        // The model's curve is itself the tick source, so the marks follow the same mapping from
        // decibels to position as the curve's other answers.
        ticks = ObjectRef<IScaleTicks>(static_cast<IScaleTicks*>(&model->getCurve()));
        cacheKey = meterScaleCacheKey(*model);
    }
}

LevelMeterScale::~LevelMeterScale() {
    // onRemoved clears listening, so a scale already taken off its view does not leave the model a
    // second time here.
    if (listening && model) model->removeListener(this);
}

Rect LevelMeterScale::bounds() const { return meterControlBounds(getView()); }

IVisualStyle* LevelMeterScale::visualStyle() const {
    IVisualStyle* style = getVisualStyle();
    return style ? style : fallbackStyle.get();
}

void LevelMeterScale::onAttached(IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    // The scale factor is read before render because the bitmap is created with it; without a
    // window the last known factor stays, 1.0 at first.
    if (IView* view = getView())
        if (view->getWindow()) contentScale = view->getContentScale();
    render();
    // The flag keeps a repeated attach from registering the same listener twice.
    if (model && !listening) {
        model->addListener(this);
        listening = true;
    }
}

void LevelMeterScale::onRemoved(IUnknown*) {
    TZ_ASSERT_MAIN_THREAD();
    if (model && listening) model->removeListener(this);
    listening = false;
    // With the image dropped, draw paints nothing until a later render supplies one.
    image = nullptr;
}

void LevelMeterScale::onSize(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // A detached view renders nothing here, since onAttached renders at whatever size the view has
    // by then.
    if (IView* view = getView())
        if (view->isAttached()) {
            render();
            view->invalidate(bounds());
        }
    UserControl::onSize(event);
}

void LevelMeterScale::onDisplayChanged(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // The event carries the factor in thousandths, so 1500 becomes 1.5; zero and negative values
    // leave the current factor and image alone.
    if (!(event.value > 0)) return;
    contentScale = static_cast<float>(event.value) / 1000.0f;
    render();
    if (IView* view = getView()) view->invalidate(bounds());
}

void LevelMeterScale::onStyleChanged(const ViewEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    if (IView* view = getView())
        if (view->isAttached()) {
            render();
            view->invalidate(bounds());
        }
}

void LevelMeterScale::meterModelChanged(std::int32_t kind) {
    TZ_ASSERT_MAIN_THREAD();
    if (kind != kChannelMaskChanged && kind != kConfigurationChanged) return;
    render();
    if (IView* view = getView()) view->invalidate(bounds());
}

// Collects everything the picture depends on into a look, asks the cache for an equal one if the
// style allows sharing, and otherwise paints a new bitmap and offers it to the cache. Without a
// model or style the previous image stays.
void LevelMeterScale::render() {
    IVisualStyle* style = visualStyle();
    if (!style || !model) return;
    const Rect size = bounds();
    // The range may have changed since the key was made.
    cacheKey = meterScaleCacheKey(*model);
    MeterScaleLook look;
    look.width = size.width();
    look.height = size.height();
    look.contentScale = contentScale;
    look.backColor = style->getColor("backcolor", Color(255, 255, 255, 255));
    look.style = style->getIdentity();
    look.cacheKey = cacheKey;
    look.minimum = model->getMinimum();
    look.maximum = model->getMaximum();
    // Set before the cache lookup so that isVertical is also right after a hit. A square control
    // counts as horizontal unless the style fixes it vertical.
    vertical = size.width() < size.height() || meterStyleFlag(*style, "verticalfixed");
    const bool cached = meterStyleFlag(*style, "cached");
    if (cached)
        if (const MeterScaleImage* hit = meterScaleCache().find(look)) {
            image = hit->image;
            return;
        }

    // The bitmap is at least one pixel each way, while the look keeps the real size, which may be
    // 0.
    const std::int32_t w = std::max(1, look.width), h = std::max(1, look.height);
    // Only a fully transparent back colour asks for an alpha channel; any other gets the 24-bit
    // format.
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvGetGraphicsHelper().createBitmap(
        w, h, look.backColor.alpha == 0 ? kBitmapARGB32 : kBitmapRGB24, contentScale));
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap ? bitmap->createPort() : nullptr);
    // A failed bitmap or port clears the image and returns before the cache step, so a failure is
    // never shared.
    if (!port) {
        image = nullptr;
        return;
    }
    port->fillRect(RectF(0, 0, static_cast<float>(w), static_cast<float>(h)),
                   VisualStyle::getBackBrush(style));
    ScalePainter painter;
    // These defaults must precede loadStyle, which would otherwise have its colours overwritten by
    // them.
    painter.tickColor = painter.textColor = painter.hiliteTickColor = painter.hiliteTextColor = kLightGrey;
    painter.factor = 1.0;
    painter.tickProvider = ticks;
    painter.loadStyle(style);
    const std::uint32_t orientation = vertical ? ScalePainter::kVertical : ScalePainter::kHorizontal;
    painter.drawTicks(*port, Rect(0, 0, look.width, look.height), orientation);
    Font font = ZorvGetGraphicsHelper().getDefaultFont();
    style->getFont("textfont", font);
    const float scaleMetric = style->getMetric("scalesize", font.size);
    // The self-comparison turns a metric that is not a number into 0, and the clamp keeps the cast
    // to an integer defined; 12.7 becomes 12.
    const std::int32_t scaleSize =
        scaleMetric == scaleMetric ? static_cast<std::int32_t>(std::clamp(scaleMetric, 0.0f, 1e6f)) : 0;
    painter.drawLabels(*port, Rect(0, 0, scaleSize, look.height), orientation);
    // The port is let go before the bitmap becomes the image that other scales may share.
    port = nullptr;
    image = bitmap;
    if (cached) {
        MeterScaleImage entry;
        entry.look = look;
        entry.style = ObjectRef<IVisualStyle>(style);
        entry.image = image;
        meterScaleCache().add(std::move(entry));
    }
}

void LevelMeterScale::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.port && image) event.port->drawImage(image.get(), PointF(0, 0));
}

} // namespace tz
