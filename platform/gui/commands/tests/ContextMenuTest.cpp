// Context menus: entries in the order of the insert position, names read back, sub-menus only with
// entries, and the way from a command's invoker back to its menu and context menu.
#include "platform/gui/commands/ContextMenu.h"
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/commands/testing/CommandTesting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// The query hands out a reference that the caller has to release; adoptRef takes it over without
// counting again. The result is empty if the object does not offer IMenu, which is why tests
// assert the menu before using it.
ObjectRef<IMenu> fullMenuOf(IContextMenu* context) {
    return adoptRef(tz::queryInterface<IMenu>(static_cast<IUnknown*>(context)));
}

// Separators become "-", so one list shows titles and separators in their order and can be
// compared as a whole.
std::vector<std::string> titles(IMenu& menu) {
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < menu.countItems(); ++i)
        result.emplace_back(
            menu.getItem(i)->getKind() == IMenuItem::kSeparator ? "-" : menu.getItem(i)->getTitle());
    return result;
}

class ContextMenus : public test::CommandTableTest {
protected:
    // Has to stay above the menu: members are initialised in the order of their declaration, and
    // the menu is queried from this object.
    ObjectRef<IContextMenu> context = adoptRef(ZorvCreateContextMenu());
    ObjectRef<IMenu> menu = fullMenuOf(context.get());
};

TEST_F(ContextMenus, EntriesFollowTheInsertPosition) {
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->getMenuClass(), kMenuClass);
    context->addCommandItem("Open", "File", "Open", nullptr);
    context->addSeparator();
    // The position moves on with each entry: First goes to 0 and Second to 1, ahead of Open, and
    // not in reverse order. Calls through the context menu and through the menu fill the same
    // list, so the position set here would hold for both.
    menu->setInsertPosition(0);
    menu->addCommandItem("First", "Edit", "First", nullptr);
    menu->addCommandItem("Second", "Edit", "Second", nullptr);
    menu->setInsertPosition(-1);
    context->addCommandItem("Last", "Edit", "Last", nullptr);
    // Both -1 and a position beyond the last entry append, so a position that is too large is not
    // an error.
    menu->setInsertPosition(500);
    context->addCommandItem("Past the end appends", "Edit", "End", nullptr);
    EXPECT_EQ(titles(*menu),
              (std::vector<std::string>{"First", "Second", "Open", "-", "Last", "Past the end appends"}));
    EXPECT_TRUE(context->hasCommandItem("Edit", "Second"));
    EXPECT_FALSE(context->hasCommandItem("Edit", "Missing"));
}

TEST_F(ContextMenus, AMarkedPositionHoldsWithinTheItemsUntilTheMenuIsEmptied) {
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->getMarkedPosition(), -1);
    menu->addCommandItem("Store", "Presets", "Store Preset", nullptr);
    // With one item, 1 is the place just behind it. The mark still reads 1 after Update has been
    // appended there; it does not move along with the new item.
    menu->markPosition(1);
    menu->addCommandItem("Update", "Presets", "Update Preset", nullptr);
    EXPECT_EQ(menu->getMarkedPosition(), 1);
    // The menu now has two items, so 3 lies past the end and -2 before the start. Either one reads
    // back as -1, and the earlier mark of 1 is not kept.
    for (const std::int32_t beyond : {3, -2}) {
        menu->markPosition(beyond);
        EXPECT_EQ(menu->getMarkedPosition(), -1) << beyond;
    }
    // The loop left no mark, so a valid one is set again to give removeAll something to clear.
    menu->markPosition(2);
    menu->removeAll();
    EXPECT_EQ(menu->getMarkedPosition(), -1);
}

TEST_F(ContextMenus, NamesAndPropertiesAreReadBack) {
    context->setContextName("TreeRoot");
    EXPECT_STREQ(context->getContextName(), "TreeRoot");
    EXPECT_STREQ(menu->getMenuName(), "TreeRoot");

    VariantData owner;
    ASSERT_TRUE(menu->getMenuProperty(owner, IMenu::kMenuContextProperty));
    ASSERT_EQ(owner.kind(), VariantData::kObject);
    // The variant's object field has another pointer type than the IUnknown stored in it, so the
    // pointer is cast back to IUnknown before the comparison. Both sides then name the object by
    // the same interface.
    EXPECT_EQ(reinterpret_cast<IUnknown*>(owner.object), static_cast<IUnknown*>(context.get()));
    EXPECT_EQ(menu->getContextMenu(), context.get());

    VariantData none;
    // The read succeeds even without a context menu. Callers have to look at the kind of the
    // value, since the return value does not tell the two cases apart.
    ASSERT_TRUE(adoptRef(ZorvCreateMenu())->getMenuProperty(none, IMenu::kMenuContextProperty));
    EXPECT_EQ(none.kind(), VariantData::kEmpty) << "a menu of its own belongs to no context menu";
    VariantData notAContextMenu;
    notAContextMenu.type = VariantData::kObject;
    // A real object, but not a context menu. The setter refuses it and leaves the existing link as
    // it was.
    notAContextMenu.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(menu.get()));
    EXPECT_FALSE(menu->setMenuProperty(IMenu::kMenuContextProperty, notAContextMenu));
    EXPECT_EQ(menu->getContextMenu(), context.get());
}

TEST_F(ContextMenus, ASubMenuIsAddedOnlyWithEntries) {
    auto empty = adoptRef(menu->createMenu());
    empty->setMenuTitle("Empty");
    // Refused with a null item and nothing inserted, so callers have to fill a sub-menu before
    // adding it here.
    EXPECT_EQ(menu->addSubMenu(empty.get()), nullptr);
    EXPECT_EQ(menu->countItems(), 0);

    auto full = adoptRef(menu->createMenu());
    full->setMenuTitle("More");
    full->addCommandItem("Inner", "Edit", "Inner", nullptr);
    IMenuItem* item = menu->addSubMenu(full.get());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(full->getContextMenu(), context.get()) << "a sub-menu answers its top menu's context menu";
    // The search goes down into sub-menus: Inner is not an entry of the top menu itself.
    EXPECT_TRUE(context->hasCommandItem("Edit", "Inner"));

    VariantData sub;
    ASSERT_TRUE(item->getItemProperty(sub, IMenuItem::kItemSubMenu));
    EXPECT_EQ(reinterpret_cast<IUnknown*>(sub.object), static_cast<IUnknown*>(full.get()));
    VariantData replacement;
    replacement.type = VariantData::kObject;
    replacement.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(empty.get()));
    EXPECT_FALSE(item->setItemProperty(IMenuItem::kItemSubMenu, replacement)) << "still empty";
    // The variant refers to the menu object and not to a copy of its entries, so the same value
    // that was just refused is accepted once the menu has an entry.
    empty->addCommandItem("Now", "Edit", "Now", nullptr);
    EXPECT_TRUE(item->setItemProperty(IMenuItem::kItemSubMenu, replacement));
    EXPECT_EQ(item->getSubMenu(), empty.get());
    EXPECT_EQ(full->getContextMenu(), nullptr) << "the replaced menu left the tree";

    // A plain menu keeps taking empty sub-menus, as menus read from files do.
    auto plain = adoptRef(ZorvCreateMenu());
    auto nothing = adoptRef(ZorvCreateMenu());
    EXPECT_NE(plain->addSubMenu(nothing.get()), nullptr);
}

TEST_F(ContextMenus, EnabledIsAnItemProperty) {
    context->addCommandItem("Open", "File", "Open", nullptr);
    IMenuItem* item = menu->getItem(0);
    VariantData off;
    off.type = VariantData::kInt;
    // Enabled travels as an integer, with 0 for off. The property and isEnabled() show the same
    // state.
    off.intValue = 0;
    EXPECT_TRUE(item->setItemProperty(IMenuItem::kItemEnabled, off));
    EXPECT_FALSE(item->isEnabled());
    VariantData read;
    ASSERT_TRUE(item->getItemProperty(read, IMenuItem::kItemEnabled));
    EXPECT_EQ(read.intValue, 0);
}

/** Follows the invoker of what it is sent back to the menu and the context menu. */
class InvokerFollower final : public Uncounted<ICommandHandler> {
public:
    virtual ~InvokerFollower() = default;
    bool checkCommandCategory(const CommandRequest&) override { return true; }
    bool interpretCommand(const CommandRequest& command) override {
        // A check is answered before the fields are touched, so they describe only a command that
        // was really run.
        if (command.checkOnly) return true;
        const auto item = adoptRef(tz::queryInterface<IMenuItem>(command.invoker));
        IMenu* itemMenu = item ? item->getMenu() : nullptr;
        // Plain pointers without a reference of their own, meant for comparing while the test
        // still holds the menus.
        menu = itemMenu;
        context = itemMenu ? itemMenu->getContextMenu() : nullptr;
        return true;
    }
    IMenu* menu = nullptr;
    IContextMenu* context = nullptr;
};

TEST_F(ContextMenus, TheInvokerLeadsBackToItsMenuAndContextMenu) {
    InvokerFollower handler;
    auto sub = adoptRef(menu->createMenu());
    sub->addCommandItem("Deep", "Edit", "Deep", &handler);
    IMenuItem* subItem = menu->addSubMenu(sub.get());
    ASSERT_NE(subItem, nullptr);
    EXPECT_EQ(subItem->getMenu(), menu.get());
    // Started from the top menu although the item belongs to the sub-menu. The invoker still leads
    // to the menu that holds the item, and from there to the context menu at the top.
    ASSERT_TRUE(menu->runItem(sub->getItem(0)));
    EXPECT_EQ(handler.menu, sub.get());
    EXPECT_EQ(handler.context, context.get());

    IMenuItem* removed = sub->getItem(0);
    // getItem gives no reference of its own. Without this one, removing the item could destroy it
    // before its menu is asked for; the release at the end pairs with it.
    removed->retain();
    sub->removeItem(0);
    EXPECT_EQ(removed->getMenu(), nullptr) << "a removed item belongs to no menu";
    removed->release();
}

TEST_F(ContextMenus, TheMenuForgetsAContextMenuThatWentAway) {
    // The fixture's own reference keeps the menu alive here. The menu does not keep its context
    // menu alive in turn, so the link back has to be cleared or it would point to a destroyed
    // object.
    context.reset();
    EXPECT_EQ(menu->getContextMenu(), nullptr);
}

} // namespace
} // namespace tz
