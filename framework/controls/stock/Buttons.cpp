/*
 * Implements buttons that show and edit a bound parameter. A press reaches the handler made by
 * makeHandler, which calls back into the control; the control then opens a gesture, sets the value
 * and ends the gesture, so one click is one edit. The on, pressed and selected looks are read from
 * the parameter when drawing, not stored, except for a command button's held flag. Where
 * beginGesture answers 0 the edit is dropped, and the code after that check uses the parameter
 * without testing it again.
 */
#include "framework/controls/stock/Buttons.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

namespace tz {

DEFINE_CLASS_ABSTRACT(ToggleButton, StockControl, "ToggleButton");
DEFINE_CLASS_ABSTRACT(MomentaryButton, StockControl, "MomentaryButton");
DEFINE_CLASS_ABSTRACT(ListButtons, StockControl, "ListButtons");
DEFINE_CLASS_ABSTRACT(ToolButton, StockControl, "ToolButton");

namespace {

constexpr std::int32_t kTextCentred = 0x11;

// Gives the types whose values can be compared with, and set to, the ends of their range. Command
// parameters are left out here; MomentaryButton admits them separately.
bool isNumberType(const IParameter& parameter) {
    switch (parameter.getType()) {
    case IParameter::kBaseType:
    case IParameter::kIntType:
    case IParameter::kFloatType:
    case IParameter::kListType:
        return true;
    default:
        return false;
    }
}

/** A click: a press released inside the view (not cancelled) calls clicked with both points. */
class ClickHandler : public StockHandler {
public:
    using Clicked = std::function<void(StockControl&, const Point& press, const Point& release)>;

    ClickHandler(StockControl* control, bool touch, Clicked clicked)
        : StockHandler(control, touch), clicked(std::move(clicked)) {}

    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        StockControl* control = getStockControl();
        if (!control || canceled || !control->getView()) return;
        const Rect size = control->getView()->getSize();
        // The point is tested against a rectangle at the origin, since only the view's size counts
        // here and not its place in the parent. Only the release is tested; the press point is
        // passed on because ListButtons has to compare the two.
        if (!Rect(0, 0, size.width(), size.height()).contains(current.position)) return;
        clicked(*control, first.position, current.position);
    }

private:
    Clicked clicked;
};

void drawBox(IGraphicsPort& port, const RectF& box, const Brush& fill, const Pen& frame) {
    port.fillRect(box, fill);
    port.drawRect(box, frame);
}

std::string valueText(IParameter* parameter, const Variant& value) {
    if (!parameter) return {};
    String text;
    parameter->toString(text, value);
    return text.toUTF8();
}

} // namespace

// ToggleButton

bool ToggleButton::accepts(IParameter& parameter) const { return isNumberType(parameter); }

// In a range of 0 to 10, a value of 3 counts as on, so the next toggle sets 0 and the one after it
// 10. An unbound button is off.
bool ToggleButton::isOn() const { return param && !param->getValue().equals(param->getMin()); }

void ToggleButton::toggle() {
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    setPlainValue(gesture, isOn() ? param->getMin() : param->getMax());
    endGesture(gesture);
}

UserControl::MouseHandler* ToggleButton::makeHandler(bool touch) {
    return new ClickHandler(this, touch, [](StockControl& control, const Point&, const Point&) {
        TZ_ASSERT_MAIN_THREAD();
        // The cast holds because this handler is built with this ToggleButton as its control.
        static_cast<ToggleButton&>(control).toggle();
    });
}

void ToggleButton::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const bool on = isOn();
    const Brush fill(
        styleColor(on ? "hilitecolor" : "backcolor", on ? Color(86, 140, 220) : Color(48, 48, 52)));
    drawBox(port, RectF(bounds), fill, Pen(styleColor("framecolor", Color(110, 110, 118))));
    const std::string title = getTitle().toUTF8();
    if (!title.empty())
        port.drawText(title, RectF(bounds), VisualStyle::getTextFont(getVisualStyle()),
                      Brush(styleColor("textcolor", Color(236, 236, 240))), kTextCentred);
}

// MomentaryButton

namespace {

// Holds one gesture open from press to release, so the change to the maximum and the change back
// belong to the same edit.
class MomentaryHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        StockControl* control = getStockControl();
        if (!control) return;
        gesture = control->beginGesture();
        if (gesture) control->setPlainValue(gesture, control->getParameter()->getMax());
    }
    // The cancel flag is ignored on purpose: a cancelled press must also bring the parameter back
    // to its minimum, or it would stay at the maximum.
    void onEnd(bool) override {
        TZ_ASSERT_MAIN_THREAD();
        StockControl* control = getStockControl();
        // If the press opened no gesture, or that gesture is no longer the control's current one,
        // nothing is written.
        if (!control || !control->inGesture(gesture)) return;
        control->setPlainValue(gesture, control->getParameter()->getMin());
        control->endGesture(gesture);
    }
};

/** A command button runs its command on a click (a press released inside), and shows pressed meanwhile. */
class CommandClickHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        // The press changes only the look; the command waits for the release.
        if (auto* button = static_cast<MomentaryButton*>(getStockControl())) button->setHeld(true);
    }
    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* button = static_cast<MomentaryButton*>(getStockControl());
        if (!button) return;
        // Cleared before the checks below, so a cancelled press or a release outside the button
        // also ends the pressed look.
        button->setHeld(false);
        if (canceled || !button->getView()) return;
        const Rect size = button->getView()->getSize();
        if (Rect(0, 0, size.width(), size.height()).contains(current.position)) button->runCommand();
    }
};

} // namespace

bool MomentaryButton::accepts(IParameter& parameter) const {
    return isNumberType(parameter) || parameter.getType() == IParameter::kCommandType;
}

bool MomentaryButton::isCommand() const { return param && param->getType() == IParameter::kCommandType; }

// A command parameter falls back to off once it has run, so its value can't show a press and held
// is used instead. For other types the value decides, so the button also looks pressed when
// something else sets the maximum.
bool MomentaryButton::isPressed() const {
    if (isCommand()) return held;
    return param && param->getValue().equals(param->getMax());
}

void MomentaryButton::setHeld(bool state) {
    // An unchanged state returns early and causes no redraw.
    if (held == state) return;
    held = state;
    invalidateAll();
}

void MomentaryButton::runCommand() {
    if (!isCommand()) return;
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    // Set with update, a command parameter runs its command and falls back to off.
    setPlainValue(gesture, param->getMax());
    endGesture(gesture);
}

// The handler is picked for each press from the type of the parameter bound at that moment:
// commands run on release, other parameters follow the press itself.
UserControl::MouseHandler* MomentaryButton::makeHandler(bool touch) {
    if (isCommand()) return new CommandClickHandler(this, touch);
    return new MomentaryHandler(this, touch);
}

void MomentaryButton::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const bool pressed = isPressed();
    const Brush fill(
        styleColor(pressed ? "hilitecolor" : "backcolor", pressed ? Color(86, 140, 220) : Color(48, 48, 52)));
    drawBox(port, RectF(bounds), fill, Pen(styleColor("framecolor", Color(110, 110, 118))));
    const std::string title = getTitle().toUTF8();
    if (!title.empty())
        port.drawText(title, RectF(bounds), VisualStyle::getTextFont(getVisualStyle()),
                      Brush(styleColor("textcolor", Color(236, 236, 240))), kTextCentred);
}

// ListButtons

bool ListButtons::accepts(IParameter& parameter) const {
    return parameter.getType() == IParameter::kIntType || parameter.getType() == IParameter::kListType;
}

// Both ends of the range count, so 2 to 5 gives 4 buttons. The sum is done in 64 bits, so a range
// spanning all 32-bit integers doesn't overflow before it is limited to 64; a maximum below the
// minimum gives 0.
std::int32_t ListButtons::countEntries() const {
    if (!param) return 0;
    const std::int64_t count = param->getMax().asInt64() - param->getMin().asInt64() + 1;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(count, 0, kMaxEntries));
}

// Multiplying before dividing makes each entry end exactly where the next begins, and the last end
// at the full size, so no gaps open. A width of 100 with 3 entries gives 0 to 33, 33 to 66 and 66
// to 100. The 64-bit product keeps large views from overflowing.
Rect ListButtons::entryRect(std::int32_t entry, std::int32_t count) const {
    const Rect bounds = getBounds();
    if (count <= 0) return Rect();
    if (isHorizontal()) {
        const std::int64_t w = bounds.width();
        return Rect(static_cast<std::int32_t>(w * entry / count), 0,
                    static_cast<std::int32_t>(w * (entry + 1) / count), bounds.height());
    }
    const std::int64_t h = bounds.height();
    return Rect(0, static_cast<std::int32_t>(h * entry / count), bounds.width(),
                static_cast<std::int32_t>(h * (entry + 1) / count));
}

std::int32_t ListButtons::entryAt(const Point& where) const {
    const std::int32_t count = countEntries();
    // Uses the same rectangles as drawControl, so the button hit is the one seen. If two
    // rectangles contain the point, the lower entry wins.
    for (std::int32_t entry = 0; entry < count; ++entry)
        if (entryRect(entry, count).contains(where)) return entry;
    return -1;
}

void ListButtons::select(std::int32_t entry) {
    if (entry < 0 || entry >= countEntries()) return;
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    // Entries count from 0 and values from the minimum: entry 3 of a range starting at 2 sets 5.
    // The check above also keeps values without a button, past kMaxEntries, from being selected
    // here.
    setPlainValue(gesture, Variant(param->getMin().asInt64() + entry));
    endGesture(gesture);
}

UserControl::MouseHandler* ListButtons::makeHandler(bool touch) {
    return new ClickHandler(this, touch, [](StockControl& control, const Point& press, const Point& release) {
        TZ_ASSERT_MAIN_THREAD();
        auto& buttons = static_cast<ListButtons&>(control);
        const std::int32_t entry = buttons.entryAt(press);
        // Pressing one entry and releasing on another selects neither.
        if (entry >= 0 && entry == buttons.entryAt(release)) buttons.select(entry);
    });
}

void ListButtons::drawControl(IGraphicsPort& port, const Rect& bounds) {
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(48, 48, 52))));
    const std::int32_t count = countEntries();
    // Also covers an unbound control, whose count is 0; the lines below use param without a check.
    if (count == 0) return;
    // An offset from the minimum, kept in 64 bits for comparison with the entry numbers. A value
    // past the last button shown matches no entry, so nothing is highlighted.
    const std::int64_t selected = param->getValue().asInt64() - param->getMin().asInt64();
    const Font font = VisualStyle::getTextFont(getVisualStyle());
    const Brush text(styleColor("textcolor", Color(236, 236, 240)));
    const Brush hilite(styleColor("hilitecolor", Color(86, 140, 220)));
    const Pen frame(styleColor("framecolor", Color(110, 110, 118)));
    for (std::int32_t entry = 0; entry < count; ++entry) {
        const RectF box(entryRect(entry, count));
        if (entry == selected) port.fillRect(box, hilite);
        port.drawRect(box, frame);
        // A title wider than its button loses its end to "…" rather than both ends to the edges.
        std::string title = valueText(param.get(), Variant(param->getMin().asInt64() + entry));
        std::string fitted;
        // The 4 units taken off the width leave room beside the centred text. The full title is
        // kept unless shortenText reports success.
        if (ZorvGetGraphicsHelper().shortenText(fitted, title, font, box.width() - 4,
                                                IGraphicsHelper::kShortenEnd))
            title = std::move(fitted);
        port.drawText(title, box, font, text, kTextCentred);
    }
}

// ToolButton

bool ToolButton::accepts(IParameter& parameter) const { return isNumberType(parameter); }

// Tools bound to the same parameter exclude each other through its value: setting one tool's value
// deselects those with a different one, with no link between the buttons.
bool ToolButton::isSelected() const { return param && param->getValue().asInt64() == toolValue; }

void ToolButton::choose() {
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    setPlainValue(gesture, Variant(toolValue));
    endGesture(gesture);
}

bool ToolButton::getProperty(Variant& value, const char* name) const {
    TZ_ASSERT_MAIN_THREAD();
    // A null name is turned into an empty key, because building a std::string from a null pointer
    // is undefined.
    const std::string key = name ? name : "";
    if (key == "value") {
        value = Variant(toolValue);
        return true;
    }
    if (key == "helpid") {
        value = Variant(helpId);
        return true;
    }
    return StockControl::getProperty(value, name);
}

bool ToolButton::setProperty(const char* name, const Variant& value) {
    TZ_ASSERT_MAIN_THREAD();
    const std::string key = name ? name : "";
    if (key == "icon") {
        IUnknown* object = value.asUnknown();
        // adoptRef takes over the reference that queryInterface returned, without adding another.
        // An empty value clears the icon, and the button then draws its title.
        icon = object ? adoptRef(tz::queryInterface<IImage>(object)) : nullptr;
        invalidateAll();
        return true;
    }
    if (key == "value") {
        if (!value.isNumeric()) return false;
        const double number = value.asDouble();
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused as well. The range is checked before the narrowing cast: 3000000000 returns
        // false and leaves the old tool value in place.
        if (!(number >= INT32_MIN && number <= INT32_MAX)) return false;
        toolValue = static_cast<std::int32_t>(value.asInt64());
        invalidateAll();
        return true;
    }
    if (key == "helpid") {
        // No redraw is needed, since the help id isn't drawn.
        helpId = value.asString();
        return true;
    }
    if (key == "modeParam") {
        IUnknown* object = value.asUnknown();
        modeParam = object ? adoptRef(tz::queryInterface<IParameter>(object)) : nullptr;
        // The corner mark depends on whether a mode parameter is set, so the button has to be
        // redrawn.
        invalidateAll();
        return true;
    }
    return StockControl::setProperty(name, value);
}

UserControl::MouseHandler* ToolButton::makeHandler(bool touch) {
    return new ClickHandler(this, touch, [](StockControl& control, const Point&, const Point&) {
        TZ_ASSERT_MAIN_THREAD();
        static_cast<ToolButton&>(control).choose();
    });
}

void ToolButton::drawControl(IGraphicsPort& port, const Rect& bounds) {
    const std::uint32_t style = getStyleWord();
    const bool selected = isSelected();
    const Brush fill(styleColor(selected ? "hilitecolor" : "backcolor",
                                selected ? Color(86, 140, 220) : Color(48, 48, 52)));
    const float radius = 4;
    const RectF box(bounds);
    // With kFirst alone, the right edge is squared by the second strip and only the left stays
    // round. With both bits, as for a lone tool, neither strip is drawn; with neither bit the box
    // is a plain rectangle.
    if (style & (kFirst | kLast)) {
        // Rounded at the open ends only: squares cover the inner corners.
        port.fillRoundRect(box, radius, radius, fill);
        if (!(style & kFirst)) port.fillRect(RectF(box.left, box.top, box.left + radius, box.bottom), fill);
        if (!(style & kLast)) port.fillRect(RectF(box.right - radius, box.top, box.right, box.bottom), fill);
    } else {
        port.fillRect(box, fill);
    }
    if (icon) {
        const float w = static_cast<float>(icon->getWidth()), h = static_cast<float>(icon->getHeight());
        // Fits the icon, with its proportions kept, into a square 4 units smaller than the box's
        // shorter side. In a box of 40 by 30 the side is 26, so an icon of 52 by 26 is scaled by
        // 0.5 to 26 by 13 and centred at offset (7, 8.5). Smaller icons are enlarged the same way.
        const float side = std::min(box.width(), box.height()) - 4;
        const float scale = (w > 0 && h > 0) ? std::min(side / w, side / h) : 0;
        // An icon without a size, or a box no more than 4 units across, gives no positive scale,
        // so no image is drawn.
        if (scale > 0) {
            const float dw = w * scale, dh = h * scale;
            const float x = box.left + (box.width() - dw) / 2, y = box.top + (box.height() - dh) / 2;
            port.drawImage(icon.get(), RectF(0, 0, w, h), RectF(x, y, x + dw, y + dh), 0);
        }
    } else {
        port.drawText(getTitle().toUTF8(), box, VisualStyle::getTextFont(getVisualStyle()),
                      Brush(styleColor("textcolor", Color(236, 236, 240))), kTextCentred);
    }
    if (modeParam) { // a small corner mark: the tool has modes
        const Brush mark(styleColor("textcolor", Color(236, 236, 240)));
        // A square of 3 by 3 units, set 2 units in from the right and bottom edges; it is drawn
        // last so that it lies over the icon or title.
        port.fillRect(RectF(box.right - 5, box.bottom - 5, box.right - 2, box.bottom - 2), mark);
    }
}

} // namespace tz
