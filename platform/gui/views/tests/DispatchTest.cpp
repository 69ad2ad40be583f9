/*
 * Checks how the GUI routes window-system input to views, controllers, mouse handlers and touch
 * handlers. Tests inject backend events and run a GUI pass, then compare the shared log line by
 * line, so the order of calls matters as much as the calls themselves. Controller lines read
 * name:class/type, for example b:2/0 for a press in view b, while handler calls and their creation
 * read name.call with a point in view coordinates. The last part leaves controllers out and asks a
 * bare view which events it takes by itself.
 */
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tz::test {
namespace {

// A window 200 x 200; view a at (10, 10) 100 x 100 in it; view b at (20, 20) 40 x 40 in a. The window
// point (40, 40) is (10, 10) in b.
class DispatchTest : public GUITest {
public: // the cases' lambdas reach the fixture
    void SetUp() override {
        GUITest::SetUp();
        window = makeWindow(Rect(0, 0, 200, 200));
        id = idOf(window);
        a = makeView(kUserControlViewClass, Rect(10, 10, 110, 110));
        b = makeView(kUserControlViewClass, Rect(20, 20, 60, 60));
        window->addChild(a);
        a->addChild(b);
        ca = control(a, "a");
        cb = control(b, "b");
        // Enter, move and leave events stay out of the log unless a test turns this on; otherwise
        // each pointer move would add lines to the expected logs.
        ca->logHover = cb->logHover = false;
        // The first pass has to run before the log is cleared, so that what it records doesn't
        // show up at the start of a test's log.
        gui.runPass(); // the first drawing
        log.clear();
    }

    // Injecting only queues the event; the pass delivers it. Tests that need input to stay queued
    // call inject directly.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }

    // The controller and the caller each hold a reference. Tests that check the count reset the
    // controller's one after the press, so a count of 1 then means that the GUI holds none.
    ObjectRef<RecordingMouseHandler> handlerFor(RecordingViewController& controller, const char* name) {
        auto handler = makeRef<RecordingMouseHandler>(name, log);
        controller.mouseHandler = handler;
        return handler;
    }

    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> a;
    ObjectRef<IView> b;
    ObjectRef<RecordingViewController> ca;
    ObjectRef<RecordingViewController> cb;
};

/** The lines of the log about handlers (their calls and their making). */
Log handlerCalls(const Log& log) {
    Log kept;
    // A dot marks handler lines such as h.begin; controller lines such as b:2/0 have a colon and
    // are dropped.
    for (const std::string& line : log)
        if (line.find('.') != std::string::npos) kept.push_back(line);
    return kept;
}

// Answers a press with the given value; an empty optional for other events means that the
// controller gives no answer of its own.
std::function<std::optional<bool>(GUIEvent&)> answerPress(bool answer) {
    return [answer](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kMouseEvent && event.type == MouseEvent::kDown) return answer;
        return std::nullopt;
    };
}

TEST_F(DispatchTest, APressTheControllerTakesStartsNoGesture) {
    auto h = handlerFor(*cb, "h");
    cb->answer = answerPress(true);
    send(pressAt(id, Point(40, 40)));
    send(releaseAt(id, Point(40, 40)));
    // Taking the press means that no mouse handler is even asked for, so the release arrives as an
    // ordinary event of b.
    EXPECT_EQ(log, (Log{"b:2/0", "b:2/1"}));
}

// How the controller answers a press decides whether the standard handling runs, and it runs once.
TEST_F(DispatchTest, APressTheControllerLeavesGoesToTheStandardHandlingOnce) {
    struct Case {
        const char* what;
        bool forwards; // the controller hands the press to the view's default handler (the default)
        bool handler;  // the controller makes a mouse handler
        Log expected;
    };
    // Forwarding and refusing must give the same log. With no handler from b, the press goes on to
    // a, where window point (40, 40) is (30, 30).
    const Case cases[] = {
        {"forwarded, with a handler", true, true, {"b:2/0", "b.createMouseHandler 10,10", "h.begin 10,10"}},
        {"refused, with a handler", false, true, {"b:2/0", "b.createMouseHandler 10,10", "h.begin 10,10"}},
        {"forwarded, no handler: on to the parent",
         true,
         false,
         {"b:2/0", "b.createMouseHandler 10,10", "a:2/0", "a.createMouseHandler 30,30"}},
        {"refused, no handler: on to the parent",
         false,
         false,
         {"b:2/0", "b.createMouseHandler 10,10", "a:2/0", "a.createMouseHandler 30,30"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = makeRef<RecordingMouseHandler>("h", log);
        cb->mouseHandler = c.handler ? h : nullptr;
        cb->answer = c.forwards ? nullptr : answerPress(false);
        log.clear();
        send(pressAt(id, Point(40, 40)));
        EXPECT_EQ(log, c.expected);
        // Ends the gesture, if one began, so that the next case starts without one. Its lines are
        // dropped by the clear at the top of the loop.
        send(releaseAt(id, Point(40, 40)));
    }
}

TEST_F(DispatchTest, AGestureIsTrackedUntilTheReleaseAndItsHandlerReleased) {
    auto h = handlerFor(*cb, "h");
    send(pressAt(id, Point(40, 40)));
    // The GUI's own reference must keep the handler usable for the rest of the gesture.
    cb->mouseHandler.reset();
    send(moveTo(id, Point(45, 40)));                          // moved
    send(moveTo(id, Point(45, 40), kLeftButton | kShiftKey)); // keys changed
    send(moveTo(id, Point(45, 40), kLeftButton | kShiftKey)); // nothing changed
    // Leaving the view doesn't end the gesture: (150, 150) minus b's window origin (30, 30) gives
    // (120, 120). Shift is let go in the same event, so the flags are 1 + 2 = 3.
    send(moveTo(id, Point(150, 150), kLeftButton));           // both, outside the view
    send(keyInput(id, KeyEvent::kDown, kKeyCharacter, kLeftButton | kCommandKey));
    send(releaseAt(id, Point(50, 50)));
    // The repeated move leaves no line. The key press goes to the handler first and then still
    // travels from b to a as a key event.
    EXPECT_EQ(log, (Log{"b:2/0", "b.createMouseHandler 10,10", "h.begin 10,10", "h.track 15,10 flags 1",
                        "h.track 15,10 flags 2", "h.track 120,120 flags 3", "h.trackKeys 17", "b:1/0",
                        "a:1/0", "h.end 20,20"}));
    EXPECT_EQ(h->count(), 1) << "the GUI gave its reference back";
}

TEST_F(DispatchTest, AHandlerAskingForPeriodicCallsIsMovedOnEveryPass) {
    // Flag bit 1 asks for a move call on each pass, with move flag bit 2, even when nothing moves: a touch
    // delay runs out on time alone.
    for (const std::uint32_t flags : {2u, 0u}) {
        auto h = makeRef<RecordingMouseHandler>("h", log, flags);
        cb->mouseHandler = h;
        send(pressAt(id, Point(40, 40)));
        cb->mouseHandler.reset();
        gui.runPass();
        send(releaseAt(id, Point(40, 40)));
        // Three passes run (press, bare pass, release), yet just two periodic calls appear, and
        // none comes after h.end. The pointer never moves, so the point stays 10,10 and flag 1 is
        // missing.
        const Log periodic{"b:2/0",
                           "b.createMouseHandler 10,10",
                           "h.begin 10,10",
                           "h.track 10,10 flags 4",
                           "h.track 10,10 flags 4",
                           "h.end 10,10"};
        const Log plain{"b:2/0", "b.createMouseHandler 10,10", "h.begin 10,10", "h.end 10,10"};
        EXPECT_EQ(log, flags != 0 ? periodic : plain) << flags;
        log.clear();
    }
}

TEST_F(DispatchTest, ATrackThatAnswersFalseEndsTheGesture) {
    auto h = handlerFor(*cb, "h");
    // The handler answers false to its first track call, so the move to (41, 40) brings both
    // h.track and h.end, with no release.
    h->keepTracking = false;
    send(pressAt(id, Point(40, 40)));
    cb->mouseHandler.reset();
    send(moveTo(id, Point(41, 40)));
    // Turned on only now, to show that the next move reaches b as a plain mouse event instead of
    // going to the handler.
    cb->logHover = true;
    send(moveTo(id, Point(42, 40)));
    EXPECT_EQ(log, (Log{"b:2/0", "b.createMouseHandler 10,10", "h.begin 10,10", "h.track 11,10 flags 1",
                        "h.end 11,10", "b:2/3"}));
    EXPECT_EQ(h->count(), 1);
}

TEST_F(DispatchTest, AGestureIsCancelledWhenItsViewGoesOrThePointerIsLost) {
    struct Case {
        // Takes the fixture as a parameter, so the table can be built once and each case acts on
        // the window and views of its own round.
        const char* what;
        std::function<void(DispatchTest&)> interrupt;
    };
    const Case cases[] = {
        {"its view is removed", [](DispatchTest& t) { t.a->removeChild(t.b); }},
        {"its parent is removed", [](DispatchTest& t) { t.window->removeChild(t.a); }},
        {"the window loses the pointer",
         [](DispatchTest& t) {
             BackendEvent lost;
             lost.kind = BackendEvent::kPointerLost;
             lost.window = t.id;
             t.send(lost);
         }},
        {"the window closes", [](DispatchTest& t) { ZorvGetGUI().closeWindow(t.window); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The interruptions remove views or close the window, so each round builds its own set and
        // tears it down again.
        SetUp();
        auto h = handlerFor(*cb, "h");
        send(pressAt(id, Point(40, 40)));
        cb->mouseHandler.reset();
        send(moveTo(id, Point(44, 40)));
        c.interrupt(*this);
        send(moveTo(id, Point(48, 40)));
        send(releaseAt(id, Point(48, 40)));
        // The cancel carries the last tracked point, (44, 40) in the window and 14,10 in b. The
        // later move to (48, 40) and the release reach no handler.
        EXPECT_EQ(handlerCalls(log), (Log{"b.createMouseHandler 10,10", "h.begin 10,10",
                                          "h.track 14,10 flags 1", "h.cancel 14,10"}))
            << "nothing after the cancel";
        EXPECT_EQ(h->count(), 1);
        TearDown();
    }
    // The loop ended with a TearDown, and the framework will call one more after the test body, so
    // the fixture has to be up again.
    SetUp();
}

// A press followed for a drag: the answer comes from the input after the press, and that input still
// reaches the gesture afterwards, in order.
TEST_F(DispatchTest, DragDetectionFollowsThePointerAndLeavesItsInputQueued) {
    struct Case {
        const char* what;
        std::vector<BackendEvent> input; // after the press at window (40, 40), view b (10, 10)
        bool drag;
        Log after; // the handler's calls once the held input ran
    };
    const auto escape = [this] { return keyInput(id, KeyEvent::kDown, kKeyEscape, kLeftButton); };
    // The cases pin the distance per axis: 5 to one side is a drag, while (4, -4) is not, although
    // it is about 5.7 away in a straight line. The sign doesn't matter, as the move to the left
    // shows.
    const Case cases[] = {
        {"moved past the distance",
         {moveTo(id, Point(43, 44)), moveTo(id, Point(45, 40))},
         true,
         {"h.track 13,14 flags 1", "h.track 15,10 flags 1"}},
        {"moved up and left past it", {moveTo(id, Point(35, 40))}, true, {"h.track 5,10 flags 1"}},
        {"released within it",
         {moveTo(id, Point(44, 36)), releaseAt(id, Point(44, 36))},
         false,
         {"h.track 14,6 flags 1", "h.end 14,6"}},
        {"Escape", {moveTo(id, Point(42, 42)), escape()}, false, {"h.track 12,12 flags 1"}},
        {"nothing more comes (headless)", {moveTo(id, Point(41, 41))}, false, {"h.track 11,11 flags 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto h = handlerFor(*cb, "h");
        send(pressAt(id, Point(40, 40)));
        cb->mouseHandler.reset();
        log.clear();
        // Queued without a pass, so the events are still waiting when the detection looks at them.
        for (const BackendEvent& event : c.input)
            backend->inject(event);
        // The point is in b's coordinates and matches the press at window (40, 40). When the input
        // runs out with no decision, the answer is false and the call returns instead of waiting.
        EXPECT_EQ(ZorvDetectDrag(b, MouseEvent::make(MouseEvent::kDown, Point(10, 10), kLeftButton)), c.drag);
        EXPECT_TRUE(handlerCalls(log).empty()) << "the detection hands nothing on itself";
        gui.runPass();
        EXPECT_EQ(handlerCalls(log), c.after);
        // Ends the gestures that are still open; in the case that already had its release, the log
        // is cleared of whatever this one adds.
        send(releaseAt(id, Point(40, 40)));
        log.clear();
    }

    // No detection without a button, or for a view outside the windows; nothing is read then.
    backend->inject(moveTo(id, Point(60, 60)));
    EXPECT_FALSE(ZorvDetectDrag(b, MouseEvent::make(MouseEvent::kDown, Point(10, 10), 0)));
    auto loose = makeView(kUserControlViewClass, Rect(0, 0, 10, 10));
    // This view was never added to a window, so there is no window whose input could be followed.
    EXPECT_FALSE(ZorvDetectDrag(loose, MouseEvent::make(MouseEvent::kDown, Point(1, 1), kLeftButton)));
    cb->logHover = true;
    gui.runPass();
    EXPECT_EQ(log, (Log{"b:2/3"})) << "the move was left for the run loop";
}

TEST_F(DispatchTest, TouchesGoToTheTouchHandlerOfTheirView) {
    auto t = makeRef<RecordingTouchHandler>("t", log);
    cb->touchHandler = t;
    send(touchInput(id, TouchEvent::kBegin, 7, Point(40, 40)));
    send(touchInput(id, TouchEvent::kBegin, 7, Point(40, 40))); // the same touch again: ignored
    send(touchInput(id, TouchEvent::kMove, 7, Point(45, 40)));
    send(touchInput(id, TouchEvent::kMove, 8, Point(45, 40))); // a touch no one follows
    send(touchInput(id, TouchEvent::kEnd, 7, Point(46, 41)));
    send(touchInput(id, TouchEvent::kMove, 7, Point(47, 41))); // after its end
    // One line per accepted event: the second begin with id 7 and the move of id 8 leave nothing,
    // and neither does the move after the end.
    EXPECT_EQ(log, (Log{"b.createTouchHandler", "t.begin 40,40", "t.touch 1 45,40", "t.touch 2 46,41"}));
    // The local t counts as well, so 2 means t and the controller's member, with none held by the
    // GUI.
    EXPECT_EQ(t->count(), 2) << "only the controller's reference is left";

    struct Case {
        const char* what;
        std::function<void(DispatchTest&)> interrupt;
    };
    // Removing b has to stay the last case: the views are not rebuilt between rounds, and a later
    // begin at (40, 40) would no longer find b. Both rounds use id 7 again, which works because a
    // finished or cancelled touch frees its id.
    const Case cases[] = {
        {"cancelled by the window system",
         [](DispatchTest& d) { d.send(touchInput(d.id, TouchEvent::kCancel, 7, Point(45, 40))); }},
        {"its view is removed", [](DispatchTest& d) { d.a->removeChild(d.b); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        send(touchInput(id, TouchEvent::kBegin, 7, Point(40, 40)));
        c.interrupt(*this);
        send(touchInput(id, TouchEvent::kMove, 7, Point(45, 40)));
        EXPECT_EQ(handlerCalls(log), (Log{"b.createTouchHandler", "t.begin 40,40", "t.cancel"}));
        EXPECT_EQ(t->count(), 2);
    }
}

TEST_F(DispatchTest, ATouchNoControllerFollowsIsAnEventOfItsView) {
    send(touchInput(id, TouchEvent::kBegin, 1, Point(40, 40)));
    // Both controllers are asked for a handler, from b up to its parent, before the touch is
    // delivered as an event to b, the innermost view.
    EXPECT_EQ(log, (Log{"b.createTouchHandler", "a.createTouchHandler", "b:5/0"}));
}

TEST_F(DispatchTest, ThePointerEntersAndLeavesTheViewsItCrosses) {
    ca->logHover = cb->logHover = true;
    send(moveTo(id, Point(15, 15), 0)); // in a only
    send(moveTo(id, Point(40, 40), 0)); // in b
    send(moveTo(id, Point(41, 40), 0));
    send(moveTo(id, Point(150, 150), 0)); // the window's own area
    // Just one view counts as entered at a time: going from a into its child b logs a leave for a.
    // The move to (150, 150) logs only b's leave, as neither view lies there.
    EXPECT_EQ(log, (Log{"a:2/2", "a:2/3", "a:2/4", "b:2/2", "b:2/3", "b:2/3", "b:2/4"}));
}

TEST_F(DispatchTest, WheelAndKeysGoUpTheParentsUntilOneTakesThem) {
    ca->answer = [](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kWheelEvent) return true;
        return std::nullopt;
    };
    send(wheelAt(id, Point(40, 40), WheelEvent::kDown));
    send(wheelAt(id, Point(150, 150), WheelEvent::kDown)); // over the window's own area: no one takes it
    cb->answer = answerPress(true);
    // Taking the press gives b the keyboard, which is why the key event below starts at b.
    send(pressAt(id, Point(40, 40))); // b has the keys now
    send(keyInput(id, KeyEvent::kDown, kKeyEscape));
    // The wheel and the key are both offered to b first and then to a. The second wheel event
    // leaves no line because no controller sits under the pointer.
    EXPECT_EQ(log, (Log{"b:3/0", "a:3/0", "b:2/0", "b:1/0", "a:1/0"}));
}

TEST_F(DispatchTest, TheWindowFollowsItsWindowSystemSize) {
    BackendEvent resized;
    resized.kind = BackendEvent::kWindowResized;
    resized.window = id;
    resized.rect = Rect(50, 60, 350, 260);
    send(resized);
    EXPECT_EQ(window->getSize(), Rect(50, 60, 350, 260));
    EXPECT_EQ(backend->getWindowRect(id), Rect(50, 60, 350, 260));
    // The origins add up from the window inwards: 50 + 10 + 20 = 80 and 60 + 10 + 20 = 90. A
    // window that kept its old origin would give (30, 30).
    EXPECT_EQ(b->viewToScreen(Point(0, 0)), Point(80, 90));
}

// The view's own handling of events with no controller: what it takes, and that it refuses records
// outside the event table.
struct DefaultCase {
    const char* what;
    std::int32_t eventClass;
    std::int32_t type;
    bool taken;
};

class DefaultHandlingTest : public GUITest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(DefaultHandlingTest, PlainViewAnswers) {
    const DefaultCase& c = GetParam();
    ObjectRef<IView> view = makeView(Rect(0, 0, 10, 10));
    // Class and type are overwritten after construction, so a record can carry pairs that its
    // constructor wouldn't set, such as a type outside the table. The record is a copy, and each
    // call starts from a new one.
    const auto answer = [&](auto record) {
        record.eventClass = c.eventClass;
        record.type = c.type;
        return view->handleDefault(record);
    };
    // The C++ type has to match the event class, so that code which casts the event by its class
    // finds a real object of that type. Classes 0 and 14 have no such type and go in as a plain
    // GUIEvent.
    switch (c.eventClass) {
    case kMouseEvent:
        EXPECT_EQ(answer(MouseEvent()), c.taken);
        break;
    case kWheelEvent:
        EXPECT_EQ(answer(WheelEvent()), c.taken);
        break;
    case kKeyEvent:
        EXPECT_EQ(answer(KeyEvent()), c.taken);
        break;
    case kViewEvent:
        EXPECT_EQ(answer(ViewEvent()), c.taken);
        break;
    case kColorSchemeEvent:
        EXPECT_EQ(answer(ColorSchemeEvent()), c.taken);
        break;
    default:
        EXPECT_EQ(answer(GUIEvent()), c.taken);
        break;
    }
}

// Input events are refused, which lets them go on to a parent, while view and colour scheme events
// are taken. The last six rows use classes or types outside the table, including a negative type,
// and must be refused even where the class itself is normally taken.
INSTANTIATE_TEST_SUITE_P(Events, DefaultHandlingTest,
                         ::testing::Values(DefaultCase{"press without a controller", kMouseEvent, 0, false},
                                           DefaultCase{"move", kMouseEvent, 3, false},
                                           DefaultCase{"wheel of a plain view", kWheelEvent, 0, false},
                                           DefaultCase{"key", kKeyEvent, 0, false},
                                           DefaultCase{"draw", kViewEvent, 0, true},
                                           DefaultCase{"size", kViewEvent, 6, true},
                                           DefaultCase{"colour scheme", kColorSchemeEvent, 0, true},
                                           DefaultCase{"unknown class 0", 0, 0, false},
                                           DefaultCase{"unknown class 14", 14, 0, false},
                                           DefaultCase{"unknown mouse type 5", kMouseEvent, 5, false},
                                           DefaultCase{"unknown view type 10", kViewEvent, 10, false},
                                           DefaultCase{"negative type", kViewEvent, -1, false},
                                           DefaultCase{"wheel type 1", kWheelEvent, 1, false}),
                         CaseName());

} // namespace
} // namespace tz::test
