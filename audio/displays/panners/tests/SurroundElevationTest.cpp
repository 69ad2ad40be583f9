// The elevation view: its projection, the altitude drag with its snapping, Shift during a drag, the wheel.
#include "audio/displays/panners/SurroundElevationDisplay.h"
#include "audio/displays/panners/tests/SurroundDisplayTesting.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/ViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::FakeSurroundPanner;
using test::kDegree;

class SurroundElevationTest : public test::SurroundDisplayTest {
protected:
    void SetUp() override {
        SurroundDisplayTest::SetUp();
        style->setMetric("gridMargin", 20); // 200 x 200: R = 80
        stereoChannels();
        fivePointOneSpeakers();
        view = make(display, Rect(0, 0, 200, 200));
    }

    /** A drag from (100, 150) upwards by each dy in turn, the keys of each move given; the altitude after
        each move, in degrees. */
    std::vector<float> drag(std::uint32_t pressKeys,
                            const std::vector<std::pair<std::int32_t, std::uint32_t>>& moves) {
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, Point(100, 150), kLeftButton | pressKeys);
        ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
        std::vector<float> altitudes;
        if (!handler) return altitudes;
        handler->begin(down);
        for (const auto& [dy, keys] : moves) {
            handler->track(MouseEvent::make(MouseEvent::kMove, Point(100, 150 - dy), kLeftButton | keys),
                           kMoveMoved);
            altitudes.push_back(panner->altitude / kDegree);
        }
        handler->end(MouseEvent::make(MouseEvent::kUp, Point(100, 150), 0), false);
        return altitudes;
    }

    SurroundElevationDisplay* display = nullptr;
    ObjectRef<IView> view;
};

TEST_F(SurroundElevationTest, ADragOfTheRadiusReachesStraightUpAndStaysThere) {
    const auto altitudes = drag(0, {{80, 0}, {200, 0}});
    ASSERT_EQ(altitudes.size(), 2u);
    EXPECT_NEAR(altitudes[0], 90, 1e-3);
    EXPECT_NEAR(altitudes[1], 90, 1e-3);
    EXPECT_EQ(panner->callsOf("setEditing"), (std::vector<std::string>{"setEditing 1", "setEditing 0"}));
}

TEST_F(SurroundElevationTest, SnappingPullsNearZeroAndNearFortyFive) {
    const struct {
        const char* name;
        bool snap;
        std::uint32_t keys;
        std::int32_t dy;
        float degrees;
    } cases[] = {
        {"40° becomes 45°", true, 0, 51, 45},
        {"5° becomes 0", true, 0, 7, 0},
        {"20° stays", true, 0, 27, std::asin(27.0f / 80) / kDegree},
        {"without snap 40° stays", false, 0, 51, std::asin(51.0f / 80) / kDegree},
        {"Shift: fine and no snapping", true, kShiftKey, 1020, std::asin(1020 * 0.05f / 80) / kDegree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->altitude = 0;
        panner->snap = c.snap;
        const auto altitudes = drag(c.keys, {{c.dy, c.keys}});
        ASSERT_EQ(altitudes.size(), 1u);
        EXPECT_NEAR(altitudes[0], c.degrees, 1e-3);
    }
}

TEST_F(SurroundElevationTest, ShiftMidDragContinuesFromTheAltitudeAtATwentieth) {
    const auto altitudes = drag(0, {{20, 0}, {20, kShiftKey}, {40, kShiftKey}});
    ASSERT_EQ(altitudes.size(), 3u);
    const float first = std::asin(20.0f / 80);
    EXPECT_NEAR(altitudes[0], first / kDegree, 1e-3);
    EXPECT_NEAR(altitudes[1], altitudes[0], 1e-3); // re-anchored where it was
    EXPECT_NEAR(altitudes[2], std::asin(std::sin(first) + 20 * 0.05f / 80) / kDegree, 1e-3);
}

TEST_F(SurroundElevationTest, TheWheelLiftsInPanModeOnly) {
    WheelEvent up;
    up.direction = WheelEvent::kUp;
    EXPECT_TRUE(display->onMouseWheel(up));
    EXPECT_NEAR(panner->altitude, 0.016f, 1e-6);
    // A step of the wheel is one edit of its own, as a drag is.
    EXPECT_EQ(panner->calls, (std::vector<std::string>{"setEditing 1", "setAltitude 0.016", "setEditing 0"}));
    panner->calls.clear();
    panner->editMode = ISurroundPanner::kBalanceMode;
    EXPECT_TRUE(display->onMouseWheel(up));
    EXPECT_NEAR(panner->altitude, 0.016f, 1e-6);
    EXPECT_TRUE(panner->calls.empty());
}

TEST_F(SurroundElevationTest, ChordsAndSpeakerRunsFollowTheElevations) {
    panner->altitude = 0;
    panner->channels = {FakeSurroundPanner::channel("L", -kHalfPi, 0),
                        FakeSurroundPanner::channel("R", kHalfPi, kHalfPi)};
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 200, 200);
    display->draw(event);
    const auto lines = port->callsOf({"drawLine"});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].rect, RectF(20, 100, 180, 100)); // elevation 0: the horizon, the full width
    EXPECT_EQ(lines[1].rect, RectF(100, 20, 100, 20));  // straight up: a chord of length 0 at the top
    EXPECT_EQ(lines[2].rect, RectF(20, 100, 180, 100)); // the altitude
    // 5.1 lies in one elevation run: one pair of speaker icons.
    EXPECT_EQ(port->callsOf({"drawRect"}).size(), 2u);
}

} // namespace
} // namespace tz
