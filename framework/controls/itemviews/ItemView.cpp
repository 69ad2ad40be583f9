/*
 * Lays out, draws and operates a scrolling view of a model's items, either as rows with columns or
 * as tiles. Derived classes supply the mapping between row numbers and items; geometry, hit
 * testing, drawing and scrolling are built on that mapping, the zoomed row height and the pixel
 * offset scrollOffset. Selection and focus are stored as items, and reload drops those that no
 * longer have a row. A press goes first to the derived class, then to the model's cell editing,
 * and only then changes selection and focus. Model calls and messages can lead back into the view,
 * so methods hold the model in a local reference and empty members before calling out.
 */
#include "framework/controls/itemviews/ItemView.h"

#include "foundation/objects/core/Variant.h"
#include "foundation/objects/core/WeakRef.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/gui/MouseTracker.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/PopupLayer.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tz {

IImage* getDefaultFolderImage(const ITheme* theme, bool open) {
    if (!theme) theme = ZorvGetThemeManager().getCurrentTheme(); // what a view without a theme draws with
    if (!theme) return nullptr;
    // A theme without an open folder image falls through to the normal one, so an open folder
    // still gets an icon.
    if (open)
        if (IImage* image = theme->getImage("FolderIcon:open")) return image;
    return theme->getImage("FolderIcon:normal");
}

DEFINE_CLASS_ABSTRACT(ItemView, UserControl, "ItemView");
DEFINE_CLASS_ABSTRACT(ListView, ItemView, "ListView");
DEFINE_CLASS_ABSTRACT(TreeView, ItemView, "TreeView");

namespace {

constexpr Color kSelectionColor{86, 140, 220};
constexpr Color kFocusColor{40, 80, 160};
// Both bounds apply before zoom, to row heights and also to the tile widths given to setTileWidth.
constexpr std::int32_t kMaxRowHeight = 512;
constexpr std::int32_t kMinRowHeight = 8;
// Lines scrolled for one wheel step; in a tile layout a line is a whole row of tiles.
constexpr std::int32_t kWheelRows = 3;
/** A tile's label strip below its picture, and the margin around both, before zoom. */
constexpr std::int32_t kTileLabelHeight = 16;
constexpr std::int32_t kTileMargin = 2;

/** A copy of the selection at the time it was asked for, in row order. */
class ItemSelection : public Implements<Object, IItemSelection> {
public:
    explicit ItemSelection(std::vector<ItemIndex> items) : items(std::move(items)) {}
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    bool getItem(ItemIndex& item, std::int32_t index) const override {
        if (index < 0 || index >= countItems()) return false;
        item = items[static_cast<std::size_t>(index)];
        return true;
    }

private:
    std::vector<ItemIndex> items;
};

/** Marks in its view what the locator answers for the pointer; the mark goes with the indicator. */
class LocatedDropIndicator : public Implements<Object, IDropIndicator> {
public:
    // The view is held weakly, but the locator is a plain reference and has to outlive the
    // indicator.
    LocatedDropIndicator(ItemView& view, IDropTargetLocator& locator) : view(&view), locator(locator) {}
    ~LocatedDropIndicator() override { hide(); }

    void moveTo(const Point& where) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!view) return;
        ItemIndex under, target;
        const bool found = view->getRowAt(under, where);
        // The locator fills target during the call that yields the mode. setDropMark takes the
        // item by reference, so it sees the filled value whichever argument is evaluated first. A
        // pointer over no row is passed to the locator as null.
        view->setDropMark(locator.locateTarget(target, found ? &under : nullptr), target);
    }
    void hide() override {
        TZ_ASSERT_MAIN_THREAD();
        if (view) view->setDropMark(IDropTargetLocator::kTargetNone, ItemIndex());
    }

private:
    WeakRef<ItemView> view; // a drag may outlast the view it passed over
    IDropTargetLocator& locator;
};

/** The press of a row, for the mouse and (through MouseTracker) for touch alike. The rest of the press
    goes to the handler the model ran for it (a swipe), when there is one. */
class RowPressHandler : public UserControl::MouseHandler {
public:
    using MouseHandler::MouseHandler;
    void onBegin() override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* view = static_cast<ItemView*>(getControl())) view->press(first);
    }
    // Returns true whether or not a model's handler is running, so the press goes on being tracked
    // to its end.
    bool onMove(std::int32_t moveFlags) override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* view = static_cast<ItemView*>(getControl())) view->trackRunningHandler(current, moveFlags);
        return true;
    }
    void onEnd(bool canceled) override {
        TZ_ASSERT_MAIN_THREAD();
        if (auto* view = static_cast<ItemView*>(getControl())) view->endRunningHandler(current, canceled);
    }
};

RectF toRectF(const Rect& rect) {
    return RectF(static_cast<float>(rect.left), static_cast<float>(rect.top), static_cast<float>(rect.right),
                 static_cast<float>(rect.bottom));
}

} // namespace

// ---- ItemView --------------------------------------------------------------------------------------------

ItemView::ItemView() {
    if (IView* view = getView()) view->setSize(Rect(0, 0, 200, 200), 0);
}

ItemView::~ItemView() {
    if (editorControl) editorControl->removeObserver(this);
    if (columns) {
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(columns.get())))
            subject->removeObserver(this);
    }
    if (model) {
        // The member is emptied before the model is told, so a call back into the view during the
        // disconnect finds no model.
        ObjectRef<IItemModel> former = std::move(model);
        tz::removeObserver(former.get(), this);
        former->disconnectView(asViewUnknown());
    }
    if (editor && !editorInline) ZorvClosePopup(editor.get(), 0);
}

std::int32_t ItemView::viewWidth() const { return getView() ? getView()->getSize().width() : 0; }
std::int32_t ItemView::viewHeight() const { return getView() ? getView()->getSize().height() : 0; }

// At least 1, because hit testing and scrolling divide by it. A row height of 18 at zoom 1.5 gives
// 27 pixels.
std::int32_t ItemView::getRowPixels() const {
    return std::max(1, static_cast<std::int32_t>(std::lround(static_cast<float>(rowHeight) * zoom)));
}

// Zero means a layout in rows, and tilesPerLine passes that on as 0. A tile otherwise has at least
// one pixel, so it can be used as a divisor.
std::int32_t ItemView::getTilePixels() const {
    const std::int32_t width = getTileWidth();
    if (width <= 0) return 0;
    return std::max(1, static_cast<std::int32_t>(std::lround(static_cast<float>(width) * zoom)));
}

// Only whole tiles count: a view 200 wide with tiles of 64 holds 3. A view narrower than one tile
// still gets 1, so 0 keeps its meaning of no tiles.
std::int32_t ItemView::tilesPerLine() const {
    const std::int32_t width = getTilePixels();
    return width > 0 ? std::max(1, viewWidth() / width) : 0;
}

std::int64_t ItemView::countLines() const {
    const std::int64_t count = countRows();
    const std::int32_t perLine = tilesPerLine();
    // Rounds up for a last line that is partly filled: 10 items at 3 a line take (10 + 2) / 3 = 4
    // lines.
    return perLine > 0 ? (count + perLine - 1) / perLine : count;
}

std::pair<std::int64_t, std::int64_t> ItemView::rowsIn(const Rect& area) const {
    const std::int32_t h = getRowPixels();
    const std::int64_t perLine = std::max(1, tilesPerLine());
    const std::int64_t firstLine =
        std::max<std::int64_t>(0, (static_cast<std::int64_t>(area.top) + scrollOffset) / h);
    const std::int64_t lastLine = (static_cast<std::int64_t>(area.bottom) - 1 + scrollOffset) / h;
    return {firstLine * perLine, std::min<std::int64_t>(countRows() - 1, lastLine * perLine + perLine - 1)};
}

Rect ItemView::getRowBounds(std::int32_t row) const {
    const std::int32_t h = getRowPixels();
    const std::int32_t perLine = tilesPerLine();
    const std::int64_t line = perLine > 0 ? row / perLine : row;
    const std::int64_t top64 = line * h - scrollOffset;
    // The position is computed in 64 bits and limited to half the 32-bit range, so adding the
    // height afterwards cannot overflow for rows far outside the view.
    const auto top = static_cast<std::int32_t>(std::clamp<std::int64_t>(top64, INT32_MIN / 2, INT32_MAX / 2));
    if (perLine == 0) return Rect(0, top, viewWidth(), top + h);
    const std::int32_t width = getTilePixels();
    const std::int32_t left = (row % perLine) * width;
    return Rect(left, top, left + width, top + h);
}

// A view without columns counts as having one, so its rows still have a cell to draw and to press.
std::int32_t ItemView::countColumns() const {
    const std::int32_t count = columns ? columns->countColumns() : 0;
    return count > 0 ? count : 1;
}

bool ItemView::hasIconColumn(bool firstOnly) const {
    const std::int32_t count = columns ? columns->countColumns() : 0;
    for (std::int32_t c = 0; c < (firstOnly ? std::min(count, 1) : count); ++c)
        if (const char* id = columns->getColumnID(c); id && std::strcmp(id, "icon") == 0) return true;
    return false;
}

// Without a column list the whole width is column 0. A position beside the columns gives -1, which
// press turns into column 0.
std::int32_t ItemView::getColumnAt(std::int32_t x) const {
    if (!columns || columns->countColumns() <= 0) return x >= 0 && x < viewWidth() ? 0 : -1;
    for (std::int32_t c = 0, n = columns->countColumns(); c < n; ++c) {
        const std::int32_t left = columns->getLeft(c);
        if (x >= left && x < left + columns->getWidth(c)) return c;
    }
    return -1;
}

Rect ItemView::getCellRect(std::int32_t row, std::int32_t column) const {
    if (tilesPerLine() > 0) {
        // A tile: the first column's cell is the picture, the second's the label below it; a model of one
        // column gets the whole tile. Further columns are not shown.
        const Rect tile = getRowBounds(row);
        const auto scaled = [this](std::int32_t points) {
            TZ_ASSERT_MAIN_THREAD();
            return static_cast<std::int32_t>(std::lround(static_cast<float>(points) * zoom));
        };
        const std::int32_t margin = scaled(kTileMargin);
        // The right and bottom edges are held at or beyond the left and top, so a tile smaller
        // than its margins gives an empty rectangle and not a reversed one.
        const Rect inner(tile.left + margin, tile.top + margin,
                         std::max(tile.left + margin, tile.right - margin),
                         std::max(tile.top + margin, tile.bottom - margin));
        // The label takes at most half the height, so a small tile keeps part of its picture. A
        // tile of 64 by 64 at zoom 1 has an inner square from 2 to 62: the picture ends at 46 and
        // the label fills 46 to 62.
        const std::int32_t label = std::min(scaled(kTileLabelHeight), inner.height() / 2);
        if (column == 0)
            return countColumns() > 1 ? Rect(inner.left, inner.top, inner.right, inner.bottom - label)
                                      : inner;
        if (column == 1) return Rect(inner.left, inner.bottom - label, inner.right, inner.bottom);
        return Rect(inner.left, inner.top, inner.left, inner.top);
    }
    const std::int32_t h = getRowPixels();
    const std::int64_t top64 = static_cast<std::int64_t>(row) * h - scrollOffset;
    const auto top = static_cast<std::int32_t>(std::clamp<std::int64_t>(top64, INT32_MIN / 2, INT32_MAX / 2));
    std::int32_t left = 0;
    std::int32_t right = viewWidth();
    if (columns && columns->countColumns() > 0) {
        left = columns->getLeft(column);
        right = left + columns->getWidth(column);
    }
    // The indentation (a tree's) goes before the first cell; an icon column there moves whole, and the
    // title column after it starts later, so that each row keeps its icon.
    const std::int32_t indent = indentOfRow(row);
    if (column == 0) {
        left += indent;
        // With an icon column 18 wide and an indent of 20, the icon cell moves from 0..18 to
        // 20..38 and the title starts at 38 instead of 18. The title's right edge stays, so the
        // later columns keep their places.
        if (firstColumnIsIcon()) right += indent;
    } else if (column == 1 && firstColumnIsIcon()) {
        left += indent;
    }
    // An indent wider than the column leaves an empty cell, which drawRows skips.
    return Rect(left, top, std::max(left, right), top + h);
}

void ItemView::signalMessage(const char* id) {
    Message message{MutableCString(id)};
    signal(message);
}

void ItemView::announceSelection() {
    if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
    signalMessage("selectionChanged");
}

// Replaces the model in a fixed order: the editor is closed while the old model is still there,
// the old model is let go, state that refers to its items is dropped, and only then is the new one
// connected. No "selectionChanged" is sent for the cleared selection.
void ItemView::setModel(IItemModel* newModel) {
    TZ_ASSERT_MAIN_THREAD();
    if (newModel == model.get()) return;
    closeEditor();
    if (ObjectRef<IItemModel> former = std::move(model)) {
        tz::removeObserver(former.get(), this);
        former->disconnectView(asViewUnknown());
    }
    selection.clear();
    hasFocus = false;
    anchorRow = -1;
    scrollOffset = 0;
    setColumns(nullptr);
    model.assign(newModel);
    if (!model) {
        // Without a model the rows still have to be rebuilt and the old ones painted over.
        reload();
        return;
    }
    // Connecting or providing columns may call back and set another model; this reference keeps
    // the present one alive until the calls return.
    ObjectRef<IItemModel> keep = model;
    // Items added or changed after the view is shown come as the model's "itemAdded" or "changed".
    tz::addObserver(keep.get(), this);
    keep->connectView(asViewUnknown());
    keep->provideColumns(static_cast<IColumnReceiver*>(this));
    reload();
    // onAttached sends the same message for a view that is attached later, so observers hear it
    // whichever of the two comes first.
    if (getView() && getView()->isAttached()) signalMessage("viewAttached");
}

std::int32_t ItemView::countRows() const { return 0; }

// Brings the stored state in line with the model after a change. The rows are rebuilt first,
// because rowOfItem and countRows, on which the following checks depend, answer from them. Items
// that vanished leave the focus and the selection without a message.
void ItemView::reload() {
    TZ_ASSERT_MAIN_THREAD();
    rebuildRows();
    const std::int32_t count = countRows();
    if (hasFocus && rowOfItem(focus) < 0) hasFocus = false;
    for (auto it = selection.begin(); it != selection.end();) {
        if (rowOfItem(ItemIndex{it->first, it->second}) < 0)
            it = selection.erase(it);
        else
            ++it;
    }
    // The anchor is a row number and not an item, so only its range can be checked here.
    if (anchorRow >= count) anchorRow = -1;
    clampScroll();
    if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
}

// Rounds an offset up to a multiple of the line height: 45 with lines of 20 gives (45 + 19) / 20 *
// 20 = 60. Offsets of 0 or less give 0.
std::int64_t ItemView::wholeLinesFor(std::int64_t offset) const {
    const std::int64_t h = getRowPixels();
    return offset > 0 ? (offset + h - 1) / h * h : 0;
}

void ItemView::clampScroll() {
    // The end lies on a whole line, so that a view not a whole number of lines high, scrolled by lines,
    // never cuts the line at its top: the room left shows below the last line.
    const std::int64_t content = countLines() * getRowPixels();
    const std::int64_t most = wholeLinesFor(content - viewHeight());
    scrollOffset = static_cast<std::int32_t>(std::clamp<std::int64_t>(scrollOffset, 0, most));
}

// Takes whatever offset the caller computed and lets clampScroll limit it. The comparison is made
// with the limited value, so scrolling on at either end does not repaint.
void ItemView::setScrollOffset(std::int32_t offset) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t before = scrollOffset;
    scrollOffset = offset;
    clampScroll();
    if (scrollOffset != before)
        if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
}

void ItemView::setRowHeight(std::int32_t height) {
    TZ_ASSERT_MAIN_THREAD();
    rowHeight = std::clamp(height, kMinRowHeight, kMaxRowHeight);
    reload();
}

void ItemView::setZoomFactor(float factor) {
    TZ_ASSERT_MAIN_THREAD();
    // A NaN or infinite factor gives 1.0, since a NaN would pass through clamp unchanged and spoil
    // the geometry. Finite ones are limited, so 10 becomes 4.
    zoom = std::isfinite(factor) ? std::clamp(factor, 0.25f, 4.0f) : 1.0f;
    reload();
}

// The old list is left before its reference is dropped, and the new one is observed once it is
// held; otherwise messages of a list no longer shown would still arrive.
void ItemView::setColumns(IColumnList* list) {
    TZ_ASSERT_MAIN_THREAD();
    if (list == columns.get()) return;
    if (columns)
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(columns.get())))
            subject->removeObserver(this);
    columns.assign(list);
    if (columns)
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(columns.get()))) subject->addObserver(this);
    if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
}

// Sorts messages by sender first: those of the column list end here, whatever their name, with a
// repaint. "updateColumns" and "swipeEditDone" are recognised by name alone, and what nobody takes
// goes to the base class.
void ItemView::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const char* id = message.getID().str();
    if (columns && subject && isSameObject(subject, columns.get())) {
        if (std::strcmp(id, "sortColumnChanged") == 0) {
            const std::int32_t column = columns->getSortColumn();
            const char* identifier = column >= 0 ? columns->getColumnID(column) : nullptr;
            // Passes the change on with the column's identifier and 1 for descending order. An
            // empty identifier stands for no sort column.
            Message sorted{MutableCString("sortColumnChanged"), Variant(String(identifier ? identifier : "")),
                           Variant(std::int32_t(columns->isSortDescending() ? 1 : 0))};
            signal(sorted);
        } else if (std::strcmp(id, "columnRectsChanged") == 0) {
            signalMessage("columnRectsChanged");
        }
        if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
        return;
    }
    if (model && subject && isSameObject(subject, model.get()) &&
        (std::strcmp(id, "itemAdded") == 0 || std::strcmp(id, "changed") == 0)) {
        reload();
        return;
    }
    if (std::strcmp(id, "updateColumns") == 0) {
        if (ObjectRef<IItemModel> keep = model) {
            // A model that provides no columns falls back to the single column that countColumns
            // assumes.
            if (!keep->provideColumns(static_cast<IColumnReceiver*>(this))) setColumns(nullptr);
        }
        reload();
        return;
    }
    if (editorControl && subject && isSameObject(subject, editorControl.get()) &&
        std::strcmp(id, "editEnded") == 0) {
        closeEditor();
        return;
    }
    if (std::strcmp(id, "swipeEditDone") == 0) {
        if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
        return;
    }
    UserControl::notify(subject, message);
}

IItemSelection* ItemView::getSelection() {
    TZ_ASSERT_MAIN_THREAD();
    std::vector<std::pair<std::int32_t, ItemIndex>> ordered;
    ordered.reserve(selection.size());
    for (const Key& key : selection) {
        const ItemIndex item{key.first, key.second};
        // The row is looked up once for each item and sorted along with it, so the comparison does
        // not have to search for rows again.
        ordered.emplace_back(rowOfItem(item), item);
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ItemIndex> items;
    items.reserve(ordered.size());
    for (const auto& entry : ordered)
        items.push_back(entry.second);
    return new ItemSelection(std::move(items));
}

// The result says whether the request could be met, not whether something changed: selecting a
// selected item returns true without a message. At the selection limit a new item is refused,
// while one already selected still passes.
bool ItemView::selectRow(const ItemIndex& item, bool state) {
    TZ_ASSERT_MAIN_THREAD();
    if (rowOfItem(item) < 0) return false;
    if (state && selection.size() >= kMaxSelection && !isSelected(item)) return false;
    const bool changed = state ? selection.insert(keyOf(item)).second : selection.erase(keyOf(item)) > 0;
    if (changed) announceSelection();
    return true;
}

// Disabled items are left out, and selecting stops at kMaxSelection, so a longer list has its
// first enabled rows selected. Deselecting is announced only if something was selected; selecting
// is announced each time.
void ItemView::selectAll(bool state) {
    TZ_ASSERT_MAIN_THREAD();
    const std::size_t before = selection.size();
    selection.clear();
    if (state) {
        ObjectRef<IItemModel> keep = model;
        for (std::int32_t row = 0, n = countRows(); row < n && selection.size() < kMaxSelection; ++row) {
            const ItemIndex item = itemAtRow(row);
            if (!keep || keep->isItemEnabled(item)) selection.insert(keyOf(item));
        }
    }
    if (selection.size() != before || state) announceSelection();
}

bool ItemView::isSelected(const ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    return selection.count(keyOf(item)) > 0;
}

// Returns false only when the visitor stopped the walk; an empty list or rectangle counts as
// completed.
bool ItemView::visitRows(const Rect& rect, IRowVisitor& visitor) {
    TZ_ASSERT_MAIN_THREAD();
    if (countRows() == 0 || rect.isEmpty()) return true;
    const auto [first, last] = rowsIn(rect);
    for (std::int64_t row = first; row <= last; ++row) {
        const auto r = static_cast<std::int32_t>(row);
        const Rect rowRect = getRowBounds(r);
        // rowsIn selects whole lines, so tiles to the left or right of the rectangle are passed
        // over here.
        if (rowRect.left >= rect.right || rowRect.right <= rect.left) continue;
        if (!visitor.visitRow(itemAtRow(r), rowRect)) return false;
    }
    return true;
}

bool ItemView::getRowAt(ItemIndex& item, const Point& where) const {
    TZ_ASSERT_MAIN_THREAD();
    // A negative y has to be refused before dividing: integer division rounds towards zero, so -5
    // / 20 would name row 0.
    if (where.y < 0 || where.x < 0 || where.x >= viewWidth()) return false;
    std::int64_t row = (static_cast<std::int64_t>(where.y) + scrollOffset) / getRowPixels();
    if (const std::int32_t perLine = tilesPerLine(); perLine > 0) {
        const std::int32_t column = where.x / getTilePixels();
        if (column >= perLine) return false; // right of the last tile of a line
        row = row * perLine + column;
    }
    if (row >= countRows()) return false;
    item = itemAtRow(static_cast<std::int32_t>(row));
    return true;
}

bool ItemView::getRowRect(Rect& rect, const ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t row = rowOfItem(item);
    if (row < 0) return false;
    rect = getRowBounds(row);
    return true;
}

bool ItemView::getFocusItem(ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    if (!hasFocus) return false;
    item = focus;
    return true;
}

bool ItemView::selectItem(const ItemIndex& item, bool select) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t row = rowOfItem(item);
    if (row < 0) return false;
    moveFocus(row, select);
    return true;
}

// Limits the row itself, so the key handling may pass rows beyond either end. Focus and anchor are
// set before the selection is announced, so observers see the new state. A disabled item takes the
// focus but not the selection, which is cleared all the same.
void ItemView::moveFocus(std::int32_t row, bool select) {
    const std::int32_t count = countRows();
    if (count == 0) return;
    row = std::clamp(row, 0, count - 1);
    const ItemIndex item = itemAtRow(row);
    const bool moved = !hasFocus || keyOf(focus) != keyOf(item);
    focus = item;
    hasFocus = true;
    anchorRow = row;
    makeItemVisible(item);
    if (select) {
        ObjectRef<IItemModel> keep = model;
        selection.clear();
        if (!keep || keep->isItemEnabled(item)) selection.insert(keyOf(item));
        announceSelection();
    } else if (IView* view = getView()) {
        view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
    }
    // The model is read anew, because an observer of the selection may have replaced it, and is
    // told only when the focus went to another item.
    if (moved)
        if (ObjectRef<IItemModel> keep = model) keep->itemFocused(item);
}

void ItemView::invalidateItem(const ItemIndex& item) {
    Rect rect;
    if (getRowRect(rect, item))
        if (IView* view = getView()) view->invalidate(rect);
}

bool ItemView::makeItemVisible(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t row = rowOfItem(item);
    if (row < 0) return false;
    const std::int64_t h = getRowPixels();
    const std::int32_t perLine = tilesPerLine();
    const std::int64_t top = (perLine > 0 ? row / perLine : row) * h;
    const std::int64_t height = viewHeight();
    std::int64_t offset = scrollOffset;
    // Scrolls no further than needed. With lines of 20 and a view 90 high, row 9 starts at 180 and
    // needs 200 - 90 = 110, rounded up to 120. In a view lower than one line the rounding would
    // pass the row's own top, so the smaller of the two is taken.
    if (top < offset)
        offset = top;
    else if (top + h > offset + height)
        offset = std::min(top, wholeLinesFor(top + h - height)); // a whole line on top, as the wheel leaves
    setScrollOffset(static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, INT32_MAX)));
    return true;
}

bool ItemView::openEditor(IView* newEditor, bool inlineEdit) {
    TZ_ASSERT_MAIN_THREAD();
    IView* view = getView();
    if (!newEditor || !view) return false;
    closeEditor();
    // The place at the top of the view remains when there is neither a pressed nor a focused row,
    // as getRowRect then fills in nothing.
    Rect place(0, 0, viewWidth(), getRowPixels());
    // Over the row being pressed (the press has not moved the focus yet), else the focus row.
    if (pressedRow >= 0)
        getRowRect(place, itemAtRow(pressedRow));
    else if (hasFocus)
        getRowRect(place, focus);
    if (inlineEdit) {
        if (!view->addChild(newEditor)) return false;
        newEditor->setSize(place, kSizeAnnounce);
    } else {
        IView* window = view->getWindow();
        // A popup opens directly below the row, with the row's width and height, in the
        // coordinates of the window.
        const Point at = view->viewToWindow(Point(place.left, place.bottom));
        if (!window ||
            !ZorvShowPopup(window, newEditor, Rect::fromSize(at.x, at.y, place.width(), place.height()),
                           kPopupCloseOutside))
            return false;
    }
    // The editor is recorded only after it was placed, so a failed attempt leaves nothing to
    // close, and before it gets the focus, so an edit that ends at once still finds it.
    editor.assign(newEditor);
    editorInline = inlineEdit;
    // The view observes the editor's controller, if it has one, to hear "editEnded"; notify then
    // closes the editor.
    if (auto host = adoptRef(tz::queryInterface<IViewControllerHost>(newEditor)))
        if (IViewController* control = host->getController())
            if ((editorControl = adoptRef(tz::queryInterface<ISubject>(control))))
                editorControl->addObserver(this);
    // Typing goes to the editor; its loss of the focus ends the edit.
    if (view->isAttached()) ZorvSetFocusView(newEditor);
    return true;
}

void ItemView::closeEditor() {
    TZ_ASSERT_MAIN_THREAD();
    // Both members are moved into locals before anything is called. Removing the editor can take
    // its focus and end the edit, which leads back here; the inner call then finds nothing to
    // close.
    if (ObjectRef<ISubject> control = std::move(editorControl)) control->removeObserver(this);
    ObjectRef<IView> open = std::move(editor);
    if (!open) return;
    if (editorInline) {
        // An editor closed by its own keys hands the focus back to the rows.
        const bool hadFocus = ZorvGetFocusView() == open.get();
        if (IView* view = getView()) {
            view->removeChild(open.get());
            if (hadFocus && !leaving && view->isAttached()) ZorvSetFocusView(view);
        }
    } else {
        ZorvClosePopup(open.get(), 0);
    }
}

// Starts a handler that takes over the rest of a press, for instance from within the model's
// editCell. One handler runs at a time: an earlier one is ended as cancelled before the new one
// begins.
bool ItemView::runMouseHandler(IMouseHandler* handler, const MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (!handler) return false;
    if (runningHandler) runningHandler->end(event, true);
    runningHandler.assign(handler);
    handler->begin(event);
    return true;
}

bool ItemView::trackRunningHandler(const MouseEvent& event, std::int32_t moveFlags) {
    ObjectRef<IMouseHandler> handler = runningHandler;
    if (!handler) return false;
    // A handler ends itself by returning false. The comparison is needed because track may already
    // have started another handler, which must not be ended in its place.
    if (!handler->track(event, moveFlags) && runningHandler == handler) {
        runningHandler = nullptr;
        handler->end(event, false);
    }
    return true;
}

bool ItemView::endRunningHandler(const MouseEvent& event, bool canceled) {
    // Moved out first, so a handler whose end leads back into the view is not ended a second time.
    ObjectRef<IMouseHandler> handler = std::move(runningHandler);
    if (!handler) return false;
    handler->end(event, canceled);
    return true;
}

bool ItemView::onMouseMove(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (trackRunningHandler(event, kMoveMoved)) return true;
    return UserControl::onMouseMove(event);
}

bool ItemView::onMouseUp(MouseEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (endRunningHandler(event, false)) return true;
    return UserControl::onMouseUp(event);
}

IDropIndicator* ItemView::createDropIndicator(std::int32_t mode, IDropTargetLocator* locator) {
    if (mode != kDropIndicatorLocated || !locator) return nullptr;
    return new LocatedDropIndicator(*this, *locator);
}

void ItemView::setDropMark(std::int32_t mode, const ItemIndex& item) {
    // Unknown modes count as no mark, and the item is kept only for a mark on an item. Two
    // whole-view marks with different items are therefore equal and cause no repaint.
    if (mode != IDropTargetLocator::kTargetItem && mode != IDropTargetLocator::kTargetWholeView)
        mode = IDropTargetLocator::kTargetNone;
    const ItemIndex marked = mode == IDropTargetLocator::kTargetItem ? item : ItemIndex();
    if (mode == dropMode && keyOf(marked) == keyOf(dropItem)) return;
    const auto redrawMark = [this] {
        TZ_ASSERT_MAIN_THREAD();
        if (dropMode == IDropTargetLocator::kTargetItem) invalidateItem(dropItem);
        if (dropMode == IDropTargetLocator::kTargetWholeView)
            if (IView* view = getView()) view->invalidate(Rect(0, 0, viewWidth(), viewHeight()));
    };
    // The lambda reads the members, so this call repaints the old mark's place and the one after
    // the assignments the new one's.
    redrawMark();
    dropMode = mode;
    dropItem = marked;
    redrawMark();
}

bool ItemView::acceptsEditorEvent(const GUIEvent& event) const {
    if (event.eventClass != kMouseEvent || event.type != MouseEvent::kDown) return false;
    ItemIndex item;
    return getRowAt(item, static_cast<const MouseEvent&>(event).position);
}

// Handles the start of a press, for mouse and touch. A press beside the rows clears the selection
// unless a modifier key is held. On a row, pressRow and then the model's editCell may take the
// press, in which case selection and focus stay as they are.
void ItemView::press(const MouseEvent& event) {
    ObjectRef<IItemModel> keep = model;
    ItemIndex item;
    if (!getRowAt(item, event.position)) {
        if ((event.keys & kModifierMask) == 0 && !selection.empty()) {
            selection.clear();
            announceSelection();
        }
        return;
    }
    const std::int32_t row = rowOfItem(item);
    if (pressRow(row, event)) return;
    const std::int32_t column = std::max(0, getColumnAt(event.position.x));
    if (keep) {
        const Rect cell = getCellRect(row, column);
        CellEditInfo info;
        info.view = asViewUnknown();
        info.rect = &cell;
        info.event = &event;
        // Set only during editCell, so that an editor opened from there lies over the pressed row
        // and not over the row with the focus.
        pressedRow = row;
        const bool taken = keep->editCell(item, column, info);
        pressedRow = -1;
        if (taken) return;
        // The model may have changed the rows while editing.
        if (rowOfItem(item) < 0) return;
    }
    if (event.keys & kCommandKey) {
        // erase returns 0 when the item was not selected, and only then is it added: one press
        // toggles it. A disabled item can be taken out this way but not put in.
        if (!selection.erase(keyOf(item)) && (!keep || keep->isItemEnabled(item)))
            selection.insert(keyOf(item));
        focus = item;
        hasFocus = true;
        anchorRow = row;
        announceSelection();
        if (keep) keep->itemFocused(item);
    } else if ((event.keys & kShiftKey) && anchorRow >= 0) {
        // The anchor is left where it is, so further presses with Shift span from the same row:
        // with the anchor at 3, a press on 6 selects 3 to 6 and a following one on 1 selects 1 to
        // 3.
        const std::int32_t from = std::min(anchorRow, row);
        const std::int32_t to = std::max(anchorRow, row);
        selection.clear();
        for (std::int32_t r = from; r <= to && selection.size() < kMaxSelection; ++r) {
            const ItemIndex each = itemAtRow(r);
            if (!keep || keep->isItemEnabled(each)) selection.insert(keyOf(each));
        }
        focus = item;
        hasFocus = true;
        announceSelection();
        if (keep) keep->itemFocused(item);
    } else {
        moveFocus(row, true);
    }
    // The item is looked up again, because the messages sent above may have changed the rows.
    if (event.clickCount == 2 && keep && rowOfItem(item) >= 0) keep->openItem(item, 0);
}

IMouseHandler* ItemView::createMouseHandler(const MouseEvent&) { return new RowPressHandler(this); }

ITouchHandler* ItemView::createTouchHandler(const TouchEvent&) {
    ObjectRef<UserControl::MouseHandler> handler = makeRef<RowPressHandler>(this);
    return new MouseTracker(handler.get(), this);
}

bool ItemView::onMouseWheel(WheelEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.direction != WheelEvent::kUp && event.direction != WheelEvent::kDown) return false;
    // A delta of 0 or one that is not finite counts as one step. Large ones are cut to 100 steps
    // before the conversion to an integer, so one event moves at most 300 lines, and a delta of
    // 0.5 moves 1.5 cut to 1.
    const float steps = std::isfinite(event.delta) && event.delta != 0 ? std::fabs(event.delta) : 1.0f;
    const std::int32_t rows = static_cast<std::int32_t>(std::min(steps, 100.0f) * kWheelRows);
    const std::int64_t h = getRowPixels();
    // From the line at the top, to a whole line (an offset set from outside may lie within one).
    const std::int64_t line = scrollOffset / h + (event.direction == WheelEvent::kDown ? rows : -rows);
    const std::int64_t next = std::max<std::int64_t>(0, line) * h;
    setScrollOffset(static_cast<std::int32_t>(std::clamp<std::int64_t>(next, 0, INT32_MAX)));
    return true;
}

// Returns whether the key was used, so with no rows the navigation keys pass on to others. Rows
// beyond the ends may be passed to moveFocus, which limits them.
bool ItemView::onKeyDown(KeyEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t count = countRows();
    const std::int32_t current = hasFocus ? rowOfItem(focus) : -1;
    // Up and down move a line: a row, or the tiles of a line.
    const std::int32_t step = std::max(1, tilesPerLine());
    // A page is the number of whole lines that fit: a view 90 high with lines of 20 moves 4 rows,
    // or 12 items at 3 tiles a line. It is at least one line, so the key works in a very low view
    // too.
    const std::int32_t page = std::max(1, viewHeight() / getRowPixels()) * step;
    ObjectRef<IItemModel> keep = model;
    switch (event.keyCode) {
    case kKeyUp:
        // Without a focus, Up starts at the last row, while the other keys that move from the
        // current row start at the first.
        moveFocus(current < 0 ? count - 1 : std::max(0, current - step), true);
        return count > 0;
    case kKeyDown:
        // The last line may hold fewer tiles: a step below it stays where it is.
        moveFocus(current < 0 ? 0 : current + step < count ? current + step : current, true);
        return count > 0;
    case kKeyLeft:
    case kKeyRight:
        // In a layout of rows these keys are left unused, for a derived class or a parent to
        // handle.
        if (tilesPerLine() == 0) return false;
        moveFocus(current < 0 ? 0 : current + (event.keyCode == kKeyLeft ? -1 : 1), true);
        return count > 0;
    case kKeyHome:
        moveFocus(0, true);
        return count > 0;
    case kKeyEnd:
        moveFocus(count - 1, true);
        return count > 0;
    case kKeyPageUp:
        moveFocus(current < 0 ? 0 : current - page, true);
        return count > 0;
    case kKeyPageDown:
        moveFocus(current < 0 ? 0 : current + page, true);
        return count > 0;
    case kKeyReturn:
    case kKeyEnter:
        return hasFocus && keep && keep->openItem(focus, 0);
    case kKeyDelete:
    case kKeyBackspace:
        if (!hasFocus || !keep || !keep->canRemoveItem(focus)) return false;
        // The rows are reloaded only after a successful removal, but the key counts as used either
        // way once the model allowed it.
        if (keep->removeItem(focus)) reload();
        return true;
    default:
        return false;
    }
}

bool ItemView::isFocused() const {
    IView* own = getView();
    // Walks up from the focused view, so the view also counts as focused while an editor inside it
    // has the focus.
    for (IView* view = ZorvGetFocusView(); view && own; view = view->getParent())
        if (view == own) return true;
    return false;
}

bool ItemView::onFocus(GUIEvent& event) {
    if (event.type == FocusEvent::kGained) signalMessage("viewFocused");
    return true;
}

void ItemView::onAttached(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onAttached(object);
    // Read after the base class has handled the attachment and before "viewAttached" is sent, so
    // observers find the row height already set. A height in the style replaces one set earlier.
    if (const IVisualStyle* style = getVisualStyle()) readStyle(*style);
    if (getView() && getView()->isAttached()) signalMessage("viewAttached");
}

void ItemView::readStyle(const IVisualStyle& style) {
    // A skin sets taller rows for lists of pictures through its style.
    if (const float height = style.getMetric("rowheight", 0.0f); height > 0.0f && std::isfinite(height))
        setRowHeight(static_cast<std::int32_t>(std::lround(std::min(height, 4096.0f))));
}

void ItemView::onRemoved(IUnknown* object) {
    TZ_ASSERT_MAIN_THREAD();
    leaving = true; // the focus does not come back to a view that leaves its window
    closeEditor();
    leaving = false;
    signalMessage("viewRemoved");
    UserControl::onRemoved(object);
}

void ItemView::onSize(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    UserControl::onSize(event);
    // A taller view lowers the largest offset, and in a tile layout a new width changes the number
    // of lines, so the offset has to be checked again.
    clampScroll();
}

// The drop mark is drawn after the rows so that it lies on top of them. It is inset by 1, half the
// width of its pen. A marked item that no longer has a row gets no mark.
void ItemView::draw(const ViewEvent& event) {
    TZ_ASSERT_MAIN_THREAD();
    drawRows(event);
    if (!event.port || dropMode == IDropTargetLocator::kTargetNone) return;
    Rect mark(0, 0, viewWidth(), viewHeight());
    if (dropMode == IDropTargetLocator::kTargetItem && !getRowRect(mark, dropItem)) return;
    const IVisualStyle* visual = getVisualStyle();
    const Color color = visual ? visual->getColor("selectcolor", kSelectionColor) : kSelectionColor;
    event.port->drawRect(RectF(static_cast<float>(mark.left) + 1.0f, static_cast<float>(mark.top) + 1.0f,
                               static_cast<float>(mark.right) - 1.0f, static_cast<float>(mark.bottom) - 1.0f),
                         Pen(color, 2.0f));
}

void ItemView::drawRows(const ViewEvent& event) {
    IView* view = getView();
    if (!event.port || !view) return;
    IGraphicsPort& port = *event.port;
    const std::int32_t width = viewWidth();
    Rect area = event.rect;
    area.intersect(Rect(0, 0, width, viewHeight()));
    if (area.isEmpty()) return;
    ObjectRef<IItemModel> keep = model;

    // The cells' style comes from the view's visual style (property 5), with the readers' defaults.
    ObjectRef<IVisualStyle> visual = retainRef(getVisualStyle());
    CellStyle style;
    style.font = VisualStyle::getTextFont(visual.get());
    style.textColor = VisualStyle::getTextColor(visual.get()).color;
    style.backColor = VisualStyle::getBackBrush(visual.get()).color;
    style.iconColor = visual ? visual->getColor("iconcolor", kColorBlack) : kColorBlack;
    const Color selectionColor = visual ? visual->getColor("selectcolor", kSelectionColor) : kSelectionColor;
    const Color selectedText = visual ? visual->getColor("selecttextcolor", kColorWhite) : kColorWhite;
    // The background is filled before the model is checked, so a view without a model or rows is
    // still painted.
    port.fillRect(toRectF(area), Brush(style.backColor));
    if (!keep) return;
    if (countRows() == 0) return;
    const auto [first, last] = rowsIn(area);
    // A tile shows the first two columns.
    const std::int32_t columnCount = tilesPerLine() > 0 ? std::min(2, countColumns()) : countColumns();
    for (std::int64_t r = first; r <= last; ++r) {
        const auto row = static_cast<std::int32_t>(r);
        const Rect rowRect = getRowBounds(row);
        if (rowRect.left >= area.right || rowRect.right <= area.left) continue;
        const ItemIndex item = itemAtRow(row);
        CellDrawInfo info;
        info.view = asViewUnknown();
        info.port = &port;
        // Copied afresh for each row, so the colours of a selected row do not carry over to the
        // next one.
        info.style = style;
        if (isSelected(item)) {
            info.state |= CellDrawInfo::kSelected;
            port.fillRect(toRectF(rowRect), Brush(selectionColor));
            info.style.textColor = selectedText;
            info.style.backColor = selectionColor;
        }
        for (std::int32_t column = 0; column < columnCount; ++column) {
            info.rect = getCellRect(row, column);
            if (info.rect.isEmpty() || info.rect.left >= area.right || info.rect.right <= area.left) continue;
            Rect clip = info.rect;
            if (column == 0) clip.left -= indentOfRow(row); // the tree's expander lies left of the cell
            // State is saved and restored around each cell, so its clipping, and whatever the
            // model's drawing changes in the port, ends with the cell.
            port.saveState();
            port.clipRect(toRectF(clip));
            if (column == 0) drawExpander(item, info);
            if (column == 0 && drawsIconBesideCell()) {
                // The icon in a square of the row's height at the cell's start; the cell goes on after it.
                const std::int32_t side = info.rect.height();
                // A cell 18 high gets an icon of 16 by 16, one pixel inside, and its content
                // starts 20 further right. An item without an icon keeps the full cell. The
                // narrowed rectangle reaches drawCell and drawDefaultCell alike.
                if (drawRowIcon(item,
                                Rect::fromSize(info.rect.left + 1, info.rect.top + 1, side - 2, side - 2),
                                port))
                    info.rect.left = std::min(info.rect.right, info.rect.left + side + 2);
            }
            // A model that returns false leaves the cell to the default drawing of icon, title or
            // text.
            if (!keep->drawCell(item, column, info)) drawDefaultCell(item, column, info);
            port.restoreState();
        }
        // Drawn after the cells and outside their clipping, so the frame runs unbroken around the
        // row.
        if (hasFocus && keyOf(focus) == keyOf(item))
            port.drawRect(
                RectF(static_cast<float>(rowRect.left) + 0.5f, static_cast<float>(rowRect.top) + 0.5f,
                      static_cast<float>(rowRect.right) - 0.5f, static_cast<float>(rowRect.bottom) - 0.5f),
                Pen(kFocusColor));
    }
}

// The model's own icon comes first, then the theme's folder image for an item with sub-items, else
// null. The theme is taken from the view's property, and without one getDefaultFolderImage uses
// the current theme.
IImage* ItemView::getRowIcon(const ItemIndex& item) const {
    if (!model) return nullptr;
    if (IImage* icon = model->getItemIcon(item)) return icon;
    if (!model->hasSubItems(item)) return nullptr;
    IView* view = getView();
    Variant value;
    ObjectRef<ITheme> theme;
    if (view && view->getProperty(value, kViewTheme))
        theme = adoptRef(tz::queryInterface<ITheme>(value.asUnknown()));
    return getDefaultFolderImage(theme.get(), isItemOpen(item)); // the theme keeps its images
}

// The result says that the item has an icon, not that it was painted: with an empty square or
// image it is still true, and the caller leaves the space for it.
bool ItemView::drawRowIcon(const ItemIndex& item, const Rect& square, IGraphicsPort& port) const {
    IImage* icon = getRowIcon(item);
    if (!icon) return false;
    if (icon->getWidth() > 0 && icon->getHeight() > 0 && !square.isEmpty())
        port.drawImage(
            icon, RectF(0, 0, static_cast<float>(icon->getWidth()), static_cast<float>(icon->getHeight())),
            toRectF(square), 0);
    return true;
}

// Needs a port in info, which it uses without a check; drawRows calls it only after checking its
// own.
void ItemView::drawDefaultCell(const ItemIndex& item, std::int32_t column, const CellDrawInfo& info) {
    IGraphicsPort& port = *info.port;
    Rect text = info.rect;
    if (column == 0 && tilesPerLine() > 0) {
        // A tile of one column: the icon in a square above, the title centred below.
        const std::int32_t label =
            std::min(static_cast<std::int32_t>(std::lround(kTileLabelHeight * zoom)), info.rect.height() / 2);
        const Rect picture(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom - label);
        // The largest square that fits is centred: in a cell of 60 by 60 at zoom 1 the label takes
        // 16, the picture is 60 by 44, and the icon of 44 starts 8 from the left.
        const std::int32_t side = std::min(picture.width(), picture.height());
        drawRowIcon(item,
                    Rect::fromSize(picture.left + (picture.width() - side) / 2,
                                   picture.top + (picture.height() - side) / 2, side, side),
                    port);
        String title;
        if (model->getItemTitle(title, item))
            port.drawText(title.toUTF8(),
                          toRectF(Rect(info.rect.left, picture.bottom, info.rect.right, info.rect.bottom)),
                          info.style.font, Brush(info.style.textColor), kAlignCenter);
        return;
    }
    if (column == 0) {
        // A view that draws the icon beside the cell has already drawn it and narrowed the cell.
        const std::int32_t side = info.rect.height();
        if (!drawsIconBesideCell() &&
            drawRowIcon(item, Rect::fromSize(info.rect.left + 1, info.rect.top + 1, side - 2, side - 2),
                        port))
            text.left += side + 2;
        String title;
        if (model->getItemTitle(title, item))
            port.drawText(title.toUTF8(), toRectF(Rect(text.left + 2, text.top, text.right - 2, text.bottom)),
                          info.style.font, Brush(info.style.textColor), kAlignLeft | kAlignVCenter);
        return;
    }
    // Columns after the first show text only, and nothing when the model gives none.
    CellTextInfo cell;
    if (model->fillCellInfo(cell, item, column) && !cell.text.isEmpty())
        port.drawText(cell.text.toUTF8(), toRectF(Rect(text.left + 2, text.top, text.right - 2, text.bottom)),
                      info.style.font, Brush(info.style.textColor), kAlignLeft | kAlignVCenter);
}

// ---- ListView --------------------------------------------------------------------------------------------

std::int32_t ListView::countRows() const {
    TZ_ASSERT_MAIN_THREAD();
    // Asks the model on each call instead of keeping a count. A negative answer counts as no rows,
    // and kMaxRows limits a very large one.
    return model ? std::clamp(model->getItemCount(), 0, kMaxRows) : 0;
}

void ListView::setTileWidth(std::int32_t width) {
    // A width of 0 or less selects the width that follows the row height; others are limited, so 5
    // becomes 8 and 600 becomes 512.
    tileWidth = width <= 0 ? kTileWidthOfRow : std::clamp(width, kMinRowHeight, kMaxRowHeight);
    reload();
}

void ListView::setViewType(std::int64_t type) {
    TZ_ASSERT_MAIN_THREAD();
    // The layout is compared before and after the change, so a new type that does not switch
    // between rows and tiles causes no reload.
    const bool tiles = getTileWidth() > 0;
    viewType = type;
    if ((getTileWidth() > 0) != tiles) reload();
}

std::int32_t ListView::getTileWidth() const {
    // Only the lower 32 bits of the type choose the layout. The 0 returned for other types is what
    // makes the base class lay out rows.
    if (static_cast<std::int32_t>(viewType & 0xFFFFFFFF) != IListViewOptions::kTileView) return 0;
    // Without a width of its own a tile is as wide as a row is high, and so square.
    return tileWidth > 0 ? tileWidth : rowHeight;
}

void ListView::readStyle(const IVisualStyle& style) {
    // The base class sets the row height first, which a tile without its own width also uses as
    // its width.
    ItemView::readStyle(style);
    // A skin lays a list out as tiles ("viewtype" 1), "tilewidth" wide and "rowheight" high.
    if (const float width = style.getMetric("tilewidth", 0.0f); width > 0.0f && std::isfinite(width))
        setTileWidth(static_cast<std::int32_t>(std::lround(std::min(width, 4096.0f))));
    // The default of -1 marks a style without a type, which leaves the view's type alone. A NaN
    // fails both comparisons, so the conversion below gets a number it can represent.
    if (const float type = style.getMetric("viewtype", -1.0f);
        type >= 0.0f && type <= static_cast<float>(0x7FFFFFFF))
        setViewType(static_cast<std::int64_t>(type));
}

// In a list the item's index is the row itself, so only its kind and range are checked. The
// comparison is made in 64 bits before narrowing, so a large index cannot wrap to a valid row.
std::int32_t ListView::rowOfItem(const ItemIndex& item) const {
    if (item.kind != ItemIndex::kRow) return -1;
    const std::int64_t row = item.getRow();
    return row >= 0 && row < countRows() ? static_cast<std::int32_t>(row) : -1;
}

} // namespace tz
