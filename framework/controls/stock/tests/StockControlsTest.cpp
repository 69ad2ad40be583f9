/*
 * Drives the stock controls as a user would and checks what the parameter's controller hears. A
 * test places a control in a window, binds a parameter that is connected to a recording
 * controller, and injects mouse, touch, wheel, key or text events, with a GUI pass after each. The
 * controller turns edits, values and notifications into one text line, so an expected string
 * checks both the values and their order. Tables hold the gestures, text edits, paths and menus,
 * each row with its expected outcome. Other tests read pixels of the rendered window, and the last
 * one writes a numbered series of pictures.
 */
#include "framework/controls/stock/StockControls.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/CommandParam.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParamListener.h"
#include "framework/application/parameters/IParamNotify.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ImageProvider.h"
#include "framework/application/parameters/IntParam.h"
#include "framework/application/parameters/ListParam.h"
#include "framework/application/parameters/ParamCurve.h"
#include "framework/application/parameters/ParamValues.h"
#include "framework/application/parameters/Parameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/TextModelProvider.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/application/parameters/testing/ValueFakes.h"
#include "framework/controls/stock/Buttons.h"
#include "framework/controls/stock/DialogLayer.h"
#include "framework/controls/stock/Displays.h"
#include "framework/controls/stock/FolderSelector.h"
#include "framework/controls/stock/MenuLayer.h"
#include "framework/controls/stock/ProgressIndicator.h"
#include "framework/controls/stock/ScrollBar.h"
#include "framework/controls/stock/SelectBox.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/TextControls.h"
#include "framework/controls/stock/ValueBox.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/services/Clipboard.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/themes/testing/ThemeTesting.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/Sprite.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"

#include "platform/system/core/testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::valueText;

/** The controller of the test's parameters: records edits, updates and notifications in order. */
class RecordingController : public Implements<Object, IParamListener, IParamNotify> {
public:
    // Records the value as the parameter holds it at the time of the call, so the log shows the
    // steps of a drag and not just its final value.
    bool paramChanged(IParameter* parameter) override {
        events.push_back("set " + valueText(parameter->getValue()));
        return true;
    }
    // Writes "begin" and "end" around the "set" entries. An edit that is opened twice or left open
    // therefore shows up as a difference in the expected string.
    void paramEditing(IParameter*, bool begin) override { events.push_back(begin ? "begin" : "end"); }
    // The code is logged as a number: the expected strings have 2 after an edit that set something
    // and 4 when a control asks for its menu. A value is added only if the notification carries
    // one, which is why number edits log "notify 2 0.75" and text edits just "notify 2".
    tresult notifyParameter(IParameter*, const ParamNotification& notification) override {
        std::string text = "notify " + std::to_string(notification.code);
        if (!notification.value.isEmpty()) text += " " + valueText(notification.value);
        events.push_back(text);
        // Runs after the event is stored, so a hook that unbinds the control in the middle of its
        // report still leaves a complete log.
        if (onNotify) onNotify();
        return kResultOk;
    }

    // Joins the events with ", " and gives an empty string when nothing was heard. The tests
    // compare with "" to show that a control left the parameter's controller alone.
    std::string log() const {
        std::string text;
        for (const std::string& event : events)
            text += (text.empty() ? "" : ", ") + event;
        return text;
    }

    std::vector<std::string> events;
    // Optional hook, empty by default. It lets a test act from inside the control's own report,
    // for example by taking the parameter away.
    std::function<void()> onNotify;
};

// Picks the parameter that makeParameter builds. The tables store this value rather than a
// parameter, so each run starts with a fresh one at its known start value.
enum class Kind { kFloat, kInt, kBool, kList, kColor, kScroll, kCurve };

// Builds a parameter that is not yet connected to a controller, so nothing done here reaches a
// log. Limits are set before the values that must lie within them. The start values matter: the
// expected strings in the tables are worked out from them.
ObjectRef<IParameter> makeParameter(Kind kind) {
    switch (kind) {
    case Kind::kFloat: {
        auto p = makeRef<FloatParam>(MutableCString("level"));
        p->setMin(Variant(0.0));
        p->setMax(Variant(1.0));
        // The wheel step of a float slider follows from this: the expected step is an eighth of
        // the range, from 0.5 to 0.625.
        p->setPrecision(8);
        p->setDefault(Variant(0.25));
        // Half the range, so that a drag has equal room both ways. A quarter of the track up gives
        // 0.75, and the default of 0.25 differs from it, so a reset is visible as a change.
        p->setValue(Variant(0.5), false);
        return p;
    }
    case Kind::kCurve: { // a fader law: positions are the square root of the value
        auto p = makeRef<FloatParam>(MutableCString("volume"));
        p->setMin(Variant(0.0));
        p->setMax(Variant(1.0));
        p->setValue(Variant(0.25), false);
        // With this curve the value 0.25 sits at position 0.5. A drag by a quarter of the track
        // goes to position 0.75, and the value becomes 0.75 squared, 0.5625. A slider that added
        // the distance to the value itself would give 0.5.
        p->setCurve(makeRef<ConcaveCurve>().get());
        return p;
    }
    case Kind::kInt: {
        auto p = makeRef<IntParam>(MutableCString("count"));
        p->setMin(Variant(0));
        p->setMax(Variant(10));
        p->setDefault(Variant(2));
        // Five of ten is position 0.5. A quarter of the track further is 7.5, which the integer
        // parameter takes as 8. The default of 2 differs from both the start and the ends.
        p->setValue(Variant(5), false);
        return p;
    }
    case Kind::kBool:
        // A plain parameter with no limits set here. The toggle cases take it from its start to 1
        // with a click.
        return makeRef<Parameter>(MutableCString("mute"));
    case Kind::kList: {
        auto p = makeRef<ListParam>(MutableCString("choice"));
        p->addString(String::fromUTF8("A"), -1);
        p->addString(String::fromUTF8("B"), -1);
        p->addString(String::fromUTF8("C"), -1);
        // Starts at the middle entry, so a step or a choice in either direction changes the value:
        // a wheel step down gives 0, the last entry gives 2.
        p->setValue(Variant(1), false);
        return p;
    }
    case Kind::kColor:
        return makeRef<ColorParam>(MutableCString("color"));
    case Kind::kScroll: {
        auto p = makeRef<ScrollParam>(MutableCString("scroll"));
        // A fifth of the content shows and 100 points are hidden, so a page is 100 * 0.2 / 0.8 =
        // 25. On a track of 110 points the thumb takes 22 and leaves 88 to travel, so dragging it
        // by 22 points moves the value by a quarter of 100, from 50 to 75.
        p->setRange(100, 0.2f);
        p->setValue(Variant(50), false);
        return p;
    }
    }
    // Reached only with a value outside the enumeration, as each enumerator returns from its own
    // case.
    return nullptr;
}

class StockControlTest : public test::GUITest {
protected:
    // The classes must be registered before a view can be made from their identifiers. Slider mode
    // 2 is the starting point for each test; tests that depend on another mode set it themselves.
    void SetUp() override {
        GUITest::SetUp();
        registerStockControls();
        window = makeWindow(Rect(0, 0, 300, 300));
        windowId = idOf(window.get());
        setMode(2);
    }
    // Drops the window first, so that its controls go while their classes are still registered.
    // The slider mode lives in the framework configuration, outside the fixture, and would
    // otherwise carry over into the next test.
    void TearDown() override {
        window = nullptr;
        unregisterStockControls();
        ZorvGetFrameworkConfiguration().removeValue(Slider::kModeSection, Slider::kModeKey);
        GUITest::TearDown();
    }

    // Writes the mode to the configuration rather than to a slider, so it is not tied to one
    // control.
    static void setMode(std::int32_t mode) {
        Variant value(mode);
        ZorvGetFrameworkConfiguration().setValue(Slider::kModeSection, Slider::kModeKey, value);
    }

    /** A control of the class at rect (window coordinates) with the style word, in the window. */
    IView* place(const UID& classID, Rect rect, std::uint32_t style = 0) {
        ObjectRef<IView> view = makeView(classID, rect);
        if (!view) return nullptr;
        // A style of zero is not written, which leaves the view with the style it was made with.
        if (style) View::setStyle(view.get(), style, 0);
        // The local reference ends with this method, so the window becomes the owner. The returned
        // pointer holds good until the view is removed from the window; a test that needs it
        // longer takes its own reference.
        window->addChild(view.get());
        gui.runPass();
        return view.get(); // the window keeps it
    }

public:
    // Public because the gestures are free functions that return lambdas and cannot reach the
    // protected members. The pass after each event lets the GUI handle it before the next one is
    // injected or a result is checked.
    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }

protected:
    ObjectRef<IView> window;
    WindowId windowId = 0;
};

// May give null for a view without a parameter control, which the form test relies on to report
// "no control".
IParameterControl* controlOf(IView* view) { return getParameterControl(view); }

// ---- gestures against a recording controller -------------------------------------------------------------

enum class Input { kMouse, kTouch };

/** A gesture at window points, by mouse or touch; the control lies at (20, 20). */
using Gesture = std::function<void(StockControlTest& test, WindowId window, Input input)>;

/** clicks is the mouse's click count; a touch carries none. */
BackendEvent pointer(WindowId window, Input input, std::int32_t phase, Point at, std::uint32_t keys = 0,
                     std::int32_t clicks = 1) {
    // A mouse event states the buttons that are down after it, so a press and a move carry the
    // left button while a release carries only the modifier keys.
    if (input == Input::kMouse) {
        BackendEvent event =
            test::mouseInput(window, phase, at, phase == MouseEvent::kUp ? keys : keys | kLeftButton);
        event.mouse.clickCount = clicks;
        return event;
    }
    const std::int32_t type = phase == MouseEvent::kDown ? TouchEvent::kBegin
                              : phase == MouseEvent::kUp ? TouchEvent::kEnd
                                                         : TouchEvent::kMove;
    // Begin, move and end carry the same touch number, 7, so that they belong to one finger and
    // form one gesture.
    BackendEvent event = test::touchInput(window, type, 7, at);
    event.touch.keys = keys;
    return event;
}

/** Press at from, move by the steps (points up for a vertical control), release where it ended. */
Gesture drag(Point from, std::vector<Point> moves, std::uint32_t keys = 0) {
    // Captures by value, because the lambda is kept in a static table and runs long after this
    // function's arguments are gone. The press is sent without the modifier keys: they come with
    // the moves and the release, so the fine drag has Shift down only once it is under way.
    return [=](StockControlTest& test, WindowId window, Input input) {
        test.send(pointer(window, input, MouseEvent::kDown, from));
        Point at = from;
        for (const Point& move : moves) {
            // Steps add up, each from where the last one ended. Moves of -78 and then 52 from y 60
            // go to -18 and then 34, which is 26 points above the press.
            at = Point(at.x + move.x, at.y + move.y);
            test.send(pointer(window, input, MouseEvent::kMove, at, keys));
        }
        test.send(pointer(window, input, MouseEvent::kUp, at, keys));
    };
}
// The click count goes into both press and release. For touch it is dropped, so a row with two
// clicks describes a double click by mouse but a single tap by touch.
Gesture click(Point at, std::int32_t clicks = 1) {
    return [=](StockControlTest& test, WindowId window, Input input) {
        test.send(pointer(window, input, MouseEvent::kDown, at, 0, clicks));
        test.send(pointer(window, input, MouseEvent::kUp, at, 0, clicks));
    };
}
// The point (30, 40) lies inside both the vertical and the horizontal control rectangle, so the
// same gesture serves either. The input kind is ignored, and the rows that use it are not run by
// touch.
Gesture wheel(std::int32_t direction) {
    return [=](StockControlTest& test, WindowId window, Input) {
        test.send(test::wheelAt(window, Point(30, 40), direction));
    };
}
Gesture key(std::int32_t code) {
    return [=](StockControlTest& test, WindowId window, Input) {
        // A right-button press gives the control the focus and starts no gesture.
        test.send(test::pressAt(window, Point(30, 40), kRightButton));
        test.send(test::releaseAt(window, Point(30, 40), 0));
        test.send(test::keyInput(window, KeyEvent::kDown, code));
    };
}

// Rows are filled in by position, so the order of these fields is part of the table. The strings
// are complete logs: an additional or missing event fails the row just as a wrong value does.
struct GestureCase {
    const char* what;
    UID classID;
    std::uint32_t style;
    Kind kind;
    std::int32_t mode; // the slider mode in force
    Gesture gesture;
    bool pointerGesture; // also made by touch
    const char* mouse;   // what the controller hears
    const char* touch;   // null: as the mouse
};

// Vertical controls lie at (20, 20) sized 40 x 110: the slider's track is 104 points long, so 26 points
// are a quarter. Horizontal ones at (20, 20) sized 110 x 40.
const Rect kVertical(20, 20, 60, 130);
// The track leaves 3 points free at either end, so it runs from 23 to 127. On a horizontal slider
// x 49 is (49 - 23) / 104 = 0.25; on a vertical one, which counts from the bottom, y 101 is (127 -
// 101) / 104 = 0.25.
const Rect kHorizontal(20, 20, 130, 60);

class GestureTest : public StockControlTest, public ::testing::WithParamInterface<GestureCase> {
protected:
    // Makes one gesture on a new control with a new parameter and controller, and returns what the
    // controller heard. It can be called several times in one test, since it leaves the window
    // empty again. If asked, it also returns the parameter's value as text in the form "before ->
    // after".
    std::string run(Input input, std::uint32_t flags = 0, std::string* value = nullptr) {
        const GestureCase& c = GetParam();
        setMode(c.mode);
        IView* view =
            place(c.classID, (c.style & StockControl::kHorizontal) ? kHorizontal : kVertical, c.style);
        EXPECT_TRUE(view);
        ObjectRef<IParameter> parameter = makeParameter(c.kind);
        auto controller = makeRef<RecordingController>();
        parameter->connect(controller.get(), 1);
        // Set after the controller is connected and before the control is bound, so the control
        // meets the parameter in its disabled or read-only state from the start.
        if (flags) parameter->setFlag(flags, true);
        EXPECT_TRUE(controlOf(view)->setParameter(parameter.get()));
        // A tool button stands for one value of its parameter, and this gives it 2. The list
        // parameter starts at 1, so a click has something to change. Other controls skip the line.
        if (auto* tool = dynamic_cast<ToolButton*>(controlOf(view))) tool->setProperty("value", Variant(2));
        const std::string before = valueText(parameter->getValue());
        c.gesture(*this, windowId, input);
        if (value) *value = before + " -> " + valueText(parameter->getValue());
        // The view goes before the log is read, so an edit still open at the end of the gesture
        // would add its end to the log. It also keeps the next run's control from lying over this
        // one.
        window->removeChild(view);
        return controller->log();
    }
};

// Touch is held to the same log as the mouse unless the row gives one of its own. The rows that do
// so differ because a touch has no click count, or repeat the mouse's log to state the match
// outright.
TEST_P(GestureTest, MakesTheEditBracketTheControllerExpects) {
    const GestureCase& c = GetParam();
    EXPECT_EQ(run(Input::kMouse), c.mouse);
    if (c.pointerGesture) {
        EXPECT_EQ(run(Input::kTouch), c.touch ? c.touch : c.mouse) << "by touch";
    }
}

TEST_P(GestureTest, DisabledOrReadOnlyTakesNoEdit) {
    const GestureCase& c = GetParam();
    for (const std::uint32_t flag : {IParameter::kDisabled, IParameter::kReadOnly}) {
        for (const Input input : {Input::kMouse, Input::kTouch}) {
            if (input == Input::kTouch && !c.pointerGesture) continue;
            std::string value;
            EXPECT_EQ(run(input, flag, &value), "") << "flag " << flag;
            // Compares the two halves of the "before -> after" text. The empty log alone would not
            // show a value that was changed without telling the controller.
            EXPECT_EQ(value.substr(0, value.find(" -> ")), value.substr(value.find(" -> ") + 4))
                << "flag " << flag;
        }
    }
}

// Slider drags start from the value, not from the point pressed: 26 points up from 0.5 give 0.75,
// and with Shift a tenth of that, 0.525. The position is worked out from the press, so a drag 78
// points up stops at 1, and coming back 52 gives 0.75 rather than 0.5. In mode 1 the press itself
// jumps, so a tap at y 60 sets (127 - 60) / 104 = 0.644231. A value box needs 50 points for a
// quarter.
const GestureCase kGestureCases[] = {
    // Sliders: relative drags, jumps, the fine key, defaults, steps.
    {"slider relative drag float", Slider::kClassID, 0, Kind::kFloat, 0,
     drag(Point(40, 60), {{0, -26}, {0, -13}}), true, "begin, set 0.75, set 0.875, end, notify 2 0.875",
     nullptr},
    {"slider relative drag past the end and back", Slider::kClassID, 0, Kind::kFloat, 0,
     drag(Point(40, 60), {{0, -78}, {0, 52}}), true, "begin, set 1, set 0.75, end, notify 2 0.75", nullptr},
    {"slider jump float", Slider::kClassID, 0, Kind::kFloat, 1, drag(Point(40, 101), {{0, -26}}), true,
     "begin, set 0.25, set 0.5, end, notify 2 0.5", nullptr},
    // The program's mode 2: a press moves nothing (a tempo must not jump), the drag moves from the value.
    {"slider mode 2 drags from the value for mouse and touch", Slider::kClassID, 0, Kind::kFloat, 2,
     drag(Point(40, 101), {{0, -26}}), true, "begin, set 0.75, end, notify 2 0.75",
     "begin, set 0.75, end, notify 2 0.75"},
    {"slider other mode as mode 2", Slider::kClassID, 0, Kind::kFloat, 7, drag(Point(40, 101), {}), true,
     "begin, end", "begin, end"},
    {"slider horizontal jump", Slider::kClassID, StockControl::kHorizontal, Kind::kFloat, 1,
     drag(Point(49, 40), {{26, 0}}), true, "begin, set 0.25, set 0.5, end, notify 2 0.5", nullptr},
    {"slider fine drag", Slider::kClassID, 0, Kind::kFloat, 0, drag(Point(40, 60), {{0, -26}}, kShiftKey),
     true, "begin, set 0.525, end, notify 2 0.525", nullptr},
    {"slider on a fader curve", Slider::kClassID, 0, Kind::kCurve, 0, drag(Point(40, 60), {{0, -26}}), true,
     "begin, set 0.5625, end, notify 2 0.5625", nullptr},
    {"slider int drag", Slider::kClassID, 0, Kind::kInt, 0, drag(Point(40, 60), {{0, -26}}), true,
     "begin, set 8, end, notify 2 8", nullptr},
    // A touch carries no click count: by touch the same gesture is a tap, which jumps.
    {"slider double click default", Slider::kClassID, 0, Kind::kFloat, 1, click(Point(40, 60), 2), true,
     "begin, set 0.25, end, notify 2 0.25", "begin, set 0.644231, end, notify 2 0.644231"},
    {"slider keys without move change nothing", Slider::kClassID, 0, Kind::kFloat, 0, drag(Point(40, 60), {}),
     true, "begin, end", nullptr},
    {"slider wheel up steps", Slider::kClassID, 0, Kind::kFloat, 0, wheel(WheelEvent::kUp), false,
     "begin, set 0.625, end, notify 2 0.625", nullptr},
    {"slider arrow down steps", Slider::kClassID, 0, Kind::kInt, 0, key(kKeyDown), false,
     "begin, set 4, end, notify 2 4", nullptr},
    // Buttons.
    {"toggle click bool", ToggleButton::kClassID, 0, Kind::kBool, 0, click(Point(40, 60)), true,
     "begin, set 1, end, notify 2 1", nullptr},
    {"toggle click int", ToggleButton::kClassID, 0, Kind::kInt, 0, click(Point(40, 60)), true,
     "begin, set 0, end, notify 2 0", nullptr},
    {"toggle released outside", ToggleButton::kClassID, 0, Kind::kBool, 0, drag(Point(40, 60), {{200, 0}}),
     true, "", nullptr},
    {"momentary press", MomentaryButton::kClassID, 0, Kind::kBool, 0, click(Point(40, 60)), true,
     "begin, set 1, set 0, end, notify 2 0", nullptr},
    {"list buttons third entry", ListButtons::kClassID, 0, Kind::kList, 0, click(Point(40, 120)), true,
     "begin, set 2, end, notify 2 2", nullptr},
    {"list buttons horizontal first", ListButtons::kClassID, StockControl::kHorizontal, Kind::kList, 0,
     click(Point(30, 40)), true, "begin, set 0, end, notify 2 0", nullptr},
    {"list buttons wheel", ListButtons::kClassID, 0, Kind::kList, 0, wheel(WheelEvent::kDown), false,
     "begin, set 0, end, notify 2 0", nullptr},
    {"tool button click", ToolButton::kClassID, ToolButton::kFirst, Kind::kList, 0, click(Point(40, 60)),
     true, "begin, set 2, end, notify 2 2", nullptr},
    // Value box, scroll bar, colour swatch.
    {"value box drag", ValueBox::kClassID, 0, Kind::kFloat, 0, drag(Point(40, 60), {{0, -50}}), true,
     "begin, set 0.75, end, notify 2 0.75", nullptr},
    {"value box double click default", ValueBox::kClassID, 0, Kind::kInt, 0, click(Point(40, 60), 2), true,
     "begin, set 2, end, notify 2 2", "begin, end"},
    {"scroll bar thumb drag", ScrollBar::kClassID, 0, Kind::kScroll, 0, drag(Point(40, 75), {{0, 22}}), true,
     "begin, set 75, end, notify 2 75", nullptr},
    // A fifth of the content shows: a page is 25 of the 100 points that do not.
    {"scroll bar page", ScrollBar::kClassID, 0, Kind::kScroll, 0, click(Point(40, 125)), true,
     "begin, set 75, end, notify 2 75", nullptr},
    {"scroll bar page back", ScrollBar::kClassID, 0, Kind::kScroll, 0, click(Point(40, 25)), true,
     "begin, set 25, end, notify 2 25", nullptr},
    {"colour swatch click asks for the menu", ColorSwatch::kClassID, 0, Kind::kColor, 0, click(Point(40, 60)),
     true, "notify 4", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Controls, GestureTest, ::testing::ValuesIn(kGestureCases), test::CaseName());

// ---- paging a scroll bar by the content that shows
// ---------------------------------------------------------

TEST_F(StockControlTest, APressBesideTheThumbPagesByTheLengthThatShows) {
    struct Case {
        const char* what;
        std::int32_t hidden; // the range: the content's length less what shows
        float page;          // the share of the content that shows
        std::int32_t from;
        std::int32_t pressY; // window point on the track (20 .. 130)
        std::int32_t expected;
    };
    const Case cases[] = {
        {"a quarter shows: 1024 of 4096", 3072, 0.25f, 0, 125, 1024},
        {"a quarter shows, back from the end", 3072, 0.25f, 3072, 25, 2048},
        {"1024 of 1536: one page reaches the end", 512, 1024.0f / 1536.0f, 0, 125, 512},
        {"1024 of 1536: one page back reaches the start", 512, 1024.0f / 1536.0f, 512, 25, 0},
        {"a tenth shows", 900, 0.1f, 450, 125, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IView* view = place(ScrollBar::kClassID, kVertical);
        ASSERT_TRUE(view);
        auto scroll = makeRef<ScrollParam>(MutableCString("scroll"));
        // The range comes before the value, so that a start such as 3072 lies within it.
        scroll->setRange(c.hidden, c.page);
        scroll->setValue(Variant(c.from), false);
        ASSERT_TRUE(controlOf(view)->setParameter(scroll.get()));
        send(test::pressAt(windowId, Point(40, c.pressY)));
        send(test::releaseAt(windowId, Point(40, c.pressY)));
        EXPECT_EQ(scroll->getValue().asInt(), c.expected);
        // The next case places its scroll bar on the same spot, so this one has to make room.
        window->removeChild(view);
    }
}

// ---- the edit's end when the parameter goes mid-drag
// -------------------------------------------------------

TEST_F(StockControlTest, AParameterReplacedMidDragEndsTheEditAndTheDragSetsNothingMore) {
    IView* view = place(Slider::kClassID, kVertical);
    ObjectRef<IParameter> first = makeParameter(Kind::kFloat);
    ObjectRef<IParameter> second = makeParameter(Kind::kFloat);
    auto firstController = makeRef<RecordingController>();
    auto secondController = makeRef<RecordingController>();
    first->connect(firstController.get(), 1);
    second->connect(secondController.get(), 1);
    setMode(0);
    ASSERT_TRUE(controlOf(view)->setParameter(first.get()));
    send(test::pressAt(windowId, Point(40, 60)));
    // From y 60 to 34 is 26 points, a quarter of the track, so the first parameter goes from 0.5
    // to 0.75 before it is replaced.
    send(test::moveTo(windowId, Point(40, 34)));
    controlOf(view)->setParameter(second.get());
    send(test::moveTo(windowId, Point(40, 21)));
    send(test::releaseAt(windowId, Point(40, 21)));
    EXPECT_EQ(firstController->log(), "begin, set 0.75, end");
    EXPECT_EQ(secondController->log(), "");
    // The flag marks an edit in progress. If it stayed set, the parameter would look as if someone
    // were still dragging it.
    EXPECT_FALSE(first->hasFlag(IParameter::kEditing));
    // The next drag edits the new parameter.
    send(test::pressAt(windowId, Point(40, 60)));
    send(test::moveTo(windowId, Point(40, 34)));
    send(test::releaseAt(windowId, Point(40, 34)));
    EXPECT_EQ(secondController->log(), "begin, set 0.75, end, notify 2 0.75");
}

// Unlike a replaced parameter, a removed control also reports the result: the log has "notify 2
// 0.75" after the end. The later move and release find no control at that place and add nothing.
TEST_F(StockControlTest, AControlRemovedMidDragEndsTheEdit) {
    IView* view = place(Slider::kClassID, kVertical);
    ObjectRef<IParameter> parameter = makeParameter(Kind::kFloat);
    auto controller = makeRef<RecordingController>();
    parameter->connect(controller.get(), 1);
    setMode(0);
    ASSERT_TRUE(controlOf(view)->setParameter(parameter.get()));
    send(test::pressAt(windowId, Point(40, 60)));
    send(test::moveTo(windowId, Point(40, 34)));
    window->removeChild(view); // the control goes with its view
    send(test::moveTo(windowId, Point(40, 21)));
    send(test::releaseAt(windowId, Point(40, 21)));
    EXPECT_EQ(controller->log(), "begin, set 0.75, end, notify 2 0.75");
    EXPECT_FALSE(parameter->hasFlag(IParameter::kEditing));
}

TEST_F(StockControlTest, AControllerThatUnbindsOnTheReportIsSafe) {
    IView* view = place(ToggleButton::kClassID, kVertical);
    ObjectRef<IParameter> parameter = makeParameter(Kind::kBool);
    auto controller = makeRef<RecordingController>();
    parameter->connect(controller.get(), 1);
    ASSERT_TRUE(controlOf(view)->setParameter(parameter.get()));
    // The hook runs inside the control's own release handling and takes its parameter away there.
    // It captures the bare view pointer, which is good because the window holds the view
    // throughout the test.
    controller->onNotify = [view] { controlOf(view)->setParameter(nullptr); };
    send(test::pressAt(windowId, Point(40, 60)));
    send(test::releaseAt(windowId, Point(40, 60)));
    // The edit is complete and reported once although the binding ended during the report, and the
    // control must not touch the parameter again afterwards.
    EXPECT_EQ(controller->log(), "begin, set 1, end, notify 2 1");
    EXPECT_EQ(controlOf(view)->getParameter(), nullptr);
}

// ---- following the parameter -----------------------------------------------------------------------------

TEST_F(StockControlTest, ARedrawFollowsChangedAndNothingIsWrittenBack) {
    IView* view = place(Slider::kClassID, kVertical);
    ObjectRef<IParameter> parameter = makeParameter(Kind::kFloat);
    auto controller = makeRef<RecordingController>();
    parameter->connect(controller.get(), 1);
    ASSERT_TRUE(controlOf(view)->setParameter(parameter.get()));
    gui.runPass();
    // Discards what was drawn while placing and binding, so that the next call returns just the
    // area redrawn for the new value.
    backend->takePresentedArea(windowId);
    // The false argument keeps the change from the controller, and the control must not answer it
    // with an edit of its own: the log stays empty.
    parameter->setValue(Variant(0.125), false); // as a peer's value arrives
    gui.runPass();
    // Exactly the slider's rectangle: a larger area would mean that the window redraws more than
    // the control that changed.
    EXPECT_EQ(backend->takePresentedArea(windowId), Rect(20, 20, 60, 130));
    EXPECT_EQ(controller->log(), "");
    EXPECT_EQ(valueText(parameter->getValue()), "0.125");
}

TEST_F(StockControlTest, TheFillFollowsThePositionAndAnUnboundSliderIsDrawnFaded) {
    IView* view = place(Slider::kClassID, kVertical);
    // Renders the window anew at each call, so a reading shows the state at that time. The
    // rendered bitmap comes with a reference that adoptRef takes over.
    const auto alphaAt = [&](Point at) {
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        return shown ? shown->getPixel(at.x, at.y).alpha : 0;
    };
    const auto redAt = [&](Point at) {
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        return shown ? shown->getPixel(at.x, at.y).red : 0;
    };
    // Faded over the window's black back: darker than the empty track's own red (40).
    const std::uint8_t unbound = redAt(Point(40, 120));
    ObjectRef<IParameter> parameter = makeParameter(Kind::kFloat);
    controlOf(view)->setParameter(parameter.get());
    gui.runPass();
    EXPECT_LT(unbound, 40);
    EXPECT_EQ(alphaAt(Point(40, 120)), 255);
    // At 0.5 the fill ends half way along the track, near y 75. The point at y 120 lies below that
    // and has the fill's red of 86; the one at y 30 lies above it and shows the empty track's 40.
    EXPECT_EQ(redAt(Point(40, 120)), 86) << "filled below the value";
    EXPECT_EQ(redAt(Point(40, 30)), 40) << "empty above it";
}

// A pan's bar grows from the centre: for a bipolar parameter, or by the style bit where the host does not
// mark its pan bipolar. At a quarter, the bar fills either the start of the track up to the quarter, or
// from the quarter to the centre.
struct FillStartCase {
    const char* what;
    bool bipolar;
    std::uint32_t style;
    std::uint8_t nearStart, beforeCentre; // red 86 where filled, 40 where empty
};

class SliderFillStartTest : public StockControlTest, public ::testing::WithParamInterface<FillStartCase> {};

TEST_P(SliderFillStartTest, TheBarStartsWhereTheParameterOrStyleSays) {
    const FillStartCase& c = GetParam();
    // A track of 194 points from x 23 to 217: a quarter lies near 71 and the centre at 120. The
    // three points read at x 30, 100 and 180 fall before the quarter, between quarter and centre,
    // and beyond the centre.
    IView* view = place(Slider::kClassID, Rect(20, 140, 220, 160), StockControl::kHorizontal | c.style);
    ObjectRef<IParameter> parameter = makeParameter(Kind::kFloat);
    // Set in both directions, so the row decides the flag whatever the parameter starts with.
    parameter->setFlag(IParameter::kBipolar, c.bipolar);
    parameter->setValue(Variant(0.25), false);
    controlOf(view)->setParameter(parameter.get());
    gui.runPass();
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getPixel(30, 150).red, c.nearStart) << "near the start of the track";
    EXPECT_EQ(shown->getPixel(100, 150).red, c.beforeCentre) << "between the quarter and the centre";
    // Empty in all rows: with a value below the centre, the bar ends at the centre or before it.
    EXPECT_EQ(shown->getPixel(180, 150).red, 40) << "beyond the centre";
}

INSTANTIATE_TEST_SUITE_P(Table, SliderFillStartTest,
                         ::testing::Values(FillStartCase{"from the start", false, 0, 86, 40},
                                           FillStartCase{"bipolar from the centre", true, 0, 40, 86},
                                           FillStartCase{"centre style", false, Slider::kFromCentre, 40, 86}),
                         test::CaseName());

// ---- binding a form by the views' names ------------------------------------------------------------------

const char* const kForm = R"(<Theme name="stock">
	<Form name="Mixer" rect="0,0,300,200">
		<View class="Slider" name="volume" rect="0,0,30,100"/>
		<View class="Slider" name="strip/pan" rect="30,0,30,100" style="8"/>
		<View class="Slider" name="strip/eq/gain" rect="60,0,30,100"/>
		<View class="Slider" name="/Globals/master" rect="90,0,30,100"/>
		<View class="Slider" name="missing" rect="120,0,30,100"/>
		<View class="ScrollBar" name="volume" rect="150,0,30,100"/>
		<View class="Nonsense" name="volume" rect="180,0,30,100"/>
		<View class="Label" name="strip/eq" rect="210,0,30,100"/>
	</Form>
</Theme>)";

// Builds a tree for paths to walk: the mixer holds "volume", its child "strip" holds "pan", and
// "eq" below that holds "gain". "Globals" with "master" hangs under the root instead, and the
// mixer itself is not under the root.
class FormBindingTest : public StockControlTest {
protected:
    void SetUp() override {
        StockControlTest::SetUp();
        mixer = makeRef<Component>(String::fromUTF8("mixer"));
        mixer->getParams().addFloat(0, 1, MutableCString("volume"), 1);
        // Made with a bare new and handed to its parent by addChild further down, so the tree
        // keeps it and no reference is held here.
        auto* strip = new Component(String::fromUTF8("strip"));
        strip->getParams().addFloat(-1, 1, MutableCString("pan"), 2);
        auto* eq = new Component(String::fromUTF8("eq"));
        eq->getParams().addFloat(-12, 12, MutableCString("gain"), 3);
        strip->addChild(eq);
        mixer->addChild(strip);
        globals = new Component(String::fromUTF8("Globals"));
        globals->getParams().addFloat(0, 1, MutableCString("master"), 4);
        // The root component is shared by the whole process, so what is added here has to be taken
        // out again in TearDown.
        RootComponent::instance().addChild(globals);
    }
    void TearDown() override {
        // After a successful removal the reference comes back to this code, and adopting it in a
        // local releases it at once. If the root did not have the component, nothing is adopted,
        // so the reference is not released twice.
        if (RootComponent::instance().removeChild(globals)) ObjectRef<Component> gone = adoptRef(globals);
        mixer = nullptr;
        StockControlTest::TearDown();
    }

    ObjectRef<Component> mixer;
    Component* globals = nullptr;
};

struct PathCase {
    const char* what;
    const char* path;
    const char* found; // the parameter's name, or null
};

class FormPathTest : public FormBindingTest, public ::testing::WithParamInterface<PathCase> {};

// A path starts at the given component, or at the root if it begins with a slash, and its last
// part has to name a parameter of the component reached.
TEST_P(FormPathTest, FindsTheParameterThePathNames) {
    const PathCase& c = GetParam();
    IParameter* found = findFormParameter(mixer->asUnknown(), c.path);
    // A null in the table asks for no result at all, and the test must leave here, as the checks
    // below read the parameter's name.
    if (!c.found) {
        EXPECT_EQ(found, nullptr);
        return;
    }
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->getName().str(), c.found);
}

// "strip/volume" finds nothing although the mixer has a "volume": the search does not climb back
// to the parent unless the path says "..". "/strip/pan" finds nothing because the mixer is not a
// child of the root. A path that ends in a slash, or is only a slash, names no parameter.
const PathCase kPaths[] = {
    {"own parameter", "volume", "volume"},
    {"child component", "strip/pan", "pan"},
    {"grandchild component", "strip/eq/gain", "gain"},
    {"from the root", "/Globals/master", "master"},
    {"up and down again", "strip/../strip/pan", "pan"},
    {"unknown parameter", "missing", nullptr},
    {"unknown component", "bus/pan", nullptr},
    {"parameter of another component", "strip/volume", nullptr},
    {"root path without the root's child", "/strip/pan", nullptr},
    {"empty", "", nullptr},
    {"only a slash", "/", nullptr},
    {"trailing slash", "strip/", nullptr},
};

INSTANTIATE_TEST_SUITE_P(Paths, FormPathTest, ::testing::ValuesIn(kPaths), test::CaseName());

TEST_F(FormBindingTest, AFormBindsItsControlsByNameAndLeavesTheRestUnbound) {
    ObjectRef<ITheme> theme = test::makeTheme(kForm);
    ASSERT_TRUE(theme);
    ObjectRef<IView> form = adoptRef(theme->createView("Mixer", mixer->asUnknown()));
    ASSERT_TRUE(form);
    ASSERT_EQ(form->countChildren(), 7) << "the unknown class is left out";
    // Tells three outcomes apart: a view without a parameter control, a control with nothing
    // bound, and the name of the bound parameter. The index counts the views that were made, so
    // the one after the unknown class moves up: index 6 is the label.
    const auto boundName = [&](std::int32_t index) -> std::string {
        IParameterControl* control = controlOf(form->getChild(index));
        if (!control) return "no control";
        return control->getParameter() ? control->getParameter()->getName().str() : "unbound";
    };
    EXPECT_EQ(boundName(0), "volume");
    EXPECT_EQ(boundName(1), "pan");
    EXPECT_EQ(boundName(2), "gain");
    EXPECT_EQ(boundName(3), "master");
    EXPECT_EQ(boundName(4), "unbound");
    EXPECT_EQ(boundName(5), "unbound") << "a float parameter is no scroll parameter";
    EXPECT_EQ(boundName(6), "unbound") << "a component is no parameter";
    // The style attribute "8" of the second view must reach the view as its style word, where it
    // makes the slider horizontal.
    EXPECT_EQ(PackedOption::read(form->getChild(1)).first, StockControl::kHorizontal);
}

// ---- registration and bad input ---------------------------------------------------------------------------

TEST_F(StockControlTest, EveryClassIsMadeByItsIdentifierAndKnownToFormsByItsName) {
    std::int32_t count = 0;
    // The table of classes ends with an entry whose form name is null. Each entry has to work in
    // both ways: its name known to the theme manager and its identifier able to make a view with a
    // parameter control.
    for (const StockControlClass* entry = getStockControlClasses(); entry->formClass; ++entry, ++count) {
        SCOPED_TRACE(entry->formClass);
        EXPECT_TRUE(ZorvGetThemeManager().isControlClass(entry->formClass));
        ObjectRef<IView> view = makeView(entry->classID);
        ASSERT_TRUE(view);
        EXPECT_NE(controlOf(view.get()), nullptr);
    }
    // A class added to the table has to be counted here as well.
    EXPECT_EQ(count, 14);
    registerStockControls(); // a second start-up call changes nothing
    EXPECT_TRUE(ZorvGetThemeManager().isControlClass(Slider::kFormClass));
    // One call undoes the registration although it was made twice, so registrations are not
    // counted.
    unregisterStockControls();
    EXPECT_FALSE(ZorvGetThemeManager().isControlClass(Slider::kFormClass));
    void* out = nullptr;
    // With the classes unregistered, the plug-in manager can no longer create a control by its
    // identifier.
    EXPECT_NE(ZorvGetPlugInManager().createInstance(Slider::kClassID, IView::iid, &out), kResultOk);
    // Brings the classes back, so that TearDown finds the state that SetUp left.
    registerStockControls();
}

// A refusal has two parts: the call returns false, and the control stays unbound instead of
// holding a parameter it cannot draw. Each pair here lacks what the control needs, such as a float
// for list buttons or a colour for a toggle.
TEST_F(StockControlTest, ParametersAControlCannotShowAreRefused) {
    struct Refusal {
        UID classID;
        Kind kind;
    };
    for (const Refusal& refusal :
         {Refusal{ScrollBar::kClassID, Kind::kFloat}, Refusal{ColorSwatch::kClassID, Kind::kInt},
          Refusal{ListButtons::kClassID, Kind::kFloat}, Refusal{ToggleButton::kClassID, Kind::kColor},
          Refusal{ImageView::kClassID, Kind::kInt}}) {
        ObjectRef<IView> view = makeView(refusal.classID, kVertical);
        ObjectRef<IParameter> parameter = makeParameter(refusal.kind);
        EXPECT_FALSE(controlOf(view.get())->setParameter(parameter.get()));
        EXPECT_EQ(controlOf(view.get())->getParameter(), nullptr);
    }
}

/** The controller of a command button: answers the commands it is asked and records those run. */
class ButtonCommands : public Implements<Object, IParamListener, ICommandHandler> {
public:
    bool paramChanged(IParameter*) override { return true; }
    void paramEditing(IParameter*, bool) override {}
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        // A request with checkOnly set asks whether the command could run. It is answered with yes
        // but not recorded, since counting it would make a single click look like several runs.
        if (!command.checkOnly) runs.push_back(std::string(command.getCategory()) + "/" + command.getName());
        return true;
    }
    std::vector<std::string> runs;
};

// A button bound to a command runs it once per click, on the release inside, whether mouse or touch.
TEST_F(StockControlTest, AButtonRunsItsCommandOnceOnAClick) {
    // The events are kept as a list and sent one by one, so mouse and touch rows share one loop.
    // The last field is the number of runs expected in total.
    struct Case {
        const char* what;
        std::vector<BackendEvent> events;
        bool disabled;
        std::size_t runs;
    };
    // The button covers 20 to 100 by 20 to 40, so (50, 30) is on it and (150, 150) is on the bare
    // window.
    const Point inside(50, 30), outside(150, 150);
    const Case cases[] = {
        {"a click", {test::pressAt(windowId, inside), test::releaseAt(windowId, inside)}, false, 1},
        {"a press released outside",
         {test::pressAt(windowId, inside), test::moveTo(windowId, outside, kLeftButton),
          test::releaseAt(windowId, outside)},
         false,
         0},
        {"a touch",
         {test::touchInput(windowId, TouchEvent::kBegin, 1, inside),
          test::touchInput(windowId, TouchEvent::kEnd, 1, inside)},
         false,
         1},
        {"a click on a disabled command",
         {test::pressAt(windowId, inside), test::releaseAt(windowId, inside)},
         true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Takes a reference of its own besides the window's, so the view lasts through the removal
        // at the end of the loop.
        ObjectRef<IView> view(place(MomentaryButton::kClassID, Rect(20, 20, 100, 40)));
        auto* button = static_cast<MomentaryButton*>(controlOf(view.get()));
        auto controller = makeRef<ButtonCommands>();
        auto parameter = makeRef<CommandParam>(MutableCString("storePreset"));
        parameter->setCommand("Presets", "Store Preset");
        parameter->connect(controller.get(), 1);
        // Disabling goes through the parameter and not the button: a click then runs nothing
        // although the controller would accept the command.
        parameter->setEnabled(!c.disabled);
        ASSERT_TRUE(button->setParameter(parameter.get()));
        EXPECT_TRUE(button->isCommand());
        bool pressedMeanwhile = false;
        for (const BackendEvent& event : c.events) {
            send(event);
            pressedMeanwhile = pressedMeanwhile || button->isPressed();
        }
        EXPECT_EQ(controller->runs.size(), c.runs);
        if (c.runs) {
            EXPECT_EQ(controller->runs.front(), "Presets/Store Preset");
        }
        EXPECT_FALSE(button->isPressed());
        // A command parameter is a trigger and not a state: once the click is over, its value is 0
        // again whether the command ran or not.
        EXPECT_EQ(parameter->getValue().asInt64(), 0) << "the command falls back to off";
        // Unbinds the button while the parameter of this round is still held, before the view is
        // taken out of the window.
        button->setParameter(nullptr);
        window->removeChild(view.get());
    }
}

TEST_F(StockControlTest, InputOutOfRangeIsHeldOrIgnored) {
    IView* view = place(Slider::kClassID, kVertical);
    ObjectRef<IParameter> parameter = makeParameter(Kind::kFloat);
    auto controller = makeRef<RecordingController>();
    parameter->connect(controller.get(), 1);
    auto* slider = static_cast<Slider*>(controlOf(view));
    slider->setParameter(parameter.get());
    // The number identifies this edit, and the calls below have to present it. Zero means that no
    // edit was started, which is the answer to a second call while the first edit is open.
    const std::uint32_t gesture = slider->beginGesture();
    ASSERT_NE(gesture, 0u);
    EXPECT_EQ(slider->beginGesture(), 0u) << "one edit at a time";
    // No number sets nothing at all. A position too large is held at the end of the track, so the
    // three calls leave a single "set 1" in the log: repeating the same value is not another edit
    // step.
    slider->setPosition(gesture, std::numeric_limits<double>::quiet_NaN());
    slider->setPosition(gesture, std::numeric_limits<double>::infinity());
    slider->setPosition(gesture, 7.5);
    // The number is off by one, so the call is passed over. If it were accepted, the log would
    // have "set 0.5" after the 1.
    slider->setPosition(gesture + 1, 0.5); // not this gesture
    slider->endGesture(gesture);
    EXPECT_EQ(controller->log(), "begin, set 1, end, notify 2 1");
    controller->events.clear();
    // A wheel of a device reporting nonsense: no step for no number, at most 100 for a huge one.
    BackendEvent nan = test::wheelAt(windowId, Point(30, 40), WheelEvent::kDown);
    // A NaN compares false with everything, so a plain test on its sign could take it for a step
    // in one direction. The control must open no edit for it.
    nan.wheel.delta = std::numeric_limits<float>::quiet_NaN();
    send(nan);
    EXPECT_EQ(controller->log(), "");
    // A list of a billion entries shows its first 64 buttons.
    IView* list = place(ListButtons::kClassID, kHorizontal);
    ObjectRef<IParameter> huge = makeRef<IntParam>(MutableCString("huge"));
    huge->setMax(Variant(std::int64_t{1000000000}));
    controlOf(list)->setParameter(huge.get());
    // The count is capped, so drawing and hit testing do not run through a billion entries. The
    // pass that follows draws the list to show that it gets by with the cap.
    EXPECT_EQ(static_cast<ListButtons*>(controlOf(list))->countEntries(), ListButtons::kMaxEntries);
    gui.runPass();
}

// A title wider than its button ends in "…" inside the button instead of running past both of its edges.
TEST_F(StockControlTest, ListButtonTitlesStayInsideTheirButtons) {
    // Three entries share a width of 240, so a button is 80 wide and the second one covers x 80 to
    // 159. Its title is far too long for that, while both neighbours have short ones.
    IView* list = place(ListButtons::kClassID, Rect(0, 0, 240, 30), StockControl::kHorizontal);
    auto pages = makeRef<ListParam>(MutableCString("pages"));
    for (const char* title : {"Transport", "Instrument Tracks And Their Inputs", "Mix"})
        pages->addString(String::fromUTF8(title), -1);
    ASSERT_TRUE(controlOf(list)->setParameter(pages.get()));
    gui.runPass();
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
    ASSERT_TRUE(shown);
    // the second button, 80 wide: its light text pixels
    std::int32_t first = INT32_MAX;
    std::int32_t last = -1;
    for (std::int32_t y = 2; y < 28; ++y)
        for (std::int32_t x = 80; x < 160; ++x) {
            const Color pixel = shown->getPixel(x, y);
            // Keeps only bright pixels, whose three channels add up to 540 or more. The dark
            // button background falls below that, so what is left is the text.
            if (pixel.red + pixel.green + pixel.blue < 3 * 180) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    ASSERT_GE(last, 0) << "the title is drawn";
    // The text must keep at least one point clear of either edge of the button. Before this the
    // test asks that any text was found, since an empty button would pass the upper bound.
    EXPECT_GE(first, 81);
    EXPECT_LE(last, 158);
}

TEST_F(StockControlTest, AContextMenuAsksTheControllerForTheMenu) {
    IView* view = place(ValueBox::kClassID, kVertical);
    ObjectRef<IParameter> parameter = makeParameter(Kind::kInt);
    auto controller = makeRef<RecordingController>();
    parameter->connect(controller.get(), 1);
    controlOf(view)->setParameter(parameter.get());
    ObjectRef<IViewControllerHost> host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    // The event goes straight to the view's controller, because its return value is what matters
    // here: true means the control took it, false leaves it to others.
    GUIEvent menu(kContextMenuEvent, 0);
    EXPECT_TRUE(host->getController()->handleEvent(menu));
    parameter->setFlag(IParameter::kReadOnly, true);
    EXPECT_FALSE(host->getController()->handleEvent(menu));
    // One entry although two events were sent: the second came when the parameter was read-only
    // and must not ask for a menu.
    EXPECT_EQ(controller->log(), "notify 4");
}

// ---- text controls ----------------------------------------------------------------------------------------

enum class TextKind { kString, kInt, kModel };

/** One step of a text edit: typed text, a key (with flags), or the focus going elsewhere. */
struct TextStep {
    // Which of the other fields count depends on this: typing and composing use the text, a key
    // uses the code and the modifiers, and a blur uses none of them.
    enum What { kType, kCompose, kKey, kBlur, kPress } what;
    std::string text = {};
    std::int32_t key = 0;
    std::uint32_t keys = 0;
};

// These short helpers keep the tables readable as a sequence of user actions. Fields they leave
// out keep their defaults.
TextStep type(std::string text) { return {TextStep::kType, std::move(text)}; }
TextStep compose(std::string text) { return {TextStep::kCompose, std::move(text)}; }
TextStep press(std::int32_t key, std::uint32_t keys = 0) { return {TextStep::kKey, {}, key, keys}; }
// A shortcut travels as a character key with the command modifier. The letter is put into the text
// field, from which the runner copies it into the key event.
TextStep ctrl(char c) { return {TextStep::kKey, std::string(1, c), kKeyCharacter, kCommandKey}; }
TextStep blur() { return {TextStep::kBlur}; }

struct TextCase {
    const char* what;
    UID classID;
    TextKind kind;
    // Two 32-bit words in one: the lower half becomes the view's style and the upper half its
    // second options word. The editor's constants are defined over the full 64 bits, which is why
    // this is not a plain style.
    std::uint64_t options;
    std::vector<TextStep> steps;
    const char* heard; // by the controller
    const char* text;  // the parameter's text afterwards
};

class TextEditTest : public StockControlTest, public ::testing::WithParamInterface<TextCase> {
protected:
    void TearDown() override {
        // The clipboard outlives the window, so text copied in one row could otherwise be pasted
        // in another.
        ZorvGetClipboard().empty();
        StockControlTest::TearDown();
    }

    // Plays the row's steps on a new editor and returns what the controller heard. The text comes
    // back through the second argument. Both views are removed at the end, so it can be called
    // repeatedly in one test.
    std::string run(std::uint32_t flags, std::string& text) {
        const TextCase& c = GetParam();
        IView* view = place(c.classID, Rect(20, 20, 200, 60));
        View::setStyle(view, static_cast<std::uint32_t>(c.options),
                       static_cast<std::uint32_t>(c.options >> 32));
        // A second control that can take the focus. A blur needs somewhere for the focus to go,
        // and this one lies clear of the editor.
        IView* elsewhere = place(Slider::kClassID, Rect(220, 20, 240, 130));
        ObjectRef<IParameter> parameter;
        ObjectRef<test::FakeTextModel> model;
        switch (c.kind) {
        case TextKind::kString:
            parameter = makeRef<StringParam>(MutableCString("name"));
            parameter->fromString(String::fromUTF8("hello"), false);
            break;
        case TextKind::kInt:
            parameter = makeParameter(Kind::kInt);
            break;
        case TextKind::kModel: {
            auto provider = makeRef<TextModelProvider>(MutableCString("lyrics"));
            model = makeRef<test::FakeTextModel>("la la");
            provider->setTextModel(model.get(), false);
            parameter = provider;
            break;
        }
        }
        auto controller = makeRef<RecordingController>();
        parameter->connect(controller.get(), 1);
        if (flags) parameter->setFlag(flags, true);
        EXPECT_TRUE(controlOf(view)->setParameter(parameter.get()));
        // A click far to the right of the short text gives the editor the focus and puts the caret
        // at the end, so typing " world" after "hello" appends it.
        send(test::pressAt(windowId, Point(190, 40)));
        send(test::releaseAt(windowId, Point(190, 40)));
        for (const TextStep& step : c.steps) {
            switch (step.what) {
            case TextStep::kType:
                send(test::textInput(windowId, step.text));
                break;
            case TextStep::kCompose:
                // Sends text that an input method is still composing. It is shown but not yet part
                // of the edit, so a Return after it finds nothing to set.
                send(test::textInput(windowId, step.text, TextInputEvent::kCompose));
                break;
            case TextStep::kKey: {
                BackendEvent key = test::keyInput(windowId, KeyEvent::kDown, step.key, step.keys);
                // Only shortcut steps have a text on a key. Keys such as Return or Backspace are
                // told by their code alone.
                if (!step.text.empty()) key.key.character = static_cast<char32_t>(step.text[0]);
                send(key);
                break;
            }
            case TextStep::kBlur:
                ZorvSetFocusView(elsewhere);
                gui.runPass();
                break;
            case TextStep::kPress:
                break;
            }
        }
        String value;
        // Asks the parameter and not the editor, so text that was typed but not committed does not
        // count.
        parameter->getString(value);
        text = value.toUTF8();
        window->removeChild(view);
        window->removeChild(elsewhere);
        return controller->log();
    }
};

// However many keys were pressed, a commit is one edit with one value. After a cancel the
// parameter still has its old text and the controller has heard nothing.
TEST_P(TextEditTest, CommitsSetTheParameterOnceAndCancelsSetNothing) {
    const TextCase& c = GetParam();
    std::string text;
    EXPECT_EQ(run(0, text), c.heard);
    EXPECT_EQ(text, c.text);
}

TEST_P(TextEditTest, DisabledOrReadOnlyTextIsNotEdited) {
    for (const std::uint32_t flag : {IParameter::kDisabled, IParameter::kReadOnly}) {
        std::string before, after;
        EXPECT_EQ(run(flag, after), "") << "flag " << flag;
    }
}

// In the row for moving and deleting, "hello" gets an accented letter of two bytes. Left and
// Backspace remove the "o" before it, End and Backspace remove the accented letter as a whole, and
// Home and Delete take the "h", leaving "ell". In the selection row Shift and two Lefts cover
// "lo", so typing "p!" gives "help!". Typing an "x" and deleting it leaves the text as it was, and
// no edit is made.
const TextCase kTextCases[] = {
    {"typed text committed by Return",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {type(" world"), press(kKeyReturn)},
     "begin, set hello world, end, notify 2",
     "hello world"},
    {"Enter commits too",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {type("!"), press(kKeyEnter)},
     "begin, set hello!, end, notify 2",
     "hello!"},
    {"losing the focus commits",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {type("?"), blur()},
     "begin, set hello?, end, notify 2",
     "hello?"},
    {"Escape cancels",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {type(" world"), press(kKeyEscape), blur()},
     "",
     "hello"},
    {"an unchanged text sets nothing",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {type("x"), press(kKeyBackspace), press(kKeyReturn)},
     "",
     "hello"},
    {"keys move and delete by characters",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {type("\xC3\xA9"), press(kKeyLeft), press(kKeyBackspace), press(kKeyEnd), press(kKeyBackspace),
      press(kKeyHome), press(kKeyDelete), press(kKeyReturn)},
     "begin, set ell, end, notify 2",
     "ell"},
    {"a selection is replaced by what is typed",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {press(kKeyLeft, kShiftKey), press(kKeyLeft, kShiftKey), type("p!"), press(kKeyReturn)},
     "begin, set help!, end, notify 2",
     "help!"},
    {"copy and paste through the clipboard",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {ctrl('a'), ctrl('c'), press(kKeyEnd), type(" "), ctrl('v'), press(kKeyReturn)},
     "begin, set hello hello, end, notify 2",
     "hello hello"},
    {"cut",
     TextEditor::kClassID,
     TextKind::kString,
     0,
     {ctrl('a'), ctrl('x'), ctrl('v'), ctrl('v'), blur()},
     "begin, set hellohello, end, notify 2",
     "hellohello"},
    {"the focus selects all with bit 46",
     TextEditor::kClassID,
     TextKind::kString,
     TextEditor::kSelectAllOnFocus,
     {type("bye"), press(kKeyReturn)},
     "begin, set bye, end, notify 2",
     "bye"},
    {"a composition is not text until committed",
     TextEditor::kClassID,
     TextKind::kString,
     TextEditor::kInputField,
     {compose("wo"), compose("wor"), press(kKeyReturn)},
     "",
     "hello"},
    {"a text model is edited",
     TextEditor::kClassID,
     TextKind::kModel,
     0x0000400100000008ull,
     {press(kKeyEnd), type("\nla"), press(kKeyReturn)},
     "begin, set [OBJECT], end, notify 2",
     "la la\nla"},
    {"a text box types a number",
     TextBox::kClassID,
     TextKind::kInt,
     0,
     {press(kKeyBackspace), type("7"), press(kKeyReturn)},
     "begin, set 7, end, notify 2 7",
     "7"},
};

INSTANTIATE_TEST_SUITE_P(Text, TextEditTest, ::testing::ValuesIn(kTextCases), test::CaseName());

/** Hears what a control announces, with its first argument. */
class AnnouncementRecorder : public Object {
public:
    // Receives messages because it is registered as an observer of the control. The entries are
    // joined as they come, so an announcement made twice would be seen as a longer text.
    void notify(ISubject*, IMessage& message) override {
        if (!heard.empty()) heard += ", ";
        heard += message.getID().str();
        if (message.getArgCount() > 0) heard += " " + std::to_string(message.getArg(0).asInt());
    }
    std::string heard;
};

struct EditEndCase {
    const char* what;
    std::vector<TextStep> steps;
    const char* heard;
};

class TextEditEndTest : public StockControlTest, public ::testing::WithParamInterface<EditEndCase> {};

// Whoever shows the editor (an item view's inline editor) closes it on this announcement.
TEST_P(TextEditEndTest, TheUserEndingAnEditIsAnnouncedOnce) {
    IView* view = place(TextEditor::kClassID, Rect(20, 20, 200, 60));
    IView* elsewhere = place(Slider::kClassID, Rect(220, 20, 240, 130));
    auto parameter = makeRef<StringParam>(MutableCString("name"));
    parameter->fromString(String::fromUTF8("hello"), false);
    auto* editor = static_cast<TextEditor*>(controlOf(view));
    ASSERT_TRUE(editor->setParameter(parameter.get()));
    auto recorder = makeRef<AnnouncementRecorder>();
    // The observer is attached to the control rather than to the view, and it is removed at the
    // end while both are still held.
    tz::addObserver(editor->asUnknown(), recorder.get());
    send(test::pressAt(windowId, Point(190, 40)));
    send(test::releaseAt(windowId, Point(190, 40)));
    // Handles typing, keys and the loss of focus, which are the steps that this table uses.
    // Characters of shortcuts are not filled in here as they are in the larger text tests.
    for (const TextStep& step : GetParam().steps) {
        if (step.what == TextStep::kType) send(test::textInput(windowId, step.text));
        if (step.what == TextStep::kKey) send(test::keyInput(windowId, KeyEvent::kDown, step.key, step.keys));
        if (step.what == TextStep::kBlur) {
            ZorvSetFocusView(elsewhere);
            gui.runPass();
        }
    }
    EXPECT_EQ(recorder->heard, GetParam().heard);
    tz::removeObserver(editor->asUnknown(), recorder.get());
}

// The number is 1 for a commit and 0 for a cancel. A Return without a change still ends the edit
// and is announced, although no value is set. Once ended, an edit is not announced again by a
// later blur or a second Escape.
const EditEndCase kEditEndCases[] = {
    {"Return commits", {type("!"), press(kKeyReturn)}, "editEnded 1"},
    {"Enter commits", {press(kKeyEnter)}, "editEnded 1"},
    {"Escape cancels", {type("!"), press(kKeyEscape)}, "editEnded 0"},
    {"the focus going commits", {type("!"), blur()}, "editEnded 1"},
    {"the focus going after Return ends nothing more", {press(kKeyReturn), blur()}, "editEnded 1"},
    {"Escape after Escape is left to the parents", {press(kKeyEscape), press(kKeyEscape)}, "editEnded 0"},
    {"moving the caret ends nothing", {press(kKeyLeft), type("x")}, ""},
};

INSTANTIATE_TEST_SUITE_P(Text, TextEditEndTest, ::testing::ValuesIn(kEditEndCases), test::CaseName());

// An item view asks the editor's control for its class to learn that it can continue a press inline.
TEST_F(StockControlTest, TheTextEditorReportsTheInlineEditorClassAndTheTextBoxDoesNot) {
    IView* editor = place(TextEditor::kClassID, Rect(20, 20, 200, 60));
    IView* box = place(TextBox::kClassID, Rect(20, 80, 200, 120));
    // An empty identifier stands for a view that has no controller to ask, and it matches neither
    // of the classes compared below.
    const auto classOf = [](IView* view) {
        auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
        return host ? getViewClassID(host->getController()) : UID();
    };
    EXPECT_EQ(classOf(editor), TextEditor::kInlineClassID);
    EXPECT_NE(classOf(box), TextEditor::kInlineClassID);
}

TEST_F(StockControlTest, TextThatIsNoUtf8OrTooLongIsRefusedWhole) {
    IView* view = place(TextEditor::kClassID, Rect(20, 20, 200, 60));
    auto parameter = makeRef<StringParam>(MutableCString("name"));
    parameter->fromString(String::fromUTF8("ok"), false);
    auto* editor = static_cast<TextEditor*>(controlOf(view));
    editor->setParameter(parameter.get());
    ASSERT_TRUE(editor->beginTextEdit());
    // These two bytes cannot occur in UTF-8. The text is turned down as a whole and nothing of it
    // is inserted.
    EXPECT_FALSE(editor->insert("\xFF\xFE"));
    // The text would be just at the limit if the editor were empty, but "ok" is already there. It
    // is refused rather than cut to what fits, and the edit stays open for the next insertion.
    EXPECT_FALSE(editor->insert(std::string(TextEditor::kMaxText, 'a')));
    EXPECT_TRUE(editor->insert("!"));
    EXPECT_EQ(editor->getText(), "ok!");
}

TEST_F(StockControlTest, ATextViewShowsTextAndTakesNoInput) {
    IView* view = place(TextView::kClassID, Rect(20, 20, 200, 100));
    auto provider = makeRef<TextModelProvider>(MutableCString("lyrics"));
    auto model = makeRef<test::FakeTextModel>("one\ntwo");
    provider->setTextModel(model.get(), false);
    auto controller = makeRef<RecordingController>();
    provider->connect(controller.get(), 1);
    EXPECT_TRUE(controlOf(view)->setParameter(provider.get()));
    send(test::pressAt(windowId, Point(50, 40)));
    // The press would give an editor the focus, so the typed text and the Return that follow would
    // reach it. The view takes none of it, and the model keeps both of its lines.
    send(test::releaseAt(windowId, Point(50, 40)));
    send(test::textInput(windowId, "x"));
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyReturn));
    EXPECT_EQ(controller->log(), "");
    EXPECT_EQ(model->text.toUTF8(), "one\ntwo");
    ObjectRef<IParameter> number = makeParameter(Kind::kInt);
    EXPECT_FALSE(controlOf(view)->setParameter(number.get())) << "a number is no text";
}

TEST_F(StockControlTest, AToolButtonTakesItsAttributesAsAToolBarSetsThem) {
    IView* view = place(ToolButton::kClassID, kVertical, ToolButton::kLast);
    auto* button = static_cast<ToolButton*>(controlOf(view));
    auto icon = makeRef<test::FakeImage>();
    ObjectRef<IParameter> modes = makeParameter(Kind::kList);
    EXPECT_TRUE(button->setProperty("icon", objectValue(static_cast<IImage*>(icon.get()))));
    EXPECT_TRUE(button->setProperty("value", Variant(3)));
    EXPECT_TRUE(button->setProperty("helpid", Variant(String::fromUTF8("pencil"))));
    EXPECT_TRUE(button->setProperty("modeParam", objectValue(modes.get())));
    // The icon is stored as an object in a variant and has to come back as the same image, so the
    // comparison is made on the interface pointer.
    EXPECT_EQ(button->getIcon(), static_cast<IImage*>(icon.get()));
    EXPECT_EQ(button->getToolValue(), 3);
    EXPECT_EQ(button->getHelpId().toUTF8(), "pencil");
    EXPECT_EQ(button->getModeParam(), modes.get());
    // Values that are no tool index are refused.
    EXPECT_FALSE(button->setProperty("value", Variant(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_FALSE(button->setProperty("value", Variant(1e12)));
    EXPECT_FALSE(button->setProperty("value", Variant(String::fromUTF8("2"))));
    EXPECT_EQ(button->getToolValue(), 3);
    // The tool parameter at 3 shows the button selected; drawn with its icon, nothing fails.
    ObjectRef<IParameter> tool = makeRef<IntParam>(MutableCString("tool"));
    tool->setMax(Variant(5));
    tool->setValue(Variant(3), false);
    button->setParameter(tool.get());
    // Selection is derived from comparing the button's own value with that of the bound parameter.
    // Both are 3 here, with the parameter's range of up to 5 allowing it.
    EXPECT_TRUE(button->isSelected());
    gui.runPass();
    // An empty variant is a valid icon and means none, so this call succeeds where a bad tool
    // value fails.
    EXPECT_TRUE(button->setProperty("icon", Variant()));
    EXPECT_EQ(button->getIcon(), nullptr);
}

// ---- the select box ---------------------------------------------------------------------------------------

class SelectBoxTest : public StockControlTest, public ::testing::WithParamInterface<Input> {
protected:
    void SetUp() override {
        StockControlTest::SetUp();
        view = place(SelectBox::kClassID, Rect(20, 20, 120, 40));
        parameter = makeParameter(Kind::kList);
        parameter->connect(controller.get(), 1);
        ASSERT_TRUE(controlOf(view)->setParameter(parameter.get()));
    }
    void TearDown() override {
        parameter = nullptr;
        StockControlTest::TearDown();
    }

    // Press and release at one point by the input of this run. A first tap on the box opens the
    // menu and a second one, in the menu, chooses a row.
    void tap(Point at) {
        send(pointer(windowId, GetParam(), MouseEvent::kDown, at));
        send(pointer(windowId, GetParam(), MouseEvent::kUp, at));
    }

    IView* view = nullptr;
    ObjectRef<IParameter> parameter;
    ObjectRef<RecordingController> controller = makeRef<RecordingController>();
};

TEST_P(SelectBoxTest, AChosenEntryIsSelectedInOneEditAndTheMenuCloses) {
    tap(Point(60, 30));
    ASSERT_EQ(ZorvCountPopups(window.get()), 1);
    // The menu is as wide as the box, directly beneath it, and has one row for each of the three
    // entries.
    EXPECT_EQ(ZorvGetPopup(window.get(), 0)->getSize(), Rect(20, 40, 120, 40 + 3 * SelectBox::kRowHeight));
    // Two full rows down and 9 points into the third, which is entry "C" with index 2.
    tap(Point(60, 40 + 2 * SelectBox::kRowHeight + 9));
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_EQ(controller->log(), "begin, set 2, end, notify 2 2");
}

// The open menu has the keys, though the box keeps the focus its press gave it: the arrows move from the
// selected entry ("B") and Return chooses, and the box's value does not step meanwhile.
TEST_P(SelectBoxTest, ArrowKeysAndReturnChooseInTheOpenMenu) {
    struct Case {
        std::int32_t arrow;
        const char* log;
    };
    for (const Case& c :
         {Case{kKeyDown, "begin, set 2, end, notify 2 2"}, Case{kKeyUp, "begin, set 0, end, notify 2 0"}}) {
        SCOPED_TRACE(c.log);
        // The first round leaves the value at 2. Back at 1, the arrow in either direction has an
        // entry to move to.
        parameter->setValue(Variant(1), false);
        controller->events.clear();
        tap(Point(60, 30));
        ASSERT_EQ(ZorvCountPopups(window.get()), 1);
        send(test::keyInput(windowId, KeyEvent::kDown, c.arrow));
        // The arrow moves only the highlight in the menu. If the key reached the focused box as
        // well, its value would step and an edit would be logged here.
        EXPECT_EQ(controller->log(), "");
        send(test::keyInput(windowId, KeyEvent::kDown, kKeyReturn));
        EXPECT_EQ(ZorvCountPopups(window.get()), 0);
        EXPECT_EQ(controller->log(), c.log);
    }
}

TEST_P(SelectBoxTest, TheMenuIsAsWideAsItsLongestEntry) {
    // A narrow box, as the colour picker's "Presets": its entries' titles are not cut.
    IView* narrow = place(SelectBox::kClassID, Rect(20, 60, 88, 80));
    auto list = makeRef<ListParam>(MutableCString("presets"));
    const std::string longest = "Import Preset...";
    for (const char* title : {"A", "Import Preset...", "Store"})
        list->addString(String::fromUTF8(title), -1);
    ASSERT_TRUE(controlOf(narrow)->setParameter(list.get()));
    tap(Point(40, 70));
    ASSERT_EQ(ZorvCountPopups(window.get()), 1);
    // Measures the longest title with the font the controls use when no style is given, so the
    // test does not depend on a fixed width for it. The extra 20 points are room beside the text.
    const float text = ZorvGetGraphicsHelper().getTextWidth(longest, VisualStyle::getTextFont(nullptr));
    EXPECT_GE(ZorvGetPopup(window.get(), 0)->getSize().width(), static_cast<std::int32_t>(text) + 20);
    // Closes the menu by a press well away from it, so it is gone before the test ends.
    send(test::pressAt(windowId, Point(290, 290)));
    send(test::releaseAt(windowId, Point(290, 290)));
}

TEST_P(SelectBoxTest, APressOutsideClosesTheMenuWithoutAChoice) {
    tap(Point(60, 30));
    ASSERT_EQ(ZorvCountPopups(window.get()), 1);
    // The popup layer closes on a mouse press outside it (touches outside pass it by).
    send(test::pressAt(windowId, Point(250, 250)));
    send(test::releaseAt(windowId, Point(250, 250)));
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_EQ(controller->log(), "");
}

TEST_P(SelectBoxTest, ADisabledOrReadOnlyListOpensNoMenu) {
    // The flag is taken off again after each round. Otherwise the second round would have both set
    // and could not show that read-only is enough.
    for (const std::uint32_t flag : {IParameter::kDisabled, IParameter::kReadOnly}) {
        parameter->setFlag(flag, true);
        tap(Point(60, 30));
        EXPECT_EQ(ZorvCountPopups(window.get()), 0) << "flag " << flag;
        parameter->setFlag(flag, false);
    }
    EXPECT_EQ(controller->log(), "");
}

TEST_P(SelectBoxTest, TheMenuClosesWhenTheBoxGoes) {
    tap(Point(60, 30));
    ASSERT_EQ(ZorvCountPopups(window.get()), 1);
    window->removeChild(view);
    // The menu is a layer of the window and not a child of the box, so removing the box does not
    // take it along by itself. The count is checked after a pass.
    gui.runPass();
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

TEST_F(StockControlTest, EntriesWithAnImageAreDrawnWithTheirIconInTheBoxAndTheMenu) {
    struct Entry {
        const char* title;
        bool image;
        Color color;
    };
    const Entry entries[] = {
        {"Red", true, Color(220, 30, 30)}, {"Plain", false, Color()}, {"Green", true, Color(30, 200, 60)}};
    auto list = makeRef<ListParam>(MutableCString("icons"));
    for (const Entry& entry : entries) {
        if (!entry.image) {
            list->addString(String::fromUTF8(entry.title), -1);
            continue;
        }
        // An entry with an image is a list value that holds an image provider, while its title is
        // given separately. Entries without one are plain strings, and the box has to cope with a
        // list of both.
        auto provider = makeRef<ImageProvider>(MutableCString(entry.title));
        ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(4, 4, kBitmapARGB32, 1));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                bitmap->setPixel(x, y, entry.color);
        provider->setImage(bitmap.get(), false);
        Variant value;
        value.setObject(provider.get());
        list->addTitledValue(value, String::fromUTF8(entry.title), -1);
    }
    list->setValue(Variant(2), false);
    for (std::int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(SelectBox::entryIcon(*list, i) != nullptr, entries[i].image) << entries[i].title;
    // An index beyond the last entry gives null instead of reading past the list.
    EXPECT_EQ(SelectBox::entryIcon(*list, 7), nullptr) << "past the entries";

    IView* view = place(SelectBox::kClassID, Rect(20, 20, 120, 40));
    ASSERT_TRUE(controlOf(view)->setParameter(list.get()));
    // Opened directly rather than by a click, as only the drawing matters here. The whole window
    // is then invalidated, so that box and menu are both drawn anew.
    ASSERT_TRUE(static_cast<SelectBox*>(controlOf(view))->openMenu());
    window->invalidate(Rect(0, 0, 300, 300));
    gui.runPass();
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
    ASSERT_TRUE(shown);
    // The icon square lies at the left of each row (and of the box, for the selected entry).
    const auto iconAt = [&](std::int32_t top) { return shown->getPixel(30, top + 9); };
    EXPECT_EQ(iconAt(20).green, 200) << "the box shows the selected entry's icon";
    EXPECT_EQ(iconAt(40).red, 220);
    EXPECT_NE(iconAt(40 + SelectBox::kRowHeight).red, 220) << "an entry without an image has no icon";
    EXPECT_EQ(iconAt(40 + 2 * SelectBox::kRowHeight).green, 200);
    static_cast<SelectBox*>(controlOf(view))->closeMenu();
}

/** The controller of a menu parameter: on "extendMenu" it adds a separator, "Reset" and a sub-menu
    "Formats" holding "Bars" and "Seconds", all run by itself; it records the commands and edits. */
class MenuExtendingController : public Implements<Object, IParamListener, ICommandHandler> {
public:
    bool paramChanged(IParameter* parameter) override {
        log.push_back("set " + valueText(parameter->getValue()));
        return true;
    }
    void paramEditing(IParameter*, bool begin) override { log.push_back(begin ? "begin" : "end"); }
    void notify(ISubject*, IMessage& message) override {
        // Messages other than the request to extend the menu pass unanswered, as does one that
        // carries no menu.
        if (!(message.getID() == MenuParam::kExtendMenu) || message.getArgCount() < 1) return;
        auto menu = adoptRef(tz::queryInterface<IMenu>(message.getArg(0).asUnknown()));
        if (!menu) return;
        // Counts before anything is added, so the number tells how many entries the parameter
        // itself brought. Being in the log, it also shows that the request came once per opening.
        log.push_back("extend " + std::to_string(menu->countItems()));
        menu->addSeparator();
        // The item names this controller as its handler. Choosing it therefore runs a command here
        // and leaves the parameter's value alone.
        menu->addCommandItem("Reset", "Choice", "Reset", this);
        ObjectRef<IMenu> formats = adoptRef(ZorvCreateMenu());
        formats->setMenuTitle("Formats");
        formats->addCommandItem("Bars", "Format", "Bars", this);
        formats->addCommandItem("Seconds", "Format", "Seconds", this);
        menu->addSubMenu(formats.get());
    }
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        // A question whether the command can run is answered but kept out of the log, which lists
        // just the commands that were carried out.
        if (command.checkOnly) return true;
        log.push_back(std::string("run ") + command.getCategory() + "/" + command.getName());
        // Notes how many layers the window still has while the command is running. It starts at
        // -1, so a count of 0 cannot be mistaken for a command that never ran.
        if (watched) layersAtRun = ZorvCountPopups(watched);
        return true;
    }
    std::string text() const {
        std::string all;
        for (const std::string& line : log)
            all += (all.empty() ? "" : ", ") + line;
        return all;
    }
    IView* watched = nullptr; // the window whose layers a run counts
    std::int32_t layersAtRun = -1;
    std::vector<std::string> log;
};

/** The titles of a menu layer's rows: an item's title indented by two spaces a level, "-" for a
    separator, "<" for the row back. */
std::vector<std::string> rowTitles(const MenuLayer& layer) {
    std::vector<std::string> titles;
    for (const MenuLayer::Row& row : layer.getRows()) {
        if (row.back) {
            titles.push_back("<");
            continue;
        }
        std::string title(static_cast<std::size_t>(row.depth) * 2, ' ');
        titles.push_back(title + (row.item->getKind() == IMenuItem::kSeparator ? "-" : row.item->getTitle()));
    }
    return titles;
}

// Describes what a tap on "Formats" does to the rows. The row numbers differ by type: a plain menu
// replaces its rows with those of the sub-menu, while a tree keeps them and adds the new ones
// beneath.
struct MenuTypeCase {
    const char* what;
    const char* type;
    std::vector<std::string> opened; // rows once the sub-menu row was tapped
    std::int32_t barsRow;            // where "Bars" is then
    std::int32_t backRow;            // the row that shows the menu as it was (plain: back; tree: fold)
};

class SelectBoxMenuTest : public StockControlTest, public ::testing::WithParamInterface<MenuTypeCase> {
protected:
    void SetUp() override {
        StockControlTest::SetUp();
        view = place(SelectBox::kClassID, Rect(20, 20, 120, 40));
        parameter = makeRef<MenuParam>(MutableCString("format"));
        for (const char* entry : {"A", "B", "C"})
            parameter->addString(String::fromUTF8(entry), -1);
        parameter->setValue(Variant(1), false);
        // Set before the box is bound and the menu opened, as the type decides which kind of layer
        // is shown.
        parameter->setMenuType(GetParam().type);
        parameter->connect(controller.get(), 1);
        box = static_cast<SelectBox*>(controlOf(view));
        ASSERT_TRUE(box->setParameter(parameter.get()));
    }
    void TearDown() override {
        parameter = nullptr;
        StockControlTest::TearDown();
    }
    /** A tap on the menu's row (window coordinates: the menu lies below the box, at y 40). Row 3 of the
        extended menu is the separator, a thin one. */
    void tapRow(std::int32_t row) {
        // The separator is lower than a normal row, so rows after it lie higher by the difference.
        // Row 4 starts at 40 plus three full rows and one separator. The plain sub-menu has no
        // separator, but its rows end before number 4 and are not affected.
        constexpr std::int32_t thinner = MenuLayer::kRowHeight - MenuLayer::kSeparatorHeight;
        const std::int32_t top = 40 + row * MenuLayer::kRowHeight - (row > 3 ? thinner : 0);
        const Point at(60, top + (row == 3 ? MenuLayer::kSeparatorHeight : MenuLayer::kRowHeight) / 2);
        send(test::pressAt(windowId, at));
        send(test::releaseAt(windowId, at));
    }

    IView* view = nullptr;
    SelectBox* box = nullptr;
    ObjectRef<MenuParam> parameter;
    ObjectRef<MenuExtendingController> controller = makeRef<MenuExtendingController>();
};

TEST_P(SelectBoxMenuTest, TheParameterExtendsTheMenuBeforeItShows) {
    ASSERT_TRUE(box->openMenu());
    MenuLayer* layer = box->getMenuLayer();
    ASSERT_TRUE(layer);
    // The layer must have taken its style from the parameter's type, and the rows look the same
    // for both types as long as no sub-menu is open.
    EXPECT_EQ(layer->getStyle(), MenuLayer::styleOf(GetParam().type));
    EXPECT_EQ(rowTitles(*layer), (std::vector<std::string>{"A", "B", "C", "-", "Reset", "Formats"}));
    EXPECT_EQ(controller->text(), "extend 3") << "the extension sees the entries, once";
    EXPECT_TRUE(layer->getRows()[1].item->isChecked()) << "the selected entry";
    EXPECT_EQ(ZorvGetPopup(window.get(), 0)->getSize().height(),
              5 * MenuLayer::kRowHeight + MenuLayer::kSeparatorHeight)
        << "a separator is a thin row, no empty entry";
}

TEST_P(SelectBoxMenuTest, AnAddedItemRunsItsCommandAndEditsNothing) {
    controller->watched = window.get();
    ASSERT_TRUE(box->openMenu());
    controller->log.clear();
    tapRow(3); // the separator: nothing
    // A tap on the separator neither chooses nor closes: the menu is still there for the next tap.
    EXPECT_EQ(ZorvCountPopups(window.get()), 1);
    tapRow(4);
    EXPECT_EQ(controller->text(), "run Choice/Reset");
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    // The command ran with the menu gone: a dialog it runs shows over the window, not over the menu.
    EXPECT_EQ(controller->layersAtRun, 0);
    EXPECT_EQ(parameter->getValue().asInt64(), 1);
}

TEST_P(SelectBoxMenuTest, ASubMenuOpensByTheMenuType) {
    const MenuTypeCase& c = GetParam();
    ASSERT_TRUE(box->openMenu());
    MenuLayer* layer = box->getMenuLayer();
    ASSERT_TRUE(layer);
    controller->log.clear();
    tapRow(5);
    EXPECT_EQ(rowTitles(*layer), c.opened);
    // The height is added up from the rows expected to be visible. It must shrink for the plain
    // sub-menu with its three rows and grow for the unfolded tree.
    std::int32_t height = 0;
    for (const std::string& title : c.opened)
        height += title == "-" ? MenuLayer::kSeparatorHeight : MenuLayer::kRowHeight;
    EXPECT_EQ(ZorvGetPopup(window.get(), 0)->getSize().height(), height)
        << "the layer takes the rows' height";
    // Goes back or folds, after which the rows must be exactly as before. The sub-menu is then
    // opened a second time to show that this leaves it usable.
    tapRow(c.backRow);
    EXPECT_EQ(rowTitles(*layer), (std::vector<std::string>{"A", "B", "C", "-", "Reset", "Formats"}));
    tapRow(5);
    tapRow(c.barsRow);
    EXPECT_EQ(controller->text(), "run Format/Bars");
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    EXPECT_EQ(parameter->getValue().asInt64(), 1) << "no entry was chosen";
}

// Entries of the parameter still set its value when added items stand beside them. No notification
// appears in the log because this controller does not take any.
TEST_P(SelectBoxMenuTest, AnEntryChosenAfterTheExtensionIsStillOneEdit) {
    ASSERT_TRUE(box->openMenu());
    controller->log.clear();
    tapRow(2);
    EXPECT_EQ(controller->text(), "begin, set 2, end");
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
}

// In the plain menu the sub-menu's rows start with the row back at 0, so "Bars" is at 1. In the
// tree "Formats" stays at 5, where a second tap folds it, and "Bars" follows at 6.
const MenuTypeCase kMenuTypeCases[] = {
    {"plain menu opens the sub-menu in place", "", {"<", "Bars", "Seconds"}, 1, 0},
    {"tree menu unfolds the sub-menu beneath",
     "TreeMenu",
     {"A", "B", "C", "-", "Reset", "Formats", "  Bars", "  Seconds"},
     6,
     5},
};

INSTANTIATE_TEST_SUITE_P(Types, SelectBoxMenuTest, ::testing::ValuesIn(kMenuTypeCases), test::CaseName());

// A menu parameter without entries, whose controller builds the menu as it opens (the preset menu): the box
// opens what was built, and nothing when nothing was.
TEST_F(StockControlTest, AMenuBuiltAsItOpensNeedsNoEntriesOfItsOwn) {
    IView* view = place(SelectBox::kClassID, Rect(20, 20, 120, 40));
    auto* box = static_cast<SelectBox*>(controlOf(view));
    auto parameter = makeRef<MenuParam>(MutableCString("presetMenu"));
    ASSERT_TRUE(box->setParameter(parameter.get()));
    // With no entries and nobody to add any, there is nothing to show: the call reports false and
    // no empty layer is left behind.
    EXPECT_FALSE(box->openMenu()) << "no controller builds anything";
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);

    auto controller = makeRef<MenuExtendingController>();
    parameter->connect(controller.get(), 1);
    ASSERT_TRUE(box->openMenu());
    ASSERT_TRUE(box->getMenuLayer());
    EXPECT_EQ(rowTitles(*box->getMenuLayer()), (std::vector<std::string>{"-", "Reset", "Formats"}));
    controller->log.clear();
    // The first row is the separator, as there are no entries above it. "Reset" starts right below
    // it, and the point is the middle of that row.
    const Point reset(60, 40 + MenuLayer::kSeparatorHeight + MenuLayer::kRowHeight / 2);
    send(test::pressAt(windowId, reset));
    send(test::releaseAt(windowId, reset));
    EXPECT_EQ(controller->text(), "run Choice/Reset");
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);

    // At the bottom of the window the menu opens upwards, where it fits.
    IView* low = place(SelectBox::kClassID, Rect(20, 270, 120, 290));
    auto* lowBox = static_cast<SelectBox*>(controlOf(low));
    ASSERT_TRUE(lowBox->setParameter(parameter.get()));
    ASSERT_TRUE(lowBox->openMenu());
    const std::int32_t rows = MenuLayer::kSeparatorHeight + 2 * MenuLayer::kRowHeight;
    EXPECT_EQ(ZorvGetPopup(window.get(), 0)->getSize(), Rect(20, 270 - rows, 120, 270));
    lowBox->closeMenu();
    // The boxes in the window are still bound to this parameter, so it is separated from the
    // controller before the local reference to that is released.
    parameter->connect(nullptr, 0);
}

/** A menu parameter with the hooks around its menu: opening refreshes its entries (one more each time). */
class HookedMenuParam : public Implements<MenuParam, IParamObjectList> {
public:
    explicit HookedMenuParam(const MutableCString& name) : Implements(name) {}
    // Adds an entry named after the present count, so with "Preset 0" there it adds "Preset 1". A
    // second call during one opening would be visible as a third row.
    void menuOpening() override {
        log.push_back("opening");
        addString(String::fromUTF8(("Preset " + std::to_string(countEntries())).c_str()), -1);
    }
    void menuClosed() override { log.push_back("closed"); }
    // The interface asks for these two as well. The parameter has no objects to offer and says so
    // with a count of zero.
    std::int32_t countObjects() const override { return 0; }
    IUnknown* getObjectAt(std::int32_t) const override { return nullptr; }
    // The highest value of a list is the index of its last entry, so the count is one more: a
    // maximum of 0 means one entry.
    std::int32_t countEntries() const { return static_cast<std::int32_t>(getMax().asInt64()) + 1; }
    std::vector<std::string> log;
};

// The action gets the fixture, the window and the box, since the ways to close differ in what they
// act on: some send events and one removes the box.
struct MenuCloseCase {
    const char* what;
    std::function<void(StockControlTest& test, WindowId id, IView* window, IView* box)> close;
    std::int64_t value; // the parameter's value after it
};

class SelectBoxHookTest : public StockControlTest, public ::testing::WithParamInterface<MenuCloseCase> {};

TEST_P(SelectBoxHookTest, TheParameterHearsItsMenuOpenAndCloseOnce) {
    ObjectRef<IView> view(place(SelectBox::kClassID, Rect(20, 20, 120, 40))); // held: a case removes it
    auto parameter = makeRef<HookedMenuParam>(MutableCString("preset"));
    parameter->addString(String::fromUTF8("Preset 0"), -1);
    auto* box = static_cast<SelectBox*>(controlOf(view.get()));
    ASSERT_TRUE(box->setParameter(parameter.get()));
    // Opening calls the hook before the rows are built. Otherwise the entry added by it would be
    // missing from the menu that is shown.
    ASSERT_TRUE(box->openMenu());
    ASSERT_TRUE(box->getMenuLayer());
    EXPECT_EQ(rowTitles(*box->getMenuLayer()), (std::vector<std::string>{"Preset 0", "Preset 1"}))
        << "the entries refreshed as it opened";
    GetParam().close(*this, windowId, window.get(), view.get());
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    // Each way of closing must report exactly once, including the one in which the box itself goes
    // away.
    EXPECT_EQ(parameter->log, (std::vector<std::string>{"opening", "closed"}));
    EXPECT_EQ(parameter->getValue().asInt64(), GetParam().value);
    // Skipped if the box was removed from the window. Where it stays, it must hold neither the
    // layer nor the menu behind it any longer.
    if (view->getParent()) {
        EXPECT_EQ(box->getMenu(), nullptr) << "the box let go of the closed menu";
        EXPECT_EQ(box->getMenuObject(), nullptr);
    }
}

// The first tap falls in the second row, so the value becomes 1. The other two choose nothing and
// leave it at 0. When the box is removed, a mouse move elsewhere is sent to bring about the pass
// in which the layer goes.
const MenuCloseCase kMenuCloses[] = {
    {"an entry chosen",
     [](StockControlTest& test, WindowId id, IView*, IView*) {
         test.send(test::pressAt(id, Point(60, 40 + MenuLayer::kRowHeight + 9)));
         test.send(test::releaseAt(id, Point(60, 40 + MenuLayer::kRowHeight + 9)));
     },
     1},
    {"a press outside",
     [](StockControlTest& test, WindowId id, IView*, IView*) {
         test.send(test::pressAt(id, Point(250, 250)));
         test.send(test::releaseAt(id, Point(250, 250)));
     },
     0},
    {"the box going",
     [](StockControlTest& test, WindowId id, IView* window, IView* box) {
         window->removeChild(box);
         test.send(test::moveTo(id, Point(5, 5)));
     },
     0},
};

INSTANTIATE_TEST_SUITE_P(Closes, SelectBoxHookTest, ::testing::ValuesIn(kMenuCloses), test::CaseName());

INSTANTIATE_TEST_SUITE_P(Inputs, SelectBoxTest, ::testing::Values(Input::kMouse, Input::kTouch),
                         [](const ::testing::TestParamInfo<Input>& info) {
                             return info.param == Input::kMouse ? "mouse" : "touch";
                         });

// ---- the gallery: every control on demo parameters, pictured through a fader drag
// -----------------------------

#ifndef TZ_SCREENSHOT_DIR
#define TZ_SCREENSHOT_DIR "screenshots/controls"
#endif

/** A sprite's picture for the gallery: a framed block, drawn at two thirds. */
class GallerySpriteDrawable : public Counted<IDrawable> {
public:
    // The sprite is drawn by this object alone, which fills the given rectangle and frames it. The
    // opacity is reported separately instead of being mixed into the colours.
    void draw(IGraphicsPort& port, const Rect& rect) override {
        const RectF all(rect);
        port.fillRect(all, Brush(Color(230, 120, 40)));
        port.drawRect(all, Pen(Color(250, 250, 250)));
    }
    float getOpacity() const override { return 0.66f; }
    void update() override {}
};

TEST_F(StockControlTest, GalleryPicturesEveryControlThroughAFaderDragATextEditAndAMenu) {
    // Replaces the fixture's smaller window. The identifier has to be fetched again with it,
    // because events and rendering are addressed by that number.
    window = makeWindow(Rect(0, 0, 420, 260));
    windowId = idOf(window.get());
    std::vector<ObjectRef<IParameter>> demo;
    // Places one control with its style, title and parameter, and keeps the parameter in the list
    // to the end of the test. A null parameter is allowed and leaves the control unbound, as the
    // label and the last slider need.
    const auto add = [&](const UID& classID, Rect rect, ObjectRef<IParameter> parameter,
                         std::uint32_t style = 0, const char* title = nullptr) {
        IView* view = place(classID, rect, style);
        if (title) View::setTitle(view, String::fromUTF8(title));
        if (parameter) {
            EXPECT_TRUE(controlOf(view)->setParameter(parameter.get()));
        }
        demo.push_back(parameter);
        return view;
    };
    ObjectRef<IParameter> fader = makeParameter(Kind::kCurve);
    add(Slider::kClassID, Rect(10, 10, 40, 200), fader);
    ObjectRef<IParameter> pan = makeParameter(Kind::kFloat);
    pan->setFlag(IParameter::kBipolar, true);
    pan->setValue(Variant(0.7), false);
    add(Slider::kClassID, Rect(50, 10, 200, 30), pan, StockControl::kHorizontal);
    ObjectRef<IParameter> mute = makeParameter(Kind::kBool);
    mute->setValue(Variant(1), false);
    add(ToggleButton::kClassID, Rect(50, 40, 110, 62), mute, 0, "Mute");
    add(MomentaryButton::kClassID, Rect(120, 40, 200, 62), makeParameter(Kind::kBool), 0, "Talk");
    add(ListButtons::kClassID, Rect(50, 70, 200, 92), makeParameter(Kind::kList), StockControl::kHorizontal);
    ObjectRef<IParameter> tool = makeParameter(Kind::kList);
    for (int i = 0; i < 3; ++i) {
        // The three buttons share one list parameter, and each gets its own value below. As the
        // list stands at 1, the middle one is drawn as selected.
        IView* button = add(ToolButton::kClassID, Rect(50 + i * 30, 100, 80 + i * 30, 124), tool,
                            i == 0   ? ToolButton::kFirst
                            : i == 2 ? ToolButton::kLast
                                     : 0);
        View::setTitle(button, String::fromUTF8(std::string(1, static_cast<char>('A' + i))));
        static_cast<ToolButton*>(controlOf(button))->setProperty("value", Variant(i));
    }
    add(ValueBox::kClassID, Rect(150, 100, 200, 124), makeParameter(Kind::kInt));
    ObjectRef<IParameter> color = makeParameter(Kind::kColor);
    // The colour is set through its own interface. The query hands out a reference, which the
    // temporary takes over and releases at the end of the statement.
    ObjectRef<IColorParameter>(adoptRef(tz::queryInterface<IColorParameter>(color.get())))
        ->setColor(0xFFE08030, false);
    add(ColorSwatch::kClassID, Rect(50, 132, 80, 156), color);
    auto image = makeRef<ImageProvider>(MutableCString("picture"));
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(8, 8, kBitmapARGB32, 1));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            bitmap->setPixel(x, y, (x + y) % 2 ? Color(240, 200, 40) : Color(60, 60, 60));
    image->setImage(bitmap.get(), false);
    add(ImageView::kClassID, Rect(90, 132, 114, 156), image);
    ObjectRef<IParameter> scroll = makeParameter(Kind::kScroll);
    add(ScrollBar::kClassID, Rect(210, 10, 222, 200), scroll);
    add(Label::kClassID, Rect(120, 132, 200, 156), nullptr, 0, "Channel 1");
    auto name = makeRef<StringParam>(MutableCString("name"));
    name->fromString(String::fromUTF8("Lead vocal"), false);
    IView* editor = add(TextBox::kClassID, Rect(230, 10, 410, 32), name);
    auto lyrics = makeRef<TextModelProvider>(MutableCString("lyrics"));
    auto model = makeRef<test::FakeTextModel>("First line\nsecond line");
    lyrics->setTextModel(model.get(), false);
    add(TextView::kClassID, Rect(230, 40, 410, 90), lyrics);
    add(TextEditor::kClassID, Rect(230, 100, 410, 150), lyrics,
        static_cast<std::uint32_t>(TextEditor::kMultiLine));
    add(SelectBox::kClassID, Rect(230, 160, 330, 180), makeParameter(Kind::kList));
    add(Slider::kClassID, Rect(340, 160, 410, 180), nullptr, StockControl::kHorizontal); // unbound: faded

    const std::filesystem::path folder = TZ_SCREENSHOT_DIR;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Without the folder no picture could be written, so the test stops here rather than failing
    // at each one.
    ASSERT_FALSE(error) << folder;
    int step = 0;
    // Lets the GUI settle, renders the window and writes it under the next number, which keeps the
    // files in the order of the steps. The check for a bitmap leaves only this lambda when it
    // fails, and the test itself goes on.
    const auto picture_ = [&](const char* what) {
        gui.runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(windowId));
        ASSERT_TRUE(shown);
        char file[64];
        std::snprintf(file, sizeof file, "%02d-%s.png", ++step, what);
        const std::filesystem::path path = folder / file;
        EXPECT_TRUE(ZorvWritePngFile(shown.get(), path.string().c_str())) << path;
        EXPECT_GT(std::filesystem::file_size(path, error), 0u) << path;
    };
    setMode(0);
    picture_("gallery");
    send(test::pressAt(windowId, Point(25, 150)));
    picture_("fader-pressed");
    // Three moves of 20 points each take the fader from y 150 to y 90, with a picture after each
    // to show the drag under way.
    for (int i = 1; i <= 3; ++i) {
        send(test::moveTo(windowId, Point(25, 150 - 20 * i)));
        picture_(("fader-moved-" + std::to_string(i)).c_str());
    }
    send(test::releaseAt(windowId, Point(25, 90)));
    picture_("fader-released");
    ZorvSetFocusView(editor);
    // The caret is at the end when the field gets the focus. Shift and Left select the last
    // letter, and the "!" replaces it, so "Lead vocal" becomes "Lead voca!".
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyLeft, kShiftKey));
    send(test::textInput(windowId, "!"));
    picture_("text-edited");
    // Commits the text before the menu is opened. The value is checked on the parameter further
    // down.
    send(test::keyInput(windowId, KeyEvent::kDown, kKeyReturn));
    send(test::pressAt(windowId, Point(280, 170)));
    send(test::releaseAt(windowId, Point(280, 170)));
    picture_("menu-open");
    EXPECT_EQ(name->getValue().asString().toUTF8(), "Lead voca!");
    EXPECT_EQ(ZorvCountPopups(window.get()), 1);

    // The layers of the GUI library's other objects, one at a time over the same controls.
    EXPECT_TRUE(ZorvClosePopup(ZorvGetPopup(window.get(), 0), 0)); // the menu
    EXPECT_EQ(ZorvCountPopups(window.get()), 0);
    window->invalidate(Rect(0, 0, 420, 260));
    ObjectRef<ISprite> sprite = adoptRef(ZorvCreateSprite());
    auto drawable = makeRef<GallerySpriteDrawable>();
    // The sprite is a layer over the window's controls and is given its rectangle in the window.
    // It is hidden again before the next picture.
    ASSERT_TRUE(sprite && sprite->construct(window.get(), Rect(120, 180, 200, 220), drawable.get(), 0));
    sprite->show();
    picture_("sprite");
    sprite->hide();
    auto progress = makeRef<ProgressIndicator>();
    progress->setTitle(String::fromUTF8("Copying files"));
    progress->setText(String::fromUTF8("Drums.wav"));
    progress->setProgress(ProgressValue{0.4, 0});
    // Shows the indicator with the title, text and share set above, and endProgress takes it away
    // again.
    progress->beginProgress();
    picture_("progress");
    progress->endProgress();
    test::TemporaryFolder folders;
    for (const char* sub : {"Drums", "Guitars", "Vocals"})
        folders.makeFolder(sub);
    // The folder lives in a temporary place with three sub-folders, so the picture does not depend
    // on what the machine has on its disk.
    ObjectRef<IView> selector = UserControl::make<FolderSelectorLayer>("Content location", folders.path);
    ASSERT_TRUE(selector);
    EXPECT_TRUE(ZorvShowPopup(window.get(), selector.get(),
                              Rect::fromSize(0, 0, FolderSelectorLayer::kWidth, FolderSelectorLayer::kHeight),
                              kPopupModal));
    picture_("folder-selector");
    ZorvClosePopup(selector.get(), 0);
    // Two files with the extension that the selector is asked for and one without it, to go with
    // the purpose set below.
    for (const char* file : {"Take 1.song", "Take 2.song", "notes.txt"})
        folders.write(file, "x");
    auto* files = new FolderSelectorLayer("Open a song", folders.path);
    ObjectRef<IView> filesView = adoptRef(files->getView());
    ASSERT_TRUE(filesView);
    files->setPurpose(FolderSelectorLayer::kOpenFile, {"song"});
    EXPECT_TRUE(ZorvShowPopup(window.get(), filesView.get(),
                              Rect::fromSize(0, 0, FolderSelectorLayer::kWidth, FolderSelectorLayer::kHeight),
                              kPopupModal));
    picture_("file-selector");
    ZorvClosePopup(filesView.get(), 0);

    // A dialog: a form's view under its title, above OK and Cancel.
    ObjectRef<IView> form = makeView(Label::kClassID, Rect(0, 0, 260, 60));
    ASSERT_TRUE(form);
    View::setTitle(form.get(), String::fromUTF8("Name: Lead vocal"));
    ObjectRef<IView> dialog = UserControl::make<DialogLayer>(*form, "Track Settings", true);
    ASSERT_TRUE(dialog);
    // The dialog needs more room than the form, for its title and its buttons. The size is worked
    // out from the form's and is used both for the dialog and for its place in the window.
    const Rect dialogSize = DialogLayer::sizeFor(Rect(0, 0, 260, 60));
    dialog->setSize(dialogSize, 0);
    EXPECT_TRUE(ZorvShowPopup(window.get(), dialog.get(),
                              Rect::fromSize(70, 60, dialogSize.width(), dialogSize.height()), kPopupModal));
    picture_("dialog");
    ZorvClosePopup(dialog.get(), 0);
    // Takes the form out of the dialog once it is closed. The test has its own reference to the
    // form, so it is still valid here.
    dialog->removeChild(form.get());

    // A select box whose menu parameter extends the menu: plain, then as a tree with the sub-menu unfolded.
    auto formats = makeRef<MenuParam>(MutableCString("format"));
    for (const char* entry : {"Seconds", "Samples", "Bars", "Frames"})
        formats->addString(String::fromUTF8(entry), -1);
    formats->setValue(Variant(2), false);
    auto extending = makeRef<MenuExtendingController>();
    formats->connect(extending.get(), 1);
    auto* formatBox =
        static_cast<SelectBox*>(controlOf(add(SelectBox::kClassID, Rect(240, 10, 400, 30), formats)));
    for (const char* type : {"", "TreeMenu"}) {
        formats->setMenuType(type);
        ASSERT_TRUE(formatBox->openMenu());
        MenuLayer* layer = formatBox->getMenuLayer();
        ASSERT_TRUE(layer);
        // "Formats" was added last and so is the last row. Activating it unfolds the sub-menu in
        // the tree; the plain menu is pictured with its first level.
        if (*type)
            layer->activate(static_cast<std::int32_t>(layer->getRows().size()) - 1); // unfold "Formats"
        picture_(*type ? "tree-menu" : "menu-extended");
        // Closed before the next type is set, so that the second opening builds a new menu,
        // extended afresh by the controller.
        formatBox->closeMenu();
    }
    std::printf("control pictures: %s\n", std::filesystem::absolute(folder).string().c_str());
}

} // namespace
} // namespace tz
