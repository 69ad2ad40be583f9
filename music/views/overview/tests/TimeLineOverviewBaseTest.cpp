/*
 * Tests the overview strip's layout, scroll gestures, wheel zoom, style colours and drawing
 * through a small concrete overview that keeps its position in a plain field. The fixture puts the
 * overview's view into a 400 by 40 scroll view and installs a factory for the program's messages;
 * attach() then places the position, starts the layout and lets scrolling finish. Tests call the
 * overview's handlers directly with hand-made messages and events, or move the scroll view, and
 * then read the applied seconds, the scroll position or the recorded drawing calls. The time line
 * starts at 0.1 seconds per pixel, so ten pixels are one second.
 */
#include "music/views/overview/TimeLineOverviewBase.h"

#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/messages/Message.h"
#include "music/model/time/MediaTimeContext.h"
#include "music/views/snap/TimeSnapper.h"
#include "music/views/timeline/TimeLine.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/testing/RecordingPort.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tz {

void keepPicture(IBitmap* bitmap, const std::string& name); // TimelinePicturesTest.cpp

namespace {

/** A song of 300 seconds at 0.1 seconds per pixel (3000 pixels), its position kept here. */
class TestOverview : public TimeLineOverviewBase {
public:
    // The width of 10 is only a start value: once attached, the layout makes it 3000 strip pixels
    // plus two margins of 200.
    TestOverview() : TimeLineOverviewBase(Rect(0, 0, 10, 40)) {}
    TimeLine* getTimeLine() const override { return line.get(); }
    TimeSnapper* getSnapper() const override { return snapper.get(); }
    double getEndTime() const override { return 300; }
    void getPosition(MediaTime& out) const override { out = position; }
    // Calls are kept in order, so a test can check how often the base applied a position as well
    // as which one.
    void setPosition(const MediaTime& time) override {
        position = time;
        applied.push_back(time.getValueAs(kMediaTimeSeconds));
    }
    void drawContent(IGraphicsPort& port, const Rect& content, const Rect& strip) override {
        // Gives the drawing test its third entry when it collects fillRect and drawRect calls,
        // after the two background fills.
        port.drawRect(RectF(strip), Pen(Color(1, 1, 1)));
        (void)content;
        const auto x = static_cast<float>(line->timeToPixel(position));
        for (std::int32_t second = 0; second <= 300; second += 10) {
            // Ten pixels per second holds only at 0.1 seconds per pixel, while the marker's x goes
            // through the time line and follows its zoom.
            const auto tick = static_cast<float>(second * 10);
            port.drawLine(PointF(tick, second % 60 == 0 ? 10.0f : 25.0f), PointF(tick, 40),
                          Pen(Color(150, 160, 170)));
        }
        port.drawLine(PointF(x, 0), PointF(x, 40), Pen(getMarkerColor(), 2));
    }

    // Must stay declared before line and position: members are built in this order, and both of
    // their initialisers take context.get().
    ObjectRef<MediaTimeContext> context = makeRef<MediaTimeContext>();
    ObjectRef<TimeLine> line = makeRef<TimeLine>(context.get(), 300, 0.1);
    ObjectRef<TimeSnapper> snapper = makeRef<TimeSnapper>();
    MediaTime position{context.get(), kMediaTimeSeconds, 0};
    std::vector<double> applied;
};

class OverviewTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // The overview reads the scroll view's messages by name: the program's messages, not the fixture's.
        previousFactory = ZorvSetMessageFactory(
            [](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        scroller = makeView(kScrollViewClass, Rect(0, 0, 400, 40));
        overview = new TestOverview;
        view = adoptRef(overview->getView());
        ASSERT_TRUE(view);
        scroller->addChild(view.get());
        scroll = adoptRef(tz::queryInterface<IScrollView>(scroller.get()));
    }
    void TearDown() override {
        view = nullptr;
        scroller = nullptr;
        // The factory outlives a single test, so the earlier one goes back before the base fixture
        // is torn down.
        ZorvSetMessageFactory(std::move(previousFactory));
        GUITest::TearDown();
    }
    // The position is set first because attaching lays out the strip and centres it there; the
    // wait lets tests read a settled scroll position.
    void attach(double positionSeconds) {
        overview->position.setValue(positionSeconds);
        overview->onAttached(scroller.get());
        finishScroll();
    }
    void finishScroll() {
        // At most 100 passes of 50 ms, five seconds on the fake clock, so a scroll that does not
        // end cannot hang the test.
        for (int pass = 0; pass < 100 && scroll->isScrolling(); ++pass) {
            clock.advance(50);
            gui.runPass();
        }
    }

    FakeClock clock;
    std::function<IMessage*(const char*)> previousFactory;
    ObjectRef<IView> scroller;
    ObjectRef<IView> view;
    ObjectRef<IScrollView> scroll;
    TestOverview* overview = nullptr; // its view keeps it
};

TEST_F(OverviewTest, LayoutAddsHalfTheScrollViewOnEachSideAndCentresThePosition) {
    attach(100); // pixel 1000
    EXPECT_EQ(overview->getContentRect().left, 200);
    EXPECT_EQ(overview->getContentRect().right, 3200);
    EXPECT_EQ(view->getSize().width(), 3400);
    // With the left margin, strip pixel 1000 is content pixel 1200; moved by -1000 it lands at
    // 200, half of 400.
    EXPECT_EQ(scroll->getScrollPosition(), Point(-1000, 0)) << "pixel 1000 of the strip in the middle";
    EXPECT_DOUBLE_EQ(overview->getWidthFactor(), 1024.0 / 400);
    EXPECT_TRUE(overview->applied.empty()) << "the overview's own scroll is no user's move";
}

TEST_F(OverviewTest, GesturesMoveThePositionAndTheEndSnaps) {
    attach(0);
    // Sets the grid for the snap at the end of the gesture; nothing here switches snapping on.
    overview->snapper->setFormat(kMediaTimeSeconds);
    Message begin("onScrollBegin");
    overview->notify(nullptr, begin);
    EXPECT_TRUE(overview->isScrolling());
    EXPECT_TRUE(overview->isSettling());
    // The arguments are the content's x and y offset. A positive x lies before the song's start:
    // 120 pixels at 0.1 give -12 seconds.
    Message before("onScrollUpdate", Variant(120), Variant(0));
    overview->notify(nullptr, before);
    EXPECT_EQ(overview->applied.back(), 0) << "-12 seconds: applied as 0, not snapped";
    Message update("onScrollUpdate", Variant(-1234), Variant(0));
    overview->notify(nullptr, update);
    overview->notify(nullptr, update);
    ASSERT_EQ(overview->applied.size(), 2u) << "the same offset twice applies once";
    EXPECT_DOUBLE_EQ(overview->applied.back(), 123.4);
    Message end("onScrollEnd");
    // The end message carries no offset, so the last one, -1234, is applied again and 123.4
    // becomes 123.
    overview->notify(nullptr, end);
    EXPECT_FALSE(overview->isScrolling());
    EXPECT_FALSE(overview->isSettling());
    ASSERT_EQ(overview->applied.size(), 3u);
    EXPECT_DOUBLE_EQ(overview->applied.back(), 123) << "snapped to whole seconds at the end, snap on or off";
}

TEST_F(OverviewTest, OnlyTheUsersMovesBecomeThePositionPixel) {
    attach(0);
    scroll->moveTo(Point(-300, 0));
    EXPECT_EQ(overview->getPositionPixel(), 0) << "the program's move";
    EXPECT_TRUE(overview->applied.empty());
    // The content already lies at -300, so this call differs from the move above only in
    // byProgram, and that flag decides.
    overview->scrollPositionChanged(view.get(), false);
    EXPECT_EQ(overview->getPositionPixel(), -300) << "a move of the user's";
}

TEST_F(OverviewTest, ModifiedWheelZoomsAndDoubleClickRestoresTheDefault) {
    attach(0);
    struct Case {
        std::uint32_t keys;
        std::uint32_t flags;
        std::int32_t direction;
        bool handled;
        double factor;
    };
    // Either key or the flag alone turns the wheel into a zoom: up takes 0.1 to 0.065, down to
    // 0.17. With none of them the event is left unhandled and the zoom stays.
    const Case cases[] = {{kCommandKey, 0, WheelEvent::kUp, true, 0.65},
                          {kShiftKey, 0, WheelEvent::kDown, true, 1.7},
                          {0, 0x4, WheelEvent::kUp, true, 0.65},
                          {0, 0, WheelEvent::kUp, false, 1}};
    for (const Case& c : cases) {
        // Set back for each case, otherwise the factors would multiply from one case to the next.
        overview->line->setZoom(0.1);
        WheelEvent wheel;
        wheel.keys = c.keys;
        wheel.flags = c.flags;
        wheel.direction = c.direction;
        wheel.delta = 1;
        EXPECT_EQ(overview->onMouseWheel(wheel), c.handled);
        EXPECT_NEAR(overview->line->getTimePerPixel(), 0.1 * c.factor, 1e-7) << c.keys;
    }
    MouseEvent click = MouseEvent::make(MouseEvent::kDown, Point(5, 5), kLeftButton);
    // The last case left the zoom at 0.1, so the 0.02 expected below can only come from the double
    // click.
    click.clickCount = 2;
    EXPECT_TRUE(overview->onMouseDown(click));
    EXPECT_EQ(overview->line->getTimePerPixel(), 0.02);
}

TEST_F(OverviewTest, OpacityScalesTheThreeAlphasAndDrawingFillsOutsideAndStrip) {
    auto style = adoptRef(ZorvCreateVisualStyle("Overview"));
    style->setMetric("opacity", 0.5f);
    style->setColor("backcolor", Color(10, 20, 30));
    style->retain(); // the value's reference
    Variant styleValue;
    styleValue.adoptObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get())));
    ASSERT_TRUE(view->setProperty(kViewVisualStyle, styleValue));
    overview->readStyle();
    // 255 * 0.5 is 127.5, and the fraction is cut off rather than rounded up.
    EXPECT_EQ(overview->getLoopActiveColor().alpha, 127);
    EXPECT_EQ(overview->getMarkerColor(), Color(0, 255, 0, 127));
    EXPECT_EQ(overview->getOutsideColor(), Color(0, 0, 0, 255)) << "not scaled";

    attach(0);
    auto port = makeRef<test::RecordingPort>();
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 400, 40);
    overview->draw(event);
    const std::vector<test::RecordedCall> fills = port->callsOf({"fillRect", "drawRect"});
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].color, Color(0, 0, 0, 255));
    EXPECT_EQ(fills[1].color, Color(10, 20, 30));
    EXPECT_EQ(fills[1].rect.left, 0) << "strip coordinates";
    // At position 0 the view shows content pixels 0 to 400; the left margin takes the first 200,
    // which leaves strip pixels 0 to 200.
    EXPECT_EQ(fills[1].rect.right, 200);
    EXPECT_EQ(fills[1].deviceRect.left, 200);
}

TEST_F(OverviewTest, PicturesOfTheStripAtThreePositions) {
    auto style = adoptRef(ZorvCreateVisualStyle("Overview"));
    style->setColor("backcolor", Color(40, 60, 80));
    style->retain(); // the value's reference
    Variant styleValue;
    styleValue.adoptObject(reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get())));
    ASSERT_TRUE(view->setProperty(kViewVisualStyle, styleValue));
    for (const double seconds : {0.0, 150.0, 300.0}) {
        attach(seconds);
        const Point scrolled = scroll->getScrollPosition();
        auto bitmap = adoptRef(ZorvCreateBitmap(400, 40, kBitmapRGB24, 1));
        auto port = adoptRef(bitmap->createPort());
        // Stands in for the scroll view: at 150 seconds the content is moved by -1500 and the
        // rectangle to draw is 1500 to 1900. The position, content pixel 1700, then falls on
        // picture column 200.
        port->addTransform(Transform::translation(static_cast<float>(scrolled.x), 0));
        ViewEvent event;
        event.port = port.get();
        event.rect = Rect(-scrolled.x, 0, -scrolled.x + 400, 40);
        overview->draw(event);
        port = nullptr;
        // The position lies in the middle of the picture.
        EXPECT_EQ(bitmap->getPixel(200, 5), Color(0, 255, 0, 255)) << seconds;
        keepPicture(bitmap.get(), "strip-" + std::to_string(static_cast<int>(seconds)));
    }
}

TEST(TimeLineOverviewBase, TheRecordIsNotListed) {
    // Lookup by name finds nothing, yet the type information still links to its parent, so the
    // class keeps its place in the hierarchy.
    EXPECT_EQ(ClassList::instance().findByName("TimeLineOverviewBase"), nullptr);
    EXPECT_EQ(TimeLineOverviewBase::typeInfo.getParent(), &UserControl::typeInfo);
}

} // namespace
} // namespace tz
