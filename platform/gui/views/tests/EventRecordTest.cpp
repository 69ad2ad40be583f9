/*
 * Pins down values that GUI code compares or shows literally: the fields of mouse and gesture
 * records, key codes, the text form of identifiers, and the GUI back end chosen from environment
 * strings. The value tests walk tables of cases and need no running GUI. Where the code under test
 * ends the program, a death test runs the case in a child process and checks its exit code and
 * error output. The last tests use the GUI fixture to create view classes through the plug-in
 * manager; the one that swaps a registered factory has to put the real one back before it ends.
 */
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tz::test {
namespace {

// The buffer has one byte beyond kTextLength for the terminating zero and starts zeroed, since the
// returned string is built up to the first zero byte.
std::string textOf(const UID& uid) {
    char buffer[UID::kTextLength + 1] = {};
    uid.format(buffer, sizeof buffer);
    return buffer;
}

TEST(EventRecords, TheEmptyMouseRecordAndARealOne) {
    const MouseEvent empty;
    EXPECT_EQ(empty.eventClass, kMouseEvent);
    EXPECT_EQ(empty.type, MouseEvent::kDown);
    EXPECT_EQ(empty.time, 0.0);
    EXPECT_EQ(empty.keys, 0u);
    EXPECT_EQ(empty.inputSource, 3u) << "the mouse";
    EXPECT_EQ(empty.position, Point(0, 0));
    // A default record and one from make() differ here: finalWord is -1 against 0, and clickCount
    // 0 against 1.
    EXPECT_EQ(empty.finalWord, -1);
    EXPECT_EQ(empty.clickCount, 0);

    const MouseEvent real = MouseEvent::make(MouseEvent::kMove, Point(3, 4), kLeftButton | kShiftKey, 1.5);
    EXPECT_EQ(real.type, MouseEvent::kMove);
    EXPECT_EQ(real.finalWord, 0);
    EXPECT_EQ(real.inputSource, static_cast<std::uint32_t>(MouseEvent::kMouseInput));
    EXPECT_EQ(real.clickCount, 1);
    // Buttons and modifiers share the keys word. The mask drops kLeftButton, so kShiftKey is all
    // that remains.
    EXPECT_EQ(real.keys & kModifierMask, static_cast<std::uint32_t>(kShiftKey));

    // What the zoom wheel compares: the modifiers under the mask equal to the zoom key alone.
    EXPECT_EQ((kZoomKey | kLeftButton) & kModifierMask, 0x10u);
    // With Shift held as well, the masked word is no longer 0x10. Comparing for equality rejects
    // that combination, where testing the zoom bit alone would accept it.
    EXPECT_NE((kZoomKey | kShiftKey) & kModifierMask, 0x10u);

    GestureEvent gesture;
    // The three parts combine to 0x210004. kind() has to drop the phase and the foreign bit,
    // giving 0x10000, and phase() has to drop the rest, giving 4.
    gesture.code = GestureEvent::kTap | GestureEvent::kEnd | 0x200000; // a bit beyond the kind
    EXPECT_EQ(gesture.kind(), 0x10000u);
    EXPECT_EQ(gesture.phase(), 4u);
}

TEST(EventRecords, KeyCodesTheDialogsCompare) {
    // The expected values are literal numbers, so renumbering the enumeration fails here even if
    // the code still compiles.
    EXPECT_EQ(kKeyReturn, 3);
    EXPECT_EQ(kKeyEnter, 4);
    EXPECT_EQ(kKeyEscape, 9);
    EXPECT_EQ(kKeySpace, 10);
}

// Identifiers fixed by the callers, checked against their text form.
TEST(EventRecords, IdentifiersMatchTheirTextForm) {
    struct Case {
        const char* what;
        UID uid;
        const char* text;
    };
    // Two texts occur twice: the plain view class equals IView::iid, and the touch feedback class
    // equals its interface. An identifier by itself therefore does not tell whether it names a
    // class or an interface.
    const Case cases[] = {
        {"view", IView::iid, "{F5B09F71-6F3F-4F03-A54A-B249B82962D6}"},
        {"plain view class", kPlainViewClass, "{F5B09F71-6F3F-4F03-A54A-B249B82962D6}"},
        {"user control view class", kUserControlViewClass, "{6C6A508A-4629-4DCE-B4B4-1398DFB0D612}"},
        {"controller host", IViewControllerHost::iid, "{4003F312-1C59-46F8-92C0-54ECCD45D4EF}"},
        {"controller", IViewController::iid, "{039CA430-93AD-45D1-9519-95A4810A66B5}"},
        {"mouse handler", IMouseHandler::iid, "{046FE558-669C-4CF4-A385-2DB6D2A0B258}"},
        {"touch handler", ITouchHandler::iid, "{30D0BC8C-84EB-48FE-A9E4-1854ADA240AA}"},
        {"theme", ITheme::iid, "{9D9E7CB6-FE4A-426E-8641-BDDA4584843B}"},
        {"touch feedback", ITouchFeedback::iid, "{2A38F2E9-2AD2-4C3F-9C46-A6DDE5BF5AE6}"},
        {"touch feedback class", kTouchFeedbackClass, "{2A38F2E9-2AD2-4C3F-9C46-A6DDE5BF5AE6}"},
        {"scroll view", IScrollView::iid, "{B1641082-7C04-41F2-8D20-5DB8817DF737}"},
        {"property 15", kViewObject15Interface, "{297AC812-2B1B-4C61-BEBC-03074AD04BFA}"},
        {"idle task", IIdleTask::iid, "{6E55FF36-0FD5-43A9-9D0A-BCC3782100A3}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(textOf(c.uid), c.text);
    }
}

TEST(GUIBackendChoice, HeadlessWithoutADisplayOrWhenAskedFor) {
    struct Case {
        const char* what;
        const char* gui;
        const char* display;
        const char* wayland;
        const char* expected;
    };
    // Empty display variables count as unset. The request "headless" wins over a display, while
    // "sdl" and "window" force nothing: the display alone decides, so "window" without one still
    // gives "headless".
    const Case cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, "headless"},
        {"empty display variables", "", "", "", "headless"},
        {"an X display", nullptr, ":0", nullptr, "sdl"},
        {"a Wayland display", nullptr, nullptr, "wayland-0", "sdl"},
        {"asked for headless despite a display", "headless", ":0", "wayland-0", "headless"},
        {"another request keeps the display rule", "sdl", ":0", nullptr, "sdl"},
        {"another request without a display", "window", nullptr, nullptr, "headless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(ZorvChooseGUIBackend(c.gui, c.display, c.wayland), c.expected);
    }
    // The function above only names a choice from its arguments. What gets created also depends on
    // what is linked in, so headless is expected here without setting the environment first.
    EXPECT_STREQ(ZorvCreateGUIBackend()->getName(), "headless") << "no window back end is built";
}

/** In a death test's child: the environment set, windows required, then the back end's name said. */
[[noreturn]] void requireWindowsWith(const char* gui, const char* display) {
    // Null means that the variable must be absent, so it is unset and not left as the test run
    // inherited it. The changes stay in the death test's child process.
    gui ? setenv("ZADAVU_GUI", gui, 1) : unsetenv("ZADAVU_GUI");
    display ? setenv("DISPLAY", display, 1) : unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ZorvRequireWindows("Try --without.");
    // Reached only if ZorvRequireWindows returns. The name goes to standard error because that is
    // the stream EXPECT_EXIT matches its pattern against.
    std::fprintf(stderr, "%s\n", ZorvGetGUI().getBackend().getName());
    // EXPECT_EXIT fails when its statement returns, so the path without an error needs an exit of
    // its own.
    std::exit(0);
}

TEST(GUIBackendChoice, RequiredWindowsEndTheProgramWhereNoneOpensUnlessHeadlessIsAskedFor) {
    // In this style the child starts the test program anew and runs up to this death test, so GUI
    // state that earlier tests left in the parent process does not reach it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        const char* gui;
        const char* display;
        int exitCode;
        const char* said; // all of standard error
    };
    // The patterns are anchored at both ends, so one extra line of output fails a row. Code 1 goes
    // with the error text, and code 0 with the name printed after ZorvRequireWindows returned.
    const Case cases[] = {
        {"no display", nullptr, nullptr, 1,
         "^error: no window can open: neither DISPLAY nor WAYLAND_DISPLAY is set\\. Try --without\\.\n$"},
        {"a display, no window back end built", nullptr, ":0", 1,
         "^error: no window can open: the window back end does not start \\(this program has none "
         "linked\\)\\. "
         "Try --without\\.\n$"},
        {"headless asked for", "headless", nullptr, 0, "^headless\n$"},
        {"headless asked for despite a display", "headless", ":0", 0, "^headless\n$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(requireWindowsWith(c.gui, c.display), ::testing::ExitedWithCode(c.exitCode), c.said);
    }
}

class ViewClassesTest : public GUITest {};

TEST_F(ViewClassesTest, StartupRegistersEveryClassWithItsFaces) {
    struct Case {
        const char* what;
        UID classID;
        UID face;
    };
    // One class can offer several faces, so class and interface are given separately: the user
    // control view is created three times, for IView, IViewControllerHost and ISubject.
    const Case cases[] = {
        {"user control view", kUserControlViewClass, IView::iid},
        {"user control view's host face", kUserControlViewClass, IViewControllerHost::iid},
        {"user control view's subject face", kUserControlViewClass, ISubject::iid},
        {"plain view", kPlainViewClass, IView::iid},
        {"scroll view", kScrollViewClass, IScrollView::iid},
        {"scroll view as a view", kScrollViewClass, IView::iid},
        {"touch feedback", kTouchFeedbackClass, ITouchFeedback::iid},
        {"visual style", IVisualStyle::iid, IVisualStyle::iid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(c.classID, c.face, &out), kResultOk);
        // The caller owns one reference to the new instance; without this release every row would
        // leak one.
        static_cast<IUnknown*>(out)->release();
    }
}

/** A stand-in for a registered class. */
class FakeFeedback : public tz::Counted<ITouchFeedback> {
public:
    void attach(IView*) override {}
    void show(const Point&, std::uint32_t) override { ++shown; }
    void hide() override {}
    // Counts show() calls, which lets the test see that a call landed in this object.
    int shown = 0;
};

TEST_F(ViewClassesTest, AFakeRegisteredFirstIsKept) {
    IPlugInManager& manager = ZorvGetPlugInManager();
    // The fixture's startup has already registered the class, so its factory has to go before the
    // fake can take the identifier.
    ASSERT_TRUE(manager.unregisterFactory(kTouchFeedbackClass));
    ASSERT_TRUE(manager.registerFactory(kTouchFeedbackClass,
                                        [] { return static_cast<IUnknown*>(new FakeFeedback); }));
    // A second startup meets a factory already present for this class and has to leave it in
    // place.
    gui.startup(nullptr);
    void* out = nullptr;
    ASSERT_EQ(manager.createInstance(kTouchFeedbackClass, ITouchFeedback::iid, &out), kResultOk);
    // Takes over the reference that createInstance handed out, without adding another.
    ObjectRef<ITouchFeedback> feedback = adoptRef(static_cast<ITouchFeedback*>(out));
    feedback->show(Point(1, 1), 0x30);
    // The downcast holds only if the fake's factory made the object; a count of 1 shows that the
    // call above reached it.
    EXPECT_EQ(static_cast<FakeFeedback*>(feedback.get())->shown, 1);
    // The order matters: registration keeps a factory that is already there, so the fake has to be
    // gone before ZorvRegisterViewClasses can put the real class back.
    manager.unregisterFactory(kTouchFeedbackClass);
    ZorvRegisterViewClasses(); // the real one again
}

} // namespace
} // namespace tz::test
