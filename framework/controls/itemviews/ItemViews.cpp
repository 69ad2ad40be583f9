/*
 * Registers the item views, the color palette, the tree object and the palette list model so that
 * they can be created by class identifier, and removes them again. One static table of view
 * classes serves both directions, and forms reach item models through a hook set on the theme
 * manager. Registration and removal both belong on the main thread.
 */
#include "framework/controls/itemviews/ItemViews.h"

#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewList.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

namespace {

// The closing entry with null pointers marks the end, since the table is handed on as a bare
// pointer without a count. New classes go before it.
const ItemViewClass kClasses[] = {
    controlClassOf<ListView>(),        controlClassOf<TreeView>(),     controlClassOf<ColumnHeader>(),
    controlClassOf<LayoutContainer>(), controlClassOf<Divider>(),      controlClassOf<Holder>(),
    controlClassOf<Frame>(),           controlClassOf<ItemViewList>(), {UID(), nullptr, nullptr},
};

} // namespace

const ItemViewClass* getItemViewClasses() { return kClasses; }

void registerItemViews() {
    TZ_ASSERT_MAIN_THREAD();
    // The cast passes through the interface first, which fixes which IUnknown base the returned
    // pointer addresses.
    ZorvGetPlugInManager().registerFactory(kColorPaletteClass, [] {
        return static_cast<IUnknown*>(static_cast<IColorPalette*>(new ColorPalette));
    });
    ZorvGetPlugInManager().registerFactory(
        kTreeObjectClass, [] { return static_cast<IUnknown*>(static_cast<ITreeObject*>(new TreeObject)); });
    ZorvGetPlugInManager().registerFactory(kPaletteListModelClass, [] {
        return static_cast<IUnknown*>(static_cast<IItemModel*>(new PaletteListModel));
    });
    registerControlClasses(kClasses);
    ZorvGetThemeManager().setFormModelHook(&bindFormModel);
}

void unregisterItemViews() {
    TZ_ASSERT_MAIN_THREAD();
    // Undoes the start-up steps in reverse: the hook goes first, then the view classes, then the
    // factories.
    ZorvGetThemeManager().setFormModelHook({});
    unregisterControlClasses(kClasses);
    ZorvGetPlugInManager().unregisterFactory(kPaletteListModelClass);
    ZorvGetPlugInManager().unregisterFactory(kTreeObjectClass);
    ZorvGetPlugInManager().unregisterFactory(kColorPaletteClass);
}

} // namespace tz
