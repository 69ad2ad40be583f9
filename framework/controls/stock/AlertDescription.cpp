/*
 * Reads an alert description from an attribute list as one step that either succeeds whole or
 * changes nothing. readAttributes collects and checks the values in locals and copies them to the
 * members at the end; loadFromAttributes adds the debug message for a refusal.
 */
#include "framework/controls/stock/AlertDescription.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Variant.h"
#include "platform/system/core/DebugOutput.h"

#include <string>

namespace tz {

DEFINE_CLASS(AlertDescription, Object, "AlertDescription");

namespace {

/** Reads an optional text; false when the entry is there but no text, or too long. */
bool readText(const IAttributes& attributes, const char* name, String& out) {
    // out is written even when the text turns out too long, so callers pass a local and drop it on
    // false. A length of 65536 is still taken, 65537 is not.
    Variant value;
    if (!attributes.getAttribute(value, name) || value.isEmpty()) {
        out = String();
        return true;
    }
    if (!value.isString()) return false;
    out = value.asString();
    return out.length() <= IAlertDescription::kMaxTextLength;
}

} // namespace

bool AlertDescription::loadFromAttributes(const IAttributes& attributes) {
    std::string why;
    if (readAttributes(attributes, why)) return true;
    ZorvDebugPrintCString(("Alert description refused: " + why + "\n").c_str());
    return false;
}

bool AlertDescription::readAttributes(const IAttributes& attributes, std::string& why) {
    const auto refuse = [&why](const char* reason) {
        why = reason;
        return false;
    };
    std::int32_t newType = 0;
    Variant value;
    if (attributes.getAttribute(value, "type") && !value.isEmpty()) {
        if (!value.isInt()) return refuse("\"type\" is no integer");
        // Compared in 64 bits before the narrowing, since a number such as 4294967297 could
        // otherwise shrink to 1 and pass as a valid type.
        const std::int64_t number = value.asInt64();
        if (number < 0 || number > kMaxType) return refuse("\"type\" is out of range");
        newType = static_cast<std::int32_t>(number);
    }
    String newTitle, newText;
    std::array<String, kButtons> newButtons;
    if (!readText(attributes, "title", newTitle)) return refuse("\"title\" is no text or too long");
    if (!readText(attributes, "text", newText)) return refuse("\"text\" is no text or too long");
    static constexpr const char* kButtonKeys[kButtons] = {"button0", "button1", "button2"};
    for (std::int32_t i = 0; i < kButtons; ++i)
        if (!readText(attributes, kButtonKeys[i], newButtons[i])) return refuse("a button title is no text");
    ObjectRef<IUnknown> newView;
    value.clear();
    if (attributes.getAttribute(value, "view") && !value.isEmpty()) {
        if (!value.asObject()) return refuse("\"view\" is no object");
        newView = ObjectRef<IUnknown>(value.asObject());
    }
    // Nothing can refuse from here on. Keys that were missing overwrite the old values with 0,
    // empty texts or a null view.
    type = newType;
    title = newTitle;
    text = newText;
    buttons = newButtons;
    view = newView;
    return true;
}

const String& AlertDescription::getButtonTitle(std::int32_t index) const {
    // Static because the method returns a reference, which must outlive the call; a negative index
    // gets it too.
    static const String empty;
    return index >= 0 && index < kButtons ? buttons[index] : empty;
}

} // namespace tz
