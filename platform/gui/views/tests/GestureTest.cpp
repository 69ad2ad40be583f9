/*
 * Feeds touches to the gesture recognition and checks which of two nested views hears which
 * gesture, in what phase, where and with what amount. A test registers gestures on the views,
 * injects touches through the fixture's back end and runs passes; the views' controllers turn what
 * they hear into text lines in one shared list, which is then compared. Time comes from a fake
 * clock that the tests advance by hand, so a long press needs no waiting. Positions are in the
 * receiving view's own coordinates, so one touch reads differently for inner and outer.
 */
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/Gestures.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// Puts kind, phase, position and amount into one line that tests can compare as text: a tap ending
// at (52, 51) reads "tap end 52,51 0.00". A kind outside the switch reads "?".
std::string gestureText(const GestureEvent& event) {
    const char* kind = "?";
    switch (event.kind()) {
    case GestureEvent::kTap:
        kind = "tap";
        break;
    case GestureEvent::kLongPress:
        kind = "longpress";
        break;
    case GestureEvent::kSwipe:
        kind = "swipe";
        break;
    case GestureEvent::kZoom:
        kind = "zoom";
        break;
    case GestureEvent::kRotate:
        kind = "rotate";
        break;
    default:
        break;
    }
    // Indexed by phase(), so the order of the words has to follow the phase values: kEnd is 4 and
    // reads "end".
    static const char* const phases[] = {"?", "possible", "begin", "change", "end", "cancel", "?", "?"};
    char amount[32];
    // Rounding to two decimals lets computed ratios, distances and angles be compared as text.
    std::snprintf(amount, sizeof amount, "%.2f", double(event.amount));
    return std::string(kind) + " " + phases[event.phase()] + " " + std::to_string(event.position.x) + "," +
           std::to_string(event.position.y) + " " + amount;
}

// A window 300 x 300; outer at (0, 0) 200 x 200 in it; inner at (50, 50) 100 x 100 in outer. The window
// point (100, 100) is (50, 50) in inner.
class GestureTest : public GUITest {
public:
    void SetUp() override {
        GUITest::SetUp();
        window = makeWindow(Rect(0, 0, 300, 300));
        id = idOf(window);
        outer = makeView(kUserControlViewClass, Rect(0, 0, 200, 200));
        // Rect takes two corners and not a size: (50, 50, 150, 150) is 100 x 100, in the
        // coordinates of outer.
        inner = makeView(kUserControlViewClass, Rect(50, 50, 150, 150));
        window->addChild(outer);
        outer->addChild(inner);
        co = watch(outer, "outer");
        ci = watch(inner, "inner");
        // Runs off what opening the window and adding the views cause, so that the log starts
        // empty for the test itself.
        gui.runPass();
        log.clear();
    }

    // Gives the view a controller that notes each gesture under the view's name and takes it. For
    // other events the empty optional means that the lambda has no answer of its own.
    ObjectRef<RecordingViewController> watch(IView* view, const char* name) {
        auto controller = control(view, name);
        controller->logHover = false;
        // The name is copied into a std::string because the lambda runs long after this call has
        // returned.
        controller->answer = [this, name = std::string(name)](GUIEvent& event) -> std::optional<bool> {
            if (event.eventClass == kGestureEvent) {
                gestures.push_back(name + " " + gestureText(static_cast<GestureEvent&>(event)));
                return true;
            }
            return std::nullopt;
        };
        return controller;
    }

    // Injecting only queues the event; the pass delivers it, so its effects are there when this
    // returns.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }
    void touch(std::int32_t type, std::int32_t finger, Point at) { send(touchInput(id, type, finger, at)); }
    /** Two touches down: finger 1 at a, finger 2 at b; the event is about finger. */
    void pair(std::int32_t type, std::int32_t finger, Point a, Point b) {
        // The event's own position is that of the named finger, while the touches list holds both.
        // Both entries carry the event's type, even though the event is about one finger.
        BackendEvent event = touchInput(id, type, finger, finger == 1 ? a : b);
        event.touches = {TouchInfo{1, type, 0, a}, TouchInfo{2, type, 0, b}};
        send(event);
    }

    // Being a member, it exists before SetUp runs and until after TearDown, so the whole test
    // works on the same clock.
    FakeClock clock;
    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> outer, inner;
    ObjectRef<RecordingViewController> co, ci;
    // Both controllers append here, so the list also shows the order of gestures across the two
    // views.
    std::vector<std::string> gestures;
};

struct Registration {
    bool inner; // else outer
    // A gesture kind, a direction flag or both combined; a direction by itself stands for a swipe
    // that way.
    std::uint32_t kind;
    std::int32_t priority;
};

enum class Motion { kTap, kSwipeRight, kSwipeDown };

// Which view gets a gesture: the highest priority, then the innermost view; swipes by direction.
struct ArbitrationCase {
    const char* what;
    std::vector<Registration> registrations;
    Motion motion;
    std::vector<std::string> expected;
};

class GestureArbitration : public GestureTest, public ::testing::WithParamInterface<ArbitrationCase> {};

TEST_P(GestureArbitration, TheWinnerGetsTheGesture) {
    const ArbitrationCase& c = GetParam();
    for (const Registration& r : c.registrations)
        ASSERT_TRUE(ZorvAddGesture(r.inner ? inner.get() : outer.get(), r.kind, r.priority));
    // The point lies in inner and therefore in outer too, so the registrations of both views
    // compete for this touch.
    touch(TouchEvent::kBegin, 1, Point(100, 100));
    if (c.motion == Motion::kSwipeRight) {
        // The touch has gone 20 right and 4 down, which makes the swipe horizontal. Its amount is
        // 20.00, the travel along that axis and not the straight distance of about 20.40; the next
        // move brings it to 40.00.
        touch(TouchEvent::kMove, 1, Point(120, 104));
        touch(TouchEvent::kMove, 1, Point(140, 104));
    } else if (c.motion == Motion::kSwipeDown) {
        touch(TouchEvent::kMove, 1, Point(104, 120));
        touch(TouchEvent::kMove, 1, Point(104, 140));
    }
    clock.advance(100);
    // A tap may drift: (102, 101) is 2 right and 1 down of the start and still counts, reported
    // where the finger left. Swipes are released at (104, 140) in both directions, yet the
    // rightward rows expect their end at 140,104: the end repeats the last move and ignores the
    // release point.
    touch(TouchEvent::kEnd, 1, c.motion == Motion::kTap ? Point(102, 101) : Point(104, 140));
    EXPECT_EQ(gestures, c.expected);
}

// Inner lies at (50, 50), so window point (104, 120) reads 54,70 there and 104,120 in outer.
// Priority counts only among registrations that fit: inner's vertical swipe with priority 2 loses
// a rightward swipe to outer's priority 1, and wins the same pairing downwards. An empty list
// means that no view heard a gesture.
INSTANTIATE_TEST_SUITE_P(
    Cases, GestureArbitration,
    ::testing::Values(
        ArbitrationCase{"tap to the innermost of equal priorities",
                        {{false, GestureEvent::kTap, 1}, {true, GestureEvent::kTap, 1}},
                        Motion::kTap,
                        {"inner tap end 52,51 0.00"}},
        ArbitrationCase{"tap to the higher priority outside",
                        {{false, GestureEvent::kTap, 2}, {true, GestureEvent::kTap, 1}},
                        Motion::kTap,
                        {"outer tap end 102,101 0.00"}},
        ArbitrationCase{"tap nobody registered", {{true, GestureEvent::kSwipe, 1}}, Motion::kTap, {}},
        ArbitrationCase{
            "horizontal swipe passes a vertical registration",
            {{true, GestureEvent::kSwipe | kGestureVertical, 2}, {false, GestureEvent::kSwipe, 1}},
            Motion::kSwipeRight,
            {"outer swipe begin 120,104 20.00", "outer swipe change 140,104 40.00",
             "outer swipe end 140,104 40.00"}},
        ArbitrationCase{
            "vertical swipe takes the vertical registration",
            {{true, GestureEvent::kSwipe | kGestureVertical, 2}, {false, GestureEvent::kSwipe, 1}},
            Motion::kSwipeDown,
            {"inner swipe begin 54,70 20.00", "inner swipe change 54,90 40.00",
             "inner swipe end 54,90 40.00"}},
        ArbitrationCase{"a direction alone is a swipe that way",
                        {{true, kGestureHorizontal, 1}, {false, kGestureVertical, 1}},
                        Motion::kSwipeDown,
                        {"outer swipe begin 104,120 20.00", "outer swipe change 104,140 40.00",
                         "outer swipe end 104,140 40.00"}},
        ArbitrationCase{"both directions take any swipe",
                        {{true, kGestureHorizontal | kGestureVertical, 1}},
                        Motion::kSwipeRight,
                        {"inner swipe begin 70,54 20.00", "inner swipe change 90,54 40.00",
                         "inner swipe end 90,54 40.00"}},
        ArbitrationCase{"a moved touch is no tap", {{true, GestureEvent::kTap, 1}}, Motion::kSwipeRight, {}}),
    CaseName());

TEST_F(GestureTest, ALongPressBeginsOnTheClockAndEndsWithTheTouch) {
    ASSERT_TRUE(ZorvAddGesture(inner, GestureEvent::kLongPress, 1));
    ASSERT_TRUE(ZorvAddGesture(inner, GestureEvent::kTap, 1));
    touch(TouchEvent::kBegin, 1, Point(100, 100));
    // While a long press is pending, the wait time is what remains until it is due, so a loop that
    // sleeps that long wakes in time to begin it.
    EXPECT_EQ(gui.getWaitTime(), GestureTuning::kLongPressDelay);
    clock.advance(GestureTuning::kLongPressDelay - 1);
    gui.runPass();
    touch(TouchEvent::kMove, 1, Point(104, 100)); // inside the slop
    EXPECT_TRUE(gestures.empty());
    // Together with the advance above this reaches the delay exactly. The wait drops to 0, but the
    // gesture begins in the pass and not when the clock moves.
    clock.advance(1);
    EXPECT_EQ(gui.getWaitTime(), 0);
    gui.runPass();
    // The press begins at the touch's latest position: (104, 100) in the window is 54,50 in inner,
    // not the 50,50 where the finger came down.
    EXPECT_EQ(gestures, (std::vector<std::string>{"inner longpress begin 54,50 0.00"}));
    touch(TouchEvent::kEnd, 1, Point(104, 100));
    EXPECT_EQ(gestures, (std::vector<std::string>{"inner longpress begin 54,50 0.00",
                                                  "inner longpress end 54,50 0.00"}))
        << "no tap after a long press";
}

TEST_F(GestureTest, AHeldTouchReleasedInTheSamePassIsALongPressNotATap) {
    ASSERT_TRUE(ZorvAddGesture(inner, GestureEvent::kLongPress, 1));
    ASSERT_TRUE(ZorvAddGesture(inner, GestureEvent::kTap, 1));
    backend->inject(touchInput(id, TouchEvent::kBegin, 1, Point(100, 100)));
    gui.runPass();
    // No pass runs between the moment the press is due and the release. The single pass below
    // finds both and has to begin the long press before it handles the release, or the touch would
    // look like a tap.
    clock.advance(600);
    backend->inject(touchInput(id, TouchEvent::kEnd, 1, Point(100, 100)));
    gui.runPass();
    EXPECT_EQ(gestures, (std::vector<std::string>{"inner longpress begin 50,50 0.00",
                                                  "inner longpress end 50,50 0.00"}));
}

TEST_F(GestureTest, TwoTouchesZoomOrRotate) {
    struct Case {
        const char* what;
        Point a2, b2;
        std::vector<std::string> expected;
    };
    // The fingers start at (100, 100) and (120, 100), 20 apart. In the first row they end 60
    // apart, so the zoom is 60 / 20 = 3.00 around the midpoint 110,100. In the second they are 21
    // apart without a turn, a ratio of 1.05, which starts nothing. In the third the distance stays
    // 20 while the line between them turns from rightward to downward, 90.00 degrees around
    // 100,110.
    const Case cases[] = {
        {"apart: zoom",
         Point(80, 100),
         Point(140, 100),
         {"outer zoom begin 110,100 3.00", "outer zoom end 110,100 3.00"}},
        {"small change: nothing", Point(100, 100), Point(121, 100), {}},
        {"turned: rotate",
         Point(100, 100),
         Point(100, 120),
         {"outer rotate begin 100,110 90.00", "outer rotate end 100,110 90.00"}},
    };
    // Both kinds are registered for all rows, so a row that expects one also shows that the other
    // did not begin.
    ASSERT_TRUE(ZorvAddGesture(outer, GestureEvent::kZoom, 1));
    ASSERT_TRUE(ZorvAddGesture(outer, GestureEvent::kRotate, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gestures.clear();
        touch(TouchEvent::kBegin, 1, Point(100, 100));
        pair(TouchEvent::kBegin, 2, Point(100, 100), Point(120, 100));
        pair(TouchEvent::kMove, 2, c.a2, c.b2);
        pair(TouchEvent::kEnd, 2, c.a2, c.b2);
        // With finger 1 lifted too, the next row starts without a touch left over from this one.
        touch(TouchEvent::kEnd, 1, c.a2);
        EXPECT_EQ(gestures, c.expected);
    }
}

TEST_F(GestureTest, AGestureTakesTheTouchFromTheHandlersOfOtherViews) {
    auto handler = makeRef<RecordingTouchHandler>("t", log);
    // The handler belongs to inner while the swipe is registered on outer, so two different views
    // want the same touch.
    ci->touchHandler = handler;
    ASSERT_TRUE(ZorvAddGesture(outer, GestureEvent::kSwipe | kGestureVertical, 1));
    touch(TouchEvent::kBegin, 1, Point(100, 100));
    // Going 30 down begins the vertical swipe. The handler still gets this move, followed by a
    // cancel.
    touch(TouchEvent::kMove, 1, Point(101, 130));
    touch(TouchEvent::kMove, 1, Point(101, 140)); // the handler no longer follows
    Log calls;
    for (const std::string& line : log)
        if (line.rfind("t.", 0) == 0) calls.push_back(line);
    // The handler's lines are in window coordinates: the touch reads 100,100, although it is at
    // 50,50 in inner.
    EXPECT_EQ(calls, (Log{"t.begin 100,100", "t.touch 1 101,130", "t.cancel"}));
    EXPECT_EQ(gestures.front(), "outer swipe begin 101,130 30.00");
}

TEST_F(GestureTest, AGestureOfARemovedViewIsCancelled) {
    ASSERT_TRUE(ZorvAddGesture(inner, GestureEvent::kSwipe, 1));
    touch(TouchEvent::kBegin, 1, Point(100, 100));
    touch(TouchEvent::kMove, 1, Point(130, 100));
    // The fixture still holds a reference, so inner lives on but is out of the window. Its running
    // swipe has to end with a cancel at the last reported position, 80,50, and the touches that
    // follow must not reach any view as a gesture, though outer still lies under the finger.
    outer->removeChild(inner);
    touch(TouchEvent::kMove, 1, Point(140, 100));
    touch(TouchEvent::kEnd, 1, Point(140, 100));
    EXPECT_EQ(gestures,
              (std::vector<std::string>{"inner swipe begin 80,50 30.00", "inner swipe cancel 80,50 30.00"}));
}

TEST_F(GestureTest, RegistrationsAreChecked) {
    EXPECT_FALSE(ZorvAddGesture(nullptr, GestureEvent::kTap, 1));
    EXPECT_FALSE(ZorvAddGesture(inner, 0, 1)) << "no kind";
    EXPECT_FALSE(ZorvAddGesture(inner, 0x1F0000, 1)) << "unknown kind";
    EXPECT_FALSE(ZorvAddGesture(inner, GestureEvent::kTap | 0x800000, 1)) << "unknown flag";
    for (std::int32_t i = 0; i < GestureTuning::kMaxRegistrations; ++i)
        EXPECT_TRUE(ZorvAddGesture(inner, GestureEvent::kTap, i)) << "the same kind takes the new priority";
    // With the registrations gone, a touch that goes down and up at one point, otherwise a tap, is
    // heard by neither view.
    ZorvRemoveGestures(inner);
    touch(TouchEvent::kBegin, 1, Point(100, 100));
    touch(TouchEvent::kEnd, 1, Point(100, 100));
    EXPECT_TRUE(gestures.empty());
}

} // namespace
} // namespace tz::test
