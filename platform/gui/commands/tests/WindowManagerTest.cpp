// The window manager: windows by name, their stored states, and menus read from menu documents.
#include "platform/gui/commands/WindowManager.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/system/core/Resources.h"
#include "platform/system/core/testing/DebugCapture.h"
#include "platform/text/Conditions.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tz {
namespace {

// A theme that knows the forms it is given and makes plain views of them, noting the controller; a form
// with a title gives its view that title as written.
class FormTheme final : public Counted<ITheme> {
public:
    explicit FormTheme(std::set<std::string> forms) : forms(std::move(forms)) {}
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // An unknown form gives null, which is how tests reach the path of a window whose form is
    // missing. A known form adds one entry to controllers, so the size of that list counts how
    // often forms were made.
    IView* createView(const char* form, IUnknown* controller) override {
        if (!forms.count(form)) return nullptr;
        controllers.push_back(controller);
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        auto* view = static_cast<IView*>(out);
        // The recorder is attached before the limits and the title are set, so it is already
        // listening when the window manager later sizes the form.
        if (const auto recorder = recorders.find(form); view && recorder != recorders.end())
            recorder->second->attachTo(view);
        // A form listed here gets a minimum and no maximum. The entry is read while the form is
        // made, so a test must set it before it opens the window.
        if (const auto minimum = minimums.find(form); view && minimum != minimums.end())
            view->setSizeLimits(minimum->second, Point(kNoSizeLimit, kNoSizeLimit));
        // The title goes in with its variables unreplaced: turning $APPNAME into a name is left to
        // the window manager, which is what the title test checks.
        if (const auto title = titles.find(form); view && title != titles.end()) {
            const auto text = adoptRef(ZorvCreateStringFromCString(kEncodingUTF8, title->second.c_str(), -1));
            VariantData value;
            value.type = VariantData::kString;
            // The variant borrows the string from text, which holds it until the end of this block
            // and so past the setProperty call.
            value.string = text.get();
            view->setProperty(kViewTitle, value);
        }
        return view;
    }
    std::set<std::string> forms;
    std::map<std::string, std::string> titles;
    std::map<std::string, Point> minimums;
    std::map<std::string, ObjectRef<test::RecordingViewController>> recorders;
    // Plain pointers, kept for counting and for comparing addresses; they hold no reference to the
    // controllers.
    std::vector<IUnknown*> controllers;
};

/** A view's title in UTF-8 (empty when it has none). */
std::string titleOf(const IView* view) {
    VariantData value;
    // A missing view, a missing property, a value of another kind and a null string all read as an
    // empty title, so the kind is checked before the string is touched.
    if (!view || !view->getProperty(value, kViewTitle) || value.kind() != VariantData::kString ||
        !value.string)
        return {};
    // The characters are copied into a string of our own here, before the release below can take
    // the text away.
    const std::string text = textcodec::toValidUtf8(
        std::u16string_view(value.string->getCharacters(), static_cast<std::size_t>(value.string->length())));
    // The value may or may not carry a reference of its own; one that is owned has to be given
    // back here, or the string would leak.
    if (value.isOwned()) value.string->release();
    return text;
}

// Copies the entries into a sorted map, so that tests can look them up by key whatever order the
// dictionary keeps. Should a key occur twice, the later entry wins.
std::map<std::string, std::string> storedEntriesOf(const ICStringDictionary& dictionary) {
    std::map<std::string, std::string> entries;
    for (std::int32_t i = 0; i < dictionary.countEntries(); ++i)
        entries[dictionary.getKeyAt(i)] = dictionary.getValueAt(i);
    return entries;
}

// The common ground of the tests here. The window manager is one object shared by the whole
// program, so a test's windows, theme and kept places would reach the next test without the
// resets; theme, controller and capture are made anew for each test.
class WindowManagerTest : public test::GUITest {
protected:
    // The GUI fixture is set up first, then the window manager is emptied, then it gets the theme.
    // Tests that call reset themselves to play a new start set the theme again right after it, as
    // here.
    void SetUp() override {
        test::GUITest::SetUp();
        windows.reset();
        windows.setTheme(theme);
    }
    // The reverse of the set-up: the windows go while the GUI fixture still stands.
    void TearDown() override {
        windows.reset();
        test::GUITest::TearDown();
    }

    // Three windows, each named as its form. Mixer alone has a controller, and a place away from
    // the origin: 10,10 to 410,310, so 400 x 300. A failed ASSERT leaves this helper but not the
    // test that called it.
    void registerWindows() {
        ASSERT_TRUE(
            windows.registerWindow({"Mixer", "Mixer", "Main", "", Rect(10, 10, 410, 310)}, controller));
        ASSERT_TRUE(
            windows.registerWindow({"Browser", "Browser", "Popup", "side", Rect(0, 0, 200, 600)}, nullptr));
        ASSERT_TRUE(
            windows.registerWindow({"Editor", "Editor", "Popup", "side", Rect(0, 0, 300, 300)}, nullptr));
    }

    // A reference to the shared window manager, not one made for the test.
    IWindowManager& windows = ZorvGetWindowManager();
    ObjectRef<FormTheme> theme = makeRef<FormTheme>(std::set<std::string>{"Mixer", "Browser", "Editor"});
    // The menu serves as some object with an identity: the first test checks that this very
    // pointer reaches the theme.
    ObjectRef<IUnknown> controller = adoptRef<IUnknown>(ZorvCreateMenu());
    // Gathers the warnings given during a test, so that tests can demand some, an exact number or
    // none.
    DebugCapture capture;
};

// Follows one window through its states. Open and shown differ: a hidden window is still open and
// keeps its form, while a closed one has to be made again but stays registered.
TEST_F(WindowManagerTest, WindowsOpenFromTheirFormWithTheirControllerAndShowHideAndClose) {
    registerWindows();
    const ObjectRef<test::MessageRecorder> recorder = makeRef<test::MessageRecorder>("windows", log);
    // Observed from here on, after the registration, so the log compared at the end holds what
    // opening, hiding, showing and closing send.
    windows.getSubject()->addObserver(recorder);
    EXPECT_FALSE(windows.isWindowOpen("Mixer"));
    ASSERT_TRUE(windows.openWindow("Mixer"));
    EXPECT_TRUE(windows.isWindowShown("Mixer"));
    ASSERT_EQ(theme->controllers.size(), 1u);
    EXPECT_EQ(theme->controllers[0], controller.get());
    IView* view = windows.getWindowView("Mixer");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->countChildren(), 1);
    // The form's rectangle is relative to its window: Mixer lies at 10,10 to 410,310, so its form
    // fills 0,0 to 400,300.
    EXPECT_EQ(view->getChild(0)->getSize(), Rect(0, 0, 400, 300));

    EXPECT_TRUE(windows.hideWindow("Mixer"));
    EXPECT_TRUE(windows.isWindowOpen("Mixer"));
    EXPECT_FALSE(windows.isWindowShown("Mixer"));
    EXPECT_TRUE(windows.showWindow("Mixer", true));
    EXPECT_TRUE(windows.isWindowShown("Mixer"));
    EXPECT_EQ(theme->controllers.size(), 1u) << "showing again makes nothing new";
    EXPECT_TRUE(windows.closeWindow("Mixer"));
    EXPECT_FALSE(windows.isWindowOpen("Mixer"));
    EXPECT_TRUE(windows.isRegistered("Mixer"));
    // Closing a closed window and opening an unknown one fail, and the log compared below shows
    // that neither announces a change.
    EXPECT_FALSE(windows.closeWindow("Mixer"));
    EXPECT_FALSE(windows.openWindow("Unknown"));
    EXPECT_EQ(log, (test::Log{"windows:changed", "windows:changed", "windows:changed", "windows:changed"}))
        << "opened, hidden, shown, closed";
    windows.getSubject()->removeObserver(recorder);
}

// The user closes a window through the GUI alone (its close button): the window is closed for the window
// manager too, and showing it again makes it anew, as many times as the user closes it.
TEST_F(WindowManagerTest, AWindowTheUserClosedOpensAgainWhenShown) {
    registerWindows();
    // Two rounds, since the second user close must be noticed as well as the first. Each round
    // makes the form twice, once for each showWindow, which gives the four controllers counted at
    // the end.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(windows.showWindow("Mixer", true)) << "round " << round;
        IView* closed = windows.getWindowView("Mixer");
        ASSERT_NE(closed, nullptr);
        // Goes to the GUI directly and past the window manager, as a close button does. From here
        // on the pointer in closed is not used again.
        ZorvGetGUI().closeWindow(closed);
        EXPECT_FALSE(windows.isWindowOpen("Mixer")) << "round " << round;
        EXPECT_FALSE(windows.isWindowShown("Mixer")) << "round " << round;
        EXPECT_EQ(windows.getWindowView("Mixer"), nullptr) << "round " << round;

        EXPECT_TRUE(windows.showWindow("Mixer", true)) << "round " << round;
        EXPECT_TRUE(windows.isWindowShown("Mixer")) << "round " << round;
        IView* view = windows.getWindowView("Mixer");
        ASSERT_NE(view, nullptr);
        // Looks the view up in the GUI's own list, since the window manager's word that it is
        // shown would not prove that the GUI has the window.
        bool listed = false;
        for (std::int32_t i = 0; i < ZorvGetGUI().countWindows(); ++i)
            listed = listed || ZorvGetGUI().getWindow(i) == view;
        EXPECT_TRUE(listed) << "round " << round << ": a window of the GUI again";
        // Leaves the window closed, so that the next round's first showWindow has to make it
        // again.
        EXPECT_TRUE(windows.closeWindow("Mixer"));
    }
    EXPECT_EQ(theme->controllers.size(), 4u) << "made anew each time";
}

// The form fills its window and follows its size; a window smaller than the form's minimum scrolls the
// form rather than cutting it.
TEST_F(WindowManagerTest, AFormFollowsItsWindowAndScrollsBelowItsMinimum) {
    // Editor is registered at 300 x 300, so this minimum is met in width (250) and missed in
    // height (400). It is set before the window opens because the theme applies it while making
    // the form.
    theme->minimums["Editor"] = Point(250, 400);
    registerWindows();
    ASSERT_TRUE(windows.openWindow("Mixer"));
    IView* plain = windows.getWindowView("Mixer");
    ASSERT_EQ(plain->countChildren(), 1);
    // From 400 x 300 to 600 x 500, keeping the corner at 10,10; the form follows in size and stays
    // at 0,0 in its window.
    plain->setSize(Rect(10, 10, 610, 510), kSizeAnnounce);
    EXPECT_EQ(plain->getChild(0)->getSize(), Rect(0, 0, 600, 500));

    ASSERT_TRUE(windows.openWindow("Editor"));
    IView* window = windows.getWindowView("Editor");
    ASSERT_EQ(window->countChildren(), 1);
    // A form with a minimum has a scroll view between it and the window, where Mixer's form,
    // without one, is the window's direct child.
    IView* scroller = window->getChild(0);
    ASSERT_TRUE(adoptRef(tz::queryInterface<IScrollView>(scroller)));
    ASSERT_EQ(scroller->countChildren(), 1);
    IView* form = scroller->getChild(0);
    EXPECT_EQ(scroller->getSize(), Rect(0, 0, 300, 300));
    EXPECT_EQ(form->getSize(), Rect(0, 0, 300, 400)) << "as high as its minimum, to be scrolled";
    // Now larger than the minimum in both directions, so there is nothing to scroll and the form
    // fills the scroll view again.
    window->setSize(Rect(0, 0, 500, 600), kSizeAnnounce);
    EXPECT_EQ(scroller->getSize(), Rect(0, 0, 500, 600));
    EXPECT_EQ(form->getSize(), Rect(0, 0, 500, 600));
}

// Views that lay out when told their size (a page switch sizes its page so) hear the window's size when
// the form is made for a window of another size than its own, as a window opened where its user left it.
TEST_F(WindowManagerTest, AFormMadeForItsWindowIsToldItsSize) {
    // A log for the form's messages alone; the recorder writes to it for as long as the form
    // lives.
    test::Log log;
    theme->recorders["Mixer"] = makeRef<test::RecordingViewController>("form", log);
    registerWindows();
    ASSERT_TRUE(windows.openWindow("Mixer"));
    // An entry as the recorder writes it: its name, the message and the event's kind. It is
    // searched for rather than compared with the whole log, as the form may hear other messages
    // too.
    const std::string sized = "form:" + std::to_string(kViewEvent) + "/" + std::to_string(ViewEvent::kSized);
    EXPECT_NE(std::find(log.begin(), log.end(), sized), log.end()) << "the form is made at 400 x 300";
    // Closed here, while the local log still exists: TearDown would close the window after the log
    // is gone, and the recorder could then write to it.
    windows.closeWindow("Mixer");
}

// Every window is titled: by its form, else by the program ("APPNAME"); a window's own title (a host's
// name) comes first. The title reaches the window system.
TEST_F(WindowManagerTest, AWindowIsTitledByItsFormWithTheTextVariablesReplaced) {
    theme->forms.insert("About");
    // Browser and Editor are left without a form title, so that their windows show where a title
    // comes from otherwise.
    theme->titles = {{"About", "About $APPNAME ($UNKNOWN)"}, {"Mixer", "Mixer"}};
    windows.setTextVariable("APPNAME", "Corvid");
    registerWindows();
    ASSERT_TRUE(windows.registerWindow({"About", "About", "Popup", "", Rect(0, 0, 300, 200)}, nullptr));
    // Host is a second window on Editor's form: windows are known by name, and several may share a
    // form. Its title is set below before it opens and has to wait for the window.
    ASSERT_TRUE(windows.registerWindow({"Host", "Editor", "Popup", "", Rect(0, 0, 300, 200)}, nullptr));
    EXPECT_TRUE(windows.setWindowTitle("Host", "Studio A"));
    EXPECT_FALSE(windows.setWindowTitle("Unknown", "Studio B"));
    struct Case {
        const char* window;
        const char* title;
        const char* formTitle;
    };
    // The four sources of a title. About has its form's, with $APPNAME replaced and the unknown
    // variable left as written; Mixer has its form's, with nothing to replace; Browser has none
    // and takes the program's name; Host has its own title, followed by " - " and the program's
    // name. The form's own title stays apart from its window's, hence the third column.
    for (const Case& c : {Case{"About", "About Corvid ($UNKNOWN)", "About Corvid ($UNKNOWN)"},
                          Case{"Mixer", "Mixer", "Mixer"}, Case{"Browser", "Corvid", ""},
                          Case{"Host", "Studio A - Corvid", ""}}) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(windows.openWindow(c.window));
        const IView* view = windows.getWindowView(c.window);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->countChildren(), 1);
        EXPECT_EQ(titleOf(view), c.title) << "the window";
        // Asked of the window system as well, since a title set on the view alone would not be
        // seen by the user. The cast is for idOf, which takes a view that is not const.
        EXPECT_EQ(backend->getWindowTitle(idOf(const_cast<IView*>(view))), c.title) << "the window system's";
        EXPECT_EQ(titleOf(view->getChild(0)), c.formTitle) << "its content";
    }
    EXPECT_TRUE(windows.setWindowTitle("Host", "Studio B"));
    EXPECT_EQ(backend->getWindowTitle(idOf(windows.getWindowView("Host"))), "Studio B - Corvid")
        << "an open window shows its new title at once";
    // Closed and opened again, so that the window is given its title without a program name to
    // fall back on.
    windows.closeWindow("Browser");
    windows.setTextVariable("APPNAME", "");
    ASSERT_TRUE(windows.openWindow("Browser"));
    EXPECT_EQ(titleOf(windows.getWindowView("Browser")), "") << "no form title and no program title";
}

// A window that has only a size opens centred on the first screen; one opened while another is centred
// there moves down and right, so that both show; a window with a place opens there.
TEST_F(WindowManagerTest, NewWindowsOpenCentredOnTheScreenAndDoNotHideEachOther) {
    // One screen of 1280 x 800, whose centre is 640,400; the places expected below are worked out
    // from it.
    backend->setScreens({{Rect(0, 0, 1280, 800), 1}});
    ASSERT_TRUE(windows.registerWindow({"Start", "Mixer", "Main", "", Rect(0, 0, 800, 600)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Welcome", "Browser", "Popup", "", Rect(0, 0, 520, 300)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Host", "Editor", "Popup", "", Rect(0, 0, 1024, 600)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Placed", "Editor", "Popup", "", Rect(10, 20, 110, 120)}, nullptr));
    struct Case {
        const char* window;
        Rect place;
    };
    // Start, 800 x 600, is centred: (1280 - 800) / 2 = 240 and (800 - 600) / 2 = 100. Welcome, 520
    // x 300, would be centred at 380,250 and lies 32 further each way, at 412,282. Host, 1024 x
    // 600, would be at 128,100 and lies 64 further, at 192,164, as the middles of Start and
    // Welcome are both taken. The order of the cases matters, since every window stays open.
    // Placed keeps its 10,20.
    for (const Case& c : {Case{"Start", Rect(240, 100, 1040, 700)}, Case{"Welcome", Rect(412, 282, 932, 582)},
                          Case{"Host", Rect(192, 164, 1216, 764)}, Case{"Placed", Rect(10, 20, 110, 120)}}) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(windows.openWindow(c.window));
        Rect size;
        ASSERT_TRUE(windows.getWindowSize(c.window, size));
        EXPECT_EQ(size, c.place);
        // The window manager's answer and the window system's are both checked, so that neither
        // can drift from the other.
        EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView(c.window))), c.place);
    }
}

// Where the user moves a window it opens again: after a close, after it was unregistered (a host's
// window goes with its connection), and at the next start through the stored states.
TEST_F(WindowManagerTest, WindowsComeBackWhereTheUserPutThem) {
    backend->setScreens({{Rect(0, 0, 1280, 800), 1}});
    // Kept as a constant because it is registered three times: its own place is the same each
    // time, so a window that comes back elsewhere got its place from what was kept.
    const WindowDescription host{"Host", "Editor", "Popup", "", Rect(0, 0, 400, 300)};
    ASSERT_TRUE(windows.registerWindow(host, nullptr));
    ASSERT_TRUE(windows.openWindow("Host"));
    // Whole on the 1280 x 800 screen, so that nothing has reason to shift it when it is opened
    // again. Not const, as it takes the second place further down.
    Rect moved(100, 50, 600, 450);
    BackendEvent event;
    event.kind = BackendEvent::kWindowResized;
    event.window = idOf(windows.getWindowView("Host"));
    event.rect = moved;
    // The event waits in the backend until the GUI's pass handles it, so a check between the two
    // calls would still see the old place.
    backend->inject(event);
    gui.runPass();
    Rect size;
    ASSERT_TRUE(windows.getWindowSize("Host", size));
    EXPECT_EQ(size, moved) << "while open";

    windows.closeWindow("Host");
    ASSERT_TRUE(windows.openWindow("Host"));
    EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Host"))), moved) << "after a close";

    const Rect movedAgain(300, 200, 800, 600);
    // The id is read again, because the window was closed and opened since and the event must name
    // the one that is open now.
    event.window = idOf(windows.getWindowView("Host"));
    event.rect = movedAgain;
    backend->inject(event);
    BackendEvent closed;
    closed.kind = BackendEvent::kWindowClosed;
    closed.window = event.window;
    // The move and the close are handled in one pass, in that order. The move must be kept
    // although the window is gone by the time the pass ends.
    backend->inject(closed);
    gui.runPass();
    EXPECT_FALSE(windows.isWindowOpen("Host"));
    ASSERT_TRUE(windows.openWindow("Host"));
    EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Host"))), movedAgain)
        << "moved, then closed by its user";
    moved = movedAgain;

    // Unregistered while open, which closes it too; its place has to outlive both the window and
    // its description.
    ASSERT_TRUE(windows.unregisterWindow("Host"));
    ASSERT_TRUE(windows.registerWindow(host, nullptr));
    ASSERT_TRUE(windows.openWindow("Host"));
    EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Host"))), moved) << "registered again";

    ASSERT_TRUE(windows.unregisterWindow("Host")); // as at shut-down, before the states are stored
    const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
    windows.storeWindowStates(*states);
    // Host is not registered at this point, and still its place is among the stored states.
    EXPECT_EQ(storedEntriesOf(*states).count("Host.size"), 1u);
    // Empties the window manager, so that the place found below can come from the stored states
    // and nothing else. They are restored before Host is registered, as at a real start.
    windows.reset();
    windows.setTheme(theme);
    windows.restoreWindowStates(*states);
    ASSERT_TRUE(windows.registerWindow(host, nullptr));
    ASSERT_TRUE(windows.openWindow("Host"));
    EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Host"))), moved) << "at the next start";
}

// A window its user maximized opens maximized again, however it was closed; showing a window that
// activates it brings it in front of the program's other windows.
TEST_F(WindowManagerTest, AMaximizedWindowComesBackMaximizedAndShowingRaisesIt) {
    const WindowDescription host{"Host", "Editor", "Popup", "", Rect(0, 0, 400, 300)};
    ASSERT_TRUE(windows.registerWindow(host, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Start", "Mixer", "Main", "", Rect(0, 0, 800, 600)}, nullptr));
    ASSERT_TRUE(windows.openWindow("Host"));
    ASSERT_TRUE(windows.openWindow("Start"));
    // Asks for the id at every call: the window is closed and opened several times below, and an
    // id kept from before would name a window that is gone.
    const auto hostId = [&] { return idOf(windows.getWindowView("Host")); };
    // Start was opened last, so Host has to be raised to come in front of it.
    ASSERT_TRUE(windows.showWindow("Host", true));
    EXPECT_EQ(backend->getRaisedWindow(), hostId()) << "in front of the start page";

    // Plays a size that comes from the window system, and runs the pass that delivers it before
    // returning.
    const auto resized = [&](const Rect& rect) {
        BackendEvent event;
        event.kind = BackendEvent::kWindowResized;
        event.window = hostId();
        event.rect = rect;
        backend->inject(event);
        gui.runPass();
    };
    // The place before maximizing. It must survive each round below, although the window reports
    // 1920 x 1080 in between.
    const Rect normal(100, 50, 500, 350);
    resized(normal);

    enum class Close { kByName, kByItsUser, kUnregistered };
    // Each round begins with the open window that the one before left, closes it in another way
    // and opens it again. The three ways end the window along different paths, and both the
    // maximized state and the normal place have to be kept on each.
    for (const Close how : {Close::kByName, Close::kByItsUser, Close::kUnregistered}) {
        SCOPED_TRACE(static_cast<int>(how));
        // Maximized first, then told the size, so that 1920 x 1080 arrives as the size of a
        // maximized window. Kept as its normal place, it would replace 100,50,500,350 and fail the
        // check at the end of the round.
        backend->setWindowMaximized(hostId(), true); // as its user maximizes it
        resized(Rect(0, 0, 1920, 1080));
        if (how == Close::kByItsUser) {
            BackendEvent closed;
            closed.kind = BackendEvent::kWindowClosed;
            closed.window = hostId();
            backend->inject(closed);
            gui.runPass();
        } else if (how == Close::kByName) {
            ASSERT_TRUE(windows.closeWindow("Host"));
        } else {
            ASSERT_TRUE(windows.unregisterWindow("Host"));
            ASSERT_TRUE(windows.registerWindow(host, nullptr));
        }
        ASSERT_TRUE(windows.openWindow("Host"));
        EXPECT_TRUE(backend->isWindowMaximized(hostId()));
        // The window system gives the normal place for a window that is maximized: opening has to
        // hand over both, the place and the state.
        EXPECT_EQ(backend->getWindowRect(hostId()), normal) << "where a restore takes it";
    }

    // And at the next start, stored while it is open and maximized.
    const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
    windows.storeWindowStates(*states);
    // The index operator on the temporary map gives an empty string for a missing key, so a
    // missing entry fails the comparison instead of throwing.
    EXPECT_EQ(storedEntriesOf(*states)["Host.maximized"], "1");
    windows.reset();
    windows.setTheme(theme);
    windows.restoreWindowStates(*states);
    ASSERT_TRUE(windows.registerWindow(host, nullptr));
    ASSERT_TRUE(windows.openWindow("Host"));
    EXPECT_TRUE(backend->isWindowMaximized(hostId())) << "at the next start";
    EXPECT_EQ(backend->getWindowRect(hostId()), normal) << "where a restore takes it, at the next start";

    // The other direction: no event is sent for this change, and the close that follows still has
    // to note that the window is no longer maximized.
    backend->setWindowMaximized(hostId(), false);
    ASSERT_TRUE(windows.closeWindow("Host"));
    ASSERT_TRUE(windows.openWindow("Host"));
    EXPECT_FALSE(backend->isWindowMaximized(hostId())) << "restored before it closed";
}

// Every window opens whole on a screen: a place kept from a larger screen, a size larger than the screen,
// and a new window that would cascade past the screen's edge are moved, and made smaller where need be.
TEST_F(WindowManagerTest, WindowsOpenWholeOnTheScreen) {
    // A screen of 1024 x 640: Start fits with 20 to spare above and below, Host is exactly as wide
    // as the screen, and Large exceeds it both ways.
    backend->setScreens({{Rect(0, 0, 1024, 640), 1}});
    ASSERT_TRUE(windows.registerWindow({"Start", "Mixer", "Main", "", Rect(0, 0, 800, 600)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Host", "Editor", "Popup", "", Rect(0, 0, 1024, 600)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Large", "Browser", "Popup", "", Rect(0, 0, 1600, 900)}, nullptr));
    ASSERT_TRUE(windows.registerWindow({"Kept", "Browser", "Popup", "", Rect(0, 0, 400, 300)}, nullptr));
    const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
    states->setEntry("Kept.size", "1500,700,1900,1000"); // placed on a larger screen
    windows.restoreWindowStates(*states);
    // Opened first and left out of the cases: it takes the middle of the screen, which the windows
    // after it have to deal with.
    ASSERT_TRUE(windows.openWindow("Start"));
    struct Case {
        const char* window;
        Rect place;
    };
    // The kept place, on no part of this screen, is given as to a new window: centred, and moved from the
    // windows centred there.
    for (const Case& c : {Case{"Host", Rect(0, 20, 1024, 620)}, Case{"Large", Rect(0, 0, 1024, 640)},
                          Case{"Kept", Rect(344, 202, 744, 502)}}) {
        SCOPED_TRACE(c.window);
        ASSERT_TRUE(windows.openWindow(c.window));
        EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView(c.window))), c.place);
    }
    // A screen whose desktop keeps a panel: windows keep off it.
    windows.closeWindow("Large");
    // The third member is the part of the screen left to windows, here without the lowest 40.
    // Large is made 600 high rather than 640. It was closed just before so that opening places it
    // anew.
    backend->setScreens({{Rect(0, 0, 1024, 640), 1, Rect(0, 0, 1024, 600)}});
    ASSERT_TRUE(windows.openWindow("Large"));
    EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Large"))), Rect(0, 0, 1024, 600));
}

// Places that do not lie whole on the screen showing most of them: one partly off it (left so by its user,
// or kept on a larger screen) moves onto it by the least move, near where it was; one on no screen, or one
// that moved so would cover a window open already whole (two places apart on a larger screen that meet in
// the smaller one's far corner), opens as a new window does, centred and moved from a window centred there.
// Places that lie whole on the screen are kept.
TEST_F(WindowManagerTest, PlacesOffTheScreenMoveOntoItWithoutHidingAnOpenWindow) {
    // The kept places are written as in the stored states, left, top, right and bottom; start and
    // host are the rectangles expected once both windows are open.
    struct Case {
        const char* what;
        std::vector<ScreenInfo> screens;
        const char* startKept;
        const char* hostKept;
        Rect start;
        Rect host;
    };
    // The screen of the first three cases; Start is 800 x 600 and Host 1024 x 600 in every kept
    // place.
    const std::vector<ScreenInfo> small = {{Rect(0, 0, 1280, 800), 1}};
    // The first host ends at 1494,910, so it moves left by 214 and up by 110, to 256,200. The
    // second touches no screen and goes to 128,100, then 32 further, as Start is centred. In the
    // third, Start moves to 480,200; Host would move to 256,200,1280,800 and cover it whole, so it
    // is centred at 128,100. In the fourth the same happens at 0,40, giving 0,20. On the second
    // screen, which begins at 400, the centred place is 400 + 128 = 528.
    const Case cases[] = {
        {"the host left partly off the screen", small, "240,100,1040,700", "470,310,1494,910",
         Rect(240, 100, 1040, 700), Rect(256, 200, 1280, 800)},
        {"the host on no screen", small, "240,100,1040,700", "1500,900,2524,1500", Rect(240, 100, 1040, 700),
         Rect(160, 132, 1184, 732)},
        {"kept on 1920 x 1080, the host moved over the start page", small, "560,240,1360,840",
         "480,272,1504,872", Rect(480, 200, 1280, 800), Rect(128, 100, 1152, 700)},
        {"1024 x 640, the host as wide as the screen",
         {{Rect(0, 0, 1024, 640), 1}},
         "560,240,1360,840",
         "480,272,1504,872",
         Rect(224, 40, 1024, 640),
         Rect(0, 20, 1024, 620)},
        {"on the second screen, which shows most of them",
         {{Rect(0, 0, 400, 300), 1}, {Rect(400, 0, 1680, 800), 1}},
         "560,240,1360,840",
         "480,272,1504,872",
         Rect(560, 200, 1360, 800),
         Rect(528, 100, 1552, 700)},
        {"the screen they were kept on",
         {{Rect(0, 0, 1920, 1080), 1}},
         "560,240,1360,840",
         "480,272,1504,872",
         Rect(560, 240, 1360, 840),
         Rect(480, 272, 1504, 872)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from nothing, or the places the last one left would be used in place
        // of those restored below.
        windows.reset();
        windows.setTheme(theme);
        backend->setScreens(c.screens);
        const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
        states->setEntry("Start.size", c.startKept);
        states->setEntry("Host.size", c.hostKept);
        windows.restoreWindowStates(*states);
        ASSERT_TRUE(windows.registerWindow({"Start", "Mixer", "Main", "", Rect(0, 0, 800, 600)}, nullptr));
        ASSERT_TRUE(windows.registerWindow({"Host", "Editor", "Popup", "", Rect(0, 0, 1024, 600)}, nullptr));
        // Start opens before Host, as the order decides the outcome: Host's place depends on
        // whether it would cover a window already open.
        ASSERT_TRUE(windows.openWindow("Start"));
        ASSERT_TRUE(windows.openWindow("Host"));
        EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Start"))), c.start);
        EXPECT_EQ(backend->getWindowRect(idOf(windows.getWindowView("Host"))), c.host);
    }
}

// Browser's place goes to Editor, corner and size both. Editor was registered at 300 x 300 and
// ends up 200 x 600, so its own place gives way.
TEST_F(WindowManagerTest, ReplacingShowsTheNewWindowInTheOldOnesPlace) {
    registerWindows();
    ASSERT_TRUE(windows.openWindow("Browser"));
    // Moved off its registered place first, so that the test can tell the current place from the
    // registered one.
    windows.setWindowSize("Browser", Rect(50, 60, 250, 660));
    ASSERT_TRUE(windows.replaceWindow("Browser", "Editor"));
    EXPECT_TRUE(windows.isWindowShown("Editor"));
    EXPECT_FALSE(windows.isWindowShown("Browser"));
    Rect size;
    ASSERT_TRUE(windows.getWindowSize("Editor", size));
    EXPECT_EQ(size, Rect(50, 60, 250, 660));
    // A window cannot take its own place: the call fails.
    EXPECT_FALSE(windows.replaceWindow("Editor", "Editor"));
}

// The theme returns null for a form it does not know. Registering such a window works, since the
// form is asked for at opening; then the opening fails with a warning and leaves nothing half
// open.
TEST_F(WindowManagerTest, AWindowWhoseFormIsMissingDoesNotOpen) {
    ASSERT_TRUE(windows.registerWindow({"Lost", "NoSuchForm", "Main", "", Rect(0, 0, 100, 100)}, nullptr));
    EXPECT_FALSE(windows.openWindow("Lost"));
    EXPECT_FALSE(windows.isWindowOpen("Lost"));
    EXPECT_FALSE(capture.warnings().empty());
}

// Two refusals with different reasons: the first because a window of that name is open, the second
// because the name is empty.
TEST_F(WindowManagerTest, AnOpenWindowKeepsItsDescription) {
    registerWindows();
    ASSERT_TRUE(windows.openWindow("Mixer"));
    EXPECT_FALSE(windows.registerWindow({"Mixer", "Other", "Main", "", Rect(0, 0, 50, 50)}, nullptr));
    EXPECT_FALSE(windows.registerWindow({"", "Other", "Main", "", Rect(0, 0, 50, 50)}, nullptr));
}

// A full round from one run of the program to the next: states are stored, the window manager is
// emptied, and the states are read back. Each window has a "visible" and may have a "size",
// written as left,top,right,bottom.
TEST_F(WindowManagerTest, StatesStoredAreRestoredAtTheNextStart) {
    registerWindows();
    windows.openWindow("Mixer");
    windows.setWindowSize("Mixer", Rect(20, 30, 820, 630));
    windows.openWindow("Browser");
    windows.hideWindow("Browser");
    const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
    windows.storeWindowStates(*states);
    const std::map<std::string, std::string> stored = storedEntriesOf(*states);
    // Mixer is shown and stores 1. Browser is open but hidden, and Editor was not opened at all;
    // both store 0.
    EXPECT_EQ(stored.at("Mixer.visible"), "1");
    EXPECT_EQ(stored.at("Mixer.size"), "20,30,820,630");
    EXPECT_EQ(stored.at("Browser.visible"), "0");
    EXPECT_EQ(stored.at("Editor.visible"), "0");

    // The next start: states are restored before the windows are known and opened at start-up.
    windows.reset();
    windows.setTheme(theme);
    windows.restoreWindowStates(*states);
    registerWindows();
    // Restoring and registering open nothing yet; that is left to startup, which opens Mixer for
    // its stored 1 and leaves Browser closed for its 0.
    EXPECT_FALSE(windows.isWindowOpen("Mixer"));
    windows.startup(1);
    EXPECT_TRUE(windows.isWindowShown("Mixer"));
    EXPECT_FALSE(windows.isWindowOpen("Browser"));
    Rect size;
    ASSERT_TRUE(windows.getWindowSize("Mixer", size));
    EXPECT_EQ(size, Rect(20, 30, 820, 630));
    // No warning, so whatever storing writes is accepted on reading.
    EXPECT_TRUE(capture.warnings().empty());
}

// One stored entry that must be refused, with what naming the case in a failure.
struct BadStateCase {
    const char* what;
    const char* key;
    const char* value;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const BadStateCase& c, std::ostream* out) { *out << c.what; }

// Joins the fixture to a parameter, so that each bad entry runs as a test of its own with a fresh
// set-up.
class BadWindowStates : public WindowManagerTest, public ::testing::WithParamInterface<BadStateCase> {};

// A good entry for Browser stands beside the bad one. Mixer must keep its registered place,
// Browser must get its stored one, and there must be exactly one warning, so one bad entry neither
// spoils the rest nor is reported twice.
TEST_P(BadWindowStates, AreSkippedWithAWarningAndTheRestIsTaken) {
    registerWindows();
    const ObjectRef<ICStringDictionary> states = adoptRef(ZorvCreateCStringDictionary());
    states->setEntry("Browser.size", "1,2,101,202");
    states->setEntry(GetParam().key, GetParam().value);
    windows.restoreWindowStates(*states);
    Rect size;
    ASSERT_TRUE(windows.getWindowSize("Mixer", size));
    EXPECT_EQ(size, Rect(10, 10, 410, 310));
    ASSERT_TRUE(windows.getWindowSize("Browser", size));
    EXPECT_EQ(size, Rect(1, 2, 101, 202));
    EXPECT_EQ(capture.warnings().size(), 1u);
}

// The rectangles fail in different ways: too few or too many numbers, a right edge left of the
// left one (5 against 10), letters, and 99999999999, which is beyond the 2147483647 a 32-bit
// number can hold. The last two are keys rather than values: a field that is not known, and a
// window's name with no field after it.
INSTANTIATE_TEST_SUITE_P(States, BadWindowStates,
                         ::testing::Values(BadStateCase{"three numbers", "Mixer.size", "1,2,3"},
                                           BadStateCase{"five numbers", "Mixer.size", "1,2,3,4,5"},
                                           BadStateCase{"empty rectangle", "Mixer.size", "10,10,5,5"},
                                           BadStateCase{"not numbers", "Mixer.size", "a,b,c,d"},
                                           BadStateCase{"huge numbers", "Mixer.size", "0,0,99999999999,10"},
                                           BadStateCase{"unknown field", "Mixer.colour", "red"},
                                           BadStateCase{"no field", "Mixer", "1"}),
                         test::CaseName());

// ---- menu documents -----------------------------------------------------------------------------------

// The application's menu bar: one menu, enclosed in conditions that leave it out on Windows.
constexpr char kMenuBar[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<MenuBar>
	<?not:platform win?>
	<Menu name="Application" title="$APPNAME">
		<MenuItem category="File" name="Quit" title="Quit $APPNAME"/>
	</Menu>
	<?platform?>
</MenuBar>
)";

// One of each thing a menu may hold, and two it cannot use: an element of unknown name, with an
// item inside that must be left out with it, and an item with neither category nor name. The root
// has no name, since its content goes into a menu that exists already.
constexpr char kApplicationMenu[] = R"(<Menu>
	<Separator/>
	<MenuItem category="Help" name="About" title="About $APPNAME..."/>
	<Menu name="Recent" title="Recent"><MenuItem category="File" name="Open Recent" title="$UNKNOWN"/></Menu>
	<Unknown><MenuItem category="File" name="Hidden" title="Hidden"/></Unknown>
	<MenuItem title="No command"/>
</Menu>)";

// Gives the same characters under the type that resource entries take; nothing is copied, so the
// text has to live on for as long as the pointer is used.
const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// Notes each menu it is asked to extend, so that tests can see which menus were offered and that a
// refused document offers none. It adds an item to "Application" and leaves the others as they
// are.
class Extension final : public Counted<IMenuExtension> {
public:
    tresult extendMenu(IMenu* menu, const char* name) override {
        names.push_back(name);
        if (std::string(name) == "Application") menu->addCommandItem("Added", "Help", "Added", nullptr);
        return kResultOk;
    }
    std::vector<std::string> names;
};

// Adds the two menu documents above as resources, and the program's name as a text variable, to
// the window manager's fixture.
class MenuDocuments : public WindowManagerTest {
protected:
    // The base goes first, as it empties the window manager; the text variable is set after that.
    void SetUp() override {
        WindowManagerTest::SetUp();
        // The sizes leave out the zero that ends each array, which is no part of the document. The
        // array of entries is local, but the texts it points to last for the whole program.
        const ResourceEntry entries[] = {
            {"tests/commands/menubar.xml", bytes(kMenuBar), sizeof(kMenuBar) - 1},
            {"tests/commands/appmenu.xml", bytes(kApplicationMenu), sizeof(kApplicationMenu) - 1},
        };
        ZorvRegisterResources(entries, 2);
        windows.setTextVariable("APPNAME", "Corvid");
    }
    // Resources and condition answers are shared by the whole program, so both are taken back
    // here, the answers also for tests that set none. The base comes last, as the reverse of
    // SetUp.
    void TearDown() override {
        ZorvUnregisterResource("tests/commands/menubar.xml");
        ZorvUnregisterResource("tests/commands/appmenu.xml");
        Conditions::resetAnswers();
        WindowManagerTest::TearDown();
    }
    // Sets the platform that the conditions in a document are asked about, so that both sides of a
    // condition can be tested on one machine.
    static void answerPlatform(const char* platform) {
        ConditionAnswers answers;
        answers.platform = platform;
        Conditions::setAnswers(answers);
    }

    // Handed to the loading calls; each test gets a new one with an empty list of names.
    ObjectRef<Extension> extension = makeRef<Extension>();
};

// With "linux" the condition "not win" holds, so the menu inside it is read. Its title and its
// item's title have $APPNAME replaced, and the extension's item follows the one from the document.
TEST_F(MenuDocuments, TheMenuBarHasItsMenuOutsideWindows) {
    answerPlatform("linux");
    const ObjectRef<IMenuBar> bar = adoptRef(windows.createMenuBar());
    ASSERT_TRUE(windows.loadMenuBar(bar, "resource:///tests/commands/menubar.xml", extension, nullptr));
    ASSERT_EQ(bar->countMenus(), 1);
    IMenu* menu = bar->findMenu("Application");
    ASSERT_NE(menu, nullptr);
    EXPECT_STREQ(menu->getMenuTitle(), "Corvid");
    ASSERT_EQ(menu->countItems(), 2);
    EXPECT_STREQ(menu->getItem(0)->getTitle(), "Quit Corvid");
    EXPECT_STREQ(menu->getItem(0)->getCategory(), "File");
    EXPECT_STREQ(menu->getItem(0)->getName(), "Quit");
    EXPECT_STREQ(menu->getItem(1)->getTitle(), "Added") << "the extension adds after the document's items";
    EXPECT_EQ(extension->names, std::vector<std::string>{"Application"});
}

// The condition leaves the one menu out. Loading succeeds all the same: an empty bar is a valid
// result, unlike a refused document, and the extension is not asked about a menu that is not
// there.
TEST_F(MenuDocuments, TheMenuBarIsEmptyOnWindows) {
    answerPlatform("win");
    const ObjectRef<IMenuBar> bar = adoptRef(windows.createMenuBar());
    ASSERT_TRUE(windows.loadMenuBar(bar, "resource:///tests/commands/menubar.xml", extension, nullptr));
    EXPECT_EQ(bar->countMenus(), 0);
    EXPECT_TRUE(extension->names.empty());
}

TEST_F(MenuDocuments, AMenuIsExtendedFromAMenuDocumentSkippingWhatItCannotUse) {
    const ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    menu->setMenuName("applicationMenu");
    menu->addCommandItem("Quit", "File", "Quit", nullptr);
    ASSERT_TRUE(windows.extendMenu(menu, "resource:///tests/commands/appmenu.xml", extension, nullptr));
    // The item already there, then the separator, About and Recent: what the document brings goes
    // behind what the menu had.
    ASSERT_EQ(menu->countItems(), 4);
    EXPECT_EQ(menu->getItem(1)->getKind(), IMenuItem::kSeparator);
    EXPECT_STREQ(menu->getItem(2)->getTitle(), "About Corvid...");
    IMenu* recent = menu->getItem(3)->getSubMenu();
    ASSERT_NE(recent, nullptr);
    EXPECT_STREQ(recent->getItem(0)->getTitle(), "$UNKNOWN") << "unknown variables stay as written";
    // The item inside the unknown element is skipped with it rather than lifted into the menu.
    EXPECT_EQ(menu->findCommandItem("File", "Hidden"), nullptr);
    // The extension is asked about the submenu made from the document, but not about the menu
    // being extended, although that one has a name.
    EXPECT_EQ(extension->names, std::vector<std::string>{"Recent"});
    EXPECT_EQ(capture.warnings().size(), 2u) << "the unknown element and the item without a command";
}

// A string rather than a character pointer, since some of the documents are put together when the
// cases are made.
struct BrokenMenuCase {
    const char* what;
    std::string document;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const BrokenMenuCase& c, std::ostream* out) { *out << c.what; }

class BrokenMenuDocuments : public MenuDocuments, public ::testing::WithParamInterface<BrokenMenuCase> {};

// The bar holds a menu beforehand, and must hold that same one alone afterwards. The document is
// therefore refused as a whole, not read up to the point where it fails, and the extension hears
// of nothing.
TEST_P(BrokenMenuDocuments, AreRefusedAndChangeNothing) {
    const std::string& document = GetParam().document;
    // The entry points into the parameter's string, which lives longer than the test body. Its
    // size comes from the string, so the empty document is an entry of size 0.
    const ResourceEntry entry{"tests/commands/broken.xml", bytes(document.c_str()), document.size()};
    ASSERT_EQ(ZorvRegisterResources(&entry, 1), 1u);
    const ObjectRef<IMenuBar> bar = adoptRef(windows.createMenuBar());
    const ObjectRef<IMenu> kept = adoptRef(ZorvCreateMenu());
    bar->addMenu(kept);
    EXPECT_FALSE(windows.loadMenuBar(bar, "resource:///tests/commands/broken.xml", extension, nullptr));
    // Taken away right after the load and before the checks, so that the next case can register
    // its own document under the same name.
    ZorvUnregisterResource("tests/commands/broken.xml");
    EXPECT_EQ(bar->countMenus(), 1);
    EXPECT_EQ(bar->getMenu(0), kept.get());
    EXPECT_TRUE(extension->names.empty());
    EXPECT_FALSE(capture.warnings().empty());
}

// Builds a well-formed bar with the given number of menus inside one another, adding start tags at
// the end of one string and end tags at the front of the other. A depth of 2 gives a MenuBar, two
// Menu starts, two Menu ends and the end of the bar.
std::string nestedMenuBar(int depth) {
    std::string open = "<MenuBar>", close = "</MenuBar>";
    for (int i = 0; i < depth; ++i) {
        open += "<Menu name=\"m\">";
        close = "</Menu>" + close;
    }
    return open + close;
}

// The two limits are each passed by little: one menu more than the depth allowed, and as many
// spaces as the bytes allowed plus the 19 of the two tags. Both are well-formed, so the limit
// alone can refuse them. In the last case the condition drops the root's start tag, and neither
// the inner MenuBar nor the menu "y" may be taken in its place.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenMenuDocuments,
    ::testing::Values(
        BrokenMenuCase{"malformed", "<MenuBar><Menu name=\"A\"></MenuBar>"},
        BrokenMenuCase{"another root", "<Commands/>"}, BrokenMenuCase{"empty", ""},
        BrokenMenuCase{"too deep", nestedMenuBar(IWindowManager::kMaxMenuDocumentDepth + 1)},
        BrokenMenuCase{"too large",
                       "<MenuBar>" +
                           std::string(static_cast<std::size_t>(IWindowManager::kMaxMenuDocumentBytes), ' ') +
                           "</MenuBar>"},
        BrokenMenuCase{"entities", R"(<!DOCTYPE m [<!ENTITY a "x">]><MenuBar>&a;</MenuBar>)"},
        BrokenMenuCase{"root left out by a condition",
                       R"(<?platform linux?><MenuBar><?platform?><MenuBar/><Menu name="y"/></MenuBar>)"}),
    test::CaseName());

// The same set-up for documents that extend a menu, where the root has to be a Menu.
class BrokenMenuExtensions : public MenuDocuments, public ::testing::WithParamInterface<BrokenMenuCase> {};

// The menu begins with one item, and must still have just that one after the refusal: nothing from
// the document may be added before the whole of it is known to be usable.
TEST_P(BrokenMenuExtensions, AreRefusedAndChangeNothing) {
    const std::string& document = GetParam().document;
    const ResourceEntry entry{"tests/commands/broken.xml", bytes(document.c_str()), document.size()};
    ASSERT_EQ(ZorvRegisterResources(&entry, 1), 1u);
    const ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
    menu->addCommandItem("Quit", "File", "Quit", nullptr);
    EXPECT_FALSE(windows.extendMenu(menu, "resource:///tests/commands/broken.xml", extension, nullptr));
    ZorvUnregisterResource("tests/commands/broken.xml");
    ASSERT_EQ(menu->countItems(), 1);
    EXPECT_STREQ(menu->getItem(0)->getName(), "Quit");
    EXPECT_TRUE(extension->names.empty());
    EXPECT_FALSE(capture.warnings().empty());
}

// The second case is well-formed and would load as a menu bar, but is refused here because its
// root is not a Menu.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenMenuExtensions,
    ::testing::Values(BrokenMenuCase{"malformed", "<Menu><Menu name=\"A\"></Menu>"},
                      BrokenMenuCase{"a menu bar", "<MenuBar><Menu name=\"A\"/></MenuBar>"},
                      // Left out on this platform ("win" unless a test answers otherwise): what follows must
                      // not be taken for the root's content.
                      BrokenMenuCase{
                          "root left out by a condition",
                          R"(<?platform linux?><Menu><?platform?><Menu/><Menu name="y"/></Menu>)"}),
    test::CaseName());

// A document that is not there and a path that leads out of the resources both fail without a
// warning, unlike the broken documents above, which must give one. No extension is passed, so the
// calls are made with null for it.
TEST_F(MenuDocuments, AMissingDocumentIsRefusedQuietly) {
    const ObjectRef<IMenuBar> bar = adoptRef(windows.createMenuBar());
    EXPECT_FALSE(windows.loadMenuBar(bar, "resource:///tests/commands/missing.xml", nullptr, nullptr));
    EXPECT_FALSE(windows.loadMenuBar(bar, "resource:///../outside.xml", nullptr, nullptr));
    EXPECT_EQ(bar->countMenus(), 0);
    EXPECT_TRUE(capture.warnings().empty()) << "programs need not ship every menu document";
}

} // namespace
} // namespace tz
