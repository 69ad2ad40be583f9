// Window places under a window manager (CTest runs this under Xvfb with openbox): a window made where
// another one was, as a program's next start makes it from the place it stored, opens at that place, its
// inside where the inside was, however large the frame the window manager adds.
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
    {
        // The window manager comes up beside the test: it is waited for.
        ObjectRef<IView> probe = makeWindow(Rect::fromSize(0, 0, 40, 40));
        if (!pumpUntil([&] { return smoke::windowManagerRuns(sdlWindow(probe)); }))
            GTEST_SKIP() << "no window manager on the display (CTest starts openbox)";
        ASSERT_TRUE(pumpUntil([&] { return framed(probe); })) << "the window manager frames its windows";
        gui.closeWindow(probe);
    }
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
