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

/** The model face through which item views reach their items. The item-view layer extends it with the
    operations that carry its drawing and editing types. */
class IItemModel : public IUnknown {
public:
    static constexpr UID iid{0x5A8661F7, 0xCC02, 0x4432, 0xBB, 0xCD, 0x98, 0xF9, 0x92, 0x9D, 0x9C, 0xFA};

    /** A view starts showing the model (the model does not retain it). */
    virtual void connectView(IUnknown* view) = 0;
    /** A view stops showing the model; nothing when it was not connected. */
    virtual void disconnectView(IUnknown* view) = 0;
    /** The object that stands for an item, with a new reference for the caller, or null. Models that keep
        a list answer row numbers themselves; the rest keep this default. */
    virtual IUnknown* getItemObject(const ItemIndex& index) { return defaultItemObject(index); }

protected:
    ~IItemModel() = default;
};

} // namespace tz
