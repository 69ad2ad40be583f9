#include "framework/controls/itemviews/ItemViewList.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/Subject.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/MainThread.h"

#include <algorithm>

namespace tz {

namespace {

/** Takes the items a model hands out, up to the list's limit. */
class ItemCollector : public Implements<Object, IItemReceiver> {
public:
    bool addItem(const ItemIndex& item) override {
        if (items.size() >= static_cast<std::size_t>(ItemViewList::kMaxItems)) return false;
        items.push_back(item);
        return items.size() < static_cast<std::size_t>(ItemViewList::kMaxItems);
    }
    std::vector<ItemIndex> items;
};

std::uint32_t styleOf(const IView* view) {
    VariantData value;
    if (!view || !view->getProperty(value, kViewStyle)) return 0;
    const std::int64_t style = value.kind() == VariantData::kInt ? value.intValue : 0;
    return firstStyleWord(style);
}

} // namespace

DEFINE_CLASS_ABSTRACT(ItemViewList, UserControl, "ItemViewList");

ItemViewList::ItemViewList() = default;

ItemViewList::~ItemViewList() {
    if (model) {
        tz::removeObserver(model.get(), this);
        model->disconnectView(static_cast<IViewController*>(this));
    }
}

void ItemViewList::setModel(IItemModel* newModel) {
    TZ_ASSERT_MAIN_THREAD();
    if (newModel == model.get()) return;
    if (ObjectRef<IItemModel> former = std::move(model)) {
        tz::removeObserver(former.get(), this);
        former->disconnectView(static_cast<IViewController*>(this));
    }
    model.assign(newModel);
    if (model) {
        model->connectView(static_cast<IViewController*>(this));
        tz::addObserver(model.get(), this);
    }
    reload();
}

void ItemViewList::clear() {
    IView* view = getView();
    for (IView* item : itemViews)
        if (view) view->removeChild(item);
    itemViews.clear();
}

void ItemViewList::reload() {
    TZ_ASSERT_MAIN_THREAD();
    clear();
    IView* view = getView();
    ObjectRef<IItemModel> keep = model;
    if (!view || !keep) return;
    auto provider = adoptRef(tz::queryInterface<IViewProvider>(keep.get()));
    if (!provider) return;

    auto collector = makeRef<ItemCollector>();
    keep->getSubItems(static_cast<IItemReceiver*>(collector.get()), ItemIndex());
    if (collector->items.empty()) {
        const std::int32_t rows = std::min(keep->getItemCount(), kMaxItems);
        for (std::int32_t row = 0; row < rows; ++row)
            collector->items.push_back(ItemIndex::row(row));
    }

    const MutableCString name(View::getName(view), kEncodingUTF8);
    const bool horizontal = (styleOf(view) & kHorizontal) != 0;
    std::int32_t offset = 0;
    for (const ItemIndex& item : collector->items) {
        ObjectRef<IUnknown> object = adoptRef(keep->getItemObject(item));
        auto scriptable = adoptRef(tz::queryInterface<IScriptable>(object.get()));
        Variant data;
        if (scriptable) data.setObject(scriptable.get());
        ObjectRef<IView> made = adoptRef(provider->makeView(name.str(), data, Rect()));
        if (!made) continue;
        const Rect size = made->getSize();
        const Rect placed = horizontal ? Rect::fromSize(offset, 0, size.width(), size.height())
                                       : Rect::fromSize(0, offset, size.width(), size.height());
        made->setSize(placed, 0);
        if (!view->addChild(made.get())) continue;
        itemViews.push_back(made.get());
        offset += horizontal ? size.width() : size.height();
    }
    // The list is as long as its views, at least as its form made it: a scroll view around it scrolls them.
    Rect bounds = view->getSize();
    if (baseExtent < 0) baseExtent = horizontal ? bounds.width() : bounds.height();
    const std::int32_t extent = std::max(baseExtent, offset);
    if (horizontal && bounds.width() != extent)
        view->setSize(Rect::fromSize(bounds.left, bounds.top, extent, bounds.height()), 0);
    else if (!horizontal && bounds.height() != extent)
        view->setSize(Rect::fromSize(bounds.left, bounds.top, bounds.width(), extent), 0);
    bounds = view->getSize();
    view->invalidate(Rect(0, 0, bounds.width(), bounds.height()));
}

void ItemViewList::notify(ISubject* subject, IMessage& message) {
    if (model && subject && isSameObject(subject, model.get()) && message.getID() == "changed") {
        reload();
        return;
    }
    UserControl::notify(subject, message);
}

void bindFormModel(IView& view, IUnknown* controller) {
    TZ_ASSERT_MAIN_THREAD();
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(&view));
    IViewController* viewController = host ? host->getController() : nullptr;
    ItemViewList* list = unknown_cast<ItemViewList>(viewController);
    auto items = adoptRef(tz::queryInterface<IItemView>(viewController));
    if (!list && !items) return;
    auto source = adoptRef(tz::queryInterface<IParamSource>(controller));
    if (!source) return;
    const MutableCString name(View::getName(&view), kEncodingUTF8);
    if (name.isEmpty()) return;
    auto model = adoptRef(tz::queryInterface<IItemModel>(source->getObject(name.str(), IItemModel::iid)));
    if (!model) return;
    if (list)
        list->setModel(model.get());
    else
        items->setModel(model.get());
}

} // namespace tz
