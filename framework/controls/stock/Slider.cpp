/*
 * Draws a parameter's position as a filled track with a thumb, and edits it by dragging. A press
 * opens a gesture, either jumping to the pointer or starting from the present value; moves then
 * add to the handler's position and write it under that gesture, and onEnd closes it. positionAt,
 * travel and the drawing all scale by trackLength, which keeps the thumb under the pointer in a
 * drag at normal scale.
 */
#include "framework/controls/stock/Slider.h"

#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS_ABSTRACT(Slider, StockControl, "Slider");

namespace {

/** The thumb's thickness along the track; the track runs between the thumb's centres at the ends. */
constexpr std::int32_t kThumb = 6;

/** One drag: relative moves keep an unheld position, so a drag past an end and back meets the value
    where the pointer is again. */
class SliderHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        auto* slider = static_cast<Slider*>(getStockControl());
        if (!slider) return;
        // Resets before any gesture is opened here, so the moves that follow do not drag the value
        // away from the default.
        if (first.clickCount >= 2) { // double click
            slider->setDefaultValue();
            return;
        }
        gesture = slider->beginGesture();
        if (!gesture) return;
        // The mode is read at each press, so a changed configuration applies from the next drag.
        if (Slider::jumpsOnPress()) {
            position = slider->positionAt(first.position);
            slider->setPosition(gesture, position);
        } else {
            position = slider->getPosition();
        }
    }

    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* slider = static_cast<Slider*>(getStockControl());
        if (!slider || !slider->inGesture(gesture)) return gesture != 0 && slider;
        if ((moveFlags & kMoveMoved) == 0) return true;
        position += slider->travel(previous.position, current.position) * fineScale();
        slider->setPosition(gesture, position);
        return true;
    }

    // The canceled flag is ignored: the gesture is closed either way, and nothing here puts the
    // earlier value back.
    void onEnd(bool) override {
        TZ_ASSERT_MAIN_THREAD();
        if (StockControl* slider = getStockControl()) slider->endGesture(gesture);
    }

private:
    double position TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace

bool Slider::jumpsOnPress() {
    Variant value;
    std::int64_t mode = kProgram;
    if (ZorvGetFrameworkConfiguration().getValue(value, kModeSection, kModeKey)) {
        if (value.isInt()) mode = value.asInt64();
        // The bound keeps the cast within the integer's range and also rejects NaN, leaving
        // kProgram. The fraction is cut off, so 1.9 reads as kJump.
        if (value.isFloat() && std::fabs(value.asDouble()) < 1e9)
            mode = static_cast<std::int64_t>(value.asDouble());
    }
    return mode == kJump;
}

double Slider::trackLength() const {
    const Rect bounds = getBounds();
    // At least 1, since positionAt and travel divide by it even when the view is smaller than the
    // thumb.
    return std::max(1, (isHorizontal() ? bounds.width() : bounds.height()) - kThumb);
}

double Slider::positionAt(const Point& where) const {
    const Rect bounds = getBounds();
    // Vertical positions grow upwards while y grows downwards. In a view 106 high the track is 100
    // long: y = 3 gives 1, y = 53 gives 0.5 and y = 103 gives 0.
    const double along = isHorizontal() ? where.x - kThumb / 2.0 : bounds.height() - kThumb / 2.0 - where.y;
    return std::clamp(along / trackLength(), 0.0, 1.0);
}

double Slider::travel(const Point& from, const Point& to) const {
    const double moved = isHorizontal() ? double(to.x) - from.x : double(from.y) - to.y;
    return moved / trackLength();
}

UserControl::MouseHandler* Slider::makeHandler(bool touch) { return new SliderHandler(this, touch); }

void Slider::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const bool horizontal = isHorizontal();
    const double length = trackLength();
    const double position = getPosition();
    const bool bipolar =
        (param && param->hasFlag(IParameter::kBipolar)) || (getStyleWord() & kFromCentre) != 0;
    // The end of the fill that stays put. With a track of 100, a bipolar position of 0.25 fills
    // from 28 to 53, half a thumb being added to each end.
    const double from = bipolar ? 0.5 : 0.0;
    const float half = kThumb / 2.0f;
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(40, 40, 46))));
    // The filled part of the track, between the start (or centre) and the value.
    const float low = static_cast<float>(std::min(from, position) * length) + half;
    const float high = static_cast<float>(std::max(from, position) * length) + half;
    const Brush fill(styleColor("hilitecolor", Color(86, 140, 220)));
    const Brush thumb(styleColor("forecolor", Color(236, 236, 240)));
    const float w = static_cast<float>(bounds.width()), h = static_cast<float>(bounds.height());
    if (horizontal) {
        if (high > low) port.fillRect(RectF(low, 0, high, h), fill);
        // The thumb sits on the end of the fill that follows the value: the low end when the
        // position is below the fill's origin, otherwise the high one.
        const float at = high == low || position >= from ? high : low;
        port.fillRect(RectF(at - half, 0, at + half, h), thumb);
    } else {
        // Subtracting from the height flips the span, so high becomes the top edge: 28 to 53 in a
        // view 106 high is drawn from y = 53 to 78.
        if (high > low) port.fillRect(RectF(0, h - high, w, h - low), fill);
        const float at = position >= from ? high : low;
        port.fillRect(RectF(0, h - at - half, w, h - at + half), thumb);
    }
}

} // namespace tz
