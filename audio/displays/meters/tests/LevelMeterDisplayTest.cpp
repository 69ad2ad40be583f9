// The level meter display on a fake native view: listener registration and its end, shared images through
// the cache, the range overlay on a cache hit, and drawing through the prepared images.
#include "audio/displays/meters/LevelMeterDisplay.h"

#include "audio/displays/curves/testing/DisplayCurvesStarted.h"
#include "audio/displays/meters/MeterImageCache.h"
#include "audio/displays/meters/tests/MeterControlTesting.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/application/gui/testing/FakeNativeView.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tz {
namespace {

using test::FakeNativeView;

// Every test here starts from a fresh two-channel model and an uncached style. Metrics and style
// objects are set on the shared style, and a display takes them up when it prepares or attaches,
// so tests set them before that step.
class LevelMeterDisplayTest : public test::MeterControlTest {
protected:
    void SetUp() override {
        registerMeterClasses();
        model = makeRef<MeterDisplayModel>();
        // Two bits, so two channels and two strips.
        model->setChannelMask(0x3);
        model->getMeterObject(0, 0);
        model->getMeterObject(0, 1);
        style = adoptRef(ZorvCreateVisualStyle("meters"));
        style->setMetric("bandgridopacity", 0); // colours without the marks' grid
        resetGraphics();
    }
};

// A second listener beside the display, used to see that the model still reaches others after the
// display has left.
struct Counter final : IMeterListener {
    int calls = 0;
    void meterModelChanged(std::int32_t) override { ++calls; }
    virtual ~Counter() = default;
};

TEST_F(LevelMeterDisplayTest, ListensWhileAttachedAndLeavesOnRemoval) {
    LevelMeterDisplay* control = nullptr;
    auto view = make(control);
    Counter after;
    control->onAttached(nullptr);
    EXPECT_TRUE(control->isListening());
    EXPECT_NE(control->getStripImage(), nullptr);
    // Added after the display has registered, so the display's departure takes an entry from in
    // front of this one; the single call counted below shows that this entry survived.
    model->addListener(&after);
    control->onRemoved(nullptr);
    EXPECT_FALSE(control->isListening());
    EXPECT_EQ(control->getStripImage(), nullptr);
    model->notifyListeners(0);
    EXPECT_EQ(after.calls, 1);
    // The counter lives on the stack while the model belongs to the fixture, so it must leave the
    // model before the test ends.
    model->removeListener(&after);
}

TEST_F(LevelMeterDisplayTest, ADisplayDestroyedWhileAttachedLeavesTheModel) {
    LevelMeterDisplay* control = nullptr;
    auto view = make(control);
    control->onAttached(nullptr);
    // From here control points to a destroyed object and must not be used. The test passes by
    // getting through both notifications.
    view = nullptr;            // the view drops the control
    model->notifyListeners(0); // reads freed memory if the display stayed registered
    model->notifyListeners(2);
    SUCCEED();
}

TEST_F(LevelMeterDisplayTest, CachedLooksShareImagesAndARangeChangeRendersAgain) {
    // Set before either display prepares, so that both of them go through the cache.
    style->setMetric("cached", 1);
    LevelMeterDisplay* first = nullptr;
    LevelMeterDisplay* second = nullptr;
    auto a = make(first);
    auto b = make(second);
    first->prepare();
    second->prepare();
    ASSERT_NE(first->getStripImage(), nullptr);
    // These compare addresses, not pixels: the second display has to hold the very images the
    // first one rendered.
    EXPECT_EQ(first->getStripImage(), second->getStripImage());
    EXPECT_EQ(first->getBackgroundImage(), second->getBackgroundImage());
    EXPECT_EQ(first->getLayout(), second->getLayout());
    model->setRange(-144, 10);
    // Only the second display prepares again. The first keeps the image of the old range, so the
    // two addresses part.
    second->prepare();
    EXPECT_NE(first->getStripImage(), second->getStripImage());
}

TEST_F(LevelMeterDisplayTest, ACacheHitStillReadsTheRangeOverlay) {
    style->setMetric("cached", 1);
    LevelMeterDisplay* first = nullptr;
    LevelMeterDisplay* second = nullptr;
    auto a = make(first);
    auto b = make(second);
    first->prepare(); // renders and fills the cache
    ObjectRef<IImage> overlay = adoptRef<IImage>(ZorvCreateBitmap(4, 4, kBitmapARGB32, 1.0f));
    // The overlay reaches the style only after the first display has filled the cache, so nothing
    // stored there can know of it. The second display has to read it from the style although its
    // images come from the cache.
    style->setObject("ebu.LRAOverlay", overlay.get());
    second->prepare(); // a hit
    // Proves that the second prepare was a hit; without this the overlay check would also pass
    // after a plain new rendering.
    EXPECT_EQ(second->getStripImage(), first->getStripImage());
    EXPECT_EQ(second->getRangeOverlay(), overlay.get());
}

TEST_F(LevelMeterDisplayTest, DrawsThroughThePreparedImages) {
    LevelMeterDisplay* control = nullptr;
    auto view = make(control, Rect(0, 0, 20, 100));
    style->setMetric("ticksize", 2);
    style->setMetric("scalesize", 4);
    style->setMetric("backgroundscale", 0); // a plain background under the unlit strip
    control->prepare();
    // Only channel 0 gets a level, high enough to light its whole strip. Channel 1 stays unlit and
    // shows the background in the same drawing.
    model->setLevel(0, 0, 6);
    auto target = adoptRef(ZorvCreateBitmap(20, 100, kBitmapARGB32, 1.0f));
    ObjectRef<IGraphicsPort> port = adoptRef(target->createPort());
    ViewEvent event;
    event.port = port.get();
    event.rect = Rect(0, 0, 20, 100);
    control->draw(event);
    // The port is let go before the bitmap is read, so the pixels are looked at only once drawing
    // has ended.
    port = nullptr;
    const Rect strip = control->getLayout().stripRect(0, 20, 100);
    // The top of a vertical strip is its loud end, and it is lit only when the level fills the
    // strip.
    const Color top = target->getPixel(strip.left, strip.top);
    EXPECT_EQ(top.red, 255);
    EXPECT_EQ(top.green, 0) << "the loud end of a full strip";
    const Rect other = control->getLayout().stripRect(1, 20, 100);
    const Color unlit = target->getPixel(other.left, other.top);
    EXPECT_EQ(unlit.red, 0) << "the background (black) where the right strip is unlit";
}

TEST_F(LevelMeterDisplayTest, AContentScaleChangeRendersAtTheNewScale) {
    LevelMeterDisplay* control = nullptr;
    auto view = make(control);
    control->prepare();
    ASSERT_NE(control->getBackgroundImage(), nullptr);
    EXPECT_EQ(control->getBackgroundImage()->getScale(), 1.0f);
    ViewEvent changed(ViewEvent::kDisplayChanged);
    // The event carries the scale in thousandths: 2000 stands for the 2.0 expected below.
    changed.value = 2000;
    // No prepare call follows, so the handler itself has to render the images again.
    control->onDisplayChanged(changed);
    ASSERT_NE(control->getBackgroundImage(), nullptr);
    EXPECT_EQ(control->getBackgroundImage()->getScale(), 2.0f);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

struct ResetReceiver : Object {
    int resets = 0;
    void notify(ISubject*, IMessage& message) override {
        // Other messages are ignored, so the count rises for reset requests alone.
        if (message.getID() == MutableCString("resetLevels")) ++resets;
    }
};

TEST_F(LevelMeterDisplayTest, ALeftPressAsksTheControllerToReset) {
    LevelMeterDisplay* control = nullptr;
    auto view = make(control);
    MouseEvent right = MouseEvent::make(MouseEvent::kDown, Point(3, 3), 0x02);
    control->onMouseDown(right); // no controller yet, and not the left button
    EXPECT_EQ(control->getControllerObject(), nullptr);
    auto receiver = makeRef<ResetReceiver>();
    // The cast goes through IObserver to settle which base the IUnknown pointer comes from; the
    // check after setController compares this exact address.
    IUnknown* controller = static_cast<IObserver*>(receiver.get());
    model->setController(controller);
    EXPECT_EQ(control->getControllerObject(), controller); // the view's controller object is the model's
    // The same right press again, now with a controller that could hear it, so a count of 0 is
    // down to the button and not to a missing receiver.
    control->onMouseDown(right);
    EXPECT_EQ(receiver->resets, 0);
    MouseEvent left = MouseEvent::make(MouseEvent::kDown, Point(3, 3), kLeftButton);
    control->onMouseDown(left);
    EXPECT_EQ(receiver->resets, 1);
    // The receiver is local to this test and the model is not, so the link is taken down while
    // both still exist.
    model->setController(nullptr);
}

TEST_F(LevelMeterDisplayTest, FitsItsWidthToTheChannels) {
    // Together with the scale size this fixes the width of one channel: of a 40 wide view, 10 go
    // to the scale and the remaining 30 are shared by 2 channels, 15 each. Six channels then need
    // 10 + 6 * 15 = 100.
    style->setMetric("channelCountFitSize", 2);
    style->setMetric("scalesize", 10);
    LevelMeterDisplay* control = nullptr;
    auto view = make(control, Rect(0, 0, 40, 200));
    VariantData sizing;
    sizing.type = VariantData::kInt;
    sizing.intValue = 64;
    // Written straight into the fake view's property table, before onAttached, so that the value
    // is there when the control attaches.
    static_cast<FakeNativeView*>(view.get())->properties[kViewSizing] = sizing;
    control->onAttached(nullptr);
    EXPECT_EQ(view->getSize().width(), 40) << "two channels keep the first width";
    // The display is attached and listening, so changing the mask is enough to resize the view;
    // the test makes no other call.
    model->setChannelMask(0x3F); // six channels: (40 - 10) / 2 = 15 each
    EXPECT_EQ(view->getSize().width(), 100);
    control->onRemoved(nullptr);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

// Stands in for the GUI's tooltip: it keeps the last text and counts shows and refreshes, while
// placing and hiding do nothing.
struct FakeTooltip final : Counted<ITooltip> {
    std::string text;
    int shows = 0, refreshes = 0;
    bool isAvailable() const override { return true; }
    void construct(IView*, IUnknown*) override {}
    // A null text is kept as an empty one, so getText always has a string to return.
    void setText(const char* t) override { text = t ? t : ""; }
    const char* getText() const override { return text.c_str(); }
    void setPosition(const Point&) override {}
    void show() override { ++shows; }
    void hide() override {}
    // Since hide does nothing, this stays true after the first show. Tests ask the display's
    // isHovering to learn whether the readout has closed.
    bool isShown() const override { return shows > 0; }
    void refresh() override { ++refreshes; }
};

TEST_F(LevelMeterDisplayTest, TooltipsShowTheReadoutAndFollowTheHover) {
    model->setFlags(MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold);
    model->getMeterObject(1, 0);
    model->getMeterObject(1, 1);
    // Row 1 holds the peak holds. Only the left channel gets one, so the readout uses the text
    // with a single number, "Peak Hold: -6.0 dB", and not the one for left and right.
    model->setLevel(1, 0, -6);
    LevelMeterDisplay* control = nullptr;
    auto view = make(control, Rect(0, 0, 20, 100));
    control->prepare();
    auto tooltip = makeRef<FakeTooltip>();
    TooltipEvent show(TooltipEvent::kShow);
    show.tooltip = tooltip.get();
    show.position = Point(2, 50);
    EXPECT_TRUE(control->onTooltip(show));
    EXPECT_TRUE(control->isHovering());
    EXPECT_EQ(tooltip->shows, 1);
    const std::int32_t len = control->getLayout().stripLength(100);
    ASSERT_GT(len, 0);
    // The number before " dB" depends on the layout's padding and length, so only the part after
    // it is compared.
    EXPECT_NE(tooltip->text.find(" dB | Peak Hold: -6.0 dB"), std::string::npos) << tooltip->text;
    TooltipEvent hide(TooltipEvent::kHide);
    hide.tooltip = tooltip.get();
    control->onTooltip(hide);
    EXPECT_FALSE(control->isHovering());
    // Hovering is already false after the hide, so this checks that an update above the strips
    // does not turn it on again. At y = -50 the share of the strip length comes out above 1, which
    // meterReadout reports as not hovering.
    TooltipEvent outside(TooltipEvent::kUpdate);
    outside.tooltip = tooltip.get();
    outside.position = Point(2, -50);
    control->onTooltip(outside);
    EXPECT_FALSE(control->isHovering()) << "above the strips";
}

TEST_F(LevelMeterDisplayTest, AnOpenReadoutFollowsNewHoldValues) {
    // Each row differs from the first in one condition, the flags or the closing event, so a
    // failing row points at the condition that was not respected.
    struct Case {
        const char* name;
        std::int32_t flags;
        // The type of the tooltip event sent before the level changes.
        std::int32_t closing; // -1: the readout stays open
        // Whether the new hold value must reach the tooltip's text.
        bool refreshed;
    };
    const std::int32_t holds = MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold;
    const Case cases[] = {
        {"open with holds shown", holds, -1, true},
        {"open without holds shown", MeterDisplayModel::kShowLevel, -1, false},
        {"closed by a hide request", holds, TooltipEvent::kHide, false},
    };
    model->getMeterObject(1, 0);
    model->getMeterObject(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setFlags(c.flags);
        // Every round starts from -6 again, since the one before ended at -3. Flushing here,
        // before the display attaches, leaves no change waiting that could be taken for the one
        // under test.
        model->setLevel(1, 0, -6);
        model->flushChanges();
        LevelMeterDisplay* control = nullptr;
        auto view = make(control, Rect(0, 0, 20, 100));
        control->onAttached(nullptr);
        auto tooltip = makeRef<FakeTooltip>();
        TooltipEvent show(TooltipEvent::kShow);
        show.tooltip = tooltip.get();
        show.position = Point(2, 50);
        control->onTooltip(show);
        // Text and refresh count are taken after the show, because opening the readout may itself
        // have refreshed the tooltip.
        const std::string before = tooltip->text;
        const int refreshes = tooltip->refreshes;
        if (c.closing >= 0) {
            TooltipEvent close(c.closing);
            close.tooltip = tooltip.get();
            control->onTooltip(close);
        }
        model->setLevel(1, 0, -3);
        // The new level is announced by the flush, so the tooltip is checked only after it.
        model->flushChanges();
        // Asks for at least one more refresh, not exactly one, so the number of refreshes per
        // change is left open.
        EXPECT_EQ(tooltip->refreshes > refreshes, c.refreshed);
        if (c.refreshed)
            EXPECT_NE(tooltip->text.find("Peak Hold: -3.0 dB"), std::string::npos) << tooltip->text;
        else
            EXPECT_EQ(tooltip->text, before);
        // Takes this round's display off the model, so that it does not react to the level changes
        // of the next round.
        control->onRemoved(nullptr);
    }
}

} // namespace
} // namespace tz

namespace tz {
namespace {

TEST_F(LevelMeterDisplayTest, TheBackgroundCarriesThePrintedScale) {
    style->setMetric("scalesize", 20);
    LevelMeterDisplay* printed = nullptr;
    auto a = make(printed, Rect(0, 0, 60, 200));
    printed->prepare();
    // Holds a reference of its own, because the second prepare replaces the display's background
    // while the first image is still needed for the comparison.
    ObjectRef<IImage> withScale(printed->getBackgroundImage());
    // The one setting that differs between the two renderings, so any differing pixel comes from
    // the printed scale.
    style->setMetric("backgroundscale", 0);
    printed->prepare();
    auto* with = static_cast<IBitmap*>(withScale.get());
    auto* without = static_cast<IBitmap*>(printed->getBackgroundImage());
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    int differing = 0;
    for (std::int32_t y = 0; y < 200; ++y)
        for (std::int32_t x = 0; x < 60; ++x)
            differing += with->getPixel(x, y) != without->getPixel(x, y);
    // Where the marks fall is left open; one changed pixel is enough.
    EXPECT_GT(differing, 0);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

TEST_F(LevelMeterDisplayTest, ABackImageShowsThroughTheLitBands) {
    // A blue back image of the control's size; the quiet end of the lit band is green.
    ObjectRef<IBitmap> back = adoptRef(ZorvCreateBitmap(20, 100, kBitmapRGB24, 1.0f));
    {
        // The inner scope ends the port before the style is given the image.
        ObjectRef<IGraphicsPort> port = adoptRef(back->createPort());
        port->fillRect(RectF(0, 0, 20, 100), Brush(Color(0, 0, 255, 255)));
    }
    LevelMeterDisplay* control = nullptr;
    auto view = make(control, Rect(0, 0, 20, 100));
    control->prepare();
    auto* opaque = static_cast<IBitmap*>(control->getStripImage());
    ASSERT_NE(opaque, nullptr);
    // The colour is copied out now, since the next prepare may replace the image that opaque
    // points to. Row 99 is the lowest of a control 100 high, the quiet end of the strip.
    const Color plain = opaque->getPixel(0, 99);
    style->setObject("backimage", back.get());
    // The display has to prepare again to take up the back image set just above.
    control->prepare();
    auto* blended = static_cast<IBitmap*>(control->getStripImage());
    ASSERT_NE(blended, nullptr);
    const Color over = blended->getPixel(0, 99);
    EXPECT_EQ(plain.blue, 0) << "without a back image the band is opaque";
    // Half of the back image's 255 is about 127, so 100 leaves room for rounding and for a
    // slightly different mix. The green must fall in turn, as the band gives up part of its own
    // colour.
    EXPECT_GT(over.blue, 100) << "half of the back image's blue";
    EXPECT_LT(over.green, plain.green);
}

} // namespace
} // namespace tz

namespace tz {
namespace {

/** A display whose own handling takes every press: a mouse handler begins. */
class GrabbingDisplay : public LevelMeterDisplay {
public:
    using LevelMeterDisplay::LevelMeterDisplay;
    // A handler is returned for every press, whatever the button, so the press counts as taken by
    // the display and no reset may be asked for.
    IMouseHandler* createMouseHandler(const MouseEvent&) override {
        return new UserControl::MouseHandler(this);
    }
};

/** Presses reach a display in a window through the GUI: a child view under the press has it first. The
    signal handler is left as it is: the meter image caches stay registered on it. */
class LevelMeterPressTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what an earlier test left in the GUI; the backend has to be in place before
        // startup.
        ZorvResetGUI();
        gui.setBackend(backend);
        gui.startup(nullptr);
        registerMeterClasses();
        model = makeRef<MeterDisplayModel>();
        model->setChannelMask(0x3);
        receiver = makeRef<ResetReceiver>();
        model->setController(static_cast<IObserver*>(receiver.get()));
    }
    void TearDown() override {
        // The model lets go of the receiver before either is released.
        model->setController(nullptr);
        // The image caches stay registered on the signal handler from test to test, so the reset
        // message goes out before the GUI itself is reset.
        Message reset(MutableCString("GraphicsEngineReset"));
        NamedSubject("GUI").signal(reset);
        ZorvResetGUI();
    }

    IGUI& gui = ZorvGetGUI();
    // Shared with the GUI, so that the tests can inject input into the same backend the GUI reads
    // from.
    std::shared_ptr<HeadlessBackend> backend = std::make_shared<HeadlessBackend>();
    ObjectRef<MeterDisplayModel> model;
    ObjectRef<ResetReceiver> receiver;
    test::Log log;
};

// One press and the number of resets it should cause. childTakes matters only when onChild is set,
// since otherwise the press does not lie on the child.
struct PressCase {
    const char* what;
    bool grabbing;      // the display's own handling takes the press
    bool onChild;       // the press lies on a child view of the display
    bool childTakes;    // that child takes presses
    // The buttons and keys of the injected press.
    std::uint32_t keys; //
    int resets;
};

TEST_F(LevelMeterPressTest, OnlyAnUnclaimedLeftPressAsksForAReset) {
    const PressCase cases[] = {
        {"left press on the display", false, false, false, kLeftButton, 1},
        {"right press", false, false, false, 0x02, 0},
        {"left press the display's own handling takes", true, false, false, kLeftButton, 0},
        {"left press on a child that takes it", false, true, true, kLeftButton, 0},
        {"left press on a child that leaves it", false, true, false, kLeftButton, 1},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The receiver serves all cases, so its count starts again for each.
        receiver->resets = 0;
        ObjectRef<IView> window = adoptRef(gui.createWindow(Rect(0, 0, 100, 200), 1));
        ObjectRef<IView> display =
            c.grabbing ? UserControl::make<GrabbingDisplay>(Rect(10, 10, 40, 160), model.get())
                       : UserControl::make<LevelMeterDisplay>(Rect(10, 10, 40, 160), model.get());
        ASSERT_TRUE(window && display);
        ASSERT_TRUE(window->addChild(display.get()));
        void* made = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &made), kResultOk);
        ObjectRef<IView> child = adoptRef(static_cast<IView*>(made));
        // The child covers the top 20 rows of the display. The display starts at (10, 10) in the
        // window, so the child reaches from (10, 10) to (40, 30) there.
        child->setSize(Rect(0, 0, 30, 20), 0);
        ASSERT_TRUE(display->addChild(child.get()));
        auto childControl = makeRef<test::RecordingViewController>("child", log);
        childControl->attachTo(child.get());
        // Answers only the press itself. For any other event it gives no answer and so does not
        // decide its outcome.
        childControl->answer = [&c](GUIEvent& event) -> std::optional<bool> {
            if (event.eventClass == kMouseEvent && event.type == MouseEvent::kDown) return c.childTakes;
            return std::nullopt;
        };
        const WindowId id = NativeView::from(window.get())->windowState()->id;
        // In window coordinates: (20, 15) lies inside the child, while (20, 100) is below it on
        // the bare display.
        const Point at = c.onChild ? Point(20, 15) : Point(20, 100);
        backend->inject(test::pressAt(id, at, c.keys));
        // Injected input waits in the backend until a pass runs, so press and release each get
        // one. The release ends the press before the window closes and the next case begins.
        gui.runPass();
        backend->inject(test::releaseAt(id, at));
        gui.runPass();
        EXPECT_EQ(receiver->resets, c.resets);
        gui.closeWindow(window.get());
    }
}

// The window of a display closes while its readout shows, the display living on. The GUI's one tooltip
// goes on to other views: a value change must not write the meter's readout into another view's tooltip.
TEST_F(LevelMeterPressTest, AReadoutOpenAsItsWindowClosesLeavesTheTooltipToOthers) {
    // Time moves only when the test advances it, so the hover delay passes without waiting.
    FakeClock clock;
    // Lets the pointer rest for the hover delay and then runs a pass, in which the tooltip of the
    // view under it opens.
    const auto rest = [&] {
        clock.advance(TooltipTiming::kHoverDelay);
        gui.runPass();
    };
    model->setFlags(MeterDisplayModel::kShowLevel | MeterDisplayModel::kShowPeakHold);
    model->getMeterObject(1, 0);
    model->getMeterObject(1, 1);
    model->setLevel(1, 0, -6);
    model->flushChanges();
    ObjectRef<IView> first = adoptRef(gui.createWindow(Rect(0, 0, 100, 200), 1));
    auto* meter = new LevelMeterDisplay(Rect(10, 10, 40, 160), model.get());
    // This reference keeps the view, and with it the display behind the plain pointer meter, alive
    // after the first window closes. Without it the later level change would have no display to
    // test.
    ObjectRef<IView> display = adoptRef(meter->getView());
    ASSERT_TRUE(first && display && first->addChild(display.get()));
    // The display starts at x = 10, so the pointer rests 4 pixels inside it, halfway down the
    // strips.
    backend->inject(test::moveTo(NativeView::from(first.get())->windowState()->id, Point(14, 100), 0));
    gui.runPass();
    rest();
    ASSERT_TRUE(meter->isHovering());
    ASSERT_EQ(ZorvCountPopups(first.get()), 1) << "the readout shows";
    // The window goes while the readout is open and with no pointer movement away from the
    // display, so the display must learn of the end in some other way than by leaving the view.
    gui.closeWindow(first.get());

    ObjectRef<IView> second = adoptRef(gui.createWindow(Rect(200, 0, 300, 100), 1));
    void* made = nullptr;
    ASSERT_EQ(ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &made), kResultOk);
    ObjectRef<IView> volume = adoptRef(static_cast<IView*>(made));
    volume->setSize(Rect(0, 0, 100, 100), 0);
    ASSERT_TRUE(second->addChild(volume.get()));
    VariantData on;
    on.type = VariantData::kInt;
    on.intValue = 1;
    ASSERT_TRUE(volume->setProperty(kViewTooltipSwitch, on));
    auto control = makeRef<test::RecordingViewController>("volume", log);
    control->attachTo(volume.get());
    ObjectRef<ITooltip> shown;
    control->answer = [&shown](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass != kTooltipEvent || event.type != TooltipEvent::kShow) return std::nullopt;
        // Keeps the tooltip the GUI hands over with the event, so that its text can be read again
        // after the meter's level has changed.
        shown = ObjectRef<ITooltip>(static_cast<TooltipEvent&>(event).tooltip);
        shown->setText("Volume");
        shown->show();
        return true;
    };
    backend->inject(test::moveTo(NativeView::from(second.get())->windowState()->id, Point(50, 50), 0));
    gui.runPass();
    rest();
    // Makes sure the second view really has the tooltip; otherwise the text check at the end would
    // prove nothing.
    ASSERT_TRUE(shown && shown->isShown());
    // The same change from -6 to -3 that rewrites an open readout in
    // AnOpenReadoutFollowsNewHoldValues. The display still exists and its model still changes, but
    // the tooltip now belongs to the other view and must keep its text.
    model->setLevel(1, 0, -3);
    model->flushChanges();
    EXPECT_STREQ(shown->getText(), "Volume");
    gui.closeWindow(second.get());
}

} // namespace
} // namespace tz
