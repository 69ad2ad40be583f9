/*
 * Ties a drawn control to one parameter and turns wheel, key and handler input into edits of it.
 * An edit runs through beginGesture, any number of sets and endGesture, and the number in
 * currentGesture links these calls: binding another parameter zeroes it, so a set or end that
 * still carries the old number does nothing. Changes of the parameter come back through the
 * callback given to param.follow, which calls parameterChanged and so redraws. Results for the
 * parameter's controller leave through report.
 */
#include "framework/controls/stock/StockControl.h"

#include "foundation/objects/core/Object.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParamNotify.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ParamCurve.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tz {

DEFINE_CLASS_ABSTRACT(StockControl, UserControl, "StockControl");

namespace {

/** Steps past this many in one wheel turn or key are not taken (a device reporting nonsense). */
constexpr std::int32_t kMaxSteps = 100;

// The finite test has to come first: std::clamp hands a NaN straight back, because its comparisons
// are all false. So 1.7 gives 1, -0.2 gives 0, and NaN or an infinity gives 0.
double held(double position) {
    if (!std::isfinite(position)) return 0;
    return std::clamp(position, 0.0, 1.0);
}

} // namespace

// Goes from the view to its host, to the controller, to the parameter face, and answers null at
// the first link that is absent. The reference taken here is dropped on return, so a caller must
// not keep the pointer longer than the view keeps its controller.
IParameterControl* getParameterControl(IView* view) {
    if (!view) return nullptr;
    ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    IViewController* controller = host ? host->getController() : nullptr;
    if (!controller) return nullptr;
    ObjectRef<IParameterControl> face = adoptRef(tz::queryInterface<IParameterControl>(controller));
    return face.get(); // the controller, which the view keeps, holds it
}

StockControl::StockControl(const Rect& size, std::uint32_t style, std::uint32_t style2, const String& title)
    : Implements(size, style, style2, title) {
    TZ_ASSERT_MAIN_THREAD();
}

StockControl::~StockControl() = default;

// A refused parameter is treated as null from here on, so it also removes the binding that was
// there before. Binding the same parameter again returns early: a gesture under way goes on and
// nothing is redrawn.
bool StockControl::setParameter(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (parameter && !accepts(*parameter)) parameter = nullptr;
    if (parameter == param.get()) return parameter != nullptr;
    // Ends a gesture under way: its handler finds its number gone and stops.
    currentGesture = 0;
    param = ParamAttachment(parameter);
    if (param) {
        // The callback holds the control weakly, so a change announced after the control has gone
        // is ignored instead of reaching a destroyed object.
        WeakRef<StockControl> self(this);
        param.follow([self](IParameter&) {
            TZ_ASSERT_MAIN_THREAD();
            if (StockControl* control = self.get()) control->parameterChanged();
        });
    }
    parameterChanged();
    return parameter != nullptr;
}

bool StockControl::accepts(IParameter&) const { return true; }

bool StockControl::isActive() const { return param && param->isEnabled(); }

bool StockControl::canEdit() const { return isActive() && !param->hasFlag(IParameter::kReadOnly); }

double StockControl::getPosition() const { return param ? held(getControlPosition(param.get())) : 0; }

std::uint32_t StockControl::beginGesture() {
    TZ_ASSERT_MAIN_THREAD();
    if (!canEdit() || currentGesture != 0) return 0;
    // 0 means "no gesture", so the count skips it when it wraps: after 4294967295 the next number
    // is 1.
    if (++gestureCount == 0) ++gestureCount;
    currentGesture = gestureCount;
    gestureSet = false;
    // currentGesture and gestureSet are set before this call, so code it reaches already sees the
    // gesture running. The number is read again for the return: if the control was bound anew
    // meanwhile, that is 0 and the caller stops.
    param.beginEdit();
    return currentGesture;
}

void StockControl::setPosition(std::uint32_t gesture, double position) {
    if (!inGesture(gesture) || !std::isfinite(position)) return;
    // position is on the control's scale and the parameter takes a normalized value, so it is
    // converted in between. The result is tested and clamped once more, as the conversion may
    // itself leave 0..1 or give no number.
    const double value = fromControlPosition(param.get(), std::clamp(position, 0.0, 1.0));
    if (!std::isfinite(value)) return;
    param.setNormalized(static_cast<float>(std::clamp(value, 0.0, 1.0)));
    gestureSet = true;
}

void StockControl::setPlainValue(std::uint32_t gesture, const Variant& value) {
    if (!inGesture(gesture)) return;
    if (value.isFloat() && !std::isfinite(value.asDouble())) return;
    param.setValue(param->boundValue(value));
    gestureSet = true;
}

// The parameter itself turns the text into a value. endGesture then reports the value the
// parameter holds, not the text.
void StockControl::setText(std::uint32_t gesture, const String& text) {
    if (!inGesture(gesture)) return;
    param->fromString(text, true);
    gestureSet = true;
}

void StockControl::endGesture(std::uint32_t gesture) {
    TZ_ASSERT_MAIN_THREAD();
    if (!inGesture(gesture)) return;
    // Cleared before the edit ends, so a call that comes back in from endEdit finds no gesture
    // running and a second endGesture with this number does nothing.
    currentGesture = 0;
    // Held: ending the edit reaches the controller, which may unbind this control.
    ObjectRef<IParameter> held(param.get());
    param.endEdit();
    // When the control was bound to something else during endEdit, the report is dropped: it would
    // go to the new parameter's controller with the old parameter's value.
    if (!gestureSet || held.get() != param.get()) return;
    // Numbers go with the report; a controller reads texts and objects from the parameter itself.
    const Variant value = held->getValue();
    report(IParamNotify::kValueSetByControl, value.isNumeric() ? value : Variant());
}

// Uses the same three calls as any other edit, so the controller gets one report. A gesture number
// other than 0 implies a bound parameter, which is why param is used without a test.
void StockControl::setDefaultValue() {
    TZ_ASSERT_MAIN_THREAD();
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    setPlainValue(gesture, param->getDefault());
    endGesture(gesture);
}

void StockControl::step(std::int32_t count) {
    TZ_ASSERT_MAIN_THREAD();
    if (count == 0) return;
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    // Clamped before std::abs sees it, because the lowest 32-bit integer has no positive
    // counterpart. A count of 250 becomes 100 increments within one edit and one report.
    count = std::clamp(count, -kMaxSteps, kMaxSteps);
    // The gesture is tested before each step, since a step may lead to the control being unbound
    // or bound anew, and param must not be used for this edit after that.
    for (std::int32_t i = 0; i < std::abs(count) && inGesture(gesture); ++i) {
        if (count > 0)
            param->increment();
        else
            param->decrement();
        gestureSet = true;
    }
    endGesture(gesture);
}

void StockControl::requestMenu() {
    TZ_ASSERT_MAIN_THREAD();
    if (canEdit()) report(IParamNotify::kMenuRequested, Variant());
}

// Reaches only a controller that offers IParamNotify; for another one, or with no parameter bound,
// the report is silently dropped.
void StockControl::report(std::int32_t code, const Variant& value) {
    IParamListener* controller = param ? param->getController() : nullptr;
    if (!controller) return;
    ObjectRef<IParamNotify> notify = adoptRef(tz::queryInterface<IParamNotify>(controller));
    if (notify) notify->notifyParameter(param.get(), ParamNotification(code, value));
}

UserControl::MouseHandler* StockControl::makeHandler(bool) { return nullptr; }

IMouseHandler* StockControl::createMouseHandler(const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // Turns away a press made with other buttons alone. Left together with another button passes,
    // and so does an event that carries no button at all.
    if ((event.keys & kButtonMask) != 0 && (event.keys & kLeftButton) == 0) return nullptr;
    return makeHandler(false);
}

ITouchHandler* StockControl::createTouchHandler(const TouchEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<UserControl::MouseHandler> handler = adoptRef(makeHandler(true));
    if (!handler) return nullptr;
    return new MouseTracker(handler.get(), this);
}

bool StockControl::onMouseWheel(WheelEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!stepsOnInput() || !canEdit()) return false;
    // Consumed without a step, so a delta that is no number never reaches the rounding and the
    // integer cast below.
    if (!std::isfinite(event.delta)) return true;
    // At least one notch, so a small delta such as 0.2 still moves the parameter; 2.6 rounds to 3.
    // The upper limit is applied while the value is still a double, which keeps the cast in range.
    const double notches = std::max(1.0, std::min<double>(kMaxSteps, std::round(std::fabs(event.delta))));
    const bool up = event.direction == WheelEvent::kUp || event.direction == WheelEvent::kRight;
    // A negative delta turns the direction round: kDown with -2 gives two steps up, kUp with -2
    // two steps down.
    const bool reversed = event.delta < 0;
    step(static_cast<std::int32_t>(notches) * ((up != reversed) ? 1 : -1));
    return true;
}

// Right counts as up and left as down, whichever way the control lies. While another gesture runs,
// step does nothing, yet the arrow key is still consumed.
bool StockControl::onKeyDown(KeyEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!stepsOnInput() || !canEdit()) return false;
    switch (event.keyCode) {
    case kKeyUp:
    case kKeyRight:
        step(1);
        return true;
    case kKeyDown:
    case kKeyLeft:
        step(-1);
        return true;
    default:
        return false;
    }
}

bool StockControl::onContextMenu(GUIEvent&) {
    TZ_ASSERT_MAIN_THREAD();
    if (!canEdit()) return false;
    requestMenu();
    return true;
}

void StockControl::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!event.port || !getView()) return;
    drawControl(*event.port, getBounds());
}

void StockControl::drawControl(IGraphicsPort& port, const Rect& bounds) {
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(48, 48, 52))));
}

void StockControl::parameterChanged() { invalidateAll(); }

std::uint32_t StockControl::getStyleWord() const { return PackedOption::read(getView()).first; }

Rect StockControl::getBounds() const {
    IView* view = getView();
    if (!view) return Rect();
    const Rect size = view->getSize();
    return Rect(0, 0, size.width(), size.height());
}

Color StockControl::styleColor(const char* key, Color defaultColor) const {
    IVisualStyle* style = getVisualStyle();
    Color color = style ? style->getColor(key, defaultColor) : defaultColor;
    // Fades to a third of the colour's own alpha, so 255 becomes 85. This applies to the default
    // colour as well as to one from the style.
    if (!isActive()) color.alpha = static_cast<std::uint8_t>(color.alpha / 3);
    return color;
}

void StockControl::invalidateAll() {
    if (IView* view = getView()) view->invalidate(getBounds());
}

String StockControl::getTitle() const {
    IView* view = getView();
    Variant value;
    if (!view || !view->getProperty(value, kViewTitle)) return String();
    return value.asString();
}

// Worked out from the current event at each call, so pressing or releasing the key during a drag
// changes the scale from then on.
double StockHandler::fineScale() const {
    return (current.keys & StockControl::kFineKey) ? 1 / StockControl::kFineFactor : 1;
}

} // namespace tz
