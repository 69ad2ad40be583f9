// Test helpers for tools: a theme that counts the cursors asked of it, an edit view reduced to what
// tools and the model need of it, and a menu item that stands in for a checked command's invoker.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/Variant.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/Theme.h"
#include "platform/uibase/Menus.h"

#include <map>
#include <string>
#include <vector>

namespace tz::test {

/** A menu item standing in for the invoker of a checked command. */
class CheckItem : public Counted<IMenuItem> {
public:
    std::int32_t getKind() const override { return kCommandItem; }
    bool getItemProperty(VariantData&, std::int32_t) const override { return false; }
    bool setItemProperty(std::int32_t property, const VariantData& value) override {
        if (property != kItemChecked) return false;
        checked = Variant::borrowing(value).asInt();
        return true;
    }
    const char* getTitle() const override { return ""; }
    void setTitle(const char*) override {}
    bool isChecked() const override { return checked == 1; }
    void setChecked(bool state) override { checked = state ? 1 : 0; }
    bool isEnabled() const override { return true; }
    void setEnabled(bool) override {}
    const char* getCategory() const override { return ""; }
    const char* getName() const override { return ""; }
    ICommandHandler* getHandler() const override { return nullptr; }
    IMenu* getSubMenu() const override { return nullptr; }
    IMenu* getMenu() const override { return nullptr; }
    std::int32_t checked = -1;
};

/** A tool of that name and title with modes of those names and titles. */
inline ObjectRef<EditTool> makeTool(const char* name, std::vector<const char*> modeNames = {},
                                    std::int32_t flags = 0) {
    auto made = makeRef<EditTool>(name, String(name));
    made->setFlags(flags);
    for (const char* modeName : modeNames) {
        auto mode = makeRef<EditToolMode>();
        mode->setName(modeName);
        mode->setTitle(String(modeName));
        made->addMode(mode);
    }
    return made;
}

/** Knows the cursors of cursorSystem by name and counts every request. */
class CountingTheme : public Counted<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    IView* createView(const char*, IUnknown*) override { return nullptr; }
    bool getCursor(const char* name, ThemeCursor& cursor) const override {
        ++requests;
        auto found = cursorSystem.find(name);
        if (found == cursorSystem.end()) return false;
        cursor.systemCursor = found->second;
        return true;
    }

    std::map<std::string, std::int32_t> cursorSystem;
    mutable std::int32_t requests = 0;
};

/** An edit view reduced to a theme and an extension list. */
class TestToolView : public Object, public EditToolView {
public:
    explicit TestToolView(ITheme* theme = nullptr) : theme(theme) { extensions.setOwnsItems(true); }
    ITheme* getToolTheme() const override { return theme; }
    IUnknown* getViewObject() override { return asUnknown(); }
    ObjectRef<Object> newStandardHandler(StandardEditHandler kind, const MouseEvent&) override {
        made.push_back(kind);
        return makeRef<Object>();
    }

    ITheme* theme;
    ObjectList& extensions = viewExtensions;
    std::vector<StandardEditHandler> made;
};

} // namespace tz::test
