// GestureRecognizer: the GUI's part that turns the touches of one window into gestures and picks the view
// that gets them (Gestures.h). Internal to the views library.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/NativeView.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace tz {

class GestureRecognizer {
public:
    static constexpr std::int64_t kNeverDue = INT64_MAX;

    /** Called when a gesture begins: the touches' own handlers end unless they belong to the winner. */
    using TouchesTaken = std::function<void(NativeView* winner, const std::vector<std::int32_t>& touchIds)>;

    explicit GestureRecognizer(TouchesTaken taken) : taken(std::move(taken)) {}

    /** A touch event in root's window; target is the view under a touch that begins. */
    void touch(NativeView& root, NativeView* target, const TouchEvent& event);
    /** The run loop's clock moved on: a touch held long enough becomes a long press. */
    void poll(std::int64_t now);
    /** The tick at which poll has something to do. */
    std::int64_t nextDue() const;
    /** Ends the recognition under way (a gesture begun is cancelled) when it concerns a view in within's
        tree (any for null). */
    void cancel(NativeView* within);

    /** Whether a kind with flags registered by a view takes a recognised gesture (swipes by direction). */
    static bool takes(std::uint32_t registered, std::uint32_t kind, bool vertical);
    /** The view to get a gesture: the highest priority among target and its parents, the innermost of
        equal ones; null when none registered the kind. */
    static NativeView* winnerFor(NativeView* target, std::uint32_t kind, bool vertical);

private:
    struct Finger {
        std::int32_t id = 0;
        Point start;
        Point last;
        std::int64_t startTick = 0;
    };

    bool begin(std::uint32_t kind, bool vertical, Point windowAt, float amount, std::int64_t tick);
    void send(std::uint32_t phase, Point windowAt, float amount, std::int64_t tick);
    void finish(std::uint32_t phase, std::int64_t tick);
    void twoFingers(std::int64_t tick);
    Finger* find(std::int32_t id);
    void clear();

    TouchesTaken taken;
    ObjectRef<NativeView> root;   // the window of the touches under way
    ObjectRef<NativeView> target; // the view under the first touch
    std::vector<Finger> fingers;
    std::vector<std::int32_t> fingerIds; // every touch of the sequence, lifted or not
    bool over = false;                   // nothing more is recognised until every touch lifts
    bool moved = false;                  // a touch left the slop: no tap or long press any more
    bool longPressChecked = false;
    std::uint32_t active = 0; // the kind under way
    bool activeVertical = false;
    ObjectRef<NativeView> winner;
    Point lastAt;
    float lastAmount = 0;
    double pairDistance = 0; // the two touches' distance and angle when the second began
    double pairAngle = 0;
};

} // namespace tz
