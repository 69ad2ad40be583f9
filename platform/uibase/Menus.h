// The faces of menus and menu items, and the face that lets the owner of a menu extend it as it is loaded.
// Parameters answer them without the command library that makes and shows menus.
#pragma once

#include "platform/base/Commands.h"
#include "platform/base/VariantData.h"
#include "platform/text/Dictionaries.h"

#include <cstdint>

namespace tz {

class IMenu;
class IContextMenu;

/** One entry of a menu: a command item, a separator or a sub-menu. A command item is the invoker of
    its command, so a handler asked only to check may tick it (property kItemChecked). */
class IMenuItem : public IUnknown {
public:
    static constexpr UID iid{0xD9D1CB64, 0x1C0F, 0x4C16, 0xB6, 0x2F, 0x80, 0xD6, 0xD6, 0xFA, 0x14, 0x9C};

    enum Kind : std::int32_t { kCommandItem = 0, kSeparator = 1, kSubMenuItem = 2 };
    /** Numbered properties: title (text), icon (an object, or empty), check mark and enabled state (a
        number, 0 or 1), the sub-menu of a sub-menu item (an IMenu object; read: not owned by the value). */
    enum Property : std::int32_t {
        kItemTitle = 1,
        kItemIcon = 2,
        kItemChecked = 4,
        kItemEnabled = 5,
        kItemSubMenu = 10
    };

    virtual std::int32_t getKind() const = 0;
    /** Fills out (which must be empty) with the property as an owned value; false for another number. */
    virtual bool getItemProperty(VariantData& out, std::int32_t property) const = 0;
    /** False, nothing changed, for another number or a value of the wrong kind. */
    virtual bool setItemProperty(std::int32_t property, const VariantData& value) = 0;

    /** The title (UTF-8, as shown: translated, variables replaced). */
    virtual const char* getTitle() const = 0;
    virtual void setTitle(const char* title) = 0;
    virtual bool isChecked() const = 0;
    virtual void setChecked(bool state) = 0;
    /** Whether the item's command was taken when the menu was last updated (true until then). */
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool state) = 0;

    /** The command of a command item (empty texts for others). */
    virtual const char* getCategory() const = 0;
    virtual const char* getName() const = 0;
    /** The item's own handler (not retained for the caller), or null. */
    virtual ICommandHandler* getHandler() const = 0;
    /** The menu of a sub-menu item (not retained for the caller), or null. */
    virtual IMenu* getSubMenu() const = 0;
    /** The menu that holds the item (not retained for the caller), or null once it was removed. The
        invoker of a menu command leads back through it to the context menu (IMenu::getContextMenu). */
    virtual IMenu* getMenu() const = 0;

protected:
    ~IMenuItem() = default;
};

/** A menu. Items keep their handler and sub-menus a reference of their own. Main thread only.

    A command item's command goes to the item's handler, else the menu's handler (a sub-menu asks its
    parent's), else the command table. Each handler is asked checkCommandCategory first. */
class IMenu : public IUnknown {
public:
    static constexpr UID iid{0x3549F3A9, 0xD5D8, 0x49EA, 0xAD, 0xB6, 0xD9, 0x0A, 0x07, 0xEF, 0x17, 0x8D};

    /** Limits of a menu: items per menu and nesting of sub-menus. */
    static constexpr std::int32_t kMaxItems = 1000;
    static constexpr std::int32_t kMaxDepth = 8;
    /** Numbered properties: the title (text), the context menu the menu belongs to (an object; read:
        not owned by the value; a sub-menu answers its top menu's) and the style (text; "large" shows the
        item icons large, empty the plain style). */
    enum MenuProperty : std::int32_t {
        kMenuTitleProperty = 1,
        kMenuContextProperty = 3,
        kMenuStyleProperty = 4
    };

    /** The class of the menu (kMenuClass: items take the sub-menu property). */
    virtual UID getMenuClass() const = 0;
    /** A new empty menu of the same kind (count 1). */
    virtual IMenu* createMenu() const = 0;
    /** Fills out (which must be empty) with the property; false for another number. */
    virtual bool getMenuProperty(VariantData& out, std::int32_t property) const = 0;
    /** False, nothing changed, for another number or a value of the wrong kind. The context menu is not
        retained: it owns the menu and clears the property as it goes. */
    virtual bool setMenuProperty(std::int32_t property, const VariantData& value) = 0;
    /** The context menu of the menu or of the menu it is a sub-menu of (not retained), or null. A menu of
        a context menu takes a sub-menu only when that has entries. */
    virtual IContextMenu* getContextMenu() const = 0;
    /** Where the next items go: 0 in front (each following one after the one before), -1 (or any index
        past the end) appended again. */
    virtual void setInsertPosition(std::int32_t index) = 0;
    /** Marks the position after the first count items (an owner notes the count after its leading items,
        so that later additions can find where its own group began); -1 or a count past the items clears
        the mark. */
    virtual void markPosition(std::int32_t count) = 0;
    /** The marked position, or -1. */
    virtual std::int32_t getMarkedPosition() const = 0;

    virtual const char* getMenuName() const = 0;
    virtual void setMenuName(const char* name) = 0;
    virtual const char* getMenuTitle() const = 0;
    virtual void setMenuTitle(const char* title) = 0;

    virtual std::int32_t countItems() const = 0;
    /** The item at index (not retained for the caller), or null. */
    virtual IMenuItem* getItem(std::int32_t index) const = 0;
    /** The new item (not retained for the caller), or null when the menu is full. */
    virtual IMenuItem* addCommandItem(const char* title, const char* category, const char* name,
                                      ICommandHandler* handler) = 0;
    virtual IMenuItem* addSeparator() = 0;
    /** Adds a menu as a sub-menu, titled with its title; null for null, the menu itself, one of its
        parents, one deeper than kMaxDepth, or a full menu. */
    virtual IMenuItem* addSubMenu(IMenu* menu) = 0;
    virtual bool removeItem(std::int32_t index) = 0;
    virtual void removeAll() = 0;

    /** The handler of items without one of their own (retained), or null. */
    virtual void setHandler(ICommandHandler* handler) = 0;
    virtual ICommandHandler* getHandler() const = 0;

    /** The first command item of that command, sub-menus searched too (not retained), or null. */
    virtual IMenuItem* findCommandItem(const char* category, const char* name) const = 0;
    /** Asks each command item's command, only checking, with the item as invoker: the item is enabled
        when it was taken (and a handler may tick it meanwhile). Sub-menus too. */
    virtual void updateItems() = 0;
    /** Runs a command item of this menu or its sub-menus; true when its command was taken. */
    virtual bool runItem(IMenuItem* item) = 0;

    /** Writes the menu into a dictionary in the flat form of docs/command-format.md ("title",
        "items", "item.0.kind", "item.0.title", ..., "item.2.menu.title", ...). */
    virtual bool writeTo(ICStringDictionary& out) const = 0;
    /** Replaces the items by those a dictionary of that form holds; unknown kinds and items past the
        limits are skipped. False, the menu unchanged, for a dictionary that is not of that form. */
    virtual bool readFrom(const ICStringDictionary& in) = 0;

protected:
    ~IMenu() = default;
};

/** A menu the GUI builds for a click on an item, which the item's owners fill. queryInterface answers
    IMenu with the full menu behind it. Main thread only. */
class IContextMenu : public IUnknown {
public:
    static constexpr UID iid{0xEBF7A928, 0x8DAD, 0x4858, 0x87, 0xBD, 0x92, 0x31, 0x4D, 0x0B, 0xCA, 0xD2};

    /** Appends a command item; choosing it sends the command to handler (else the menu's handlers) with
        the item as invoker. kResultFailed when the menu is full. */
    virtual tresult addCommandItem(const char* title, const char* category, const char* name,
                                   ICommandHandler* handler) = 0;
    virtual tresult addSeparator() = 0;
    /** Whether an item of that command is there already (sub-menus searched too). */
    virtual bool hasCommandItem(const char* category, const char* name) const = 0;
    /** A name that marks the menu for later code ("TreeRoot", ...). */
    virtual void setContextName(const char* name) = 0;
    virtual const char* getContextName() const = 0;

protected:
    ~IContextMenu() = default;
};

/** Lets the owner of a menu add to it as it is loaded (the application adds its "applicationMenu"). */
class IMenuExtension : public IUnknown {
public:
    static constexpr UID iid{0xA019385A, 0xE02C, 0x46E1, 0x9F, 0xE9, 0xE0, 0x83, 0x52, 0x86, 0x02, 0x44};

    /** Called with each menu that has a name, after its items were loaded. */
    virtual tresult extendMenu(IMenu* menu, const char* name) = 0;

protected:
    ~IMenuExtension() = default;
};

} // namespace tz
