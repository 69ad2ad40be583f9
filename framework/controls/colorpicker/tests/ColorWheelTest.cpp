// The picker's HSL wheel and RGB sliders: geometry of the 200 x 200 case and of views too small or styled
// out of range, strict hit tests, ring and triangle drags, near-grey resets, ring pixels, redraws only when
// the hue or another channel changes; and the popup pictured with the wheel and with the sliders.
#include "framework/controls/colorpicker/HSLColorWheel.h"
#include "framework/controls/colorpicker/RGBSlider.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/ColorParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/core/PopupSelector.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/testing/ServiceTesting.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef TZ_SCREENSHOT_DIR
// Used when the build passes no folder of its own. The default is relative, so the pictures land
// below the directory the test runs in.
#define TZ_SCREENSHOT_DIR "screenshots/colorpicker"
#endif

namespace tz {
namespace {

// Takes the view's controller as a T, or gives null when the view hosts no controller. The pointer
// is not counted: it is good as long as the view lives, which is why the helpers keep the view in
// views before calling this.
template <class T>
T* controllerOf(IView* view) {
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(view));
    return host ? unknown_cast<T>(host->getController()) : nullptr;
}

// Hands the style over as a view property, the same one the hosted slider's style is read back
// from further down.
void setStyle(IView& view, IVisualStyle* style) {
    VariantData value;
    value.type = VariantData::kObject;
    value.object = reinterpret_cast<IScriptable*>(style);
    view.setProperty(kViewVisualStyle, value);
}

// Sets up messages, control classes and a theme around one ColorPicker. Views made through the
// helpers share that picker's parameters, so a test can change a field and watch any number of
// controls follow it.
class WheelTest : public test::ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        // The drags and value changes below announce themselves through messages, so the factory
        // must stand before the picker and its parameters exist. TearDown takes it away again
        // before the base class shuts down.
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
        registerItemViews();
        registerPopupSelector();
        registerStockControls();
        registerColorPaletteClasses();
        registerColorPickerClasses();
        // The theme goes in before any view is made: an RGBSlider attached without one makes no
        // hosted slider, as WithoutAThemeNoSliderIsMadeAndNoBarPainted shows.
        RootComponent::instance().setTheme(ZorvGetThemeManager().getDefaultTheme());
        picker = makeRef<ColorPicker>();
    }
    void TearDown() override {
        // Goes backwards through the setup: views first, then the window and the picker they
        // worked on, and the registrations after that, so no control is left when its class is
        // unregistered.
        views.clear();
        window = nullptr;
        picker = nullptr;
        RootComponent::instance().setTheme(nullptr);
        unregisterStockControls();
        unregisterPopupSelector();
        unregisterItemViews();
        ZorvSetMessageFactory(nullptr);
        ServicesTest::TearDown();
    }

    /** A wheel of size on the picker's parameters; with a style when given. */
    ColorPicker::HSLColorWheel* wheel(Rect size, IVisualStyle* style = nullptr) {
        // The view is stored before it is checked, so views.back() is the view just made, and the
        // controller returned stays valid until TearDown.
        views.push_back(adoptRef(picker->makeView("HSLColorWheel", Variant(), size)));
        IView* view = views.back().get();
        if (!view) return nullptr;
        // The style is set before onAttached, so the attach step already finds it.
        if (style) setStyle(*view, style);
        auto* made = controllerOf<ColorPicker::HSLColorWheel>(view);
        // Called by hand because most geometry and drag tests use the wheel without ever putting
        // it into a window.
        if (made) made->onAttached(nullptr);
        return made;
    }
    IParameter& field(const char* name) const { return *picker->findParameter(name); }
    void setHSL(double hue, double saturation, double lightness) {
        field("hue").setValue(Variant(hue), false);
        field("saturation").setValue(Variant(saturation), false);
        field("luminance").setValue(Variant(lightness), false);
    }
    /** A press at from, a move to each point, a release at the last. */
    static bool drag(ColorPicker::HSLColorWheel& target, Point from, std::vector<Point> moves = {}) {
        const MouseEvent down = MouseEvent::make(MouseEvent::kDown, from, kLeftButton);
        ObjectRef<IMouseHandler> handler = adoptRef(target.createMouseHandler(down));
        if (!handler) return false;
        handler->begin(down);
        Point last = from;
        for (Point to : moves) {
            handler->track(MouseEvent::make(MouseEvent::kMove, to, kLeftButton), 0);
            last = to;
        }
        // The release carries no button and repeats the last point, so it adds no movement of its
        // own. Without moves the gesture is a plain click at from.
        handler->end(MouseEvent::make(MouseEvent::kUp, last, 0), false);
        return true;
    }
    /** The window showing view, drawn. */
    ObjectRef<IBitmap> show(IView* view, Rect size) {
        // Kept in the member so that a test can invalidate the window and run another pass. The
        // tests using it take their view out with removeChild at their end, before TearDown clears
        // views.
        window = makeWindow(size);
        EXPECT_TRUE(window->addChild(view));
        // The pass has to run before renderWindow, so that the view is laid out and drawn when the
        // bitmap is taken.
        gui.runPass();
        return adoptRef(backend->renderWindow(idOf(window.get())));
    }

    ObjectRef<ColorPicker> picker;
    // Keeps each view made by a helper alive for the whole test. The back changes with the next
    // wheel() or slider() call, so a test with several views must fetch each pointer right after
    // making it.
    std::vector<ObjectRef<IView>> views;
    ObjectRef<IView> window;
};

// ---- geometry and hit tests
// --------------------------------------------------------------------------------

TEST_F(WheelTest, TheDefaultStyleIn200By200) {
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    // The ratio is the share of the diameter taken by the ring: 0.2 of 200 is 40, or 20 on either
    // side, which leaves the inner image 160 wide from 20 to 180.
    EXPECT_FLOAT_EQ(w->getRatio(), 0.2f);
    EXPECT_EQ(w->getRingDiameter(), 200);
    EXPECT_EQ(w->getInnerSize(), Point(160, 160));
    EXPECT_EQ(w->getImageRectInView(ColorPicker::HSLColorWheel::kRingImage), Rect(0, 0, 200, 200));
    EXPECT_EQ(w->getImageRectInView(ColorPicker::HSLColorWheel::kInnerImage), Rect(20, 20, 180, 180));
    // An index that names no image gives an empty rectangle.
    EXPECT_EQ(w->getImageRect(7), Rect());
    // Corners 0 and 1 on a vertical line, corner 2 to their right at mid height.
    const auto corners = w->getCorners(0);
    // Corners are in the inner image's coordinates. The centre is (80, 80) and the radius 80, so
    // at hue 0 corner 2 is (160, 80); adding the inner image's origin of 20 makes it (180, 100) in
    // the view.
    EXPECT_FLOAT_EQ(corners[0].x, corners[1].x);
    EXPECT_FLOAT_EQ(corners[2].x, 160);
    EXPECT_FLOAT_EQ(corners[2].y, 80);
    // Asking for sizes, rectangles and corners must not render the ring again.
    EXPECT_EQ(w->getRingRenders(), 1);
}

// One press and the part of the wheel that should answer it, told apart by which parameters move.
struct HitCase {
    const char* what;
    Point at;
    const char* expected; // "none", "ring" or "triangle"
};

class WheelHits : public WheelTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(WheelHits, AreStrict) {
    const HitCase& c = GetParam();
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    // The start values make the parts distinguishable: the ring case must give a hue other than 0,
    // and a tone of 0.5 and 0.5 is far enough from grey that a ring press leaves it alone.
    setHSL(0, 0.5, 0.5);
    ObjectRef<IMouseHandler> handler =
        adoptRef(w->createMouseHandler(MouseEvent::make(MouseEvent::kDown, c.at, kLeftButton)));
    const std::string expected = c.expected;
    EXPECT_EQ(handler != nullptr, expected != "none");
    // A miss ends here, since there is no handler to begin or end.
    if (!handler) return;
    // The press alone must already change the values; they are read before the release and without
    // any move.
    handler->begin(MouseEvent::make(MouseEvent::kDown, c.at, kLeftButton));
    const bool hueMoved = field("hue").getValue().asInt() != 0;
    const bool toneMoved =
        field("saturation").getValue().asDouble() != 0.5 || field("luminance").getValue().asDouble() != 0.5;
    // A ring hit may change the hue and nothing else. A triangle hit is recognised by the tone
    // alone here; that its hue stays put is checked by ClampToTheTriangle.
    EXPECT_EQ(expected == "ring", hueMoved && !toneMoved);
    EXPECT_EQ(expected == "triangle", toneMoved);
    handler->end(MouseEvent::make(MouseEvent::kUp, c.at, 0), false);
}

// Distances are from the centre (100, 100). The ring answers strictly between 80 and 100: (100,
// 20) is exactly 80 away and misses, (100, 19) is 81 and hits, (100, 0) is exactly 100 and misses.
// The hue corner (180, 100) lies on both the disc's edge and the triangle's outline and belongs to
// neither. (40, 100) is inside the disc, but left of the triangle's upright edge at x = 60.
INSTANTIATE_TEST_SUITE_P(ColorWheel, WheelHits,
                         ::testing::Values(HitCase{"on the inner disc's edge", Point(100, 20), "none"},
                                           HitCase{"just inside the ring", Point(100, 19), "ring"},
                                           HitCase{"on the outer edge", Point(100, 0), "none"},
                                           HitCase{"outside the ring", Point(0, 0), "none"},
                                           HitCase{"on the hue corner", Point(180, 100), "none"},
                                           HitCase{"inside the triangle", Point(110, 110), "triangle"},
                                           HitCase{"left of the triangle", Point(40, 100), "none"}),
                         test::CaseName());

/** Records the edit gestures a parameter announces. */
class EditLog : public Object {
public:
    // Other messages, such as those for changed values, are dropped, so heard can be compared as
    // an exact list.
    void notify(ISubject*, IMessage& message) override {
        const std::string id = message.getID().str();
        if (id == "beginEdit" || id == "endEdit") heard.push_back(id);
    }
    // Kept in the order of arrival, so a repeated begin or an end that comes first shows up as
    // well as a count that is off.
    std::vector<std::string> heard;
};

TEST_F(WheelTest, ADragIsOneEditOfEachParameter) {
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    setHSL(0, 0.5, 0.5);
    struct Case {
        const char* what;
        Point from;
        std::vector<Point> moves;
    };
    // The ring drag passes hues 0, 90 and 180. The triangle drag ends at x = 400, far outside,
    // which must neither stop the gesture nor start a second one.
    const Case cases[] = {{"on the ring", Point(190, 100), {Point(100, 190), Point(10, 100)}},
                          {"in the triangle", Point(110, 100), {Point(120, 100), Point(400, 100)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ObjectRef<EditLog>> logs;
        for (const char* name : {"hue", "saturation", "luminance"}) {
            // Each case gets fresh logs, so the gestures of the first drag cannot be counted in
            // the second.
            logs.push_back(makeRef<EditLog>());
            addObserver(&field(name), logs.back().get());
        }
        ASSERT_TRUE(drag(*w, c.from, c.moves));
        for (std::size_t i = 0; i < logs.size(); ++i) {
            // Holds for each of the three parameters, also for saturation and luminance in the
            // ring drag, where just the hue changes: the wheel opens and closes the edit on all of
            // them together.
            EXPECT_EQ(logs[i]->heard, (std::vector<std::string>{"beginEdit", "endEdit"}));
            // Finds the parameter by tag instead of by name, so the names in the loop above must
            // stand in the order of the tags that start at kHue.
            removeObserver(picker->parameterAt(ColorPicker::kHue + static_cast<std::int32_t>(i)),
                           logs[i].get());
        }
    }
}

// A press in the middle of the ring, at radius 90, and the whole degrees it should give.
struct AngleCase {
    const char* what;
    Point at;
    std::int32_t hue;
};

class RingAngles : public WheelTest, public ::testing::WithParamInterface<AngleCase> {};

TEST_P(RingAngles, GrowClockwiseFromTheRight) {
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    // The hue starts at 0, so the case to the right checks that a press there leaves it at 0,
    // while the others check a real change.
    setHSL(0, 0.5, 0.5);
    ASSERT_TRUE(drag(*w, GetParam().at));
    EXPECT_EQ(field("hue").getValue().asInt(), GetParam().hue);
}

// With y growing downwards, an angle measured from x towards y runs clockwise on screen: (100,
// 190) is 0 across and 90 down from the centre, which is 90 degrees.
INSTANTIATE_TEST_SUITE_P(ColorWheel, RingAngles,
                         ::testing::Values(AngleCase{"right", Point(190, 100), 0},
                                           AngleCase{"below", Point(100, 190), 90},
                                           AngleCase{"left", Point(10, 100), 180},
                                           AngleCase{"above", Point(100, 10), 270}),
                         test::CaseName());

// The tone before a ring drag and the tone expected after it.
struct GreyCase {
    const char* what;
    double saturation, lightness;
    double afterSaturation, afterLightness;
};

class NearGrey : public WheelTest, public ::testing::WithParamInterface<GreyCase> {};

TEST_P(NearGrey, ARingDragGivesTheFullColourOfAGreyOnly) {
    const GreyCase& c = GetParam();
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    setHSL(0, c.saturation, c.lightness);
    // A click straight below the centre sets hue 90. On a grey the new hue would hardly be seen,
    // so the wheel also sets saturation 1 and lightness 0.5 in that case.
    ASSERT_TRUE(drag(*w, Point(100, 190)));
    EXPECT_EQ(field("hue").getValue().asInt(), 90);
    EXPECT_NEAR(field("saturation").getValue().asDouble(), c.afterSaturation, 1e-6);
    EXPECT_NEAR(field("luminance").getValue().asDouble(), c.afterLightness, 1e-6);
}

// The first three rows are near grey through one value each: saturation 0.01, lightness 0.97 or
// lightness 0.03. The last row is a plain colour whose 0.5 and 0.4 must survive. The exact limits
// are not pinned down by these values.
INSTANTIATE_TEST_SUITE_P(ColorWheel, NearGrey,
                         ::testing::Values(GreyCase{"nearly unsaturated", 0.01, 0.4, 1, 0.5},
                                           GreyCase{"nearly white", 0.5, 0.97, 1, 0.5},
                                           GreyCase{"nearly black", 0.5, 0.03, 1, 0.5},
                                           GreyCase{"a colour keeps its tone", 0.5, 0.4, 0.5, 0.4}),
                         test::CaseName());

struct TriangleCase {
    const char* what;
    Point to; // moved to from the middle of the triangle
    double saturation, lightness;
};

class TriangleDrags : public WheelTest, public ::testing::WithParamInterface<TriangleCase> {};

TEST_P(TriangleDrags, ClampToTheTriangle) {
    const TriangleCase& c = GetParam();
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    setHSL(0, 0.5, 0.5);
    // The press must fall strictly inside the triangle to get a handler. From there on the target
    // is pulled back to the triangle, so it can be any point.
    ASSERT_TRUE(drag(*w, Point(110, 100), {c.to}));
    EXPECT_EQ(field("hue").getValue().asInt(), 0);
    // Positions are whole points while the triangle's upright edge is about 139 long, so one point
    // is worth roughly 0.007 of lightness; 0.02 allows for just under three.
    EXPECT_NEAR(field("saturation").getValue().asDouble(), c.saturation, 0.02);
    EXPECT_NEAR(field("luminance").getValue().asDouble(), c.lightness, 0.02);
}

// In view coordinates the hue corner is (180, 100) and the white corner about (60, 31). A target
// goes to the nearest point of the triangle: (-200, 100) lands on the upright edge at (60, 100),
// halfway between white and black, and (-200, -200) lands on the white corner.
INSTANTIATE_TEST_SUITE_P(
    ColorWheel, TriangleDrags,
    ::testing::Values(TriangleCase{"far beyond the hue corner", Point(400, 100), 1, 0.5},
                      TriangleCase{"far left of the white and black edge", Point(-200, 100), 0, 0.5},
                      TriangleCase{"above the white corner", Point(-200, -200), 0, 1},
                      TriangleCase{"at the middle of the white and black edge", Point(60, 100), 0, 0.5}),
    test::CaseName());

TEST_F(WheelTest, TheMarkerSitsOnTheHueCornerAndTheWhiteCorner) {
    auto* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    setHSL(0, 1, 0.5);
    const Point hueCorner = w->getHandlePosition();
    EXPECT_NEAR(hueCorner.x, 180, 1);
    EXPECT_NEAR(hueCorner.y, 100, 1);
    // At lightness 1 the saturation makes no difference to the colour, so these three values must
    // share one marker position. It is 100 - 80 / 2 = 60 across and 100 - 80 * 0.866, about 31,
    // down.
    for (double saturation : {0.0, 0.5, 1.0}) {
        setHSL(0, saturation, 1);
        const Point white = w->getHandlePosition();
        EXPECT_NEAR(white.x, 60, 1);
        EXPECT_NEAR(white.y, 31, 1);
    }
    setHSL(90, 1, 0.5); // the triangle turns with the hue: the hue corner below the centre
    const Point turned = w->getHandlePosition();
    EXPECT_NEAR(turned.x, 100, 1);
    EXPECT_NEAR(turned.y, 180, 1);
}

TEST_F(WheelTest, TinyViewsAndStylesOutOfRangeKeepSizesPositive) {
    struct Case {
        const char* what;
        Rect size;
        float ratio, offset;
    };
    // The offset is taken off on both sides, so 80 in a view of 100 would leave 100 - 160 = -60
    // without a lower limit. The ratios 1.5 and -1 lie beyond either end of the allowed range, and
    // the empty view and the strip leave little or no room for a ring.
    const Case cases[] = {
        {"one point", Rect(0, 0, 1, 1), 0.2f, 0},
        {"empty", Rect(), 0.2f, 0},
        {"a ratio of one and a half", Rect(0, 0, 100, 100), 1.5f, 0},
        {"a negative ratio", Rect(0, 0, 100, 100), -1, 0},
        {"an offset past half the view", Rect(0, 0, 100, 100), 0.2f, 80},
        {"a narrow strip", Rect(0, 0, 200, 2), 0.2f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("wheel"));
        style->setMetric("colorwheel.ratio", c.ratio);
        style->setMetric("colorwheel.offset", c.offset);
        auto* w = wheel(c.size, style.get());
        ASSERT_TRUE(w);
        EXPECT_GE(w->getRatio(), 0.0f);
        EXPECT_LE(w->getRatio(), ColorPicker::HSLColorWheel::kMaxRatio);
        // One is the smallest size allowed, so that there is still an image to create even for an
        // empty view.
        EXPECT_GE(w->getRingDiameter(), 1);
        EXPECT_GE(w->getInnerSize().x, 1);
        (void)w->getHandlePosition();
        // The result of drag is ignored on purpose: in views this small a press may well miss.
        // What counts is that pressing, moving and releasing get through with these sizes.
        for (Point at : {Point(0, 0), Point(c.size.width() / 2, c.size.height() / 2), Point(1, 1)})
            drag(*w, at, {Point(at.x + 3, at.y + 1)});
        // The empty view has no width or height, so the bitmap is made at least one by one.
        ObjectRef<IBitmap> port = adoptRef(
            ZorvCreateBitmap(std::max(1, c.size.width()), std::max(1, c.size.height()), kBitmapARGB32, 1));
        ViewEvent event;
        ObjectRef<IGraphicsPort> drawTo = adoptRef(port->createPort());
        event.port = drawTo.get();
        // Draws straight into the bitmap's port, so no window is needed even for the empty view.
        w->draw(event);
    }
}

TEST_F(WheelTest, AClonedWheelKeepsItsStyleImagesAndParameters) {
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("wheel"));
    style->setMetric("colorwheel.ratio", 0.3f);
    style->setMetric("colorwheel.offset", 10);
    auto* w = wheel(Rect(0, 0, 200, 200), style.get());
    ASSERT_TRUE(w);
    setHSL(40, 0.25, 0.75);
    ObjectRef<Object> copied = adoptRef(w->clone());
    auto* copy = unknown_cast<ColorPicker::HSLColorWheel>(copied->asUnknown());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getView(), nullptr);
    EXPECT_TRUE(copy->isReady());
    // The copy has its own geometry from the style although onAttached was never called on it.
    EXPECT_FLOAT_EQ(copy->getRatio(), 0.3f);
    EXPECT_EQ(copy->getOffset(), 10);
    // The 200 of the original less an offset of 10 on both sides.
    EXPECT_EQ(copy->getRingDiameter(), 180); // the ring image's, as there is no view
    EXPECT_FLOAT_EQ(copy->getHue(), 40);
    EXPECT_FLOAT_EQ(copy->getSaturation(), 0.25f);
    EXPECT_FLOAT_EQ(copy->getLightness(), 0.75f);
    // Changed after the copy was made: the copy is bound to the picker's parameters and did not
    // just take over the values of that moment.
    setHSL(120, 0.5, 0.5);
    EXPECT_FLOAT_EQ(copy->getHue(), 120);
    EXPECT_FLOAT_EQ(copy->getSaturation(), 0.5f);
    copied = nullptr; // lets go of the parameters without touching the original
    // With the copy gone, a change must still reach the original, so the copy's end may not undo
    // the original's own binding.
    field("hue").setValue(Variant(200), false);
    EXPECT_FLOAT_EQ(w->getHue(), 200);
}

TEST_F(WheelTest, SkinsMakeTheWheelAndTheSlidersByClassName) {
    for (const char* name : {"ColorPicker::HSLColorWheel", "ColorPicker::RGBSlider"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ClassList::instance().findByName(name));
        // The new object comes with a reference the test must give up. How depends on whether the
        // control made itself a view, which the branch below sorts out.
        Object* made = ClassList::instance().createObject(name);
        ASSERT_TRUE(made);
        auto* control = unknown_cast<UserControl>(made->asUnknown());
        ASSERT_TRUE(control);
        // The name an object reports must be the one it was looked up by, scope included.
        EXPECT_STREQ(made->getTypeInfo().getClassName(), name);
        // The view, when one was made, holds the control's first reference.
        if (IView* view = control->getView())
            views.push_back(adoptRef(view));
        else
            made->release();
    }
}

// ---- drawing ---------------------------------------------------------------------------------------------

TEST_F(WheelTest, TheRingShowsEveryHueClockwiseFromTheRight) {
    ColorPicker::HSLColorWheel* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    setHSL(200, 0.5, 0.5); // keeps the hue marker away from the pixels read
    ObjectRef<IBitmap> shown = show(views.back().get(), Rect(0, 0, 200, 200));
    ASSERT_TRUE(shown);
    struct Pixel {
        Point at;
        Color near;
    };
    // The visible ring runs from radius 80 to 100; its middle is at 90.
    const Pixel pixels[] = {{Point(190, 100), Color(255, 0, 0)},
                            {Point(100, 190), Color(128, 255, 0)},
                            {Point(10, 100), Color(0, 255, 255)},
                            {Point(100, 10), Color(127, 0, 255)}};
    // The bitmap may have more pixels than the view has points, so positions are scaled before
    // reading.
    const float scale = shown->getScale();
    for (const Pixel& p : pixels) {
        const Color c = shown->getPixel(static_cast<std::int32_t>(p.at.x * scale),
                                        static_cast<std::int32_t>(p.at.y * scale));
        SCOPED_TRACE(testing::Message() << p.at.x << "," << p.at.y << ": " << int(c.red) << " "
                                        << int(c.green) << " " << int(c.blue));
        // Between two neighbouring main hues a channel runs through 255 in 60 degrees, or 4.25 a
        // degree, so 12 allows an error of just under three degrees.
        EXPECT_NEAR(c.red, p.near.red, 12);
        EXPECT_NEAR(c.green, p.near.green, 12);
        EXPECT_NEAR(c.blue, p.near.blue, 12);
    }
    window->removeChild(views.back().get());
}

TEST_F(WheelTest, TheTriangleIsRenderedAgainOnlyWhenTheHueChanges) {
    ColorPicker::HSLColorWheel* w = wheel(Rect(0, 0, 200, 200));
    ASSERT_TRUE(w);
    show(views.back().get(), Rect(0, 0, 200, 200));
    // Counts are taken after the first drawing and compared as differences, so it does not matter
    // how often that drawing rendered.
    const std::int32_t rings = w->getRingRenders();
    const std::int32_t triangles = w->getTriangleRenders();
    EXPECT_GE(triangles, 1);
    struct Step {
        const char* what;
        const char* field;
        double value;
        std::int32_t renders; // more than before
    };
    // The order matters: the fourth step repeats the third one's hue and must cost nothing, and
    // the fifth shows that a single degree is enough for a new triangle. Together they add two
    // renders.
    const Step steps[] = {{"saturation", "saturation", 0.3, 0},
                          {"lightness", "luminance", 0.7, 0},
                          {"hue", "hue", 120, 1},
                          {"the same hue", "hue", 120, 0},
                          {"another hue", "hue", 121, 1}};
    std::int32_t expected = triangles;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        field(step.field).setValue(Variant(step.value), false);
        // Forces a redraw at every step. Without it a count that stays the same could simply mean
        // that nothing was drawn.
        window->invalidate(Rect(0, 0, 200, 200));
        gui.runPass();
        expected += step.renders;
        EXPECT_EQ(w->getTriangleRenders(), expected);
    }
    // The ring shows all hues at once, so none of the steps, hue changes included, may render it
    // again.
    EXPECT_EQ(w->getRingRenders(), rings);
    window->removeChild(views.back().get());
}

// ---- RGB sliders ------------------------------------------------------------------------------------------

class SliderTest : public WheelTest {
protected:
    // Like wheel(), but without calling onAttached: tests that look at the hosted slider outside a
    // window must do so themselves.
    ColorPicker::RGBSlider* slider(const char* name, Rect size, IVisualStyle* style = nullptr) {
        views.push_back(adoptRef(picker->makeView(name, Variant(), size)));
        IView* view = views.back().get();
        if (!view) return nullptr;
        if (style) setStyle(*view, style);
        return controllerOf<ColorPicker::RGBSlider>(view);
    }
};

TEST_F(SliderTest, EachBarRunsItsChannelAcrossTheOtherTwo) {
    field("red").setValue(Variant(40), false);
    field("green").setValue(Variant(128), false);
    field("blue").setValue(Variant(0), false);
    struct Case {
        const char* name;
        std::int32_t tag;
        Color start, end;
    };
    // A bar runs from 0 to 255 in its own channel and takes the other two from the parameters.
    // With (40, 128, 0) set, the green bar goes from (40, 0, 0) to (40, 255, 0), and its own 128
    // appears in neither end.
    const Case cases[] = {{"RGBSliderRed", ColorPicker::kRed, Color(0, 128, 0), Color(255, 128, 0)},
                          {"RGBSliderGreen", ColorPicker::kGreen, Color(40, 0, 0), Color(40, 255, 0)},
                          {"RGBSliderBlue", ColorPicker::kBlue, Color(40, 128, 0), Color(40, 128, 255)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = slider(c.name, Rect(0, 0, 400, 25));
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getChannelTag(), c.tag);
        EXPECT_EQ(s->getStartColor(), c.start);
        EXPECT_EQ(s->getEndColor(), c.end);
    }
}

TEST_F(SliderTest, TheHostedSliderIsBoundToTheChannel) {
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("slider"));
    // The fractions tell cutting off from rounding: 6.7 must become 6, where rounding would give
    // 7.
    style->setMetric("margin", 6.7f);
    style->setMetric("backradius", 6.2f);
    auto* s = slider("RGBSliderGreen", Rect(0, 0, 400, 25), style.get());
    ASSERT_TRUE(s);
    s->onAttached(nullptr);
    EXPECT_TRUE(s->isReady());
    EXPECT_EQ(s->getMargin(), 6);
    EXPECT_EQ(s->getBackRadius(), 6);
    IView* hosted = s->getSliderView();
    ASSERT_TRUE(hosted);
    EXPECT_EQ(hosted->getParent(), views.back().get());
    // The hosted slider fills the whole view; margin and radius shape just the painted bar.
    EXPECT_EQ(hosted->getSize(), Rect(0, 0, 400, 25));
    IParameterControl* control = getParameterControl(hosted);
    ASSERT_TRUE(control);
    // Compares addresses: the slider must work on the picker's own parameter, not on a copy with
    // equal values.
    EXPECT_EQ(control->getParameter(), &field("green"));
    EXPECT_TRUE(controllerOf<Slider>(hosted));
    Variant sizing;
    ASSERT_TRUE(hosted->getProperty(sizing, kViewSizing));
    EXPECT_EQ(sizing.asInt(), 15);
    Variant hostedStyle;
    ASSERT_TRUE(hosted->getProperty(hostedStyle, kViewVisualStyle));
    // Compares object identity, since the two pointers may be different interfaces of the same
    // style.
    EXPECT_TRUE(isSameObject(hostedStyle.asUnknown(), style.get()));
    Variant packed;
    ASSERT_TRUE(hosted->getProperty(packed, kViewStyle));
    // The property packs more than one part into 64 bits; only the lower 32 are compared here.
    EXPECT_EQ(packed.asInt64() & 0xFFFFFFFF, 8);
}

TEST_F(SliderTest, TheBarIsTheRoundedRectangleInsideTheMargin) {
    field("green").setValue(Variant(128), false);
    field("blue").setValue(Variant(0), false);
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("slider"));
    style->setMetric("margin", 6);
    style->setMetric("backradius", 6);
    // Made transparent so that the hosted slider does not cover the bar whose pixels are read.
    for (const char* key : {"backcolor", "hilitecolor", "forecolor"})
        style->setColor(key, Color(0, 0, 0, 0));
    auto* s = slider("RGBSliderRed", Rect(0, 0, 400, 25), style.get());
    ASSERT_TRUE(s);
    ObjectRef<IBitmap> shown = show(views.back().get(), Rect(0, 0, 400, 25));
    ASSERT_TRUE(shown);
    const float scale = shown->getScale();
    auto pixel = [&](std::int32_t x, std::int32_t y) {
        return shown->getPixel(static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale));
    };
    // The margin of 6 leaves the bar from (6, 6) to (394, 19). A point near the view's corner
    // serves as the background that the four points around the bar must match.
    const Color outside = pixel(1, 1);
    EXPECT_EQ(pixel(3, 12), outside);   // left of the bar
    EXPECT_EQ(pixel(200, 3), outside);  // above it
    EXPECT_EQ(pixel(200, 21), outside); // below it
    EXPECT_EQ(pixel(397, 12), outside); // right of it
    // Row 12 runs through the middle of the bar, clear of the rounded corners. Red grows over 388
    // points: at x = 8 it is about 1, at 200 about 128, and at 391 about 253.
    const Color start = pixel(8, 12), middle = pixel(200, 12), end = pixel(391, 12);
    EXPECT_LT(start.red, 16);
    EXPECT_NEAR(middle.red, 128, 8);
    EXPECT_GT(end.red, 240);
    for (Color c : {start, middle, end}) {
        EXPECT_NEAR(c.green, 128, 2);
        EXPECT_EQ(c.blue, 0);
    }
    window->removeChild(views.back().get());
}

TEST_F(SliderTest, WithoutAThemeNoSliderIsMadeAndNoBarPainted) {
    // Undoes the theme set in SetUp before the slider is made.
    RootComponent::instance().setTheme(nullptr);
    auto* s = slider("RGBSliderRed", Rect(0, 0, 100, 20));
    ASSERT_TRUE(s);
    s->onAttached(nullptr);
    EXPECT_FALSE(s->isReady());
    EXPECT_EQ(s->getSliderView(), nullptr);
    ObjectRef<IBitmap> target = adoptRef(ZorvCreateBitmap(100, 20, kBitmapARGB32, 1));
    ObjectRef<IGraphicsPort> port = adoptRef(target->createPort());
    ViewEvent event;
    event.port = port.get();
    s->draw(event);
    // The draw call had a valid port, so the count shows that the control itself declined to
    // paint.
    EXPECT_EQ(s->getBarPaints(), 0);
}

TEST_F(SliderTest, ABarIsRepaintedOnlyWhenAnotherChannelChanges) {
    // A common parent puts both sliders into one window, so a single pass draws them together.
    views.push_back(makeView(Rect(0, 0, 400, 100)));
    IView* holder = views.back().get();
    auto* red = slider("RGBSliderRed", Rect(0, 0, 400, 25));
    // Fetched before the next slider() call, which moves views.back() on to the blue view.
    IView* redView = views.back().get();
    auto* blue = slider("RGBSliderBlue", Rect(0, 50, 400, 75));
    IView* blueView = views.back().get();
    ASSERT_TRUE(red && blue);
    holder->addChild(redView);
    holder->addChild(blueView);
    show(holder, Rect(0, 0, 400, 100));
    const std::int32_t redPaints = red->getBarPaints();
    const std::int32_t bluePaints = blue->getBarPaints();
    EXPECT_GE(redPaints, 1);
    field("red").setValue(Variant(200), false);
    window->invalidate(Rect(0, 0, 400, 100));
    gui.runPass();
    // The red bar already shows all values of red, so its colours stay as they are. The blue bar
    // has red in both of its ends and must be painted again.
    EXPECT_EQ(red->getBarPaints(), redPaints);
    EXPECT_EQ(blue->getBarPaints(), bluePaints + 1);
    field("green").setValue(Variant(10), false);
    window->invalidate(Rect(0, 0, 400, 100));
    gui.runPass();
    // Green is a foreign channel to both bars, so each is painted once more; for blue that is the
    // second time.
    EXPECT_EQ(red->getBarPaints(), redPaints + 1);
    EXPECT_EQ(blue->getBarPaints(), bluePaints + 2);
    window->removeChild(holder);
}

TEST_F(SliderTest, AClonedSliderKeepsItsChannelAndStyle) {
    field("red").setValue(Variant(40), false);
    field("blue").setValue(Variant(9), false);
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("slider"));
    style->setMetric("margin", 4);
    style->setMetric("backradius", 3);
    auto* s = slider("RGBSliderGreen", Rect(0, 0, 400, 25), style.get());
    ASSERT_TRUE(s);
    s->onAttached(nullptr);
    ObjectRef<Object> copied = adoptRef(s->clone());
    auto* copy = unknown_cast<ColorPicker::RGBSlider>(copied->asUnknown());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->getView(), nullptr);
    EXPECT_EQ(copy->getSliderView(), nullptr); // the hosted slider is the original view's child
    EXPECT_EQ(copy->getChannelTag(), ColorPicker::kGreen);
    EXPECT_EQ(copy->getMargin(), 4);
    EXPECT_EQ(copy->getBackRadius(), 3);
    // Ready without a view or a hosted slider, as its channel, style and parameters came along
    // with the copy.
    EXPECT_TRUE(copy->isReady());
    EXPECT_EQ(copy->getStartColor(), Color(40, 0, 9));
    field("red").setValue(Variant(200), false);
    // The copy follows a red set after cloning, while its green still runs to 255 and blue stays
    // 9.
    EXPECT_EQ(copy->getEndColor(), Color(200, 255, 9));
}

// ---- the popup pictured --------------------------------------------------------------------------------

TEST_F(WheelTest, ThePopupIsPicturedWithTheWheelAndWithTheSliders) {
    const std::filesystem::path folder(TZ_SCREENSHOT_DIR);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error is checked and not the return value, which is also false when the folder exists
    // already.
    ASSERT_FALSE(error) << error.message();
    auto color = makeRef<ColorParam>(MutableCString("color"));
    color->setColor(0xFF3399FFu, false);
    picker->setColorParam(color.get(), true);
    for (const bool wheelMode : {true, false}) {
        SCOPED_TRACE(wheelMode ? "wheel" : "sliders");
        // The mode belongs to the class and not to this picker, and must be set before the popup
        // is asked for.
        ColorPicker::setLastWheelMode(wheelMode);
        ObjectRef<IView> popup = adoptRef(static_cast<IView*>(picker->getPopupObject()));
        ASSERT_TRUE(popup);
        field("pickerMode").setValue(Variant(1), true);
        const Rect size = popup->getSize();
        // A window of its own for each round, sized to the popup, so the picture shows nothing
        // else.
        ObjectRef<IView> shownIn = makeWindow(Rect(0, 0, size.width(), size.height()));
        ASSERT_TRUE(shownIn->addChild(popup.get()));
        gui.runPass();
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(idOf(shownIn.get())));
        ASSERT_TRUE(shown);
        const std::string file =
            (folder / (wheelMode ? "ColorPickerWheel.png" : "ColorPickerSliders.png")).string();
        EXPECT_TRUE(ZorvWritePngFile(shown.get(), file.c_str()));
        // The popup leaves the window and the picker hears of the closing before either reference
        // goes, so the second round starts with a new popup.
        shownIn->removeChild(popup.get());
        picker->popupClosed(0);
    }
    // The setting would outlive this picker and reach later tests, so it is left at the sliders.
    ColorPicker::setLastWheelMode(false);
    // The colour parameter is local to this test while the picker lives on until TearDown, so it
    // is detached first.
    picker->setColorParam(nullptr, false);
}

} // namespace
} // namespace tz
