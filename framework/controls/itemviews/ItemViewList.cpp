/*
 * Builds one child view for each item of a model that yields one, lays them end to end in a row or
 * a column, and scrolls by moving the whole list view inside its parent. Setting a model, or its
 * "changed" message, leads to a reload, which makes the views, measures their total length and
 * then fits the list's size and the scroll parameter's range to it. The scroll parameter comes
 * from the model, and its value is turned into a position relative to the offset applied last.
 * Until the first reload that makes views, the base extent is negative and sizing and scrolling do
 * nothing. The function at the end finds a form view's model by the view's name.
 */
#include "framework/controls/itemviews/ItemViewList.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ComponentSupport.h"
#include "framework/application/components/ComponentInterfaces.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/application/parameters/ScrollParam.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/base/Subject.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>

namespace tz {

namespace {

/** Takes the items a model hands out, up to the list's limit. */
class ItemCollector : public Implements<Object, IItemReceiver> {
public:
    // Answers whether there is room for more, so the item that fills the last place is kept
    // although the answer is false. Only an item offered after that is dropped.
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

std::int64_t sizingOf(const IView* view) {
    VariantData value;
    if (!view || !view->getProperty(value, kViewSizing)) return 0;
    return value.kind() == VariantData::kInt ? value.intValue : 0;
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

// The old scroll parameter is let go first, so its changes no longer move the list while the
// models are swapped. The local reference keeps the former model alive until it is disconnected.
void ItemViewList::setModel(IItemModel* newModel) {
    TZ_ASSERT_MAIN_THREAD();
    if (newModel == model.get()) return;
    scroll.reset();
    if (ObjectRef<IItemModel> former = std::move(model)) {
        tz::removeObserver(former.get(), this);
        former->disconnectView(static_cast<IViewController*>(this));
    }
    model.assign(newModel);
    if (model) {
        model->connectView(static_cast<IViewController*>(this));
        tz::addObserver(model.get(), this);
        // Comes before the reload, which passes the measured range on to the scroll parameter
        // found here.
        followScroll();
    }
    reload();
    placeScrolled(); // back where it was placed when the list has no model
}

// Expects a model and an empty attachment. Without a parameter under the scroll tag, or with one
// that is no IScrollParameter, the attachment stays empty and the list keeps offset 0.
void ItemViewList::followScroll() {
    auto source = adoptRef(tz::queryInterface<IParamSource>(model.get()));
    IParameter* found = source ? source->findParameterByTag(kScrollTag) : nullptr;
    if (!found || !adoptRef(tz::queryInterface<IScrollParameter>(found))) return;
    scroll = ParamAttachment(found);
    scroll.follow([this](IParameter&) {
        TZ_ASSERT_MAIN_THREAD();
        placeScrolled();
    });
}

bool ItemViewList::isHorizontal() const { return (styleOf(getView()) & kHorizontal) != 0; }

// The length along the list that can be seen at once: that of a scroll view directly around the
// list, else the length the list had at its first layout. A negative result means nothing has been
// laid out yet.
std::int32_t ItemViewList::shownExtent() const {
    if (baseExtent < 0) return baseExtent;
    const IView* view = getView();
    IView* parent = view ? view->getParent() : nullptr;
    if (!parent || !adoptRef(tz::queryInterface<IScrollView>(parent))) return baseExtent;
    const Rect area = parent->getSize();
    return isHorizontal() ? area.width() : area.height();
}

// Clamps the parameter's value to what is hidden now, since content or parent may have changed
// after it was set. With 500 of content and 200 shown, 300 are hidden and a value of 350 counts as
// 300.
std::int32_t ItemViewList::getScrollOffset() const {
    if (!scroll || baseExtent < 0) return 0;
    const std::int32_t hidden = std::max(0, contentExtent - shownExtent());
    return std::clamp(scroll->getValue().asInt(), 0, hidden);
}

void ItemViewList::updateScrollRange() {
    if (const auto range = adoptRef(tz::queryInterface<IScrollParameter>(scroll.get()));
        range && baseExtent >= 0) {
        // With 500 of content and 200 shown, the range becomes 300 and the page 0.4.
        const std::int32_t shown = shownExtent();
        const std::int32_t hidden = std::max(0, contentExtent - shown);
        // The share that shows; 1 (nothing to scroll) when every view shows.
        const float page = hidden > 0 ? static_cast<float>(shown) / static_cast<float>(contentExtent) : 1.0f;
        range->setRange(hidden, page);
    }
    placeScrolled();
}

void ItemViewList::placeScrolled() {
    IView* view = getView();
    const std::int32_t offset = getScrollOffset();
    if (!view || offset == appliedOffset) return;
    // Moved by the change only: a place its parent gave the list meanwhile is kept.
    const std::int32_t by = appliedOffset - offset;
    // A higher offset moves the list towards its start: going from 0 to 40 gives a shift of -40,
    // so a list at top 10 lands at -30.
    const Rect bounds = view->getSize();
    view->setSize(isHorizontal() ? bounds.offsetBy(by, 0) : bounds.offsetBy(0, by), 0);
    appliedOffset = offset;
}

// Scrolls by the smallest step that shows the item's view, and to its start when the view is
// longer than the shown part. With 200 shown from offset 0, a view from 180 to 230 gives offset
// 30. False means that the item has no view; a list that cannot scroll still answers true.
bool ItemViewList::makeItemVisible(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    IView* shown = nullptr;
    for (std::size_t n = 0; n < itemViews.size() && !shown; ++n) {
        // Rows are compared with the stored model row, not with the place in the list, because
        // items without a view are skipped there. Objects are compared by identity.
        const bool same = item.kind == ItemIndex::kRow
                              ? item.getRow() == shownRows[n]
                              : item.kind == ItemIndex::kObject && shownItems[n].kind == ItemIndex::kObject &&
                                    isSameObject(item.getObject(), shownItems[n].getObject());
        if (same) shown = itemViews[n];
    }
    if (!shown) return false;
    if (!scroll || baseExtent < 0) return true;
    const Rect place = shown->getSize(); // in the list, which the scroll moves as a whole
    const std::int32_t start = isHorizontal() ? place.left : place.top;
    const std::int32_t end = start + (isHorizontal() ? place.width() : place.height());
    const std::int32_t from = getScrollOffset();
    const std::int32_t length = shownExtent();
    std::int32_t to = from;
    if (start < from || end - start > length)
        to = start;
    else if (end > from + length)
        to = end - length;
    to = std::clamp(to, 0, std::max(0, contentExtent - length));
    if (to != from) scroll.setValue(Variant(to));
    return true;
}

bool ItemViewList::onMouseWheel(WheelEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    const auto range = adoptRef(tz::queryInterface<IScrollParameter>(scroll.get()));
    if (!range || !range->canScroll() || !scroll->isEnabled()) return UserControl::onMouseWheel(event);
    const float travel = (event.flags & WheelEvent::kContinuous) ? std::fabs(event.continuousDelta)
                                                                 : kWheelStep * std::fabs(event.delta);
    const std::int32_t hidden = std::max(0, contentExtent - shownExtent());
    // The travel is cut to the hidden length before rounding, so a huge delta cannot overflow the
    // integer; one that is not finite counts as no movement. The sign comes from the direction
    // alone.
    const auto step = static_cast<std::int32_t>(
        std::lround(std::isfinite(travel) ? std::min(travel, static_cast<float>(hidden)) : 0.0f));
    const bool back = event.direction == WheelEvent::kUp || event.direction == WheelEvent::kLeft;
    const std::int32_t from = getScrollOffset();
    const std::int32_t to = std::clamp(back ? from - step : from + step, 0, hidden);
    // At either end the event goes on to the base class instead of being consumed.
    if (to == from) return UserControl::onMouseWheel(event);
    scroll.beginEdit();
    scroll.setValue(Variant(to));
    scroll.endEdit();
    return true;
}

// The three lists run in parallel, one entry per shown view, and have to be emptied together.
void ItemViewList::clear() {
    IView* view = getView();
    for (IView* item : itemViews)
        if (view) view->removeChild(item);
    itemViews.clear();
    shownItems.clear();
    shownRows.clear();
}

void ItemViewList::reload() {
    TZ_ASSERT_MAIN_THREAD();
    clear();
    IView* view = getView();
    // Holds the model through the calls below, even if one of them replaces the list's model.
    ObjectRef<IItemModel> keep = model;
    if (!view || !keep) return;
    auto provider = adoptRef(tz::queryInterface<IViewProvider>(keep.get()));
    if (!provider) return;

    auto collector = makeRef<ItemCollector>();
    keep->getSubItems(static_cast<IItemReceiver*>(collector.get()), ItemIndex());
    // A model that hands out no sub-items is read as a flat list by row number. A count of zero or
    // less adds no rows.
    if (collector->items.empty()) {
        const std::int32_t rows = std::min(keep->getItemCount(), kMaxItems);
        for (std::int32_t row = 0; row < rows; ++row)
            collector->items.push_back(ItemIndex::row(row));
    }

    const MutableCString name(View::getName(view), kEncodingUTF8);
    const bool horizontal = (styleOf(view) & kHorizontal) != 0;
    std::int32_t offset = 0;
    std::int32_t row = -1;
    for (const ItemIndex& item : collector->items) {
        // Counts skipped items too, so that stored rows stay the model's own. If row 1 of three
        // yields no view, the stored rows are 0 and 2.
        ++row;
        ObjectRef<IUnknown> object = adoptRef(keep->getItemObject(item));
        auto scriptable = adoptRef(tz::queryInterface<IScriptable>(object.get()));
        Variant data;
        if (scriptable) data.setObject(scriptable.get());
        // Every item's view is requested under the list view's own name; the item's object goes
        // along as data if it is scriptable, else the data stays empty.
        ObjectRef<IView> made = adoptRef(provider->makeView(name.str(), data, Rect()));
        if (!made) continue;
        Rect size = made->getSize();
        // A view that follows both sides across the list takes the list's breadth, and keeps following it.
        const std::int64_t sizing = sizingOf(made.get());
        const Rect across = view->getSize();
        // Both opposite edges must be attached. In a column 300 wide, a view of 120 by 24 attached
        // left and right becomes 300 by 24; attached on one side only, it stays 120 wide.
        if (horizontal && (sizing & (kAttachTop | kAttachBottom)) == (kAttachTop | kAttachBottom))
            size = Rect::fromSize(0, 0, size.width(), across.height());
        else if (!horizontal && (sizing & (kAttachLeft | kAttachRight)) == (kAttachLeft | kAttachRight))
            size = Rect::fromSize(0, 0, across.width(), size.height());
        const Rect placed = horizontal ? Rect::fromSize(offset, 0, size.width(), size.height())
                                       : Rect::fromSize(0, offset, size.width(), size.height());
        made->setSize(placed, 0);
        // A view that is refused is not recorded and takes up no length, so the next one gets its
        // place without a gap.
        if (!view->addChild(made.get())) continue;
        itemViews.push_back(made.get());
        shownItems.push_back(item);
        shownRows.push_back(row);
        offset += horizontal ? size.width() : size.height();
    }
    // The list is as long as its views, at least as its form made it; the scroll parameter moves it.
    Rect bounds = view->getSize();
    // Taken once, before the list is first stretched. Measuring again on a later reload would take
    // the stretched length for the form's, and the list could not shrink back.
    if (baseExtent < 0) baseExtent = horizontal ? bounds.width() : bounds.height();
    contentExtent = offset;
    fitLength();
    bounds = view->getSize();
    view->invalidate(Rect(0, 0, bounds.width(), bounds.height()));
}

// Makes the list as long as its content but no shorter than the shown part: 500 of content in 200
// gives 500, 120 of content gives 200. The flag stops the nested call that arrives through onSize
// when the size set here changes.
void ItemViewList::fitLength() {
    IView* view = getView();
    if (!view || baseExtent < 0 || fitting) return;
    fitting = true;
    const Rect bounds = view->getSize();
    const std::int32_t extent = std::max(shownExtent(), contentExtent);
    if (isHorizontal() && bounds.width() != extent)
        view->setSize(Rect::fromSize(bounds.left, bounds.top, extent, bounds.height()), 0);
    else if (!isHorizontal() && bounds.height() != extent)
        view->setSize(Rect::fromSize(bounds.left, bounds.top, bounds.width(), extent), 0);
    // Follows the resize and runs under the flag as well, because it may move the view again.
    updateScrollRange();
    fitting = false;
}

void ItemViewList::onSize(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onSize(event);
    fitLength(); // a scroll view around the list shows more or less of it now
}

void ItemViewList::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // The subject may arrive through another interface of the model, hence the identity test
    // instead of a pointer comparison.
    if (model && subject && isSameObject(subject, model.get()) && message.getID() == "changed") {
        reload();
        return;
    }
    UserControl::notify(subject, message);
}

// Uses the view's name as the key under which the controller is asked for an IItemModel. Without a
// name, a parameter source or such a model, the view keeps the model it has. An ItemViewList is
// tried first, then any controller with the IItemView face.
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
