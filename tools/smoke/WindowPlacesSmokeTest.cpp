// Window places under a window manager (CTest runs this under Xvfb with openbox): a window made where
// another one was, as a program's next start makes it from the place it stored, opens at that place, its
// inside where the inside was, however large the frame the window manager adds.
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/window/SdlBackend.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace tz {

// Readable failures.
inline void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.left << "," << rect.top << " " << rect.width() << "x" << rect.height() << ")";
}

namespace smoke {
bool windowManagerRuns(SDL_Window* window);
} // namespace smoke

namespace {

class WindowPlacesSmokeTest : public test::GUITest {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (CTest runs this under Xvfb)";
        std::string error;
        sdl = SdlBackend::create(error);
        ASSERT_TRUE(sdl) << error;
        test::GUITest::SetUp();
        gui.setBackend(sdl);
    }
    void TearDown() override {
        if (!sdl) return;
        test::GUITest::TearDown();
        sdl.reset();
    }

    /** Runs passes (waiting between them) until done says so; a bounded number of them. */
    template <class Done>
    bool pumpUntil(Done done) {
        for (int i = 0; i < 400; ++i) {
            gui.runPass();
            if (done()) return true;
            sdl->waitForEvents(25);
        }
        return false;
    }

    SDL_Window* sdlWindow(IView* window) const {
        return SDL_GetWindowFromID(sdl->getSdlWindowId(idOf(window)));
    }
    /** Whether the window manager has framed the window (its frame's sizes are known). */
    bool framed(IView* window) const {
        int top = 0;
        int left = 0;
        return SDL_GetWindowBordersSize(sdlWindow(window), &top, &left, nullptr, nullptr) == 0 &&
               (top > 0 || left > 0);
    }

    std::shared_ptr<SdlBackend> sdl;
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
