// The tree view: an item view whose rows are the expanded items of a tree object.
#include "framework/controls/itemviews/ItemView.h"

#include "framework/controls/itemviews/TreeObject.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <vector>

namespace tz {

namespace {

constexpr Color kExpanderColor{90, 90, 96};

/** Collects sub-items up to a limit. */
class SubItems : public Implements<Object, IItemReceiver> {
public:
    explicit SubItems(std::size_t limit) : limit(limit) {}
    // Refusing an item makes the tree object stop handing out more, and the list gathered so far
    // is used as it is.
    bool addItem(const ItemIndex& item) override {
        if (items.size() >= limit) return false;
        items.push_back(item);
        return true;
    }
    std::vector<ItemIndex> items;
    std::size_t limit;
};

} // namespace

bool TreeView::getRootItem(ItemIndex& root) const {
    TZ_ASSERT_MAIN_THREAD();
    return structure() && structure()->getRootItem(root);
}

// The object has to offer both ITreeObject and IItemModel; with either missing, the view is left
// without a tree object. The delegate is taken in any case.
void TreeView::setTreeObject(IUnknown* tree, IUnknown* newDelegate) {
    TZ_ASSERT_MAIN_THREAD();
    delegate.assign(newDelegate);
    auto face = adoptRef(tree ? tz::queryInterface<ITreeObject>(tree) : nullptr);
    auto source = adoptRef(face ? tz::queryInterface<IItemModel>(tree) : nullptr);
    treeObject.assign(source ? tree : nullptr);
    treeSource = source;
    reload();
}

ITreeItem* TreeView::treeItemOf(const ItemIndex& item) const {
    // The item is only trusted once its own tree knows it.
    if (!treeSource || item.kind != ItemIndex::kObject || !treeSource->getItemNode(item)) return nullptr;
    // Matches the ITreeItem pointer the tree object puts into its ItemIndex; a cast to another
    // base would not fit.
    return static_cast<ITreeItem*>(item.getObject());
}

ItemIndex TreeView::itemAtRow(std::int32_t row) const {
    return row >= 0 && row < countRows() ? rows[static_cast<std::size_t>(row)].item : ItemIndex{};
}

std::int32_t TreeView::rowOfItem(const ItemIndex& item) const {
    const auto found = rowOf.find(keyOf(item));
    return found == rowOf.end() ? -1 : found->second;
}

// The left edge of the row's content, with one step kept free for the expander: depth 0 gives one
// kIndent, depth 2 gives three. Depths past 64 are drawn like 64.
std::int32_t TreeView::indentOfRow(std::int32_t row) const {
    if (row < 0 || row >= countRows()) return 0;
    return std::min(rows[static_cast<std::size_t>(row)].depth, 64) * kIndent + kIndent;
}

// Gives -1 for an item that has no row now, such as one below a collapsed item.
std::int32_t TreeView::getItemDepth(const ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t row = rowOfItem(item);
    return row < 0 ? -1 : rows[static_cast<std::size_t>(row)].depth;
}

bool TreeView::isItemExpanded(const ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    // A tree object's item keeps its own expansion, so a restored expansion shows as it is.
    if (ITreeItem* treeItem = treeItemOf(item)) return (treeItem->getState() & ITreeItem::kExpanded) != 0;
    return expanded.count(keyOf(item)) > 0;
}

void TreeView::addRows(const ItemIndex& item, std::int32_t depth) {
    if (rows.size() >= kMaxTreeRows) return;
    // An item met again (a model that loops) is shown once.
    if (!rowOf.emplace(keyOf(item), static_cast<std::int32_t>(rows.size())).second) return;
    rows.push_back({item, depth});
    // A row at depth 256 is still shown, but nothing below it; this bounds the recursion.
    if (!isItemExpanded(item) || depth >= 256) return;
    auto sub = makeRef<SubItems>(kMaxTreeRows - rows.size());
    if (!structure()->getSubItems(static_cast<IItemReceiver*>(sub.get()), item)) return;
    for (const ItemIndex& child : sub->items)
        addRows(child, depth + 1);
}

void TreeView::rebuildRows() {
    rows.clear();
    rowOf.clear();
    ItemIndex root;
    if (!model || !structure()->getRootItem(root)) return;
    if (rootShown) return addRows(root, 0);
    // A hidden root has no row and so no expander to open it with. It is expanded here, and its
    // sub-items become the rows of depth 0; with the root shown they are at depth 1.
    setExpanded(root, true);
    auto sub = makeRef<SubItems>(kMaxTreeRows);
    if (!structure()->getSubItems(static_cast<IItemReceiver*>(sub.get()), root)) return;
    for (const ItemIndex& child : sub->items)
        addRows(child, 0);
}

void TreeView::setRootShown(bool shown) {
    TZ_ASSERT_MAIN_THREAD();
    if (shown == rootShown) return;
    rootShown = shown;
    reload();
}

// A tree object's item keeps the state itself and isItemExpanded reads it there; for other models
// the set of keys is what counts.
void TreeView::setExpanded(const ItemIndex& item, bool expand) {
    if (ITreeItem* treeItem = treeItemOf(item)) treeItem->setExpanded(expand);
    if (expand)
        expanded.insert(keyOf(item));
    else
        expanded.erase(keyOf(item));
}

// Expanding an item that has nothing below it is refused, while collapsing is accepted for any
// item. Mode 6 carries the new state to all levels below before the single reload.
bool TreeView::expandItem(const ItemIndex& item, bool expand, std::int32_t mode) {
    TZ_ASSERT_MAIN_THREAD();
    if (!model) return false;
    IItemModel* source = structure();
    if (expand && !source->canExpandItem(item) && !source->hasSubItems(item)) return false;
    setExpanded(item, expand);
    if (mode == 6) expandBelow(item);
    reload();
    return true;
}

// Gives the items below the state of top, so it collapses as well as expands. Each child takes its
// parent's state, but is expanded only if it has sub-items: below an expanded top, a folder is
// expanded and a leaf is not. Sub-items are asked for even below collapsed items, so a collapse
// reaches every level.
void TreeView::expandBelow(const ItemIndex& top) {
    // Each item is visited once, so a model whose items lead back to their ancestors ends.
    std::set<Key> visited{keyOf(top)};
    std::vector<ItemIndex> pending{top};
    while (!pending.empty() && visited.size() < kMaxTreeRows) {
        const ItemIndex item = pending.back();
        pending.pop_back();
        // The loop's condition keeps this limit above zero, and the visited items cannot grow past
        // kMaxTreeRows.
        auto sub = makeRef<SubItems>(kMaxTreeRows - visited.size());
        if (!structure()->getSubItems(static_cast<IItemReceiver*>(sub.get()), item)) continue;
        const bool expand = isItemExpanded(item);
        for (const ItemIndex& child : sub->items) {
            if (!visited.insert(keyOf(child)).second) continue;
            setExpanded(child,
                        expand && (structure()->canExpandItem(child) || structure()->hasSubItems(child)));
            pending.push_back(child);
        }
    }
}

bool TreeView::pressRow(std::int32_t row, const MouseEvent& event) {
    const std::int32_t indent = indentOfRow(row);
    // Only the one step just left of the content belongs to the expander: at depth 1, x from
    // kIndent up to but not including twice kIndent. Other presses are left to the caller.
    if (event.position.x >= indent || event.position.x < indent - kIndent) return false;
    const ItemIndex item = itemAtRow(row);
    if (!model || !structure()->hasSubItems(item)) return false;
    expandItem(item, !isItemExpanded(item), 0);
    return true;
}

bool TreeView::drawsIconBesideCell() const { return tilesPerLine() == 0 && !hasIconColumn(false); }

void TreeView::drawExpander(const ItemIndex& item, const CellDrawInfo& info) {
    // Asked of the model, as for the folder image: a tree object's own answer may first fill the item.
    if (!model || !model->hasSubItems(item)) return;
    // A triangle pointing right (collapsed) or down (expanded) left of the first cell.
    const float x = static_cast<float>(info.rect.left - kIndent + 4);
    const float y = static_cast<float>(info.rect.top + info.rect.height() / 2);
    // Both marks are filled rectangles centred on the same point, x + 4 and y: 8 wide and 4 high
    // when expanded, 4 wide and 8 high when collapsed.
    const RectF mark =
        isItemExpanded(item) ? RectF(x, y - 2, x + 8, y + 2) : RectF(x + 2, y - 4, x + 6, y + 4);
    info.port->fillRect(mark, Brush(kExpanderColor));
}

} // namespace tz
