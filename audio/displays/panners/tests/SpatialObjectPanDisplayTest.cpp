// The object panner's views: which handles each shows, the square's geometry, the hit boxes, the drag as
// panner calls, and what the drawing paints through the recording port.
#include "audio/displays/panners/SpatialObjectPanDisplay.h"
#include "audio/displays/panners/testing/FakeSpatialObjectPanner.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::FakeSpatialObjectPanner;
using Handles = std::vector<std::int32_t>;

// Selects the class that make builds. Micro also gets the small and passive flags, which the other
// two do without.
enum class View { XY, XZ, Micro };

class SpatialObjectPanDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        panner = makeRef<FakeSpatialObjectPanner>();
        style = adoptRef(ZorvCreateVisualStyle("spatial"));
        // Puts all four handles in the middle, which is pixel (100, 100) in the default 200 x 200
        // view; tests then move just the handles they care about.
        for (auto& position : panner->positions)
            position = SpatialHandlePosition{0.5f, 0.5f, 0};
    }

    /** A view of the kind on a fake native view of size with the test's style, attached. */
    SpatialObjectPanDisplay* make(View kind, Rect size = Rect(0, 0, 200, 200)) {
        ObjectRef<IView> made;
        switch (kind) {
        case View::XY:
            made = UserControl::make<SpatialObjectPanDisplayXY>(size, panner.get(), 16u, 0u);
            break;
        case View::XZ:
            made = UserControl::make<SpatialObjectPanDisplayXZ>(size, panner.get(), 16u, 0u);
            break;
        case View::Micro:
            made = UserControl::make<SpatialObjectPanDisplayXYMicro>(
                size, panner.get(), 16u, ParamDisplay::kSmall | ParamDisplay::kPassive);
            break;
        }
        // A gtest ASSERT returns void and cannot be used in a function that returns a pointer,
        // hence the check followed by an explicit return.
        EXPECT_TRUE(made);
        if (!made) return nullptr;
        auto* fake = static_cast<test::FakeNativeView*>(made.get());
        fake->frame = size;
        VariantData value;
        value.type = VariantData::kObject;
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
        fake->properties[kViewVisualStyle] = value;
        auto* display = static_cast<SpatialObjectPanDisplay*>(fake->getController());
        // The style property has to be set before this call, because attaching reads it. A metric
        // changed later takes effect in a new display or after readStyle.
        display->onAttached(nullptr);
        // Keeps the view, and with it the display behind the raw pointer, alive until the fixture
        // is destroyed. A test can therefore make several displays and go on using the earlier
        // ones.
        views.push_back(made);
        return display;
    }

    /** One draw of the whole control. */
    ObjectRef<test::RecordingPort> drawn(SpatialObjectPanDisplay& display, Rect size = Rect(0, 0, 200, 200)) {
        auto port = makeRef<test::RecordingPort>();
        ViewEvent event;
        event.port = port.get();
        // The event's rectangle is independent of the control's frame, so a test with another size
        // must pass it both here and to make.
        event.rect = size;
        display.draw(event);
        return port;
    }

    // Declared first so that it is destroyed last, after the views vector below has released its
    // views.
    test::FakeViewScope scope;
    ObjectRef<FakeSpatialObjectPanner> panner;
    ObjectRef<IVisualStyle> style;
    std::vector<ObjectRef<IView>> views;
};

TEST_F(SpatialObjectPanDisplayTest, EachViewShowsItsHandlesForTheChannelCount) {
    // Stereo adds handles 2 and 3 to the object in the top view, but not in the micro view. Three
    // channels empty the top view, while the front view still shows handle 1.
    const struct {
        const char* name;
        View view;
        std::int32_t channels;
        bool shown;
        Handles handles;
    } cases[] = {
        {"top view, mono", View::XY, 1, true, {0}},
        {"top view, stereo", View::XY, 2, true, {0, 2, 3}},
        {"top view, three channels", View::XY, 3, false, {}},
        {"front view", View::XZ, 3, true, {1}},
        {"micro view, stereo", View::Micro, 2, true, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->channels = c.channels;
        SpatialObjectPanDisplay* display = make(c.view);
        Handles handles;
        // The answer and the list are checked separately: a view with nothing to show must both
        // return false and leave the list empty.
        EXPECT_EQ(display->getHandles(handles), c.shown);
        EXPECT_EQ(handles, c.handles);
    }
}

TEST_F(SpatialObjectPanDisplayTest, PixelsAndUnitPositionsOfTheSquare) {
    // 200 x 200 with margin 10: positions on a side of 179 pixels, pixels back over 180.
    SpatialObjectPanDisplay* display = make(View::XY);
    // The side is 200 less two margins of 10, less 1. So unit 1 lands on 10 + 179 = 189, and 0.25
    // on 10 + 44.75, rounded to 55.
    EXPECT_EQ(display->positionSide(), 179);
    EXPECT_EQ(display->unitToPixel(0, 0), Point(10, 10));
    EXPECT_EQ(display->unitToPixel(1, 1), Point(189, 189));
    EXPECT_EQ(display->unitToPixel(0.5f, 0.25f), Point(100, 55));
    // The way back divides by 180: (100 - 10) / 180 = 0.5 and (55 - 10) / 180 = 0.25. Pixel 190
    // gives exactly 1 and anything further out is clamped. With the extreme coordinates, taking
    // off the margin no longer fits in 32 bits, yet the result must still clamp to the proper end.
    const struct {
        const char* name;
        Point pixel;
        float u, v;
    } back[] = {
        {"the margin's corner", Point(10, 10), 0, 0},
        {"the far edge", Point(190, 190), 1, 1},
        {"the middle", Point(100, 55), 0.5f, 0.25f},
        {"beyond both edges", Point(-500, 4000), 0, 1},
        {"extreme coordinates", Point(INT32_MIN, INT32_MAX), 0, 1},
    };
    for (const auto& c : back) {
        SCOPED_TRACE(c.name);
        // Both start outside the valid range, so an output the call forgot to write would show up.
        float u = -1, v = -1;
        ASSERT_TRUE(display->pixelToUnit(c.pixel, u, v));
        EXPECT_FLOAT_EQ(u, c.u);
        EXPECT_FLOAT_EQ(v, c.v);
    }
    // Margins of half the control leave no square: nothing maps, nothing is hit, no drag moves.
    style->setMetric("margin", 100);
    // The display is attached already, so the new margin counts only once the style is read again.
    // Two margins of 100 use up all 200 pixels.
    display->readStyle();
    float u = 0, v = 0;
    EXPECT_FALSE(display->pixelToUnit(Point(100, 100), u, v));
    EXPECT_EQ(display->hitTest(Point(100, 100)), ISpatialObjectPanner::kNoHandle);
    EXPECT_EQ(display->createMouseHandler(MouseEvent::make(MouseEvent::kDown, Point(100, 100), kLeftButton)),
              nullptr);
}

TEST_F(SpatialObjectPanDisplayTest, HandleBoxesIncludeTheirLeftAndTopEdgesOnly) {
    // handleRadius 10: boxes of 20 pixels from the centre less 10; the object at (100, 100).
    panner->channels = 2;
    panner->positions[2] = SpatialHandlePosition{0.25f, 0.5f, 0}; // L at (55, 100)
    // R shares its centre with the object, so the cases that expect 0 also show that the object
    // wins where boxes overlap.
    panner->positions[3] = SpatialHandlePosition{0.5f, 0.5f, 0};  // R under the object
    SpatialObjectPanDisplay* display = make(View::XY);
    // Around (100, 100) the box runs from 90 to 109 on both axes: 90 and 109 hit, 89 and 110 miss.
    // L's box is centred on 55. The 4 stands for no hit, one past the handles 0 to 3.
    const struct {
        const char* name;
        Point at;
        std::int32_t handle;
    } cases[] = {
        {"left edge", Point(90, 100), 0},
        {"top edge", Point(100, 90), 0},
        {"last inside", Point(109, 109), 0},
        {"right edge, outside", Point(110, 100), 4},
        {"bottom edge, outside", Point(100, 110), 4},
        {"just left", Point(89, 100), 4},
        {"the left channel", Point(55, 100), 2},
        {"nowhere", Point(160, 30), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(display->hitTest(c.at), c.handle);
    }
}

/** One step of a drag: a move with keys, or a change of keys alone. */
struct DragStep {
    // When set, at is ignored and the pointer stays where the previous step or the press left it.
    bool keysOnly;
    Point at;
    std::uint32_t keys;
};

TEST_F(SpatialObjectPanDisplayTest, DragsBecomePannerCalls) {
    // Expected positions come from pixels over 180. Dragging from 100 to 118 gives (118 - 10) /
    // 180 = 0.6. A press at (28, 46) jumps to 18 / 180 = 0.1 and 36 / 180 = 0.2. With Shift, 36
    // pixels of travel count as 1.8, so the handle goes from 100 to 102, and 92 / 180 = 0.511111.
    const struct {
        const char* name;
        View view;
        std::int32_t channels;
        bool editingTaken;
        Point press;
        std::uint32_t keys;
        // Empty for a press that is released at once, and for cases where no handler is expected.
        std::vector<DragStep> steps;
        // The complete log in order, so an extra call fails a case just as a missing one does. The
        // jump comes before "setHandleEditing 0 1", and a refused edit leaves neither a move nor a
        // closing call.
        std::vector<std::string> calls;
    } cases[] = {
        {"the object follows the pointer",
         View::XY,
         1,
         true,
         Point(100, 100),
         0,
         {{false, Point(118, 100), 0}},
         {"setHandleEditing 0 1", "setHandlePosition 0 0.6 0.5", "setHandleEditing 0 0"}},
        {"a press beside the handles jumps before the edit begins",
         View::XY,
         1,
         true,
         Point(28, 46),
         0,
         {{false, Point(37, 46), 0}},
         {"setHandlePosition 0 0.1 0.2", "setHandleEditing 0 1", "setHandlePosition 0 0.15 0.2",
          "setHandleEditing 0 0"}},
        {"with Shift there is no jump and a twentieth of the travel",
         View::XY,
         1,
         true,
         Point(28, 46),
         kShiftKey,
         {{false, Point(64, 46), kShiftKey}},
         {"setHandleEditing 0 1", "setHandlePosition 0 0.511111 0.5", "setHandleEditing 0 0"}},
        {"the micro view never jumps",
         View::Micro,
         1,
         true,
         Point(8, 8),
         0,
         {},
         {"setHandleEditing 0 1", "setHandleEditing 0 0"}},
        {"Shift mid-drag re-anchors without a jump",
         View::XY,
         1,
         true,
         Point(100, 100),
         0,
         // Re-anchored on the handle's pixel (117) and the pointer (118): 60 pixels on move it by 3.
         {{false, Point(118, 100), 0}, {true, Point(), kShiftKey}, {false, Point(178, 100), kShiftKey}},
         {"setHandleEditing 0 1", "setHandlePosition 0 0.6 0.5", "setHandlePosition 0 0.611111 0.5",
          "setHandleEditing 0 0"}},
        {"a stereo input drags the left channel",
         View::XY,
         2,
         true,
         Point(55, 100),
         0,
         {{false, Point(55, 118), 0}},
         {"setHandleEditing 2 1", "setHandlePosition 2 0.25 0.6", "setHandleEditing 2 0"}},
        {"an edit the panner refuses moves nothing and ends nothing",
         View::XY,
         1,
         false,
         Point(100, 100),
         0,
         {{false, Point(118, 100), 0}},
         {"setHandleEditing 0 1"}},
        {"the margin band gives no drag", View::XY, 1, true, Point(5, 100), 0, {}, {"no handler"}},
        {"three channels give no drag", View::XY, 3, true, Point(100, 100), 0, {}, {"no handler"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->channels = c.channels;
        panner->editingTaken = c.editingTaken;
        // All cases share one panner, and the drag before may have moved a handle or filled the
        // log; both are put back so that the expected numbers hold for each case alone.
        for (auto& position : panner->positions)
            position = SpatialHandlePosition{0.5f, 0.5f, 0};
        // Puts L at pixel 55, where the stereo case presses; the other handles stay in the middle.
        panner->positions[2] = SpatialHandlePosition{0.25f, 0.5f, 0};
        panner->calls.clear();
        SpatialObjectPanDisplay* display =
            make(c.view, c.view == View::Micro ? Rect(0, 0, 40, 40) : Rect(0, 0, 200, 200));
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, c.press, kLeftButton | c.keys);
        // The returned handler comes with a reference that belongs to the caller, so it is
        // adopted, not counted again.
        ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
        if (!handler) {
            // A missing handler is treated as a one-entry log, which lets the same table describe
            // it. A case that expects panner calls fails here instead of going on with a null
            // handler.
            EXPECT_EQ(std::vector<std::string>{"no handler"}, c.calls);
            continue;
        }
        handler->begin(down);
        Point at = c.press;
        std::uint32_t keys = c.keys;
        for (const DragStep& step : c.steps) {
            if (step.keysOnly) {
                // Sends the old pointer position with the new keys, so the re-anchoring is tested
                // without any movement mixed in.
                handler->trackKeys(MouseEvent::make(MouseEvent::kMove, at, kLeftButton | step.keys));
            } else {
                at = step.at;
                // The key flag is added only when this step's keys differ from the last ones, so a
                // keys-only step followed by a move with the same keys reports the change once.
                handler->track(MouseEvent::make(MouseEvent::kMove, at, kLeftButton | step.keys),
                               kMoveMoved | (step.keys != keys ? kMoveKeys : 0));
            }
            keys = step.keys;
        }
        // Keys still held are passed on, but the left button is not, since this is the release.
        handler->end(MouseEvent::make(MouseEvent::kUp, at, keys), false);
        EXPECT_EQ(panner->calls, c.calls);
    }
}

TEST_F(SpatialObjectPanDisplayTest, TheResetKeyResetsAndTheHoverFollowsThePointer) {
    SpatialObjectPanDisplay* display = make(View::XY);
    MouseEvent reset = MouseEvent::make(MouseEvent::kDown, Point(100, 100), kLeftButton | kCommandKey);
    // The press lies right on the object, where a plain click would start a drag. The log must
    // hold the reset alone, with no edit begun.
    EXPECT_TRUE(display->onMouseDown(reset));
    EXPECT_EQ(panner->calls, std::vector<std::string>{"resetToDefaults"});
    MouseEvent over = MouseEvent::make(MouseEvent::kMove, Point(100, 100), 0);
    display->onMouseMove(over);
    EXPECT_EQ(display->getHoverHandle(), 0);
    MouseEvent leave = MouseEvent::make(MouseEvent::kLeave, Point(), 0);
    display->onMouseLeave(leave);
    // The leave event carries no useful position; the hover has to be cleared because of the event
    // itself.
    EXPECT_EQ(display->getHoverHandle(), ISpatialObjectPanner::kNoHandle);
}

TEST_F(SpatialObjectPanDisplayTest, TheStyleIsReadWithItsDefaults) {
    SpatialObjectPanDisplay* display = make(View::XY);
    // Nothing has been set in the style yet, so the values up to the pen width are the display's
    // own defaults.
    EXPECT_EQ(display->getMargin(), 10);
    EXPECT_FLOAT_EQ(display->getHandleRadius(), 10);
    EXPECT_EQ(display->getGridColor(), kSurroundGrey);
    EXPECT_EQ(display->getGridColorPrimary(), Color(255, 0, 0, 255));
    EXPECT_EQ(display->getGridColorSecondary(), kSurroundGrey);
    EXPECT_EQ(display->getHandleColorChannel(), kSurroundGrey);
    EXPECT_EQ(static_cast<SpatialObjectPanDisplayXY*>(display)->getBottomPlateColor(),
              Color(101, 101, 197, 32));
    EXPECT_EQ(display->getHandleStyle().handleRect, Rect(0, 0, 20, 20));
    EXPECT_FLOAT_EQ(display->getHandleStyle().penWidth, 1.5f);

    // Fractions are chosen to show the rounding: a margin of 18.7 is cut to 18, not rounded to 19,
    // while a radius of 11.5 is doubled first and gives a handle box of exactly 23.
    style->setMetric("margin", 18.7f);
    style->setMetric("handleRadius", 11.5f);
    style->setColor("gridColor", Color(1, 2, 3, 255));
    style->setColor("handleColor", Color(4, 5, 6, 255));
    display->readStyle();
    EXPECT_EQ(display->getMargin(), 18);
    // Neither the secondary grid colour nor the mouseover colour was set by its own name, so both
    // fall back to the general gridColor and handleColor.
    EXPECT_EQ(display->getGridColorSecondary(), Color(1, 2, 3, 255));
    EXPECT_EQ(display->getHandleColorMouseover(), Color(4, 5, 6, 255));
    EXPECT_EQ(display->getHandleStyle().handleRect, Rect(0, 0, 23, 23));

    SpatialObjectPanDisplay* micro = make(View::Micro, Rect(0, 0, 40, 40));
    EXPECT_FLOAT_EQ(micro->getHandleRadius(), 11.5f); // the style's, over the small start value
    style->setMetric("margin", 3);
    SpatialObjectPanDisplay* front = make(View::XZ);
    // These agree with the head drawn in the floor plate test, which is 80 pixels wide, twice this
    // 40, and ends 10 below the control.
    EXPECT_EQ(static_cast<SpatialObjectPanDisplayXZ*>(front)->getHeadBackSize(), 40);
    EXPECT_EQ(static_cast<SpatialObjectPanDisplayXZ*>(front)->getHeadBackOffset(), 10);
}

TEST_F(SpatialObjectPanDisplayTest, HandlesAreDrawnBackToFrontWithTheirColoursAndLabels) {
    panner->channels = 2;
    panner->positions[0] = SpatialHandlePosition{0.5f, 0.5f, 0.2f};
    panner->positions[2] = SpatialHandlePosition{0.25f, 0.5f, 0};
    panner->positions[3] = SpatialHandlePosition{0.75f, 0.5f, 0};
    panner->hasColor = true;
    panner->color = Color(40, 20, 10, 255); // dark: lightened by a quarter
    // Set together with hasColor, so that the panner's colour is used for the object; both have to
    // be in place before the display is made and drawn.
    style->setMetric("usePannerColor", 1);
    style->setMetric("drawGrid", 0);
    style->setColor("handleColor.channel", Color(0, 0, 200, 255));
    style->setColor("handleColor.mouseover", Color(0, 200, 0, 255));
    SpatialObjectPanDisplay* display = make(View::XY);
    // (55, 100) is the centre of L: 10 + 0.25 · 179 = 54.75, rounded to 55.
    MouseEvent over = MouseEvent::make(MouseEvent::kMove, Point(55, 100), 0);
    display->onMouseMove(over); // hovers L

    auto port = drawn(*display);
    std::vector<std::string> order;
    for (const auto& call : port->callsOf({"drawText"}))
        order.push_back(call.text + (call.color == kColorBlack ? " black" : " white"));
    // Drawing order is back to front, so R comes before L. The label is black on the hovered
    // handle and white on the other, and the object contributes no text.
    EXPECT_EQ(order, (std::vector<std::string>{"R white", "L black"}));
    // R (back, channel colour), L (filled, hovered colour), then the object backed by the lightened
    // channel colour, last and so on top.
    const auto fills = port->callsOf({"fillEllipse"});
    ASSERT_GE(fills.size(), 4u);
    // Each channel gains 63, a quarter of 255 cut to a whole number: 40, 20 and 10 become 103, 83
    // and 73. The alpha of 191 is three quarters of 255.
    EXPECT_EQ(fills.back().color, Color(103, 83, 73, 191));
    // The halo: H = round(179 · 0.2 · 0.5) = 18 around the object's box (90..110), clipped to the square.
    bool halo = false;
    for (const auto& call : fills)
        halo = halo || call.rect == RectF(72, 72, 128, 128);
    EXPECT_TRUE(halo);
    EXPECT_EQ(port->callsOf({"clipRect"}).front().rect, RectF(10, 10, 190, 190));
    // Anti-aliasing is switched on for the call when it was off, and back afterwards.
    port = makeRef<test::RecordingPort>();
    // This call is recorded too and becomes the first setMode entry, which is why the display's
    // own first change is looked up at index 1 below.
    port->setMode(0);
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 200, 200);
    display->draw(event);
    // The port belongs to the caller, so the display has to leave the mode as it found it.
    EXPECT_EQ(port->getMode(), 0);
    const auto modes = port->callsOf({"setMode"});
    ASSERT_GE(modes.size(), 2u);
    EXPECT_EQ(modes[1].code, IGraphicsPort::kAntialias);
}

TEST_F(SpatialObjectPanDisplayTest, GridLinesThickenAboveAHundredPixels) {
    // The two heights sit on either side of the limit: exactly 100 still gives thin borders, and
    // 101 is the first to give thick ones.
    const struct {
        const char* name;
        std::int32_t height;
        float outer;
    } cases[] = {{"100 high", 100, 1}, {"101 high", 101, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpatialObjectPanDisplay* display = make(View::XZ, Rect(0, 0, c.height, c.height));
        auto port = drawn(*display, Rect(0, 0, c.height, c.height));
        const auto lines = port->callsOf({"drawLine"});
        // The indices below rely on the order in which the grid is drawn, so a line added or moved
        // there means choosing them anew. The count is an ASSERT because those accesses need it.
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_FLOAT_EQ(lines[0].penWidth, 1);            // an inner vertical
        EXPECT_FLOAT_EQ(lines[3].penWidth, c.outer);      // the top border
        EXPECT_EQ(lines[3].color, Color(255, 0, 0, 255)); // in the primary colour
        EXPECT_FLOAT_EQ(lines.back().penWidth, c.outer);  // the right border
    }
}

TEST_F(SpatialObjectPanDisplayTest, TheFloorPlateShrinksAsTheObjectRisesAndTheHeadSitsBelow) {
    // One bitmap serves as both head images; the tests look at where it is drawn, not at its
    // content.
    auto head = adoptRef(ZorvCreateBitmap(8, 8, kBitmapARGB32, 1));
    style->setObject("headTop", head.get());
    style->setObject("headBack", head.get());
    style->setMetric("drawGrid", 0);
    // P is (0.75 + z) · 180 / 8, rounded, and moves each side of the square from 10 to 189
    // inwards. With P = 17 that is 27 to 172, with 39 it is 49 to 150. A P of -6 makes the plate
    // larger than the square, 4 to 195.
    const struct {
        const char* name;
        float v; // of the front handle: z = 1 − 2·v
        RectF plate;
    } cases[] = {
        {"on the floor (z = 0)", 0.5f, RectF(27, 27, 172, 172)}, // P = round(0.75 · 180 / 8) = 17
        {"at the top (z = 1)", 0, RectF(49, 49, 150, 150)},      // P = round(1.75 · 22.5) = 39
        {"below the floor (z = −1)", 1, RectF(4, 4, 195, 195)},  // P = round(−0.25 · 22.5) = −6
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The top view does not show handle 1 but takes the object's height from it, so changing v
        // here is enough to resize the plate.
        panner->positions[1].v = c.v;
        SpatialObjectPanDisplay* display = make(View::XY);
        auto port = drawn(*display);
        const auto plates = port->callsOf({"fillRect"});
        ASSERT_GE(plates.size(), 2u);
        // The first fill is the background, as the style has no background image; the plate comes
        // second.
        EXPECT_EQ(plates[1].rect, c.plate);
        EXPECT_EQ(plates[1].color, Color(101, 101, 197, 32));
        const auto images = port->callsOf({"drawImage"});
        ASSERT_EQ(images.size(), 1u);
        // The head seen from above uses the same rectangle as the plate and so shrinks along with
        // it.
        EXPECT_EQ(images[0].rect, c.plate);
    }
    // The front view: a head of 80 pixels, centred, its bottom 10 below the control.
    SpatialObjectPanDisplay* front = make(View::XZ);
    auto port = drawn(*front);
    const auto images = port->callsOf({"drawImage"});
    ASSERT_EQ(images.size(), 1u);
    // Across, (200 - 80) / 2 = 60 up to 140. Down, the bottom is 200 + 10 = 210 and the top 80
    // above it, at 130.
    EXPECT_EQ(images[0].rect, RectF(60, 130, 140, 210));
}

TEST_F(SpatialObjectPanDisplayTest, BadSizesAndStylesDrawAndDragNothingWrong) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each case breaks the geometry in another way: no area, a square of negative size, a negative
    // handle box, and values for which every ordinary comparison is false.
    const struct {
        const char* name;
        Rect size;
        float margin, handleRadius;
    } cases[] = {
        {"a 0 x 0 control", Rect(0, 0, 0, 0), 10, 10},
        {"margins wider than the control", Rect(0, 0, 50, 50), 400, 10},
        {"a negative radius", Rect(0, 0, 100, 100), 10, -5},
        {"metrics that are no number", Rect(0, 0, 100, 100), nan, nan},
    };
    panner->channels = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before make, since attaching is what reads the metrics into the display.
        style->setMetric("margin", c.margin);
        style->setMetric("handleRadius", c.handleRadius);
        for (const View kind : {View::XY, View::XZ, View::Micro}) {
            SpatialObjectPanDisplay* display = make(kind, c.size);
            // What was painted is not compared; the drawing only has to get through these sizes
            // and metrics.
            auto port = drawn(*display, c.size);
            for (const Point at : {Point(0, 0), Point(INT32_MIN, INT32_MAX), Point(25, 25)}) {
                const MouseEvent down = MouseEvent::make(MouseEvent::kDown, at, kLeftButton);
                ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
                // No handler is a correct answer here, because many of these controls have no
                // square to press in.
                if (!handler) continue;
                handler->begin(down);
                // Jumps to the opposite extremes: from INT32_MIN to INT32_MAX the travel is larger
                // than 32 bits can hold, and the position must still end up between 0 and 1.
                handler->track(MouseEvent::make(MouseEvent::kMove, Point(INT32_MAX, INT32_MIN), kLeftButton),
                               kMoveMoved);
                handler->end(MouseEvent::make(MouseEvent::kUp, at, 0), false);
            }
            // All four positions are checked after each view and are not reset between cases, so a
            // bad value would stay visible. Written as two comparisons joined by and, the test
            // also fails for a NaN, which compares false with everything.
            for (const auto& position : panner->positions) {
                EXPECT_TRUE(position.u >= 0 && position.u <= 1) << position.u;
                EXPECT_TRUE(position.v >= 0 && position.v <= 1) << position.v;
            }
        }
    }
}

} // namespace
} // namespace tz
