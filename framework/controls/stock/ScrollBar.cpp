/*
 * Turns a scroll parameter's position and page size into a thumb on a track, and turns presses and
 * drags back into positions. Drawing, hit testing, paging and drag scaling share getThumb, so the
 * thumb on screen is the one the pointer meets. A press on the thumb opens a gesture that moves
 * feed until onEnd, while a press beside it makes a whole edit at once through pageTowards. A page
 * size of 1 means nothing to scroll: no thumb is drawn and a press edits nothing.
 */
#include "framework/controls/stock/ScrollBar.h"

#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS_ABSTRACT(ScrollBar, StockControl, "ScrollBar");

namespace {

class ScrollHandler : public StockHandler {
public:
    using StockHandler::StockHandler;

    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        auto* bar = static_cast<ScrollBar*>(getStockControl());
        if (!bar || bar->getPageSize() >= 1) return;
        double start = 0, end = 0;
        bar->getThumb(start, end);
        const double at = bar->along(first.position);
        // Both ends count as the thumb. Paging opens no gesture here for later moves to drag with.
        if (at < start || at > end) {
            bar->pageTowards(at);
            return;
        }
        gesture = bar->beginGesture();
        position = bar->getPosition();
    }
    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* bar = static_cast<ScrollBar*>(getStockControl());
        if (!bar || !bar->inGesture(gesture)) return gesture != 0 && bar;
        if ((moveFlags & kMoveMoved) == 0) return true;
        // Adds to the handler's own running position instead of rereading the parameter, so
        // rounding there cannot build up over a drag.
        position += bar->travel(bar->along(current.position) - bar->along(previous.position)) * fineScale();
        bar->setPosition(gesture, position);
        return true;
    }
    void onEnd(bool) override {
        TZ_ASSERT_MAIN_THREAD();
        if (StockControl* bar = getStockControl()) bar->endGesture(gesture);
    }

private:
    double position TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace

bool ScrollBar::accepts(IParameter& parameter) const {
    ObjectRef<IScrollParameter> scroll = adoptRef(tz::queryInterface<IScrollParameter>(&parameter));
    return scroll != nullptr;
}

double ScrollBar::getPageSize() const {
    if (!param) return 1;
    ObjectRef<IScrollParameter> scroll = adoptRef(tz::queryInterface<IScrollParameter>(param.get()));
    if (!scroll || !scroll->canScroll()) return 1;
    const double page = scroll->getPageSize();
    // The finite test comes first because clamp would let a NaN through.
    return std::isfinite(page) ? std::clamp(page, 0.0, 1.0) : 1;
}

double ScrollBar::length() const {
    const Rect bounds = getBounds();
    return std::max(1, isHorizontal() ? bounds.width() : bounds.height());
}

void ScrollBar::getThumb(double& start, double& end) const {
    const double total = length();
    // On a 200 point track a page of 0.25 gives a 50 point thumb, and position 0.5 puts it at 75
    // to 125. A page of 0.01 would give 2 points and is raised to kMinThumb; a track shorter than
    // that is all thumb.
    const double thumb = std::min(total, std::max(kMinThumb, getPageSize() * total));
    start = getPosition() * (total - thumb);
    end = start + thumb;
}

double ScrollBar::along(const Point& where) const { return isHorizontal() ? where.x : where.y; }

double ScrollBar::travel(double points) const {
    double start = 0, end = 0;
    getThumb(start, end);
    const double room = length() - (end - start);
    // Inverse of getThumb's scaling: with 150 points of room, 15 points are 0.1. A thumb that
    // fills the track leaves no room to divide by.
    return room > 0 ? points / room : 0;
}

void ScrollBar::pageTowards(double at) {
    double start = 0, end = 0;
    getThumb(start, end);
    // The page size is the share of the whole content that shows, while the position runs over what
    // does not show: one page of content is page / (1 - page) of the position's range.
    const double page = getPageSize();
    if (page >= 1) return;
    // A page of 0.25 steps by 1/3, which moves a 50 point thumb on a 200 point track by its own
    // length.
    const double step = page / (1 - page);
    const std::uint32_t gesture = beginGesture();
    if (!gesture) return;
    setPosition(gesture, getPosition() + (at < start ? -step : step));
    endGesture(gesture);
}

UserControl::MouseHandler* ScrollBar::makeHandler(bool touch) { return new ScrollHandler(this, touch); }

void ScrollBar::drawControl(IGraphicsPort& port, const Rect& bounds) {
    port.fillRect(RectF(bounds), Brush(styleColor("backcolor", Color(36, 36, 40))));
    if (getPageSize() >= 1) return;
    double start = 0, end = 0;
    getThumb(start, end);
    const Brush thumb(styleColor("forecolor", Color(150, 150, 158)));
    const float a = static_cast<float>(start), b = static_cast<float>(end);
    if (isHorizontal())
        port.fillRoundRect(RectF(a, 1, b, static_cast<float>(bounds.height() - 1)), 3, 3, thumb);
    else
        port.fillRoundRect(RectF(1, a, static_cast<float>(bounds.width() - 1), b), 3, 3, thumb);
}

} // namespace tz
