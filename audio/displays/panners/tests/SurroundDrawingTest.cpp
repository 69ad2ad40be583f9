// The painters of the surround displays through the recording port: the round handle, channel handles
// with their labels, speakers faded by the altitude, the grid and the parameter display's background.
#include "audio/displays/panners/SurroundElevationDisplay.h"
#include "audio/displays/panners/SurroundPanChannelDetailsIcon.h"
#include "audio/displays/panners/SurroundPanDisplay.h"
#include "audio/displays/panners/tests/SurroundDisplayTesting.h"
#include "platform/gui/graphics/GraphicsHelper.h"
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
using test::RecordedCall;
using test::RecordingPort;

// Compares what the painters send to a recording port with expected operations, colours and
// rectangles; state calls are filtered out where just the drawing order matters. The handle
// painter is tested alone first, then a fixture with a 20 pixel grid margin and known colours
// drives whole displays and channel icons, reading their flags and values from the fake panner at
// each draw. Where the result depends on tinting, a real bitmap takes the place of the recording
// port and pixels are read back. The last fixture feeds extreme sizes, metrics, values and mouse
// points through drawing and dragging.
std::vector<std::string> operationsOf(const RecordingPort& port) {
    std::vector<std::string> drawn;
    for (const RecordedCall& call : port.calls())
        if (RecordingPort::isDrawing(call.operation)) drawn.push_back(call.operation);
    return drawn;
}

// With radius 3 the left edge is 10 − 3 + 1 = 8, while the top is a plain 10 − 3 = 7. Width and
// height both stay 6, so the ellipse is shifted and not narrowed.
TEST(PanHandleTest, TheLeftEdgeLiesOnePixelRightOfTheRoundedValue) {
    PanHandleStyle style;
    style.setRadii(3, 3);
    auto port = makeRef<RecordingPort>();
    drawPanHandle(style, Point(10, 10), *port, 0);
    ASSERT_EQ(port->calls().size(), 1u);
    EXPECT_EQ(port->calls()[0].rect, RectF(8, 7, 14, 13));
}

TEST(PanHandleTest, ModesPaintBackHaloOutlineAndFill) {
    PanHandleStyle style;
    style.fillColor = Color(200, 0, 0, 200);
    style.backColor = Color(0, 0, 200, 100);
    style.hiliteColor = Color(255, 255, 255, 255);
    // Half opacity takes the fill's alpha from 200 to 100 and the back's from 100 to 50. The halo
    // colour is not scaled and stays at 255.
    style.opacity = 0.5f;
    // The paint order is back, halo, outline, fill. With the halo on, its colour also replaces the
    // fill colour in the outline and the fill, hence the equal colours in the last two cases.
    const struct {
        const char* name;
        std::int32_t mode;
        std::vector<std::string> operations;
        std::vector<Color> colors;
    } cases[] = {
        {"outline only", 0, {"drawEllipse"}, {Color(200, 0, 0, 100)}},
        {"filled",
         kHandleFill,
         {"drawEllipse", "fillEllipse"},
         {Color(200, 0, 0, 100), Color(200, 0, 0, 100)}},
        {"back, halo and outline",
         kHandleBack | kHandleHalo,
         {"fillEllipse", "drawEllipse", "drawEllipse"},
         {Color(0, 0, 200, 50), Color(255, 255, 255, 255), Color(255, 255, 255, 255)}},
        {"halo and fill in the halo colour",
         kHandleFill | kHandleHalo,
         {"drawEllipse", "drawEllipse", "fillEllipse"},
         {Color(255, 255, 255, 255), Color(255, 255, 255, 255), Color(255, 255, 255, 255)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto port = makeRef<RecordingPort>();
        drawPanHandle(style, Point(20, 20), *port, c.mode);
        EXPECT_EQ(operationsOf(*port), c.operations);
        std::vector<Color> colors;
        // Colours are taken from the whole log, not just from drawing calls, so a state call
        // recorded by the painter would make the lists differ in length.
        for (const RecordedCall& call : port->calls())
            colors.push_back(call.color);
        EXPECT_EQ(colors, c.colors);
    }
}

class SurroundDrawingTest : public test::SurroundDisplayTest {
protected:
    void SetUp() override {
        // The base creates the style and the panner, so it has to run before either is filled.
        SurroundDisplayTest::SetUp();
        style->setMetric("gridMargin", 20);
        // One light and one dark channel colour, because a highlighted label turns black on the
        // light one and keeps its own colour on the dark one.
        style->setColor("speakerL", Color(240, 240, 240, 255));
        style->setColor("speakerR", Color(20, 20, 120, 255));
        style->setColor("textChannelColor", Color(200, 200, 200, 255));
        style->setColor("displayback", Color(10, 20, 30, 255));
        stereoChannels();
        fivePointOneSpeakers();
    }

    /** The texts drawn, in order. */
    static std::vector<std::string> textsOf(const RecordingPort& port) {
        std::vector<std::string> texts;
        for (const RecordedCall& call : port.callsOf({"drawText"}))
            texts.push_back(call.text);
        return texts;
    }
};

TEST_F(SurroundDrawingTest, ChannelHandlesFollowTheirFlags) {
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    // Dimming scales the colour and keeps its alpha: 20 x 0.35 = 7 and 120 x 0.35 = 42. Inactive
    // keeps the colour and cuts the alpha to a fifth, 255 to 51. Both draw the label at alpha 127.
    // Filled and highlighted handles drop the back ellipse and gain a fill after the outline.
    const struct {
        const char* name;
        std::int32_t channel;
        std::int32_t flags;
        bool highlighted;
        std::vector<std::string> operations;
        Color handle;
        Color text;
    } cases[] = {
        {"plain: back colour and outline",
         1,
         0,
         false,
         {"fillEllipse", "drawEllipse", "drawText"},
         Color(20, 20, 120, 255),
         Color(200, 200, 200, 255)},
        {"always filled",
         1,
         SurroundDisplayBase::kChannelFilled,
         false,
         {"drawEllipse", "fillEllipse", "drawText"},
         Color(20, 20, 120, 255),
         Color(200, 200, 200, 255)},
        {"dimmed",
         1,
         SurroundDisplayBase::kChannelDimmed,
         false,
         {"fillEllipse", "drawEllipse", "drawText"},
         Color(7, 7, 42, 255),
         Color(200, 200, 200, 127)},
        {"inactive",
         1,
         SurroundDisplayBase::kChannelInactive,
         false,
         {"fillEllipse", "drawEllipse", "drawText"},
         Color(20, 20, 120, 51),
         Color(200, 200, 200, 127)},
        {"dragged gets the halo",
         1,
         SurroundDisplayBase::kChannelDragged,
         false,
         {"fillEllipse", "drawEllipse", "drawEllipse", "drawText"},
         Color(20, 20, 120, 255),
         Color(200, 200, 200, 255)},
        {"highlighted light colour reads black",
         0,
         0,
         true,
         {"drawEllipse", "fillEllipse", "drawText"},
         Color(240, 240, 240, 255),
         kColorBlack},
        {"highlighted dark colour keeps its text",
         1,
         0,
         true,
         {"drawEllipse", "fillEllipse", "drawText"},
         Color(20, 20, 120, 255),
         Color(200, 200, 200, 255)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one display, so −1 clears any highlight instead of leaving it as it was.
        display->setHighlightedChannel(c.highlighted ? c.channel : -1);
        auto port = makeRef<RecordingPort>();
        display->drawChannelHandle(*port, c.channel, 100, 100, c.flags);
        EXPECT_EQ(operationsOf(*port), c.operations);
        const auto outlines = port->callsOf({"drawEllipse"});
        ASSERT_FALSE(outlines.empty());
        // The halo is a drawEllipse too and comes before the handle's outline, so the last one
        // holds the handle's own colour.
        EXPECT_EQ(outlines.back().color, c.handle);
        const auto texts = port->callsOf({"drawText"});
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.channel == 0 ? "L" : "R");
        EXPECT_EQ(texts[0].color, c.text);
        // The label's box is centred on the position, 100 ± 3, without the one-pixel shift that
        // drawPanHandle gives its ellipse.
        EXPECT_EQ(texts[0].rect, RectF(97, 97, 103, 103));
    }
}

TEST_F(SurroundDrawingTest, TheHighlightedChannelIsMarkedOnTheRim) {
    // No other colour set in the style equals this one, so a mark can be told from the handles'
    // ellipses by colour alone.
    const Color marker(1, 200, 3, 255);
    style->setColor("snapHighlightColor", marker);
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    const struct {
        const char* name;
        std::int32_t highlighted;
        bool snap;
        bool dragging;
        bool marked;
    } cases[] = {
        {"no channel highlighted", -1, false, false, false},
        {"the hovered channel without snapping", 1, false, false, true},
        {"the hovered channel with snapping, no drag", 1, true, false, true},
        {"the dragged channel with snapping", 1, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->snap = c.snap;
        display->setHighlightedChannel(c.highlighted);
        display->setChannelDragging(c.dragging);
        auto port = makeRef<RecordingPort>();
        display->drawChannels(*port, false);
        std::vector<RectF> marks;
        for (const RecordedCall& call : port->callsOf({"fillEllipse"}))
            if (call.color == marker) marks.push_back(call.rect);
        ASSERT_EQ(marks.size(), c.marked ? 1u : 0u);
        // For the dragged channel just the presence of one mark is checked. The hovered ones go on
        // to the position check, and with snapping on they still mark their own azimuth.
        if (!c.marked || c.dragging) continue;
        // On the rim at the channel's own azimuth (30 degrees right) when nothing snaps.
        const Point rim = display->axisPoint(std::sin(30 * kDegree), std::cos(30 * kDegree));
        EXPECT_EQ(marks[0], RectF(rim.x - 2.0f, rim.y - 2.0f, rim.x + 2.0f, rim.y + 2.0f));
    }
}

TEST_F(SurroundDrawingTest, InactiveHandlesAreHollowAndOthersTakeTheDisplayBack) {
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    auto port = makeRef<RecordingPort>();
    // Both handles go to one port, so backs[0] is the inactive one. Its transparent fill is still
    // a recorded call, which is why two are expected.
    display->drawChannelHandle(*port, 1, 100, 100, SurroundDisplayBase::kChannelInactive);
    display->drawChannelHandle(*port, 1, 100, 100, 0);
    const auto backs = port->callsOf({"fillEllipse"});
    ASSERT_EQ(backs.size(), 2u);
    EXPECT_EQ(backs[0].color, kColorTransparent);
    EXPECT_EQ(backs[1].color, Color(10, 20, 30, 255));
}

TEST_F(SurroundDrawingTest, AMonoInputIsLabelledM) {
    // The model's label stays \"L\"; the display replaces it because this is the only channel.
    panner->channels = {FakeSurroundPanner::channel("L", 0, 0)};
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    auto port = makeRef<RecordingPort>();
    display->drawChannelHandle(*port, 0, 50, 50, SurroundDisplayBase::kChannelFilled);
    EXPECT_EQ(textsOf(*port), std::vector<std::string>{"M"});
}

TEST_F(SurroundDrawingTest, SpeakerIconsTurnToTheirAzimuth) {
    panner->speakers = {FakeSurroundPanner::speaker(0, 0), FakeSurroundPanner::speaker(kPi, 0)};
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    auto port = makeRef<RecordingPort>();
    display->drawSpeakers(*port);
    const auto squares = port->callsOf({"drawRect"});
    ASSERT_EQ(squares.size(), 2u);
    // The square is drawn around the origin and placed by the transform: rect is local, deviceRect
    // is on the display. Its centre (100, 10) lies 90 above the middle, halfway into the margin of
    // 20.
    EXPECT_EQ(squares[0].rect, RectF(-8, -8, 8, 8));
    EXPECT_EQ(squares[0].deviceRect, RectF(92, 2, 108, 18));
    EXPECT_FLOAT_EQ(squares[1].transform.a, -1.0f); // straight behind: turned by 180°
    // Each save has been matched by a restore, so no speaker's turn carries over into what is
    // drawn next.
    EXPECT_EQ(port->saveDepth(), 0u);
}

TEST_F(SurroundDrawingTest, SpeakersFadeWithTheirDistanceFromTheAltitude) {
    // An opaque image for both kinds of speaker: the tinted icon's alpha is the fade.
    auto image = adoptRef(ZorvGetGraphicsHelper().createBitmap(16, 16, kBitmapARGB32, 1));
    // The port lives only inside this if, so it is released before the image is handed to the
    // style.
    if (auto imagePort = adoptRef(image->createPort()))
        imagePort->fillRect(RectF(0, 0, 16, 16), Brush(kColorWhite));
    style->setObject("speakerImage", image.get());
    style->setObject("ceilingSpeakerImage", image.get());
    style->setMetric("ceilingSpeakerMargin", 10);
    style->setColor("speakerColor", Color(100, 100, 100, 255));
    // One at the altitude (front, on the horizon), one π/2 above it (right, overhead).
    panner->speakers = {FakeSurroundPanner::speaker(0, 0), FakeSurroundPanner::speaker(kHalfPi, kHalfPi)};
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    // A real bitmap is needed here because the test reads the result of tinting and fading from
    // pixels.
    auto target = adoptRef(ZorvGetGraphicsHelper().createBitmap(200, 200, kBitmapARGB32, 1));
    auto port = adoptRef(target->createPort());
    ASSERT_TRUE(port);
    display->drawSpeakers(*port);
    EXPECT_EQ(target->getPixel(100, 10).alpha, 255);
    // The speaker π/2 away from the altitude loses half its alpha, the one at the altitude none.
    // This pixel is 10 in from the right edge, the same as ceilingSpeakerMargin.
    EXPECT_NEAR(target->getPixel(190, 100).alpha, 127, 1); // 255 − 127.5, truncated
    // The white image takes on the tint, so its red becomes the 100 of speakerColor.
    EXPECT_EQ(target->getPixel(100, 10).red, 100);
}

TEST_F(SurroundDrawingTest, SmallDisplaysDrawNoSpeakersAndNoChannels) {
    SurroundPanDisplay* micro = nullptr;
    auto view = make(micro, Rect(0, 0, 60, 60), ParamDisplay::kSmall | ParamDisplay::kPassive);
    auto port = makeRef<RecordingPort>();
    micro->drawSpeakers(*port);
    micro->drawChannels(*port, false);
    // Looks at the whole log, so the two painters must return before they record even a state
    // call.
    EXPECT_TRUE(port->calls().empty());
}

TEST_F(SurroundDrawingTest, TheBackgroundFillsWithDisplayBackWithoutAnImage) {
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    auto port = makeRef<RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 200, 200);
    display->draw(event);
    ASSERT_FALSE(port->calls().empty());
    const auto fills = port->callsOf({"fillRect"});
    ASSERT_FALSE(fills.empty());
    // The background has to be the first fill, or it would cover what was painted before it.
    EXPECT_EQ(fills[0].color, Color(10, 20, 30, 255));
    EXPECT_EQ(port->getMode(), IGraphicsPort::kAntialias);
}

TEST_F(SurroundDrawingTest, APanModeDrawPlacesTheDirectionHandleBySize) {
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    ViewEvent event;
    event.rect = Rect(0, 0, 200, 200);
    // The handle's distance from the centre falls as size grows: the full 80 at size 0, nothing at
    // size 1. At the right the expected x is 179, one short of 100 + 80, so a change in rounding
    // shows up here.
    const struct {
        const char* name;
        float azimuth, size;
        Point handle;
    } cases[] = {{"size 1 in the centre", 0, 1, Point(100, 100)},
                 {"size 0 on the rim at the front", 0, 0, Point(100, 20)},
                 {"size 0 on the rim at the right", kHalfPi, 0, Point(179, 100)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panner->azimuth = c.azimuth;
        panner->size = c.size;
        auto port = makeRef<RecordingPort>();
        event.port = port.get();
        display->draw(event);
        // Read after the draw, since the new azimuth and size reach the handle's position there.
        EXPECT_EQ(display->getHandlePosition(), c.handle);
    }
}

TEST_F(SurroundDrawingTest, ANeutralBalanceDrawsNoDimmedHandleInPanMode) {
    SurroundPanDisplay* display = nullptr;
    auto view = make(display, Rect(0, 0, 200, 200));
    // The fixture's channels and speakers are removed so that the ellipses counted below can come
    // from the balance handle alone.
    panner->channels.clear();
    panner->speakers.clear();
    // A fresh port for each count keeps the ellipses of one draw out of the next.
    const auto handles = [&]() {
        auto port = makeRef<RecordingPort>();
        display->drawBalanceHandle(*port, true);
        return port->callsOf({"drawEllipse", "fillEllipse"}).size();
    };
    EXPECT_EQ(handles(), 0u);
    panner->balanceAmount = 0.5f;
    EXPECT_EQ(handles(), 1u);
}

TEST_F(SurroundDrawingTest, TheChannelIconDrawsCircleRingAndLabel) {
    style->setColor("speakerLFE", Color(1, 2, 3, 255));
    style->setColor("forecolor", Color(9, 9, 9, 255));
    panner->channels = {FakeSurroundPanner::channel("LFE", 0, 0)};
    // Set up by hand because the icon is made from a panner and a channel, while the fixture's
    // make passes a size and a custom style.
    auto view = UserControl::make<SurroundPanChannelDetailsIcon>(panner.get(), 0);
    auto* fake = static_cast<test::FakeNativeView*>(view.get());
    fake->frame = Rect(0, 0, 25, 25);
    VariantData value;
    value.type = VariantData::kObject;
    value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
    fake->properties[kViewVisualStyle] = value;
    auto* icon = static_cast<SurroundPanChannelDetailsIcon*>(fake->getController());
    auto port = makeRef<RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    icon->draw(event);
    // Has to stop the test on a mismatch, as the lines below index the first three calls directly.
    ASSERT_EQ(operationsOf(*port), (std::vector<std::string>{"fillEllipse", "drawEllipse", "drawText"}));
    // The circle is inset by 1 on each side of the 25 x 25 frame. It takes forecolor, while the
    // ring takes the colour stored for the channel's label, speakerLFE.
    EXPECT_EQ(port->calls()[0].rect, RectF(1, 1, 24, 24));
    EXPECT_EQ(port->calls()[0].color, Color(9, 9, 9, 255));
    EXPECT_EQ(port->calls()[1].color, Color(1, 2, 3, 255));
    EXPECT_EQ(port->calls()[2].text, "LFE");
    // The label is white even though the style sets textChannelColor, which the display's handles
    // do use.
    EXPECT_EQ(port->calls()[2].color, kColorWhite);
}

TEST_F(SurroundDrawingTest, AChannelIconClonesAsItselfWithItsPannerAndChannel) {
    auto view = UserControl::make<SurroundPanChannelDetailsIcon>(panner.get(), 1);
    auto* icon = static_cast<SurroundPanChannelDetailsIcon*>(
        static_cast<test::FakeNativeView*>(view.get())->getController());
    ObjectRef<Object> copy = adoptRef(icon->clone());
    view = nullptr; // the copy keeps nothing of the source's view
    // The dynamic cast fails if clone gives back a base class object, so it checks the copy's real
    // type before the panner and channel are compared.
    auto* twin = dynamic_cast<SurroundPanChannelDetailsIcon*>(copy.get());
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->getView(), nullptr);
    EXPECT_EQ(twin->getModel(), static_cast<ISurroundPanner*>(panner.get()));
    EXPECT_EQ(twin->getChannel(), 1);
}

TEST_F(SurroundDrawingTest, AnIconWhosePannerWentDrawsNothingOfIt) {
    // The fixture holds its own panner for the whole test, so a separate one is needed that can
    // really go away.
    auto other = makeRef<FakeSurroundPanner>();
    other->channels = {FakeSurroundPanner::channel("L", 0, 0)};
    auto view = UserControl::make<SurroundPanChannelDetailsIcon>(other.get(), 0);
    auto* icon = static_cast<SurroundPanChannelDetailsIcon*>(
        static_cast<test::FakeNativeView*>(view.get())->getController());
    other = nullptr; // the host rebuilt the panner
    // Null here shows that the icon does not keep the panner alive and notices that it has gone.
    EXPECT_EQ(icon->getModel(), nullptr);
    auto port = makeRef<RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    icon->draw(event);
    // Just the label and the ring are ruled out; a filled circle would still pass, since it needs
    // no channel.
    EXPECT_TRUE(port->callsOf({"drawText", "drawEllipse"}).empty());
}

} // namespace
} // namespace tz

namespace tz {
namespace {

class SurroundHostileInputTest : public test::SurroundDisplayTest {};

// There are hardly any result checks: a case passes when drawing and tracking come to an end
// without a crash. Each case sets the metrics before its two displays are made.
TEST_F(SurroundHostileInputTest, OddSizesStylesAndValuesDrawAndTrackWithoutFault) {
    const struct {
        const char* name;
        Rect size;
        float margin, radius;
    } cases[] = {
        {"a 0 x 0 control", Rect(0, 0, 0, 0), 20, 3},
        {"negative margins and radii", Rect(0, 0, 100, 80), -40, -5},
        {"margins wider than the control", Rect(0, 0, 60, 60), 500, 3},
        {"huge radii", Rect(0, 0, 50, 50), 2, 1e9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        style->setMetric("gridMargin", c.margin);
        style->setMetric("radiusMargin", c.margin);
        style->setMetric("channelHandleRadius", c.radius);
        style->setMetric("speakerSize", c.radius);
        // The panner outlives a case and drags may have written to it, so channels, speakers and
        // the bad values are all set again. The channels must come first, as channels[0] is then
        // overwritten with NAN.
        stereoChannels();
        fivePointOneSpeakers();
        panner->channels[0].azimuth = NAN;
        panner->spread = INFINITY;
        panner->size = NAN;
        panner->altitude = -1e30f;
        SurroundPanDisplay* display = nullptr;
        auto view = make(display, c.size);
        SurroundElevationDisplay* elevation = nullptr;
        auto other = make(elevation, c.size);
        auto target = adoptRef(ZorvGetGraphicsHelper().createBitmap(64, 64, kBitmapARGB32, 1));
        auto port = adoptRef(target->createPort());
        ASSERT_TRUE(port);
        ViewEvent event;
        event.port = port.get();
        event.rect = Rect(0, 0, 64, 64);
        // Both modes are drawn, but the loop ends on kBalanceMode, so the presses below start in
        // that mode.
        for (const std::int32_t mode : {ISurroundPanner::kPanMode, ISurroundPanner::kBalanceMode}) {
            panner->editMode = mode;
            display->draw(event);
            elevation->draw(event);
        }
        // The extremes are ±2147483647 and not −2147483648, because the move below negates x and
        // the negative of that last value does not fit a 32-bit int.
        for (const Point at : {Point(0, 0), Point(2147483647, -2147483647), Point(-2147483647, 5)}) {
            const MouseEvent down = MouseEvent::make(MouseEvent::kDown, at, kLeftButton);
            for (IViewController* control :
                 {static_cast<IViewController*>(display), static_cast<IViewController*>(elevation)}) {
                ObjectRef<IMouseHandler> handler = adoptRef(control->createMouseHandler(down));
                // A press that hits nothing may give no handler, which is a valid outcome for
                // these points.
                if (!handler) continue;
                handler->begin(down);
                handler->track(MouseEvent::make(MouseEvent::kMove, Point(-at.x, at.y), kLeftButton),
                               kMoveMoved);
                handler->end(MouseEvent::make(MouseEvent::kUp, at, 0), false);
            }
            MouseEvent move = MouseEvent::make(MouseEvent::kMove, at, 0);
            display->onMouseMove(move);
        }
    }
}

} // namespace
} // namespace tz
