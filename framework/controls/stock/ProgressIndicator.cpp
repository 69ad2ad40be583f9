/*
 * Shows the progress of a task in a modal layer and passes on a request to cancel it. Beginning
 * notes the time and marks the layer as due; no timer is set here, so the layer opens at once or
 * at the first change of title, text, options or progress after the delay. The layer draws what
 * the indicator holds, and its button and Escape lead back to the indicator, which signals the
 * request once and leaves the layer open. Ending or destroying the indicator closes it.
 */
#include "framework/controls/stock/ProgressIndicator.h"

#include "foundation/objects/messages/Message.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS(ProgressIndicator, Object, "ProgressIndicator");

namespace {

// Cancels when press and release both lie inside the button that draw paints. It does not ask
// whether canceling is allowed, since cancel itself refuses when the option is off.
class CancelHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;

    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* layer = static_cast<ProgressLayer*>(getControl());
        if (!layer || canceled) return;
        const Rect button = ProgressLayer::cancelButtonRect();
        if (!button.contains(first.position) || !button.contains(current.position)) return;
        if (ProgressIndicator* indicator = layer->getIndicator()) indicator->cancel();
    }
};

} // namespace

// ---- ProgressLayer --------------------------------------------------------------------------------------

ProgressLayer::ProgressLayer(ProgressIndicator* indicator) : indicator(indicator) {}

ProgressIndicator* ProgressLayer::getIndicator() const { return indicator.get(); }

Rect ProgressLayer::barRect() {
    const std::int32_t top = 56;
    return Rect(kMargin, top, kWidth - kMargin, top + kBarHeight);
}

Rect ProgressLayer::cancelButtonRect() {
    const std::int32_t bottom = kHeight - kMargin;
    return Rect(kWidth - kMargin - kButtonWidth, bottom - kButtonHeight, kWidth - kMargin, bottom);
}

// Rounds to the nearest point: in a bar 200 wide, a fraction of 0.333 fills 67. The result stays
// inside the bar because setProgress holds the fraction between 0 and 1.
Rect ProgressLayer::filledRect(const ProgressIndicator& shown) {
    const Rect bar = barRect();
    if (shown.isIndeterminate()) return bar;
    const auto width = static_cast<std::int32_t>(std::lround(shown.getProgress().fraction * bar.width()));
    return Rect(bar.left, bar.top, bar.left + width, bar.bottom);
}

IMouseHandler* ProgressLayer::createMouseHandler(const MouseEvent&) { return new CancelHandler(this); }

ITouchHandler* ProgressLayer::createTouchHandler(const TouchEvent&) {
    ObjectRef<UserControl::MouseHandler> handler = makeRef<CancelHandler>(this);
    return new MouseTracker(handler.get(), this);
}

bool ProgressLayer::onKeyDown(KeyEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    // Escape cancels the work, never just hides the indicator while the work goes on.
    if (event.keyCode == kKeyEscape) {
        if (ProgressIndicator* shown = getIndicator()) shown->cancel();
        return true;
    }
    return UserControl::onKeyDown(event);
}

void ProgressLayer::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    const ProgressIndicator* shown = getIndicator();
    if (!event.port || !shown) return;
    IGraphicsPort& port = *event.port;
    const RectF all(0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight));
    port.fillRect(all, Brush(Color(40, 40, 46)));
    port.drawRect(all, Pen(Color(120, 120, 130)));
    const Font font = VisualStyle::getTextFont(nullptr);
    const Brush textBrush(Color(236, 236, 240));
    port.drawText(shown->getTitle().toUTF8(), RectF(kMargin, 8, static_cast<float>(kWidth - kMargin), 30),
                  font, textBrush, kAlignLeft);
    port.drawText(shown->getText().toUTF8(), RectF(kMargin, 30, static_cast<float>(kWidth - kMargin), 52),
                  font, Brush(Color(180, 180, 190)), kAlignLeft);
    const RectF bar(barRect());
    port.fillRect(bar, Brush(Color(28, 28, 32)));
    const Rect filled = filledRect(*shown);
    // Stripes are 8 wide and start every 16, the last cut at the bar's end: over 0 to 100 the last
    // one starts at 96 and ends at 100.
    if (shown->isIndeterminate()) {
        // Stripes: the work goes on, its length unknown.
        for (std::int32_t x = filled.left; x < filled.right; x += 16)
            port.fillRect(RectF(static_cast<float>(x), static_cast<float>(filled.top),
                                static_cast<float>(std::min(x + 8, filled.right)),
                                static_cast<float>(filled.bottom)),
                          Brush(Color(70, 110, 180)));
    } else if (filled.width() > 0) {
        port.fillRect(RectF(filled), Brush(Color(70, 110, 180)));
    }
    port.drawRect(bar, Pen(Color(90, 90, 100)));
    if (shown->isCancelEnabled()) {
        const RectF box(cancelButtonRect());
        port.fillRect(box, Brush(Color(64, 64, 72)));
        port.drawRect(box, Pen(Color(130, 130, 140)));
        port.drawText("Cancel", box, font, textBrush, kAlignCenter);
    }
}

// ---- ProgressIndicator ----------------------------------------------------------------------------------

ProgressIndicator::~ProgressIndicator() { closeLayer(); }

tresult ProgressIndicator::queryInterface(const UID& iid, void** out) {
    // Both spellings name one face: callers written against either find the indicator.
    if (iid == kProgressFaceOtherIID) return Implements::queryInterface(IProgressIndicator::iid, out);
    return Implements::queryInterface(iid, out);
}

void ProgressIndicator::redraw() {
    if (showWhenDue()) layer->invalidate(Rect(0, 0, ProgressLayer::kWidth, ProgressLayer::kHeight));
}

bool ProgressIndicator::showWhenDue() {
    if (layer) return true;
    if (!layerDue) return false;
    // Held below a day: far beyond any wait, and the milliseconds stay a number.
    const double milliseconds = std::min(showDelay, 86400.0) * 1000.0;
    // With a delay of 0.5 a check at 300 milliseconds opens nothing and the first one from 500 on
    // does. A delay of 0 passes at once, within beginProgress.
    if (static_cast<double>(ZorvGetSystemTicks() - begunAt) < milliseconds) return false;
    // Cleared before the attempt, so one that fails, as with no window, is not repeated until
    // progress begins again.
    layerDue = false;
    openLayer();
    return layer != nullptr;
}

void ProgressIndicator::openLayer() {
    IGUI& gui = ZorvGetGUI();
    const std::int32_t windows = gui.countWindows();
    if (windows <= 0) return;
    IView* window = gui.getWindow(windows - 1);
    ObjectRef<IView> made = UserControl::make<ProgressLayer>(this);
    if (!made || !window) return;
    const Rect size = window->getSize();
    const Rect place = Rect::fromSize((size.width() - ProgressLayer::kWidth) / 2,
                                      (size.height() - ProgressLayer::kHeight) / 2, ProgressLayer::kWidth,
                                      ProgressLayer::kHeight);
    // layer is set only if the popup was shown; otherwise made drops its reference on return and
    // the indicator goes on without a layer.
    if (ZorvShowPopup(window, made.get(), place, kPopupModal)) layer = std::move(made);
}

void ProgressIndicator::closeLayer() {
    if (!layer) return;
    // The member is emptied before the close, so code reached from it finds no layer to close
    // again; the local holds the view until the call returns.
    ObjectRef<IView> closing = std::move(layer);
    ZorvClosePopup(closing.get(), 1);
}

void ProgressIndicator::setTitle(const String& text) {
    TZ_ASSERT_MAIN_THREAD();
    title = text;
    redraw();
}

void ProgressIndicator::setText(const String& value) {
    TZ_ASSERT_MAIN_THREAD();
    text = value;
    redraw();
}

void ProgressIndicator::setOptions(std::uint32_t value) {
    TZ_ASSERT_MAIN_THREAD();
    options = value;
    redraw();
}

void ProgressIndicator::setProgress(const ProgressValue& value) {
    TZ_ASSERT_MAIN_THREAD();
    progress = value;
    // clamp alone would let a NaN through, so a value that is not finite becomes 0; 1.7 becomes 1
    // and -0.2 becomes 0.
    progress.fraction = std::isfinite(value.fraction) ? std::clamp(value.fraction, 0.0, 1.0) : 0.0;
    redraw();
}

void ProgressIndicator::beginProgress() {
    TZ_ASSERT_MAIN_THREAD();
    shown = true;
    canceled = false;
    closeLayer(); // a second beginning shows it afresh in the newest window
    begunAt = ZorvGetSystemTicks();
    // Any old layer has to be closed by now: showWhenDue takes an open one as shown and would not
    // open another.
    layerDue = true;
    (void)showWhenDue();
}

void ProgressIndicator::endProgress() {
    TZ_ASSERT_MAIN_THREAD();
    shown = false;
    // Without this a later change of title or text could open the layer for work that is over.
    layerDue = false;
    closeLayer();
}

tresult ProgressIndicator::setValue(std::int32_t id, double value) {
    TZ_ASSERT_MAIN_THREAD();
    if (id != kShowDelay) return kNotImplemented;
    if (!std::isfinite(value) || value < 0.0) return kResultFailed;
    // Read afresh at each check, so a new delay also counts for progress already begun whose layer
    // is still due.
    showDelay = value;
    return kResultOk;
}

void ProgressIndicator::cancel() {
    if (!shown || !isCancelEnabled() || canceled) return;
    // Set before the signal, so a listener that calls cancel again is stopped by the test above;
    // beginProgress clears it for the next run.
    canceled = true;
    Message message{MutableCString("cancelButtonHit")};
    signal(message);
}

} // namespace tz
