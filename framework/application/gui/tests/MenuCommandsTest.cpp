// Command items whose title ends in "...".
#include "framework/application/gui/MenuCommands.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <string>

namespace tz {
namespace {

TEST(MenuCommands, TheTitleGetsThreeDotsAndTheItemItsCommand) {
    struct Case {
        const char* title;
        const char* shown;
    };
    // An empty title is no special case: the dots are still appended, so the item shows "..."
    // alone. Category and name come back as passed, without dots, because only the shown title is
    // changed.
    for (const Case& item : {Case{"Store Preset", "Store Preset..."}, Case{"", "..."}}) {
        // A fresh menu per case lets the count of one below prove that the call added a single
        // item.
        ObjectRef<IMenu> menu = adoptRef(ZorvCreateMenu());
        ASSERT_TRUE(menu);
        IMenuItem* added = addMenuCommandItem(*menu, "Presets", "Store Preset", String(item.title), nullptr);
        ASSERT_TRUE(added) << item.title;
        EXPECT_STREQ(added->getTitle(), item.shown);
        EXPECT_STREQ(added->getCategory(), "Presets");
        EXPECT_STREQ(added->getName(), "Store Preset");
        EXPECT_EQ(menu->countItems(), 1);
    }
}

} // namespace
} // namespace tz
