// Gesture recognition from touches (tap, long press, swipe, zoom, rotate) and the choice of the view that
// gets each gesture.
#include "platform/gui/views/Gestures.h"

#include "platform/gui/views/GestureRecognizer.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tz {
namespace {

// Turns the touches on one window into at most one running gesture at a time and sends its events
// to a single view. touch() tracks the fingers and decides what they mean, begin() picks the
// receiver through winnerFor() and takes(), send() delivers each phase and finish() the last one.
// poll() begins a long press from the clock alone, once the time from nextDue() has come. The
// state lasts from the first finger down to the last one up: active is the running kind, moved
// rules out tap and long press, and over ends recognition until all fingers are lifted.
constexpr std::uint32_t kDirections = kGestureHorizontal | kGestureVertical;

bool isKnownKind(std::uint32_t kind) {
    switch (kind) {
    case GestureEvent::kTap:
    case GestureEvent::kDoubleTap:
    case GestureEvent::kLongPress:
    case GestureEvent::kSwipe:
    case GestureEvent::kZoom:
    case GestureEvent::kRotate:
    case GestureEvent::kPan:
        return true;
    default:
        return false;
    }
}

double distance(Point a, Point b) { return std::hypot(double(b.x - a.x), double(b.y - a.y)); }

/** Degrees, clockwise on screen. */
double angleOf(Point a, Point b) {
    // Screen y grows downwards, so positive angles turn clockwise: from (0, 0) to (0, 10) gives
    // 90. The result lies above -180 and up to 180.
    return std::atan2(double(b.y - a.y), double(b.x - a.x)) * 180 / std::numbers::pi;
}

Point midpoint(Point a, Point b) { return Point((a.x + b.x) / 2, (a.y + b.y) / 2); }

} // namespace

bool ZorvAddGesture(IView* view, std::uint32_t kind, std::int32_t priority) {
    TZ_ASSERT_MAIN_THREAD();
    NativeView* native = NativeView::from(view);
    const std::uint32_t base = kind & GestureEvent::kKindMask;
    if (!native || (kind & ~(GestureEvent::kKindMask | kDirections)) != 0) return false;
    // Without a kind at least one direction flag must be there: kGestureVertical alone passes, 0
    // does not. With a kind, that kind must be a known one.
    if (base == 0 ? (kind & kDirections) == 0 : !isKnownKind(base)) return false;
    auto& requests = native->gestureRequests();
    // The whole value is compared, direction flags included, so a horizontal and a vertical swipe
    // are two registrations, each with its own priority.
    for (GestureRequest& request : requests)
        if (request.kind == kind) {
            request.priority = priority;
            return true;
        }
    // Tested after the search, so a view that is already full can still change the priorities it
    // has.
    if (static_cast<std::int32_t>(requests.size()) >= GestureTuning::kMaxRegistrations) return false;
    requests.push_back(GestureRequest{kind, priority});
    return true;
}

void ZorvRemoveGestures(IView* view) {
    TZ_ASSERT_MAIN_THREAD();
    // A gesture that is already running goes on, because its winner was chosen when it began.
    if (NativeView* native = NativeView::from(view)) native->gestureRequests().clear();
}

std::uint32_t ZorvGestureKindOf(std::int32_t number) {
    // The position in the table is the gesture's number, so entries must not be reordered, and the
    // bound 6 below must follow the table's length.
    static constexpr std::uint32_t kinds[] = {GestureEvent::kSwipe,  GestureEvent::kZoom,
                                              GestureEvent::kRotate, GestureEvent::kLongPress,
                                              GestureEvent::kTap,    GestureEvent::kDoubleTap};
    return number >= 0 && number < 6 ? kinds[number] : 0;
}

bool GestureRecognizer::takes(std::uint32_t registered, std::uint32_t kind, bool vertical) {
    std::uint32_t base = registered & GestureEvent::kKindMask;
    const std::uint32_t directions = registered & kDirections;
    if (base == 0) base = GestureEvent::kSwipe; // a direction alone is a swipe in that direction
    if (base != kind) return false;
    // Directions only narrow a swipe. Any other kind matches whatever direction flags were
    // registered with it.
    if (kind != GestureEvent::kSwipe || directions == 0 || directions == kDirections) return true;
    return vertical ? directions == kGestureVertical : directions == kGestureHorizontal;
}

// Climbs from the touched view to the root. Only a strictly higher priority replaces the best so
// far, so with 5 on a child and 5 on its parent the child wins, and with 6 the parent does. The
// test for no best yet lets negative priorities win too.
NativeView* GestureRecognizer::winnerFor(NativeView* target, std::uint32_t kind, bool vertical) {
    NativeView* best = nullptr;
    std::int32_t bestPriority = 0;
    for (NativeView* view = target; view; view = view->parentView())
        for (const GestureRequest& request : view->gestureRequests())
            if (takes(request.kind, kind, vertical) && (!best || request.priority > bestPriority)) {
                best = view;
                bestPriority = request.priority;
            }
    return best;
}

// The pointer goes into the vector, so it holds only until a finger is added or erased.
GestureRecognizer::Finger* GestureRecognizer::find(std::int32_t id) {
    auto found = std::find_if(fingers.begin(), fingers.end(), [id](const Finger& f) { return f.id == id; });
    return found == fingers.end() ? nullptr : &*found;
}

void GestureRecognizer::clear() {
    root.reset();
    target.reset();
    winner.reset();
    fingers.clear();
    fingerIds.clear();
    over = moved = longPressChecked = false;
    active = 0;
}

void GestureRecognizer::touch(NativeView& window, NativeView* under, const TouchEvent& event) {
    const TouchInfo* info = event.touches ? event.touches->find(event.touchId) : nullptr;
    const std::int64_t tick = ZorvGetSystemTicks();
    if (event.type == TouchEvent::kBegin) {
        if (!info) return;
        if (fingers.empty()) {
            clear();
            root.assign(&window);
            target.assign(under);
            bool any = false;
            for (NativeView* view = under; view && !any; view = view->parentView())
                any = !view->gestureRequests().empty();
            over = !any; // nobody takes gestures here: nothing to recognise
        }
        // The first finger fixes the window. Touches on another window and an id that is already
        // down are ignored.
        if (root.get() != &window || find(event.touchId)) return;
        fingers.push_back(Finger{event.touchId, info->windowPosition, info->windowPosition, tick});
        // Ids stay here after their finger lifts, unlike the entries in fingers. A size of 1
        // therefore means that only one finger has been down in the whole sequence.
        fingerIds.push_back(event.touchId);
        if (fingers.size() == 2 && active == 0) {
            moved = true; // two touches are no tap and no long press
            pairDistance = distance(fingers[0].last, fingers[1].last);
            pairAngle = angleOf(fingers[0].last, fingers[1].last);
        }
        return;
    }
    Finger* finger = find(event.touchId);
    if (!finger || root.get() != &window) return;
    // Every touch of the collection where it is now (a move event is about one touch only).
    if (event.touches)
        for (Finger& f : fingers)
            if (const TouchInfo* now = event.touches->find(f.id)) f.last = now->windowPosition;

    if (event.type == TouchEvent::kMove) {
        // Fingers are still tracked while over is set, because the state is cleared only when the
        // last one is lifted.
        if (over) return;
        if (active == GestureEvent::kSwipe && finger == &fingers.front()) {
            const Point delta(finger->last.x - finger->start.x, finger->last.y - finger->start.y);
            // The amount is the whole travel since the finger came down, along the axis chosen at
            // the start. From (100, 100) to (160, 120) a horizontal swipe reports 60.
            send(GestureEvent::kChange, finger->last, float(activeVertical ? delta.y : delta.x), tick);
        } else if (active == GestureEvent::kZoom || active == GestureEvent::kRotate ||
                   (active == 0 && fingers.size() >= 2)) {
            if (fingers.size() >= 2) twoFingers(tick);
        } else if (active == 0 && fingers.size() == 1 && fingerIds.size() == 1 &&
                   distance(finger->start, finger->last) > GestureTuning::kSlop) {
            moved = true;
            const Point delta(finger->last.x - finger->start.x, finger->last.y - finger->start.y);
            // Equal travel counts as horizontal. Moved by (6, 8) the distance is exactly 10 and
            // nothing begins; at (6, 9) it is about 10.8 and a vertical swipe does.
            const bool vertical = std::abs(delta.y) > std::abs(delta.x);
            if (!begin(GestureEvent::kSwipe, vertical, finger->last, float(vertical ? delta.y : delta.x),
                       tick))
                over = true; // nobody takes it: the touch stays with its own handler
        }
        return;
    }
    if (event.type != TouchEvent::kEnd && event.type != TouchEvent::kCancel) return;

    // A copy, since the erase below invalidates what finger points to.
    const Finger ended = *finger;
    fingers.erase(fingers.begin() + (finger - fingers.data()));
    // Lifting any finger ends the gesture. The fingers left over start nothing new, as over stays
    // set until all are up.
    if (active != 0) {
        finish(event.type == TouchEvent::kCancel ? GestureEvent::kCancel : GestureEvent::kEnd, tick);
        over = true;
    } else if (!over && !moved && event.type == TouchEvent::kEnd && fingerIds.size() == 1) {
        // A touch from 1000 to 1500 is held, one to 1499 is a tap. If poll() has not run in
        // between, the long press begins and ends here; if it has and no view took it, the release
        // is not a tap either.
        const bool held = tick - ended.startTick >= GestureTuning::kLongPressDelay;
        if (held && !longPressChecked) {
            longPressChecked = true;
            if (begin(GestureEvent::kLongPress, false, ended.last, 0, tick)) finish(GestureEvent::kEnd, tick);
        } else if (!held) {
            if (NativeView* tapped = winnerFor(target.get(), GestureEvent::kTap, false)) {
                ObjectRef<NativeView> keep(tapped);
                GestureEvent tap;
                tap.code = GestureEvent::kTap | GestureEvent::kEnd;
                tap.time = double(tick) / 1000;
                tap.position = tapped->windowToView(ended.last);
                tapped->dispatch(tap);
            }
        }
    }
    if (fingers.empty()) clear();
}

// Needs two fingers. Both measures compare with the pair as it was when the second finger came
// down, not with the last move.
void GestureRecognizer::twoFingers(std::int64_t tick) {
    const Point a = fingers[0].last;
    const Point b = fingers[1].last;
    // Two fingers that came down on the same point give nothing to divide by, so they neither zoom
    // nor rotate.
    if (pairDistance <= 0) return;
    const double ratio = distance(a, b) / pairDistance;
    double turn = angleOf(a, b) - pairAngle;
    // Takes the short way round: from 170 to -170 the difference is -340, which becomes a turn of
    // 20.
    while (turn > 180)
        turn -= 360;
    while (turn <= -180)
        turn += 360;
    if (active == GestureEvent::kZoom) {
        send(GestureEvent::kChange, midpoint(a, b), float(ratio), tick);
    } else if (active == GestureEvent::kRotate) {
        send(GestureEvent::kChange, midpoint(a, b), float(turn), tick);
    } else if (active == 0) {
        // A distance going from 100 to 112 gives 1.12 and begins a zoom. If no view takes the
        // zoom, the turn is still tried, and later moves try both again.
        if (std::abs(ratio - 1) >= GestureTuning::kZoomThreshold &&
            begin(GestureEvent::kZoom, false, midpoint(a, b), float(ratio), tick))
            return;
        if (std::abs(turn) >= GestureTuning::kRotateThreshold)
            begin(GestureEvent::kRotate, false, midpoint(a, b), float(turn), tick);
    }
}

bool GestureRecognizer::begin(std::uint32_t kind, bool vertical, Point windowAt, float amount,
                              std::int64_t tick) {
    NativeView* chosen = winnerFor(target.get(), kind, vertical);
    if (!chosen) return false;
    // The winner and the kind must be set before send(), which does nothing without them.
    winner.assign(chosen);
    active = kind;
    activeVertical = vertical;
    moved = true;
    // The touches now belong to the gesture; handlers of other views let them go.
    if (taken) taken(chosen, fingerIds);
    send(GestureEvent::kBegin, windowAt, amount, tick);
    return true;
}

void GestureRecognizer::send(std::uint32_t phase, Point windowAt, float amount, std::int64_t tick) {
    if (!winner || active == 0) return;
    // A reference of its own, because the handler may cancel the gesture and so reset winner.
    ObjectRef<NativeView> keep = winner;
    lastAt = windowAt;
    lastAmount = amount;
    GestureEvent event;
    event.code = active | phase;
    event.time = double(tick) / 1000;
    event.position = keep->windowToView(windowAt);
    event.amount = amount;
    keep->dispatch(event);
}

void GestureRecognizer::finish(std::uint32_t phase, std::int64_t tick) {
    // Repeats the last position and amount, so the receiver gets the final values again with the
    // closing phase.
    send(phase, lastAt, lastAmount, tick);
    active = 0;
    winner.reset();
}

void GestureRecognizer::poll(std::int64_t now) {
    if (now < nextDue()) return;
    // Set before the attempt, so it is made once per sequence. If no view takes the long press,
    // moved stays false and the finger can still begin a swipe.
    longPressChecked = true;
    const Finger finger = fingers.front();
    begin(GestureEvent::kLongPress, false, finger.last, 0, now);
}

std::int64_t GestureRecognizer::nextDue() const {
    if (over || moved || longPressChecked || active != 0 || fingers.size() != 1 || fingerIds.size() != 1)
        return kNeverDue;
    // A finger down at 2000 is due at 2500.
    return fingers.front().startTick + GestureTuning::kLongPressDelay;
}

void GestureRecognizer::cancel(NativeView* within) {
    if (!root) return;
    // A null view cancels whatever is running. Otherwise the gesture is concerned when the window,
    // the touched view or the winner is the given view or lies inside it.
    const bool concerned = !within || within->contains(root.get()) ||
                           (target && within->contains(target.get())) ||
                           (winner && within->contains(winner.get()));
    if (!concerned) return;
    // Before clear(), which drops the winner that the cancel event goes to.
    if (active != 0) finish(GestureEvent::kCancel, ZorvGetSystemTicks());
    clear();
}

} // namespace tz
