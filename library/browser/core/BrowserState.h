// BrowserState: one tab of a browser — the root the tree shows, the focused node, which view was active and
// how the views were scrolled — with its persistent form, and the hook that loads and stores a browser's
// tabs with the user settings.
#pragma once

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/settings/Settings.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class Attributes;
class Browser;

class BrowserState : public Object {
    DECLARE_CLASS(BrowserState, Object)
public:
    BrowserState() = default;
    /** The persistent part and the view positions; no live expansion state, the attributes shared. */
    BrowserState(const BrowserState& other);

    Object* clone() const override { return new BrowserState(*this); }
    /** "name", "root", "focus", "listView", "focusInList", "state" (only with an expansion state). */
    bool save(const Storage& storage) const override;
    /** Missing attributes keep their values; the live expansion state is dropped. True. */
    bool load(const Storage& storage) override;
    /** The name (the tab view shows it). */
    bool toString(String& text) const override;

    void setRootPath(const char* path) { rootPath = path ? path : ""; }

    String name;
    MutableCString rootPath;  // UTF-8; empty: the tree root
    MutableCString focusPath; // UTF-8
    bool listView = false;
    bool focusInList = false;
    std::int32_t scrollPosition1 = 0;
    std::int32_t scrollPosition2 = 0;
    ObjectRef<Attributes> expansionAttributes;
    ObjectRef<IUnknown> expansionState; // the tree's live form

private:
    /** The expansion in attribute form: the live one written out, else the attributes as loaded. */
    ObjectRef<Attributes> writtenExpansion() const;
};

/** Loads a browser's tabs when the user settings are read and stores them before they are written (only
    once they were loaded). Holds the browser without a reference: the browser removes it first. */
class BrowserSettingsHook : public Implements<Object, ISettingsObserver> {
public:
    explicit BrowserSettingsHook(Browser& browser) : browser(&browser) {}

    void restoreSettings(Settings& settings) override;
    void storeSettings(Settings& settings) override;
    void forgetBrowser() { browser = nullptr; }

private:
    Browser* browser;
};

} // namespace tz
