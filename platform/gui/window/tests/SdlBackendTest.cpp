// The SDL back end on SDL's dummy video driver: SDL events pushed become the back end's records; the
// back-end rule with and without a working SDL; uploads of drawn areas, exposes, the content scale and its
// changes (headless too); clipboard text; waking and waiting.
#include "platform/gui/window/SdlBackend.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/NativeView.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/gui/window/testing/SdlBackendTesting.h"
#include "platform/system/core/DebugOutput.h"
#include "platform/system/threads/MainWait.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tz {
namespace {

/** Sets an environment variable for the scope, putting back what was there. */
class EnvScope {
public:
    // Copies the old value into a string before setenv or unsetenv runs, because either may
    // invalidate the pointer getenv returned. A null value removes the variable for the scope,
    // which is not the same as setting it to an empty string.
    EnvScope(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) before = old, had = true;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // Scopes of one variable may nest: the inner one ends first and puts back what the outer one
    // had set. SdlGUITest relies on this when a test sets a variable its fixture holds unset.
    ~EnvScope() {
        if (had)
            setenv(name, before.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept, so the name must outlive the scope; the callers pass literals.
    const char* name;
    std::string before;
    // Tells a variable that was unset from one that was set but empty; before is an empty string
    // in both cases.
    bool had = false;
};

// Writes a record as one line, so that whole sequences compare as vectors of strings and a failure
// prints readable text. Enumerators print as their numbers, so renumbering an event type or key
// code changes the expected strings. The window is left out; SdlTest::take checks it instead.
std::string describe(const BackendEvent& e) {
    const auto at = [](Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
    switch (e.kind) {
    case BackendEvent::kMouse:
        return "mouse " + std::to_string(e.mouse.type) + " at " + at(e.mouse.position) + " keys " +
               std::to_string(e.mouse.keys) + " source " + std::to_string(e.mouse.inputSource) + " clicks " +
               std::to_string(e.mouse.clickCount);
    case BackendEvent::kWheel:
        // std::to_string prints floating-point values with six decimals, which is why the cases
        // expect "2.000000".
        return "wheel " + std::to_string(e.wheel.direction) + " delta " + std::to_string(e.wheel.delta) +
               " flags " + std::to_string(e.wheel.flags) + " travel " +
               std::to_string(e.wheel.continuousDelta) + " at " + at(e.wheel.position);
    case BackendEvent::kKey:
        return "key " + std::to_string(e.key.type) + " code " + std::to_string(e.key.keyCode) + " char " +
               std::to_string(static_cast<std::uint32_t>(e.key.character)) + " keys " +
               std::to_string(e.key.keys);
    // The id after the type is the finger the event is about; the brackets then list the record's
    // fingers in the order it holds them.
    case BackendEvent::kTouch: {
        std::string text = "touch " + std::to_string(e.touch.type) + " id " + std::to_string(e.touch.touchId);
        for (const TouchInfo& info : e.touches)
            text += " [" + std::to_string(info.id) + " at " + at(info.windowPosition) + "]";
        return text;
    }
    case BackendEvent::kTextInput:
        // Text is printed byte for byte, also when it is not UTF-8, and caret and selection are
        // byte counts into it.
        return "text " + std::to_string(e.textInput.type) + " \"" + e.text + "\" caret " +
               std::to_string(e.textInput.caret) + " selection " +
               std::to_string(e.textInput.selectionLength);
    case BackendEvent::kDrop: {
        std::string text = "drop at " + at(e.position);
        for (const std::string& item : e.texts)
            text += " \"" + item + "\"";
        return text;
    }
    case BackendEvent::kWindowResized:
        return "resized " + at(e.rect.topLeft()) + " size " + std::to_string(e.rect.width()) + "x" +
               std::to_string(e.rect.height());
    case BackendEvent::kWindowClosed:
        return "closed";
    case BackendEvent::kPointerLost:
        return "pointer lost";
    case BackendEvent::kDisplayChanged:
        return "display scale " + std::to_string(e.scale);
    case BackendEvent::kQuit:
        return "quit";
    // A kind with no line of its own still prints, so an unexpected record fails the comparison
    // instead of disappearing.
    default:
        return "kind " + std::to_string(e.kind);
    }
}

// Gives each test a back end on the dummy driver with one window of 200 by 150 points at 10,20 and
// an empty event queue. The event makers below fill in that window's SDL id, so they can be used
// only after SetUp has run.
class SdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        backend = SdlBackend::create(error);
        ASSERT_TRUE(backend) << error;
        window = backend->createWindow(Rect::fromSize(10, 20, 200, 150), 1);
        ASSERT_NE(window, 0);
        sdlWindow = sdlWindowIdForTesting(*backend, window);
        take(); // what making the window sent
    }

    // Takes every waiting record and describes it. Each must belong to the fixture's window,
    // except a quit, which concerns no single window. A test that makes a second window therefore
    // has to read that window's records itself.
    std::vector<std::string> take() {
        std::vector<std::string> events;
        BackendEvent event;
        while (backend->nextEvent(event)) {
            EXPECT_TRUE(event.kind == BackendEvent::kQuit || event.window == window) << describe(event);
            events.push_back(describe(event));
        }
        return events;
    }

    // Takes the event by value because SDL_PushEvent wants a pointer to a mutable one. SDL returns
    // 1 when the event was queued, 0 when a filter dropped it and a negative number on error. The
    // assertion leaves only this helper, so the calling test goes on after a failure.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

    // The pressed or released state follows from the type, so the two cannot disagree. The which
    // argument names the mouse; SDL_TOUCH_MOUSEID there marks an event SDL made from a finger.
    SDL_Event mouseButton(std::uint32_t type, int x, int y, std::uint8_t button, std::uint8_t clicks = 1,
                          std::uint32_t which = 0) const {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = sdlWindow;
        e.button.which = which;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    SDL_Event motion(int x, int y, std::uint32_t state = 0, std::uint32_t which = 0) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = sdlWindow;
        e.motion.which = which;
        e.motion.state = state;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    // SDL reports a scroll twice, as fractions and as whole notches. The casts cut toward zero, so
    // 0.5 and 0.25 give notches of 0, and only the precise fields still carry the movement.
    SDL_Event wheel(float x, float y, int atX, int atY) const {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = sdlWindow;
        e.wheel.preciseX = x;
        e.wheel.preciseY = y;
        e.wheel.x = static_cast<int>(x);
        e.wheel.y = static_cast<int>(y);
        e.wheel.mouseX = atX;
        e.wheel.mouseY = atY;
        return e;
    }
    SDL_Event key(std::uint32_t type, SDL_Keycode code, std::uint16_t mod = 0,
                  std::uint8_t repeat = 0) const {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = sdlWindow;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = code;
        e.key.keysym.mod = mod;
        return e;
    }
    // SDL gives finger positions as fractions of the window, so 0.5, 0.5 means 100,75 in the
    // fixture's 200 by 150 window. The touch device is the same for all of them; only the finger
    // id tells them apart.
    SDL_Event finger(std::uint32_t type, SDL_FingerID id, float x, float y) const {
        SDL_Event e{};
        e.type = type;
        e.tfinger.windowID = sdlWindow;
        e.tfinger.touchId = 7;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // The text is allocated with SDL_strdup because whoever receives an SDL drop event has to
    // release it with SDL_free. Such an event may therefore be pushed only once, as copying the
    // struct copies just the pointer. The begin and complete events carry no text.
    SDL_Event drop(std::uint32_t type, const char* text = nullptr) const {
        SDL_Event e{};
        e.type = type;
        e.drop.windowID = sdlWindow;
        e.drop.file = text ? SDL_strdup(text) : nullptr;
        return e;
    }
    SDL_Event windowEvent(std::uint8_t what) const {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = sdlWindow;
        e.window.event = what;
        return e;
    }

    // Being members, the two scopes take effect before SetUp creates the back end. They are
    // declared ahead of it, so they are also destroyed after it, and the environment stays the
    // same for the back end's whole life.
    EnvScope driver{"SDL_VIDEODRIVER", "dummy"};
    // Unset, so that a scale in the environment of whoever runs the tests cannot change window
    // sizes; the expected positions count one window unit per point.
    EnvScope scale{"ZADAVU_GUI_SCALE", nullptr};
    std::shared_ptr<SdlBackend> backend;
    WindowId window = 0;
    std::uint32_t sdlWindow = 0;
};

// Each SDL event pushed on the dummy driver against the records it becomes.
TEST_F(SdlTest, SdlEventsBecomeTheBackEndsRecords) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    // SDL marks the mouse events it makes up from fingers with this id. The finger arrives as a
    // touch as well, so passing both on would report one gesture twice.
    const std::uint32_t touchMouse = SDL_TOUCH_MOUSEID;
    // Mouse records carry the button as a key bit, 1 for left and 4 for right, and a release still
    // names its button. Shift alone gives 8 and Control with Shift 24, so Control adds 16. F1 to
    // F24 run from code 20 to 43 without a gap. A scroll on both axes becomes two records, the
    // vertical one first; fractions set flag 1 and a travel of 40 per notch, so 0.25 gives 10 and
    // 0.5 gives 20.
    const Case cases[] = {
        {"a double click with the left button",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 12, 30, SDL_BUTTON_LEFT, 2),
          mouseButton(SDL_MOUSEBUTTONUP, 12, 30, SDL_BUTTON_LEFT)},
         {"mouse 0 at 12,30 keys 1 source 3 clicks 2", "mouse 1 at 12,30 keys 1 source 3 clicks 1"}},
        {"a right press",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_RIGHT)},
         {"mouse 0 at 5,6 keys 4 source 3 clicks 1"}},
        {"moves in a row are one move, the last",
         {motion(1, 1, SDL_BUTTON_LMASK), motion(2, 2, SDL_BUTTON_LMASK), motion(3, 4, SDL_BUTTON_LMASK)},
         {"mouse 3 at 3,4 keys 1 source 3 clicks 1"}},
        {"moves with other buttons stay apart",
         {motion(1, 1), motion(2, 2, SDL_BUTTON_LMASK)},
         {"mouse 3 at 1,1 keys 0 source 3 clicks 1", "mouse 3 at 2,2 keys 1 source 3 clicks 1"}},
        {"mice made from touches are dropped",
         {mouseButton(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT, 1, touchMouse), motion(2, 2, 0, touchMouse),
          mouseButton(SDL_MOUSEBUTTONUP, 1, 1, SDL_BUTTON_LEFT, 1, touchMouse)},
         {}},
        {"wheel notches",
         {wheel(0, -2, 40, 50)},
         {"wheel 1 delta 2.000000 flags 0 travel 0.000000 at 40,50"}},
        {"a touch pad's precise scroll",
         {wheel(0.5f, 0.25f, 1, 2)},
         {"wheel 0 delta 0.250000 flags 1 travel 10.000000 at 1,2",
          "wheel 3 delta 0.500000 flags 1 travel 20.000000 at 1,2"}},
        {"Return, keypad Enter, Escape, Tab, Backspace, Delete",
         {key(SDL_KEYDOWN, SDLK_RETURN), key(SDL_KEYDOWN, SDLK_KP_ENTER), key(SDL_KEYDOWN, SDLK_ESCAPE),
          key(SDL_KEYDOWN, SDLK_TAB), key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_DELETE)},
         {"key 0 code 3 char 0 keys 0", "key 0 code 4 char 0 keys 0", "key 0 code 9 char 0 keys 0",
          "key 0 code 2 char 0 keys 0", "key 0 code 1 char 0 keys 0", "key 1 code 5 char 0 keys 0"}},
        {"arrows, page keys, Home and End",
         {key(SDL_KEYDOWN, SDLK_LEFT), key(SDL_KEYDOWN, SDLK_UP), key(SDL_KEYDOWN, SDLK_RIGHT),
          key(SDL_KEYDOWN, SDLK_DOWN), key(SDL_KEYDOWN, SDLK_PAGEUP), key(SDL_KEYDOWN, SDLK_PAGEDOWN),
          key(SDL_KEYDOWN, SDLK_HOME), key(SDL_KEYDOWN, SDLK_END)},
         {"key 0 code 11 char 0 keys 0", "key 0 code 12 char 0 keys 0", "key 0 code 13 char 0 keys 0",
          "key 0 code 14 char 0 keys 0", "key 0 code 15 char 0 keys 0", "key 0 code 16 char 0 keys 0",
          "key 0 code 7 char 0 keys 0", "key 0 code 8 char 0 keys 0"}},
        {"function keys F1, F12, F13 and F24",
         {key(SDL_KEYDOWN, SDLK_F1), key(SDL_KEYDOWN, SDLK_F12), key(SDL_KEYDOWN, SDLK_F13),
          key(SDL_KEYDOWN, SDLK_F24)},
         {"key 0 code 20 char 0 keys 0", "key 0 code 31 char 0 keys 0", "key 0 code 32 char 0 keys 0",
          "key 0 code 43 char 0 keys 0"}},
        {"character keys with modifiers, a repeat, Space",
         {key(SDL_KEYDOWN, 'a', KMOD_LCTRL | KMOD_LSHIFT), key(SDL_KEYDOWN, 'z', KMOD_RALT | KMOD_LGUI, 1),
          key(SDL_KEYDOWN, SDLK_SPACE)},
         {"key 0 code 100 char 97 keys 24", "key 0 code 100 char 122 keys 224",
          "key 0 code 10 char 32 keys 0"}},
        {"a modifier alone is a key without code; unknown keys are dropped",
         {key(SDL_KEYDOWN, SDLK_LSHIFT, KMOD_LSHIFT), key(SDL_KEYDOWN, SDLK_CAPSLOCK),
          key(SDL_KEYDOWN, SDLK_MUTE), key(SDL_KEYDOWN, SDLK_APPLICATION)},
         {"key 0 code 0 char 0 keys 8"}},
    };
    // The events of a case are all queued before any is read, which lets neighbouring moves merge.
    // The right press is never released, yet the moves after it show only their own buttons: a
    // move takes its buttons from the SDL event, not from earlier presses.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const SDL_Event& event : c.events)
            push(event);
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(SdlTest, TextFingersDropsAndWindowEventsBecomeRecords) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> events;
        std::vector<std::string> expected;
    };
    SDL_Event commit{};
    commit.type = SDL_TEXTINPUT;
    commit.text.windowID = sdlWindow;
    // SDL's text events hold a small fixed array, so strings copied into one must stay short; this
    // one is three bytes and the terminator.
    std::strcpy(commit.text.text, "h\xC3\xA4");
    SDL_Event compose{};
    compose.type = SDL_TEXTEDITING;
    compose.edit.windowID = sdlWindow;
    std::strcpy(compose.edit.text, "\xC3\xA4\xC3\xB6x"); // "äöx", caret after ä, ö selected
    // SDL counts start and length in characters, the record in bytes. The ä before the caret and
    // the selected ö take two bytes each, so 1 and 1 become caret 2 and selection 2.
    compose.edit.start = 1;
    compose.edit.length = 1;
    // The copy keeps the type and window id of commit and replaces only the text. The byte 0xFF
    // never occurs in UTF-8.
    SDL_Event hostile = commit;
    std::strcpy(hostile.text.text, "a\xFF");
    // Has no window id to fill in, as quitting concerns the whole program.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    // SDL's finger ids 9001 and 42 become 1 and 2, and 0.25 of the 200 point width gives x 50. A
    // lifted finger is still listed in its own end record and missing from the next one. Positions
    // are cut to the window: -3 and NaN become 0, and 2 becomes the far edge, 200 or 150.
    const Case cases[] = {
        {"committed text", {commit}, {"text 0 \"h\xC3\xA4\" caret 0 selection 0"}},
        {"a composition counts bytes, not characters",
         {compose},
         {"text 1 \"\xC3\xA4\xC3\xB6x\" caret 2 selection 2"}},
        {"text goes on as it came: the GUI checks it", {hostile}, {"text 0 \"a\xFF\" caret 0 selection 0"}},
        {"two fingers: window-normalised positions in points, small ids",
         {finger(SDL_FINGERDOWN, 9001, 0.5f, 0.5f), finger(SDL_FINGERDOWN, 42, 0.0f, 1.0f),
          finger(SDL_FINGERMOTION, 9001, 0.25f, 0.5f), finger(SDL_FINGERUP, 9001, 0.25f, 0.5f),
          finger(SDL_FINGERUP, 42, 0.0f, 1.0f)},
         {"touch 0 id 1 [1 at 100,75]", "touch 0 id 2 [2 at 0,150] [1 at 100,75]",
          "touch 1 id 1 [2 at 0,150] [1 at 50,75]", "touch 2 id 1 [2 at 0,150] [1 at 50,75]",
          "touch 2 id 2 [2 at 0,150]"}},
        {"a finger lifted or moved without a press is dropped",
         {finger(SDL_FINGERUP, 5, 0.1f, 0.1f), finger(SDL_FINGERMOTION, 6, 0.1f, 0.1f)},
         {}},
        {"positions off the window are kept on it",
         {finger(SDL_FINGERDOWN, 1, -3.0f, NAN), finger(SDL_FINGERUP, 1, 2, 2)},
         {"touch 0 id 1 [1 at 0,0]", "touch 2 id 1 [1 at 200,150]"}},
        {"a desktop drop of files and text is one drop event",
         {drop(SDL_DROPBEGIN), drop(SDL_DROPFILE, "/tmp/a folder"), drop(SDL_DROPTEXT, "file:///tmp/b"),
          drop(SDL_DROPCOMPLETE)},
         {"drop at 0,0 \"/tmp/a folder\" \"file:///tmp/b\""}},
        {"an empty drop is none", {drop(SDL_DROPBEGIN), drop(SDL_DROPCOMPLETE)}, {}},
        {"closing, losing the focus",
         {windowEvent(SDL_WINDOWEVENT_CLOSE), windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         {"closed", "pointer lost"}},
        {"the display going away quits", {quit}, {"quit"}},
    };
    // Finger state lasts from one case to the next. Each case lifts the fingers it put down, and
    // lifts or moves without a press take no id, so the next case can expect its first finger to
    // be 1 again.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const SDL_Event& event : c.events)
            push(event);
        EXPECT_EQ(take(), c.expected);
    }
}

TEST_F(SdlTest, ResizeStormsAreOneEventAndSizesStayInsideTheLimits) {
    // Makes 199 size changes without reading a record in between. Only the last size, 399 by 100,
    // may come out, together with the place the window was created at.
    for (int width = 201; width < 400; ++width)
        SDL_SetWindowSize(SDL_GetWindowFromID(sdlWindow), width, 100);
    EXPECT_EQ(take(), (std::vector<std::string>{"resized 10,20 size 399x100"}));

    // An empty rectangle and a scale of 0 are refused with window id 0, which stands for no
    // window.
    EXPECT_EQ(backend->createWindow(Rect(), 1), 0);
    EXPECT_EQ(backend->createWindow(Rect::fromSize(0, 0, 10, 10), 0), 0);
    // A side that is too long is cut, not refused: the window is made, and its width stays within
    // what a bitmap can have.
    const WindowId huge = backend->createWindow(Rect::fromSize(0, 0, 40000, 20), 1);
    ASSERT_NE(huge, 0);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(sdlWindowIdForTesting(*backend, huge)), &width, &height);
    EXPECT_LE(width, kMaxBitmapSide);
    backend->destroyWindow(huge);
}

// The back-end rule: the environment's values, SDL falling back or ending the program.
TEST(GUIBackendRule, ChoiceOverTheEnvironment) {
    struct Case {
        const char* what;
        const char* gui;
        const char* display;
        const char* wayland;
        const char* expected;
    };
    // The request and both displays are passed as arguments, so this test leaves the environment
    // alone. A known request wins over the displays in either direction, while an unknown one
    // counts as no request.
    const Case cases[] = {
        {"no display", nullptr, nullptr, nullptr, "headless"},
        {"an X display", nullptr, ":0", nullptr, "sdl"},
        {"a Wayland display", nullptr, "", "wayland-0", "sdl"},
        {"headless asked for", "headless", ":0", nullptr, "headless"},
        {"sdl forced without a display", "sdl", nullptr, nullptr, "sdl"},
        {"an unknown request keeps the display rule", "window", nullptr, nullptr, "headless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(ZorvChooseGUIBackend(c.gui, c.display, c.wayland), c.expected);
    }
}

TEST(GUIBackendRule, SdlThatDoesNotStartFallsBackWithOneWarningUnlessWindowsAreAskedFor) {
    // Names a display that does not answer. The display rule then still chooses SDL windows, so
    // the test gets to the failing start instead of going headless for lack of a display.
    EnvScope display{"DISPLAY", ":1234"};
    // No session bus either: without one named, the D-Bus library SDL starts looks for one through the
    // display, which is not there, and keeps what it allocated on the way until the program ends (a leak
    // to the sanitizer when SDL looked for the bus here first).
    EnvScope bus{"DBUS_SESSION_BUS_ADDRESS", "disabled:"};
    // In this style GoogleTest starts the test program afresh for each death test and runs this
    // test again up to the statement concerned. The environment scopes before it are therefore
    // entered in the child too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A driver that does not start, and none named where no display answers: SDL would take its offscreen
    // driver, whose windows show nowhere.
    for (const char* named : {"no-such-driver", static_cast<const char*>(nullptr)}) {
        // Null stands for a variable that is not set; the trace needs a real string in its place.
        SCOPED_TRACE(named ? named : "no driver named");
        EnvScope driver{"SDL_VIDEODRIVER", named};
        {
            EnvScope gui{"ZADAVU_GUI", nullptr};
            std::vector<std::string> output;
            // The sink writes into a local vector by reference, so it has to be taken away again
            // before this block ends.
            ZorvSetDebugOutput([&output](std::string_view text) { output.emplace_back(text); });
            EXPECT_STREQ(ZorvCreateGUIBackend()->getName(), "headless");
            ZorvSetDebugOutput(nullptr);
            // Exactly one output in all, so a start that fails must not add lines of its own
            // beside the warning.
            ASSERT_EQ(output.size(), 1u);
            EXPECT_NE(output[0].find("warning: the window back end does not start"), std::string::npos)
                << output[0];
        }
        {
            EnvScope gui{"ZADAVU_GUI", "sdl"};
            // The call runs in a child process, which must end with status 1 and match this
            // pattern on stderr. The part in parentheses is the reason, left open because it
            // differs with the driver.
            EXPECT_EXIT(ZorvCreateGUIBackend(), ::testing::ExitedWithCode(1),
                        "error: no window can open: the window back end does not start \\(.+\\)\\. To run "
                        "without windows: ZADAVU_GUI=headless\\.\n");
        }
        {
            // A program that shows only windows, in the same words with its own way to run without them.
            EnvScope gui{"ZADAVU_GUI", nullptr};
            EXPECT_EXIT(ZorvRequireWindows("Try --without."), ::testing::ExitedWithCode(1),
                        "error: no window can open: the window back end does not start \\(.+\\)\\. Try "
                        "--without\\.\n");
        }
    }
    {
        // The dead display is still set here, but dummy and offscreen need none. In a list SDL
        // goes on to the next name when one does not start, so "x11,offscreen" ends up offscreen.
        // The same driver is not accepted above, where nobody named it.
        EnvScope gui{"ZADAVU_GUI", nullptr};
        // SDL reads the variable as a list, each name without case.
        for (const char* named :
             {"dummy", "offscreen", "Offscreen", "x11,offscreen", "no-such-driver,OFFSCREEN"}) {
            SCOPED_TRACE(named);
            EnvScope driver{"SDL_VIDEODRIVER", named};
            EXPECT_STREQ(ZorvCreateGUIBackend()->getName(), "sdl") << "a driver named is the user's choice";
        }
    }
}

TEST(ContentScale, PixelRatioElseTheVariableElseOneSnappedToQuarters) {
    struct Case {
        const char* what;
        std::int32_t pixels;
        std::int32_t window;
        const char* variable;
        float expected;
    };
    // A ratio other than 1 wins over the variable, so 1600 by 800 gives 2 although the variable
    // says 3. Values within 0.01 of a quarter snap to it: 1401 / 800 is 1.75125 and becomes 1.75,
    // while 1416 / 800 is 1.77, 0.02 away, and stays. An unreadable or out-of-range variable, or a
    // window size of 0, gives 1.
    const Case cases[] = {
        {"pixels as many as window units", 800, 800, nullptr, 1.0f},
        {"a high-density drawable", 1600, 800, "3", 2.0f},
        {"1.75 reported a hair off", 1401, 800, nullptr, 1.75f},
        {"a ratio off every quarter stays", 1416, 800, nullptr, 1.77f},
        {"the variable when the ratio is 1", 800, 800, "1.5", 1.5f},
        {"the variable within 0.01 of a quarter", 800, 800, "1.2549", 1.25f},
        {"a variable that is no number", 800, 800, "big", 1.0f},
        {"a variable out of range", 800, 800, "100", 1.0f},
        {"no window size", 0, 0, nullptr, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(SdlBackend::contentScale(c.pixels, c.window, c.variable), c.expected);
    }
    // 2.009 lies 0.009 from 2 and snaps. NaN and 0 are no usable scales and become 1.
    EXPECT_FLOAT_EQ(ZorvSnapContentScale(2.009f), 2.0f);
    EXPECT_FLOAT_EQ(ZorvSnapContentScale(std::nanf("")), 1.0f);
    EXPECT_FLOAT_EQ(ZorvSnapContentScale(0.0f), 1.0f);
}

TEST(SdlCursors, ThemeNumbersAreSdlsSystemCursorsElseTheArrow) {
    struct Case {
        const char* what;
        std::int32_t theme;
        int sdl;
    };
    // Theme numbers match SDL's cursor numbers except 3, which is SDL's crosshair but has to give
    // the hand. The count of SDL's cursors is the first number past the end; it and everything
    // else outside the range fall back to the arrow.
    const Case cases[] = {
        {"arrow", 0, SDL_SYSTEM_CURSOR_ARROW},
        {"I-beam", 1, SDL_SYSTEM_CURSOR_IBEAM},
        {"wait", 2, SDL_SYSTEM_CURSOR_WAIT},
        {"the themes' pointing hand (the built-in theme's \"Hand\")", 3, SDL_SYSTEM_CURSOR_HAND},
        {"left-right", 7, SDL_SYSTEM_CURSOR_SIZEWE},
        {"not allowed", 10, SDL_SYSTEM_CURSOR_NO},
        {"hand, the last one", 11, SDL_SYSTEM_CURSOR_HAND},
        {"one past the last", SDL_NUM_SYSTEM_CURSORS, SDL_SYSTEM_CURSOR_ARROW},
        {"a large number", 999, SDL_SYSTEM_CURSOR_ARROW},
        {"negative", -1, SDL_SYSTEM_CURSOR_ARROW},
        {"the image marker", HeadlessBackend::kImageCursor, SDL_SYSTEM_CURSOR_ARROW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SdlBackend::systemCursorOf(c.theme), c.sdl);
    }
}

TEST_F(SdlTest, TheVariableScaleMakesTheWindowLargerAndTellsTheGUI) {
    // Set after the fixture made its back end and first window, so this also shows that the
    // variable is read when a window is made.
    EnvScope variable{"ZADAVU_GUI_SCALE", "2"};
    const WindowId scaled = backend->createWindow(Rect::fromSize(0, 0, 100, 50), 1);
    ASSERT_NE(scaled, 0);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(SDL_GetWindowFromID(sdlWindowIdForTesting(*backend, scaled)), &width, &height);
    // 100 by 50 points at 2 window units per point.
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    BackendEvent event;
    // Read directly and not through take(), which accepts only records of the fixture's window.
    // The new scale has to be the first record waiting.
    ASSERT_TRUE(backend->nextEvent(event));
    EXPECT_EQ(event.kind, BackendEvent::kDisplayChanged);
    EXPECT_EQ(event.window, scaled);
    EXPECT_FLOAT_EQ(event.scale, 2.0f);
    backend->destroyWindow(scaled);
}

TEST_F(SdlTest, ClipboardTextRoundTripAndHostileText) {
    // The literal is split because a hex escape takes in every hex digit that follows; joined, the
    // e would become part of \x9F.
    EXPECT_TRUE(backend->setClipboardText("Stra\xC3\x9F"
                                          "e"));
    EXPECT_EQ(backend->getClipboardText(), "Stra\xC3\x9F"
                                           "e");
    // Text leaves valid, and text from other programs comes in valid.
    EXPECT_TRUE(backend->setClipboardText("a\xC3"));
    // The lone lead byte 0xC3 becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(backend->getClipboardText(), "a\xEF\xBF\xBD");
    // Goes straight to SDL to stand in for another program's text. Each of the two bad bytes is
    // replaced on its own, so two replacement characters come back.
    ASSERT_EQ(SDL_SetClipboardText("x\xFF\xFEy"), 0);
    EXPECT_EQ(backend->getClipboardText(), "x\xEF\xBF\xBD\xEF\xBF\xBDy");
    // One byte over the limit is refused as a whole, not cut.
    EXPECT_FALSE(backend->setClipboardText(std::string(GUIBackend::kMaxClipboardText + 1, 'a')));
    EXPECT_EQ(backend->getClipboardText(), "x\xEF\xBF\xBD\xEF\xBF\xBDy") << "a refused text leaves it";
}

TEST_F(SdlTest, AWakeFromAnotherThreadEndsAWaitWithoutLimit) {
    // The wake may come before or after the wait begins. The test ends in both orders only if a
    // wake that comes early is remembered; a lost one would leave the next line waiting for ever.
    std::thread other([this] { backend->wake(); });
    backend->waitForEvents(-1); // returns only when woken
    other.join();
    SUCCEED();
}

/** A pipe whose read end the main thread's wait watches; serving it wakes the back end. */
class PipeSource : public IWaitSource {
public:
    explicit PipeSource(GUIBackend& backend) : backend(backend) { EXPECT_EQ(pipe(fds), 0); }
    ~PipeSource() override {
        close(fds[0]);
        close(fds[1]);
    }
    void collectWaitDescriptors(std::vector<pollfd>& descriptors) override {
        descriptors.push_back({fds[0], POLLIN, 0});
    }
    // Reading the byte empties the pipe, so the next poll does not report it again. Serving a
    // source does not by itself end the wait, hence the wake.
    void serveWaitDescriptors(const pollfd* descriptors, std::size_t count) override {
        for (std::size_t i = 0; i < count; ++i)
            if (descriptors[i].revents & POLLIN) {
                char byte = 0;
                served += static_cast<int>(read(fds[0], &byte, 1));
                backend.wake();
            }
    }
    int fds[2] = {-1, -1};
    // The sum of what read returned, so one byte served once makes 1.
    int served = 0;
    GUIBackend& backend;
};
TEST_F(SdlTest, WaitSourcesAreServedWhileTheBackEndWaits) {
    PipeSource source(*backend);
    ZorvAddWaitSource(&source);
    // Written before the wait starts, so the descriptor is ready at the first poll and no second
    // thread is needed.
    ASSERT_EQ(write(source.fds[1], "x", 1), 1);
    backend->waitForEvents(-1); // only the source's serving wakes it
    // The source was registered by pointer and lives on this stack frame, so it is removed before
    // the test returns.
    ZorvRemoveWaitSource(&source);
    EXPECT_EQ(source.served, 1);
    EXPECT_FALSE(sdlHasWaitDescriptorForTesting(*backend)) << "the dummy driver has no connection";
}

// The GUI on the SDL back end.
class SdlGUITest : public test::GUITest {
protected:
    // The SDL back end is created first, so a failure ends the set-up early; the base fixture then
    // sets up its GUI, which is switched over last.
    void SetUp() override {
        std::string error;
        sdl = SdlBackend::create(error);
        ASSERT_TRUE(sdl) << error;
        test::GUITest::SetUp();
        gui.setBackend(sdl);
    }
    // The base fixture finishes with the GUI before this fixture drops its own reference to the
    // back end.
    void TearDown() override {
        test::GUITest::TearDown();
        sdl.reset();
    }
    /** A window drawn whole, then two areas of it, then exposed: what is uploaded and presented. */
    void drawnAreasAreUploaded(bool windowSurface);

    EnvScope driver{"SDL_VIDEODRIVER", "dummy"};
    EnvScope scale{"ZADAVU_GUI_SCALE", nullptr};
    // Unset, so windows start out on the window surface; a test that wants a texture sets the
    // variable itself.
    EnvScope renderer{"SDL_RENDER_DRIVER", nullptr};
    std::shared_ptr<SdlBackend> sdl;
};

// Both ways of showing a window: the window surface (the default) and a renderer's texture, which
// SDL_RENDER_DRIVER asks for.
TEST_F(SdlGUITest, OnlyDrawnAreasAreUploadedAndAPassPresentsOnce) {
    for (const char* renderer : {static_cast<const char*>(nullptr), "software"}) {
        SCOPED_TRACE(renderer ? renderer : "window surface");
        // The back end already exists from SetUp, so the choice has to be made when the helper's
        // window is made. That is why each round opens a new one.
        EnvScope chosen("SDL_RENDER_DRIVER", renderer);
        drawnAreasAreUploaded(renderer == nullptr);
    }
}

// The window surface already holds what the window shows: pixels drawn again the same are neither copied
// nor sent, and a pass that changed nothing presents no frame.
TEST_F(SdlGUITest, OnTheWindowSurfaceOnlyChangedPixelsAreCopiedAndShown) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 100, 80));
    const Color back(0x20, 0x40, 0x60);
    const Color lit(0xF0, 0xC0, 0x10);
    auto top = control(window, "window");
    top->fill = back;
    // In window points the meter covers 40,40 to 60,70. Its painted part, 0,10 to 20,30 in its own
    // coordinates, is therefore 40,50 to 60,70 in the window.
    ObjectRef<IView> meter = makeView(Rect(40, 40, 60, 70));
    window->addChild(meter);
    auto level = control(meter, "meter");
    level->fill = back;
    level->paintArea = Rect(0, 10, 20, 30); // the lit part of the meter
    const WindowId id = idOf(window);
    gui.runPass();
    ASSERT_TRUE(sdlUsesWindowSurfaceForTesting(*sdl, id));
    std::int32_t uploads = 0;
    // Taking the area also resets it, so each later step sees only what its own pass uploaded.
    EXPECT_EQ(sdlTakeUploadedAreaForTesting(*sdl, id, uploads), Rect(0, 0, 100, 80));
    EXPECT_EQ(sdlCountFramesForTesting(*sdl, id), 1);

    struct Step {
        const char* what;
        Rect invalid; // window points
        Color meter;
        Rect uploaded;
        std::int32_t frames;
    };
    // The second step invalidates more than the meter, 30,30 to 70,75, but only the 40,50 to 60,70
    // whose pixels differ may be copied. The other two draw the same pixels again, so the area is
    // empty and the frame count stays put.
    const Step steps[] = {
        {"drawn again the same", Rect(0, 0, 100, 80), back, Rect(), 1},
        {"a meter lit: only its lit part", Rect(30, 30, 70, 75), lit, Rect(40, 50, 60, 70), 2},
        {"the same level again", Rect(40, 40, 60, 70), lit, Rect(), 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        level->fill = step.meter;
        window->invalidate(step.invalid);
        gui.runPass();
        EXPECT_EQ(sdlTakeUploadedAreaForTesting(*sdl, id, uploads), step.uploaded);
        EXPECT_EQ(sdlCountFramesForTesting(*sdl, id), step.frames);
    }
    ObjectRef<IBitmap> shown = adoptRef(sdlReadWindowForTesting(*sdl, id));
    ASSERT_TRUE(shown);
    // Row 55 lies in the lit part, which starts at 50; row 45 is inside the meter but above it.
    EXPECT_EQ(shown->getPixel(45, 55), lit);
    EXPECT_EQ(shown->getPixel(45, 45), back);
}

void SdlGUITest::drawnAreasAreUploaded(bool windowSurface) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 100, 80));
    auto top = control(window, "window");
    top->fill = Color(0x20, 0x40, 0x60);
    const WindowId id = idOf(window);
    gui.runPass();
    EXPECT_EQ(sdlUsesWindowSurfaceForTesting(*sdl, id), windowSurface);
    std::int32_t uploads = 0;
    EXPECT_EQ(sdlTakeUploadedAreaForTesting(*sdl, id, uploads), Rect(0, 0, 100, 80));
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(sdlCountFramesForTesting(*sdl, id), 1);

    // Two areas that do not touch are uploaded separately, count 2, while the helper reports their
    // union, 10,10 to 55,70.
    window->invalidate(Rect(10, 10, 20, 20));
    window->invalidate(Rect(50, 60, 55, 70));
    top->fill = Color(0xFF, 0, 0);
    gui.runPass();
    EXPECT_EQ(sdlTakeUploadedAreaForTesting(*sdl, id, uploads), Rect(10, 10, 55, 70));
    EXPECT_EQ(uploads, 2);
    EXPECT_EQ(sdlCountFramesForTesting(*sdl, id), 2) << "one present for the pass";

    // Built by hand because this fixture has none of SdlTest's event makers. An expose must show
    // the window again from what is already uploaded, without drawing a view.
    SDL_Event expose{};
    expose.type = SDL_WINDOWEVENT;
    expose.window.windowID = sdlWindowIdForTesting(*sdl, id);
    expose.window.event = SDL_WINDOWEVENT_EXPOSED;
    SDL_PushEvent(&expose);
    gui.runPass();
    EXPECT_EQ(sdlTakeUploadedAreaForTesting(*sdl, id, uploads), Rect());
    EXPECT_EQ(uploads, 0) << "an expose draws nothing";
    EXPECT_EQ(sdlCountFramesForTesting(*sdl, id), 3) << "an expose presents again";

    ObjectRef<IBitmap> shown = adoptRef(sdlReadWindowForTesting(*sdl, id));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getPixel(15, 15), Color(0xFF, 0, 0));
    // This pixel lies inside the union of the two areas but in neither of them, so it must keep
    // the first colour. Drawing the whole union would turn it red.
    EXPECT_EQ(shown->getPixel(30, 30), Color(0x20, 0x40, 0x60));
    // Closed here because the caller runs this helper twice within one test.
    gui.closeWindow(window);
}

TEST_F(SdlGUITest, WithoutATextureTheWindowSurfaceShowsTheWindow) {
    // SDL's state is global to the process, so the GUI and the fixture both let go of the first
    // back end before another is created.
    gui.setBackend(nullptr);
    sdl.reset();
    std::string error;
    sdl = SdlBackend::create(error, false);
    ASSERT_TRUE(sdl) << error;
    gui.setBackend(sdl);
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 40, 30));
    auto top = control(window, "window");
    top->fill = Color(0, 0x80, 0);
    gui.runPass();
    const WindowId id = idOf(window);
    EXPECT_TRUE(sdlUsesWindowSurfaceForTesting(*sdl, id));
    ObjectRef<IBitmap> shown = adoptRef(sdlReadWindowForTesting(*sdl, id));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getPixel(5, 5), Color(0, 0x80, 0));
}

TEST_F(SdlGUITest, TextInputIsOnOnlyWhileAViewHoldsTheFocus) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 100, 80));
    ObjectRef<IView> editor = makeView(Rect(0, 0, 50, 20));
    window->addChild(editor);
    gui.runPass();
    // Whether text input is on is one state for all of SDL. It is read only after a pass, once the
    // GUI has brought it in line with the focus.
    EXPECT_FALSE(SDL_IsTextInputActive());
    ASSERT_TRUE(ZorvSetFocusView(editor));
    gui.runPass();
    EXPECT_TRUE(SDL_IsTextInputActive());
    ZorvSetFocusView(nullptr);
    gui.runPass();
    EXPECT_FALSE(SDL_IsTextInputActive());
}

// A display change reaches every view of the window, then the window's size event, and the window is
// drawn again at the new scale; the headless back end carries it as the SDL one does.
class DisplayChangeTest : public test::GUITest {};

TEST_F(DisplayChangeTest, EveryViewHearsTheSnappedScaleThenTheWindowItsSize) {
    ObjectRef<IView> window = makeWindow(Rect::fromSize(0, 0, 40, 20));
    ObjectRef<IView> child = makeView(Rect(0, 0, 20, 10));
    ObjectRef<IView> inner = makeView(Rect(0, 0, 5, 5));
    window->addChild(child);
    child->addChild(inner);
    // Not cleared after the first pass, so the comparison below also requires that opening the
    // window sent neither of the two events.
    std::vector<std::string> heard;
    // The name is captured by value because it is a parameter of this lambda, while heard outlives
    // the handlers' use. The handler returns nullopt, so it only listens and gives no answer of
    // its own.
    const auto listen = [&heard](const char* name, test::RecordingViewController& controller) {
        controller.answer = [&heard, name](GUIEvent& event) -> std::optional<bool> {
            if (event.eventClass == kViewEvent && event.type == ViewEvent::kDisplayChanged)
                heard.push_back(std::string(name) + " " +
                                std::to_string(static_cast<ViewEvent&>(event).value));
            if (event.eventClass == kViewEvent && event.type == ViewEvent::kSized)
                heard.push_back(std::string(name) + " sized");
            return std::nullopt;
        };
    };
    auto top = control(window, "window");
    auto middle = control(child, "child");
    auto bottom = control(inner, "inner");
    listen("window", *top);
    listen("child", *middle);
    listen("inner", *bottom);
    top->fill = Color(0, 0, 0xFF);
    gui.runPass();

    BackendEvent changed;
    changed.kind = BackendEvent::kDisplayChanged;
    changed.window = idOf(window);
    // A hair off 1.75, so the views must hear the snapped value; the event carries it in
    // thousandths, 1750.
    changed.scale = 1.7500001f;
    backend->inject(changed);
    gui.runPass();
    EXPECT_EQ(heard, (std::vector<std::string>{"window 1750", "child 1750", "inner 1750", "window sized"}));
    ObjectRef<IBitmap> shown = adoptRef(backend->renderWindow(idOf(window)));
    ASSERT_TRUE(shown);
    // 40 points at 1.75 are 70 pixels and 20 are 35, so 69,34 is the last pixel. It has the
    // window's colour only if the whole enlarged bitmap was drawn.
    EXPECT_EQ(shown->getPixelWidth(), 70);
    EXPECT_EQ(shown->getPixel(69, 34), Color(0, 0, 0xFF)) << "drawn again at the new scale";

    heard.clear();
    // The same unsnapped number again. It snaps to the scale the window already has, so no view
    // hears of it.
    backend->inject(changed);
    gui.runPass();
    EXPECT_TRUE(heard.empty()) << "the same scale again changes nothing";
}

} // namespace
} // namespace tz
