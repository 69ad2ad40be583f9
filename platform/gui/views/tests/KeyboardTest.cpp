/*
 * Checks where typed text and keys go: to the view with the focus, from there up its parents, and,
 * for a key that no view takes, on to one program-wide hook. Events are injected into the
 * fixture's back end and delivered by a pass. The controller of b takes text and stores string,
 * caret and selection; the others leave it. In the log, 6/0 and 6/1 stand for focus gained and
 * lost, 14/0 for text and 2/0 for a press, after the view's name. The keys seen by the hook are
 * kept in a static list, which has to be emptied around each test.
 */
#include "platform/base/testing/TestNames.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tz::test {
namespace {

// A window 200 x 200; view a at (10, 10) 100 x 100 in it; view b at (20, 20) 40 x 40 in a; view c at
// (120, 120) 40 x 40 in the window.
class KeyboardTest : public GUITest {
public:
    void SetUp() override {
        GUITest::SetUp();
        window = makeWindow(Rect(0, 0, 200, 200));
        id = idOf(window);
        a = makeView(kUserControlViewClass, Rect(10, 10, 110, 110));
        b = makeView(kUserControlViewClass, Rect(20, 20, 60, 60));
        c = makeView(kUserControlViewClass, Rect(120, 120, 160, 160));
        window->addChild(a);
        a->addChild(b);
        window->addChild(c);
        ca = control(a, "a");
        cb = control(b, "b");
        cc = control(c, "c");
        ca->logHover = cb->logHover = cc->logHover = false;
        cb->answer = [this](GUIEvent& event) -> std::optional<bool> {
            if (event.eventClass == kTextInputEvent) {
                const auto& text = static_cast<const TextInputEvent&>(event);
                // Built from pointer and length, so a zero byte inside the text would show up in
                // the comparison and not cut the string short.
                typed.emplace_back(text.text, static_cast<std::size_t>(text.length));
                caret.push_back(text.caret);
                selection.push_back(text.selectionLength);
                return true;
            }
            return std::nullopt;
        };
        gui.runPass();
        log.clear();
        // The list is static and outlives the fixture, so keys of an earlier test could still be
        // in it.
        keysSeen().clear();
    }

    void TearDown() override {
        keysSeen().clear();
        GUITest::TearDown();
    }

    void send(BackendEvent event) {
        backend->inject(std::move(event));
        gui.runPass();
    }

    // A static list and not a member, because the hook is a plain function and has no way to reach
    // the fixture object.
    static std::vector<std::int32_t>& keysSeen() {
        static std::vector<std::int32_t> seen;
        return seen;
    }
    static bool recordKey(const KeyEvent& event) {
        keysSeen().push_back(event.keyCode);
        return true;
    }

    ObjectRef<IView> window;
    WindowId id = 0;
    ObjectRef<IView> a, b, c;
    ObjectRef<RecordingViewController> ca, cb, cc;
    std::vector<std::string> typed;
    std::vector<std::int32_t> caret, selection;
};

TEST_F(KeyboardTest, TextGoesToTheFocusedViewOrUpItsParents) {
    ASSERT_TRUE(ZorvSetFocusView(b));
    send(textInput(id, "grüß"));
    EXPECT_EQ(typed, (std::vector<std::string>{"grüß"}));
    ASSERT_TRUE(ZorvSetFocusView(c)); // c leaves text: it goes up to the window, which leaves it too
    send(textInput(id, "x"));
    EXPECT_EQ(typed.size(), 1u);
    // The view losing the focus hears of it before the new one does: b:6/1 stands before c:6/0.
    // The text that c leaves does not come to b, which is no parent of c.
    EXPECT_EQ(log, (Log{"b:6/0", "b:14/0", "b:6/1", "c:6/0", "c:14/0"}));
}

// Text from the window system is outside input: what reaches a view is valid, NUL-free and bounded, and
// the composition's caret and selection lie inside it.
struct TextCase {
    const char* what;
    std::string sent;
    std::int32_t type;
    // Both count bytes and not characters: each character of "かな" takes three bytes, so caret 3
    // stands between the two.
    std::int32_t caret, selection;
    std::string expected;
    std::int32_t expectedCaret, expectedSelection;
};

class TextInputCheck : public KeyboardTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextInputCheck, ReachesTheViewChecked) {
    // Here c is the test case and hides the fixture's view of the same name.
    const TextCase& c = GetParam();
    ZorvSetFocusView(b);
    send(textInput(id, c.sent, c.type, c.caret, c.selection));
    // An assertion and not an expectation, because the lines below read element 0 of lists that
    // would be empty if no text arrived.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0], c.expected);
    EXPECT_EQ(caret[0], c.expectedCaret);
    EXPECT_EQ(selection[0], c.expectedSelection);
}

// One byte short of the limit. Adding the two-byte "ü" goes one byte past it, so the whole
// character has to be dropped; keeping its first byte would leave invalid text.
const std::string kLong(TextInputEvent::kMaxLength - 1, 'a');

// The byte 0xFF becomes EF BF BD, the UTF-8 form of the replacement character U+FFFD. A caret of
// 99 in "ab" becomes 2, its end, which leaves no room for a selection, so 5 becomes 0. The
// literals are split before "b" because a hex escape would take the b as another digit, and the
// NUL row passes a length because a plain literal would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextInputCheck,
    ::testing::Values(
        TextCase{"plain commit", "abc", TextInputEvent::kCommit, 0, 0, "abc", 0, 0},
        TextCase{"composition with caret and selection", "かな", TextInputEvent::kCompose, 3, 3, "かな", 3,
                 3},
        TextCase{"invalid bytes replaced",
                 "a\xFF"
                 "b",
                 TextInputEvent::kCommit, 0, 0,
                 "a\xEF\xBF\xBD"
                 "b",
                 0, 0},
        TextCase{"NUL removed", std::string("a\0b", 3), TextInputEvent::kCommit, 0, 0, "ab", 0, 0},
        TextCase{"caret past the end clamped", "ab", TextInputEvent::kCompose, 99, 5, "ab", 2, 0},
        TextCase{"negative caret clamped", "ab", TextInputEvent::kCompose, -4, -1, "ab", 0, 0},
        TextCase{"too long cut between characters", kLong + "ü", TextInputEvent::kCommit, 0, 0, kLong, 0, 0}),
    CaseName());

TEST_F(KeyboardTest, TextOfAnUnknownTypeIsRefused) {
    ZorvSetFocusView(b);
    send(textInput(id, "abc", 7));
    EXPECT_TRUE(typed.empty());
    // The focus line is there but no b:14/0, so the text was refused before b's controller was
    // asked.
    EXPECT_EQ(log, (Log{"b:6/0"}));
}

TEST_F(KeyboardTest, AViewThatTookTheFocusHearsThatAPressMovedIt) {
    ASSERT_TRUE(ZorvSetFocusView(b));
    // The point lies in c. The second press at (40, 40) lies in b, which covers (30, 30) to (70,
    // 70) of the window.
    send(pressAt(id, Point(130, 130)));
    EXPECT_EQ(ZorvGetFocusView(), c.get());
    send(pressAt(id, Point(40, 40))); // c never took the focus: it is not told
    Log focusAndPresses;
    for (const std::string& line : log)
        if (line.find('.') == std::string::npos) focusAndPresses.push_back(line);
    // The press makes b the focus view again, yet no second b:6/0 appears: a focus that comes from
    // a press alone is not announced. Neither b nor its parent a takes that press, so both hear
    // it.
    EXPECT_EQ(focusAndPresses, (Log{"b:6/0", "b:6/1", "c:2/0", "b:2/0", "a:2/0"}));
    EXPECT_EQ(ZorvGetFocusView(), b.get());
}

TEST_F(KeyboardTest, FocusOutsideAnOpenWindowIsRefused) {
    ObjectRef<IView> loose = makeView(Rect(0, 0, 10, 10));
    EXPECT_FALSE(ZorvSetFocusView(loose));
    EXPECT_TRUE(ZorvSetFocusView(b));
    // Taking the focused view out of its window has to clear the focus, or it would still name a
    // view that is no longer in a window.
    a->removeChild(b);
    EXPECT_EQ(ZorvGetFocusView(), nullptr);
    EXPECT_TRUE(ZorvSetFocusView(nullptr));
}

TEST_F(KeyboardTest, KeysNoViewTakesReachTheHookOnce) {
    ZorvSetUnhandledKeyHook(&recordKey);
    ZorvSetFocusView(b);
    // Focused b leaves both keys, so they go up to its parent a, which takes Return and leaves F1.
    ca->answer = [](GUIEvent& event) -> std::optional<bool> {
        if (event.eventClass == kKeyEvent && static_cast<KeyEvent&>(event).keyCode == kKeyReturn) return true;
        return std::nullopt;
    };
    send(keyInput(id, KeyEvent::kDown, kKeyReturn)); // a takes it
    send(keyInput(id, KeyEvent::kDown, kKeyF1));     // nobody does
    send(textInput(id, "x"));                        // text never reaches the hook
    EXPECT_EQ(keysSeen(), (std::vector<std::int32_t>{kKeyF1}));
}

TEST_F(KeyboardTest, ResetRemovesTheHook) {
    ZorvSetUnhandledKeyHook(&recordKey);
    ZorvResetGUI();
    // Setting a hook returns the one it replaces, so null here shows that the reset had already
    // removed recordKey.
    EXPECT_EQ(ZorvSetUnhandledKeyHook(nullptr), nullptr);
}

} // namespace
} // namespace tz::test
