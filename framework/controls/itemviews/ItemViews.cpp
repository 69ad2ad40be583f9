#include "framework/controls/itemviews/ItemViews.h"

#include "framework/controls/itemviews/ColorPalette.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/View.h"
#include "platform/system/MainThread.h"
#include "platform/system/PlugInManager.h"

namespace tz {

namespace {

const ItemViewClass kClasses[] = {
    {ListView::kClassID, ListView::kFormClass},
    {TreeView::kClassID, TreeView::kFormClass},
    {ColumnHeader::kClassID, ColumnHeader::kFormClass},
    {LayoutContainer::kClassID, LayoutContainer::kFormClass},
    {Divider::kClassID, Divider::kFormClass},
    {Holder::kClassID, Holder::kFormClass},
    {Frame::kClassID, Frame::kFormClass},
    {UID(), nullptr},
};

template <class T>
IUnknown* makeControl() {
    ObjectRef<IView> view = UserControl::make<T>();
    return view.detach(); // the caller's first reference
}

IPlugInManager::Factory factoryOf(const UID& classID) {
    if (classID == ListView::kClassID) return &makeControl<ListView>;
    if (classID == TreeView::kClassID) return &makeControl<TreeView>;
    if (classID == ColumnHeader::kClassID) return &makeControl<ColumnHeader>;
    if (classID == LayoutContainer::kClassID) return &makeControl<LayoutContainer>;
    if (classID == Divider::kClassID) return &makeControl<Divider>;
    if (classID == Holder::kClassID) return &makeControl<Holder>;
    if (classID == Frame::kClassID) return &makeControl<Frame>;
    return {};
}

} // namespace

const ItemViewClass* getItemViewClasses() { return kClasses; }

void registerItemViews() {
    TZ_ASSERT_MAIN_THREAD();
    ZorvGetPlugInManager().registerFactory(kColorPaletteClass, [] {
        return static_cast<IUnknown*>(static_cast<IColorPalette*>(new ColorPalette));
    });
    ZorvGetPlugInManager().registerFactory(
        kTreeObjectClass, [] { return static_cast<IUnknown*>(static_cast<ITreeObject*>(new TreeObject)); });
    ZorvGetPlugInManager().registerFactory(kPaletteListModelClass, [] {
        return static_cast<IUnknown*>(static_cast<IItemModel*>(new PaletteListModel));
    });
    for (const ItemViewClass* entry = kClasses; entry->formClass; ++entry) {
        ZorvGetPlugInManager().registerFactory(entry->classID, factoryOf(entry->classID));
        ZorvGetThemeManager().registerControlClass(entry->formClass, entry->classID);
    }
}

void unregisterItemViews() {
    TZ_ASSERT_MAIN_THREAD();
    for (const ItemViewClass* entry = kClasses; entry->formClass; ++entry) {
        ZorvGetThemeManager().unregisterControlClass(entry->formClass);
        ZorvGetPlugInManager().unregisterFactory(entry->classID);
    }
    ZorvGetPlugInManager().unregisterFactory(kPaletteListModelClass);
    ZorvGetPlugInManager().unregisterFactory(kTreeObjectClass);
    ZorvGetPlugInManager().unregisterFactory(kColorPaletteClass);
}

} // namespace tz
