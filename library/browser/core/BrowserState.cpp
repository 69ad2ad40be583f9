/*
 * Copies, saves and loads one browser tab, and passes the restore and store calls of the user
 * settings on to the browser's tabs. A tab's tree expansion exists in two forms, a live object and
 * attributes; saving and copying go through the same conversion, which prefers the live one, while
 * loading fills only the attributes. Scroll positions are copied but not saved.
 */
#include "library/browser/core/BrowserState.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "library/browser/core/Browser.h"
#include "platform/text/TextEncoding.h"

namespace tz {

// The settings permission below names the same string, so the two must change together.
DEFINE_CLASS(BrowserState, Object, "BrowserState");
CLASS_INITIALIZER(BrowserState) = ClassDescription::Initializer(BrowserState::typeInfo).registerClass();

namespace {
// The tabs live in the user settings: their documents may hold them.
[[maybe_unused]] const bool stateAllowedInSettings = (XmlSettings::allowSettingsClass("BrowserState"), true);
} // namespace

BrowserState::BrowserState(const BrowserState& other)
    : Object(other), name(other.name), rootPath(other.rootPath), focusPath(other.focusPath),
      listView(other.listView), focusInList(other.focusInList), scrollPosition1(other.scrollPosition1),
      scrollPosition2(other.scrollPosition2), expansionAttributes(other.writtenExpansion()) {}

ObjectRef<Attributes> BrowserState::writtenExpansion() const {
    // The live expansion is written in its own form; one loaded and not applied yet goes back as it came.
    auto* live = expansionState ? unknown_cast<Object>(expansionState.get()) : nullptr;
    if (!live) return expansionAttributes;
    auto written = makeRef<Attributes>();
    // A live form that fails to save gives null rather than the older attributes, so save writes
    // no "state" and a copy starts without an expansion.
    return live->save(Storage(*written)) ? written : nullptr;
}

bool BrowserState::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::setString(list, "name", name);
    Attributes::setString(list, "root", String::fromUTF8(rootPath.str()));
    Attributes::setString(list, "focus", String::fromUTF8(focusPath.str()));
    Attributes::setInt64Value(list, "listView", listView ? 1 : 0);
    Attributes::setInt64Value(list, "focusInList", focusInList ? 1 : 0);
    if (const ObjectRef<Attributes> expansion = writtenExpansion())
        Attributes::setObjectValue(list, "state", expansion->asUnknown(), Attributes::kShare);
    return true;
}

bool BrowserState::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    String text;
    if (list.contains("name")) Attributes::readString(list, name, "name");
    if (list.contains("root")) rootPath.assign(Attributes::readString(list, text, "root"), kEncodingUTF8);
    if (list.contains("focus")) focusPath.assign(Attributes::readString(list, text, "focus"), kEncodingUTF8);
    Attributes::getBoolValue(list, listView, "listView");
    Attributes::getBoolValue(list, focusInList, "focusInList");
    Variant state;
    // Unlike the other fields, the expansion is cleared first, so a document without "state"
    // leaves the tab with none.
    expansionAttributes = nullptr;
    if (list.getAttribute(state, "state"))
        if (Attributes* attributes = Attributes::cast(state.asUnknown()))
            expansionAttributes.assign(attributes);
    // writtenExpansion prefers a live form, so one left here would hide the attributes just
    // loaded.
    expansionState = nullptr;
    return true;
}

bool BrowserState::toString(String& text) const {
    text = name;
    return true;
}

// Once forgetBrowser has run, browser is null and both calls of the hook do nothing.
void BrowserSettingsHook::restoreSettings(Settings&) {
    if (browser) browser->getTabs().restoreFromSettings();
}

void BrowserSettingsHook::storeSettings(Settings&) {
    if (browser) browser->getTabs().storeToSettings();
}

} // namespace tz
