/*
 * Draws a parameter's text in a box and turns presses on it into value changes. makeHandler gives
 * a press its ValueBoxHandler, which works on the parameter through the StockControl: a double
 * click sets the default, otherwise the gesture opened in onBegin carries the moves until onEnd
 * closes it. Without a parameter, drawControl stops after the background and frame.
 */
#include "framework/controls/stock/ValueBox.h"

#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/parameters/IParameter.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

DEFINE_CLASS_ABSTRACT(ValueBox, StockControl, "ValueBox");

namespace {

class ValueBoxHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        StockControl* box = getStockControl();
        if (!box) return;
        if (first.clickCount >= 2) {
            box->setDefaultValue();
            return;
        }
        gesture = box->beginGesture();
        position = box->getPosition();
    }
    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        StockControl* box = getStockControl();
        // Once the gesture is no longer the control's current one, moves change nothing; the
        // handler still stays on while its gesture is nonzero and the control exists.
        if (!box || !box->inGesture(gesture)) return gesture != 0 && box;
        if ((moveFlags & kMoveMoved) == 0) return true;
        // Dragging up raises the value, since y grows downwards: from y 150 to 130 adds 20 / 200 =
        // 0.1, times fineScale().
        position += (double(previous.position.y) - current.position.y) / ValueBox::kDragPoints * fineScale();
        box->setPosition(gesture, position);
        return true;
    }
    void onEnd(bool) override {
        TZ_ASSERT_MAIN_THREAD();
        if (StockControl* box = getStockControl()) box->endGesture(gesture);
    }

private:
    double position TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace

bool ValueBox::accepts(IParameter& parameter) const {
    const std::int32_t type = parameter.getType();
    return type == IParameter::kIntType || type == IParameter::kFloatType || type == IParameter::kListType ||
           type == IParameter::kBaseType;
}

UserControl::MouseHandler* ValueBox::makeHandler(bool touch) { return new ValueBoxHandler(this, touch); }

void ValueBox::drawControl(IGraphicsPort& port, const Rect& bounds) {
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(30, 30, 34))));
    port.drawRect(RectF(bounds), Pen(styleColor("framecolor", Color(110, 110, 118))));
    if (!param) return;
    String text;
    param->getString(text);
    port.drawText(text.toUTF8(), RectF(bounds), VisualStyle::getTextFont(getVisualStyle()),
                  Brush(styleColor("textcolor", Color(236, 236, 240))), 0x11);
}

} // namespace tz
