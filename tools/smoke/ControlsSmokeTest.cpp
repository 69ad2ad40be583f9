// The window back end with the real controls on a real X display (CTest runs this under Xvfb): the
// pointer drags a slider, which makes one edit of its parameter; the keyboard types into an editor; closing
// the windows as a window manager does closes them, and closing the last one quits.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/application/parameters/FloatParam.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/StringParam.h"
#include "framework/application/parameters/testing/ParamTesting.h"
#include "framework/controls/stock/Slider.h"
#include "framework/controls/stock/StockControl.h"
#include "framework/controls/stock/StockControls.h"
#include "framework/controls/stock/TextControls.h"
#include "platform/gui/services/FrameworkConfiguration.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/window/SdlBackend.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"
#include "tools/smoke/SdlSmokeTest.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace tz {
namespace smoke {
bool askWindowToClose(SDL_Window* window);
} // namespace smoke

namespace {

class ControlsSmokeTest : public smoke::SdlSmokeTest {
protected:
    void SetUp() override {
        smoke::SdlSmokeTest::SetUp();
        if (!sdl || IsSkipped() || HasFatalFailure()) return;
        registerStockControls();
        // Relative drags: the value follows the pointer's way from the press, wherever the press was.
        ZorvGetFrameworkConfiguration().setValue(Slider::kModeSection, Slider::kModeKey, Variant(0));
    }
    void TearDown() override {
        if (!sdl) return;
        ZorvGetFrameworkConfiguration().removeValue(Slider::kModeSection, Slider::kModeKey);
        smoke::SdlSmokeTest::TearDown();
        unregisterStockControls();
    }

    /** A control of the class at rect (window points) in the window, holding the parameter. */
    IView* place(IView* window, const UID& classID, Rect rect, IParameter* parameter) {
        ObjectRef<IView> view = makeView(classID, rect);
        if (!view) return nullptr;
        window->addChild(view.get());
        EXPECT_TRUE(getParameterControl(view.get())->setParameter(parameter));
        return view.get(); // the window keeps it
    }

    /** Where a point of the window lies on the screen, as xdotool takes it. */
    std::string onScreen(IView* window, Point at) const {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(sdlWindow(window), &x, &y);
        return std::to_string(x + at.x) + " " + std::to_string(y + at.y);
    }

    static std::string joined(const std::vector<std::string>& events) {
        std::string text;
        for (const std::string& event : events)
            text += (text.empty() ? "" : ", ") + event;
        return text;
    }
};

TEST_F(ControlsSmokeTest, ADraggedSliderMakesOneEditOfItsParameter) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(40, 40, 120, 180));
    auto level = makeRef<FloatParam>(MutableCString("level"));
    level->setMin(Variant(0.0));
    level->setMax(Variant(1.0));
    level->setValue(Variant(0.5), false);
    auto controller = makeRef<test::RecordingController>();
    level->connect(controller.get(), 1);
    ASSERT_TRUE(place(window, Slider::kClassID, Rect(20, 20, 60, 130), level.get()));
    ASSERT_TRUE(pumpUntil([&] { return sdlCountFramesForTesting(*sdl, idOf(window)) > 0; }));

    // Up by a quarter of the slider's travel (104 points of 110: the thumb takes the rest), in steps.
    xdotool("mousemove " + onScreen(window, Point(40, 60)) + " mousedown 1 mousemove " +
            onScreen(window, Point(40, 47)) + " mousemove " + onScreen(window, Point(40, 34)) + " mouseup 1");
    EXPECT_TRUE(pumpUntil([&] { return !controller->events.empty() && controller->events.back() == "end"; }))
        << joined(controller->events);
    const auto& events = controller->events;
    ASSERT_GE(events.size(), 3u) << joined(events);
    EXPECT_EQ(events.front(), "begin") << joined(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "begin"), 1) << joined(events);
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 1) << joined(events);
    EXPECT_EQ(events[events.size() - 2], "update 0.75") << joined(events);
    EXPECT_DOUBLE_EQ(level->getValue().asDouble(), 0.75);
    EXPECT_FALSE(level->hasFlag(IParameter::kEditing));
}

TEST_F(ControlsSmokeTest, TextTypedIntoAnEditorReachesItsParameter) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(40, 40, 240, 80));
    auto name = makeRef<StringParam>(MutableCString("name"));
    name->fromString(String::fromUTF8("hello"), false);
    auto controller = makeRef<test::RecordingController>();
    name->connect(controller.get(), 1);
    ASSERT_TRUE(place(window, TextEditor::kClassID, Rect(20, 20, 200, 60), name.get()));
    ASSERT_TRUE(pumpUntil([&] { return sdlCountFramesForTesting(*sdl, idOf(window)) > 0; }));

    // A click near the right end puts the caret after the text and gives the editor the focus.
    xdotool("mousemove " + onScreen(window, Point(190, 40)) + " click 1");
    ASSERT_TRUE(pumpUntil([&] { return sdl->isTextInputOn(); })) << "the window system's text input is off";
    xdotool("type ' world'");
    xdotool("key Return");
    EXPECT_TRUE(pumpUntil([&] { return !controller->events.empty() && controller->events.back() == "end"; }))
        << joined(controller->events);
    String text;
    name->getString(text);
    EXPECT_EQ(text.toUTF8(), "hello world");
    EXPECT_EQ(joined(controller->events), "begin, update hello world, end");
}

TEST_F(ControlsSmokeTest, ClosingEveryWindowQuits) {
    ObjectRef<IView> first = makeWindow(Rect::fromSize(20, 20, 100, 80));
    ObjectRef<IView> second = makeWindow(Rect::fromSize(200, 20, 100, 80));
    ASSERT_TRUE(pumpUntil([&] {
        return sdlCountFramesForTesting(*sdl, idOf(first.get())) > 0 &&
               sdlCountFramesForTesting(*sdl, idOf(second.get())) > 0;
    }));

    ASSERT_TRUE(smoke::askWindowToClose(sdlWindow(first.get())));
    EXPECT_TRUE(pumpUntil([&] { return gui.countWindows() == 1; }));
    EXPECT_EQ(gui.getWindow(0), second.get());
    EXPECT_FALSE(gui.isQuitting(0)) << "a window is still open";

    ASSERT_TRUE(smoke::askWindowToClose(sdlWindow(second.get())));
    EXPECT_TRUE(pumpUntil([&] { return gui.isQuitting(0); }));
    EXPECT_EQ(gui.countWindows(), 0);
}

} // namespace
} // namespace tz
