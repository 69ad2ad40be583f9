// Key strokes written as text and read back.
#include "platform/base/testing/TestNames.h"
#include "platform/gui/commands/GUIHelper.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tz {
namespace {

struct KeyTextCase {
    const char* what;
    KeyStroke key;
    // Must be the exact form the writer produces, since the text is compared as well as read.
    // Other accepted spellings belong in the reading test below.
    const char* text;
};

// Failures name the case rather than dumping its bytes.
void PrintTo(const KeyTextCase& c, std::ostream* out) { *out << c.what; }

class KeyTextRoundTrip : public ::testing::TestWithParam<KeyTextCase> {};

TEST_P(KeyTextRoundTrip, WritesTheTextAndReadsTheSameKey) {
    const KeyTextCase& c = GetParam();
    EXPECT_EQ(ZorvGetGUIHelper().keyToText(c.key), c.text);
    KeyStroke read;
    ASSERT_TRUE(ZorvGetGUIHelper().textToKey(read, c.text));
    EXPECT_EQ(read, c.key);
}

// The texts show how modifiers are named: kCommandKey is Ctrl, kOptionKey is Alt and kControlKey
// is Meta, written in the order Ctrl, Alt, Shift, Meta whatever the order of the flags. Function
// keys count from kKeyF1, so an offset of 11 is F12 and 23 is F24, the last one. In "Ctrl++" the
// second plus is the key itself.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTextRoundTrip,
    ::testing::Values(
        KeyTextCase{"ctrl shift letter", KeyStroke::make(kKeyCharacter, U's', kCommandKey | kShiftKey),
                    "Ctrl+Shift+S"},
        KeyTextCase{"modifiers in fixed order",
                    KeyStroke::make(kKeyCharacter, U'A', kControlKey | kShiftKey | kOptionKey | kCommandKey),
                    "Ctrl+Alt+Shift+Meta+A"},
        KeyTextCase{"plain digit", KeyStroke::make(kKeyCharacter, U'1', 0), "1"},
        KeyTextCase{"plus key", KeyStroke::make(kKeyCharacter, U'+', kCommandKey), "Ctrl++"},
        KeyTextCase{"non ascii character", KeyStroke::make(kKeyCharacter, U'\u00E9', kOptionKey),
                    "Alt+\u00E9"},
        KeyTextCase{"function key", KeyStroke::make(kKeyF1 + 11, 0, kShiftKey), "Shift+F12"},
        KeyTextCase{"last function key", KeyStroke::make(kKeyF1 + 23, 0, 0), "F24"},
        KeyTextCase{"space bar", KeyStroke::make(kKeyCharacter, U' ', kCommandKey), "Ctrl+Space"},
        KeyTextCase{"named key", KeyStroke::make(kKeyPageDown, 0, kOptionKey), "Alt+PageDown"},
        KeyTextCase{"escape", KeyStroke::make(kKeyEscape, 0, 0), "Escape"}),
    test::CaseName());

// Reading accepts more than writing produces. "Control" means the same as Ctrl and so gives
// kCommandKey, not kControlKey; the latter is reached through "Super".
TEST(KeyText, ReadsNamesWithoutRegardToCaseAndOtherModifierNames) {
    const struct {
        const char* text;
        KeyStroke key;
    } cases[] = {
        {"ctrl+shift+s", KeyStroke::make(kKeyCharacter, U'S', kCommandKey | kShiftKey)},
        {"Control+Option+return", KeyStroke::make(kKeyReturn, 0, kCommandKey | kOptionKey)},
        {"Super+f3", KeyStroke::make(kKeyF1 + 2, 0, kControlKey)},
        {"+", KeyStroke::make(kKeyCharacter, U'+', 0)},
    };
    for (const auto& c : cases) {
        KeyStroke key;
        EXPECT_TRUE(ZorvGetGUIHelper().textToKey(key, c.text)) << c.text;
        EXPECT_EQ(key, c.key) << c.text;
    }
}

TEST(KeyText, RefusesTextsThatNameNoKeyAndLeavesTheKeyAlone) {
    // A text needs exactly one key after its modifiers, and no modifier twice. Function keys run
    // from F1 to F24 without leading zeros. "\xC3" is the start of a UTF-8 sequence without its
    // end.
    const char* const refused[] = {"",        "Ctrl+", "Ctrl+Ctrl+S",       "Hyper+S", "F0",
                                   "F25",     "F01",   "Ctrl+Shift",        "SS",      "+S",
                                   "Ctrl+\t", "\xC3",  "Ctrl+Shift+Unknown"};
    // Differs from a default stroke, so a parser that clears or half fills its output before it
    // fails would be noticed.
    const KeyStroke before = KeyStroke::make(kKeyCharacter, U'Q', kShiftKey);
    for (const char* text : refused) {
        KeyStroke key = before;
        EXPECT_FALSE(ZorvGetGUIHelper().textToKey(key, text)) << '"' << text << '"';
        EXPECT_EQ(key, before) << '"' << text << '"';
    }
}

TEST(KeyText, KeysFromEventsDropButtonsAndRepeatAndUpperCaseLetters) {
    KeyEvent event;
    event.keyCode = kKeyCharacter;
    event.character = U'z';
    // Mouse buttons and the repeat mark share the flag word with the modifiers. They have to go,
    // or a key held down would no longer equal its assigned stroke.
    event.keys = kLeftButton | kRepeatKey | kCommandKey;
    const KeyStroke key = KeyStroke::fromEvent(event);
    EXPECT_EQ(key, KeyStroke::make(kKeyCharacter, U'Z', kCommandKey));
    EXPECT_EQ(ZorvGetGUIHelper().keyToText(key), "Ctrl+Z");
}

TEST(KeyText, InvalidKeysHaveNoText) {
    // Built with braces and not through make. Among them are a character key without a character,
    // a mouse button as modifier, and 0xD800, a surrogate that is no character by itself.
    const KeyStroke invalid[] = {KeyStroke{}, KeyStroke{kKeyCharacter, 0, 0}, KeyStroke{999, 0, 0},
                                 KeyStroke{kKeyReturn, 0, kLeftButton}, KeyStroke{kKeyCharacter, 0xD800, 0}};
    for (const KeyStroke& key : invalid) {
        EXPECT_FALSE(key.isValid());
        EXPECT_EQ(ZorvGetGUIHelper().keyToText(key), "");
    }
}

} // namespace
} // namespace tz
