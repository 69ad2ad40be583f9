/*
 * Drives tooltips with injected pointer events and a clock that the tests advance by hand. The
 * controller of the hovered view writes the requests it gets to the shared log, while the popup
 * count of the window tells what is on show. The log lines read name:8/type: 8/0 asks for a
 * tooltip, 8/2 reports a move while one is shown and 8/1 hides it. Time and input take effect in a
 * GUI pass, so the helpers run one after every change.
 */
#include "platform/gui/views/Tooltip.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/text/TextString.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tz::test {
namespace {

// A window 300 x 200; t at (0, 0) 100 x 100 with its tooltip switch on and the text "Volume"; p at (200, 0)
// 100 x 100 without the switch.
class TooltipTest : public GUITest {
public:
    // The base fixture comes first because the window and the views need it. Hover logging is
    // switched off and the log cleared after a first pass, so that a test sees just the events it
    // causes.
    void SetUp() override {
        GUITest::SetUp();
        window = makeWindow(Rect(0, 0, 300, 200));
        id = idOf(window);
        t = makeView(kUserControlViewClass, Rect(0, 0, 100, 100));
        p = makeView(kUserControlViewClass, Rect(200, 0, 300, 100));
        window->addChild(t);
        window->addChild(p);
        ct = control(t, "t");
        cp = control(p, "p");
        ct->logHover = cp->logHover = false;
        setNumber(t, kViewTooltipSwitch, 1);
        setText(t, u"Volume");
        gui.runPass();
        log.clear();
    }

    // A failed ASSERT leaves only this helper; the test that called it goes on.
    static void setNumber(IView* view, std::int32_t property, std::int64_t value) {
        VariantData number;
        number.type = VariantData::kInt;
        number.intValue = value;
        ASSERT_TRUE(view->setProperty(property, number));
    }
    // The value merely points at the string, so the local reference has to outlive the setProperty
    // call.
    static void setText(IView* view, const char16_t* text) {
        ObjectRef<IString> string = adoptRef(ZorvCreateString());
        string->appendCharacters(text, -1);
        VariantData value;
        value.type = VariantData::kString;
        value.string = string.get();
        ASSERT_TRUE(view->setProperty(kViewText, value));
    }

    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }
    // Advancing the clock runs nothing by itself; the pass afterwards is what finds the delay
    // elapsed.
    void rest(std::int64_t milliseconds) {
        clock.advance(milliseconds);
        gui.runPass();
    }

    Log tooltipEvents() const {
        Log kept;
        for (const std::string& line : log)
            if (line.find(":8/") != std::string::npos) kept.push_back(line);
        return kept;
    }

    FakeClock clock;
    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> t, p;
    ObjectRef<RecordingViewController> ct, cp;
};

TEST_F(TooltipTest, ShowsAfterThePointerRestsAndHidesWhenItLeaves) {
    send(moveTo(id, Point(10, 10), 0));
    EXPECT_EQ(gui.getWaitTime(), TooltipTiming::kHoverDelay);
    rest(TooltipTiming::kHoverDelay - 1);
    // By the next check 2 x kHoverDelay - 2 ms have gone since the first move, but only
    // kHoverDelay - 1 since this one, so nothing shows until one more millisecond passes.
    send(moveTo(id, Point(20, 10), 0)); // a move starts the delay again
    rest(TooltipTiming::kHoverDelay - 1);
    EXPECT_EQ(ZorvCountPopups(window), 0);
    rest(1);
    ASSERT_EQ(ZorvCountPopups(window), 1);
    IView* tip = ZorvGetPopup(window, 0);
    // The pointer rests at (20, 10), so the popup's corner lies 12 to the right of it and 18
    // below.
    EXPECT_EQ(tip->getSize().topLeft(), Point(32, 28)) << "below and right of the pointer";
    // A move inside the view while the tooltip is up is reported as 8/2 and keeps it; the next
    // move leaves the view and brings 8/1.
    send(moveTo(id, Point(30, 10), 0));
    send(moveTo(id, Point(250, 10), 0)); // onto a view without the switch
    EXPECT_EQ(ZorvCountPopups(window), 0);
    EXPECT_EQ(tooltipEvents(), (Log{"t:8/0", "t:8/2", "t:8/1"}));
    rest(TooltipTiming::kHoverDelay * 2);
    EXPECT_EQ(tooltipEvents().size(), 3u) << "no tooltip for p";
}

TEST_F(TooltipTest, APressHidesItUntilThePointerLeavesTheView) {
    send(moveTo(id, Point(10, 10), 0));
    rest(TooltipTiming::kHoverDelay);
    ASSERT_EQ(ZorvCountPopups(window), 1);
    send(pressAt(id, Point(10, 10)));
    send(releaseAt(id, Point(10, 10)));
    EXPECT_EQ(ZorvCountPopups(window), 0);
    // Still inside the same view, so even a fresh move and a full delay bring nothing back after
    // the press.
    send(moveTo(id, Point(12, 10), 0));
    rest(TooltipTiming::kHoverDelay);
    EXPECT_EQ(ZorvCountPopups(window), 0);
    // (150, 150) lies in the window but in neither child, which is enough to count as leaving.
    send(moveTo(id, Point(150, 150), 0)); // out ...
    send(moveTo(id, Point(10, 10), 0));   // ... and back
    rest(TooltipTiming::kHoverDelay);
    EXPECT_EQ(ZorvCountPopups(window), 1);
}

TEST_F(TooltipTest, AControllerThatTakesTheRequestShowsWhatItWants) {
    std::string offered;
    // Returning nullopt leaves an event to the default handling, while true claims it. The
    // controller that claims the request must therefore call show() itself.
    ct->answer = [&offered](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass != kTooltipEvent || event.type != TooltipEvent::kShow) return std::nullopt;
        // The cast is valid only because the event's class has been checked above.
        auto& request = static_cast<TooltipEvent&>(event);
        offered = request.tooltip->getText();
        request.tooltip->setText("-6.0 dB\nline two");
        request.tooltip->show();
        return true;
    };
    send(moveTo(id, Point(10, 10), 0));
    rest(TooltipTiming::kHoverDelay);
    EXPECT_EQ(offered, "Volume") << "the view's text comes with the request";
    ASSERT_EQ(ZorvCountPopups(window), 1);

    ct->answer = [](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kTooltipEvent) return true; // takes it and shows nothing
        return std::nullopt;
    };
    // Leaving the view ends the first tooltip, and coming back starts a new request that the new
    // answer can take.
    send(moveTo(id, Point(250, 10), 0));
    send(moveTo(id, Point(10, 10), 0));
    rest(TooltipTiming::kHoverDelay);
    EXPECT_EQ(ZorvCountPopups(window), 0);
}

TEST_F(TooltipTest, ClosingTheWindowOfAShownTooltipLetsItsViewGo) {
    send(moveTo(id, Point(10, 10), 0));
    rest(TooltipTiming::kHoverDelay);
    ASSERT_EQ(ZorvCountPopups(window), 1);
    gui.closeWindow(window);
    gui.runPass();
    EXPECT_EQ(tooltipEvents(), (Log{"t:8/0", "t:8/1"})) << "the view hears the hide as its window closes";
    window->removeChild(t);
    // release() returns the references that remain, so a retain and release pair reads the count
    // without changing it. One left means that neither the window nor the tooltip still holds the
    // view.
    t->retain();
    EXPECT_EQ(t->release(), 1) << "only the test holds the view";
}

TEST_F(TooltipTest, TheSwitchOffOrAnEmptyTextShowsNothing) {
    setText(t, u"");
    send(moveTo(id, Point(10, 10), 0));
    rest(TooltipTiming::kHoverDelay);
    // An empty text does not stop the request, so a controller could still supply a text; it is
    // the default handling that shows nothing.
    EXPECT_EQ(tooltipEvents(), (Log{"t:8/0"}));
    EXPECT_EQ(ZorvCountPopups(window), 0);
    setNumber(t, kViewTooltipSwitch, 0);
    send(moveTo(id, Point(250, 10), 0));
    send(moveTo(id, Point(10, 10), 0));
    // With the switch off no delay is started at all, and the GUI reports -1 as its wait time.
    EXPECT_EQ(gui.getWaitTime(), -1) << "nothing to wait for";
}

TEST_F(TooltipTest, TheTooltipObjectKeepsOneCheckedLine) {
    for (const UID& classID : {kTooltipClass, kTooltipClass2}) {
        void* out = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(classID, ITooltip::iid, &out), kResultOk);
        ObjectRef<ITooltip> tooltip = adoptRef(static_cast<ITooltip*>(out));
        EXPECT_TRUE(tooltip->isAvailable());
        tooltip->setText("a\nb\xFF");
        // The line break becomes a space, and the byte FF, which is never valid in UTF-8, becomes
        // the three bytes of U+FFFD.
        EXPECT_EQ(std::string(tooltip->getText()), "a b\xEF\xBF\xBD");
        // Each x takes one byte, so the byte count of the result equals the limit in characters
        // too.
        tooltip->setText(std::string(TooltipTiming::kMaxTextLength + 10, 'x').c_str());
        EXPECT_EQ(std::string(tooltip->getText()).size(),
                  static_cast<std::size_t>(TooltipTiming::kMaxTextLength));
        tooltip->show(); // no view: nothing to show in
        EXPECT_FALSE(tooltip->isShown());
        tooltip->construct(t, nullptr);
        tooltip->show();
        EXPECT_TRUE(tooltip->isShown());
        // The text still has its full permitted length here, which puts the limit at the window's
        // right edge of 300 to the test.
        EXPECT_LE(ZorvGetPopup(window, 0)->getSize().right, 300) << "kept inside the window";
    }
}

} // namespace
} // namespace tz::test
