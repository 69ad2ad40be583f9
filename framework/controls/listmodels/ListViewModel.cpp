/*
 * Connects rows of items to item views: it draws and edits cells by column kind, answers the
 * views' questions about rows, and passes their reports on as signals. The base class reaches rows
 * through getItemAt, countItems and getIndexOfItem, and the concrete list stores them as bare
 * pointers that each carry one reference. Changing the list through addItem, insertItem, removeAll
 * or removeItem by pointer sends nothing, so the caller signals "changed" when done. Mouse presses
 * on check boxes and edit marks become drag handlers run by the view, and script calls arrive by
 * name in invokeMethod.
 */
#include "framework/controls/listmodels/ListViewModel.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/gui/UserControl.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"

#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

namespace tz {

DEFINE_CLASS_ABSTRACT(ListViewModelBase, ItemModel, "ListViewModelBase");
DEFINE_CLASS(ListViewModelBase::ColumnInfo, Object, "ListViewModel::ColumnInfo");
DEFINE_CLASS(ListViewModel, ListViewModelBase, "ListViewModel");

namespace {

// The table gives scripts the names only; the work is done by the string comparisons in
// invokeMethod, so a new method needs an entry in both places. The null row ends the table.
const MethodDefinition listMethods[] = {
    {"newItem", nullptr, nullptr},          {"getItem", nullptr, nullptr},
    {"removeAll", nullptr, nullptr},        {"addItem", nullptr, nullptr},
    {"insertItem", nullptr, nullptr},       {"removeItem", nullptr, nullptr},
    {"getIndex", nullptr, nullptr},         {"getFocusItem", nullptr, nullptr},
    {"getSelectedItems", nullptr, nullptr}, {"setColumnAlignment", nullptr, nullptr},
    {"changed", nullptr, nullptr},          {"invalidate", nullptr, nullptr},
    {"addTitleSorter", nullptr, nullptr},   {"addDetailSorter", nullptr, nullptr},
    {"doPopup", nullptr, nullptr},          {nullptr, nullptr, nullptr},
};

// Served by name in ListViewModel::getProperty. All are read-only, in line with setProperty, which
// refuses every name.
const PropertyDefinition listProperties[] = {
    {"itemCount", kTypeInt | kTypeReadOnly, nullptr, nullptr},
    {"columns", kTypeObject | kTypeReadOnly, nullptr, nullptr},
    {"itemView", kTypeObject | kTypeReadOnly, nullptr, nullptr},
    {nullptr, 0, nullptr, nullptr},
};

} // namespace

bool registerListModelClasses() {
    TZ_ASSERT_MAIN_THREAD();
    // Registration runs once however often this is called; later calls just answer true.
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(ListViewModel::typeInfo)
            .classNamespace("Host")
            .classID(ListViewModel::kClassID)
            .methods(listMethods)
            .properties(listProperties)
            .registerClass();
        // Known to the class library by name, but made only by the models.
        ClassDescription::Initializer(ItemModel::BoxedEditInfo::typeInfo).registerClass();
    });
    return true;
}

// Scripts and skins make lists by name in every program that links the list models.
KERNEL_INIT_HOOK(registerListModelClasses, "ListViewModel", 100);

namespace {

/** A script row: an integer, or a finite floating value truncated; anything else is no row. */
bool rowOf(const Variant& value, std::int64_t& row) {
    // Examples: 2.9 gives row 2 and -0.5 gives row 0. The limit on the magnitude keeps the cast
    // within the 64-bit range, outside which its result is undefined. Negative rows pass here and
    // are dealt with by the caller.
    if (value.isInt()) {
        row = value.intValue;
        return true;
    }
    if (value.isFloat() && std::isfinite(value.floatValue) && std::fabs(value.floatValue) < 9e15) {
        row = static_cast<std::int64_t>(value.floatValue);
        return true;
    }
    return false;
}

ListViewItem* itemOf(const Variant& value) { return unknown_cast<ListViewItem>(value.asUnknown()); }

/** The item given, retained, or a new one titled by the text given (any other value: empty title). */
ObjectRef<ListViewItem> itemOrTitle(const Variant& value) {
    if (ListViewItem* item = itemOf(value)) return ObjectRef<ListViewItem>(item);
    return makeRef<ListViewItem>(value.isString() ? value.asString() : String());
}

Variant objectValue(ListViewItem* item) {
    Variant value;
    // Without an item the Variant stays empty, which is how signals such as "itemChecked" and
    // "itemFocused" say that no single item is meant.
    if (item) value.setObject(item);
    return value;
}

} // namespace

// ---- ListViewModelBase
// -------------------------------------------------------------------------------------

ListViewModelBase::ListViewModelBase(const ListViewModelBase& other)
    : ItemModel(other), twoLineTitles(other.twoLineTitles), keepSelection(other.keepSelection),
      viewCompanion(other.viewCompanion), columns(other.columns), viewOptions(other.viewOptions),
      keptItem(other.keptItem) {}

void ListViewModelBase::setViewOptions(std::int64_t options) {
    // The options are kept as well as sent, so they remain known when no view is connected. Views
    // without the options interface are passed over.
    viewOptions = options;
    for (IUnknown* view : getViews())
        if (auto target = adoptRef(tz::queryInterface<IListViewOptions>(view))) target->setViewType(options);
}

void ListViewModelBase::invalidateItem(const ItemIndex& index) {
    for (IUnknown* view : getViews())
        if (auto itemView = adoptRef(tz::queryInterface<IItemView>(view))) itemView->invalidateItem(index);
}

// Changes the flag and repaints the row but sends no signal; callers that want listeners to know
// call signalItemChecked afterwards.
void ListViewModelBase::setItemChecked(const ItemIndex& index, ListViewItem& item, bool state) {
    item.setChecked(state);
    invalidateItem(index);
}

namespace {

/** Title in bold over the "subtitle" detail, the pair centred in the cell, each line "A" + 4 high. */
void drawTwoLineTitle(const ListViewItem& item, const CellDrawInfo& info) {
    Variant detail;
    const String subtitle =
        item.getDetail(detail, "subtitle") && detail.isString() ? detail.asString() : String();
    const auto letter = ZorvGetGraphicsHelper().getTextHeight("A", info.style.font);
    // The height is checked and clamped before the cast, since converting a non-finite or huge
    // float to an integer is undefined.
    const std::int64_t h =
        (std::isfinite(letter) ? static_cast<std::int64_t>(std::clamp(letter, 0.0f, 1.0e6f)) : 0) + 4;
    // Worked in 64 bits so that extreme rectangles cannot overflow. With a text height of 12, h is
    // 16; in a cell from 0 to 40 y0 is 20 - 16 = 4, so the title takes 4 to 20 and the subtitle 20
    // to 36.
    const std::int64_t top = info.rect.top, bottom = info.rect.bottom;
    const std::int64_t y0 = top + (bottom - top) / 2 - h;
    auto line = [&](std::int64_t from) {
        CellDrawInfo each = info;
        each.rect.top = static_cast<std::int32_t>(std::clamp<std::int64_t>(from, INT32_MIN, INT32_MAX));
        each.rect.bottom =
            static_cast<std::int32_t>(std::clamp<std::int64_t>(from + h, INT32_MIN, INT32_MAX));
        return each;
    };
    ItemModel::drawTitle(line(y0), item.getTitle(), item.isEnabled(), Font::kBold, 1);
    ItemModel::drawTitle(line(y0 + h), subtitle, item.isEnabled(), 0, 1);
}

// Shows the item's checked flag as the theme's mark. Without a style or a port nothing is drawn,
// and without a mark image just the background is.
void drawEditMark(const ListViewItem& item, const CellDrawInfo& info) {
    IVisualStyle* style = ItemModel::getViewStyle(info.view);
    if (!style || !info.port) return;
    const Color back = style->getColor("itemSelectBackColor", Color(0, 0, 0, 0));
    if (back.alpha > 0) info.port->fillRect(RectF(info.rect), Brush(back));
    IImage* mark = style->getImage("itemSelectIcon");
    if (!mark) return;
    const std::int64_t w = mark->getWidth(), h = mark->getHeight();
    // Centres the mark at its own size: in a cell from 10 to 50 a mark 16 wide starts at 10 + 20 -
    // 8 = 22.
    const std::int64_t x =
        info.rect.left + (static_cast<std::int64_t>(info.rect.right) - info.rect.left) / 2 - w / 2;
    const std::int64_t y =
        info.rect.top + (static_cast<std::int64_t>(info.rect.bottom) - info.rect.top) / 2 - h / 2;
    const std::int32_t frame = mark->getFrameIndex(item.isChecked() ? "normalOn" : "normal");
    // A negative index means the image has no frame of that name, and the first frame is used
    // instead.
    info.port->drawImageFrame(mark, frame < 0 ? 0 : frame,
                              RectF(static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + w),
                                    static_cast<float>(y + h)));
}

/** Sets each row a swipe covers to one state (the swipe-mark handler's row callback). */
class MarkRows final : public IRowVisitor {
public:
    MarkRows(ListViewModelBase& model, bool state) : model(&model), state(state) {}
    bool visitRow(const ItemIndex& index, const Rect&) override {
        // The state is fixed when the drag starts and not toggled per row, so visiting a row again
        // in the same drag changes nothing. Enabled and disabled items are treated alike here.
        if (ListViewItem* item = model->getItemAt(index)) model->setItemChecked(index, *item, state);
        return true;
    }

private:
    // Retained, so the model outlives a drag that is still running when its other owners let go.
    ObjectRef<ListViewModelBase> model;
    const bool state;
};

/** Marks every row a drag across the edit marks covers, then tells the view "swipeEditDone". */
class SwipeMarkHandler final : public UserControl::MouseHandler {
public:
    SwipeMarkHandler(IItemView* view, ListViewModelBase& model, bool state, std::int32_t mode)
        : view(view), rows(model, state), mode(mode) {}

    // Rectangle mode revisits the whole area between the first and the current point on each move;
    // the other mode marks the row under the pointer. In neither mode does a row get its old state
    // back when the drag leaves it.
    bool onMove(std::int32_t) override {
        if (mode == ListViewModelBase::kSwipeRectangle) {
            const Point a = first.position, b = current.position;
            // Both points lie inside: a straight swipe down the column is no empty rectangle.
            const auto far = [](std::int32_t v) { return v == INT32_MAX ? v : v + 1; };
            // Adding one makes the far edges reach past the points: a drag straight down at x = 40
            // covers 40 to 41. The largest value is kept as it is, because adding one would
            // overflow.
            view->visitRows(Rect(std::min(a.x, b.x), std::min(a.y, b.y), far(std::max(a.x, b.x)),
                                 far(std::max(a.y, b.y))),
                            rows);
            return true;
        }
        ItemIndex at;
        // Acts when the pointer reaches a different row, which spares repeated repaints while it
        // moves within one. Rows that a fast drag jumps over between two moves are not marked in
        // this mode.
        if (view->getRowAt(at, current.position) && !(at.kind == lastRow.kind && at.value == lastRow.value)) {
            rows.visitRow(at, Rect());
            lastRow = at;
        }
        return true;
    }
    void onEnd(bool canceled) override {
        // A cancelled drag sends no message, and the marks it has already set stay.
        if (canceled) return;
        Message done{MutableCString("swipeEditDone")};
        if (auto target = adoptRef(tz::queryInterface<IObserver>(view))) target->notify(nullptr, done);
    }

private:
    IItemView* view; // not retained: the view outlives the gestures it runs
    MarkRows rows;
    const std::int32_t mode;
    // Starts as an index that is no row, so the first row the pointer is on counts as new.
    ItemIndex lastRow{ItemIndex::kObject, 0};
};

/** Sets the check boxes a drag covers, from its start row to the row under the pointer, to the
    inverse of the start row's state; a disabled item is left as it is. */
class SwipeCheckHandler final : public UserControl::MouseHandler {
public:
    SwipeCheckHandler(ListViewModel& model, IItemView* view, std::int64_t startRow)
        : model(&model), view(view), startRow(startRow) {}

    // The target state is taken once, from the start row before it changes. If that row has no
    // item, began stays false and later moves do nothing. The direct call to onMove applies the
    // state at the press, before the pointer has moved.
    void onBegin() override {
        ListViewItem* item = model->itemAt(startRow);
        if (!item) return;
        state = !item->isChecked();
        began = true;
        onMove(0);
    }
    bool onMove(std::int32_t) override {
        if (!began) return true;
        ItemIndex at;
        if (!view->getRowAt(at, current.position)) return true;
        const std::int64_t row = at.kind == ItemIndex::kRow ? at.getRow() : -1;
        // Both ends are limited to existing rows. With the press on row 5 and the pointer on row
        // 2, rows 2 to 5 are set; in a list of 4 rows a span of 2 to 6 ends at 3.
        const std::int64_t from = std::max<std::int64_t>(0, std::min(startRow, row));
        std::int64_t to = std::max(startRow, row);
        const std::int64_t count = model->countItems();
        if (to >= count) to = count - 1;
        for (std::int64_t r = from; r <= to; ++r) {
            // The reference keeps the item alive through the signals below, whose listeners may
            // remove it from the list.
            ObjectRef<ListViewItem> item(model->itemAt(r));
            // Skipping rows that already have the state means that each change is signalled once,
            // although the whole span is walked again on every move.
            if (!item || !item->isEnabled() || item->isChecked() == state) continue;
            model->setItemChecked(ItemIndex::row(r), *item, state);
            model->signalItemChecked(item.get());
        }
        return true;
    }

private:
    ObjectRef<ListViewModel> model;
    IItemView* view; // not retained: the view outlives the gestures it runs
    const std::int64_t startRow;
    bool state = false;
    bool began = false;
};

} // namespace

// False means that the index has no item. For an existing item the answer is true even when its
// column kind or missing detail leaves the cell blank.
bool ListViewModelBase::drawCell(const ItemIndex& index, std::int32_t column, const CellDrawInfo& info) {
    ListViewItem* item = getItemAt(index);
    if (!item) return false;
    // getItemAt lends its pointer, so this reference holds the item while overridable drawing code
    // runs.
    const ObjectRef<ListViewItem> keep(item);
    switch (getColumnKind(column)) {
    case kIconColumn: {
        IImage* icon = item->getIcon();
        // A folder without an icon of its own shows the theme's folder image, open while a tree shows
        // it expanded.
        if (!icon && hasSubItems(index)) {
            auto tree = adoptRef(info.view ? tz::queryInterface<ITreeView>(info.view) : nullptr);
            icon = getDefaultFolderImage(getViewTheme(info.view), tree && tree->isItemExpanded(index));
        }
        if (icon) drawIcon(icon, info, item->isEnabled());
        decorateIconCell(index, info);
        break;
    }
    case kTitleColumn:
        // An item may draw its own title (the key of the title column is empty).
        if (item->drawDetail(info, "", ColumnInfo::kLeft)) break;
        if (twoLineTitles)
            drawTwoLineTitle(*item, info);
        else
            drawTitle(info, item->getTitle(), item->isEnabled(), 0, 1);
        break;
    case kCheckColumn:
        drawCheckBox(getViewTheme(info.view), info, item->isChecked(), item->isEnabled(), 0);
        break;
    case kEditColumn:
        drawEditMark(*item, info);
        break;
    case kDetailColumn: {
        // Asked without create, so painting does not add records to the column list; a column
        // without one is drawn left aligned.
        const ColumnInfo* columnInfo = getColumnInfo(column, false);
        item->drawDetail(info, getColumnID(column), columnInfo ? columnInfo->alignment : ColumnInfo::kLeft);
        break;
    }
    case kNoColumn:
        break;
    }
    return true;
}

// Check columns are left to toggleCheck, edit marks are handled here, and other columns are
// offered to listeners as an "editItemCell" signal.
bool ListViewModelBase::editCell(const ItemIndex& index, std::int32_t column, const CellEditInfo& info) {
    switch (getColumnKind(column)) {
    case kCheckColumn:
        return toggleCheck(index, info);
    case kEditColumn: {
        ListViewItem* item = getItemAt(index);
        if (!item) return true;
        // A mouse press hands over to a drag handler that carries the inverse of the pressed
        // item's state. Any other trigger, such as a call without an event, flips just this item.
        if (info.event && info.event->eventClass == kMouseEvent) {
            auto view = adoptRef(tz::queryInterface<IItemView>(info.view));
            if (!view) return false;
            auto handler =
                makeRef<SwipeMarkHandler>(view.get(), *this, !item->isChecked(), getSwipeMarkMode());
            view->runMouseHandler(handler.get(), *static_cast<const MouseEvent*>(info.event));
            return true;
        }
        setItemChecked(index, *item, !item->isChecked());
        return true;
    }
    default: {
        ListViewItem* item = getItemAt(index);
        if (!item) return false;
        const ObjectRef<ListViewItem> keep(item);
        // Boxed as an object so that the edit information can travel in a message argument. The
        // result is false whether or not a listener acted on the signal.
        auto record = makeRef<BoxedEditInfo>(info);
        Variant boxed;
        boxed.setObject(record.get());
        Message message{MutableCString("editItemCell"), objectValue(item), Variant(getColumnID(column)),
                        boxed};
        signal(message);
        return false;
    }
    }
}

bool ListViewModelBase::toggleCheck(const ItemIndex&, const CellEditInfo&) { return false; }

IColumnList* ListViewModelBase::getColumns(bool create) {
    // Without create a missing list stays missing, and getColumnKind depends on that: it treats
    // column 0 as the title until a list exists.
    if (!columns && create) columns = adoptRef(ZorvCreateColumnList());
    return columns.get();
}

const char* ListViewModelBase::getColumnID(std::int32_t column) const {
    const char* id = columns ? columns->getColumnID(column) : nullptr;
    return id ? id : "";
}

// Without a column list, column 0 is the title and the others are details. With one, four fixed
// identifiers select the built-in kinds, and any other non-empty identifier is a detail whose key
// is the identifier itself.
ListViewModelBase::ColumnKind ListViewModelBase::getColumnKind(std::int32_t column) const {
    if (!columns) return column == 0 ? kTitleColumn : kDetailColumn;
    const char* id = getColumnID(column);
    if (!*id) return kNoColumn;
    if (std::strcmp(id, "icon") == 0) return kIconColumn;
    if (std::strcmp(id, "title") == 0) return kTitleColumn;
    if (std::strcmp(id, "check") == 0) return kCheckColumn;
    if (std::strcmp(id, "edit") == 0) return kEditColumn;
    return kDetailColumn;
}

ListViewModelBase::ColumnInfo* ListViewModelBase::getColumnInfo(std::int32_t column, bool create) {
    IColumnList* list = getColumns(create);
    if (!list) return nullptr;
    // Data of another class counts as missing, so with create it is replaced by a new record.
    if (auto* info = unknown_cast<ColumnInfo>(list->getData(column))) return info;
    if (!create) return nullptr;
    auto info = makeRef<ColumnInfo>();
    if (!list->setData(column, info->asUnknown())) return nullptr;
    // Read back from the list rather than returned directly: the local reference ends here, and
    // the caller's borrowed pointer relies on the one the list holds.
    return unknown_cast<ColumnInfo>(list->getData(column));
}

// The answer tells whether the model has columns of its own, not whether the receiver could take
// them.
bool ListViewModelBase::provideColumns(IUnknown* receiver) {
    if (!columns) return false;
    auto target = adoptRef(tz::queryInterface<IColumnReceiver>(receiver));
    if (target) target->setColumns(columns.get());
    return true;
}

// The base class knows no rows. A subclass that has them overrides this together with getItemAt,
// on which drawing, editing and the queries below depend.
bool ListViewModelBase::getIndexOfItem(ItemIndex&, const ListViewItem*) const { return false; }

ListViewItem* ListViewModelBase::getItemAt(const ItemIndex&) const { return nullptr; }

// The count is read again for each row, so a visitor may shorten the list. The item is not
// retained here, so a visitor that removes it must hold its own reference to go on using it. False
// means that the visitor stopped the walk.
bool ListViewModelBase::visitItems(const std::function<bool(ListViewItem&)>& visitor) {
    for (std::int32_t row = 0; row < countItems(); ++row)
        if (ListViewItem* item = getItemAt(ItemIndex::row(row)))
            if (!visitor(*item)) return false;
    return true;
}

bool ListViewModelBase::removeSelectedItems(const ItemIndex&, IUnknown*) { return false; }

ListViewItem* ListViewModelBase::getFocusItem() {
    auto view = adoptRef(tz::queryInterface<IItemView>(firstView()));
    // Set to an index that is no row before the view fills it in.
    ItemIndex focus{ItemIndex::kObject, 0};
    return view && view->getFocusItem(focus) ? getItemAt(focus) : nullptr;
}

// Reads the first view's selection and lists the items in the selection's order. They are returned
// retained, so the caller can change the list while going through them.
std::vector<ObjectRef<ListViewItem>> ListViewModelBase::getSelectedItems() {
    std::vector<ObjectRef<ListViewItem>> selected;
    auto view = adoptRef(tz::queryInterface<IItemView>(firstView()));
    auto selection = view ? adoptRef(view->getSelection()) : ObjectRef<IItemSelection>();
    if (!selection) return selected;
    const std::int32_t count = selection->countItems();
    for (std::int32_t i = 0; i < count; ++i) {
        ItemIndex index{ItemIndex::kObject, 0};
        if (selection->getItem(index, i))
            if (ListViewItem* item = getItemAt(index)) selected.emplace_back(item);
    }
    return selected;
}

bool ListViewModelBase::fillItemInfo(CellTextInfo& info, const ItemIndex& index, std::int32_t column) {
    const ListViewItem* item = getItemAt(index);
    return item && item->fillInfo(info, getColumnID(column));
}

bool ListViewModelBase::getItemTitle(String& title, const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    if (!item) return false;
    title = item->getTitle();
    return true;
}

IImage* ListViewModelBase::getItemIcon(const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    return item ? item->getIcon() : nullptr;
}

IImage* ListViewModelBase::getItemSecondImage(const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    return item ? item->getSecondImage() : nullptr;
}

bool ListViewModelBase::isItemEnabled(const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    return item && item->isEnabled();
}

const char* ListViewModelBase::getItemKind(const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    const char* kind = item ? item->getKind() : nullptr;
    // Callers get a string in each case, also for a missing item or a subclass that answers null.
    return kind ? kind : "";
}

IUnknown* ListViewModelBase::getItemObject(const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    return item ? item->asObject() : nullptr;
}

// What the views report.

void ListViewModelBase::notify(ISubject* subject, IMessage& message) {
    const char* id = message.getID().str();
    if (isConnectedView(subject)) {
        if (std::strcmp(id, "selectionChanged") == 0) {
            onSelectionChanged();
            // Sent on as a new message from the model, so its listeners need not know the view.
            // The hook runs before them.
            Message passedOn{MutableCString("selectionChanged")};
            signal(passedOn);
            return;
        }
        if (std::strcmp(id, "columnRectsChanged") == 0) {
            onColumnRectsChanged();
            return;
        }
        const bool attached = std::strcmp(id, "viewAttached") == 0;
        if (attached || std::strcmp(id, "viewRemoved") == 0) {
            // The item model handles the attachment first, so the hook, the companion and the kept
            // selection below work after its bookkeeping.
            ItemModel::notify(subject, message);
            onViewAttachment(attached);
            if (IUnknown* companion = getViewCompanion())
                if (auto itemView = adoptRef(tz::queryInterface<IItemView>(subject)))
                    itemView->setCompanion(companion);
            if (keepSelection) keepSelectionOn(subject, attached);
            return;
        }
    }
    ItemModel::notify(subject, message);
}

// Carries one selected item from a view that goes to the next one that comes. On removal the first
// selected index that resolves to an item is remembered; on attachment that item is looked up
// again and its present row selected.
void ListViewModelBase::keepSelectionOn(IUnknown* view, bool attached) {
    if (!attached) {
        // The item, not its row: rows may be inserted above it before a view shows the list again.
        keptItem = nullptr;
        auto first = adoptRef(tz::queryInterface<IItemView>(firstView()));
        auto selection = first ? adoptRef(first->getSelection()) : ObjectRef<IItemSelection>();
        if (!selection) return;
        const std::int32_t count = selection->countItems();
        for (std::int32_t i = 0; i < count; ++i) {
            ItemIndex index{ItemIndex::kObject, 0};
            if (!selection->getItem(index, i)) continue;
            if (ListViewItem* item = getItemAt(index)) {
                keptItem = ObjectRef<ListViewItem>(item);
                return;
            }
        }
        return;
    }
    // Moved out, so the kept item is used for one attachment and its reference ends here, even if
    // it is no longer in the list.
    ObjectRef<ListViewItem> kept = std::move(keptItem);
    ItemIndex index;
    if (!kept || !getIndexOfItem(index, kept.get())) return;
    if (auto itemView = adoptRef(tz::queryInterface<IItemView>(view))) itemView->selectRow(index, true);
}

// ---- ListViewModel
// -----------------------------------------------------------------------------------------

ListViewModel::ListViewModel(const ListViewModel& other)
    : ListViewModelBase(other), itemsRemovable(other.itemsRemovable),
      plainCheckToggle(other.plainCheckToggle), sorter(other.sorter), word1(other.word1), word2(other.word2) {
    // Each clone arrives with a reference of its own, which the list takes over without another
    // retain. The copy therefore has separate checked flags and titles from the original.
    items.reserve(other.items.size());
    for (const ListViewItem* item : other.items)
        items.push_back(static_cast<ListViewItem*>(item->clone()));
    for (const auto& each : other.sorters)
        sorters.push_back(adoptRef(static_cast<ListViewSorter*>(each->clone())));
}

ListViewModel::~ListViewModel() {
    sorter = nullptr;
    sorters.clear();
    removeAll();
}

std::vector<ListViewItem*>::const_iterator ListViewModel::find(const ListViewItem* item) const {
    // Compares pointers, not titles, so two items with the same title are told apart.
    return std::find(items.begin(), items.end(), item);
}

// The list adds its own reference and the caller keeps the one it has. The same item added twice
// takes two rows and two references.
void ListViewModel::addItem(ListViewItem* item) {
    if (!item) return;
    item->retain();
    items.push_back(item);
}

void ListViewModel::insertItem(std::int64_t row, ListViewItem* item) {
    if (!item) return;
    // A row outside the list means the end: in a list of 3, rows -1 and 7 both append, while row 3
    // is already the end.
    if (row < 0 || row > countItems()) row = countItems();
    item->retain();
    items.insert(items.begin() + row, item);
}

bool ListViewModel::removeItem(ListViewItem* item) {
    auto at = find(item);
    if (!item || at == items.end()) return false;
    // Taken out of the list before the release, which may destroy the item and run code that looks
    // at the list. After this call the pointer is usable only by a caller that holds its own
    // reference.
    items.erase(at);
    item->release();
    return true;
}

void ListViewModel::removeAll() {
    // Emptied first: an item that goes may reach back into the list.
    std::vector<ListViewItem*> gone;
    gone.swap(items);
    for (ListViewItem* item : gone)
        item->release();
}

ListViewItem* ListViewModel::itemAt(std::int64_t row) const {
    // The pointer is lent, not retained; a caller that signals before it is done with the item
    // needs its own reference.
    return row >= 0 && row < countItems() ? items[static_cast<std::size_t>(row)] : nullptr;
}

void ListViewModel::addSorter(ListViewSorter* newSorter) {
    if (newSorter) sorters.emplace_back(newSorter);
}

void ListViewModel::signalNamed(const char* id) {
    Message message{MutableCString(id)};
    signal(message);
}

// Sorting moves the bare pointers around in place. A sorter must only reorder them, because each
// pointer stands for one reference. Without a sorter the items' own compare decides, which orders
// by title, and equal items keep their order.
void ListViewModel::sortItems() {
    if (sorter)
        sorter->sort(items);
    else
        stableSortItems(
            items, [](const ListViewItem& a, const ListViewItem& b, const char*) { return a.compare(b); },
            nullptr);
}

// Sorts before signalling, so listeners find the new order already in place. Null returns to the
// order by title and leaves getSortColumn with no answer.
void ListViewModel::setSorter(ListViewSorter* newSorter) {
    sorter = ObjectRef<ListViewSorter>(newSorter);
    sortItems();
    signalNamed("changed");
    signalNamed("sortColumnChanged");
}

void ListViewModel::setSortColumn(const char* identifier, bool descending) {
    const char* wanted = identifier ? identifier : "";
    for (const auto& each : sorters) {
        if (std::strcmp(each->getIdentifier(), wanted) != 0) continue;
        // Nothing is sorted or signalled when column and direction are already in force. This also
        // ends the exchange if a view answers "sortColumnChanged" with the same request.
        if (each.get() == sorter.get() && each->isDescending() == descending) return;
        // The direction must be set first, as setSorter sorts at once. Returning right after it
        // also avoids walking on through a sorter list that a listener may have changed.
        each->setDescending(descending);
        setSorter(each.get());
        return;
    }
}

// Without a mouse press, or with plainCheckToggle, the one item flips at once. A press with a
// modifier sets many rows in one go, and a plain press starts a drag handler.
bool ListViewModel::toggleCheck(const ItemIndex& index, const CellEditInfo& info) {
    ObjectRef<ListViewItem> item(getItemAt(index));
    if (!item || !item->isEnabled()) return false;
    auto view = adoptRef(tz::queryInterface<IItemView>(info.view));
    if (!view) return false;
    if (!info.event || info.event->eventClass != kMouseEvent || plainCheckToggle) {
        item->setChecked(!item->isChecked());
        signalItemChecked(item.get());
        return true;
    }
    const auto& press = *static_cast<const MouseEvent*>(info.event);
    if (press.keys & (kCheckAllKeys | kCheckOneKeys)) {
        // If keys of both groups are held, the all-rows case wins.
        const bool all = (press.keys & kCheckAllKeys) != 0;
        const bool state = !item->isChecked();
        const std::int64_t clicked = index.kind == ItemIndex::kRow ? index.getRow() : -1;
        bool changed = false;
        // The count is read again after each row: a listener may change the list.
        for (std::int64_t row = 0; row < countItems(); ++row) {
            ObjectRef<ListViewItem> each(itemAt(row));
            if (!each || !each->isEnabled()) continue;
            // In the all-rows case each enabled row takes the clicked row's new state. Otherwise
            // the clicked row alone may end up checked: with rows 0 and 2 checked, a press on row
            // 1 clears both and checks 1; a press on a checked row clears them all. Disabled rows
            // keep their state.
            const bool wanted = all ? state : row == clicked && state;
            if (each->isChecked() == wanted) continue;
            setItemChecked(ItemIndex::row(row), *each, wanted);
            changed = true;
        }
        // One signal without an item stands for the whole batch, so no "itemModified" is sent for
        // single rows.
        if (changed) signalItemChecked(nullptr);
        if (!all) view->selectItem(index, true);
        return true;
    }
    auto handler =
        makeRef<SwipeCheckHandler>(*this, view.get(), index.kind == ItemIndex::kRow ? index.getRow() : -1);
    view->runMouseHandler(handler.get(), press);
    return true;
}

void ListViewModel::signalItemChecked(ListViewItem* item) {
    Message checked{MutableCString("itemChecked"), objectValue(item)};
    signal(checked);
    // The row is looked up after the first signal, since its listeners may have moved or removed
    // the item. An item no longer in the list sends no "itemModified".
    ItemIndex index;
    if (item && getIndexOfItem(index, item)) {
        Message modified{MutableCString("itemModified"), Variant(index.getRow())};
        signal(modified);
    }
}

bool ListViewModel::getIndexOfItem(ItemIndex& index, const ListViewItem* item) const {
    auto at = find(item);
    if (!item || at == items.end()) return false;
    index = ItemIndex::row(at - items.begin());
    return true;
}

ListViewItem* ListViewModel::getItemAt(const ItemIndex& index) const {
    return index.kind == ItemIndex::kRow ? itemAt(index.getRow()) : nullptr;
}

bool ListViewModel::removeSelectedItems(const ItemIndex&, IUnknown* selection) {
    if (!itemsRemovable) return false;
    // Every selected row is resolved before any goes, so that removing one does not shift the rest.
    std::vector<ObjectRef<ListViewItem>> chosen;
    // Works from the selection passed in, not from that of the first view. The references in
    // chosen also keep the removed items alive until the "changed" signal has been sent.
    if (auto selected = adoptRef(tz::queryInterface<IItemSelection>(selection))) {
        const std::int32_t count = selected->countItems();
        for (std::int32_t i = 0; i < count; ++i) {
            ItemIndex index{ItemIndex::kObject, 0};
            if (!selected->getItem(index, i)) continue;
            if (ListViewItem* item = getItemAt(index)) chosen.emplace_back(item);
        }
    }
    // Disabled items stay in the list. The signal and the true result follow even if nothing was
    // removed.
    for (const auto& item : chosen)
        if (item->isEnabled()) removeItem(item.get());
    signalNamed("changed");
    return true;
}

// An index without an item is still reported, with an empty value, unlike openItem, which then
// sends nothing and answers false.
bool ListViewModel::itemFocused(const ItemIndex& index) {
    Message message{MutableCString("itemFocused"), objectValue(getItemAt(index))};
    signal(message);
    return true;
}

bool ListViewModel::openItem(const ItemIndex& index, std::int32_t value) {
    ListViewItem* item = getItemAt(index);
    if (!item) return false;
    Message message{MutableCString("itemOpened"), objectValue(item), Variant(value)};
    signal(message);
    return true;
}

bool ListViewModel::canRemoveItem(const ItemIndex& index) {
    ListViewItem* item = getItemAt(index);
    return itemsRemovable && item && item->isEnabled();
}

// The form the views use: it checks itemsRemovable and the enabled flag and signals "changed",
// while the overload that takes a pointer does neither.
bool ListViewModel::removeItem(const ItemIndex& index) {
    if (!canRemoveItem(index)) return false;
    removeItem(getItemAt(index));
    signalNamed("changed");
    return true;
}

bool ListViewModel::getSortColumn(const char*& columnID, bool& descending) {
    if (!sorter) return false;
    // The text belongs to the sorter and is not copied here.
    columnID = sorter->getIdentifier();
    descending = sorter->isDescending();
    return true;
}

bool ListViewModel::fillCellInfo(CellTextInfo& info, const ItemIndex& index, std::int32_t column) {
    ListViewItem* item = getItemAt(index);
    if (!item) return false;
    // The item's own description comes first; the title stands in when it gives none or leaves the
    // text empty. A string detail of the column then replaces any second text.
    if (!item->fillInfo(info, getColumnID(column)) || info.text.isEmpty()) info.text = item->getTitle();
    Variant detail;
    if (item->getDetail(detail, getColumnID(column)) && detail.isString())
        info.secondText = detail.asString();
    info.kind = 5;
    return true;
}

bool ListViewModel::measureCellContent(Point& size, const ItemIndex& index, std::int32_t column,
                                       const Font& font) {
    ListViewItem* item = getItemAt(index);
    if (!item) return false;
    RectF measured;
    // The title is measured from the item itself. Other columns need a detail that is not an
    // object, or the call answers false and size stays untouched.
    if (getColumnKind(column) == kTitleColumn)
        measured = ZorvGetGraphicsHelper().measureText(item->getTitle().toUTF8(), font);
    else if (!item->measureDetail(measured, getColumnID(column), font))
        return false;
    // Rounds up so that the text fits: 41.2 becomes 42. Negative sizes become 0, huge ones
    // 1000000, and non-finite ones 0, which keeps the cast defined.
    auto whole = [](float value) {
        return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(std::ceil(value), 0.0f, 1.0e6f))
                                    : 0;
    };
    size = Point(whole(measured.width()), whole(measured.bottom - measured.top));
    return true;
}

void ListViewModel::setColumnAlignment(const char* identifier, const char* alignment) {
    // Creates the column list if needed, but an identifier that is not in it changes nothing.
    IColumnList* list = getColumns(true);
    const std::int32_t column = list && identifier ? list->findColumn(identifier) : -1;
    if (column < 0) return;
    if (ColumnInfo* info = getColumnInfo(column, true))
        info->alignment =
            alignment && std::strstr(alignment, "right") ? ColumnInfo::kRight : ColumnInfo::kLeft;
}

bool ListViewModel::interpretCommand(const CommandRequest& command, const ItemIndex& argument,
                                     IUnknown* selection) {
    // A request that merely asks is declined before anything is removed. Of the real commands just
    // "Edit" with "Delete" is handled, and its result depends on itemsRemovable.
    if (command.checkOnly) return false;
    if (std::strcmp(command.getCategory(), "Edit") != 0 || std::strcmp(command.getName(), "Delete") != 0)
        return false;
    return removeSelectedItems(argument, selection);
}

void ListViewModel::notify(ISubject* subject, IMessage& message) {
    // Handled here and not passed to the base class when it comes from a connected view; from any
    // other subject it takes the normal path.
    if (std::strcmp(message.getID().str(), "sortColumnChanged") == 0 && isConnectedView(subject)) {
        MutableCString identifier;
        message.getArg(0).toCString(identifier);
        const Variant& flag = message.getArg(1);
        std::int64_t descending = 0;
        // Accepts the direction as an integer or a finite floating number, truncated toward zero:
        // 1.0 is descending, 0.5 ascending. Any other value means ascending.
        if (flag.isInt())
            descending = flag.intValue;
        else if (flag.isFloat() && std::isfinite(flag.floatValue))
            descending = std::trunc(flag.floatValue) != 0.0;
        setSortColumn(message.getArg(0).isString() ? identifier.str() : "", descending != 0);
        return;
    }
    ListViewModelBase::notify(subject, message);
}

bool ListViewModel::getProperty(Variant& value, const char* name) const {
    if (!name) return false;
    if (std::strcmp(name, "itemCount") == 0) {
        value = Variant(countItems());
        return true;
    }
    if (std::strcmp(name, "columns") == 0) {
        value.clear();
        // Reading the property creates the column list when there is none, which is why the const
        // is cast away.
        IColumnList* list = const_cast<ListViewModel*>(this)->getColumns(true);
        if (auto face = adoptRef(tz::queryInterface<IScriptable>(list))) value.setObjectShared(face.get());
        return true;
    }
    if (std::strcmp(name, "itemView") == 0) {
        // Cleared first, so the property exists but is empty while no view is connected or the
        // view has no script interface.
        value.clear();
        if (auto face = adoptRef(tz::queryInterface<IScriptable>(firstView())))
            value.setObjectShared(face.get());
        return true;
    }
    return ListViewModelBase::getProperty(value, name);
}

bool ListViewModel::setProperty(const char*, const Variant&) { return false; }

// Names are compared in turn, and unknown ones go to the base class. Methods that return nothing
// leave result as it was, and arguments of the wrong type fall back to defaults instead of failing
// the call.
bool ListViewModel::invokeMethod(Variant& result, IMessage& message) {
    const char* id = message.getID().str();
    const Variant& arg0 = message.getArg(0);
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    std::int64_t row = 0;
    if (is("newItem")) {
        // The new item's first reference passes to the result. It is not yet in the list; a script
        // adds it with "addItem" or "insertItem".
        result.adoptObject(new ListViewItem(arg0.isString() ? arg0.asString() : String()));
    } else if (is("getItem")) {
        result.clear();
        if (ListViewItem* item = rowOf(arg0, row) ? itemAt(row) : nullptr) result.setObjectShared(item);
    } else if (is("removeAll")) {
        removeAll();
    } else if (is("addItem")) {
        // The temporary reference lasts until the call ends, by which time the list has taken its
        // own.
        addItem(itemOrTitle(arg0).get());
    } else if (is("insertItem")) {
        // A value that is no row becomes -1, which insertItem treats as the end of the list.
        insertItem(rowOf(arg0, row) ? row : -1, itemOrTitle(message.getArg(1)).get());
    } else if (is("removeItem")) {
        // Accepts the item itself or an integer row. A row outside the list gives a null item,
        // which removeItem ignores.
        if (ListViewItem* item = itemOf(arg0))
            removeItem(item);
        else if (arg0.isInt())
            removeItem(itemAt(arg0.intValue));
    } else if (is("getIndex")) {
        ItemIndex index;
        result = Variant(getIndexOfItem(index, itemOf(arg0)) ? index.getRow() : std::int64_t{-1});
    } else if (is("getFocusItem")) {
        result.clear();
        if (ListViewItem* item = getFocusItem()) result.setObjectShared(item);
    } else if (is("getSelectedItems")) {
        auto array = makeRef<ObjectArray>();
        // The array gives up one reference per item when it goes, so each item is retained before
        // it is added.
        array->setOwnsItems(true);
        for (const auto& item : getSelectedItems()) {
            item->retain();
            array->add(item.get());
        }
        result.clear();
        result.setObjectShared(array.get());
    } else if (is("setColumnAlignment")) {
        MutableCString identifier, alignment;
        if (arg0.isString()) arg0.toCString(identifier);
        if (message.getArg(1).isString()) message.getArg(1).toCString(alignment);
        setColumnAlignment(arg0.isString() ? identifier.str() : nullptr, alignment.str());
    } else if (is("changed")) {
        signalNamed("changed");
    } else if (is("invalidate")) {
        invalidateViews();
    } else if (is("addTitleSorter")) {
        addSorter(
            adoptRef(ListViewSorter::createTitleSorter(arg0.isString() ? arg0.asString() : String())).get());
    } else if (is("addDetailSorter")) {
        // Arguments that are not strings leave these empty, so the sorter is still made, with
        // empty names.
        MutableCString identifier, key;
        if (arg0.isString()) arg0.toCString(identifier);
        if (message.getArg(1).isString()) message.getArg(1).toCString(key);
        const Variant& title = message.getArg(2);
        addSorter(makeRef<DetailListViewSorter>(identifier.str(), key.str(),
                                                title.isString() ? title.asString() : String())
                      .get());
    } else {
        return ListViewModelBase::invokeMethod(result, message);
    }
    return true;
}

} // namespace tz
