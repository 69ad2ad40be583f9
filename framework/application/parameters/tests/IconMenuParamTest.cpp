/*
 * Checks how a menu parameter finds an icon for each of its entries and puts it on menu items.
 * Each entry's icon name goes through a lookup function shared by the whole class, which the
 * fixture replaces with one that searches its own map of bitmaps. The tests compare image
 * addresses, so each name has to lead to the very bitmap stored for it. The lookup must be set
 * before icons are asked for and cleared before the fixture goes away.
 */
#include "framework/application/parameters/IconMenuParam.h"

#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace tz {
namespace {

/** A theme of three named icons; the empty name and others find nothing. */
class IconMenuParamTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"A", "B", "C"})
            icons[name] = adoptRef<IImage>(ZorvCreateBitmap(16, 16, kBitmapARGB32, 1));
        ASSERT_TRUE(icons["A"] && icons["B"] && icons["C"]);
        // The function captures this fixture but is stored in the class, so TearDown has to clear
        // it; otherwise it would refer to a destroyed fixture.
        IconMenuParam::setIconLookup([this](const char* name) -> ObjectRef<IImage> {
            auto found = icons.find(name ? name : "");
            return found == icons.end() ? nullptr : found->second;
        });
        param = adoptRef(new IconMenuParam("mode"));
        for (const char* text : {"one", "two", "three"})
            param->addString(String(text), -1);
        // Names pair with the texts by position: "one" gets A, "two" B and "three" C.
        for (const char* name : {"A", "B", "C"})
            param->appendIconName(name);
    }
    void TearDown() override { IconMenuParam::setIconLookup({}); }

    std::map<std::string, ObjectRef<IImage>> icons;
    ObjectRef<IconMenuParam> param;
};

IImage* itemIcon(IMenu& menu, std::int32_t index) {
    VariantData value;
    // An item without the property, or with a value that is not an object, counts as having no
    // icon.
    if (!menu.getItem(index)->getItemProperty(value, IMenuItem::kItemIcon) ||
        value.kind() != VariantData::kObject)
        return nullptr;
    auto* object = reinterpret_cast<IUnknown*>(value.object);
    ObjectRef<IImage> image = adoptRef(tz::queryInterface<IImage>(object));
    if (value.isOwned() && object) object->release();
    return image.get();
}

TEST_F(IconMenuParamTest, EachEntryShowsItsOwnIconAndAFourthItemNone) {
    auto menu = adoptRef(ZorvCreateMenu());
    // The fourth item has neither an entry nor an icon name behind it, so its index 3 must give no
    // icon and no error.
    for (const char* title : {"one", "two", "three", "four"})
        menu->addCommandItem(title, "Test", title, nullptr);
    EXPECT_EQ(param->extendMenu(menu.get(), "mode"), kResultOk);
    EXPECT_EQ(itemIcon(*menu, 0), icons["A"].get());
    EXPECT_EQ(itemIcon(*menu, 1), icons["B"].get());
    EXPECT_EQ(itemIcon(*menu, 2), icons["C"].get());
    EXPECT_EQ(itemIcon(*menu, 3), nullptr);
    EXPECT_FALSE(param->getIcon(3));
}

TEST_F(IconMenuParamTest, CurrentIconFollowsTheValueAndClonesKeepTheNames) {
    auto provider = adoptRef(tz::queryInterface<IImageProvider>(param->asUnknown()));
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider->getImage(), icons["A"].get());
    // Values count from 0, so 2 selects the third entry and with it icon C.
    param->setValue(Variant(2), false);
    EXPECT_EQ(provider->getImage(), icons["C"].get());

    auto copy = adoptRef(static_cast<IconMenuParam*>(param->clone()));
    EXPECT_STREQ(copy->getIconName(1), "B");
    EXPECT_TRUE(copy->canCast(MenuParam::typeInfo));
    EXPECT_EQ(&copy->getTypeInfo(), &MenuParam::typeInfo) << "no record of its own";
}

TEST_F(IconMenuParamTest, WithoutLookupThereAreNoIcons) {
    // The parameter still has its three names; only the function that turns them into images is
    // gone.
    IconMenuParam::setIconLookup({});
    EXPECT_FALSE(param->getIcon(0));
    auto menu = adoptRef(ZorvCreateMenu());
    menu->addCommandItem("one", "Test", "one", nullptr);
    param->extendMenu(menu.get(), "mode");
    EXPECT_EQ(itemIcon(*menu, 0), nullptr);
}

} // namespace
} // namespace tz
