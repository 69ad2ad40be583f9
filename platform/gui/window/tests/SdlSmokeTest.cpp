// The SDL back end end to end on a real X display (CTest runs it under Xvfb, cmake/run_with_xvfb.sh): two
// windows present what the GUI drew, xdotool drags and types into them, windows destroyed by another
// program close (also under a window manager: CTest runs those cases again with openbox), a post from
// another thread wakes the run loop.
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/window/SdlBackend.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"
#include "platform/gui/window/testing/Watchdog.h"
#include "platform/system/threads/SignalHandler.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace tz {
namespace {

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

    bool logHas(const std::string& text) const {
        return std::any_of(log.begin(), log.end(),
                           [&text](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    static void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << "xdotool " << arguments;
    }

    std::shared_ptr<SdlBackend> sdl;
};

TEST_F(SdlSmokeTest, WindowsShowWhatTheGUIDrew) {
    ObjectRef<IView> first = makeWindow(Rect::fromSize(20, 20, 160, 120));
    ObjectRef<IView> second = makeWindow(Rect::fromSize(300, 20, 120, 90));
    auto a = control(first, "first");
    auto b = control(second, "second");
    a->fill = Color(0x10, 0x80, 0x30);
    b->fill = Color(0x90, 0x20, 0x70);
    ObjectRef<IView> inner = makeView(Rect(10, 10, 60, 40));
    first->addChild(inner);
    control(inner, "inner")->fill = Color(0xF0, 0xE0, 0x10);
    gui.runPass();
    // A display refreshes: frames are spaced by its period (X's shared window surface shows them).
    EXPECT_GT(sdl->getFrameInterval(), 0);
    EXPECT_LE(sdl->getFrameInterval(), 50);
    for (IView* window : {first.get(), second.get()}) {
        ObjectRef<IBitmap> shown = adoptRef(sdlReadWindowForTesting(*sdl, idOf(window)));
        IBitmap* drawn = NativeView::from(window)->windowState()->surface.get();
        ASSERT_TRUE(shown && drawn);
        ASSERT_EQ(shown->getPixelWidth(), drawn->getPixelWidth());
        ASSERT_EQ(shown->getPixelHeight(), drawn->getPixelHeight());
        int differing = 0;
        for (std::int32_t y = 0; y < drawn->getPixelHeight(); ++y)
            for (std::int32_t x = 0; x < drawn->getPixelWidth(); ++x)
                differing += shown->getPixel(x, y) != drawn->getPixel(x, y);
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(SdlSmokeTest, ThePointerDragsAndTheKeyboardTypesIntoTheWindow) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(40, 40, 200, 150));
    auto controller = control(window, "window");
    controller->fill = Color(0x40, 0x40, 0x40);
    controller->logHover = false;
    controller->mouseHandler = makeRef<test::RecordingMouseHandler>("drag", log);
    ASSERT_TRUE(pumpUntil([&] { return sdlCountFramesForTesting(*sdl, idOf(window)) > 0; }));
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(SDL_GetWindowFromID(sdlWindowIdForTesting(*sdl, idOf(window))), &x, &y);
    xdotool("mousemove " + std::to_string(x + 20) + " " + std::to_string(y + 20) + " mousedown 1 mousemove " +
            std::to_string(x + 80) + " " + std::to_string(y + 60) + " mouseup 1");
    EXPECT_TRUE(pumpUntil([&] { return logHas("drag.end"); })) << testing::PrintToString(log);
    EXPECT_TRUE(logHas("drag.begin 20,20"));
    EXPECT_TRUE(logHas("drag.track 80,60"));

    log.clear();
    xdotool("key Return");
    EXPECT_TRUE(pumpUntil([&] { return logHas("window:1/0"); })) << testing::PrintToString(log);
}

// Another program (a desktop tool, a compositor that crashed) destroys a window: the GUI closes it as if
// its user had, X's errors about it end nothing, and the other window and new ones go on showing.
TEST_F(SdlSmokeTest, AWindowDestroyedFromOutsideIsClosed) {
    ObjectRef<IView> kept = makeWindow(Rect::fromSize(20, 20, 160, 120));
    ObjectRef<IView> gone = makeWindow(Rect::fromSize(200, 20, 160, 120));
    control(kept, "kept")->fill = Color(0x10, 0x80, 0x30);
    control(gone, "gone")->fill = Color(0x90, 0x20, 0x70);
    sdl->setWindowTitle(idOf(gone), "zadavu-smoke-destroyed");
    ASSERT_TRUE(pumpUntil([&] { return sdlCountFramesForTesting(*sdl, idOf(gone)) > 0; }));
    xdotool("search --name '^zadavu-smoke-destroyed$' windowclose");
    // It keeps drawing meanwhile, as a program does that does not know yet.
    EXPECT_TRUE(pumpUntil([&] {
        gone->invalidate(Rect(0, 0, 160, 120));
        return gui.countWindows() == 1;
    }));
    EXPECT_EQ(gui.getWindow(0), kept.get());
    ObjectRef<IView> again = makeWindow(Rect::fromSize(200, 20, 160, 120));
    control(again, "again")->fill = Color(0x20, 0x20, 0x90);
    EXPECT_TRUE(pumpUntil([&] { return sdlCountFramesForTesting(*sdl, idOf(again)) > 0; }));
    // The last ones going, as their user closing the last window: the program quits.
    sdl->setWindowTitle(idOf(kept), "zadavu-smoke-destroyed");
    sdl->setWindowTitle(idOf(again), "zadavu-smoke-destroyed");
    EXPECT_FALSE(gui.isQuitting(0));
    xdotool("search --name '^zadavu-smoke-destroyed$' windowclose %@");
    EXPECT_TRUE(pumpUntil([&] { return gui.isQuitting(0); }));
    EXPECT_EQ(gui.countWindows(), 0);
}

// Destroyed by another program one after another, each once it shows. Under a window manager, closing such
// a window waited inside SDL for ever in most rounds: SDL hides a window it destroys, asks the window
// system whether it is mapped (a failed request about a window that is gone answers whatever the stack
// held) and then waits for its unmapping, which never comes.
TEST_F(SdlSmokeTest, WindowsDestroyedFromOutsideOneAfterAnotherAreClosed) {
    const test::Watchdog watchdog(std::chrono::seconds(60), "closing a window destroyed from outside hung");
    ObjectRef<IView> kept = makeWindow(Rect::fromSize(20, 20, 160, 120));
    control(kept, "kept")->fill = Color(0x10, 0x80, 0x30);
    for (int round = 1; round <= 30; ++round) {
        SCOPED_TRACE(round);
        ObjectRef<IView> gone = makeWindow(Rect::fromSize(200, 20, 160, 120));
        control(gone, "gone")->fill = Color(0x90, 0x20, 0x70);
        sdl->setWindowTitle(idOf(gone), "zadavu-smoke-destroyed");
        ASSERT_TRUE(pumpUntil([&] { return sdlCountFramesForTesting(*sdl, idOf(gone)) > 0; }));
        xdotool("search --name '^zadavu-smoke-destroyed$' windowclose");
        ASSERT_TRUE(pumpUntil([&] { return gui.countWindows() == 1; }));
    }
    EXPECT_FALSE(gui.isQuitting(0));
}

TEST_F(SdlSmokeTest, APostFromAnotherThreadWakesTheRunLoop) {
    test::MessageFactoryScope messages;
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 50, 50));
    auto quitter = makeRef<test::MessageRecorder>("quitter", log);
    quitter->reaction = [this](const std::string&) { gui.quit(7); };
    std::thread poster(
        [&quitter] { ZorvGetSignalHandler().postMessage(quitter.get(), new test::NamedMessage("stop"), 0); });
    EXPECT_EQ(gui.run(), 7);
    poster.join();
    EXPECT_EQ(log, (test::Log{"quitter:stop"}));
}

} // namespace
} // namespace tz
