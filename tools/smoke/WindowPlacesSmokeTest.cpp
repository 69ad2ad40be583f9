// Window places under a window manager (CTest runs this under Xvfb with openbox): a window made where
// another one was, as a program's next start makes it from the place it stored, opens at that place, its
// inside where the inside was, however large the frame the window manager adds; a window asked partly off
// the screen keeps its frame on it; maximizing is heard and asked of the window manager.
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/View.h"
#include "tools/smoke/SdlSmokeTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>

namespace tz {

// Readable failures.
inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.left << "," << rect.top << " " << rect.width() << "x" << rect.height() << ")";
}

namespace smoke {
bool windowManagerRuns(SDL_Window* window);
} // namespace smoke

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
            return framed(window) && sdl->countFrames(idOf(window)) > 0 &&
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
    ASSERT_TRUE(pumpUntil([&] { return framed(window) && sdl->countFrames(idOf(window)) > 0; }));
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
    ASSERT_TRUE(pumpUntil([&] { return framed(window) && sdl->countFrames(idOf(window)) > 0; }));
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

} // namespace
} // namespace tz
