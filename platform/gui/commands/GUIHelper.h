// The GUI helper: key strokes written as text ("Ctrl+Shift+S") and read back.
#pragma once

#include "platform/gui/commands/CommandTable.h"

#include <string>
#include <string_view>

namespace tz {

/** Key texts name the modifiers in the order Ctrl, Alt, Shift, Meta, then the key, joined by "+": a
    letter in upper case, any other character as itself ("Ctrl++"), or a key name ("Return", "Escape",
    "Space", "Left", "PageUp", "F5", ...). */
class IGUIHelper {
public:
    /** The text of a key; empty for an invalid key. */
    virtual std::string keyToText(const KeyStroke& key) const = 0;
    /** Reads a key text (modifier and key names compared without regard to case); false, key left
        alone, for a text that names no key. */
    virtual bool textToKey(KeyStroke& key, std::string_view text) const = 0;

protected:
    ~IGUIHelper() = default;
};

/** The process-wide GUI helper (never destroyed). */
IGUIHelper& ZorvGetGUIHelper();

} // namespace tz
