// The fixture of the smoke tests of real windows: the GUI on the SDL back end of the display CTest gives
// (skipped without one), passes run until a condition holds.
#pragma once

#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/window/SdlBackend.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace tz::smoke {

class SdlSmokeTest : public test::GUITest {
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
        return SDL_GetWindowFromID(sdlWindowIdForTesting(*sdl, idOf(window)));
    }

    /** Runs xdotool with the arguments (the pointer and keys as a user moves them), or a failed test. */
    static void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
    }

    std::shared_ptr<SdlBackend> sdl;
};

} // namespace tz::smoke
