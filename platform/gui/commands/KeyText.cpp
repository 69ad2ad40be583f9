// Key strokes, and their texts through the GUI helper.
#include "platform/gui/commands/GUIHelper.h"
#include "platform/text/Utf.h"

#include <array>

namespace tz {

namespace {

// Letters are kept in upper case; other characters as they come.
char32_t normalisedCharacter(char32_t c) {
    // Only a to z are changed, so 's' becomes 'S' while an accented letter stays as typed.
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return c;
}

struct NamedKey {
    std::int32_t code;
    const char* name;
};

// Used in both directions and by isValid: a key that is neither a character nor a function key is
// valid only if its code is listed here.
constexpr std::array<NamedKey, 16> kNamedKeys{{
    {kKeyBackspace, "Backspace"},
    {kKeyTab, "Tab"},
    {kKeyReturn, "Return"},
    {kKeyEnter, "Enter"},
    {kKeyDelete, "Delete"},
    {kKeyInsert, "Insert"},
    {kKeyHome, "Home"},
    {kKeyEnd, "End"},
    {kKeyEscape, "Escape"},
    {kKeySpace, "Space"},
    {kKeyLeft, "Left"},
    {kKeyUp, "Up"},
    {kKeyRight, "Right"},
    {kKeyDown, "Down"},
    {kKeyPageUp, "PageUp"},
    {kKeyPageDown, "PageDown"},
}};

// F1 to F24 take consecutive codes from kKeyF1, so the number in a name is the code's distance
// from kKeyF1 plus one.
constexpr std::int32_t kLastFunctionKey = kKeyF1 + 23;

// keyToText writes name, while textToKey accepts either one. A null otherName matches nothing.
struct NamedModifier {
    std::uint32_t flag;
    const char* name;
    const char* otherName;
};

// In the order texts write them.
constexpr std::array<NamedModifier, 4> kModifiers{{
    {kCommandKey, "Ctrl", "Control"},
    {kOptionKey, "Alt", "Option"},
    {kShiftKey, "Shift", nullptr},
    {kControlKey, "Meta", "Super"},
}};

bool equalsIgnoringCase(std::string_view a, const char* b) {
    if (!b) return false;
    const std::string_view other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(other[i])) return false;
    }
    return true;
}

// The key of one key name or character; false when it names none.
bool readKeyName(std::string_view text, std::int32_t& code, char32_t& character) {
    for (const NamedKey& key : kNamedKeys) {
        if (equalsIgnoringCase(text, key.name)) {
            code = key.code;
            character = key.code == kKeySpace ? U' ' : 0;
            return true;
        }
    }
    // "F12" gives 12 and so kKeyF1 + 11. "F0", "F05" and "F25" are not taken here and then fail
    // below, being longer than one character. A lone "F" is too short for this branch and becomes
    // the letter key.
    if (text.size() >= 2 && (text[0] == 'F' || text[0] == 'f')) {
        std::int32_t number = 0;
        bool digits = text.size() <= 3;
        for (std::size_t i = 1; digits && i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9')
                digits = false;
            else
                number = number * 10 + (text[i] - '0');
        }
        if (digits && text[1] != '0' && number >= 1 && number <= 24) {
            code = kKeyF1 + number - 1;
            character = 0;
            return true;
        }
    }
    std::size_t index = 0;
    const char32_t c = textcodec::nextUtf8(text, index);
    // The text must be exactly one character: after decoding it, index has to stand at the end.
    // Control characters and the space are refused, since the space bar is written by name.
    if (c == textcodec::kInvalidCodePoint || index != text.size() || c < 0x21 || c == 0x7F) return false;
    code = kKeyCharacter;
    character = normalisedCharacter(c);
    return true;
}

class GUIHelper final : public IGUIHelper {
public:
    std::string keyToText(const KeyStroke& key) const override {
        if (!key.isValid()) return {};
        std::string text;
        // Walking the table instead of the bits gives one fixed order, so equal keys get equal
        // texts.
        for (const NamedModifier& modifier : kModifiers) {
            if (key.modifiers & modifier.flag) {
                text += modifier.name;
                text += '+';
            }
        }
        if (key.code == kKeyCharacter) {
            textcodec::appendUtf8(text, key.character);
            return text;
        }
        if (key.code >= kKeyF1 && key.code <= kLastFunctionKey) {
            return text + "F" + std::to_string(key.code - kKeyF1 + 1);
        }
        for (const NamedKey& named : kNamedKeys)
            if (named.code == key.code) return text + named.name;
        return {};
    }

    bool textToKey(KeyStroke& key, std::string_view text) const override {
        std::uint32_t modifiers = 0;
        std::string_view rest = text;
        // Every part but the last is a modifier; a "+" key ends the text with "++" (or is the text).
        while (true) {
            std::size_t plus = rest.find('+');
            // This test comes before the one for an empty part, so that a final "+" is read as the
            // key. For "Ctrl++" the first round takes "Ctrl" and leaves "+", which ends the loop.
            // "+S" has an empty modifier and fails.
            if (plus == std::string_view::npos || plus + 1 == rest.size()) break;
            if (plus == 0) return false;
            const std::string_view part = rest.substr(0, plus);
            bool known = false;
            for (const NamedModifier& modifier : kModifiers) {
                if (equalsIgnoringCase(part, modifier.name) || equalsIgnoringCase(part, modifier.otherName)) {
                    // A modifier given twice fails, also under its two names, as in
                    // "Ctrl+Control+S".
                    if (modifiers & modifier.flag) return false;
                    modifiers |= modifier.flag;
                    known = true;
                }
            }
            if (!known) return false;
            rest.remove_prefix(plus + 1);
        }
        std::int32_t code = kKeyNone;
        char32_t character = 0;
        if (!readKeyName(rest, code, character)) return false;
        key = KeyStroke::make(code, character, modifiers);
        return key.isValid();
    }
};

} // namespace

bool KeyStroke::isValid() const {
    if ((modifiers & ~static_cast<std::uint32_t>(kModifierMask)) != 0) return false;
    if (code == kKeyCharacter)
        return character >= 0x21 && character <= 0x10FFFF && character != 0x7F &&
               (character < 0xD800 || character > 0xDFFF);
    if (code >= kKeyF1 && code <= kLastFunctionKey) return character == 0;
    for (const NamedKey& named : kNamedKeys)
        if (named.code == code) return true;
    return false;
}

// The character is kept for kKeyCharacter only. Equality compares all fields, so a Return event
// that also carries a character must end up the same as "Return" read from a text. Modifier bits
// outside the mask are dropped for the same reason.
KeyStroke KeyStroke::make(std::int32_t code, char32_t character, std::uint32_t modifiers) {
    KeyStroke key;
    key.code = code;
    key.modifiers = modifiers & kModifierMask;
    if (code == kKeyCharacter) {
        if (character == U' ')
            key.code = kKeySpace; // the space bar has a name of its own
        else
            key.character = normalisedCharacter(character);
    }
    return key;
}

// Going through make lets a typed 's' with the command key compare equal to the key read from
// "Ctrl+S".
KeyStroke KeyStroke::fromEvent(const KeyEvent& event) {
    return make(event.keyCode, event.character, event.keys);
}

IGUIHelper& ZorvGetGUIHelper() {
    static GUIHelper helper;
    return helper;
}

} // namespace tz
