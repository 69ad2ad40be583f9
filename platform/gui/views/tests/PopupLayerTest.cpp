/*
 * Checks popup layers: views shown above a window's tree without becoming children, kept inside
 * the window and closed by call, by Escape or by a press outside. Most tests show a layer over the
 * red view u, send input through passes, and then compare the log, a drawn pixel or the number of
 * open layers. The tests of modal runs work differently: ZorvRunPopup reads the input queue
 * itself, so their events are injected before the call. The key hook writes through a global
 * pointer, which a test has to set before use and clear before its own list goes away.
 */
#include "platform/gui/views/PopupLayer.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

struct ClampCase {
    const char* what;
    Rect place;
    Rect expected;
};

class PopupClamp : public ::testing::TestWithParam<ClampCase> {};

TEST_P(PopupClamp, APopupStaysInsideItsWindow) {
    EXPECT_EQ(ZorvClampPopupRect(GetParam().place, 200, 100), GetParam().expected);
}

// The window is 200 x 100 and a Rect holds two corners. A popup that fits keeps its size and
// moves: (180, 10, 230, 40) goes 30 past the right edge, so its left side becomes 150. One that is
// too wide is cut: 400 wide, from -50 to 350, becomes 0 to 200. An inverted Rect keeps its first
// corner and becomes empty; the corners are not swapped.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupClamp,
    ::testing::Values(ClampCase{"inside unchanged", Rect(10, 10, 60, 40), Rect(10, 10, 60, 40)},
                      ClampCase{"past the right moved left", Rect(180, 10, 230, 40), Rect(150, 10, 200, 40)},
                      ClampCase{"past the bottom moved up", Rect(10, 90, 60, 120), Rect(10, 70, 60, 100)},
                      ClampCase{"above and left moved in", Rect(-30, -5, 20, 25), Rect(0, 0, 50, 30)},
                      ClampCase{"wider than the window shrunk", Rect(-50, 0, 350, 20), Rect(0, 0, 200, 20)},
                      ClampCase{"taller than the window shrunk", Rect(5, -10, 25, 500), Rect(5, 0, 25, 100)},
                      ClampCase{"inverted is empty", Rect(50, 50, 10, 10), Rect(50, 50, 50, 50)}),
    CaseName());

// Two plain colours, so that a single pixel tells whether the layer or the view below it was
// drawn.
constexpr Color kPopupRed{255, 0, 0};
constexpr Color kPopupBlue{0, 0, 255};

// A window 200 x 100 with a view u over all of it (red); popups are 40 x 40 (blue).
class PopupLayerTest : public GUITest {
public:
    void SetUp() override {
        GUITest::SetUp();
        window = makeWindow(Rect(0, 0, 200, 100));
        id = idOf(window);
        under = makeView(kUserControlViewClass, Rect(0, 0, 200, 100));
        window->addChild(under);
        cu = control(under, "u");
        cu->fill = kPopupRed;
        cu->logHover = false;
        gui.runPass();
        log.clear();
    }

    // Makes a view that is in no window and has no size yet; showing it as a layer gives it its
    // place. The controller is handed out when a test wants to set its answers.
    ObjectRef<IView> popup(const char* name, ObjectRef<RecordingViewController>* controller = nullptr) {
        ObjectRef<IView> view = makeView(kUserControlViewClass);
        auto c = control(view, name);
        c->fill = kPopupBlue;
        c->logHover = false;
        if (controller) *controller = c;
        return view;
    }

    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }

    Color shownAt(std::int32_t x, std::int32_t y) {
        // adoptRef takes over the reference that comes with the rendered bitmap, so nothing has to
        // be released here. Without a bitmap the result is a default Color.
        ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(id));
        return shown ? shown->getPixel(x, y) : Color();
    }

    /** The log without drawing, attach and remove traffic: input only. */
    Log input() const {
        Log kept;
        for (const std::string& line : log)
            if (line.find(":11/") == std::string::npos && line.find('.') == std::string::npos)
                kept.push_back(line);
        return kept;
    }

    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> under;
    ObjectRef<RecordingViewController> cu;
};

TEST_F(PopupLayerTest, ALayerDrawsAboveTheTreeClampedAndIsNoChild) {
    ObjectRef<IView> p = popup("p");
    // The place asked for reaches (220, 110), 20 past the right edge and 10 past the bottom, so
    // the layer moves to (160, 60).
    ASSERT_TRUE(ZorvShowPopup(window, p, Rect::fromSize(180, 70, 40, 40), 0));
    EXPECT_EQ(p->getSize(), Rect(160, 60, 200, 100));
    // The count covers u alone. The layer still reports the window as its own and converts points
    // through it, as the next lines check.
    EXPECT_EQ(window->countChildren(), 1);
    EXPECT_EQ(p->getWindow(), window.get());
    EXPECT_EQ(p->viewToWindow(Point(0, 0)), Point(160, 60));
    gui.runPass();
    EXPECT_EQ(shownAt(170, 70), kPopupBlue);
    // 10 to the left of the layer's edge, so the view below has to show.
    EXPECT_EQ(shownAt(150, 70), kPopupRed);

    EXPECT_TRUE(ZorvClosePopup(p, 3));
    // The first close has taken the layer away, so a second one for the same view reports false.
    EXPECT_FALSE(ZorvClosePopup(p, 3));
    EXPECT_EQ(p->getParent(), nullptr);
    // The pass has to redraw the area the layer covered, not merely stop drawing the layer.
    gui.runPass();
    EXPECT_EQ(shownAt(170, 70), kPopupRed);
}

TEST_F(PopupLayerTest, ViewsThatCannotBeLayersAreRefused) {
    ObjectRef<IView> p = popup("p");
    ObjectRef<IView> other = makeWindow(Rect(0, 0, 50, 50));
    EXPECT_FALSE(ZorvShowPopup(window, under, Rect(0, 0, 10, 10), 0)) << "a child";
    EXPECT_FALSE(ZorvShowPopup(window, other, Rect(0, 0, 10, 10), 0)) << "a window";
    EXPECT_FALSE(ZorvShowPopup(under, p, Rect(0, 0, 10, 10), 0)) << "not a window";
    EXPECT_FALSE(ZorvShowPopup(window, nullptr, Rect(0, 0, 10, 10), 0));
    ASSERT_TRUE(ZorvShowPopup(window, p, Rect(0, 0, 10, 10), 0));
    EXPECT_FALSE(ZorvShowPopup(window, p, Rect(0, 0, 10, 10), 0)) << "shown already";
    // A view has one place at a time: while it is shown as a layer it cannot become a child as
    // well.
    EXPECT_FALSE(window->addChild(p));
    EXPECT_EQ(ZorvCountPopups(window), 1);
    EXPECT_EQ(ZorvGetPopup(window, 0), p.get());
    // An index past the last layer gives null.
    EXPECT_EQ(ZorvGetPopup(window, 1), nullptr);
}

// Where a press lands with a layer open, by the layer's flags.
struct PressCase {
    const char* what;
    std::uint32_t flags;
    Point at;
    // Empty when the press reaches no view.
    Log expected;
    // 0 where the press itself closed the layer, otherwise 1.
    std::int32_t layersAfter;
};

class PopupPress : public PopupLayerTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PopupPress, GoesWhereTheLayerSays) {
    const PressCase& c = GetParam();
    ObjectRef<RecordingViewController> cp;
    ObjectRef<IView> p = popup("p", &cp);
    // Both views take mouse events, so a press ends at the first view that hears it and the log
    // names just that one. A press left unanswered would be offered further.
    cp->answer = [](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kMouseEvent) return true;
        return std::nullopt;
    };
    cu->answer = cp->answer;
    ASSERT_TRUE(ZorvShowPopup(window, p, Rect::fromSize(50, 30, 40, 40), c.flags));
    log.clear();
    send(pressAt(id, c.at));
    EXPECT_EQ(input(), c.expected);
    EXPECT_EQ(ZorvCountPopups(window), c.layersAfter);
}

// The layer covers (50, 30) to (90, 70), so (60, 40) is inside and (10, 10) outside. A modal layer
// and one that closes outside both keep an outside press from u; they differ in the count
// afterwards, 1 against 0. A passive layer lets even a press on itself through to u.
INSTANTIATE_TEST_SUITE_P(
    Cases, PopupPress,
    ::testing::Values(
        PressCase{"inside a plain layer", 0, Point(60, 40), {"p:2/0"}, 1},
        PressCase{"outside a plain layer", 0, Point(10, 10), {"u:2/0"}, 1},
        PressCase{"inside a modal layer", kPopupModal, Point(60, 40), {"p:2/0"}, 1},
        PressCase{"outside a modal layer reaches nothing", kPopupModal, Point(10, 10), {}, 1},
        PressCase{"through a passive layer", kPopupPassive, Point(60, 40), {"u:2/0"}, 1},
        PressCase{"outside closes and goes no further", kPopupCloseOutside, Point(10, 10), {}, 0},
        PressCase{
            "inside a closing layer stays", kPopupCloseOutside | kPopupModal, Point(60, 40), {"p:2/0"}, 1}),
    CaseName());

// The hook is a plain function and cannot capture, so it writes through this pointer into a list
// local to the running test. The pointer has to be null again before that list is destroyed; while
// it is null, keys are not recorded.
std::vector<std::int32_t>* hookedKeys = nullptr;

bool recordHookedKey(const KeyEvent& event) {
    if (hookedKeys) hookedKeys->push_back(event.keyCode);
    return true;
}

// A modal layer has the keys first; the view below hears none. What it leaves goes on to the program's
// command keys (Ctrl+Q quits with a popup open), but Escape closes the layer.
TEST_F(PopupLayerTest, AModalLayerTakesTheKeysAndEscapeClosesIt) {
    std::vector<std::int32_t> hooked;
    hookedKeys = &hooked;
    ZorvSetUnhandledKeyHook(&recordHookedKey);
    ObjectRef<IView> p = popup("p");
    // Gives u the focus, so the test shows that the modal layer has the keys even before a focused
    // view.
    ZorvSetFocusView(under);
    ASSERT_TRUE(ZorvShowPopup(window, p, Rect::fromSize(50, 30, 40, 40), kPopupModal));
    log.clear();
    send(keyInput(id, KeyEvent::kDown, kKeyF1));
    send(textInput(id, "a"));
    send(keyInput(id, KeyEvent::kDown, kKeyEscape));
    // F1, the text and Escape, in that order. The layer hears Escape too, before it closes on it.
    EXPECT_EQ(input(), (Log{"p:1/0", "p:14/0", "p:1/0"}));
    EXPECT_EQ(ZorvCountPopups(window), 0);
    // Escape was used up by closing the layer, and text does not go to the hook, so F1 stands
    // alone.
    EXPECT_EQ(hooked, (std::vector<std::int32_t>{kKeyF1}));
    // With the layer gone, the same key takes the ordinary way again and still ends at the hook,
    // since u leaves it.
    send(keyInput(id, KeyEvent::kDown, kKeyF1));
    EXPECT_EQ(hooked, (std::vector<std::int32_t>{kKeyF1, kKeyF1}));
    hookedKeys = nullptr;
}

// A menu (closing on a press outside) has the keys before the view that has the focus, over the window
// and over a modal popup alike: its arrows and Return are its own. A key it leaves goes on as before.
TEST_F(PopupLayerTest, AMenuHasTheKeysBeforeTheFocusedView) {
    std::vector<std::int32_t> hooked;
    hookedKeys = &hooked;
    ZorvSetUnhandledKeyHook(&recordHookedKey);
    for (const bool overModal : {false, true}) {
        SCOPED_TRACE(overModal ? "over a modal popup" : "over the window");
        hooked.clear();
        ObjectRef<IView> below = popup("b");
        ZorvSetFocusView(under);
        if (overModal) {
            ASSERT_TRUE(ZorvShowPopup(window, below, Rect::fromSize(50, 30, 40, 40), kPopupModal));
            // Moves the focus into the modal popup, so in this round that is the view the menu has
            // to come before.
            ZorvSetFocusView(below);
        }
        ObjectRef<RecordingViewController> cm;
        ObjectRef<IView> menu = popup("m", &cm);
        // The menu takes keys other than F1. Arrow and Return therefore have to end here, while F1
        // shows the way of a key that the menu leaves.
        cm->answer = [](GUIEvent& event) -> std::optional<bool> {
            if (event.eventClass == kKeyEvent && static_cast<KeyEvent&>(event).keyCode != kKeyF1) return true;
            return std::nullopt;
        };
        ASSERT_TRUE(ZorvShowPopup(window, menu, Rect::fromSize(60, 40, 40, 40), kPopupCloseOutside));
        log.clear();
        send(keyInput(id, KeyEvent::kDown, kKeyDown));
        send(keyInput(id, KeyEvent::kDown, kKeyReturn));
        send(keyInput(id, KeyEvent::kDown, kKeyF1));
        // The focused view hears a single key, F1, after the menu and before the hook. Over a
        // modal popup that view is b, and u is not asked at all.
        const char* focused = overModal ? "b:1/0" : "u:1/0";
        EXPECT_EQ(input(), (Log{"m:1/0", "m:1/0", "m:1/0", focused}));
        EXPECT_EQ(hooked, (std::vector<std::int32_t>{kKeyF1}));
        // F1 closes no layer, so the menu and then the popup are closed by hand; the next round
        // has to start with a bare window.
        ZorvClosePopup(menu, 0);
        if (overModal) ZorvClosePopup(below, 0);
    }
    hookedKeys = nullptr;
}

// Escape closes the innermost layer only: a menu (closing on a press outside) over a modal popup or over
// the window goes, and what is below it stays.
TEST_F(PopupLayerTest, EscapeClosesTheMenuOverAPopupAndLeavesThePopup) {
    for (const bool overModal : {true, false}) {
        SCOPED_TRACE(overModal ? "over a modal popup" : "over the window");
        ObjectRef<IView> below = popup("b");
        if (overModal) {
            ASSERT_TRUE(ZorvShowPopup(window, below, Rect::fromSize(50, 30, 40, 40), kPopupModal));
            ZorvSetFocusView(below);
        }
        ObjectRef<IView> menu = popup("m");
        // Shown last, so it is the innermost layer and the first that Escape may close.
        ASSERT_TRUE(ZorvShowPopup(window, menu, Rect::fromSize(60, 40, 40, 40), kPopupCloseOutside));
        send(keyInput(id, KeyEvent::kDown, kKeyEscape));
        EXPECT_EQ(menu->getParent(), nullptr) << "the menu closed";
        EXPECT_EQ(ZorvCountPopups(window), overModal ? 1 : 0);
        if (overModal) {
            EXPECT_EQ(ZorvGetPopup(window, 0), below.get()) << "the popup below stays";
            // Now the modal popup is the innermost layer, so the same key closes it.
            send(keyInput(id, KeyEvent::kDown, kKeyEscape));
            EXPECT_EQ(ZorvCountPopups(window), 0) << "a second Escape closes it";
        }
    }
}

TEST_F(PopupLayerTest, AModalLayerCancelsTheGestureBelowIt) {
    auto handler = makeRef<RecordingMouseHandler>("h", log);
    cu->mouseHandler = handler;
    // The press makes u create its handler, which follows the mouse from here until it ends or is
    // cancelled.
    send(pressAt(id, Point(10, 10)));
    ObjectRef<IView> p = popup("p");
    ASSERT_TRUE(ZorvShowPopup(window, p, Rect::fromSize(50, 30, 40, 40), kPopupModal));
    send(moveTo(id, Point(20, 20))); // no track: the gesture is over
    // Drops the 11/0 lines alone. The p:11/4 line, which comes with showing the layer, stays in
    // the comparison.
    std::erase_if(log, [](const std::string& line) { return line.find(":11/0") != std::string::npos; });
    // The cancel carries 10,10, the place of the press, and stands before the layer's own line.
    // The move to (20, 20) adds nothing for h.
    EXPECT_EQ(log, (Log{"u:2/0", "u.createMouseHandler 10,10", "h.begin 10,10", "h.cancel 10,10", "p:11/4"}));
}

// Modal runs: headless they read the queued input, and an empty queue closes them with 0.
TEST_F(PopupLayerTest, AModalRunAnswersTheCodeItsPopupClosesWith) {
    ObjectRef<RecordingViewController> cp;
    ObjectRef<IView> p = popup("p", &cp);
    // Closes the popup from inside its own event. The code given here, 7, is what the surrounding
    // run has to return.
    cp->answer = [&p](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kMouseEvent && event.type == MouseEvent::kDown) {
            ZorvClosePopup(p, 7);
            return true;
        }
        return std::nullopt;
    };
    backend->inject(moveTo(id, Point(5, 5), 0));
    backend->inject(pressAt(id, Point(60, 40)));
    backend->inject(releaseAt(id, Point(60, 40))); // the popup is gone: it reaches the view below
    EXPECT_EQ(ZorvRunPopup(window, p, Rect::fromSize(50, 30, 40, 40), 0), 7);
    EXPECT_EQ(ZorvCountPopups(window), 0);
    // The test runs no pass after ZorvRunPopup, yet the release is in the log: input queued behind
    // the closing press was still delivered before the run returned.
    EXPECT_EQ(input(), (Log{"p:2/0", "u:2/1"}));
}

TEST_F(PopupLayerTest, AModalRunWithNothingQueuedClosesWithZero) {
    ObjectRef<IView> p = popup("p");
    EXPECT_EQ(ZorvRunPopup(window, p, Rect::fromSize(50, 30, 40, 40), 0), 0);
    EXPECT_EQ(ZorvCountPopups(window), 0);
    // The close that comes from an empty queue also takes the view off the window.
    EXPECT_EQ(p->getParent(), nullptr);
}

TEST_F(PopupLayerTest, ModalRunsNestAndTheInnerEndsFirst) {
    ObjectRef<RecordingViewController> co, ci;
    ObjectRef<IView> outer = popup("o", &co);
    ObjectRef<IView> inner = popup("i", &ci);
    std::vector<std::int32_t> answers;
    // Starts the inner run while the outer popup's key event is still being handled. The inner run
    // has to return before this lambda can go on and close the outer popup with 2.
    co->answer = [&](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kKeyEvent && event.type == KeyEvent::kDown) {
            answers.push_back(ZorvRunPopup(window, inner, Rect::fromSize(0, 0, 20, 20), 0));
            ZorvClosePopup(outer, 2);
            return true;
        }
        return std::nullopt;
    };
    ci->answer = [&](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kKeyEvent && event.type == KeyEvent::kDown) {
            ZorvClosePopup(inner, 1);
            return true;
        }
        return std::nullopt;
    };
    ZorvSetFocusView(nullptr);
    backend->inject(keyInput(id, KeyEvent::kDown, kKeyF1));     // to the outer popup: runs the inner
    backend->inject(keyInput(id, KeyEvent::kDown, kKeyF1 + 1)); // to the inner popup: closes it with 1
    // The run finishes before its result is added, so the inner 1, added during the run, stands
    // ahead of the outer 2.
    answers.push_back(ZorvRunPopup(window, outer, Rect::fromSize(50, 30, 40, 40), 0));
    EXPECT_EQ(answers, (std::vector<std::int32_t>{1, 2}));
}

TEST_F(PopupLayerTest, ClosingTheWindowEndsItsModalRunWithZero) {
    ObjectRef<RecordingViewController> cp;
    ObjectRef<IView> p = popup("p", &cp);
    cp->answer = [this](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kKeyEvent) {
            // The window goes away in the middle of the run, from inside an event of its own
            // popup, so the run has to cope with losing both at once.
            gui.closeWindow(window);
            return true;
        }
        return std::nullopt;
    };
    backend->inject(keyInput(id, KeyEvent::kDown, kKeyF1));
    // Still queued when the window closes: the run has to end with 0 even though there is more
    // input behind the closing key.
    backend->inject(keyInput(id, KeyEvent::kDown, kKeyF1 + 1));
    EXPECT_EQ(ZorvRunPopup(window, p, Rect::fromSize(50, 30, 40, 40), 0), 0);
    // The popup was taken off the window although the test did not call ZorvClosePopup.
    EXPECT_EQ(p->getParent(), nullptr);
}

} // namespace
} // namespace tz::test
