#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace tz::test {
namespace {

constexpr Color kRed{255, 0, 0};
constexpr Color kBlue{0, 0, 255};
constexpr Color kGreen{0, 255, 0};
constexpr Color kYellow{255, 255, 0};
constexpr Color kSlate{32, 34, 38};
constexpr Color kPanel{44, 47, 53};

std::string nameOf(Color color) {
    if (color == kRed) return "red";
    if (color == kBlue) return "blue";
    if (color == kGreen) return "green";
    if (color == kYellow) return "yellow";
    if (color == kSlate) return "slate";
    if (color == kPanel) return "panel";
    if (color == kColorBlack) return "black";
    if (color.alpha == 0) return "none";
    return "other";
}

// A window 100 x 100 holding p at (10, 10) 80 x 80 (red); p holds c at (20, 20) 20 x 20 (blue) and d
// at (30, 30) 30 x 30 (green), added after c, so d lies over c where they meet.
class DrawPassTest : public GUITest {
protected:
    void build(float scale) {
        window = makeWindow(Rect(0, 0, 100, 100), scale);
        id = idOf(window);
        p = makeView(Rect(10, 10, 90, 90));
        c = makeView(Rect(20, 20, 40, 40));
        d = makeView(Rect(30, 30, 60, 60));
        window->addChild(p);
        p->addChild(c);
        p->addChild(d);
        cp = control(p, "p");
        cc = control(c, "c");
        cd = control(d, "d");
        cp->fill = kRed;
        cc->fill = kBlue;
        cd->fill = kGreen;
    }

    /** The presented colour at a window point (points), read at its first pixel. */
    std::string at(std::int32_t x, std::int32_t y) {
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
        if (!shown) return "no window";
        const float scale = shown->getScale();
        return nameOf(
            shown->getPixel(static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)));
    }

    void forgetDrawing() {
        for (auto* controller : {cp.get(), cc.get(), cd.get()})
            controller->drawn.clear();
        backend->takePresentedArea(id);
    }

    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> p, c, d;
    ObjectRef<RecordingViewController> cp, cc, cd;
};

struct Probe {
    const char* what;
    Point at; // window points
    const char* colour;
};

const Probe kFirstFrame[] = {
    {"the window's own area", {5, 5}, "black"},   {"the parent", {15, 15}, "red"},
    {"the first child", {35, 35}, "blue"},        {"the later child over the first", {45, 45}, "green"},
    {"the later child alone", {65, 65}, "green"}, {"the parent beyond its children", {75, 75}, "red"},
    {"the parent's last row", {89, 89}, "red"},   {"just outside the parent", {90, 90}, "black"},
};

TEST_F(DrawPassTest, ChildrenDrawOverTheirParentsAtScaleOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        build(scale);
        gui.runPass();
        for (const Probe& probe : kFirstFrame) {
            SCOPED_TRACE(probe.what);
            EXPECT_EQ(at(probe.at.x, probe.at.y), probe.colour);
        }
        EXPECT_EQ(backend->takePresentedArea(id), Rect(0, 0, 100, 100));
        gui.closeWindow(window);
    }
}

TEST_F(DrawPassTest, OnlyInvalidAreasAreDrawn) {
    build(1);
    gui.runPass();
    forgetDrawing();
    for (auto* controller : {cp.get(), cc.get(), cd.get()})
        controller->fill = kYellow;

    c->invalidate(Rect(0, 0, 5, 5)); // window 30..35
    gui.runPass();
    EXPECT_EQ(cp->drawn, (std::vector<Rect>{Rect(20, 20, 25, 25)}));
    EXPECT_EQ(cc->drawn, (std::vector<Rect>{Rect(0, 0, 5, 5)}));
    EXPECT_TRUE(cd->drawn.empty()) << "d does not meet the area";
    EXPECT_EQ(at(32, 32), "yellow");
    EXPECT_EQ(at(36, 36), "blue") << "outside the area the old pixels stay";
    EXPECT_EQ(at(15, 15), "red");
    EXPECT_EQ(backend->takePresentedArea(id), Rect(30, 30, 35, 35));

    forgetDrawing();
    gui.runPass();
    EXPECT_TRUE(cp->drawn.empty()) << "nothing invalid, nothing drawn";
    EXPECT_EQ(backend->takePresentedArea(id), Rect());

    d->invalidate(Rect(-10, -10, 100, 2)); // clipped to d: its top two rows
    p->invalidate(Rect(0, 0, 2, 2));
    gui.runPass();
    EXPECT_EQ(cd->drawn, (std::vector<Rect>{Rect(0, 0, 30, 2)}));
    EXPECT_EQ(cp->drawn, (std::vector<Rect>{Rect(30, 30, 60, 32), Rect(0, 0, 2, 2)}));
    EXPECT_EQ(at(45, 40), "yellow");
    EXPECT_EQ(at(45, 42), "green");
}

TEST_F(DrawPassTest, ViewsDrawOnlyInsideThemselves) {
    build(1);
    cc->paintArea = Rect(-1000, -1000, 1000, 1000);
    cc->fill = kYellow;
    gui.runPass();
    EXPECT_EQ(at(31, 31), "yellow");
    EXPECT_EQ(at(29, 35), "red") << "left of c";
    EXPECT_EQ(at(35, 50), "red") << "below c";
    EXPECT_EQ(at(45, 45), "green") << "d still lies over c";
}

TEST_F(DrawPassTest, HiddenViewsAreNotDrawnAndRedrawDrawsAtOnce) {
    build(1);
    d->setVisible(false);
    gui.runPass();
    EXPECT_EQ(at(45, 45), "blue");
    EXPECT_TRUE(cd->drawn.empty());

    const std::int32_t presents = backend->countPresents(id);
    cc->fill = kYellow;
    c->redraw(Rect(0, 0, 20, 20));
    EXPECT_EQ(backend->countPresents(id), presents + 1);
    EXPECT_EQ(at(35, 35), "yellow");
}

TEST_F(DrawPassTest, RemovingAViewRedrawsWhereItWas) {
    build(1);
    gui.runPass();
    forgetDrawing();
    p->removeChild(d);
    gui.runPass();
    EXPECT_EQ(at(45, 45), "blue");
    EXPECT_EQ(at(65, 65), "red");
    EXPECT_EQ(backend->takePresentedArea(id), Rect(40, 40, 70, 70));
}

TEST_F(DrawPassTest, MovingAViewRedrawsWhereItWasAndWhereItGoes) {
    build(1);
    gui.runPass();
    forgetDrawing();
    d->setSize(Rect(60, 60, 75, 75), 0); // window 70..85, quietly
    gui.runPass();
    EXPECT_EQ(at(45, 45), "blue") << "the old place shows what lies under it";
    EXPECT_EQ(at(65, 65), "red");
    EXPECT_EQ(at(80, 80), "green");
    EXPECT_EQ(backend->takePresentedArea(id), Rect(40, 40, 85, 85));
}

// A redrawn area starts from the window's back: what no view paints any more is gone, and translucent
// paint does not build up over itself.
TEST_F(DrawPassTest, RedrawnAreasStartClearAtScaleOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        build(scale);
        cp->fill = Color(255, 0, 0, 128); // over the window's own nothing
        gui.runPass();
        ObjectRef<IBitmap> first = adoptRef(backend->renderWindow(id));
        const auto pixel = [&](IBitmap& bitmap, std::int32_t x, std::int32_t y) {
            return bitmap.getPixel(static_cast<std::int32_t>(x * scale),
                                   static_cast<std::int32_t>(y * scale));
        };
        for (int again = 0; again < 3; ++again) {
            p->invalidate(Rect(0, 0, 10, 10));
            gui.runPass();
        }
        ObjectRef<IBitmap> later = adoptRef(backend->renderWindow(id));
        EXPECT_EQ(pixel(*later, 15, 15), pixel(*first, 15, 15)) << "p, drawn four times";

        window->removeChild(p);
        gui.runPass();
        EXPECT_EQ(at(15, 15), "black") << "where p was, only the window's back is left";
        EXPECT_EQ(at(65, 65), "black");
        EXPECT_EQ(at(45, 45), "black");
        gui.closeWindow(window);
    }
}

/** A style whose "backcolor" is back. */
ObjectRef<IVisualStyle> backStyle(Color back) {
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("back"));
    style->setColor("backcolor", back);
    return style;
}

void setStyle(IView& view, IVisualStyle* style) {
    VariantData value;
    value.type = VariantData::kObject;
    value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style));
    ASSERT_TRUE(view.setProperty(kViewVisualStyle, value));
}

// What the window shows is what its picture holds: every pixel opaque. A window is black where nothing
// paints (as the screen shows it), or its style's back; a plain view (a form) paints its style's back.
TEST_F(DrawPassTest, WindowsAndFormsPaintTheirStylesBackOpaque) {
    struct Case {
        const char* what;
        std::optional<Color> windowBack; // none: the window has no style
        std::optional<Color> formBack;   // none: the form has no style
        const char* outside;
        const char* inside;
    };
    const Case cases[] = {
        {"no style anywhere", {}, {}, "black", "black"},
        {"a styled form in a plain window", {}, kSlate, "black", "slate"},
        {"the window's back around the form's", kPanel, kSlate, "panel", "slate"},
        {"a form without a style shows the window's back", kPanel, {}, "panel", "panel"},
        {"a transparent back leaves the window black", Color(255, 0, 0, 0), kSlate, "black", "slate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window = makeWindow(Rect(0, 0, 100, 100), 2);
        id = idOf(window);
        if (c.windowBack) setStyle(*window, backStyle(*c.windowBack));
        ObjectRef<IView> form = makeView(Rect(10, 10, 60, 60));
        if (c.formBack) setStyle(*form, backStyle(*c.formBack));
        window->addChild(form);
        gui.runPass();
        EXPECT_EQ(at(5, 5), c.outside);
        EXPECT_EQ(at(30, 30), c.inside);
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
        std::int32_t seeThrough = 0;
        for (std::int32_t y = 0; y < shown->getPixelHeight(); ++y)
            for (std::int32_t x = 0; x < shown->getPixelWidth(); ++x)
                seeThrough += shown->getPixel(x, y).alpha != 255 ? 1 : 0;
        EXPECT_EQ(seeThrough, 0) << "pixels of the picture not opaque";
        gui.closeWindow(window);
    }
}

TEST_F(DrawPassTest, AViewWithAControllerDrawsItsOwnBack) {
    build(1);
    setStyle(*d, backStyle(kSlate));
    cd->fill = Color();
    gui.runPass();
    EXPECT_EQ(at(45, 45), "blue") << "d's controller paints nothing: c shows through, not d's style";
}

// On a display that refreshes every 16 ms, changes that come within one refresh (two meters, each on a
// packet of its own, each redrawn or invalidated) are drawn and presented together once it is over; a pass
// with nothing invalid presents nothing.
TEST_F(DrawPassTest, ChangesWithinOneRefreshAreOneFrame) {
    FakeClock clock;
    backend->setFrameInterval(16);
    build(1);
    gui.runPass();
    forgetDrawing();
    const std::int32_t firstFrame = backend->countPresents(id);

    struct Step {
        std::int64_t at; // ms after the first frame
        IView* changed;
        Rect area;             // of changed, apart from the other's
        std::int32_t presents; // presents of the pass, in areas
        std::int64_t wait;     // what the loop would wait after it
    };
    const Step steps[] = {
        {1, c.get(), Rect(0, 0, 5, 5), 0, 15},    // the first meter: the refresh is not over
        {9, d.get(), Rect(20, 20, 25, 25), 0, 7}, // the second, within the same refresh
        {16, nullptr, Rect(), 2, -1}, // the refresh is over: both in one frame, then nothing to wait for
        {17, nullptr, Rect(), 0, -1}, // nothing invalid, nothing presented
        {40, c.get(), Rect(0, 0, 5, 5), 1, -1}, // a change after a quiet while is drawn at once
    };
    std::int32_t presents = firstFrame;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at);
        clock.set(FakeClock::kStart + step.at);
        if (step.changed) step.changed->redraw(step.area); // the meters' way: at once, where it may
        gui.runPass();
        EXPECT_EQ(backend->countPresents(id) - presents, step.presents);
        presents = backend->countPresents(id);
        EXPECT_EQ(gui.getWaitTime(), step.wait);
    }
    EXPECT_EQ(cc->drawn, (std::vector<Rect>{Rect(0, 0, 5, 5), Rect(0, 0, 5, 5)}));
    EXPECT_EQ(cd->drawn, (std::vector<Rect>{Rect(20, 20, 25, 25)}))
        << "once, in the frame with c's first change";
}

// What a headless window shows is each presented pixel's colour, whatever the surface's format; pixels
// outside the presented area stay transparent.
struct ShownCase {
    const char* what;
    std::int32_t format;
    Rect area; // presented, of the window's 4 x 1 pixels
};

void PrintTo(const ShownCase& row, std::ostream* out) { *out << row.what; }

class HeadlessShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(HeadlessShown, IsThePresentedPixelsColours) {
    const ShownCase& row = GetParam();
    HeadlessBackend backend;
    const WindowId id = backend.createWindow(Rect(0, 0, 4, 1), 1);
    const auto surface = adoptRef(ZorvCreateBitmap(4, 1, row.format, 1));
    ASSERT_TRUE(id && surface);
    const Color painted[] = {kRed, Color(200, 100, 50, 128), Color(255, 255, 255, 1), kColorTransparent};
    for (std::int32_t x = 0; x < 4; ++x)
        surface->setPixel(x, 0, painted[x]);
    backend.present(id, *surface, row.area);
    const auto shown = adoptRef(backend.renderWindow(id));
    ASSERT_TRUE(shown);
    std::int64_t seeThrough = 0;
    for (std::int32_t x = 0; x < 4; ++x) {
        const bool presented = x >= row.area.left && x < row.area.right;
        const Color expected = presented ? surface->getPixel(x, 0) : kColorTransparent;
        EXPECT_EQ(shown->getPixel(x, 0), expected) << "pixel " << x;
        seeThrough += expected.alpha != 255 ? 1 : 0;
    }
    EXPECT_EQ(HeadlessBackend::countSeeThrough(*shown), seeThrough);
}

const ShownCase kShownCases[] = {
    {"translucent surface, whole", kBitmapARGB32, Rect(0, 0, 4, 1)},
    {"translucent surface, in part", kBitmapARGB32, Rect(1, 0, 3, 1)},
    {"opaque surface, whole", kBitmapRGB24, Rect(0, 0, 4, 1)},
    {"opaque surface, in part", kBitmapRGB24, Rect(1, 0, 3, 1)},
};

INSTANTIATE_TEST_SUITE_P(Formats, HeadlessShown, ::testing::ValuesIn(kShownCases), CaseName{});

} // namespace
} // namespace tz::test
