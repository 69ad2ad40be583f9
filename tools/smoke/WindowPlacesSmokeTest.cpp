// Window places under a window manager (CTest runs this under Xvfb with openbox): a window made where
// another one was, as a program's next start makes it from the place it stored, opens at that place, its
// inside where the inside was, however large the frame the window manager adds; a window asked partly off
// the screen keeps its frame on it; maximizing is heard and asked of the window manager, and a window
// opened maximized goes back to its place when restored. Without a window manager (CTest runs those cases
// under a bare Xvfb): a move to any place is heard, 0,0 too, a press brings its window forward, the window
// on top takes the keys when their window goes, and a window whose map request a window manager that was
// starting up dropped is mapped all the same.
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "platform/gui/window/testing/Watchdog.h"
#include "tools/smoke/SdlSmokeTest.h"
#include "tools/smoke/XWindowManager.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <vector>

namespace tz {

// Readable failures.
inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.left << "," << rect.top << " " << rect.width() << "x" << rect.height() << ")";
}

namespace {

class WindowPlacesSmokeTest : public smoke::SdlSmokeTest {
protected:
    /** Waits for the window manager (it comes up beside the test) to frame a window; false when there is
        none. */
    bool awaitWindowManager() {
        ObjectRef<IView> probe = makeWindow(Rect::fromSize(0, 0, 40, 40));
        const bool runs = pumpUntil([&] { return smoke::windowManagerRuns(sdlWindow(probe)); }) &&
                          pumpUntil([&] { return framed(probe); });
        gui.closeWindow(probe);
        return runs;
    }

    /** Whether the window manager has framed the window (its frame's sizes are known). */
    bool framed(IView* window) const {
        int top = 0;
        int left = 0;
        return SDL_GetWindowBordersSize(sdlWindow(window), &top, &left, nullptr, nullptr) == 0 &&
               (top > 0 || left > 0);
    }
};

TEST_F(WindowPlacesSmokeTest, TenStartsInARowLeaveAWindowWhereItWas) {
    const Rect asked = Rect::fromSize(200, 150, 320, 200);
    if (!awaitWindowManager()) GTEST_SKIP() << "no window manager on the display (CTest starts openbox)";
    Rect place = asked;
    for (int start = 1; start <= 10; ++start) {
        ObjectRef<IView> window = makeWindow(place);
        ASSERT_TRUE(window);
        // Framed, drawn, and where the window system says it is: what a program stores at its end.
        ASSERT_TRUE(pumpUntil([&] {
            int x = 0;
            int y = 0;
            SDL_GetWindowPosition(sdlWindow(window), &x, &y);
            return framed(window) && sdlCountFramesForTesting(*sdl, idOf(window)) > 0 &&
                   window->getSize().topLeft() == Point(x, y);
        })) << "start "
            << start;
        place = window->getSize();
        EXPECT_EQ(place, asked) << "start " << start;
        gui.closeWindow(window);
    }
}

} // namespace
} // namespace tz

namespace tz {
namespace {

TEST_F(WindowPlacesSmokeTest, AWindowAskedPartlyOffTheScreenKeepsItsFrameOnIt) {
    if (!awaitWindowManager()) GTEST_SKIP() << "no window manager on the display (CTest starts openbox)";
    ScreenInfo screen;
    ASSERT_TRUE(sdl->getScreen(0, screen));
    const Rect area = screen.usableArea();
    // Past the right and bottom edges, and taller than the screen leaves room for with the frame.
    ObjectRef<IView> window =
        makeWindow(Rect::fromSize(area.right - 200, area.bottom - 100, 400, area.height()));
    ASSERT_TRUE(
        pumpUntil([&] { return framed(window) && sdlCountFramesForTesting(*sdl, idOf(window)) > 0; }));
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
    ASSERT_EQ(SDL_GetWindowBordersSize(sdlWindow(window), &top, &left, &bottom, &right), 0);
    // The GUI hears where it went.
    EXPECT_TRUE(pumpUntil([&] {
        const Rect inside = window->getSize();
        const Rect frame(inside.left - left, inside.top - top, inside.right + right, inside.bottom + bottom);
        return area.contains(frame);
    })) << "inside "
        << testing::PrintToString(window->getSize()) << ", frame " << top << " " << left << " " << bottom
        << " " << right;
}

TEST_F(WindowPlacesSmokeTest, MaximizingIsHeardAndAsked) {
    if (!awaitWindowManager()) GTEST_SKIP() << "no window manager on the display (CTest starts openbox)";
    ObjectRef<IView> window = makeWindow(Rect::fromSize(100, 100, 320, 200));
    ASSERT_TRUE(
        pumpUntil([&] { return framed(window) && sdlCountFramesForTesting(*sdl, idOf(window)) > 0; }));
    EXPECT_FALSE(gui.isWindowMaximized(window));
    gui.setWindowMaximized(window, true);
    EXPECT_TRUE(pumpUntil([&] { return gui.isWindowMaximized(window) && window->getSize().width() > 320; }));
    // Kept past its close, for the window that opens in its place.
    gui.closeWindow(window);
    EXPECT_TRUE(gui.isWindowMaximized(window));
    ObjectRef<IView> again = makeWindow(Rect::fromSize(100, 100, 320, 200));
    gui.setWindowMaximized(again, true);
    EXPECT_TRUE(pumpUntil([&] { return gui.isWindowMaximized(again) && again->getSize().width() > 320; }));
    gui.setWindowMaximized(again, false);
    EXPECT_TRUE(pumpUntil([&] { return !gui.isWindowMaximized(again) && again->getSize().width() == 320; }));
}

// A window closed maximized opens maximized from its place before; restored by its user, it goes back to
// that place, and so does the next one opened from where this one was left.
TEST_F(WindowPlacesSmokeTest, AWindowOpenedMaximizedIsRestoredToItsPlace) {
    const Rect asked = Rect::fromSize(301, 220, 320, 200);
    if (!awaitWindowManager()) GTEST_SKIP() << "no window manager on the display (CTest starts openbox)";
    Rect place = asked;
    for (int cycle = 1; cycle <= 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ObjectRef<IView> window = makeWindow(place);
        gui.setWindowMaximized(window, true);
        ASSERT_TRUE(
            pumpUntil([&] { return gui.isWindowMaximized(window) && window->getSize().width() > 320; }));
        gui.setWindowMaximized(window, false);
        EXPECT_TRUE(pumpUntil([&] { return !gui.isWindowMaximized(window) && window->getSize() == asked; }))
            << testing::PrintToString(window->getSize());
        place = window->getSize();
        gui.closeWindow(window);
    }
}

// Without a window manager nobody moves, raises or focuses a window but the user's programs and this one.
class WindowsWithoutAManagerSmokeTest : public smoke::SdlSmokeTest {
protected:
    /** Whether a window manager runs on the window's display (then the case is skipped). */
    bool managed(IView* window) const { return smoke::windowManagerRuns(sdlWindow(window)); }
    bool drawn(IView* window) const { return sdlCountFramesForTesting(*sdl, idOf(window)) > 0; }
};

TEST_F(WindowsWithoutAManagerSmokeTest, AWindowMovedByAnotherProgramIsHeardWhereverItGoes) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(200, 150, 320, 200));
    ASSERT_TRUE(window);
    if (managed(window)) GTEST_SKIP() << "a window manager runs (CTest runs this on a bare display)";
    ASSERT_TRUE(pumpUntil([&] { return drawn(window); }));
    // The first move goes to the screen's corner, then away and back.
    for (const Point to : {Point(0, 0), Point(1, 1), Point(50, 0), Point(0, 0)}) {
        SCOPED_TRACE(testing::Message() << to.x << "," << to.y);
        ASSERT_TRUE(smoke::moveWindow(sdlWindow(window), to.x, to.y));
        EXPECT_TRUE(pumpUntil([&] { return window->getSize() == Rect::fromSize(to.x, to.y, 320, 200); }))
            << testing::PrintToString(window->getSize());
    }
}

TEST_F(WindowsWithoutAManagerSmokeTest, APressBringsItsWindowForwardWithTheKeys) {
    ObjectRef<IView> lower = makeWindow(Rect::fromSize(100, 100, 300, 200));
    ObjectRef<IView> upper = makeWindow(Rect::fromSize(200, 150, 300, 200));
    ASSERT_TRUE(lower && upper);
    if (managed(lower)) GTEST_SKIP() << "a window manager runs (CTest runs this on a bare display)";
    ASSERT_TRUE(pumpUntil([&] { return drawn(lower) && drawn(upper); }));
    ASSERT_TRUE(smoke::isAbove(sdlWindow(upper), sdlWindow(lower)));
    // On the strip of the lower window that the upper one leaves.
    xdotool("mousemove 120 120 click 1");
    EXPECT_TRUE(pumpUntil([&] { return smoke::isAbove(sdlWindow(lower), sdlWindow(upper)); }));
    EXPECT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == sdlWindow(lower); }))
        << "keys go to the window in front";
}

// The window with the keys goes, closed by the program or destroyed by another: the window now on top takes
// them (here neither the first nor the last one made), or no window would have any until a press.
TEST_F(WindowsWithoutAManagerSmokeTest, TheWindowOnTopTakesTheKeysWhenTheirWindowGoes) {
    for (const bool fromOutside : {false, true}) {
        SCOPED_TRACE(fromOutside ? "destroyed by another program" : "closed");
        std::vector<ObjectRef<IView>> made;
        for (int i = 0; i < 4; ++i)
            made.push_back(makeWindow(Rect::fromSize(20 + 100 * i, 20 + 40 * i, 300, 200)));
        if (managed(made[0])) GTEST_SKIP() << "a window manager runs (CTest runs this on a bare display)";
        ASSERT_TRUE(pumpUntil([&] {
            return std::all_of(made.begin(), made.end(), [&](const ObjectRef<IView>& w) { return drawn(w); });
        }));
        // The second forward, then the last one, with the keys: the second is next below it.
        xdotool("mousemove 150 80 click 1");
        ASSERT_TRUE(pumpUntil([&] { return smoke::isAbove(sdlWindow(made[1]), sdlWindow(made[2])); }));
        xdotool("mousemove 600 320 click 1");
        ASSERT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == sdlWindow(made[3]); }));
        if (fromOutside) {
            sdl->setWindowTitle(idOf(made[3]), "zadavu-smoke-keys");
            xdotool("search --name '^zadavu-smoke-keys$' windowclose");
            ASSERT_TRUE(pumpUntil([&] { return gui.countWindows() == 3; }));
        } else {
            gui.closeWindow(made[3]);
        }
        EXPECT_TRUE(pumpUntil([&] { return SDL_GetKeyboardFocus() == sdlWindow(made[1]); }));
        for (const ObjectRef<IView>& window : made)
            gui.closeWindow(window);
    }
}

// A window manager that is starting up may drop the map request of a window made in that moment. Showing
// the window does not wait for its mapping for good: the window is asked again until it is mapped, and the
// loop goes on meanwhile.
TEST_F(WindowsWithoutAManagerSmokeTest, AWindowWhoseMapRequestWasDroppedIsMappedAllTheSame) {
    ObjectRef<IView> probe = makeWindow(Rect::fromSize(0, 0, 40, 40));
    ASSERT_TRUE(probe);
    if (managed(probe)) GTEST_SKIP() << "a window manager runs (CTest runs this on a bare display)";
    gui.closeWindow(probe);
    smoke::DroppingWindowManager manager;
    ASSERT_TRUE(manager.running());
    const test::Watchdog watchdog(std::chrono::seconds(60), "showing a window whose map request was dropped");
    ObjectRef<IView> window = makeWindow(Rect::fromSize(100, 100, 300, 200));
    ASSERT_TRUE(window);
    EXPECT_TRUE(pumpUntil([&] { return smoke::isMapped(sdlWindow(window)); }));
    EXPECT_EQ(manager.dropped(), 1) << "its first map request was dropped";
    EXPECT_TRUE(pumpUntil([&] { return drawn(window); })) << "the loop goes on and the window shows";
}

} // namespace
} // namespace tz
