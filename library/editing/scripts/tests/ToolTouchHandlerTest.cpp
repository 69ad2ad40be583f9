/*
 * Checks how ToolTouchHandler shares touches and gestures out among the tool actions added to it,
 * and how GUI gestures are turned into tool gestures. Recording actions and the mouse handlers
 * they make write into one shared log, so a case compares the exact order of calls across all of
 * them. The fixture builds touch and gesture events by hand and passes them straight to the
 * handler. The last case instead injects touches at the back end and lets the GUI recognise the
 * gestures. The view's origin is (100, 50), so window point (150, 100) appears in the log as
 * 50,50.
 */
#include "library/editing/scripts/ToolAction.h"

#include "library/editing/view/EditView.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/views/testing/RecordingViewController.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::Log;
using test::RecordingMouseHandler;

/** Makes a recording handler when told to, and writes what it is asked. */
class RecordingAction : public ToolAction {
public:
    // The log is held by reference and passed on to the handlers made here, so it has to outlive
    // both.
    RecordingAction(std::string name, Log& log, std::uint32_t mask, bool makes = true)
        : log(log), label(std::move(name)), makes(makes) {
        // The low bits choose gesture kinds, bit n for kind n: 0x1 takes kind 0 and 0x10 takes
        // kind 4. The cases combine them with high bits for touches, directions and required
        // gestures.
        gestureMask = mask;
    }
    ObjectRef<IMouseHandler> createHandler(EditView&, const GUIEvent&, Point point) override {
        // Written before the answer is decided, so an action that makes no handler still shows
        // that it was asked.
        log.push_back(label + ".createHandler " + std::to_string(point.x) + "," + std::to_string(point.y));
        if (!makes) return nullptr;
        return makeRef<RecordingMouseHandler>(label + "h", log);
    }
    // The default of refusedKeys has all bits set, so a plain modifier such as kShiftKey is
    // accepted until a case sets that field.
    bool acceptsKeys(std::uint32_t keys) override { return keys != refusedKeys; }
    void onGesture(EditView&, const ToolGesture& gesture, Point) override {
        // The phase sits above the low 16 bits; shifted down, the log shows 1 for begins, 2 for
        // changes, 4 for ends and 16 for a gesture sent to all.
        log.push_back(label + ".onGesture " + std::to_string(gesture.phase() >> 16));
    }
    tresult allowGesture(std::int32_t) override { return allow; }

    Log& log;
    std::string label;
    bool makes;
    std::uint32_t refusedKeys = 0xFFFFFFFF;
    tresult allow = kNotImplemented;
};

// An edit view at (100, 50) in a window; touch and gesture positions are window coordinates.
class ToolTouchHandlerTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        window = makeWindow(Rect(0, 0, 400, 300));
        view = new EditView(nullptr, Rect(100, 50, 300, 250));
        native = adoptRef(view->getView());
        window->addChild(native.get());
        handler = makeRef<ToolTouchHandler>(*view);
    }
    void TearDown() override {
        // The touch handler was built on a reference to the view, so it goes first; the window is
        // emptied before the view and the window themselves are let go.
        handler = nullptr;
        window->removeChild(native.get());
        native = nullptr;
        window = nullptr;
        GUITest::TearDown();
    }
    RecordingAction& add(const char* name, std::uint32_t mask, bool makes = true) {
        auto action = makeRef<RecordingAction>(name, log, mask, makes);
        // Taken before the move empties the pointer. The reference lets a case change the action's
        // answers later, and it is good only while the handler keeps the action.
        RecordingAction& kept = *action;
        handler->addAction(std::move(action));
        return kept;
    }
    /** A touch event about touch id at a window point, with the touches given so far. */
    TouchEvent touch(std::int32_t type, std::int32_t id, Point at) {
        // A known id is updated in place and a new one is appended, so the order of first
        // appearance is kept and an ended touch stays in the list with its last state.
        TouchInfo info;
        info.id = id;
        info.state = type;
        info.windowPosition = at;
        info.time = 1000;
        bool known = false;
        for (TouchInfo& held : touches)
            if (held.id == id) {
                held = info;
                known = true;
            }
        if (!known) touches.push_back(info);
        // Set again on each call, because push_back may have moved the array. The event points at
        // this one collection, so it should be used before the next one is made.
        collection.touches = touches.data();
        collection.count = static_cast<std::int32_t>(touches.size());
        TouchEvent event;
        event.type = type;
        event.touchId = id;
        event.inputSource = MouseEvent::kTouchInput;
        event.touches = &collection;
        return event;
    }
    static ToolGesture gesture(std::uint32_t phase, std::int32_t kind, Point at = Point(150, 100),
                               double across = 0, double down = 0) {
        ToolGesture made;
        // Phase and kind share one number: the phase in the high bits, the kind in the low ones.
        made.state = phase | static_cast<std::uint32_t>(kind);
        made.position = at;
        made.amountX = across;
        made.amountY = down;
        return made;
    }

    ObjectRef<IView> window;
    EditView* view = nullptr;
    ObjectRef<IView> native;
    ObjectRef<ToolTouchHandler> handler;
    std::vector<TouchInfo> touches;
    TouchCollection collection;
};

// Both classes are viewed as Object so that one loop can clone them; the message names the class
// that failed.
TEST_F(ToolTouchHandlerTest, NeitherAnActionNorAHandlerHasACopyOfItsOwn) {
    const ObjectRef<ToolAction> action = makeRef<ToolAction>();
    for (const Object* object :
         {static_cast<const Object*>(action.get()), static_cast<const Object*>(handler.get())}) {
        ObjectRef<Object> copy = adoptRef(object->clone());
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->isClass(Object::typeInfo)) << object->getTypeInfo().getClassName();
    }
}

// Both a and b have the touch bit 0x80000000, and a wins by being added first. The log has
// createHandler at -100,-50, which is window point (0, 0) seen from the view, because touch() puts
// the position in the touch's own record and not in the event. begin gets that record's position:
// (110, 60) becomes 10,10.
TEST_F(ToolTouchHandlerTest, ATouchGoesToTheFirstTouchActionsHandlerUntilItEnds) {
    add("a", 0x80000000);
    add("b", 0x80000000);
    add("c", 0x40000000);
    handler->begin(touch(TouchEvent::kBegin, 7, Point(110, 60)));
    // Answered with true but not passed on: the log has no track for touch 8.
    EXPECT_TRUE(handler->handleTouch(touch(TouchEvent::kMove, 8, Point(120, 60)))) << "another touch";
    EXPECT_TRUE(handler->handleTouch(touch(TouchEvent::kMove, 7, Point(115, 60))));
    // The same point again. The first move changed the position and is logged with flags 1, this
    // one with flags 0.
    EXPECT_TRUE(handler->handleTouch(touch(TouchEvent::kMove, 7, Point(115, 60))));
    EXPECT_TRUE(handler->handleTouch(touch(TouchEvent::kEnd, 7, Point(115, 62))));
    EXPECT_EQ(log, (Log{"a.createHandler -100,-50", "ah.begin 10,10", "ah.track 15,10 flags 1",
                        "ah.track 15,10 flags 0", "ah.end 15,12"}));
    EXPECT_EQ(handler->getMouseHandler(), nullptr);
}

// With no 0x80000000 action, those with 0x40000000 are asked in the order they were added. Here a
// makes nothing, b makes a handler, and c is never asked.
TEST_F(ToolTouchHandlerTest, WithoutATouchActionTheFirstActionAskedAtBeginThatMakesOneRuns) {
    add("a", 0x40000000, false);
    add("b", 0x40000000);
    add("c", 0x40000000);
    handler->begin(touch(TouchEvent::kBegin, 7, Point(110, 60)));
    EXPECT_EQ(log, (Log{"a.createHandler -100,-50", "b.createHandler -100,-50", "bh.begin 10,10"}));
    log.clear();
    // The gesture still counts as handled, although it reaches no action.
    EXPECT_TRUE(handler->onGesture(gesture(ToolGesture::kBegins, 0)));
    EXPECT_TRUE(log.empty()) << "a handler made at the touch begin keeps gestures away";
}

// Touches 4 and 5 are answered with true like the others, but their positions are not recorded.
// The positions listed are window coordinates, just as they came in.
TEST_F(ToolTouchHandlerTest, AddedTouchesAreKeptUpToThree) {
    handler->begin(touch(TouchEvent::kBegin, 1, Point(110, 60)));
    for (std::int32_t id = 2; id <= 5; ++id)
        EXPECT_TRUE(handler->handleTouch(touch(TouchEvent::kBegin, id, Point(110 + id, 60))));
    EXPECT_EQ(handler->getTouchPositions(),
              (std::vector<Point>{Point(110, 60), Point(112, 60), Point(113, 60)}));
}

// With two fingers the slope between the touches decides, with one finger the larger of the
// gesture's two amounts. Both actions take kinds 0 and 1 and differ only in the direction bit,
// 0x200000 for across and 0x400000 for down.
TEST_F(ToolTouchHandlerTest, TheDirectionOfAGestureChoosesTheAction) {
    struct Case {
        const char* what;
        std::int32_t kind;
        std::vector<Point> touchesAt;
        double across, down;
        const char* taker;
    };
    // The two-finger rows give amounts that mostly point the other way, to show that they don't
    // count there: touches 2 apart across and 10 down have slope 5 and go to "down" despite an
    // amount of 9 across. The third row has no distance across, so no slope can be divided out.
    // The one-finger rows mix signs, since only sizes matter: 3 beats 1 in -3 and 1.
    const Case cases[] = {
        {"steep two-finger gesture (slope 5)", 1, {Point(10, 0), Point(12, 10)}, 9, 0, "down"},
        {"flat two-finger gesture (slope 0.5)", 1, {Point(10, 0), Point(30, 10)}, 0, 9, "across"},
        {"two fingers one above the other", 1, {Point(10, 0), Point(10, 10)}, 9, 0, "down"},
        {"one finger, more down than across", 0, {Point(10, 0)}, 1, -3, "down"},
        {"one finger, more across than down", 0, {Point(10, 0)}, -3, 1, "across"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new handler for each row drops the actions, touches and mouse handler of the row
        // before.
        handler = makeRef<ToolTouchHandler>(*view);
        log.clear();
        touches.clear();
        add("across", 0x200000 | 0x3);
        add("down", 0x400000 | 0x3);
        handler->begin(touch(TouchEvent::kBegin, 1, c.touchesAt[0]));
        for (std::size_t i = 1; i < c.touchesAt.size(); ++i)
            handler->handleTouch(touch(TouchEvent::kBegin, static_cast<std::int32_t>(i + 1), c.touchesAt[i]));
        EXPECT_TRUE(
            handler->onGesture(gesture(ToolGesture::kBegins, c.kind, Point(150, 100), c.across, c.down)));
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front(), std::string(c.taker) + ".createHandler 50,50");
    }
}

// An action that takes a gesture but makes no handler follows it itself: onGesture gets the
// beginning, the changes and the end. The kToAll phase goes to all three actions in the order
// added, even to the tapper, whose mask lacks kind 0.
TEST_F(ToolTouchHandlerTest, GesturePhasesReachTheActionsThatTookThem) {
    auto& keys = add("keys", 0x1, false);
    keys.refusedKeys = kShiftKey;
    add("follower", 0x1 | 0x2, false);
    add("tapper", 0x10);
    // A gesture the keys action refuses by its keys goes to the follower, which has no handler.
    ToolGesture begins = gesture(ToolGesture::kBegins, 0);
    begins.keys = kShiftKey;
    handler->onGesture(begins);
    handler->onGesture(gesture(ToolGesture::kChanges, 0));
    handler->onGesture(gesture(ToolGesture::kEnds, 0));
    handler->onGesture(gesture(ToolGesture::kChanges, 0)); // nobody follows any more
    handler->onGesture(gesture(ToolGesture::kToAll, 0));
    EXPECT_EQ(log, (Log{"follower.createHandler 50,50", "follower.onGesture 1", "follower.onGesture 2",
                        "follower.onGesture 4", "keys.onGesture 16", "follower.onGesture 16",
                        "tapper.onGesture 16"}));
    log.clear();
    // Kinds 4 and 5 begin and end their handler at once.
    handler->onGesture(gesture(ToolGesture::kBegins, 4));
    EXPECT_EQ(log, (Log{"tapper.createHandler 50,50", "tapperh.begin 50,50", "tapperh.end 50,50"}));
    EXPECT_EQ(handler->getMouseHandler(), nullptr);
}

// The touch action takes kind 0 only, and the gesture is of kind 1, bit 0x2. Its running handler
// is cancelled at the gesture's position before the other action is asked, so two handlers never
// run together.
TEST_F(ToolTouchHandlerTest, AGestureTheTouchActionDoesNotTakeCancelsItsHandlerFirst) {
    add("touch", 0x80000000 | 0x1);
    add("other", 0x2);
    handler->begin(touch(TouchEvent::kBegin, 1, Point(110, 60)));
    handler->onGesture(gesture(ToolGesture::kBegins, 1));
    EXPECT_EQ(log, (Log{"touch.createHandler -100,-50", "touchh.begin 10,10", "touchh.cancel 50,50",
                        "other.createHandler 50,50", "otherh.begin 50,50"}));
}

TEST_F(ToolTouchHandlerTest, RequiredGesturesAndCompetingGestures) {
    // 0x38 is bits 3, 4 and 5, so those three kinds are listed, each marked with 0x800000 and with
    // priority 3.
    auto& first = add("first", 0x38 | 0x800000);
    handler->collectRequiredGestures();
    std::vector<std::pair<std::int32_t, std::int32_t>> listed;
    std::int32_t kind = 0, priority = 0;
    // The index runs until the handler answers false, which marks the end of the list.
    for (std::int32_t index = 0; handler->getRequiredGesture(index, kind, priority); ++index)
        listed.emplace_back(kind, priority);
    EXPECT_EQ(listed, (std::vector<std::pair<std::int32_t, std::int32_t>>{
                          {0x800003, 3}, {0x800004, 3}, {0x800005, 3}}));

    // Added after the collecting, so the list above is the first action's alone. Kind 2 is in
    // neither mask, yet the answers of both count below.
    auto& second = add("second", 0x1);
    struct Case {
        tresult first, second;
        bool allowed;
    };
    // A competing gesture needs at least one kResultOk, and any answer other than that or
    // kNotImplemented forbids it, whichever action gives it. Silence from both means no.
    const Case cases[] = {
        {kNotImplemented, kNotImplemented, false},
        {kResultOk, kNotImplemented, true},
        {kNotImplemented, kResultOk, true},
        {kResultOk, 1, false},
        {1, kResultOk, false},
    };
    for (const Case& c : cases) {
        first.allow = c.first;
        second.allow = c.second;
        EXPECT_EQ(handler->competingGesture(2), c.allowed) << c.first << " " << c.second;
    }
}

TEST_F(ToolTouchHandlerTest, TheGUIsGesturesInTheToolsKindsAndPhases) {
    struct Case {
        const char* what;
        std::uint32_t code;
        bool converts;
        std::uint32_t state;
    };
    // Taps are reported by the GUI only once they are over, so their end becomes a tool gesture's
    // beginning; the other kinds keep their phase. Rows that don't convert have no state to
    // compare.
    const Case cases[] = {
        {"swipe begins", GestureEvent::kSwipe | GestureEvent::kBegin, true, ToolGesture::kBegins | 0},
        {"zoom changes", GestureEvent::kZoom | GestureEvent::kChange, true, ToolGesture::kChanges | 1},
        {"rotate ends", GestureEvent::kRotate | GestureEvent::kEnd, true, ToolGesture::kEnds | 2},
        {"long press cancelled", GestureEvent::kLongPress | GestureEvent::kCancel, true,
         ToolGesture::kCanceled | 3},
        {"a tap, sent as its end, begins", GestureEvent::kTap | GestureEvent::kEnd, true,
         ToolGesture::kBegins | 4},
        {"a double tap too", GestureEvent::kDoubleTap | GestureEvent::kEnd, true, ToolGesture::kBegins | 5},
        {"a possible gesture is none yet", GestureEvent::kSwipe | GestureEvent::kPossible, false, 0},
        {"pan has no tool kind", GestureEvent::kPan | GestureEvent::kBegin, false, 0},
        {"an unknown kind", 0x1F0000 | GestureEvent::kBegin, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GestureEvent event;
        event.code = c.code;
        event.keys = kShiftKey;
        event.position = Point(30, 40); // in the view at (100, 50)
        ToolGesture made;
        ASSERT_EQ(toolGestureOf(event, native.get(), Point(110, 60), made), c.converts);
        if (!c.converts) continue;
        EXPECT_EQ(made.state, c.state);
        EXPECT_EQ(made.keys, kShiftKey);
        EXPECT_EQ(made.position, Point(130, 90)) << "window coordinates";
        // The amounts are the way from the start point to the gesture, both in window coordinates:
        // 130 - 110 = 20 across and 90 - 60 = 30 down.
        EXPECT_EQ(made.amountX, 20);
        EXPECT_EQ(made.amountY, 30);
    }
    // Each of the six kinds goes to the GUI's code and back. A null view is accepted here, and
    // kinds 4 and 5 convert from a begin phase as well.
    for (std::int32_t kind = 0; kind < 6; ++kind) {
        GestureEvent event;
        event.code = guiGestureKindOf(kind) | GestureEvent::kBegin;
        ToolGesture made;
        ASSERT_TRUE(toolGestureOf(event, nullptr, Point(), made));
        EXPECT_EQ(made.kind(), kind) << "there and back";
    }
    // The first number past the last kind gives 0.
    EXPECT_EQ(guiGestureKindOf(6), 0u);
}

/** A tool whose touch handler carries the recording actions the case asks for. */
class ActionsTool : public EditTool {
public:
    explicit ActionsTool(Log& log) : EditTool("actions", String("Actions")), log(log) {}
    // Runs when a touch begins, so a case can change actions and makes between touches without
    // setting the tool again. The cast holds because this tool is only set on an EditView.
    ObjectRef<ITouchHandler> createTouchHandler(EditToolView& view, const TouchEvent&) override {
        auto made = makeRef<ToolTouchHandler>(static_cast<EditView&>(view));
        for (const auto& [name, mask] : actions)
            made->addAction(makeRef<RecordingAction>(name, log, mask, makes));
        // Called after the last action is added, since it works from the actions present.
        made->collectRequiredGestures();
        return made;
    }
    Log& log;
    std::vector<std::pair<std::string, std::uint32_t>> actions;
    bool makes = true;
};

/** Touches injected through the GUI's back end reach the tool's handler; the gestures the GUI recognises
    from them reach it through the edit view, a tap after its touch ended. */
TEST_F(ToolTouchHandlerTest, TheGUIsTouchesAndGesturesGoThroughTheToolsHandler) {
    enum class Motion { kTap, kSwipeRight, kHold };
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::uint32_t>> actions;
        bool makes;
        Motion motion;
        Log expected;
    };
    const Case cases[] = {
        {"a tap begins and ends the tapper's handler",
         {{"tapper", 0x10}},
         true,
         Motion::kTap,
         {"tapper.createHandler 50,50", "tapperh.begin 50,50", "tapperh.end 50,50"}},
        {"a swipe's phases reach the action that follows it",
         {{"tapper", 0x10}, {"swiper", 0x1}},
         false,
         Motion::kSwipeRight,
         {"swiper.createHandler 70,50", "swiper.onGesture 1", "swiper.onGesture 2", "swiper.onGesture 4"}},
        {"a touch action runs from touch begin to touch end",
         {{"touch", 0x80000000}},
         true,
         Motion::kTap,
         {"touch.createHandler -100,-50", "touchh.begin 50,50", "touchh.end 50,50"}},
        {"no action takes the tap", {{"swiper", 0x1}}, false, Motion::kTap, {}},
    };
    auto tool = makeRef<ActionsTool>(log);
    view->setTool(tool.get());
    const WindowId id = idOf(window.get());
    // One pass after each injected touch lets the GUI deal with it before the next arrives.
    const auto inject = [&](std::int32_t type, Point at) {
        backend->inject(test::touchInput(id, type, 1, at));
        gui.runPass();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tool->actions = c.actions;
        tool->makes = c.makes;
        log.clear();
        inject(TouchEvent::kBegin, Point(150, 100)); // (50, 50) in the view
        if (c.motion == Motion::kSwipeRight) {
            // The swipe is recognised at this move, 20 to the right, which is why the action is
            // asked at 70,50 and not at 50,50 where the touch began.
            inject(TouchEvent::kMove, Point(170, 100));
            inject(TouchEvent::kMove, Point(180, 100));
            inject(TouchEvent::kEnd, Point(180, 100));
        } else {
            inject(TouchEvent::kEnd, Point(150, 100));
        }
        EXPECT_EQ(log, c.expected);
    }
    // The tool is a local of this case, so the view lets go of it before it ends.
    view->setTool(nullptr);
}

} // namespace
} // namespace tz
