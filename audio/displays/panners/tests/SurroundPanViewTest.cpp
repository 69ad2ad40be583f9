// The surround pan view with a fake panner: hit test, clicks on speakers, the wheel, and each drag gesture
// as a table of (keys at the press, moves, key changes) against the panner calls it makes.
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "audio/displays/panners/tests/SurroundDisplayTesting.h"
#include "platform/base/Counted.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/ViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::FakeSurroundPanner;
using test::kDegree;

/** One step of a gesture: a move to a point with keys, or a change of the keys alone. */
struct Step {
    bool keysOnly = false;
    Point at;
    // The full set of modifier keys held at this step, not a difference from the step before:
    // keysTo(0) lets go of everything.
    std::uint32_t keys = 0;
};
// The order of the values is that of the fields in Step, so a field added in between would shift
// them here and in keysTo().
Step moveTo(Point at, std::uint32_t keys = 0) { return Step{false, at, keys}; }
Step keysTo(std::uint32_t keys) { return Step{true, Point(), keys}; }

/** The names of the calls, without their values. */
std::vector<std::string> namesOf(const std::vector<std::string>& calls) {
    std::vector<std::string> names;
    for (const std::string& call : calls) {
        // A call logged without a value has no space; find() then answers npos and substr() takes
        // the whole string.
        const std::size_t space = call.find(' ');
        const std::string name = call.substr(0, space);
        // setEditing keeps its value because 1 opens the edit and 0 closes it; by name alone the
        // two ends of a bracket could not be told apart.
        names.push_back(name == "setEditing" ? call : name);
    }
    return names;
}

/** The value of a logged call "name value". */
float valueOf(const std::string& call) {
    // Reads the number after the first space, so of a call with two values it is the first.
    // Without a space npos + 1 wraps to 0 and the name itself is parsed, which gives 0 rather than
    // an error.
    return std::strtof(call.substr(call.find(' ') + 1).c_str(), nullptr);
}

// Gestures run against a fake panner that logs its calls, and the tests compare that log. The
// plane has R = 80 around (100, 100): a channel at 30° on the rim is drawn at (140, 31), and
// speaker 0, at -30° and 10 outside the rim, at (55, 22). Those points return throughout the
// tests. The main handle's position comes from the last draw, so a test that changes the azimuth
// or size and then relies on the handle has to call redraw() first.
class SurroundPanViewTest : public test::SurroundDisplayTest {
protected:
    void SetUp() override {
        SurroundDisplayTest::SetUp();
        style->setMetric("gridMargin", 20); // 200 x 200: R = 80 around (100, 100)
        stereoChannels();
        fivePointOneSpeakers();
        view = make(display, Rect(0, 0, 200, 200));
        redraw();
    }

    /** A draw, which places the main handle. */
    void redraw() {
        auto port = makeRef<test::RecordingPort>();
        ViewEvent event;
        event.port = port.get();
        event.rect = Rect(0, 0, 200, 200);
        display->draw(event);
    }

    /** Runs a gesture and answers the panner calls it made; "no handler" when the press makes none. */
    std::vector<std::string> drag(Point press, std::uint32_t keys, const std::vector<Step>& steps) {
        // Cleared before the handler is made, because a press in empty space already sets values
        // ahead of begin(), and those calls belong to the answer. The log is left filled
        // afterwards, so callsOf() can still be asked about the same gesture.
        panner->calls.clear();
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, press, kLeftButton | keys);
        ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
        if (!handler) return {"no handler"};
        handler->begin(down);
        std::uint32_t current = keys;
        // The last pointer position. A step with keys alone reports it again, so the handler sees
        // a key change without any movement, and the release happens there too.
        Point at = press;
        for (const Step& step : steps) {
            const std::int32_t flags = step.keysOnly ? 0 : kMoveMoved;
            if (!step.keysOnly) at = step.at;
            const MouseEvent event = MouseEvent::make(MouseEvent::kMove, at, kLeftButton | step.keys);
            // The two kinds of step take different entry points: a bare key change goes to
            // trackKeys(), a move to track(), with kMoveKeys added when the keys differ from the
            // step before.
            if (step.keysOnly)
                handler->trackKeys(event);
            else
                handler->track(event, flags | (step.keys != current ? kMoveKeys : 0));
            current = step.keys;
        }
        handler->end(MouseEvent::make(MouseEvent::kUp, at, current), false);
        return panner->calls;
    }

    SurroundPanDisplay* display = nullptr;
    ObjectRef<IView> view;
};

// With equal distances the order decides: normally the main handle wins, and when channels are
// preferred the higher index does. The speaker at (55, 22) is found although it lies outside the
// circle, 90 from the centre.
TEST_F(SurroundPanViewTest, HitTestPrefersTheHandleAndThenTheHigherChannel) {
    // Both channels and the main handle (azimuth 0, size 0) at the top of the rim.
    panner->channels = {FakeSurroundPanner::channel("L", 0, 0), FakeSurroundPanner::channel("R", 0, 0)};
    ASSERT_EQ(display->getHandlePosition(), Point(100, 20));
    const struct {
        const char* name;
        Point at;
        bool preferChannels;
        std::int32_t kind, index;
    } cases[] = {
        {"the handle wins a tie", Point(100, 20), false, SurroundPanDisplay::kHitHandle, -1},
        {"preferring channels, the higher index wins", Point(100, 20), true, SurroundPanDisplay::kHitChannel,
         1},
        {"a speaker", Point(55, 22), false, SurroundPanDisplay::kHitSpeaker, 0},
        {"nothing", Point(100, 100), false, SurroundPanDisplay::kHitNothing, -1},
        {"far outside", Point(-100000, 100000), false, SurroundPanDisplay::kHitNothing, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurroundPanDisplay::Hit hit = display->hitTest(c.at, c.preferChannels);
        EXPECT_EQ(hit.kind, c.kind);
        // For the handle the index is left unchecked, so the -1 in its row is a filler.
        if (c.kind != SurroundPanDisplay::kHitHandle) {
            EXPECT_EQ(hit.index, c.index);
        }
    }
}

// The single channel at 90° sits at (180, 100), far from the main handle at (100, 20), so nothing
// else can answer for it.
TEST_F(SurroundPanViewTest, AMonoChannelIsHitOnlyWhenChannelsArePreferred) {
    panner->channels = {FakeSurroundPanner::channel("L", kHalfPi, 0)};
    EXPECT_EQ(display->hitTest(Point(180, 100), false).kind, SurroundPanDisplay::kHitNothing);
    EXPECT_EQ(display->hitTest(Point(180, 100), true).kind, SurroundPanDisplay::kHitChannel);
}

TEST_F(SurroundPanViewTest, ClicksOnSpeakersMuteSoloAndReset) {
    const struct {
        const char* name;
        std::uint32_t keys;
        std::vector<std::string> calls;
    } cases[] = {
        {"a click mutes", kLeftButton, {"setSpeakerMuted 0 1"}},
        {"Option solos", kLeftButton | kOptionKey, {"soloSpeaker 0"}},
        {"the command key resets, even over a speaker", kLeftButton | kCommandKey, {"resetToDefaults"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->calls.clear();
        MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(55, 22), c.keys);
        // Speaker clicks are carried out by onMouseDown() itself, without a drag handler and
        // without a setEditing bracket around them.
        display->onMouseDown(press);
        EXPECT_EQ(panner->calls, c.calls);
        // The panner lives through all rows, so a mute left by one row would change what the next
        // click does.
        for (auto& speaker : panner->speakers)
            speaker.muted = false;
    }
}

// Starts from what a solo of speaker 0 leaves behind, all others muted. Option on that same
// speaker must then open all of them rather than repeat the solo.
TEST_F(SurroundPanViewTest, ASecondSoloWithAllOthersMutedUnmutesAll) {
    for (auto& speaker : panner->speakers)
        speaker.muted = true;
    panner->speakers[0].muted = false;
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(55, 22), kLeftButton | kOptionKey);
    display->onMouseDown(press);
    for (const auto& speaker : panner->speakers)
        EXPECT_FALSE(speaker.muted);
}

TEST_F(SurroundPanViewTest, TheWheelSpreadsInPanModeOnly) {
    const struct {
        const char* name;
        std::int32_t mode;
        std::int32_t direction;
        float spread;
    } cases[] = {{"up in Pan mode", ISurroundPanner::kPanMode, WheelEvent::kUp, 1.1f},
                 {"down in Pan mode", ISurroundPanner::kPanMode, WheelEvent::kDown, 0.9f},
                 {"Balance mode", ISurroundPanner::kBalanceMode, WheelEvent::kUp, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row, as the expected values are one step of 0.1 either side of 1.
        panner->spread = 1;
        panner->editMode = c.mode;
        panner->calls.clear();
        WheelEvent wheel;
        wheel.direction = c.direction;
        // Balance mode takes the wheel as well: the answer is true although no call reaches the
        // panner.
        EXPECT_TRUE(display->onMouseWheel(wheel));
        EXPECT_FLOAT_EQ(panner->spread, c.spread);
        // A step of the wheel is one edit of its own, as a drag is.
        const std::vector<std::string> edit = {"setEditing 1", "setSpread", "setEditing 0"};
        EXPECT_EQ(namesOf(panner->calls),
                  c.mode == ISurroundPanner::kPanMode ? edit : std::vector<std::string>{});
    }
}

TEST_F(SurroundPanViewTest, APassiveDisplayTakesNoHoverWheelOrDrag) {
    SurroundPanDisplay* micro = nullptr;
    auto other = make(micro, Rect(0, 0, 200, 200), ParamDisplay::kSmall | ParamDisplay::kPassive);
    WheelEvent wheel;
    MouseEvent move = MouseEvent::make(MouseEvent::kMove, Point(100, 100), 0);
    EXPECT_FALSE(micro->onMouseWheel(wheel));
    EXPECT_FALSE(micro->onMouseMove(move));
    EXPECT_EQ(micro->createMouseHandler(MouseEvent::make(MouseEvent::kDown, Point(100, 100), kLeftButton)),
              nullptr);
    EXPECT_FLOAT_EQ(panner->spread, 1);
    // A press, even on a speaker or with the reset key, is left to the views around it (a strip opens the
    // editor with it): nothing is muted, soloed or reset.
    Point speaker;
    float azimuth = 0;
    // The position is asked from this display, because a small one may use other margins than the
    // fixture's and (55, 22) need not be its speaker.
    ASSERT_TRUE(micro->speakerToPoint(0, speaker, azimuth));
    panner->calls.clear();
    // On an active display these three presses mute, solo and reset, as the click test above
    // shows.
    for (const std::uint32_t keys : {std::uint32_t{kLeftButton}, std::uint32_t{kLeftButton | kOptionKey},
                                     std::uint32_t{kLeftButton | kCommandKey}}) {
        MouseEvent press = MouseEvent::make(MouseEvent::kDown, speaker, keys);
        EXPECT_FALSE(micro->onMouseDown(press));
    }
    EXPECT_TRUE(panner->calls.empty());
}

/** A tooltip that keeps its text and whether it shows. */
class FakeTooltip final : public Counted<ITooltip> {
public:
    bool isAvailable() const override { return true; }
    void construct(IView*, IUnknown*) override {}
    void setText(const char* value) override {
        text = value ? value : "";
        // Counts every call, also one with an unchanged text, which is how the test sees a
        // needless update.
        ++texts;
    }
    const char* getText() const override { return text.c_str(); }
    void setPosition(const Point&) override {}
    void show() override { shown = true; }
    void hide() override { shown = false; }
    bool isShown() const override { return shown; }
    void refresh() override {}
    std::string text;
    int texts = 0;
    bool shown = false;
};

TEST_F(SurroundPanViewTest, TooltipsNameSpeakersAndChannels) {
    auto tooltip = makeRef<FakeTooltip>();
    // All requests go to the same tooltip object, so each one meets the text and visibility that
    // the last one left. The order of the checks below therefore matters.
    const auto ask = [&](Point at, std::int32_t type) {
        TooltipEvent event(type);
        event.position = at;
        event.tooltip = tooltip.get();
        return display->onTooltip(event);
    };
    EXPECT_TRUE(ask(Point(55, 22), TooltipEvent::kShow));
    EXPECT_EQ(tooltip->text, "Left");
    EXPECT_TRUE(tooltip->shown);
    EXPECT_TRUE(ask(Point(55, 22), TooltipEvent::kUpdate));
    EXPECT_EQ(tooltip->texts, 1); // the same text is not set again
    EXPECT_TRUE(ask(Point(140, 31), TooltipEvent::kUpdate));
    EXPECT_EQ(tooltip->text, "Right"); // channel R's title
    // Over empty space the answer is still true: the display has dealt with the event by hiding
    // the tooltip.
    EXPECT_TRUE(ask(Point(100, 100), TooltipEvent::kUpdate));
    EXPECT_FALSE(tooltip->shown); // empty space hides it
    EXPECT_TRUE(ask(Point(55, 22), TooltipEvent::kHide));
}

TEST_F(SurroundPanViewTest, HoverSelectsTheChannelUnderThePointer) {
    MouseEvent over = MouseEvent::make(MouseEvent::kMove, Point(140, 31), 0);
    display->onMouseMove(over);
    EXPECT_EQ(display->getHighlightedChannel(), 1);
    // Hovering is kept in two places, the display's highlight and the panner's selection. Leaving
    // must put both back to -1, or another view of the same panner would go on showing the channel
    // as selected.
    EXPECT_EQ(panner->selected, 1);
    MouseEvent away = MouseEvent::make(MouseEvent::kLeave, Point(0, 0), 0);
    display->onMouseLeave(away);
    EXPECT_EQ(display->getHighlightedChannel(), -1);
    EXPECT_EQ(panner->selected, -1);
}

// The press at (140, 100) is away from the handle at the top of the rim. Without keys the handle
// first jumps there, and those two calls come before "setEditing 1"; Shift or Option at the press
// leaves the handle where it is, and the movement counts from there.
TEST_F(SurroundPanViewTest, HandleDragsMakeOneEditBracketAroundTheirValues) {
    const std::string begin = "setEditing 1", end = "setEditing 0";
    const struct {
        const char* name;
        std::uint32_t keys;
        std::vector<Step> steps;
        std::vector<std::string> names;
    } cases[] = {
        {"a press in empty space jumps before the edit begins",
         0,
         {moveTo(Point(160, 100))},
         {"setAzimuth", "setSize", begin, "setAzimuth", "setSize", end}},
        {"Shift at the press does not jump",
         kShiftKey,
         {moveTo(Point(160, 100), kShiftKey)},
         {begin, "setAzimuth", "setSize", end}},
        {"Option at the press does not jump",
         kOptionKey,
         {moveTo(Point(140, 140), kOptionKey)},
         {begin, "setAzimuth", "setSize", end}},
        {"a key change alone moves nothing",
         0,
         {keysTo(kShiftKey), keysTo(0)},
         {"setAzimuth", "setSize", begin, end}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake keeps what it is given, so the values that one row ends with would be the start
        // of the next.
        panner->azimuth = 0;
        panner->size = 0;
        EXPECT_EQ(namesOf(drag(Point(140, 100), c.keys, c.steps)), c.names);
    }
}

TEST_F(SurroundPanViewTest, TheJumpLandsTheHandleUnderThePress) {
    const auto calls = drag(Point(140, 100), 0, {});
    ASSERT_GE(calls.size(), 2u);
    // (140, 100) is straight to the right, hence 90°, and 40 of 80 from the centre. The size is
    // acos(40 / 80) times 2 / pi, the factor written as 0.63662: about 0.667, where 0 is the rim
    // and 1 the centre.
    EXPECT_NEAR(valueOf(calls[0]), kHalfPi, 1e-4);
    EXPECT_NEAR(valueOf(calls[1]), std::acos(0.5f) * 0.63662f, 1e-4);
}

TEST_F(SurroundPanViewTest, ShiftMovesAtATwentiethAndReanchorsWithoutAJump) {
    // Fine from the press: 20 pixels move the handle one.
    auto calls = panner->callsOf("setAzimuth");
    calls = drag(Point(140, 100), kShiftKey, {moveTo(Point(160, 100), kShiftKey)});
    // The handle starts at (100, 20). A move of 20 pixels counts as one, so it goes to (101, 20),
    // 1 right and 80 up of the centre. Entry 0 of the log is the opening setEditing.
    EXPECT_NEAR(valueOf(calls[1]), std::atan2(1.0f / 80, 1.0f), 1e-4);
    // Shift pressed during a drag: the handle stays where it is and then moves finely.
    panner->azimuth = 0;
    panner->size = 0;
    calls = drag(Point(140, 100), 0,
                 {moveTo(Point(150, 100)), keysTo(kShiftKey), moveTo(Point(170, 100), kShiftKey)});
    const auto sizes = panner->callsOf("setSize");
    // One size from the jump, one from the move at full speed and one from the fine move; the key
    // change between them adds none.
    ASSERT_EQ(sizes.size(), 3u);
    // At (150, 100) the size is about 0.570. The next 20 pixels count as one, giving about 0.560
    // at (151, 100). At full speed the handle would reach (170, 100) and a size near 0.322, far
    // outside the tolerance.
    EXPECT_NEAR(valueOf(sizes[2]), valueOf(sizes[1]), 0.02);
    const auto azimuths = panner->callsOf("setAzimuth");
    EXPECT_NEAR(valueOf(azimuths[2]), kHalfPi, 0.02);
}

// The calls are compared with their values. Option alone moves the handle along its own axis: from
// (100, 20), 40 down ends halfway to the centre, size 0.667, and 120 down passes it and ends 40
// below, so the azimuth becomes pi. Option with Shift turns at a fixed size and at full speed:
// size 0.5 draws the handle at (100, 43), and 20 to the right gives atan2(20, 57) = 0.337. Shift
// alone is fine and overrides the lock: 20 down counts as 1, acos(79 / 80) * 2 / pi = 0.1008.
TEST_F(SurroundPanViewTest, SizeLockAndOptionRules) {
    const struct {
        const char* name;
        bool sizeLocked;
        float size;
        std::uint32_t keys;
        std::vector<Step> steps;
        std::vector<std::string> calls;
    } cases[] = {
        {"a locked size stays",
         true,
         0,
         0,
         {moveTo(Point(160, 100))},
         {"setAzimuth 1.5708", "setEditing 1", "setAzimuth 1.5708", "setEditing 0"}},
        {"Shift lets a locked size change",
         true,
         0,
         kShiftKey,
         {moveTo(Point(140, 120), kShiftKey)},
         {"setEditing 1", "setAzimuth 0", "setSize 0.100764", "setEditing 0"}},
        {"Option keeps the direction",
         false,
         0,
         kOptionKey,
         {moveTo(Point(140, 140), kOptionKey)},
         {"setEditing 1", "setAzimuth 0", "setSize 0.666667", "setEditing 0"}},
        {"Option crosses to the opposite side",
         false,
         0,
         kOptionKey,
         {moveTo(Point(140, 220), kOptionKey)},
         {"setEditing 1", "setAzimuth 3.14159", "setSize 0.666667", "setEditing 0"}},
        {"Option and Shift keep the size",
         false,
         0.5f,
         kOptionKey | kShiftKey,
         {moveTo(Point(160, 100), kOptionKey | kShiftKey)},
         {"setEditing 1", "setAzimuth 0.337456", "setSize 0.5", "setEditing 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->azimuth = 0;
        panner->size = c.size;
        panner->sizeLocked = c.sizeLocked;
        // Places the handle for this row's size before the press; the last row depends on it,
        // since its drag starts at size 0.5 and not on the rim.
        redraw();
        EXPECT_EQ(drag(Point(140, 100), c.keys, c.steps), c.calls);
    }
}

TEST_F(SurroundPanViewTest, ReleaseSnapsByTheModeAtTheRelease) {
    panner->snap = true;
    const struct {
        const char* name;
        std::int32_t modeAtRelease;
        std::uint32_t keys;
        std::vector<std::string> afterPress;
    } cases[] = {
        {"Pan: onto the speaker with size 0",
         ISurroundPanner::kPanMode,
         0,
         {"setAzimuth 0.523599", "setAltitude 0", "setSize 0", "setEditing 0"}},
        {"Balance at the release: the balance snaps",
         ISurroundPanner::kBalanceMode,
         0,
         {"setBalanceAzimuth 0.523599", "setBalanceAmount 1", "setEditing 0"}},
        {"fine mode never snaps", ISurroundPanner::kPanMode, kShiftKey, {"setEditing 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->editMode = ISurroundPanner::kPanMode;
        panner->azimuth = 25 * kDegree;
        panner->size = 0.05f;
        // The pan and balance values differ, but both lie near the speaker at 30° (0.523599), so
        // the log shows by its call names which pair was snapped.
        panner->balanceAzimuth = 28 * kDegree;
        panner->balanceAmount = 0.95f;
        redraw();
        // Pressing exactly on the handle avoids the jump, so begin() adds nothing but the opening
        // of the edit and the later calls come from the release alone.
        const Point handle = display->getHandlePosition();
        panner->calls.clear();
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, handle, kLeftButton | c.keys);
        ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
        ASSERT_TRUE(handler);
        handler->begin(down);
        EXPECT_EQ(panner->calls, std::vector<std::string>{"setEditing 1"});
        panner->calls.clear();
        // Changed between press and release: the snap has to go by the mode found in end(), not by
        // the one in which the drag began.
        panner->editMode = c.modeAtRelease;
        // The release carries no keys, even in the Shift row. That row still must not snap, so
        // fine mode has to be remembered from the press.
        handler->end(MouseEvent::make(MouseEvent::kUp, handle, 0), false);
        EXPECT_EQ(panner->calls, c.afterPress);
    }
}

// In these rows createMouseHandler() answers null, so drag() returns before its step is used. (2,
// 2) is about 139 from the centre, well beyond the radius of 80; a speaker is served by
// onMouseDown() instead.
TEST_F(SurroundPanViewTest, PressesThatStartNoGesture) {
    const struct {
        const char* name;
        std::int32_t mode;
        Point at;
        std::uint32_t keys;
    } cases[] = {{"a channel in Balance mode", ISurroundPanner::kBalanceMode, Point(140, 31), 0},
                 {"a speaker", ISurroundPanner::kPanMode, Point(55, 22), 0},
                 {"outside the circle", ISurroundPanner::kPanMode, Point(2, 2), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->editMode = c.mode;
        EXPECT_EQ(drag(c.at, c.keys, {moveTo(Point(100, 100))}), std::vector<std::string>{"no handler"});
    }
}

TEST_F(SurroundPanViewTest, DraggingAChannelSpreadsTheInputAndFlipsThroughTheDirection) {
    // Channel R at 30° sits at (140, 31).
    auto calls = drag(Point(140, 31), 0, {moveTo(Point(169, 60)), moveTo(Point(60, 31))});
    ASSERT_EQ(namesOf(calls), (std::vector<std::string>{"setEditing 1", "setSpread", "setSpread",
                                                        "selectChannel", "setEditing 0"}));
    EXPECT_NEAR(valueOf(calls[1]), 2.0f, 0.03f);  // twice the angle: twice the spread
    EXPECT_NEAR(valueOf(calls[2]), -1.0f, 0.03f); // the other side of the direction: the spread flips
    EXPECT_FALSE(display->isChannelDragging());
    EXPECT_EQ(display->getEditedChannel(), -1);
}

TEST_F(SurroundPanViewTest, AReleasedChannelSnapsItsSpreadOntoASpeaker) {
    panner->snap = true;
    panner->channels[1].azimuth = 28 * kDegree; // the fake does not move its channels: R stays near 30°
    panner->spread = 0.9f;
    const auto calls = drag(Point(139, 31), 0, {});
    ASSERT_EQ(namesOf(calls),
              (std::vector<std::string>{"setEditing 1", "setSpread", "selectChannel", "setEditing 0"}));
    // Without any move the release alone scales the spread: the channel at 28° has to reach the
    // speaker at 30°, so 0.9 * 30 / 28 is about 0.964.
    EXPECT_NEAR(valueOf(calls[1]), 0.9f * 30 / 28, 1e-3);
}

TEST_F(SurroundPanViewTest, OptionOnAChannelLiftsTheAltitude) {
    const auto calls = drag(Point(140, 31), kOptionKey, {moveTo(Point(120, 66), kOptionKey)});
    ASSERT_EQ(namesOf(calls),
              (std::vector<std::string>{"setEditing 1", "setAltitude", "selectChannel", "setEditing 0"}));
    // The altitude changes by the difference of two elevations, so grabbing the channel does not
    // make it jump. The press lies 79.76 of 80 from the centre, about 0.078, the end 39.4 of 80,
    // about 1.055, a lift of roughly 0.977 from 0. The limit of 1 keeps acos defined if rounding
    // puts a point outside the rim.
    const float start = std::acos(std::min(std::sqrt(40.0f * 40 + 69 * 69) / 80, 1.0f));
    const float now = std::acos(std::sqrt(20.0f * 20 + 34 * 34) / 80);
    EXPECT_NEAR(valueOf(calls[1]), now - start, 1e-4);
}

TEST_F(SurroundPanViewTest, ATouchReachesTheSameHandler) {
    TouchInfo touch;
    touch.id = 7;
    touch.time = 1500;
    touch.windowPosition = Point(140, 100);
    TouchCollection touches;
    touches.touches = &touch;
    touches.count = 1;
    TouchEvent event;
    event.touches = &touches;
    // Must equal touch.id, as the collection is searched for the touch that the event is about.
    event.touchId = 7;
    ObjectRef<ITouchHandler> handler = adoptRef(display->createTouchHandler(event));
    auto* tracker = dynamic_cast<ParamDisplay::TouchTracker*>(handler.get());
    ASSERT_NE(tracker, nullptr);
    // The touch tracker wraps the same handler class that a mouse press at (140, 100) would get,
    // so both kinds of input share one drag logic.
    EXPECT_NE(dynamic_cast<SurroundPanDisplay::HandleDragHandler*>(tracker->getMouseHandler()), nullptr);
    const std::vector<std::pair<std::uint32_t, std::int32_t>> gestures{
        {4, 1}, {3, 1}, {0x200000, 1}, {0x400000, 1}};
    EXPECT_EQ(tracker->getRequiredGestures(), gestures);
    // A touch outside the circle finds no gesture: no touch handler at all.
    touch.windowPosition = Point(1, 1);
    EXPECT_EQ(display->createTouchHandler(event), nullptr);
}

} // namespace
} // namespace tz
