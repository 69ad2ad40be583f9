// ToolBar: the component through which the current edit tool and each tool's mode are chosen (the list
// parameter "tool", the "Toolbar" and "Toolmode" commands, the stored tool state); ToolItem is its entry
// for one tool or one mode.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/settings/Settings.h"
#include "framework/application/components/Component.h"
#include "framework/application/parameters/IconMenuParam.h"
#include "library/editing/tools/EditTool.h"
#include "platform/base/ObjectRef.h"

#include <cstdint>

namespace tz {

class Attributes;
class IImageProvider;
class ITheme;

/** A tool or a mode as the tool bar shows it. */
class ToolItem : public Object {
    DECLARE_CLASS(ToolItem, Object)
public:
    ToolItem() = default;
    /** Texts and flag copied, icon and mode parameter shared. */
    ToolItem(const ToolItem& other);
    ToolItem& operator=(const ToolItem&) = delete;

    Object* clone() const override { return new ToolItem(*this); }
    /** An EditTool or EditToolMode of the same name. */
    bool equals(const Object& other) const override;
    /** The title. */
    bool toString(String& text) const override;

    String title;
    MutableCString name;
    MutableCString iconName;
    ObjectRef<IImage> icon;
    bool ignoresModeIcons = false;
    ObjectRef<IconMenuParam> modeParam; // values: one ToolItem per mode; tag 101

    /** The mode parameter's maximum plus 1; 0 without one. */
    std::int32_t countModes() const;
    /** The mode item at index, or null. */
    ToolItem* modeAt(std::int32_t index) const;
    /** The icon, else the theme's image of iconName, else null. */
    IImage* getToolIcon(const ITheme* theme) const;
};

class ToolBar : public Implements<Component, ISettingsObserver, IIconMenuController>, public IToolChooser {
    DECLARE_CLASS(ToolBar, Component)
public:
    enum Tags : std::int32_t { kToolTag = 100, kModeTag = 101, kPaletteTag = 102, kToolImageTag = 103 };

    ToolBar();
    /** Detaches every collection. */
    ~ToolBar() override;
    ToolBar(const ToolBar&) = delete;
    ToolBar& operator=(const ToolBar&) = delete;

    /** A section of the user settings that keeps the tool state; empty: the component's own storage. */
    void setSettingsName(const String& name) { settingsName = name; }

    /** Appends an item for the tool, with a mode parameter named after it when it has modes; the "tool"
        range follows the number of items. */
    void addTool(const EditTool& tool);
    /** Attaches a collection (counted) and links it to this tool bar. */
    void attachCollection(ToolCollection& collection);

    std::int32_t countItems() const { return items.count(); }
    ToolItem* itemAt(std::int32_t index) const;
    /** The first item of exactly that name, or -1. */
    std::int32_t findItemIndex(const char* name) const;
    /** The item equal to the tool (by name), or -1 for null or none; set as "tool" with notification. */
    void selectTool(EditTool* tool);
    /** The current item's (or its current mode's) icon into "toolimage". */
    void updateToolImage();
    IParameter* getToolParam() const { return toolParam; }
    /** The theme the component answers, as a theme, or null. */
    ObjectRef<ITheme> toolTheme() const;

    void storeToolState(Attributes& attributes) const;
    void restoreToolState(const Attributes& attributes);

    /** The tool bar of the editor under the pointer in the main window: the objects of the deepest view
        there and its parents, then of the other views there, each once; null when none has one. */
    static ToolBar* findUnderPointer();

    // IToolChooser
    const char* getCurrentToolName() const override;
    ToolBar* asToolBar() override { return this; }
    void detachCollection(ToolCollection& collection) override;

    // IIconMenuController: icons from this tool bar's theme; a mode menu's entries are ToolItems.
    IImage* findThemeIcon(const char* name) const override;
    IImage* getModeIcon(const IconMenuParam& menu, std::int32_t index) const override;
    /** The tool's icon for the mode menu of a tool that ignores mode icons. */
    bool getFixedIcon(const IconMenuParam& menu, IImage*& icon) const override;
    /** The first tool of that name in each attached collection, in order, until one extends the menu. */
    bool extendModeMenu(IMenu& menu, const char* name) override;

    // ISettingsObserver: the section named settingsName.
    void restoreSettings(Settings& settings) override;
    void storeSettings(Settings& settings) override;

    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Toolbar" and "Toolmode"; every other category answers false. */
    bool interpretCommand(const CommandRequest& command) override;
    bool paramChanged(IParameter* parameter) override;
    /** "@toolMode[n]": the mode parameter of item n; else the container's own lookup. */
    IParameter* findParameter(const char* name) const override;
    /** Tool buttons: "@tool[n]" is item n, "@tool:" and a name the item of that name; other names, and
        items that do not exist, make no view. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** A tool button's menu ("ToolButton:tool:n") first goes to the tool's onContextMenu; otherwise, with two
        items or more, one command per tool and the modes of each tool with modes of its own. */
    tresult extendContextMenu(IContextMenu* menu) override;
    /** "numTools", "activeTool". */
    bool getProperty(Variant& value, const char* name) const override;
    /** "activeTool". */
    bool setProperty(const char* name, const Variant& value) override;
    tresult initialize(IUnknown* context) override;
    tresult terminate() override;
    bool load(const Storage& storage) override;
    bool save(const Storage& storage) const override;

private:
    String settingsName;
    ObjectList items;
    ObjectList collections;
    IParameter* toolParam = nullptr;
    IImageProvider* toolImage = nullptr; // the own "toolimage" parameter
    bool observingSettings = false;

    std::int32_t currentIndex() const;
    void setCurrent(std::int32_t index);
    void signalCollections();
    /** The tool bar a command acts on: this one for a menu item's check, else the one under the pointer,
        else this one. */
    ToolBar& commandTarget(const CommandRequest& command);
    bool toolbarCommand(const CommandRequest& command);
    bool toolmodeCommand(const CommandRequest& command);
    void appendModeMenu(IMenu& menu, std::int32_t number, const ITheme* theme);
};

/** Lists ToolBar in the class list and declares the "Toolbar" commands; once, main thread. The kernel's init
    hook "ToolBar" (priority 100) runs it at start-up; answers true. */
bool registerToolBarClasses();

} // namespace tz
