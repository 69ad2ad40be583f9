// The distribution display: one model for both faces, the hit test, what a disabled channel looks like,
// the channel drag with its snapping and Option rules, the wheel, solo and the switch by press.
#include "audio/displays/panners/SurroundDistributionDisplay.h"
#include "audio/displays/panners/testing/FakeSurroundDistribution.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/Theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace tz {
namespace {

// Tests a distribution display against a fake model that records the calls made on it as strings.
// The fixture gives the model two channels and six speakers, fixes the grid by one style metric
// and attaches a 200 x 200 display to a fake view, so the pixel positions used below follow from
// the azimuths. The tests change the model's fields directly, send mouse and wheel events through
// the display, and then read back the recorded calls or the values they left. The style's metric
// is set before the display is made, and the log is cleared before a sequence of calls is
// compared.
constexpr float kDeg = 0.017453294f;
using test::FakeSurroundDistribution;

class SurroundDistributionTest : public ::testing::Test {
protected:
    // 200 x 200 with gridMargin 20: R = 80 around (100, 100). A 5.1 layout; L at −30° and R at +30°.
    void SetUp() override {
        model = makeRef<FakeSurroundDistribution>();
        using P = test::FakeSurroundPanner;
        // Azimuths run clockwise from the front, so negative is left. Center and LFE share azimuth
        // 0, and the enabled flag decides which of them the hit test at (100, 10) may return.
        model->speakers = {P::speaker(-30 * kDeg, 0, true, "Left"),
                           P::speaker(30 * kDeg, 0, true, "Right"),
                           P::speaker(0, 0, true, "Center"),
                           P::speaker(0, 0, false, "LFE"),
                           P::speaker(-110 * kDeg, 0),
                           P::speaker(110 * kDeg, 0)};
        model->channels = {P::channel("L", -30 * kDeg, 0), P::channel("R", 30 * kDeg, 0)};
        model->resetChannelStates();
        style = adoptRef(ZorvCreateVisualStyle("distribution"));
        style->setMetric("gridMargin", 20);
        // The model has two faces and the cast picks the panner's; the display has to reach the
        // distribution's face from that one.
        display = make(static_cast<ISurroundPanner*>(model.get()));
    }

    SurroundDistributionDisplay* make(IUnknown* shown, std::uint32_t customStyle = 0) {
        ObjectRef<IView> made =
            UserControl::make<SurroundDistributionDisplay>(Rect(0, 0, 200, 200), shown, 16u, customStyle);
        EXPECT_TRUE(made);
        auto* fake = static_cast<test::FakeNativeView*>(made.get());
        fake->frame = Rect(0, 0, 200, 200);
        VariantData value;
        value.type = VariantData::kObject;
        // The slot is typed IScriptable, so the style's IUnknown pointer is stored under that type
        // without adjustment; a reader has to take it back as IUnknown.
        value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
        fake->properties[kViewVisualStyle] = value;
        auto* control = static_cast<SurroundDistributionDisplay*>(fake->getController());
        control->onAttached(nullptr);
        views.push_back(made);
        return control;
    }

    /** A drag of channel's handle to the points with keys; the calls' names, values kept in the model. */
    std::vector<std::string> drag(Point press, std::uint32_t keys, const std::vector<Point>& moves) {
        model->calls.clear();
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, press, kLeftButton | keys);
        ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
        // A press that starts no drag gives a marker list, so the failed comparison names the
        // cause and no null handler is called.
        if (!handler) return {"no handler"};
        handler->begin(down);
        for (const Point at : moves)
            handler->track(MouseEvent::make(MouseEvent::kMove, at, kLeftButton | keys), kMoveMoved);
        // The release falls on the last tracked point, or on the press when there were no moves,
        // and its flags no longer hold the left button.
        handler->end(MouseEvent::make(MouseEvent::kUp, moves.empty() ? press : moves.back(), keys), false);
        std::vector<std::string> names;
        for (const std::string& call : model->calls)
            names.push_back(call.substr(0, call.find(' ')));
        return names;
    }

    // Declared first and so destroyed last: the views are released before the style, the model and
    // this scope.
    test::FakeViewScope scope;
    ObjectRef<FakeSurroundDistribution> model;
    ObjectRef<IVisualStyle> style;
    std::vector<ObjectRef<IView>> views;
    SurroundDistributionDisplay* display = nullptr;
};

TEST_F(SurroundDistributionTest, OneObjectAnswersBothFacesOrThereIsNoModel) {
    EXPECT_EQ(display->getModel(), static_cast<ISurroundPanner*>(model.get()));
    EXPECT_EQ(display->getDistribution(), static_cast<ISurroundDistribution*>(model.get()));
    // A panner without the distribution's face: no model at all, so the two can never differ.
    auto panner = makeRef<test::FakeSurroundPanner>();
    // With the same channels, L would lie under (60, 31), so the empty hit below comes from the
    // missing model and not from an empty spot.
    panner->channels = model->channels;
    SurroundDistributionDisplay* plain = make(static_cast<ISurroundPanner*>(panner.get()));
    EXPECT_EQ(plain->getModel(), nullptr);
    EXPECT_EQ(plain->getDistribution(), nullptr);
    EXPECT_EQ(plain->hitTest(Point(60, 31)).kind, SurroundDistributionDisplay::kHitNothing);
    EXPECT_EQ(plain->createMouseHandler(MouseEvent::make(MouseEvent::kDown, Point(60, 31), kLeftButton)),
              nullptr);
    // Nor on a passive display.
    SurroundDistributionDisplay* passive =
        make(static_cast<ISurroundPanner*>(model.get()), ParamDisplay::kPassive);
    EXPECT_EQ(passive->createMouseHandler(MouseEvent::make(MouseEvent::kDown, Point(60, 31), kLeftButton)),
              nullptr);
}

TEST_F(SurroundDistributionTest, HitTestTakesChannelsLastToFirstThenSpeakers) {
    // L is at x = 100 − 80 sin 30° = 60 and y = 100 − 80 cos 30° ≈ 31. Speakers sit at radius 90,
    // halfway into the margin: the left one at (55, 22), the front ones at (100, 10).
    const struct {
        const char* name;
        Point at;
        std::int32_t kind, index;
    } cases[] = {
        {"on L", Point(60, 31), SurroundDistributionDisplay::kHitChannel, 0},
        {"on the left speaker", Point(55, 22), SurroundDistributionDisplay::kHitSpeaker, 0},
        {"nothing near", Point(100, 100), SurroundDistributionDisplay::kHitNothing, -1},
        {"the disabled LFE is never hit", Point(100, 10), SurroundDistributionDisplay::kHitSpeaker, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SurroundDistributionDisplay::Hit hit = display->hitTest(c.at);
        EXPECT_EQ(hit.kind, c.kind);
        EXPECT_EQ(hit.index, c.index);
    }
    // Two channels on one point: the higher wins.
    model->channels[1].azimuth = -30 * kDeg;
    // Both handles now cover the point, and the search from the last channel down meets R first.
    EXPECT_EQ(display->hitTest(Point(60, 31)).index, 1);
}

TEST_F(SurroundDistributionTest, ADisabledChannelIsFaintAndEveryHandleFilled) {
    model->enabled[1] = false;
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 200, 200);
    display->draw(event);
    std::vector<std::string> labels;
    for (const auto& call : port->callsOf({"drawText"}))
        labels.push_back(call.text + " " + std::to_string(call.color.alpha));
    EXPECT_EQ(labels, (std::vector<std::string>{"L 255", "R 127"}));
    // The enabled channel is filled in its colour (white without a style), the disabled one drawn at
    // alpha 51 with a transparent centre.
    bool faint = false, filled = false;
    for (const auto& call : port->callsOf({"drawEllipse", "fillEllipse"})) {
        faint = faint || (call.operation == "drawEllipse" && call.color.alpha == 51);
        filled = filled || (call.operation == "fillEllipse" && call.color == kColorWhite);
    }
    EXPECT_TRUE(faint);
    EXPECT_TRUE(filled);
}

TEST_F(SurroundDistributionTest, ChannelDragsSnapUnlessShiftIsHeld) {
    model->snap = true;
    // The first azimuth and elevation pair comes from the move, the second from the snap at the
    // release, so Shift removes just the second. A setChannelEditing call opens and closes either
    // list.
    const struct {
        const char* name;
        std::uint32_t keys;
        std::vector<std::string> calls;
        float azimuth; // of L after the release
    } cases[] = {
        {"the release snaps onto the nearest speaker",
         0,
         {"setChannelEditing", "setChannelAzimuth", "setChannelElevation", "setChannelAzimuth",
          "setChannelElevation", "setChannelEditing"},
         -30 * kDeg},
        {"Shift leaves the channel where it was dropped",
         kShiftKey,
         {"setChannelEditing", "setChannelAzimuth", "setChannelElevation", "setChannelEditing"},
         std::atan2(-38.0f, 73.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous drag moved the channel, and the next press at (60, 31) needs its handle
        // back under it.
        model->channels[0] = test::FakeSurroundPanner::channel("L", -30 * kDeg, 0);
        // 38 left and 73 up of the centre: about −27.5°, near the rim.
        EXPECT_EQ(drag(Point(60, 31), c.keys, {Point(62, 27)}), c.calls);
        EXPECT_NEAR(model->channels[0].azimuth, c.azimuth, 1e-3);
        EXPECT_EQ(display->getEditedChannel(), -1);
        EXPECT_FALSE(display->isChannelDragging());
    }
}

TEST_F(SurroundDistributionTest, OptionDragBehindTheListenerKeepsTheDirectionOnItsSide) {
    // A channel at 150° (behind, right): its handle at (140, 169).
    model->channels[0] = test::FakeSurroundPanner::channel("L", 150 * kDeg, 0);
    // Whole pixels make this about 149.9° instead of 150°. That gap of 0.0018 rad is above the
    // 1e-4 tolerance, so a drag that changed nothing would fail the first case.
    const float start = display->pointToAzimuth(140, 169);
    // Taken alone, (107, 139) points to about 170° and (80, 65) to about −29.7°. The expected
    // values are start and start + 180°, which wraps to about −30.1°, so the pointer picks the
    // side but not the angle.
    const struct {
        const char* name;
        Point to;
        float azimuth;
    } cases[] = {
        {"the pointer on the channel's side: the direction stays", Point(107, 139), start},
        {"the pointer across the centre: the opposite direction", Point(80, 65), wrapAngle(start + kPi)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->channels[0].azimuth = 150 * kDeg;
        model->channels[0].elevation = 0;
        drag(Point(140, 169), kOptionKey, {c.to});
        EXPECT_NEAR(model->channels[0].azimuth, c.azimuth, 1e-4);
    }
}

TEST_F(SurroundDistributionTest, WheelSizesTheHighlightedChannelPressesSoloOrSwitch) {
    WheelEvent wheel;
    wheel.direction = WheelEvent::kUp;
    EXPECT_FALSE(display->onMouseWheel(wheel)); // over nothing
    EXPECT_TRUE(model->callsOf("setChannelSize").empty());
    MouseEvent over = MouseEvent::make(MouseEvent::kMove, Point(60, 31), 0);
    // Moving over L highlights it; before that the wheel had no channel to size and returned
    // false.
    display->onMouseMove(over);
    EXPECT_EQ(display->getHighlightedChannel(), 0);
    EXPECT_TRUE(display->onMouseWheel(wheel));
    wheel.direction = WheelEvent::kDown;
    display->onMouseWheel(wheel);
    display->onMouseWheel(wheel);
    // One notch up and two down net to a single notch down, −0.1, so a size may go below zero.
    EXPECT_NEAR(model->sizes[0], -0.1f, 1e-6);

    model->calls.clear();
    // (140, 31) is R's handle, the mirror of L's. The Command press selects before it solos and
    // leaves the enabled state alone, unlike the plain press below.
    MouseEvent solo = MouseEvent::make(MouseEvent::kDown, Point(140, 31), kLeftButton | kCommandKey);
    EXPECT_TRUE(display->onMouseDown(solo));
    EXPECT_EQ(model->calls, (std::vector<std::string>{"selectChannel 1", "soloChannel 1"}));
    model->calls.clear();
    MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(140, 31), kLeftButton);
    display->onMouseDown(press);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"selectChannel 1", "setChannelEnabled 1 0"}));
    EXPECT_FALSE(model->enabled[1]);
}

} // namespace
} // namespace tz
