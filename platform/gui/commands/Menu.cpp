// Menus, menu items and menu bars.
#include "platform/gui/commands/Menu.h"

#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/CommandTable.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextString.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace tz {

namespace {

/** Sets title to a text value in UTF-8 (an empty value empties it); false, title unchanged, for any other
    value or a text that does not convert. */
bool titleOf(const VariantData& value, std::string& title) {
    if (value.kind() != VariantData::kString) return false;
    // The text is built in a local and moved over at the end, so the early returns leave title
    // untouched. A null string pointer skips the conversion and counts as empty text.
    std::string utf8;
    if (value.string &&
        !textcodec::encodeUtf8(std::u16string_view(value.string->getCharacters(),
                                                   static_cast<std::size_t>(value.string->length())),
                               utf8))
        return false;
    title = std::move(utf8);
    return true;
}

class Menu;

// One entry of a menu. Menu fills and reads the fields directly: command items use category, name
// and handler, sub-menu items use subMenu. Callers may hold an item longer than its menu does, and
// it then answers null from getMenu.
class MenuItem final : public Counted<IMenuItem> {
public:
    MenuItem(Menu* owner, std::int32_t kind) : owner(owner), kind(kind) {}

    std::int32_t getKind() const override TZ_REQUIRES(theMainThread) { return kind; }

    // Title and icon are handed out with a reference the receiver must release (kOwned). The
    // sub-menu is only lent. Where there is no icon or sub-menu the answer is true but out is not
    // written, so it should come in empty.
    bool getItemProperty(VariantData& out, std::int32_t property) const override TZ_REQUIRES(theMainThread) {
        switch (property) {
        case kItemTitle: {
            IString* text = ZorvCreateStringFromCString(kEncodingUTF8, title.c_str(),
                                                        static_cast<std::int32_t>(title.size()));
            if (!text) return false;
            out.type = VariantData::kString | VariantData::kOwned;
            out.string = text;
            return true;
        }
        case kItemIcon:
            if (!icon) return true; // empty
            icon->retain();
            out.type = VariantData::kObject | VariantData::kOwned;
            out.object = reinterpret_cast<IScriptable*>(icon.get());
            return true;
        case kItemChecked:
        case kItemEnabled:
            out.type = VariantData::kInt;
            out.intValue = (property == kItemChecked ? checked : enabled) ? 1 : 0;
            return true;
        case kItemSubMenu:
            if (!subMenu) return true; // empty
            out.type = VariantData::kObject;
            out.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(subMenu.get()));
            return true;
        default:
            return false;
        }
    }

    bool setItemProperty(std::int32_t property, const VariantData& value) override
        TZ_REQUIRES(theMainThread) {
        switch (property) {
        case kItemTitle:
            return titleOf(value, title);
        case kItemIcon:
            if (value.kind() == VariantData::kEmpty) {
                icon.reset();
                return true;
            }
            if (value.kind() != VariantData::kObject || !value.object) return false;
            // The slot is typed as a scriptable object but carries an IUnknown address, as the
            // getter stores it. The item retains the icon.
            icon.assign(reinterpret_cast<IUnknown*>(value.object));
            return true;
        case kItemChecked:
        case kItemEnabled: {
            // Integers and floats both count, with any value but zero meaning true. Other kinds
            // are refused and leave the flag as it was.
            bool state;
            if (value.kind() == VariantData::kInt)
                state = value.intValue != 0;
            else if (value.kind() == VariantData::kFloat)
                state = value.floatValue != 0;
            else
                return false;
            (property == kItemChecked ? checked : enabled) = state;
            return true;
        }
        case kItemSubMenu:
            return setSubMenu(value);
        default:
            return false;
        }
    }

    // The pointer leads into the item's own string, so it holds only until the title changes or
    // the item goes. The same is true of category and name.
    const char* getTitle() const override TZ_REQUIRES(theMainThread) { return title.c_str(); }
    void setTitle(const char* text) override TZ_REQUIRES(theMainThread) { title = text ? text : ""; }
    bool isChecked() const override TZ_REQUIRES(theMainThread) { return checked; }
    void setChecked(bool state) override TZ_REQUIRES(theMainThread) { checked = state; }
    bool isEnabled() const override TZ_REQUIRES(theMainThread) { return enabled; }
    void setEnabled(bool state) override TZ_REQUIRES(theMainThread) { enabled = state; }
    const char* getCategory() const override TZ_REQUIRES(theMainThread) { return category.c_str(); }
    const char* getName() const override TZ_REQUIRES(theMainThread) { return name.c_str(); }
    ICommandHandler* getHandler() const override TZ_REQUIRES(theMainThread) { return handler.get(); }
    IMenu* getSubMenu() const override TZ_REQUIRES(theMainThread) { return subMenu.get(); }
    IMenu* getMenu() const override TZ_REQUIRES(theMainThread);

    /** Replaces the menu of a sub-menu item, under the checks of addSubMenu. */
    bool setSubMenu(const VariantData& value) TZ_REQUIRES(theMainThread);

    // Not retained, since the menu already retains the item and a counted pointer back would keep
    // both alive for good.
    Menu* owner TZ_GUARDED_BY(theMainThread); // the menu holding the item; cleared when the item leaves it
    std::int32_t kind TZ_GUARDED_BY(theMainThread);
    std::string title TZ_GUARDED_BY(theMainThread);
    std::string category TZ_GUARDED_BY(theMainThread);
    std::string name TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> icon TZ_GUARDED_BY(theMainThread);
    // Empty for most uses of a menu read from a dictionary: the command then goes to a handler of
    // the menus above or to the command table.
    ObjectRef<ICommandHandler> handler TZ_GUARDED_BY(theMainThread);
    ObjectRef<IMenu> subMenu TZ_GUARDED_BY(theMainThread);
    bool checked TZ_GUARDED_BY(theMainThread) = false;
    // For command items updateItems overwrites this with the answer of a check.
    bool enabled TZ_GUARDED_BY(theMainThread) = true;
};

// Keys are flat and carry their path. With an empty prefix, index 2 and field "title" this gives
// "item.2.title". Field "menu." gives "item.2.menu.", which serves as the prefix of the sub-menu,
// whose first title is then "item.2.menu.item.0.title".
std::string itemKey(const std::string& prefix, std::size_t index, const char* field) {
    return prefix + "item." + std::to_string(index) + "." + field;
}

// The whole text must be a number from 0 to limit: an empty text, "12x", "-1" and a number too
// large for 32 bits all fail. After a failure count may still hold a parsed value, so it is usable
// only when the answer is true.
bool readCount(const char* text, std::int32_t limit, std::int32_t& count) {
    if (!text) return false;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), count);
    return error == std::errc() && end == view.data() + view.size() && count >= 0 && count <= limit;
}

// A menu owns its items, and through them its sub-menus, while parent and context are plain
// pointers upwards. Nesting must stay a tree: a menu has one parent at most and never contains
// itself, because lookups of depth, handler and context walk the parents until null. Each change
// to items has to keep the owner and parent pointers in step.
class Menu final : public Counted<IMenu> {
public:
    // Items and sub-menus may be held elsewhere and live on, so their pointers back to this menu
    // are cleared before it goes.
    ~Menu() override { removeAll(); }

    UID getMenuClass() const override { return kMenuClass; }
    IMenu* createMenu() const override { return new Menu; }

    bool getMenuProperty(VariantData& out, std::int32_t property) const override TZ_REQUIRES(theMainThread) {
        switch (property) {
        case kMenuTitleProperty:
        case kMenuStyleProperty: {
            const std::string& value = property == kMenuTitleProperty ? title : style;
            IString* text = ZorvCreateStringFromCString(kEncodingUTF8, value.c_str(),
                                                        static_cast<std::int32_t>(value.size()));
            if (!text) return false;
            out.type = VariantData::kString | VariantData::kOwned;
            out.string = text;
            return true;
        }
        case kMenuContextProperty:
            // The context is lent, not retained for the receiver. Without one the answer is still
            // true and out stays as it came.
            if (IContextMenu* context = getContextMenu()) {
                out.type = VariantData::kObject;
                out.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(context));
            }
            return true;
        default:
            return false;
        }
    }

    bool setMenuProperty(std::int32_t property, const VariantData& value) override
        TZ_REQUIRES(theMainThread) {
        switch (property) {
        case kMenuTitleProperty:
            return titleOf(value, title);
        case kMenuStyleProperty:
            return titleOf(value, style);
        case kMenuContextProperty: {
            if (value.kind() == VariantData::kEmpty) {
                context = nullptr;
                return true;
            }
            if (value.kind() != VariantData::kObject || !value.object) return false;
            auto* object = reinterpret_cast<IUnknown*>(value.object);
            // The query gives a counted reference that face releases at the end of the block,
            // leaving only the plain pointer. Retaining it would form a ring with the context
            // menu, and neither would ever be freed. In return the context menu must clear the
            // property before it goes.
            const auto face = adoptRef(tz::queryInterface<IContextMenu>(object));
            if (!face) return false;
            context = face.get(); // the context menu owns this menu: not retained
            return true;
        }
        default:
            return false;
        }
    }

    IContextMenu* getContextMenu() const override TZ_REQUIRES(theMainThread) {
        // Only the context of the topmost menu counts. One set on a menu that is nested under
        // another stays out of sight until the menu leaves its parent.
        const Menu* top = this;
        while (top->parent)
            top = top->parent;
        return top->context;
    }

    // Any value is stored as it is. It is tested at each add, where a negative position or one at
    // or past the end means appending.
    void setInsertPosition(std::int32_t index) override TZ_REQUIRES(theMainThread) { insertPosition = index; }
    void markPosition(std::int32_t count) override TZ_REQUIRES(theMainThread) {
        // The count itself is allowed and marks the place after the last item: with 3 items, 0 to
        // 3 are kept, while 4 or -1 clears the mark.
        markedPosition = count >= 0 && count <= countItems() ? count : -1;
    }
    std::int32_t getMarkedPosition() const override TZ_REQUIRES(theMainThread) { return markedPosition; }

    const char* getMenuName() const override TZ_REQUIRES(theMainThread) { return name.c_str(); }
    void setMenuName(const char* text) override TZ_REQUIRES(theMainThread) { name = text ? text : ""; }
    const char* getMenuTitle() const override TZ_REQUIRES(theMainThread) { return title.c_str(); }
    void setMenuTitle(const char* text) override TZ_REQUIRES(theMainThread) { title = text ? text : ""; }

    std::int32_t countItems() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(items.size());
    }
    IMenuItem* getItem(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        if (index < 0 || index >= countItems()) return nullptr;
        return items[static_cast<std::size_t>(index)].get();
    }

    // The answer is lent by the menu and null when the menu is full. Null texts are stored as
    // empty ones. With a null handler the command is routed by the menus and the command table.
    IMenuItem* addCommandItem(const char* itemTitle, const char* category, const char* command,
                              ICommandHandler* itemHandler) override TZ_REQUIRES(theMainThread) {
        MenuItem* item = append(IMenuItem::kCommandItem);
        if (!item) return nullptr;
        item->title = itemTitle ? itemTitle : "";
        item->category = category ? category : "";
        item->name = command ? command : "";
        item->handler.assign(itemHandler);
        return item;
    }

    IMenuItem* addSeparator() override TZ_REQUIRES(theMainThread) { return append(IMenuItem::kSeparator); }

    // All checks come before the item is appended, so a refusal changes neither menu. A child
    // needs to be of our own class and without a parent, which keeps one menu from appearing in
    // two places.
    IMenuItem* addSubMenu(IMenu* menu) override TZ_REQUIRES(theMainThread) {
        Menu* child = menu ? from(menu) : nullptr;
        if (!child || child->parent || child == this) return nullptr;
        if (child->items.empty() && getContextMenu()) return nullptr; // context menus list no empty menus
        // An ancestor as child would close a ring, and the walks along the parents would never
        // end.
        for (const Menu* above = this; above; above = above->parent)
            if (above == child) return nullptr;
        // Both numbers count the menu they start from. A menu on the second level gives 2, a child
        // with one level of sub-menus gives 2, and the joined tree would be 4 levels deep.
        if (depthAbove() + child->depthBelow() > kMaxDepth) return nullptr;
        MenuItem* item = append(IMenuItem::kSubMenuItem);
        if (!item) return nullptr;
        // A copy: changing the child's title later does not change the item's.
        item->title = child->title;
        item->subMenu.assign(menu);
        child->parent = this;
        return item;
    }

    bool removeItem(std::int32_t index) override TZ_REQUIRES(theMainThread) {
        if (index < 0 || index >= countItems()) return false;
        // Detached while the menu still holds it, because erasing may release the last reference.
        detach(*items[static_cast<std::size_t>(index)]);
        items.erase(items.begin() + index);
        return true;
    }

    void removeAll() override TZ_REQUIRES(theMainThread) {
        for (ObjectRef<MenuItem>& item : items)
            detach(*item);
        items.clear();
        markedPosition = -1;
    }

    void setHandler(ICommandHandler* menuHandler) override TZ_REQUIRES(theMainThread) {
        handler.assign(menuHandler);
    }
    ICommandHandler* getHandler() const override TZ_REQUIRES(theMainThread) { return handler.get(); }

    // Depth first in item order, so a match inside a sub-menu wins over a direct item further
    // down. Null texts are compared as empty ones.
    IMenuItem* findCommandItem(const char* category, const char* command) const override
        TZ_REQUIRES(theMainThread) {
        const std::string_view wantedCategory(category ? category : "");
        const std::string_view wantedName(command ? command : "");
        for (const ObjectRef<MenuItem>& item : items) {
            if (item->kind == IMenuItem::kCommandItem && item->category == wantedCategory &&
                item->name == wantedName)
                return item.get();
            if (item->subMenu)
                if (IMenuItem* found = item->subMenu->findCommandItem(category, command)) return found;
        }
        return nullptr;
    }

    void updateItems() override TZ_REQUIRES(theMainThread) {
        // Handlers may change the menu while they answer: walk references of our own.
        const std::vector<ObjectRef<MenuItem>> current = items;
        for (const ObjectRef<MenuItem>& item : current) {
            // The new state is the answer to a check-only request, which replaces anything set by
            // hand. Separators and the sub-menu items themselves keep their state.
            if (item->kind == IMenuItem::kCommandItem)
                item->enabled = route(*item, true);
            else if (item->subMenu)
                item->subMenu->updateItems();
        }
    }

    // The item is looked for by identity here and then in the sub-menus. The menu that holds it
    // does the routing, so the search for a handler starts at the right level. False means either
    // that the item is not below this menu or that nobody took the command.
    bool runItem(IMenuItem* item) override TZ_REQUIRES(theMainThread) {
        if (!item) return false;
        for (const ObjectRef<MenuItem>& own : items) {
            if (own.get() == item) {
                if (own->kind != IMenuItem::kCommandItem) return false;
                const ObjectRef<MenuItem> keep = own; // the command may empty the menu
                return route(*keep, false);
            }
            if (own->subMenu && own->subMenu->runItem(item)) return true;
        }
        return false;
    }

    // Names, titles, commands and their states are written, but not the style, icons or handlers.
    // Entries already set stay in out when the answer is false.
    bool writeTo(ICStringDictionary& out) const override TZ_REQUIRES(theMainThread) {
        return write(out, std::string(), 0);
    }

    bool readFrom(const ICStringDictionary& in) override TZ_REQUIRES(theMainThread) {
        // Everything is read into a separate menu first, so a failure leaves this one as it was.
        // The depth starts at this menu's own level, which makes a nested menu count its ancestors
        // against the limit.
        const ObjectRef<Menu> staged = makeRef<Menu>();
        if (!staged->read(in, std::string(), depthAbove())) return false;
        removeAll();
        title = staged->title;
        name = staged->name;
        items.swap(staged->items);
        // The swapped items still point at the staged menu, which is destroyed on return, so they
        // and their sub-menus are turned to this one. Style, handler and context of this menu are
        // kept.
        for (ObjectRef<MenuItem>& item : items) {
            item->owner = this;
            if (item->subMenu) from(item->subMenu)->parent = this;
        }
        return true;
    }

    // Null for a null menu or one of another class. Code that follows an item's subMenu uses the
    // result untested, relying on addSubMenu and setSubMenu to let no other class in.
    static Menu* from(IMenu* menu) {
        // Only our own menus nest: their parents and depths are known.
        return dynamic_cast<Menu*>(menu);
    }

    /** Whether child may become a sub-menu of this menu. */
    bool canNest(Menu* child) const TZ_REQUIRES(theMainThread) {
        if (!child || child->parent || child == this) return false;
        for (const Menu* above = this; above; above = above->parent)
            if (above == child) return false;
        return depthAbove() + child->depthBelow() <= kMaxDepth;
    }

    // Only the pointer upwards is set here; the reference that keeps the child alive is the item's
    // subMenu.
    void nest(Menu* child) TZ_REQUIRES(theMainThread) { child->parent = this; }
    void unnest(Menu* child) TZ_REQUIRES(theMainThread) { child->parent = nullptr; }

private:
    MenuItem* append(std::int32_t kind) TZ_REQUIRES(theMainThread) {
        if (countItems() >= kMaxItems) return nullptr;
        auto item = makeRef<MenuItem>(this, kind);
        // With items A, B, C and position 1, adding X and then Y gives A, X, Y, B, C and leaves
        // the position at 3. When appending, the position does not move.
        if (insertPosition >= 0 && insertPosition < countItems()) {
            items.insert(items.begin() + insertPosition, item);
            ++insertPosition; // the next one follows this one
        } else {
            items.push_back(item);
        }
        return item.get();
    }

    // Clears the pointers back to this menu but leaves the item in the list, which is the caller's
    // to change. The item keeps its sub-menu, which is now free of a parent and can be nested
    // again.
    void detach(MenuItem& item) TZ_REQUIRES(theMainThread) {
        item.owner = nullptr;
        if (item.subMenu) from(item.subMenu)->parent = nullptr;
    }

    std::int32_t depthAbove() const TZ_REQUIRES(theMainThread) {
        // This menu is counted too, so a top menu gives 1.
        std::int32_t depth = 1;
        for (const Menu* above = parent; above; above = above->parent)
            ++depth;
        return depth;
    }
    std::int32_t depthBelow() const TZ_REQUIRES(theMainThread) {
        std::int32_t deepest = 0;
        for (const ObjectRef<MenuItem>& item : items)
            if (item->subMenu) deepest = std::max(deepest, from(item->subMenu)->depthBelow());
        // A menu without sub-menus gives 1, and one that holds such a menu gives 2.
        return deepest + 1;
    }

    // The item's own handler comes first, then that of the nearest menu upwards. Null sends the
    // command to the command table.
    ICommandHandler* effectiveHandler(const MenuItem& item) const TZ_REQUIRES(theMainThread) {
        if (item.handler) return item.handler.get();
        for (const Menu* menu = this; menu; menu = menu->parent)
            if (menu->handler) return menu->handler.get();
        return nullptr;
    }

    bool route(MenuItem& item, bool checkOnly) TZ_REQUIRES(theMainThread) {
        // Retained for the whole call, since the command may replace the handler or release the
        // menu that holds it.
        const ObjectRef<ICommandHandler> target = retainRef(effectiveHandler(item));
        if (!target) {
            return ZorvGetCommandTable().interpretCommand(item.category.c_str(), item.name.c_str(), &item,
                                                          checkOnly ? ICommandTable::kCheck
                                                                    : ICommandTable::kExecute);
        }
        CommandRequest request;
        // The request borrows the item's strings, so the item has to outlive the call; runItem and
        // updateItems hold a reference for that.
        request.category = item.category.c_str();
        request.name = item.name.c_str();
        request.checkOnly = checkOnly;
        request.invoker = static_cast<IMenuItem*>(&item);
        // A handler that refuses the category or the command ends the routing here; the command
        // table is asked only when no handler was found.
        return target->checkCommandCategory(request) && target->interpretCommand(request);
    }

    bool write(ICStringDictionary& out, const std::string& prefix, std::int32_t depth) const
        TZ_REQUIRES(theMainThread) {
        // Depth counts from 0 here and from 1 in read, so for a top menu both admit kMaxDepth
        // levels.
        if (depth >= kMaxDepth) return false;
        out.setEntry((prefix + "name").c_str(), name.c_str());
        out.setEntry((prefix + "title").c_str(), title.c_str());
        out.setEntry((prefix + "items").c_str(), std::to_string(items.size()).c_str());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = *items[i];
            // These words are the format that read compares against, so both sides must change
            // together.
            const char* kind = item.kind == IMenuItem::kSeparator     ? "separator"
                               : item.kind == IMenuItem::kSubMenuItem ? "menu"
                                                                      : "command";
            out.setEntry(itemKey(prefix, i, "kind").c_str(), kind);
            if (item.kind == IMenuItem::kSeparator) continue;
            out.setEntry(itemKey(prefix, i, "title").c_str(), item.title.c_str());
            if (item.kind == IMenuItem::kSubMenuItem) {
                if (!from(item.subMenu)->write(out, itemKey(prefix, i, "menu."), depth + 1)) return false;
                continue;
            }
            out.setEntry(itemKey(prefix, i, "category").c_str(), item.category.c_str());
            out.setEntry(itemKey(prefix, i, "command").c_str(), item.name.c_str());
            out.setEntry(itemKey(prefix, i, "checked").c_str(), item.checked ? "1" : "0");
            out.setEntry(itemKey(prefix, i, "enabled").c_str(), item.enabled ? "1" : "0");
        }
        return true;
    }

    bool read(const ICStringDictionary& in, const std::string& prefix, std::int32_t depth)
        TZ_REQUIRES(theMainThread) {
        std::int32_t count = 0;
        // A missing or malformed item count fails the whole read, whereas other missing entries
        // are read as empty texts.
        if (depth > kMaxDepth || !readCount(in.lookupValue((prefix + "items").c_str()), kMaxItems, count))
            return false;
        auto value = [&](const std::string& key) {
            const char* text = in.lookupValue(key.c_str());
            return std::string(text ? text : "");
        };
        name = value(prefix + "name");
        title = value(prefix + "title");
        for (std::int32_t i = 0; i < count; ++i) {
            const std::size_t index = static_cast<std::size_t>(i);
            const std::string kind = value(itemKey(prefix, index, "kind"));
            if (kind == "separator") {
                addSeparator();
            } else if (kind == "command") {
                // The result needs no null test: read fills a new menu, and count was already held
                // to kMaxItems.
                IMenuItem* item = addCommandItem(value(itemKey(prefix, index, "title")).c_str(),
                                                 value(itemKey(prefix, index, "category")).c_str(),
                                                 value(itemKey(prefix, index, "command")).c_str(), nullptr);
                item->setChecked(value(itemKey(prefix, index, "checked")) == "1");
                // The two defaults differ: without an entry an item is unchecked but enabled, as
                // only "0" disables it.
                item->setEnabled(value(itemKey(prefix, index, "enabled")) != "0");
            } else if (kind == "menu") {
                const ObjectRef<Menu> child = makeRef<Menu>();
                child->parent = this; // for the depth while it reads
                const bool ok = child->read(in, itemKey(prefix, index, "menu."), depth + 1);
                // Cleared before addSubMenu, which refuses a menu that has a parent. It also
                // leaves no pointer behind when the read failed.
                child->parent = nullptr;
                if (!ok) return false;
                // A refused sub-menu is skipped and reading goes on. Otherwise the stored item
                // title replaces the one addSubMenu copied from the child, as the two may differ.
                if (IMenuItem* item = addSubMenu(child))
                    item->setTitle(value(itemKey(prefix, index, "title")).c_str());
            }
            // Unknown kinds are left out.
        }
        return true;
    }

    std::string name TZ_GUARDED_BY(theMainThread);
    std::string title TZ_GUARDED_BY(theMainThread);
    std::string style TZ_GUARDED_BY(theMainThread); // "large": item icons shown large
    std::vector<ObjectRef<MenuItem>> items TZ_GUARDED_BY(theMainThread);
    // Serves the items without a handler of their own, including those in sub-menus that set none.
    ObjectRef<ICommandHandler> handler TZ_GUARDED_BY(theMainThread);
    Menu* parent TZ_GUARDED_BY(theMainThread) = nullptr; // the menu this one is a sub-menu of; not retained
    // the context menu that owns this menu; not retained
    IContextMenu* context TZ_GUARDED_BY(theMainThread) = nullptr;
    // Negative means that new items are appended.
    std::int32_t insertPosition TZ_GUARDED_BY(theMainThread) = -1;
    std::int32_t markedPosition TZ_GUARDED_BY(theMainThread) = -1;
};

// Defined down here because turning the owner into an IMenu needs the complete Menu class.
IMenu* MenuItem::getMenu() const { return owner; }

bool MenuItem::setSubMenu(const VariantData& value) {
    if (kind != kSubMenuItem || !owner || value.kind() != VariantData::kObject || !value.object) return false;
    const auto menu = adoptRef(tz::queryInterface<IMenu>(reinterpret_cast<IUnknown*>(value.object)));
    Menu* child = menu ? Menu::from(menu.get()) : nullptr;
    // Setting the menu the item already has is answered with false, as is any child that canNest
    // refuses. Nothing has been changed up to this point.
    if (!child || child == Menu::from(subMenu.get()) || !owner->canNest(child)) return false;
    if (child->countItems() == 0 && owner->getContextMenu()) return false;
    // The old sub-menu is released by the assignment below, so its parent is cleared while it is
    // certainly alive. The item keeps its title.
    if (subMenu) owner->unnest(Menu::from(subMenu.get()));
    owner->nest(child);
    subMenu = menu;
    return true;
}

// An ordered list of retained menus. A menu is not told about its bar, so adding and removing
// touch only this list, and unlike sub-menus the menus may be of any class.
class MenuBar final : public Counted<IMenuBar> {
public:
    std::int32_t countMenus() const override TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(menus.size());
    }
    IMenu* getMenu(std::int32_t index) const override TZ_REQUIRES(theMainThread) {
        if (index < 0 || index >= countMenus()) return nullptr;
        return menus[static_cast<std::size_t>(index)].get();
    }
    IMenu* findMenu(const char* menuName) const override TZ_REQUIRES(theMainThread) {
        // A null name is compared as an empty one. Of several menus with the same name the first
        // is found.
        const std::string_view wanted(menuName ? menuName : "");
        for (const ObjectRef<IMenu>& menu : menus)
            if (wanted == menu->getMenuName()) return menu.get();
        return nullptr;
    }
    bool addMenu(IMenu* menu) override TZ_REQUIRES(theMainThread) {
        // The bar shares the item limit of a menu, and a menu already in it is refused.
        if (!menu || countMenus() >= IMenu::kMaxItems) return false;
        for (const ObjectRef<IMenu>& known : menus)
            if (known.get() == menu) return false;
        menus.emplace_back(menu);
        return true;
    }
    bool removeMenu(IMenu* menu) override TZ_REQUIRES(theMainThread) {
        const auto it = std::find_if(menus.begin(), menus.end(),
                                     [&](const ObjectRef<IMenu>& known) { return known.get() == menu; });
        if (it == menus.end()) return false;
        menus.erase(it);
        return true;
    }
    void removeAll() override TZ_REQUIRES(theMainThread) { menus.clear(); }

private:
    std::vector<ObjectRef<IMenu>> menus TZ_GUARDED_BY(theMainThread);
};

} // namespace

// The caller takes over the first reference and adopts it, as the context menu does.
IMenu* ZorvCreateMenu() {
    TZ_ASSERT_MAIN_THREAD();
    return new Menu;
}

IMenuBar* ZorvCreateMenuBar() {
    TZ_ASSERT_MAIN_THREAD();
    return new MenuBar;
}

} // namespace tz
