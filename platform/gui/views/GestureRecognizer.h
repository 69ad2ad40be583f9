// GestureRecognizer: the GUI's part that turns the touches of one window into gestures and picks the view
// that gets them (Gestures.h). Internal to the views library.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/NativeView.h"
#include "platform/system/threads/MainThread.h"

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
    void touch(NativeView& root, NativeView* target, const TouchEvent& event) TZ_REQUIRES(theMainThread);
    /** The run loop's clock moved on: a touch held long enough becomes a long press. */
    void poll(std::int64_t now) TZ_REQUIRES(theMainThread);
    /** The tick at which poll has something to do. */
    std::int64_t nextDue() const TZ_REQUIRES(theMainThread);
    /** Ends the recognition under way (a gesture begun is cancelled) when it concerns a view in within's
        tree (any for null). */
    void cancel(NativeView* within) TZ_REQUIRES(theMainThread);

    /** Whether a kind with flags registered by a view takes a recognised gesture (swipes by direction). */
    static bool takes(std::uint32_t registered, std::uint32_t kind, bool vertical);
    /** The view to get a gesture: the highest priority among target and its parents, the innermost of
        equal ones; null when none registered the kind. */
    static NativeView* winnerFor(NativeView* target, std::uint32_t kind, bool vertical)
        TZ_REQUIRES(theMainThread);

private:
    struct Finger {
        std::int32_t id = 0;
        Point start;
        Point last;
        std::int64_t startTick = 0;
    };

    bool begin(std::uint32_t kind, bool vertical, Point windowAt, float amount, std::int64_t tick)
        TZ_REQUIRES(theMainThread);
    void send(std::uint32_t phase, Point windowAt, float amount, std::int64_t tick)
        TZ_REQUIRES(theMainThread);
    void finish(std::uint32_t phase, std::int64_t tick) TZ_REQUIRES(theMainThread);
    void twoFingers(std::int64_t tick) TZ_REQUIRES(theMainThread);
    Finger* find(std::int32_t id) TZ_REQUIRES(theMainThread);
    void clear() TZ_REQUIRES(theMainThread);

    TouchesTaken taken;
    ObjectRef<NativeView> root TZ_GUARDED_BY(theMainThread);   // the window of the touches under way
    ObjectRef<NativeView> target TZ_GUARDED_BY(theMainThread); // the view under the first touch
    std::vector<Finger> fingers TZ_GUARDED_BY(theMainThread);
    std::vector<std::int32_t>
        fingerIds TZ_GUARDED_BY(theMainThread);      // every touch of the sequence, lifted or not
    bool over TZ_GUARDED_BY(theMainThread) = false;  // nothing more is recognised until every touch lifts
    bool moved TZ_GUARDED_BY(theMainThread) = false; // a touch left the slop: no tap or long press any more
    bool longPressChecked TZ_GUARDED_BY(theMainThread) = false;
    std::uint32_t active TZ_GUARDED_BY(theMainThread) = 0; // the kind under way
    bool activeVertical TZ_GUARDED_BY(theMainThread) = false;
    ObjectRef<NativeView> winner TZ_GUARDED_BY(theMainThread);
    Point lastAt TZ_GUARDED_BY(theMainThread);
    float lastAmount TZ_GUARDED_BY(theMainThread) = 0;
    double pairDistance TZ_GUARDED_BY(theMainThread) =
        0; // the two touches' distance and angle when the second began
    double pairAngle TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
