/*
 * Checks how a mouse handler keeps the states of a gesture and how a tracker turns touches into
 * calls on such a handler. The fixture puts a control on a fake view with known offsets and
 * replaces the touch feedback factory with one that counts and logs. A touch is built in window
 * coordinates, goes through the tracker, and reaches the handler as a mouse record in view
 * coordinates, which the recording handler appends to a list that outlives it. The raw handler
 * pointer in the fixture is good only while the tracker still holds the handler, so checks made
 * after a gesture has ended read the list instead.
 */
#include "framework/application/gui/MouseTracker.h"

#include "framework/application/gui/UserControl.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::FakeNativeView;

/** A handler that records its hooks with the states they saw. */
class RecordingHandler : public UserControl::MouseHandler {
public:
    // Holds a copy of the current record taken when the hook ran, so later steps of the gesture do
    // not alter what was logged.
    struct Call {
        std::string hook;
        std::int32_t value = 0; // move flags, or canceled
        MouseEvent current;
    };

    // The list and the flag are borrowed, not owned, so both must outlive the handler. Tests that
    // pass a flag declare it before the tracker for this reason.
    RecordingHandler(UserControl* control, std::uint32_t flags, std::vector<Call>& calls,
                     bool* ended = nullptr)
        : MouseHandler(control, flags), calls(calls), ended(ended) {}
    // The flag lets a test see that the last reference to the handler is gone without touching the
    // handler itself.
    ~RecordingHandler() override {
        if (ended) *ended = true;
    }

    void onBegin() override { calls.push_back({"begin", 0, current}); }
    // The move is logged before the answer is given, so a move refused through keepGoing still
    // appears in the list.
    bool onMove(std::int32_t moveFlags) override {
        calls.push_back({"move", moveFlags, current});
        EXPECT_TRUE(previous.time <= current.time);
        return keepGoing;
    }
    void onEnd(bool canceled) override { calls.push_back({"end", canceled ? 1 : 0, current}); }
    bool onKeys() override {
        calls.push_back({"keys", 0, current});
        return true;
    }
    // Answering false without a text means that there is no help to show. The string made here is
    // owned by the local reference, which gives it up on return, after the entry has been added.
    bool getHelpInfo(IHelpInformation& information) override {
        if (!helpText) return false;
        ObjectRef<IString> text = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, helpText, -1));
        information.addEntry(1, 0, text.get());
        return true;
    }

    bool keepGoing = true;
    const char* helpText = nullptr;

private:
    std::vector<Call>& calls;
    bool* ended;
};

/** A touch feedback that logs what it is shown. */
class RecordingFeedback : public Counted<ITouchFeedback> {
public:
    explicit RecordingFeedback(std::vector<std::string>& log) : log(log) {}
    void attach(IView* view) override { log.push_back(view ? "attach" : "detach"); }
    void show(const Point& where, std::uint32_t flags) override {
        log.push_back("show " + std::to_string(where.x) + "," + std::to_string(where.y) + " " +
                      std::to_string(flags));
    }
    void hide() override { log.push_back("hide"); }

private:
    std::vector<std::string>& log;
};

// Leaves inputData out, so the touch record test checks that separately. Times are compared
// exactly, which works because the records compared here are copied or default ones rather than
// results of arithmetic.
bool equalRecords(const MouseEvent& a, const MouseEvent& b) {
    return a.eventClass == b.eventClass && a.type == b.type && a.time == b.time && a.keys == b.keys &&
           a.inputSource == b.inputSource && a.position == b.position && a.finalWord == b.finalWord &&
           a.clickCount == b.clickCount;
}

class MouseTrackerTest : public test::ServicesTest {
protected:
    void SetUp() override {
        test::ServicesTest::SetUp();
        // Must be set before the control is made, because it applies to views as they are created.
        // With these offsets a window position of (110, 210) becomes (10, 10) in the view and
        // (1110, 2210) on the screen.
        views.prepare = [](FakeNativeView& view) {
            view.origin = Point(100, 200);
            view.screenOffset = Point(1000, 2000);
        };
        view = UserControl::make<UserControl>();
        // Borrowed from the view, which owns its controller. The pointer stays good only as long
        // as the view keeps that controller.
        control = static_cast<UserControl*>(views.made.back()->getController());
        IPlugInManager& manager = ZorvGetPlugInManager();
        // The class must have just the recording factory, so the registered one is taken out
        // first. The lambda holds this fixture and writes to its members, which is why TearDown
        // has to unregister it.
        manager.unregisterFactory(kTouchFeedbackClass);
        manager.registerFactory(kTouchFeedbackClass, [this]() -> IUnknown* {
            ++feedbacksMade;
            return static_cast<ITouchFeedback*>(new RecordingFeedback(feedbackLog));
        });
    }
    void TearDown() override {
        ZorvGetPlugInManager().unregisterFactory(kTouchFeedbackClass);
        ZorvRegisterViewClasses();
        // The help test leaves help mode on, so it is switched off here to keep later tests from
        // starting with it.
        ZorvGetHelpManager().setHelpMode(false);
        test::ServicesTest::TearDown();
    }

    /** A touch event of the type for the touch at a window position, at a time in ms. */
    TouchEvent touch(std::int32_t type, Point window, std::int64_t ms, std::uint32_t keys = 0) {
        // The event points to the collection and the collection to the info, both members of the
        // fixture. Each call overwrites them, so an event must be used before the next one is
        // made. The id 7 has to agree in the info and the event, or the touch is not found.
        info = TouchInfo{7, type, ms, window};
        collection = TouchCollection{&info, 1};
        TouchEvent event;
        event.type = type;
        event.keys = keys;
        event.inputSource = MouseEvent::kTouchInput;
        event.inputData[0] = 0x5A;
        event.touches = &collection;
        event.touchId = 7;
        return event;
    }

    // The local reference ends on return, which leaves the tracker as the handler's owner. A
    // second call points the handler member at the newer handler, while the list of calls is
    // shared by both.
    ObjectRef<MouseTracker> tracker(std::uint32_t flags, bool* ended = nullptr) {
        auto made = makeRef<RecordingHandler>(control, flags, calls, ended);
        handler = made.get();
        return makeRef<MouseTracker>(made.get(), control);
    }

    // Declared before the view reference so that it is destroyed after it.
    test::FakeViewScope views;
    ObjectRef<IView> view;
    UserControl* control = nullptr;
    RecordingHandler* handler = nullptr; // kept alive by the tracker
    std::vector<RecordingHandler::Call> calls;
    std::vector<std::string> feedbackLog;
    int feedbacksMade = 0;
    TouchInfo info;
    TouchCollection collection;
};

// Mouse records and handler states

TEST_F(MouseTrackerTest, NewHandlerHasEmptyStates) {
    // Default records differ from those made from a touch: the input source is 3 and the last word
    // -1 here, against 1 and 0 there.
    UserControl::MouseHandler fresh;
    for (const MouseEvent* state : {&fresh.getFirst(), &fresh.getPrevious(), &fresh.getCurrent()}) {
        EXPECT_EQ(state->eventClass, kMouseEvent);
        EXPECT_EQ(state->type, 0);
        EXPECT_EQ(state->time, 0.0);
        EXPECT_EQ(state->keys, 0u);
        EXPECT_EQ(state->inputSource, 3u);
        EXPECT_EQ(state->clickCount, 0);
        EXPECT_EQ(state->position, Point(0, 0));
        EXPECT_EQ(state->finalWord, -1);
    }
    EXPECT_EQ(fresh.getFlags(), 0u);
    EXPECT_EQ(fresh.getControl(), nullptr);
    EXPECT_STREQ(UserControl::MouseHandler::typeInfo.getClassName(), "UserControl::MouseHandler");
}

TEST_F(MouseTrackerTest, AHandlerOutlivingItsControlAnswersNoControl) {
    const ObjectRef<MouseTracker> kept = tracker(0);
    ASSERT_EQ(handler->getControl(), control);
    // From here on the fixture's control pointer must not be followed. The handler has to answer
    // null rather than a stale pointer, while the tracker still knows its view.
    views.made.back()->setController(nullptr); // the view lets its control go in the middle of the gesture
    EXPECT_EQ(handler->getControl(), nullptr);
    EXPECT_EQ(kept->getView(), view.get());
}

TEST_F(MouseTrackerTest, MouseRecordFromATouch) {
    // The origin (100, 200) is taken off (130, 250), giving (30, 50), and 1500 ms become 1.5
    // seconds. The left button is added to the Shift key because a touch stands for a pressed
    // button.
    const TouchEvent event = touch(TouchEvent::kMove, Point(130, 250), 1500, kShiftKey);
    const MouseEvent made = UserControl::MouseHandler::makeMouseEvent(event, MouseEvent::kMove, view.get());
    EXPECT_EQ(made.eventClass, kMouseEvent);
    EXPECT_EQ(made.type, MouseEvent::kMove);
    EXPECT_DOUBLE_EQ(made.time, 1.5);
    EXPECT_EQ(made.keys, kShiftKey | kLeftButton);
    EXPECT_EQ(made.inputSource, 1u) << "a touch";
    EXPECT_EQ(made.clickCount, 1);
    EXPECT_EQ(made.inputData[0], 0x5A);
    EXPECT_EQ(made.position, Point(30, 50)); // window to view
    EXPECT_EQ(made.finalWord, 0);

    TouchEvent lost = event;
    // The collection only has id 7, so the lookup for 8 fails and the record carries nothing but
    // the requested type. A null collection gives the same result.
    lost.touchId = 8;
    const MouseEvent empty = UserControl::MouseHandler::makeMouseEvent(lost, MouseEvent::kUp, view.get());
    EXPECT_TRUE(equalRecords(empty, MouseEvent(MouseEvent::kUp)));
    lost.touches = nullptr;
    EXPECT_TRUE(equalRecords(UserControl::MouseHandler::makeMouseEvent(lost, MouseEvent::kUp, view.get()),
                             MouseEvent(MouseEvent::kUp)));
}

TEST_F(MouseTrackerTest, GestureKeepsFirstPreviousAndCurrent) {
    // Driven directly, without a tracker, so each record passed in can be compared with the stored
    // one.
    RecordingHandler recorder(control, 0, calls);
    const MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(1, 1), kLeftButton, 1);
    const MouseEvent move1 = MouseEvent::make(MouseEvent::kMove, Point(2, 3), kLeftButton, 2);
    const MouseEvent move2 = MouseEvent::make(MouseEvent::kMove, Point(4, 5), kLeftButton, 3);
    const MouseEvent keys = MouseEvent::make(MouseEvent::kMove, Point(9, 9), kLeftButton | kShiftKey, 4);
    const MouseEvent up = MouseEvent::make(MouseEvent::kUp, Point(6, 7), 0, 5);

    recorder.begin(down);
    EXPECT_TRUE(equalRecords(recorder.getFirst(), down));
    EXPECT_TRUE(equalRecords(recorder.getPrevious(), down));
    EXPECT_TRUE(recorder.track(move1, kMoveMoved));
    EXPECT_TRUE(equalRecords(recorder.getPrevious(), move1));
    // The refusal changes only the answer of track: move2 still becomes the current record, which
    // is why the position after the key change is (4, 5).
    recorder.keepGoing = false;
    EXPECT_FALSE(recorder.track(move2, kMoveMoved));
    EXPECT_TRUE(recorder.trackKeys(keys));
    // Only the key word of a key change is taken.
    EXPECT_EQ(recorder.getCurrent().keys, kLeftButton | kShiftKey);
    EXPECT_EQ(recorder.getCurrent().position, Point(4, 5));
    recorder.end(up, false);
    EXPECT_TRUE(equalRecords(recorder.getCurrent(), up));
    EXPECT_TRUE(equalRecords(recorder.getFirst(), down));

    // A copy takes the recorded states and the control along, and writes to the same list of
    // calls.
    RecordingHandler copy(recorder);
    EXPECT_TRUE(equalRecords(copy.getCurrent(), up));
    EXPECT_EQ(copy.getControl(), control);

    recorder.end(down, true); // canceled: the current state stays
    EXPECT_TRUE(equalRecords(recorder.getCurrent(), up));

    // The six entries are begin, two moves, keys, the normal end and the canceled end. The
    // canceled one still runs the hook, with value 1, although it leaves the current record alone.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].hook, "begin");
    EXPECT_EQ(calls[1].hook, "move");
    EXPECT_TRUE(equalRecords(calls[1].current, move1));
    EXPECT_EQ(calls[3].hook, "keys");
    EXPECT_EQ(calls[4].hook, "end");
    EXPECT_EQ(calls[5].value, 1);
}

TEST_F(MouseTrackerTest, HelpModeShowsWhatTheHandlerFills) {
    IHelpManager& help = ZorvGetHelpManager();
    const MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(1, 1), kLeftButton);

    RecordingHandler silent(control, 0, calls);
    silent.begin(down); // help off
    EXPECT_EQ(help.getShownInformation(), nullptr);

    help.setHelpMode(true);
    silent.begin(down); // nothing filled
    EXPECT_EQ(help.getShownInformation(), nullptr);

    // Help is put up from within begin: this handler answers true from getHelpInfo, and its one
    // entry becomes the shown information.
    RecordingHandler helpful(control, 0, calls);
    helpful.helpText = "Drag to move";
    helpful.begin(down);
    IHelpInformation* shown = help.getShownInformation();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->countEntries(), 1);
    EXPECT_STREQ(shown->getText(0), "Drag to move");
}

// Touches

struct MoveCase {
    const char* what;
    Point to;
    std::uint32_t keys;
    std::int32_t moveFlags;
};

class TouchMoveTest : public MouseTrackerTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(TouchMoveTest, MoveFlagsSayWhatChanged) {
    const MoveCase& c = GetParam();
    auto touches = tracker(0);
    // The reference for each case: position (110, 210), no modifier keys. The added left button is
    // in both records and so never counts as a key change. A second touch at (90, 250) with the
    // command key differs in both respects and gives both flags.
    touches->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    EXPECT_TRUE(touches->handleTouch(touch(TouchEvent::kMove, c.to, 1010, c.keys)));
    // Even the case in which nothing changed reaches the handler, as a move with flags 0.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].hook, "move");
    EXPECT_EQ(calls[1].value, c.moveFlags);
    EXPECT_EQ(calls[1].current.type, MouseEvent::kMove);
}

INSTANTIATE_TEST_SUITE_P(Cases, TouchMoveTest,
                         ::testing::Values(MoveCase{"nothing changed", Point(110, 210), 0, 0},
                                           MoveCase{"moved", Point(111, 210), 0, kMoveMoved},
                                           MoveCase{"keys changed", Point(110, 210), kShiftKey, kMoveKeys},
                                           MoveCase{"both", Point(90, 250), kCommandKey,
                                                    kMoveMoved | kMoveKeys}),
                         test::CaseName());

TEST_F(MouseTrackerTest, TouchBeginsAndEndsTheGesture) {
    bool ended = false;
    auto touches = tracker(0, &ended);
    touches->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].current.type, MouseEvent::kDown);
    EXPECT_EQ(calls[0].current.position, Point(10, 10));

    // A touch that ends as a change ends the gesture and lets the handler go.
    EXPECT_TRUE(touches->handleTouch(touch(TouchEvent::kEnd, Point(120, 230), 1100)));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].hook, "end");
    EXPECT_EQ(calls[1].value, 0);
    EXPECT_EQ(calls[1].current.type, MouseEvent::kUp);
    EXPECT_EQ(calls[1].current.position, Point(20, 30));
    // The tracker gives its handler up when the gesture ends, so the fixture's handler pointer is
    // stale from here and only the list may be read.
    EXPECT_EQ(touches->getMouseHandler(), nullptr);
    EXPECT_TRUE(ended);

    // Without a handler changes are taken and ignored, and ending does nothing.
    EXPECT_TRUE(touches->handleTouch(touch(TouchEvent::kMove, Point(1, 1), 1200)));
    touches->end(true);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(MouseTrackerTest, CancelEndsWhereTheTouchWasLastSeen) {
    bool ended = false;
    auto touches = tracker(0, &ended);
    touches->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    touches->handleTouch(touch(TouchEvent::kMove, Point(150, 260), 1010));
    // Ending this way takes no touch event. The handler still gets its end hook, marked as
    // canceled, and is then released.
    touches->end(true);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].hook, "end");
    EXPECT_EQ(calls[2].value, 1);
    EXPECT_TRUE(ended);
}

TEST_F(MouseTrackerTest, CancelEnterAndLeaveTouchesAreRefused) {
    auto touches = tracker(0x30);
    touches->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    // A refused touch leaves the gesture as it was: no hook runs after begin and the handler
    // stays, so tracking can go on.
    for (std::int32_t type : {TouchEvent::kCancel, TouchEvent::kEnter, TouchEvent::kLeave})
        EXPECT_FALSE(touches->handleTouch(touch(type, Point(1, 1), 1010))) << type;
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(feedbacksMade, 0);
    EXPECT_NE(touches->getMouseHandler(), nullptr);
}

TEST_F(MouseTrackerTest, TrackingStoppedByTheHandlerIsNotTaken) {
    auto touches = tracker(0x30);
    touches->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    // The handler is asked before any feedback is made. The flags 0x30 contain the 0x20 bit that
    // brings feedback in the next test, so the count of 0 comes from the refusal.
    handler->keepGoing = false;
    EXPECT_FALSE(touches->handleTouch(touch(TouchEvent::kMove, Point(115, 215), 1010)));
    EXPECT_EQ(feedbacksMade, 0);
}

TEST_F(MouseTrackerTest, FeedbackIsMadeOncePerTrackerForHandlersThatAskForIt) {
    auto quiet = tracker(0);
    quiet->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    quiet->handleTouch(touch(TouchEvent::kMove, Point(115, 215), 1010));
    EXPECT_EQ(feedbacksMade, 0);

    // Feedback is not made by begin but with the first touch the handler takes, then reused for
    // the second move and the end. That is why the log has one attach and three shows. The 32 in
    // each line is 0x20 in decimal.
    auto shown = tracker(0x20);
    shown->begin(touch(TouchEvent::kBegin, Point(110, 210), 1000));
    shown->handleTouch(touch(TouchEvent::kMove, Point(115, 215), 1010));
    shown->handleTouch(touch(TouchEvent::kMove, Point(116, 216), 1020));
    shown->handleTouch(touch(TouchEvent::kEnd, Point(117, 217), 1030));
    EXPECT_EQ(feedbacksMade, 1);
    EXPECT_NE(shown->getFeedback(), nullptr);
    // View position (15, 15) on the screen: window offset (100, 200) and screen offset (1000, 2000).
    EXPECT_EQ(feedbackLog, (std::vector<std::string>{"attach", "show 1115,2215 32", "show 1116,2216 32",
                                                     "show 1117,2217 32"}));
}

TEST_F(MouseTrackerTest, PointsGrowFiveAtATime) {
    PointVectorOwner owner(view.get());
    EXPECT_EQ(owner.getView(), view.get());
    for (int i = 0; i < 6; ++i)
        owner.addPoint(Point(i, i));
    EXPECT_EQ(owner.getPoints().size(), 6u);
    // Five places are full after the fifth point, so the sixth raises the capacity to 10. The
    // exact figure depends on growth being requested in steps, since the growth of std::vector
    // itself is left to the library.
    EXPECT_EQ(owner.getPoints().capacity(), 10u);
    EXPECT_EQ(owner.getPoints()[5], Point(5, 5));
}

} // namespace
} // namespace tz
