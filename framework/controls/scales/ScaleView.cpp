/*
 * Lets the mouse move and zoom one Scale shown in a view, and repaints the view when that scale
 * signals. A press yields a handler that remembers the scale's offset and zoom and hands
 * zoomAround the whole distance since the press, inside one edit of the zoom parameter. The wheel
 * either sets a new offset or, with the zoom key, makes a complete zoom gesture out of a single
 * event. The input code changes the scale and leaves repainting to notify, for which the
 * constructor registers and the destructor unregisters.
 */
#include "framework/controls/scales/ScaleView.h"

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/String.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamAttachment.h"
#include "platform/gui/services/Help.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tz {

DEFINE_CLASS(ScaleView, UserControl, "ScaleView");

namespace {

/** Follows one zoom drag: one edit of the zoom parameter from press to release. */
class ScaleZoomHandler : public UserControl::MouseHandler {
public:
    // Offset and zoom are captured once, before the drag changes them, so that later moves are
    // measured from the same starting state.
    ScaleZoomHandler(UserControl* control, Scale* scale) : MouseHandler(control), held(scale) {
        gesture.scale = scale;
        gesture.startOffset = scale->getOffset();
        gesture.startZoom = scale->getZoom();
    }

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        // The anchor lies along the axis, whereas the drag distance is taken across it.
        gesture.anchor = horizontal() ? first.position.x : first.position.y;
        zoomEdit = ParamAttachment(held->getZoomParam());
        zoomEdit.beginEdit();
    }
    bool onMove(std::int32_t) override {
        TZ_ASSERT_MAIN_THREAD();
        // Across the axis: down for a horizontal scale, right for a vertical one.
        const std::int64_t d = horizontal() ? std::int64_t{current.position.y} - first.position.y
                                            : std::int64_t{current.position.x} - first.position.x;
        // d counts from the press, not from the previous move: dragging 300 pixels out and back
        // ends at 0 steps. It is computed in 64 bits so that coordinates far apart cannot
        // overflow.
        held->zoomAround(gesture, static_cast<double>(d) * ScaleView::kDragStepsPerPixel);
        return true;
    }
    void onEnd(bool) override { zoomEdit.endEdit(); }

private:
    bool horizontal() const TZ_REQUIRES(theMainThread) { return held->getOrientation() == 1; }

    ObjectRef<Scale> held; // the drag may outlast the view's hold on the scale
    ScaleZoomGesture gesture;
    ParamAttachment zoomEdit; // a handler dropped before its end still ends the edit
};

// The text is both the lookup key and the fallback when there is no translator, no translation or
// an empty one.
void addHelpEntry(IHelpInformation& information, std::int32_t code, const char* text) {
    // Asked at each call rather than kept: help is shown rarely, and a table that comes later still counts.
    String localized;
    ITranslator* translator = getTranslator();
    if (!translator ||
        translator->translate(localized, ScaleView::kStringTable, text) != ITranslator::kTranslated ||
        localized.isEmpty())
        localized = String(text);
    information.addEntry(code, 0, localized.getText());
}

} // namespace

ScaleView::ScaleView(const Rect& size, std::uint32_t style, const String& title, Scale* shown)
    : UserControl(size, style, 0, title), scale(shown) {
    if (scale) tz::addObserver(scale->asUnknown(), static_cast<IObserver*>(this));
}

ScaleView::~ScaleView() {
    // The body runs before the scale member gives up its reference, so the scale still exists
    // here.
    if (scale) tz::removeObserver(scale->asUnknown(), static_cast<IObserver*>(this));
}

bool ScaleView::getHelp(IHelpInformation& information, bool detailed) {
    if (detailed) addHelpEntry(information, kHelpDrag, "Move, Zoom");
    addHelpEntry(information, kHelpWheel, "Move");
    addHelpEntry(information, kHelpZoomWheel, "Zoom");
    return true;
}

void ScaleView::updateHelp(const MouseEvent& event) {
    IHelpManager& help = ZorvGetHelpManager();
    if (!help.isHelpMode()) return;
    if (event.type == MouseEvent::kLeave) {
        help.showInformation(nullptr);
        return;
    }
    ObjectRef<IHelpInformation> information = createGuiObject<IHelpInformation>(kHelpInformationClass);
    if (!information) return;
    // getHelp is virtual, so entries a subclass adds or replaces are shown here too.
    getHelp(*information, true);
    help.showInformation(information.get());
}

IMouseHandler* ScaleView::createMouseHandler(const MouseEvent&) {
    if (!scale) return nullptr;
    return new ScaleZoomHandler(this, scale.get());
}

bool ScaleView::onMouseEnter(MouseEvent& event) {
    updateHelp(event);
    return true;
}

bool ScaleView::onMouseMove(MouseEvent& event) {
    updateHelp(event);
    return true;
}

bool ScaleView::onMouseLeave(MouseEvent& event) {
    updateHelp(event);
    return true;
}

bool ScaleView::onMouseWheel(WheelEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (UserControl::onMouseWheel(event)) return true;
    if (!scale) return true;
    const bool continuous = (event.flags & WheelEvent::kContinuous) != 0;
    // The zoom key alone among the modifiers; buttons do not count.
    if ((event.keys & kModifierMask) == kZoomKey) {
        // Built anew from the current state at each event, so successive wheel events add up.
        ScaleZoomGesture gesture;
        gesture.anchor = scale->getOrientation() == 1 ? event.position.x : event.position.y;
        gesture.scale = scale.get();
        gesture.startOffset = scale->getOffset();
        gesture.startZoom = scale->getZoom();
        // A continuous delta counts a tenth of a step per unit; otherwise the sign alone decides,
        // giving 5 steps either way.
        double steps = 0;
        if (continuous)
            steps = 0.1 * event.continuousDelta;
        else
            steps = event.delta > 0 ? 5 : event.delta < 0 ? -5 : 0;
        // Infinite or NaN steps are dropped, yet the event still counts as handled.
        if (std::isfinite(steps)) scale->zoomAround(gesture, steps);
        return true;
    }
    std::int64_t step = 1;
    if (continuous) {
        const double magnitude = std::fabs(static_cast<double>(event.delta));
        // The range is tested before the cast, since converting a NaN or a too large double to an
        // integer is undefined.
        step = std::isfinite(magnitude) && magnitude < 1e9 ? static_cast<std::int64_t>(magnitude) : 0;
    } else {
        // One value's width in pixels, at least one pixel.
        const double width = 1.0 / scale->getZoom() + 0.5;
        // Zoom 0.1 gives 10.5, cut to 10 pixels; zoom 4 gives 0.75, cut to 0 and raised to 1. Zoom
        // 0 gives infinity, which takes the fixed limit instead of the cast.
        step = std::max<std::int64_t>(1, width < 1e9 ? static_cast<std::int64_t>(width) : 1000000000);
    }
    // Reversal and a down or right direction each flip the sign, so both together leave a step of
    // 10 at +10.
    std::int64_t s = scale->isReversed() ? -step : step;
    if (event.direction == WheelEvent::kDown || event.direction == WheelEvent::kRight) s = -s;
    // Added in 64 bits and clamped, because the sum may leave the 32-bit range of the offset.
    const std::int64_t target =
        std::clamp<std::int64_t>(std::int64_t{scale->getOffset()} + s, INT32_MIN, INT32_MAX);
    scale->setOffset(static_cast<std::int32_t>(target));
    return true;
}

void ScaleView::notify(ISubject* subject, IMessage& message) {
    if (!scale || !isSameObject(subject, scale->asUnknown())) {
        UserControl::notify(subject, message);
        return;
    }
    IView* view = getView();
    if (!view) return;
    const Rect size = view->getSize();
    // The view's own coordinates start at 0, so only the extent of its size is used.
    const Rect whole(0, 0, size.width(), size.height());
    if (PackedOption::read(view).first & kViewStyleDirectUpdate)
        view->redraw(whole);
    else
        view->invalidate(whole);
}

} // namespace tz
