// What the component, command bar and item-model layers share with the foundation: the sync flag of
// server components, the command bar's category test and command rows, and the item model face with the
// default answer for the object of an item. The classes that carry them live in those layers.
#pragma once

#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/core/ApplicationHooks.h"

#include <cstddef>
#include <cstdint>

namespace tz {

// ---- server components -------------------------------------------------------------------------------

/** The sync flag of a server component: a component whose flag is set is left out of the state its
    parent writes for a client's "Synchronize". */
class ISyncExcludable : public IUnknown {
public:
    static constexpr UID iid{0x640E5E48, 0xC1FC, 0x42C3, 0xB7, 0x97, 0x21, 0x61, 0x62, 0x38, 0xE7, 0x35};

    virtual bool isSyncExcluded() const = 0;
    virtual void setSyncExcluded(bool state) = 0;

protected:
    ~ISyncExcludable() = default;
};

/** Sets the sync flag of every direct child of component that has one; children without the flag, the
    grandchildren and the component itself are left alone. Null: nothing. */
void excludeChildrenFromSync(ObjectNode* component);

// ---- command bar ---------------------------------------------------------------------------------------

/** "CommandBar" or "Navigation", compared exactly; null is the empty text. */
bool isCommandBarCategory(const char* category);

/** The command bar's category test: its own categories always, any other only when the component has a
    child to route it to. */
bool checkCommandBarCategory(const IObjectNode& component, const CommandRequest& command);

/** One row of a component's command table. */
template <class Owner>
struct CommandRow {
    using Handler = bool (Owner::*)(const CommandRequest& command);

    const char* category; // null counts as the empty text
    const char* name;     // null or empty: every command of the category
    Handler handler;
};

/** Whether a row of this category and name takes command: the categories are equal and the row's name is
    empty or equal to the command's. */
bool commandRowMatches(const char* category, const char* name, const CommandRequest& command);

/** Calls the handler of the first row that takes command and answers whether it accepted; false when no
    row takes it. Later rows are not tried after a refusal. */
template <class Owner>
bool interpretCommandRows(Owner& owner, const CommandRow<Owner>* rows, std::size_t count,
                          const CommandRequest& command) {
    for (std::size_t i = 0; i < count; i++) {
        if (!commandRowMatches(rows[i].category, rows[i].name, command)) continue;
        return rows[i].handler && (owner.*rows[i].handler)(command);
    }
    return false;
}

template <class Owner, std::size_t N>
bool interpretCommandRows(Owner& owner, const CommandRow<Owner> (&rows)[N], const CommandRequest& command) {
    return interpretCommandRows(owner, rows, N, command);
}

// ---- item models -------------------------------------------------------------------------------------

class IItemProvider;

/** How an item view names an item to its model. */
struct ItemIndex {
    enum Kind : std::int16_t {
        kRow = 0,      ///< value is a row number
        kObject = 1,   ///< value is the face that stands for the item
        kProvider = 2, ///< value is an IItemProvider that gives the item
    };

    std::int16_t kind = kRow;
    std::uint64_t value = 0;

    static ItemIndex row(std::int64_t number) { return {kRow, static_cast<std::uint64_t>(number)}; }
    static ItemIndex object(IUnknown* face) { return {kObject, reinterpret_cast<std::uintptr_t>(face)}; }
    static ItemIndex provider(IItemProvider* face) {
        return {kProvider, reinterpret_cast<std::uintptr_t>(face)};
    }

    std::int64_t getRow() const { return static_cast<std::int64_t>(value); }
    /** The word as a face pointer (kinds 1 and 2). */
    IUnknown* getObject() const { return reinterpret_cast<IUnknown*>(static_cast<std::uintptr_t>(value)); }
    IItemProvider* getProvider() const {
        return reinterpret_cast<IItemProvider*>(static_cast<std::uintptr_t>(value));
    }
};

/** Gives the item that an index of kind 2 stands for. */
class IItemProvider : public IUnknown {
public:
    static constexpr UID iid{0xC9FCAA2C, 0xC91D, 0x449E, 0x86, 0x46, 0x63, 0xED, 0xCD, 0x63, 0x40, 0x7D};

    /** The item's face, without a new reference; null when there is none. */
    virtual IUnknown* getItem(const ItemIndex& index) = 0;

protected:
    ~IItemProvider() = default;
};

/** The default answer for the object of an item, with a new reference: kind 1 the face in the index,
    kind 2 what the provider gives; null for row numbers, other kinds, a null face and a null provider. */
IUnknown* defaultItemObject(const ItemIndex& index);

// Records of the item views (defined with them, framework/controls/itemviews) and the types their
// operations carry.
struct CellDrawInfo;
struct CellEditInfo;
struct CellTextInfo;
struct Point;
struct Font;
class IImage;
class MutableCString;
class String;

/** The item source: the model face through which item views reach their items, slot by slot in this
    order. Every operation but the first two has a neutral answer, so a model answers only what it has.
    Views name items by ItemIndex; list models answer row numbers (kind 0) only. */
class IItemModel : public IUnknown {
public:
    static constexpr UID iid{0x5A8661F7, 0xCC02, 0x4432, 0xBB, 0xCD, 0x98, 0xF9, 0x92, 0x9D, 0x9C, 0xFA};

    /** 1. A view starts showing the model (the model does not retain it). */
    virtual void connectView(IUnknown* view) = 0;
    /** 2. A view stops showing the model; nothing when it was not connected. */
    virtual void disconnectView(IUnknown* view) = 0;
    /** 3. The number of rows of a flat list. */
    virtual std::int32_t getItemCount() { return 0; }
    /** 4.-9. Tree models: the root item; whether an item has sub-items (isItemFolder), can be expanded, may
        be expanded by the view on its own (canAutoExpandItem, true by default); the sub-items of an item
        (appended to out as ItemIndex words, rows for kind 0, else object words); the node object behind an
        item (no new reference). */
    virtual bool getRootItem(ItemIndex& /*root*/) { return false; }
    virtual bool hasSubItems(const ItemIndex& /*item*/) { return false; }
    virtual bool canExpandItem(const ItemIndex& /*item*/) { return false; }
    virtual bool canAutoExpandItem(const ItemIndex& /*item*/) { return true; }
    virtual bool getSubItems(IUnknown* /*container*/, const ItemIndex& /*item*/) { return false; }
    virtual IUnknown* getItemNode(const ItemIndex& /*item*/) { return nullptr; }
    /** 10. The item's title; false without one. */
    virtual bool getItemTitle(String& /*title*/, const ItemIndex& /*item*/) { return false; }
    /** 11. The item's name in paths of names (UTF-8); false without one. */
    virtual bool getItemName(MutableCString& /*name*/, const ItemIndex& /*item*/) { return false; }
    /** 12., 13. The item's icon and its second image (getItemThumbnail; no new reference), or null. */
    virtual IImage* getItemIcon(const ItemIndex& /*item*/) { return nullptr; }
    virtual IImage* getItemSecondImage(const ItemIndex& /*item*/) { return nullptr; }
    /** 14. Text information of an item for a column (getItemDetail); false when there is none. */
    virtual bool fillItemInfo(CellTextInfo& /*info*/, const ItemIndex& /*item*/, std::int32_t /*column*/) {
        return false;
    }
    /** 15. Whether the item takes input and may be selected (canSelectItem). */
    virtual bool isItemEnabled(const ItemIndex& /*item*/) { return true; }
    /** 16. Text information of a cell (for tooltips and measuring). */
    virtual bool fillCellInfo(CellTextInfo& /*info*/, const ItemIndex& /*item*/, std::int32_t /*column*/) {
        return false;
    }
    /** 17. A view moved its focus to the item (onItemFocused). */
    virtual bool itemFocused(const ItemIndex& /*item*/) { return false; }
    /** 18. The item was opened (double click, Return); value is the view's word. */
    virtual bool openItem(const ItemIndex& /*item*/, std::int32_t /*value*/) { return false; }
    /** 19., 20. Removal by the user. */
    virtual bool canRemoveItem(const ItemIndex& /*item*/) { return false; }
    virtual bool removeItem(const ItemIndex& /*item*/) { return false; }
    /** 21., 22. Whether dragged data (the index's object) can be inserted, and its insertion
        (canInsertData, insertData). */
    virtual bool itemOperation21(const ItemIndex& /*item*/) { return false; }
    virtual bool itemOperation22(const ItemIndex& /*item*/) { return false; }
    /** 23. A press or touch in a cell; true when the model handled it. */
    virtual bool editCell(const ItemIndex& /*item*/, std::int32_t /*column*/, const CellEditInfo& /*info*/) {
        return false;
    }
    /** 24. Draws a cell; false leaves it to the view (icon and title). */
    virtual bool drawCell(const ItemIndex& /*item*/, std::int32_t /*column*/, const CellDrawInfo& /*info*/) {
        return false;
    }
    /** 25. Draws over an icon cell the model has drawn (drawItemOverlay). */
    virtual bool decorateIconCell(const ItemIndex& /*item*/, const CellDrawInfo& /*info*/) { return false; }
    /** 26. The item's kind, a constant text (never null) (getItemStyleName). */
    virtual const char* getItemKind(const ItemIndex& /*item*/) { return ""; }
    /** 27. The size a cell's content needs in font. */
    virtual bool measureCellContent(Point& /*size*/, const ItemIndex& /*item*/, std::int32_t /*column*/,
                                    const Font& /*font*/) {
        return false;
    }
    /** 28. A further operation of the browser models. */
    virtual bool itemOperation28(const ItemIndex& /*item*/) { return false; }
    /** 29. Hands the model's column list to receiver (an IColumnReceiver); false without one (getColumns). */
    virtual bool provideColumns(IUnknown* /*receiver*/) { return false; }
    /** 30. The column the rows are sorted by and the direction; false when unsorted. */
    virtual bool getSortColumn(const char*& /*columnID*/, bool& /*descending*/) { return false; }
    /** 31. The object that stands for an item (getItemData), with a new reference for the caller, or null.
       Models that keep a list answer row numbers themselves; the rest keep this default. */
    virtual IUnknown* getItemObject(const ItemIndex& index) { return defaultItemObject(index); }
    /** 32. A further operation of the browser models (appendItemMenu: they answer it with their own
        appendItemMenu, which carries the menu and the selection). */
    virtual bool itemOperation32(const ItemIndex& /*item*/) { return false; }
    /** 33. A command (interpretItemCommand) on the view's selection (an object whose iterator yields items),
       or only the question whether it would be taken when the request asks to check. */
    virtual bool interpretCommand(const CommandRequest& /*command*/, const ItemIndex& /*argument*/,
                                  IUnknown* /*selection*/) {
        return false;
    }
    /** 34. A further object of the browser models (no new reference). */
    virtual IUnknown* getFurtherObject34() { return nullptr; }

protected:
    ~IItemModel() = default;
};

/** The item source is the item model face. */
using IItemSource = IItemModel;

} // namespace tz
