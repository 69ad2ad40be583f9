/*
 * Checks how a ScaleView turns drags, wheel turns and pointer moves into changes of its Scale or
 * into help, and how it redraws on the scale's signals. The fixture shows a scale of 100 values in
 * a view backed by a fake native view and returns the control, so tests pass events straight to
 * its handlers. Results are read from the scale, from the fake's lists of invalidated areas and
 * forwarded events, or from the help manager. Help mode, the translator and the change message
 * live outside the fixture's own objects and are reset after use.
 */
#include "framework/controls/scales/ScaleView.h"

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/services/Help.h"
#include "platform/gui/services/testing/ServiceTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace {

using test::FakeNativeView;

class ScaleViewTest : public test::ServicesTest {
protected:
    // The services fixture installs a change message without identifier; parameters' observers read it.
    void SetUp() override {
        // The base comes first, because its message would otherwise replace the one installed
        // here.
        test::ServicesTest::SetUp();
        installChangedMessage();
    }
    void TearDown() override {
        // The help manager is not owned by the fixture, so a mode left on could carry over into a
        // later test.
        ZorvGetHelpManager().setHelpMode(false);
        view = nullptr;
        test::ServicesTest::TearDown();
        installChangedMessage();
    }
    static void installChangedMessage() {
        ZorvSetChangedMessage(makeRef<Message>(MutableCString("changed")).get());
    }

    /** A view of 200 × 100 showing a scale of 100 values along the given orientation. */
    ScaleView& show(ObjectRef<Scale> shown, std::uint32_t style = 0) {
        scale = std::move(shown);
        view = UserControl::make<ScaleView>(Rect(0, 0, 200, 100), style, String(), scale.get());
        EXPECT_NE(view, nullptr);
        // The control is valid while view holds the native view. The fixture's own reference to
        // the scale lasts longer.
        return *static_cast<ScaleView*>(fake().getController());
    }
    FakeNativeView& fake() { return *static_cast<FakeNativeView*>(view.get()); }

    // Orientation 0 runs along y and 1 along x. The view size stays 20 whatever the view's
    // rectangle, so at zoom 1 there are 100 - 20 = 80 pixels to scroll.
    static ObjectRef<Scale> makeScale(std::int32_t orientation, bool reversed = false, double zoom = 1.0) {
        auto made = makeRef<Scale>(100);
        made->setOrientation(orientation);
        made->setReversed(reversed);
        made->setViewSize(20);
        made->setZoom(zoom);
        return made;
    }

    /** A drag from the press to each position in turn, then a release at the last one. */
    static void drag(ScaleView& control, Point from, const std::vector<Point>& path) {
        const MouseEvent press = MouseEvent::make(MouseEvent::kDown, from, kLeftButton);
        ObjectRef<IMouseHandler> handler = adoptRef(control.createMouseHandler(press));
        // A failure here ends only this helper, so the calling test still runs its later checks.
        ASSERT_NE(handler, nullptr);
        handler->begin(press);
        for (const Point& at : path)
            EXPECT_TRUE(handler->track(MouseEvent::make(MouseEvent::kMove, at, kLeftButton), 0));
        handler->end(MouseEvent::make(MouseEvent::kUp, path.empty() ? from : path.back(), 0), false);
    }

    // On a continuous wheel, scrolling reads delta and zooming reads continuousDelta; on a notched
    // one, delta serves both.
    static WheelEvent wheel(std::int32_t direction, float delta, std::uint32_t keys = 0,
                            bool continuous = false, float continuousDelta = 0, Point at = Point(0, 0)) {
        WheelEvent event;
        event.direction = direction;
        event.delta = delta;
        event.keys = keys;
        event.flags = continuous ? std::uint32_t{WheelEvent::kContinuous} : 0u;
        event.continuousDelta = continuousDelta;
        event.position = at;
        return event;
    }

    // Declared first, so it is destroyed after the scale and the view.
    test::FakeViewScope views;
    ObjectRef<Scale> scale;
    ObjectRef<IView> view;
};

TEST_F(ScaleViewTest, DragAcrossAHorizontalScaleZoomsAroundThePress) {
    ScaleView& control = show(makeScale(1));
    scale->setOffset(-30);
    const std::int32_t anchorValue = scale->pixelToValue(10);
    // The axis is x here, so the press picks pixel 10 as anchor and movement in y zooms. The end,
    // 300 pixels from the press, gives 1.0 - 0.1 = 0.9.
    drag(control, Point(10, 5), {Point(10, 105), Point(10, 305)});
    EXPECT_NEAR(scale->getZoom(), 0.9, 1e-7);
    EXPECT_NEAR(scale->pixelToValue(10), anchorValue, 1);
}

TEST_F(ScaleViewTest, DragAlongTheAxisChangesNothing) {
    ScaleView& control = show(makeScale(0));
    scale->setOffset(-30);
    // The axis is y here, so these 195 pixels have no part across it.
    drag(control, Point(10, 5), {Point(10, 200)});
    EXPECT_EQ(scale->getZoom(), 1.0);
    EXPECT_EQ(scale->getOffset(), -30);
}

TEST_F(ScaleViewTest, OneDragIsOneEditOfTheZoomParameter) {
    ScaleView& control = show(makeScale(0));
    IParameter* zoom = scale->getZoomParam();
    // Watch the edit through the parameter's own signals: the scale stays its controller.
    auto observer = makeRef<test::RecordingObserver>();
    addObserver(zoom, observer.get());
    // The moves go back and forth, even past the press at x 50, yet form one edit. Other messages
    // arrive in between, so the list is filtered to the two edit messages.
    drag(control, Point(50, 5), {Point(60, 5), Point(90, 5), Point(30, 5)});
    removeObserver(zoom, observer.get());
    const std::vector<std::string> edits = [&] {
        std::vector<std::string> found;
        for (const std::string& m : observer->messages)
            if (m == "beginEdit" || m == "endEdit") found.push_back(m);
        return found;
    }();
    EXPECT_EQ(edits, (std::vector<std::string>{"beginEdit", "endEdit"}));
    EXPECT_FALSE(zoom->hasFlag(IParameter::kEditing));
    EXPECT_EQ(zoom->getController(), static_cast<IParamListener*>(scale.get()));
}

TEST_F(ScaleViewTest, AZoomDragDroppedBeforeItsEndStillEndsTheEdit) {
    ScaleView& control = show(makeScale(0));
    IParameter* zoom = scale->getZoomParam();
    const MouseEvent press = MouseEvent::make(MouseEvent::kDown, Point(50, 5), kLeftButton);
    ObjectRef<IMouseHandler> handler = adoptRef(control.createMouseHandler(press));
    ASSERT_NE(handler, nullptr);
    handler->begin(press);
    EXPECT_TRUE(handler->track(MouseEvent::make(MouseEvent::kMove, Point(60, 5), kLeftButton), 0));
    EXPECT_TRUE(zoom->hasFlag(IParameter::kEditing));
    // Destroying the handler has to close the edit, or the parameter would stay flagged as being
    // edited.
    handler.reset(); // the drag is given up without its end, as when the view goes away
    EXPECT_FALSE(zoom->hasFlag(IParameter::kEditing));
    EXPECT_EQ(zoom->getController(), static_cast<IParamListener*>(scale.get()));
}

TEST_F(ScaleViewTest, WithoutAScaleThereIsNoDragButStillHelp) {
    view = UserControl::make<ScaleView>(Rect(0, 0, 50, 50), 0, String(), nullptr);
    auto& control = *static_cast<ScaleView*>(fake().getController());
    EXPECT_EQ(control.createMouseHandler(MouseEvent::make(MouseEvent::kDown, Point(1, 1), kLeftButton)),
              nullptr);
    WheelEvent event = wheel(WheelEvent::kUp, 1);
    // The wheel is answered as handled even with nothing to move.
    EXPECT_TRUE(control.onMouseWheel(event));
    auto information = make<IHelpInformation>(kHelpInformationClass);
    EXPECT_TRUE(control.getHelp(*information, false));
    EXPECT_EQ(information->countEntries(), 2);
}

struct WheelCase {
    const char* what;
    bool reversed;
    double zoom;
    std::int32_t direction;
    float delta;
    bool continuous;
    std::int32_t startOffset;
    std::int32_t expectedOffset;
};

class ScaleViewWheelScrollTest : public ScaleViewTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(ScaleViewWheelScrollTest, ScrollsByOneValueOrTheDelta) {
    const WheelCase& c = GetParam();
    ScaleView& control = show(makeScale(0, c.reversed, c.zoom));
    scale->setOffset(c.startOffset);
    // At zoom 4 the content is 25 pixels and leaves 5 to scroll, so a larger start offset would be
    // cut.
    ASSERT_EQ(scale->getOffset(), c.startOffset);
    WheelEvent event = wheel(c.direction, c.delta, 0, c.continuous);
    EXPECT_TRUE(control.onMouseWheel(event));
    EXPECT_EQ(scale->getOffset(), c.expectedOffset);
    EXPECT_EQ(scale->getZoom(), c.zoom);
}

// A notch moves by one value, 1 / 0.25 = 4 pixels, but by at least one pixel, as for 1 / 4. Up
// brings the offset towards 0 and down takes it away, reversed or not. A continuous delta is cut
// to whole pixels, -7.9 to -7, and already carries its sign: flipping it for the direction would
// give -33, not -47.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleViewWheelScrollTest,
    ::testing::Values(
        WheelCase{"notch at quarter zoom is four pixels", false, 0.25, WheelEvent::kUp, 1, false, -40, -36},
        WheelCase{"notch at zoom four is one pixel", false, 4.0, WheelEvent::kUp, 1, false, -3, -2},
        WheelCase{"notch down flips", false, 0.25, WheelEvent::kDown, 1, false, -40, -44},
        WheelCase{"notch right flips", false, 0.25, WheelEvent::kRight, 1, false, -40, -44},
        WheelCase{"notch left keeps", false, 0.25, WheelEvent::kLeft, 1, false, -40, -36},
        WheelCase{"reversed notch up", true, 0.25, WheelEvent::kUp, 1, false, 40, 36},
        WheelCase{"reversed notch down", true, 0.25, WheelEvent::kDown, 1, false, 40, 44},
        WheelCase{"continuous takes the delta", false, 1.0, WheelEvent::kDown, -7.9f, true, -40, -47},
        WheelCase{"scroll is clamped", false, 1.0, WheelEvent::kUp, 1, false, 0, 0}),
    test::CaseName());

struct ZoomWheelCase {
    const char* what;
    std::uint32_t keys;
    float delta;
    bool continuous;
    float continuousDelta;
    double expectedZoom;
};

class ScaleViewZoomWheelTest : public ScaleViewTest, public ::testing::WithParamInterface<ZoomWheelCase> {};

TEST_P(ScaleViewZoomWheelTest, ZoomsOnlyWithTheZoomKeyAlone) {
    const ZoomWheelCase& c = GetParam();
    ScaleView& control = show(makeScale(1, false, 1.0));
    WheelEvent event = wheel(WheelEvent::kUp, c.delta, c.keys, c.continuous, c.continuousDelta, Point(10, 3));
    EXPECT_TRUE(control.onMouseWheel(event));
    EXPECT_NEAR(scale->getZoom(), c.expectedZoom, 1e-9);
}

// A notch counts as five steps of 0.1, so 1 gives 0.5 and -1 gives 1.5. A continuous wheel takes
// 0.01 for each unit of continuousDelta, 1 - 2 * 0.01 = 0.98, and the 9 in delta has no effect.
// Buttons in the mask are ignored, but shift turns the event into scrolling.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleViewZoomWheelTest,
    ::testing::Values(ZoomWheelCase{"notch halves", kZoomKey, 1, false, 0, 0.5},
                      ZoomWheelCase{"notch back multiplies", kZoomKey, -1, false, 0, 1.5},
                      ZoomWheelCase{"zero delta keeps", kZoomKey, 0, false, 0, 1.0},
                      ZoomWheelCase{"continuous second delta", kZoomKey, 9, true, 2, 0.98},
                      ZoomWheelCase{"buttons do not matter", kZoomKey | kLeftButton, 1, false, 0, 0.5},
                      ZoomWheelCase{"with shift it scrolls", kZoomKey | kShiftKey, 1, false, 0, 1.0}),
    test::CaseName());

TEST_F(ScaleViewTest, TheViewsOwnWheelHandlingComesFirst) {
    ScaleView& control = show(makeScale(0, false, 0.25));
    scale->setOffset(-40);
    // The fake now reports the event as handled, and the control must stop there; scrolling as
    // well would move the offset to -36.
    fake().defaultAnswer = true;
    WheelEvent event = wheel(WheelEvent::kUp, 1);
    EXPECT_TRUE(control.onMouseWheel(event));
    EXPECT_EQ(scale->getOffset(), -40);
}

TEST_F(ScaleViewTest, HelpEntriesInOrder) {
    ScaleView& control = show(makeScale(0));
    for (const bool detailed : {true, false}) {
        auto information = make<IHelpInformation>(kHelpInformationClass);
        EXPECT_TRUE(control.getHelp(*information, detailed));
        std::vector<std::pair<std::int32_t, std::string>> entries;
        for (std::int32_t i = 0; i < information->countEntries(); ++i)
            entries.emplace_back(information->getCode(i), information->getText(i));
        std::vector<std::pair<std::int32_t, std::string>> expected{{0x100000, "Move"}, {0x100010, "Zoom"}};
        // The detailed form puts a summary in front and leaves the other two entries as they are.
        if (detailed) expected.insert(expected.begin(), {0x20008, "Move, Zoom"});
        EXPECT_EQ(entries, expected);
    }
}

/** A string table with German texts for some entries of "Scale"; records each question. */
class GermanScaleTable : public ITranslator {
public:
    virtual ~GermanScaleTable() = default;
    std::int32_t translate(String& out, const char* table, const char* text) override {
        // Recorded before the table is checked, so questions that get no translation are listed
        // too.
        asked.push_back(std::string(table ? table : "") + "|" + text);
        if (std::string(table ? table : "") != "Scale") return kNoTranslation;
        const std::string source = text;
        if (source == "Move")
            out = String("Verschieben");
        else if (source == "Move, Zoom")
            out = String("Verschieben, Zoomen");
        else
            return kNoTranslation;
        return kTranslated;
    }
    std::vector<std::string> asked;
};

TEST_F(ScaleViewTest, HelpTextsComeFromTheScaleStringTable) {
    ScaleView& control = show(makeScale(0));
    GermanScaleTable table;
    // The table is a local object, so the translator is removed before it goes out of scope. An
    // assertion that returned in between would leave a dangling pointer.
    setTranslator(&table);
    auto information = make<IHelpInformation>(kHelpInformationClass);
    EXPECT_TRUE(control.getHelp(*information, true));
    setTranslator(nullptr);
    std::vector<std::string> texts;
    for (std::int32_t i = 0; i < information->countEntries(); ++i)
        texts.emplace_back(information->getText(i));
    EXPECT_EQ(texts, (std::vector<std::string>{"Verschieben, Zoomen", "Verschieben", "Zoom"}))
        << "a text the table lacks reads as written";
    EXPECT_EQ(table.asked, (std::vector<std::string>{"Scale|Move, Zoom", "Scale|Move", "Scale|Zoom"}));
}

TEST_F(ScaleViewTest, PointerMovesShowHelpOnlyInHelpMode) {
    ScaleView& control = show(makeScale(0));
    IHelpManager& help = ZorvGetHelpManager();
    MouseEvent enter = MouseEvent::make(MouseEvent::kEnter, Point(3, 3), 0);
    EXPECT_TRUE(control.onMouseEnter(enter));
    EXPECT_EQ(help.getShownInformation(), nullptr);

    help.setHelpMode(true);
    MouseEvent move = MouseEvent::make(MouseEvent::kMove, Point(4, 3), 0);
    EXPECT_TRUE(control.onMouseMove(move));
    IHelpInformation* shown = help.getShownInformation();
    ASSERT_NE(shown, nullptr);
    // Three entries mean the detailed form, with its summary first.
    EXPECT_EQ(shown->countEntries(), 3);
    EXPECT_EQ(shown->getCode(0), 0x20008);

    MouseEvent leave = MouseEvent::make(MouseEvent::kLeave, Point(4, 3), 0);
    // Leaving clears the shown help although help mode is still on.
    EXPECT_TRUE(control.onMouseLeave(leave));
    EXPECT_EQ(help.getShownInformation(), nullptr);
}

TEST_F(ScaleViewTest, ScaleChangesRedrawTheWholeView) {
    show(makeScale(0));
    // Creating the view may already have invalidated areas; only those added by the scale's change
    // count.
    fake().invalidated.clear();
    scale->setOffset(-10);
    EXPECT_EQ(fake().invalidated, (std::vector<Rect>{Rect(0, 0, 200, 100)}));
    scale->setOffset(-10);
    EXPECT_EQ(fake().invalidated.size(), 1u) << "no change, no signal";
}

TEST_F(ScaleViewTest, DirectUpdateStyleRedrawsInsteadOfInvalidating) {
    show(makeScale(0), kViewStyleDirectUpdate);
    fake().invalidated.clear();
    scale->setOffset(-10);
    // With this style the repaint does not pass through the list of invalidated areas.
    EXPECT_TRUE(fake().invalidated.empty());
}

TEST_F(ScaleViewTest, DrawEventIsNotPassedToTheNativeView) {
    ScaleView& control = show(makeScale(0));
    fake().forwarded.clear();
    ViewEvent draw(ViewEvent::kDraw);
    control.draw(draw);
    EXPECT_TRUE(fake().forwarded.empty());
}

TEST_F(ScaleViewTest, ViewStopsObservingItsScaleWhenItGoes) {
    show(makeScale(0));
    // Must come while view is set, because fake() goes through it. The fixture keeps the scale
    // alive, so an observer left registered would be called by setOffset.
    fake().dropController();
    view = nullptr;
    scale->setOffset(-10); // reaches no destroyed view
    EXPECT_EQ(scale->getOffset(), -10);
}

} // namespace
} // namespace tz
