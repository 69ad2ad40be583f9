/*
 * Ties the scroll position of an enclosing scroll view to a time position, and draws a strip of
 * content that can be dragged under the middle of the visible area. updateLayout sizes the strip,
 * updateScrollPosition moves the scroll view to the current time, and setPositionPixel goes the
 * other way, from pixels to time. Because either direction could set off the other, the flags
 * following, scrolling and lastMoveByProgram record who started a move, and notify checks them
 * before it acts. Attaching finds the scroll view and registers with it, and leaveScrollView
 * undoes that.
 */
#include "music/views/overview/TimeLineOverviewBase.h"

#include "foundation/objects/messages/Message.h"
#include "music/views/snap/TimeSnapper.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/Theme.h"
#include "platform/uibase/Image.h"

#include <algorithm>
#include <cmath>

namespace tz {

DEFINE_CLASS_ABSTRACT(TimeLineOverviewBase, UserControl, "TimeLineOverviewBase");
CLASS_INITIALIZER(TimeLineOverviewBase) =
    ClassDescription::Initializer(TimeLineOverviewBase::typeInfo).done();

namespace {

/** alpha × opacity, clamped to 0..255 and truncated. */
Color scaledAlpha(Color color, float opacity) {
    // An alpha of 255 at opacity 0.5 gives 127.5, stored as 127. Converting a float outside the
    // range of the 8-bit type would be undefined, so the clamp has to come first.
    const float alpha = std::clamp(color.alpha * opacity, 0.0f, 255.0f);
    return color.withAlpha(static_cast<std::uint8_t>(alpha));
}

} // namespace

TimeLineOverviewBase::TimeLineOverviewBase(const Rect& size) : Implements(size) {}

TimeLineOverviewBase::~TimeLineOverviewBase() {
    // The scroll view has been given pointers to this object, so it must drop them before the
    // object is gone. Nothing happens if that was already done on removal.
    leaveScrollView();
    cancelSignals();
}

void TimeLineOverviewBase::setZoom(double timePerPixel) {
    if (TimeLine* line = getTimeLine()) line->setZoom(timePerPixel);
}

void TimeLineOverviewBase::beginScroll() {
    scrolling = true;
    settling = true;
}

void TimeLineOverviewBase::endScroll() {
    scrolling = false;
    // Snapping also gets past the check for an unchanged pixel, so the final position is set even
    // if the last update already reached it. During this call scrolling is already false while
    // settling is still true.
    setPositionPixel(Point(positionPixel, 0), true);
    settling = false;
}

void TimeLineOverviewBase::drawLoop(IGraphicsPort&, const Rect&, const Rect&) {}
void TimeLineOverviewBase::drawContent(IGraphicsPort&, const Rect&, const Rect&) {}
// Leaves both rectangles as the caller made them. In draw they start empty, so the loop is skipped
// while drawContent is still called.
void TimeLineOverviewBase::getDrawRects(Rect&, Rect&) {}

void TimeLineOverviewBase::readStyle() {
    const IVisualStyle* style = getVisualStyle();
    if (!style) return;
    backgroundColor = style->getColor("backcolor", Color(0, 0, 0, 0));
    outsideColor = style->getColor("backcolor.out", Color(0, 0, 0, 255));
    loopActiveColor = style->getColor("loopActive", Color(0, 0, 255, 255));
    loopOffColor = style->getColor("loopOff", Color(211, 211, 211, 255));
    markerColor = style->getColor("marker", Color(0, 255, 0, 255));
    const float opacity = style->getMetric("opacity", 1.0f);
    // The colours were just read afresh from the style, so calling this again does not fade them
    // twice. The two background colours are not scaled.
    if (opacity < 1) {
        loopActiveColor = scaledAlpha(loopActiveColor, opacity);
        loopOffColor = scaledAlpha(loopOffColor, opacity);
        markerColor = scaledAlpha(markerColor, opacity);
    }
    startMarker.assign(style->getImage("startMarker"));
    endMarker.assign(style->getImage("endMarker"));
    background.assign(style->getImage("background"));
}

void TimeLineOverviewBase::onAttached(IUnknown* parent) {
    UserControl::onAttached(parent);
    readStyle();
    // The search below runs while scrollView is null, so one left from an earlier parent has to go
    // first. The nearest ancestor that is a scroll view wins.
    leaveScrollView();
    for (IView* view = getView() ? getView()->getParent() : nullptr; view && !scrollView;
         view = view->getParent())
        scrollView = adoptRef(tz::queryInterface<IScrollView>(view));
    if (IScrollView* scroll = scrollView.get()) {
        // Two separate registrations: messages arrive in notify, position changes in
        // scrollPositionChanged.
        tz::addObserver(scroll, static_cast<IObserver*>(this));
        if (auto source = adoptRef(tz::queryInterface<IScrollPositionSource>(scroll)))
            source->addPositionListener(this);
        const std::int32_t width = scroll->getVisibleArea().width();
        // A visible width of 512 gives 2. The check keeps a view without width from dividing by
        // zero.
        if (width > 0) widthFactor = 1024.0 / width;
    }
    // The size has to be set before scrolling, since the scroll range depends on it.
    updateLayout();
    updateScrollPosition();
    (new Message("updateAll"))->post(this, -1);
    // No host object is asked here: the GUI of this system has none for these views.
}

void TimeLineOverviewBase::onRemoved(IUnknown* parent) {
    leaveScrollView();
    UserControl::onRemoved(parent);
}

void TimeLineOverviewBase::leaveScrollView() {
    IScrollView* scroll = scrollView.get();
    if (!scroll) return;
    tz::removeObserver(scroll, static_cast<IObserver*>(this));
    if (auto source = adoptRef(tz::queryInterface<IScrollPositionSource>(scroll)))
        source->removePositionListener(this);
    scrollView = nullptr;
}

void TimeLineOverviewBase::onStyleChanged(const ViewEvent& event) {
    UserControl::onStyleChanged(event);
    readStyle();
}

void TimeLineOverviewBase::updateLayout() {
    TimeLine* line = getTimeLine();
    IView* view = getView();
    if (!line || !view) return;
    const std::int32_t w = line->timeToPixel(MediaTime(line->getContext(), kMediaTimeSeconds, getEndTime()));
    const Rect size = view->getSize();
    contentRect = Rect(0, size.top, w, size.bottom);
    std::int64_t width = w;
    if (IScrollView* scroll = scrollView.get()) {
        const std::int32_t s = scroll->getVisibleArea().width();
        // Half the visible width is left free on each side, so that both the start and the end can
        // reach the middle. With 1000 pixels of content and 400 visible, the content runs from 200
        // to 1200 in a view 1400 wide.
        contentRect.left += s / 2;
        contentRect.right += s / 2;
        width += s;
    }
    // The sum is kept in 64 bits and limited so that left plus width still fits a 32-bit
    // coordinate.
    width = std::clamp<std::int64_t>(width, 0, 2147483647 - std::max(0, size.left));
    view->setSize(Rect(size.left, size.top, size.left + static_cast<std::int32_t>(width), size.bottom), 0);
}

void TimeLineOverviewBase::updateScrollPosition() {
    TimeLine* line = getTimeLine();
    IScrollView* scroll = scrollView.get();
    if (!line || !scroll) return;
    MediaTime position(line->getContext(), kMediaTimeSeconds, 0);
    getPosition(position);
    // Scroll positions run opposite to time: pixel 300 means scrolling to -300. INT32_MIN has no
    // positive counterpart in 32 bits, so it is replaced by INT32_MAX.
    const std::int32_t x = line->timeToPixel(position);
    // Set before the call, so that scroll messages sent from within it are taken as this object's
    // own. Afterwards it stays true only while the scroll view is still moving, and onScrollEnd
    // clears it.
    following = true;
    // No least duration, at most 1000 points a second.
    scroll->scrollTo(Point(x == INT32_MIN ? INT32_MAX : -x, 0), 0, 1000);
    following = scroll->isScrolling();
}

void TimeLineOverviewBase::setPositionPixel(const Point& offset, bool snap) {
    if (offset.x == positionPixel && !snap) return;
    TimeLine* line = getTimeLine();
    if (!line) return;
    // With a scroll offset of 0, an x of -200 and 0.01 seconds a pixel this is 2 seconds.
    // Positions before the start become 0 and are not snapped.
    const double seconds = (line->getScrollOffset() - offset.x) * line->getTimePerPixel();
    MediaTime time(line->getContext(), kMediaTimeSeconds, seconds < 0 ? 0 : seconds);
    if (seconds >= 0 && snap)
        if (TimeSnapper* snapper = getSnapper())
            snapper->snapTime(time, *line, TimeSnapper::kNearest, TimeSnapper::kForceSnap);
    setPosition(time);
    positionPixel = offset.x;
}

void TimeLineOverviewBase::notify(ISubject* subject, IMessage& message) {
    const MutableCString& id = message.getID();
    if (id == MessageID::kChanged) {
        if (scrollView) (new Message("updateAll"))->post(this, -1);
    } else if (id == "sizeChanged") {
        updateLayout();
        updateScrollPosition();
    } else if (id == "updateAll") {
        updateLayout();
        updateScrollPosition();
        if (IView* view = getView()) view->invalidate(view->getSize());
    } else if (id == "onScrollUpdate") {
        // Moves made by the program must not be written back as a new time, or the position would
        // feed on itself.
        if (following || lastMoveByProgram || !scrollView) return;
        // The message carries no position here: the scroll view's is the one it reports.
        const Point at = message.getArgCount() >= 2
                             ? Point(message.getArg(0).asInt(), message.getArg(1).asInt())
                             : scrollView->getScrollPosition();
        // No snapping while the scroll is under way; endScroll does that once.
        setPositionPixel(at, false);
    } else if (id == "onScrollBegin") {
        if (!following && !scrolling) beginScroll();
    } else if (id == "onScrollEnd") {
        // The end of this object's own scroll is used up here, so endScroll does not snap and set
        // a position that nobody dragged.
        if (following) {
            following = false;
            return;
        }
        if (scrolling) endScroll();
    } else {
        UserControl::notify(subject, message);
    }
}

void TimeLineOverviewBase::scrollPositionChanged(IView*, bool byProgram) {
    // Kept for the next onScrollUpdate, which does not say who moved the view.
    lastMoveByProgram = byProgram;
    if (byProgram || !scrollView) return;
    following = false; // the user took over
    positionPixel = scrollView->getScrollPosition().x;
}

bool TimeLineOverviewBase::onMouseWheel(WheelEvent& event) {
    if (UserControl::onMouseWheel(event)) return true;
    constexpr std::uint32_t kZoomFlag = 0x4;
    // Without a modifier key or the zoom flag the event is left unhandled, so the wheel can still
    // serve another purpose.
    if (!(event.keys & kModifierMask) && !(event.flags & kZoomFlag)) return false;
    TimeLine* line = getTimeLine();
    if (!line) return false;
    // Up and left zoom in.
    const bool forward = event.direction == WheelEvent::kUp || event.direction == WheelEvent::kLeft;
    double v = std::fabs(event.delta) * (forward ? 1 : -1);
    if (event.flags & WheelEvent::kContinuous) v *= 0.025;
    // Equal turns in opposite directions give reciprocal factors: v = 1 gives 0.5 and v = -1 gives
    // 2.
    const double f = v > 0 ? 1 / (v + 1) : 1 - v;
    const double t = line->getTimePerPixel();
    // Blending with the current value softens the step. One notch in leaves 0.3 + 0.7 × 0.5 = 0.65
    // of the time per pixel; one notch out gives 0.3 + 0.7 × 2 = 1.7 times as much.
    setZoom(t * static_cast<double>(0.3f) + f * t * static_cast<double>(0.7f));
    return true;
}

bool TimeLineOverviewBase::onMouseDown(MouseEvent& event) {
    // A double click goes back to the default zoom and does not reach the base class.
    if (event.clickCount >= 2) {
        setZoom(defaultZoom);
        return true;
    }
    return UserControl::onMouseDown(event);
}

void TimeLineOverviewBase::draw(const ViewEvent& event) {
    if (!event.port) return;
    IGraphicsPort& port = *event.port;
    const Rect& area = event.rect;
    if (background) {
        port.drawImage(background.get(),
                       RectF(0, 0, static_cast<float>(background->getWidth()),
                             static_cast<float>(background->getHeight())),
                       RectF(area), 0);
    } else {
        port.fillRect(RectF(area), Brush(outsideColor));
    }
    port.saveState();
    port.addTransform(Transform::translation(static_cast<float>(contentRect.left), 0));
    // The area to redraw, in content coordinates and cut to the content. With the content at 200
    // and an area from 0 to 400 it runs from 0 to 200. It can come out reversed when the area
    // misses the content, hence the check before filling.
    const Rect strip(std::max(area.left - contentRect.left, 0), area.top,
                     std::min(area.right - contentRect.left, contentRect.width()), area.bottom);
    if (backgroundColor.toWord() != 0 && strip.right > strip.left)
        port.fillRect(RectF(strip), Brush(backgroundColor));
    Rect loop, content;
    getDrawRects(loop, content);
    drawContent(port, content, strip);
    // The loop is drawn after the content and so lies on top of it.
    if (loop.right > loop.left && loop.bottom > loop.top) drawLoop(port, loop, strip);
    port.restoreState();
}

} // namespace tz
