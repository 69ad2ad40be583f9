// The object panner mirror on the host model's tree: handle positions from the host's values and back,
// the radius between the inner circle and the square's edge, the edit and reset orders, the channel's
// colour, and a drag in its top view reaching the host.
#include "app/mixer/DAWAudioPanner.h"
#include "app/mixer/DAWObjectPanner.h"
#include "app/mixer/testing/MixerTesting.h"
#include "audio/displays/panners/SpatialObjectPanDisplay.h"
#include "foundation/objects/attributes/Attributes.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/gui/views/ViewController.h"
#include "zadavu/model/ComponentModel.h"
#include "zadavu/protocol/ParameterPackets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tz {
namespace {

// Checks the object panner inside a mixer tree that is built afresh for each test. Channel 1 gets
// its speaker formats, the tree rebuilds the panner's effect with this class id, and the tests
// then write host values through the parameters. Most tests walk a table: set the values, then
// read handles, or move a handle and read the values back. The radius test needs no panner from
// the tree and calls static functions directly. The last test goes the whole way, from mouse
// events in a view to the packets the server receives.
constexpr const char* kObjectPannerClass = "{725CFBBB-1E41-48C9-85F3-869AFB98EF8B}";
// The effect's path in objectPanner() and the packet paths in the drag test spell out this same
// prefix, so a change here has to be made there too.
constexpr const char* kChannelPanner = "mixer/channel/ch1/panner";

class ObjectPannerTest : public ::testing::Test {
protected:
    // The model is registered before the tree is created; TearDown undoes the steps in the
    // opposite order.
    void SetUp() override {
        test::startMixerGui(gui, backend);
        ComponentModelRegistry::instance().add(test::HostMixerTree::model(true));
        tree = std::make_unique<test::HostMixerTree>();
    }
    void TearDown() override {
        // The recorder lets go first, while the parameters it follows still exist in the tree.
        // This also runs after tests that followed nothing.
        recorder->stop();
        tree.reset();
        ComponentModelRegistry::instance().removeAll();
        test::stopMixerGui();
    }

    /** The panner's effect made an object panner, with the input format given. */
    DAWObjectPanner* objectPanner(const char* input) {
        // Gives null when the audio panner or its effect is not in the tree, when the rebuild
        // makes nothing, or when what it made is not an object panner; callers assert on that. The
        // pointer carries no ownership. Since each call runs the rebuild again, the loops take a
        // new pointer for each case instead of keeping one.
        auto* audio = tree->at<DAWAudioPanner>(kChannelPanner);
        if (!audio) return nullptr;
        // Both formats are written before updateSpeakerFormats(), so it runs once with the final
        // pair. The input decides how many handles the panner answers for: only the stereo rows
        // get channel handles.
        audio->findParameterByTag(DAWAudioPanner::kInputSpeakerFormatTag)->fromString(String(input), false);
        audio->findParameterByTag(DAWAudioPanner::kOutputSpeakerFormatTag)->fromString(String("5.1"), false);
        audio->updateSpeakerFormats();
        auto* effect = tree->at<ZadavuComponent>("mixer/channel/ch1/panner/effect");
        auto state = makeRef<Attributes>();
        // The class id in the attributes is what makes the rebuilt effect an object panner.
        Attributes::setStringValue(*state, "classId", kObjectPannerClass);
        ZadavuComponent* made = effect ? tree->root->rebuildForClass(*effect, *state) : nullptr;
        return made ? unknown_cast<DAWObjectPanner>(made->asUnknown()) : nullptr;
    }
    // The value is wrapped as a plain double with no check here, so infinities and NaN go to the
    // parameter as they are.
    static void hostSets(DAWObjectPanner& panner, std::int32_t tag, double value) {
        panner.findParameterByTag(tag)->setValue(Variant(value), false);
    }
    static double valueOf(DAWObjectPanner& panner, std::int32_t tag) {
        return panner.findParameterByTag(tag)->getValue().asDouble();
    }

    IGUI& gui = ZorvGetGUI();
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    std::unique_ptr<test::HostMixerTree> tree;
    ObjectRef<test::ParamTrail> recorder = makeRef<test::ParamTrail>();
};

using P = DAWObjectPanner;

// From above, u is x and v is 1 - y: x 0.3, y 0.8 gives 0.3, 0.2. From the front, v is (1 - z) /
// 2, so z 1 lies at 0 and z 0 at 0.5. A stereo channel turns by half the spread about the centre:
// the object at x 0.5, y 1 points to 90°, L to 135°, and its radius grows from 0.5 to 0.7071,
// which puts L in the corner at 0, 0.
TEST_F(ObjectPannerTest, HandlePositionsFollowTheHostsValues) {
    const struct {
        const char* name;
        const char* input;
        double x, y, z, size, spread;
        // Handle 0 is the object from above, 1 the object from the front, 2 the left channel and 3
        // the right.
        std::int32_t handle;
        bool answered;
        SpatialHandlePosition expected;
    } cases[] = {
        {"mono: the object from above with its size as halo",
         "Mono",
         0.3,
         0.8,
         0,
         0.25,
         90,
         0,
         true,
         {0.3f, 0.2f, 0.25f}},
        {"stereo: the object without halo", "Stereo", 0.3, 0.8, 0, 0.25, 90, 0, true, {0.3f, 0.2f, 0}},
        {"the front view at the top", "Mono", 0.4, 0.5, 1, 0, 90, 1, true, {0.4f, 0, 0}},
        {"the front view on the floor", "Mono", 0.4, 0.5, 0, 0, 90, 1, true, {0.4f, 0.5f, 0}},
        // Front centre, spread 90: L and R 45° either side, on the radius mapped out to the corners.
        {"stereo L at 45° left", "Stereo", 0.5, 1, 0, 0.1f, 90, 2, true, {0, 0, 0.1f}},
        {"stereo R at 45° right", "Stereo", 0.5, 1, 0, 0.1f, 90, 3, true, {1, 0, 0.1f}},
        {"a mono input has no channel handles", "Mono", 0.5, 1, 0, 0, 90, 2, false, {}},
        {"three channels have none either", "5.1", 0.5, 1, 0, 0, 90, 3, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAWObjectPanner* panner = objectPanner(c.input);
        ASSERT_NE(panner, nullptr);
        // All five values are written for each row, so none depends on what the row before it left
        // behind.
        hostSets(*panner, P::kXTag, c.x);
        hostSets(*panner, P::kYTag, c.y);
        hostSets(*panner, P::kZTag, c.z);
        hostSets(*panner, P::kSizeTag, c.size);
        hostSets(*panner, P::kSpreadTag, c.spread);
        // The expected coordinates are all 0 or more, so a field that the call leaves unwritten
        // stays at -1 and fails the comparison.
        SpatialHandlePosition position{-1, -1, -1};
        EXPECT_EQ(panner->getHandlePosition(position, c.handle), c.answered);
        if (!c.answered) continue;
        EXPECT_NEAR(position.u, c.expected.u, 1e-5);
        EXPECT_NEAR(position.v, c.expected.v, 1e-5);
        EXPECT_NEAR(position.radius, c.expected.radius, 1e-6);
    }
}

// Dragging L leaves the object where it is and sets the spread to twice the angle between them. At
// u 0.8, v 0 the offset from the centre is 0.3, 0.5, which is 59.04°; against the object's 90°
// that is -30.96°, so the spread is -61.93. Straight behind, the angle is 180° and the spread
// would be 360, so the object goes to y 0 with spread 0.
TEST_F(ObjectPannerTest, DraggedHandlesBecomeTheHostsValues) {
    const struct {
        const char* name;
        const char* input;
        std::int32_t handle;
        float u, v;
        double x, y, z, spread; // after the drag, from the object at front centre, z 0.5, spread 90
    } cases[] = {
        {"the object from above", "Mono", 0, 0.25f, 0.25f, 0.25, 0.75, 0.5, 90},
        {"the front view to the top", "Mono", 1, 0.75f, 0, 0.75, 1, 1, 90},
        {"the front view below the middle holds z at 0", "Mono", 1, 0.75f, 0.8f, 0.75, 1, 0, 90},
        // L dragged to the right of the object's direction: the spread turns negative.
        {"L across the object's direction", "Stereo", 2, 0.8f, 0, 0.5, 1, 0.5, -61.927513},
        // L dragged straight behind: a spread past 180° turns the object round instead.
        {"L behind the listener", "Stereo", 2, 0.5f, 1, 0.5, 0, 0.5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAWObjectPanner* panner = objectPanner(c.input);
        ASSERT_NE(panner, nullptr);
        hostSets(*panner, P::kXTag, 0.5);
        hostSets(*panner, P::kYTag, 1);
        hostSets(*panner, P::kZTag, 0.5);
        hostSets(*panner, P::kSpreadTag, 90);
        // The answer is false even for drags that do move values, so it can't be used to tell
        // whether something changed.
        EXPECT_FALSE(panner->setHandlePosition(c.handle, c.u, c.v));
        EXPECT_NEAR(valueOf(*panner, P::kXTag), c.x, 1e-4);
        EXPECT_NEAR(valueOf(*panner, P::kYTag), c.y, 1e-4);
        EXPECT_NEAR(valueOf(*panner, P::kZTag), c.z, 1e-4);
        // The spread is in degrees, not in units of the square, hence the wider tolerance.
        EXPECT_NEAR(valueOf(*panner, P::kSpreadTag), c.spread, 1e-3);
    }
    // A point that is no number moves nothing.
    DAWObjectPanner* panner = objectPanner("Mono");
    ASSERT_NE(panner, nullptr);
    hostSets(*panner, P::kXTag, 0.5);
    EXPECT_FALSE(panner->setHandlePosition(0, std::numeric_limits<float>::quiet_NaN(), 0));
    EXPECT_DOUBLE_EQ(valueOf(*panner, P::kXTag), 0.5);
}

// Whatever the host sends, the handles must stay drawable: a stereo input answers for all four of
// them, and each has to lie within 0 to 1.
TEST_F(ObjectPannerTest, HostValuesOutOfRangeOrNoNumberGiveHandlesInTheSquare) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double x, y, spread;
    } cases[] = {
        {"beyond the ranges", 7, -3, 1e9}, {"infinite", inf, -inf, inf}, {"no number", nan, nan, nan}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DAWObjectPanner* panner = objectPanner("Stereo");
        ASSERT_NE(panner, nullptr);
        hostSets(*panner, P::kXTag, c.x);
        hostSets(*panner, P::kYTag, c.y);
        hostSets(*panner, P::kSpreadTag, c.spread);
        for (std::int32_t handle = 0; handle < 4; ++handle) {
            SpatialHandlePosition position;
            ASSERT_TRUE(panner->getHandlePosition(position, handle));
            // Written as two comparisons joined by "and" because NaN fails both, so this rejects a
            // position that is no number as well as one outside the square.
            EXPECT_TRUE(position.u >= 0 && position.u <= 1) << handle << " " << position.u;
            EXPECT_TRUE(position.v >= 0 && position.v <= 1) << handle << " " << position.v;
        }
        // The drag starts from the bad values set above, and the spread it leaves must still be
        // finite.
        panner->setHandlePosition(ISpatialObjectPanner::kLeftChannel, 0.9f, 0.1f);
        EXPECT_TRUE(std::isfinite(valueOf(*panner, P::kSpreadTag)));
    }
}

// The square has side 1, so its edge is 0.5 from the centre along an axis and 0.5 / cos 45° =
// 0.7071 along a diagonal. Angles are in radians; 0.785398 is 45°. A radius on the edge at one
// angle lands on the edge at the other, while one inside the inner circle keeps its length.
TEST_F(ObjectPannerTest, RadiiBetweenTheInnerCircleAndTheSquaresEdge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float radius, from, to, expected;
    } cases[] = {
        {"inside the circle unchanged", 0.3f, 0, 0.785398f, 0.3f},
        {"the edge along an axis turned to the diagonal", 0.5f, 0, 0.785398f, 0.7071068f},
        {"the diagonal's edge turned to an axis", 0.7071068f, 0.785398f, 0, 0.5f},
        {"never past the edge", 0.9f, 0, 0, 0.5f},
        {"angles that are no number", 0.5f, nan, nan, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(DAWObjectPanner::mapRadiusBetweenSquareEdges(c.radius, c.from, c.to), c.expected, 1e-5);
    }
    // Angles many turns away are reduced at once, not turned back a quarter at a time.
    const float far = DAWObjectPanner::mapRadiusBetweenSquareEdges(0.6f, 1e30f, -1e30f);
    EXPECT_TRUE(far >= 0.5f && far <= 0.7072f) << far;
    // Directions run from 0 up to a full turn with y pointing up, so straight down is 3π/2 and not
    // -π/2 as atan2 would give. A coordinate that is no number gives 0.
    EXPECT_FLOAT_EQ(DAWObjectPanner::direction(0, -1), 4.712389f);
    EXPECT_FLOAT_EQ(DAWObjectPanner::direction(-1, 0), 3.1415927f);
    EXPECT_FLOAT_EQ(DAWObjectPanner::direction(nan, 1), 0);
}

// Each handle opens edits for just the parameters its drag can change: the front view takes z in
// place of y, and a channel handle adds the spread because moving it can also turn the object.
TEST_F(ObjectPannerTest, EditsAndResetCoverTheirParametersInOrder) {
    DAWObjectPanner* panner = objectPanner("Stereo");
    ASSERT_NE(panner, nullptr);
    for (std::int32_t i = 0; i < panner->parameterCount(); ++i)
        recorder->follow(panner->parameterAt(i));
    const struct {
        const char* name;
        std::int32_t handle;
        bool answered;
        std::vector<std::string> begun;
    } cases[] = {
        {"the object from above", 0, true, {"begin x", "begin y"}},
        {"the object from the front", 1, true, {"begin x", "begin z"}},
        {"a channel of a stereo input", 3, true, {"begin x", "begin y", "begin spread"}},
        {"beyond the handles", 4, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorder->events.clear();
        EXPECT_EQ(panner->setHandleEditing(c.handle, true), c.answered);
        EXPECT_EQ(recorder->events, c.begun);
        // Closes the edit before the next row; the events this causes are cleared before anything
        // is compared again.
        panner->setHandleEditing(c.handle, false);
    }
    // Moves two values away from their defaults so that the reset has something to change. The
    // events of these writes are cleared before it runs.
    hostSets(*panner, P::kXTag, 0.1);
    hostSets(*panner, P::kSizeTag, 0.3);
    recorder->events.clear();
    EXPECT_TRUE(panner->resetToDefaults());
    const std::vector<std::string> order = {"x", "y", "z", "spread", "size"};
    std::vector<std::string> expected;
    // Grouped by step, not by parameter: five begins, then the values, then five ends, so all the
    // edits are open before the first value changes.
    for (const char* step : {"begin ", "value ", "end "})
        for (const std::string& name : order)
            expected.push_back(step + name);
    std::vector<std::string> seen = recorder->events;
    // A value already at its default sends no change.
    std::erase_if(expected, [&](const std::string& event) {
        // Drops only value events that did not come. All begins and ends stay required, and the
        // values that did come must keep the order above.
        return event.rfind("value ", 0) == 0 && std::find(seen.begin(), seen.end(), event) == seen.end();
    });
    EXPECT_EQ(seen, expected);
    EXPECT_DOUBLE_EQ(valueOf(*panner, P::kXTag), 0.5);
    EXPECT_DOUBLE_EQ(valueOf(*panner, P::kSizeTag), 0);
}

TEST_F(ObjectPannerTest, ChannelCountAndColourComeFromAbove) {
    DAWObjectPanner* panner = objectPanner("Stereo");
    ASSERT_NE(panner, nullptr);
    EXPECT_EQ(panner->countChannels(), 2);
    // The colour belongs to the channel, above the panner and its effect, and is set there; the
    // panner has to find it by going up the tree.
    auto color = adoptRef(
        tz::queryInterface<IColorParameter>(tree->param("mixer/channel/ch1", DAWChannel::kColorTag)));
    ASSERT_TRUE(color);
    // The word as the host sends it: ARGB.
    color->setColor(Color(10, 20, 30, 255).toArgb(), false);
    Color shown;
    EXPECT_TRUE(panner->getPannerColor(shown));
    EXPECT_EQ(shown, Color(10, 20, 30, 255));
    // Outside a panner: one channel, no colour, the colour given stays.
    auto alone = makeRef<DAWObjectPanner>();
    EXPECT_EQ(alone->countChannels(), 1);
    Color kept(1, 2, 3, 4);
    EXPECT_FALSE(alone->getPannerColor(kept));
    EXPECT_EQ(kept, Color(1, 2, 3, 4));
}

TEST_F(ObjectPannerTest, ADragOfTheLeftHandleReachesTheHostAsOneEditOfEach) {
    tree->root->setSendEditPackets(true);
    DAWObjectPanner* panner = objectPanner("Stereo");
    ASSERT_NE(panner, nullptr);
    // Delivers and discards the packets from building the panner, so that those read at the end
    // come from the drag.
    test::HostMixerTree::deliver();
    tree->server->clear();
    ObjectRef<IView> view = adoptRef(panner->makeView("PanViewXY", Variant(), Rect(0, 0, 200, 200)));
    auto host = view ? adoptRef(tz::queryInterface<IViewControllerHost>(view.get())) : nullptr;
    auto* display = host ? unknown_cast<SpatialObjectPanDisplayXY>(host->getController()) : nullptr;
    ASSERT_NE(display, nullptr);
    SpatialHandlePosition left;
    ASSERT_TRUE(panner->getHandlePosition(left, ISpatialObjectPanner::kLeftChannel));
    const Point at = display->unitToPixel(left.u, left.v);
    // Makes sure the left handle is the one picked at that pixel; if another handle covered it,
    // the drag would change different parameters.
    ASSERT_EQ(display->hitTest(at), ISpatialObjectPanner::kLeftChannel);
    const MouseEvent down = MouseEvent::make(MouseEvent::kDown, at, kLeftButton);
    ObjectRef<IMouseHandler> handler = adoptRef(display->createMouseHandler(down));
    ASSERT_TRUE(handler);
    handler->begin(down);
    for (const Point to : {Point(at.x + 20, at.y + 10), Point(at.x + 40, at.y + 30)})
        handler->track(MouseEvent::make(MouseEvent::kMove, to, kLeftButton), kMoveMoved);
    handler->end(MouseEvent::make(MouseEvent::kUp, Point(at.x + 40, at.y + 30), 0), false);
    // The packets are read only after this delivery.
    test::HostMixerTree::deliver();
    std::map<std::string, int> edits;
    std::vector<std::string> values;
    for (const test::ReceivedPacket& packet : tree->server->getReceived()) {
        ParamPacketView param;
        if (!packet.readParam(param)) continue;
        const std::string path(param.path);
        // The packet code holds two characters, the first in the high byte; the closing 0 makes
        // them a string.
        const char code[3] = {static_cast<char>(packet.code() >> 8), static_cast<char>(packet.code() & 0xFF),
                              0};
        if (std::string(code) == "PE")
            ++edits[path];
        else
            values.push_back(path);
    }
    const std::string base = "mixer/channel/ch1/panner/effect/";
    // Two edit packets for each parameter, although the mouse moved twice: the whole drag is one
    // begin and one end. The map must match exactly, so an edit of z or size would fail here.
    EXPECT_EQ(edits, (std::map<std::string, int>{{base + "x", 2}, {base + "y", 2}, {base + "spread", 2}}));
    EXPECT_NE(std::find(values.begin(), values.end(), base + "spread"), values.end());
}

} // namespace
} // namespace tz
