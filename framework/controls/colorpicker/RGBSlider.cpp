/*
 * Draws a colour slider as two layers: a rounded gradient bar painted into an offscreen bitmap,
 * and a hosted stock slider laid over it as a child view. setChannel binds the parameters, and
 * onAttached reads the style, makes the bitmap and creates the slider. A change of another channel
 * marks the bar dirty and requests a redraw. The next draw then repaints the bitmap before copying
 * it to the port. Since draw calls onAttached while the control is not ready, a setup that could
 * not finish is tried again.
 */
#include "framework/controls/colorpicker/RGBSlider.h"

#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/drawing/DrawingHelpers.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <cmath>

namespace tz {

DEFINE_CLASS(ColorPicker::RGBSlider, UserControl, "ColorPicker::RGBSlider");

ColorPicker::RGBSlider::RGBSlider() : RGBSlider(Rect()) {}

ColorPicker::RGBSlider::RGBSlider(const Rect& size) : UserControl(size) {}

ColorPicker::RGBSlider::~RGBSlider() = default;

// The hosted slider is a child of the original's view; the copy has no view to host one.
ColorPicker::RGBSlider::RGBSlider(const RGBSlider& other)
    : UserControl(other), channelParam(other.channelParam), otherParam1(other.otherParam1),
      otherParam2(other.otherParam2), backImage(other.backImage), backRadius(other.backRadius),
      margin(other.margin), backDirty(other.backDirty), ready(other.ready), channelTag(other.channelTag),
      barPaints(other.barPaints) {
    // The callback captures this, so the copy registers its own; a change then marks the copy's
    // bar dirty and redraws the copy's view.
    followOthers();
}

Object* ColorPicker::RGBSlider::clone() const {
    TZ_ASSERT_MAIN_THREAD();
    return new RGBSlider(*this);
}

// The order of other1 and other2 matters, as getStartColor and getEndColor put them into the two
// remaining colour places: for green, other1 must be red and other2 blue.
void ColorPicker::RGBSlider::setChannel(std::int32_t tag, IParameter* channel, IParameter* other1,
                                        IParameter* other2) {
    TZ_ASSERT_MAIN_THREAD();
    channelTag = tag;
    channelParam = ParamAttachment(channel);
    otherParam1 = ParamAttachment(other1);
    otherParam2 = ParamAttachment(other2);
    // The attachments were just replaced, so the new ones have to be followed again.
    followOthers();
    // A slider that already exists is rebound here; one made later takes channelParam in
    // onAttached.
    if (IParameterControl* control = getParameterControl(sliderView)) control->setParameter(channel);
}

void ColorPicker::RGBSlider::followOthers() {
    // Only the other channels change the bar; the own channel moves the hosted slider.
    for (ParamAttachment* other : {&otherParam1, &otherParam2})
        other->follow([this](IParameter&) {
            TZ_ASSERT_MAIN_THREAD();
            // Nothing is painted here: several changes before the next draw cost a single repaint.
            backDirty = true;
            View::invalidateAll(getView());
        });
}

// Brings a parameter value into 0 .. 255, with 0 for a missing parameter or a value that is
// neither integer nor float. Fractions are cut, so 127.9 gives 127; -5 gives 0 and 300 gives 255.
std::uint8_t ColorPicker::RGBSlider::channelByte(const ParamAttachment& param) const {
    if (!param) return 0;
    const Variant value = param->getValue();
    double number = 0;
    if (value.isInt())
        number = static_cast<double>(value.asInt64());
    else if (value.isFloat())
        number = std::trunc(value.asDouble());
    // Written as a negated comparison so that NaN also ends here as 0 and does not reach the cast.
    if (!(number > 0)) return 0;
    return number >= 255 ? 255 : static_cast<std::uint8_t>(number);
}

// The bar's left colour, with the own channel at 0. For green with red 10 and blue 30 it is (10,
// 0, 30), and getEndColor gives (10, 255, 30).
Color ColorPicker::RGBSlider::getStartColor() const {
    const std::uint8_t a = channelByte(otherParam1), b = channelByte(otherParam2);
    switch (channelTag) {
    case kRed:
        return Color(0, a, b);
    case kGreen:
        return Color(a, 0, b);
    case kBlue:
        return Color(a, b, 0);
    default:
        return kColorBlack;
    }
}

Color ColorPicker::RGBSlider::getEndColor() const {
    const std::uint8_t a = channelByte(otherParam1), b = channelByte(otherParam2);
    switch (channelTag) {
    case kRed:
        return Color(255, a, b);
    case kGreen:
        return Color(a, 255, b);
    case kBlue:
        return Color(a, b, 255);
    default:
        return kColorBlack;
    }
}

void ColorPicker::RGBSlider::onAttached(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    if (IVisualStyle* style = getVisualStyle()) {
        // The current value is passed as the default. The range check comes before the cast
        // because converting NaN, infinity or a float too large for the integer is undefined in
        // C++.
        const float readMargin = style->getMetric("margin", static_cast<float>(margin));
        const float readRadius = style->getMetric("backradius", static_cast<float>(backRadius));
        if (std::isfinite(readMargin) && std::fabs(readMargin) < 1e6f)
            margin = static_cast<std::int32_t>(readMargin);
        if (std::isfinite(readRadius) && std::fabs(readRadius) < 1e6f)
            backRadius = static_cast<std::int32_t>(readRadius);
    }
    const Rect size = view ? view->getSize() : Rect();
    // The size is kept at 1 by 1 or more, which also covers a null view with its empty rectangle.
    backImage = adoptRef(ZorvGetGraphicsHelper().createBitmap(
        std::max(1, size.width()), std::max(1, size.height()), kBitmapARGB32, 2.0f));
    // Without a theme or a view no slider is made and ready is left as it was; if it is false,
    // draw comes back here.
    if (!RootComponent::instance().getTheme() || !view) {
        UserControl::onAttached(object);
        return;
    }
    // A repeated attach keeps the slider it has and renews just the style values and the bitmap.
    if (!sliderView) {
        void* out = nullptr;
        if (ZorvGetPlugInManager().createInstance(Slider::kClassID, IView::iid, &out) == kResultOk) {
            // Takes over the reference from createInstance, so the slider is released at the end
            // of the block unless the parent view has kept it.
            ObjectRef<IView> slider = adoptRef(static_cast<IView*>(out));
            setupView(*slider, Rect(0, 0, size.width(), size.height()), kSliderStyle, 0, String());
            if (IParameterControl* control = getParameterControl(slider.get()); control && channelParam)
                control->setParameter(channelParam.get());
            if (IVisualStyle* style = getVisualStyle()) {
                VariantData value;
                value.type = VariantData::kObject; // the view keeps its own reference
                value.object = reinterpret_cast<IScriptable*>(style);
                slider->setProperty(kViewVisualStyle, value);
            }
            slider->setProperty(kViewSizing, Variant(kSliderSizing));
            // The raw pointer is stored after addChild succeeds, because the parent's reference is
            // what keeps it valid. On failure it stays null and ready becomes false.
            if (view->addChild(slider.get())) sliderView = slider.get();
        }
    }
    // The bitmap was created anew above and holds no bar yet.
    backDirty = true;
    ready = sliderView != nullptr;
    UserControl::onAttached(object);
}

void ColorPicker::RGBSlider::paintBar() {
    // Cleared before the early return, so a missing port or view does not cause a new attempt on
    // every draw.
    backDirty = false;
    barPaints++;
    ObjectRef<IGraphicsPort> port = backImage
                                        ? adoptRef(ZorvGetGraphicsHelper().createBitmapPort(backImage.get()))
                                        : ObjectRef<IGraphicsPort>();
    if (!port || !getView()) return;
    const Rect size = getView()->getSize();
    port->fillRect(RectF(0, 0, float(size.width()), float(size.height())), Brush(Color(0, 0, 0, 0)));
    Brush brush;
    // The gradient spans the whole view, not the inset bar: with width 200 and margin 4 the bar
    // runs from 4 to 196 and so begins 2 percent into the gradient.
    makeGradientBrush(brush, PointF(0, 0), PointF(float(size.width()), 0), getStartColor(), getEndColor());
    const RectF bar{float(margin), float(margin), float(size.width() - margin),
                    float(size.height() - margin)};
    port->fillRoundRect(bar, float(backRadius), float(backRadius), brush);
}

void ColorPicker::RGBSlider::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!ready) onAttached(nullptr);
    if (backDirty) paintBar();
    if (event.port && backImage && getView()) {
        const Rect size = getView()->getSize();
        const RectF whole(0, 0, float(size.width()), float(size.height()));
        event.port->drawImage(backImage.get(), whole, whole, 0);
    }
    // Called after the image, so that whatever the base class draws lies over the bar.
    UserControl::draw(event);
}

} // namespace tz
