// The plane of the surround displays: points to directions, directions to points, the margins of the
// style and the snapping rule.
#include "audio/displays/panners/SurroundElevationDisplay.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "audio/displays/panners/tests/SurroundDisplayTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

namespace tz {
namespace {

using test::kDegree;

// Each test here asks a display for plane numbers and compares them with values worked out by
// hand. SetUp runs the base set-up first, puts the grid margin into the style and only then makes
// the view, so the display comes up with that margin. In 300 x 200 this gives a plane of radius 90
// around (150, 100), and the expected points below rest on those numbers. A test that changes a
// metric afterwards has to call readStyle() or make a display of its own.
class SurroundGeometryTest : public test::SurroundDisplayTest {
protected:
    void SetUp() override {
        SurroundDisplayTest::SetUp();
        style->setMetric("gridMargin", 10);
        view = make(display, Rect(0, 0, 300, 200));
    }

    SurroundPanDisplay* display = nullptr;
    ObjectRef<IView> view;
};

// The short side sets the radius: 200 / 2 - 10 = 90. The long side gets the rest as margin, 300 /
// 2 - 90 = 60, which keeps the plane square and centred.
TEST_F(SurroundGeometryTest, AWideControlCentresASquarePlane) {
    EXPECT_EQ(display->getHGridMargin(), 60);
    EXPECT_EQ(display->getVGridMargin(), 10);
    EXPECT_EQ(display->getRadiusMargin(), 60);
    EXPECT_FLOAT_EQ(display->planeRadius(), 90);
}

TEST_F(SurroundGeometryTest, RereadingTheStyleKeepsThePlane) {
    // Every attach and style change reads the style again; the plane must come out the same each time,
    // whether the style names the margins or leaves them to the display.
    const struct {
        const char* name;
        Rect size;
        float gridMargin; // below 0: the style is silent
        // The long side's margin is the base margin plus half the difference of the sides: 10 +
        // (300 - 200) / 2 = 60 with the style's value, 64 + 50 = 114 with the display's own.
        std::int32_t hGridMargin, vGridMargin;
    } cases[] = {
        {"wide, style margin", Rect(0, 0, 300, 200), 10, 60, 10},
        {"wide, own margin", Rect(0, 0, 300, 200), -1, 114, 64},
        {"tall, own margin", Rect(0, 0, 200, 300), -1, 64, 114},
        {"square, own margin", Rect(0, 0, 200, 200), -1, 64, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new style for each row, since a gridMargin set for the first row would otherwise still
        // be there in the rows where the style is silent.
        style = adoptRef(ZorvCreateVisualStyle("reread"));
        if (c.gridMargin >= 0) style->setMetric("gridMargin", c.gridMargin);
        SurroundPanDisplay* shown = nullptr;
        auto other = make(shown, c.size);
        const float radius = shown->planeRadius();
        // Three passes expose a margin that builds on its own last result: adding the 50 of
        // centring to 60 instead of to 10 would give 110 on the next read.
        for (int pass = 0; pass < 3; ++pass) {
            shown->onStyleChanged(ViewEvent());
            shown->onRemoved(nullptr);
            shown->onAttached(nullptr);
        }
        EXPECT_EQ(shown->getHGridMargin(), c.hGridMargin);
        EXPECT_EQ(shown->getVGridMargin(), c.vGridMargin);
        // The radius margin is expected to follow the horizontal margin in the tall row too: 64
        // there, not 114.
        EXPECT_EQ(shown->getRadiusMargin(), c.hGridMargin);
        EXPECT_FLOAT_EQ(shown->planeRadius(), radius);
    }
}

TEST_F(SurroundGeometryTest, DisplaysCloneAsTheirOwnClassWithoutAView) {
    style->setMetric("handleRadius", 5);
    // The display was made in SetUp, before this metric was set, so it has to read the style again
    // to have a handle radius of 5 to pass on.
    display->readStyle();
    SurroundElevationDisplay* rear = nullptr;
    auto rearView = make(rear, Rect(0, 0, 120, 120));
    const Point point = display->axisPoint(0.5f, -0.25f);
    // Kept for the comparison of addresses below. Both clones are made while the sources still
    // live, so a different address means that the copy has a map of its own.
    const LinearInterpolator* sourceMap = display->getHandleStyle().xPixelMap;
    ObjectRef<Object> panCopy = adoptRef(display->clone());
    ObjectRef<Object> rearCopy = adoptRef(rear->clone());
    // The sources go first: the copies must keep nothing of theirs.
    view = nullptr;
    rearView = nullptr;
    auto* pan = dynamic_cast<SurroundPanDisplay*>(panCopy.get());
    auto* back = dynamic_cast<SurroundElevationDisplay*>(rearCopy.get());
    ASSERT_NE(pan, nullptr);
    ASSERT_NE(back, nullptr);
    for (SurroundPanDisplayBase* copy :
         {static_cast<SurroundPanDisplayBase*>(pan), static_cast<SurroundPanDisplayBase*>(back)}) {
        EXPECT_EQ(copy->getView(), nullptr);
        EXPECT_FALSE(copy->isAttached());
        // The model is shared with the source, while the view and the attached state are not
        // carried over.
        EXPECT_EQ(copy->getModel(), static_cast<ISurroundPanner*>(panner.get()));
        EXPECT_EQ(copy->getPanner(), static_cast<ISurroundPanner*>(panner.get()));
    }
    EXPECT_EQ(pan->getHGridMargin(), 60);
    EXPECT_EQ(pan->getVGridMargin(), 10);
    EXPECT_EQ(pan->getRadiusMargin(), 60);
    EXPECT_FLOAT_EQ(pan->getHandleStyle().handleRadius, 5);
    EXPECT_EQ(pan->getHandleStyle().handleRect.width(), 10);
    EXPECT_NE(pan->getHandleStyle().xPixelMap, sourceMap);
    EXPECT_EQ(pan->axisPoint(0.5f, -0.25f), point);
}

// Angles are in radians. Azimuth 0 points up and grows clockwise to kPi straight down, with the
// left side negative; elevation is 0 on the rim and kHalfPi at the centre.
struct DirectionCase {
    const char* name;
    float x, y;
    float azimuth, elevation;
};

// Elevation is the arc cosine of distance over radius: (150, 55) lies 45 of 90 from the centre, so
// acos(0.5), or 60°. The far point needs the distance limited to the radius, because acos is
// undefined above 1. In the dead zone the azimuth is 0, where the bare offset of 0.05 right and
// 0.05 up would read as 45°.
TEST_F(SurroundGeometryTest, PointsBecomeDirections) {
    const DirectionCase cases[] = {
        {"centre", 150, 100, 0, kHalfPi},           {"inside the dead zone", 150.05f, 99.95f, 0, kHalfPi},
        {"right on the rim", 240, 100, kHalfPi, 0}, {"left on the rim", 60, 100, -kHalfPi, 0},
        {"below on the rim", 150, 190, kPi, 0},     {"half way up", 150, 55, 0, std::acos(0.5f)},
        {"far outside", 1e7f, 100, kHalfPi, 0},
    };
    for (const DirectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(display->pointToAzimuth(c.x, c.y), c.azimuth, 1e-5);
        EXPECT_NEAR(display->pointToElevation(c.x, c.y), c.elevation, 1e-5);
    }
}

TEST_F(SurroundGeometryTest, ChannelsAndSpeakersBecomePoints) {
    using P = test::FakeSurroundPanner;
    panner->channels = {P::channel("L", 0, 0), P::channel("R", kHalfPi, 0), P::channel("C", 0, kHalfPi)};
    // Speakers stand outside the rim: 90 + 10 puts the right one at x = 250. The ceiling speaker
    // is moved out by 10 more, not pulled inwards by its elevation as a channel is, so its y of
    // -10 lies above the view's top edge.
    panner->speakers = {P::speaker(0, 0), P::speaker(0, 45 * kDegree), P::speaker(kHalfPi, 0)};
    const struct {
        const char* name;
        std::int32_t channel;
        Point expected;
    } channels[] = {
        {"front", 0, Point(150, 10)}, {"right", 1, Point(240, 100)}, {"overhead", 2, Point(150, 100)}};
    for (const auto& c : channels) {
        SCOPED_TRACE(c.name);
        Point p;
        EXPECT_TRUE(display->channelToPoint(c.channel, p));
        EXPECT_EQ(p, c.expected);
    }
    const struct {
        const char* name;
        std::int32_t speaker;
        Point expected;
    } speakers[] = {{"front, horizontal margin", 0, Point(150, 0)},
                    {"front ceiling, further out", 1, Point(150, -10)},
                    {"right", 2, Point(250, 100)}};
    for (const auto& c : speakers) {
        SCOPED_TRACE(c.name);
        Point p;
        float azimuth = 0;
        EXPECT_TRUE(display->speakerToPoint(c.speaker, p, azimuth));
        EXPECT_EQ(p, c.expected);
        EXPECT_FLOAT_EQ(azimuth, panner->speakers[static_cast<std::size_t>(c.speaker)].azimuth);
    }
}

TEST_F(SurroundGeometryTest, ADisplayWithoutModelAnswersNoPoints) {
    SurroundPanDisplay* bare = nullptr;
    auto other = make(bare, Rect(0, 0, 100, 100), 0, false);
    Point p;
    float azimuth = 0;
    EXPECT_FALSE(bare->channelToPoint(0, p));
    EXPECT_FALSE(bare->speakerToPoint(0, p, azimuth));
    EXPECT_EQ(bare->createMouseHandler(MouseEvent::make(MouseEvent::kDown, Point(50, 50), kLeftButton)),
              nullptr);
}

// The first three values go in and are changed in place, the "After" ones are what must come out.
// A false result can still name a speaker, so the result and the index are checked separately.
struct SnapCase {
    const char* name;
    float azimuth, elevation, size;
    bool result;
    float azimuthAfter, elevationAfter, sizeAfter;
    std::int32_t speaker;
};

TEST_F(SurroundGeometryTest, SnappingPullsOntoSpeakers) {
    // Two speakers 20° either side of the front, one disabled behind, one straight behind.
    using P = test::FakeSurroundPanner;
    // The disabled speaker shares its direction with the one after it. As a tie keeps the lower
    // index, an answer of 3 instead of 2 shows that disabled speakers are passed over.
    panner->speakers = {P::speaker(-20 * kDegree, 0), P::speaker(20 * kDegree, 0), P::speaker(kPi, 0, false),
                        P::speaker(kPi, 0)};
    // Size 0 is the rim and 1 the centre. The rows across the back need the distance taken around
    // the circle: from -179° to 180° it is 1°, not 359°.
    const SnapCase cases[] = {
        {"near the rim onto the nearest speaker", 25 * kDegree, 0.1f, 0.1f, true, 20 * kDegree, 0, 0, 1},
        {"between rim and centre nothing (the speaker found is named)", 25 * kDegree, 0, 0.5f, false,
         25 * kDegree, 0, 0.5f, 1},
        {"near the centre takes the direction", 25 * kDegree, 0.3f, 0.95f, true, 20 * kDegree, 0.3f, 1, 1},
        {"a tie keeps the lower index", 0, 0, 0.1f, true, -20 * kDegree, 0, 0, 0},
        {"across the back, from the left", -179 * kDegree, 0, 0.1f, true, kPi, 0, 0, 3},
        {"across the back, from the right", 179 * kDegree, 0, 0.1f, true, kPi, 0, 0, 3},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        float a = c.azimuth, e = c.elevation, s = c.size;
        std::int32_t speaker = -1;
        EXPECT_EQ(display->snapToSpeakers(a, e, s, speaker), c.result);
        EXPECT_NEAR(a, c.azimuthAfter, 1e-5);
        EXPECT_NEAR(e, c.elevationAfter, 1e-5);
        EXPECT_FLOAT_EQ(s, c.sizeAfter);
        EXPECT_EQ(speaker, c.speaker);
    }
}

TEST_F(SurroundGeometryTest, NearTheCentreWithNothingNearKeepsTheDirection) {
    panner->speakers = {test::FakeSurroundPanner::speaker(kPi, 0)};
    // 2.5 is about 0.64 short of kPi, well beyond the vicinity of 0.2 set below. No speaker is
    // found, yet the size still snaps to 1 and the call answers true.
    float a = 2.5f, e = 0, s = 0.95f;
    std::int32_t speaker = -1;
    style->setMetric("snapVicinityInRadians", 0.2f);
    display->readStyle();
    EXPECT_TRUE(display->snapToSpeakers(a, e, s, speaker));
    EXPECT_FLOAT_EQ(a, 2.5f);
    EXPECT_FLOAT_EQ(s, 1);
    EXPECT_EQ(speaker, -1);
}

TEST_F(SurroundGeometryTest, HandlePensAreWiderBelowContentScaleTwo) {
    EXPECT_FLOAT_EQ(display->getHandleStyle().penWidth, 1.5f);
    ViewEvent changed(ViewEvent::kDisplayChanged);
    // The event carries the scale in thousandths, so 2000 arrives as a content scale of 2.
    changed.value = 2000;
    display->onDisplayChanged(changed);
    EXPECT_FLOAT_EQ(display->getContentScale(), 2);
    EXPECT_FLOAT_EQ(display->getHandleStyle().penWidth, 1.0f);
}

TEST_F(SurroundGeometryTest, SmallDisplaysTightenTheirMargins) {
    SurroundPanDisplay* micro = nullptr;
    // Set before make(), so that the small display finds it when it comes up; the fixture's own
    // display is not part of this test.
    style->setMetric("gridMargin", 3);
    auto other = make(micro, Rect(0, 0, 40, 40), ParamDisplay::kSmall | ParamDisplay::kPassive);
    EXPECT_EQ(micro->getSpeakerMargin(), 0);
    EXPECT_EQ(micro->getCeilingSpeakerMargin(), 0);
    EXPECT_FLOAT_EQ(micro->getChannelHandleRadius(), 1);
    EXPECT_FLOAT_EQ(micro->getSelectedRadius(), 1.5f);
    EXPECT_TRUE(micro->isSmall());
    EXPECT_TRUE(micro->isPassive());
}

} // namespace
} // namespace tz
