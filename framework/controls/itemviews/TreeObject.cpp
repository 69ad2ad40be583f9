/*
 * Keeps a tree of items over the nodes of a model and serves it to views as an item source.
 * Sub-items are made lazily: the first expansion, insertion or sub-item query on an item asks the
 * node source, once, so the source has to be set before that. An item enters the tree's map and
 * count when it is made and leaves both when it is detached; through that map an ItemIndex coming
 * back from a view is checked before its pointer is used. Expansion is saved as paths of names, so
 * it can be applied to items made anew.
 */
#include "framework/controls/itemviews/TreeObject.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "framework/controls/itemviews/ItemView.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace tz {

DEFINE_CLASS(TreeObject, Object, "TreeObject");

namespace {

/** Collects the sub-nodes a node source hands out, up to a limit. */
class NodeList : public Implements<Object, IItemReceiver> {
public:
    explicit NodeList(std::size_t limit) : limit(limit) {}
    // False tells the source to stop: the limit is reached, or the item is not an object that
    // could become a node.
    bool addItem(const ItemIndex& item) override {
        if (nodes.size() >= limit || item.kind != ItemIndex::kObject || !item.getObject()) return false;
        nodes.push_back(item.getObject());
        return true;
    }
    std::vector<IUnknown*> nodes;
    std::size_t limit;
};

} // namespace

/** A saved expansion: the paths of names of the expanded items below the item it was saved from. Its
    class record tells it from any other object handed back. */
class TreeExpansionState : public Object {
    DECLARE_CLASS(TreeExpansionState, Object)
public:
    std::vector<std::string> paths;

    // One entry per path (UTF-8 names joined by "/"), in the order saved: "expanded", then "expanded1",
    // "expanded2"... An XML element keeps one value per attribute name, so each path needs a name of its own.
    bool save(const Storage& storage) const override {
        Attributes& list = storage.getAttributes();
        for (std::size_t i = 0; i < paths.size(); i++) {
            std::string name(kExpanded);
            if (i > 0) name += std::to_string(i);
            // The first entry that cannot be stored ends the save as failed; entries set before it
            // stay in the list.
            if (!list.setAttribute(name.c_str(), Variant(String::fromUTF8(paths[i].c_str())))) return false;
        }
        return true;
    }
    // Every entry named so, whatever its number: a store of one "expanded" entry reads as before.
    bool load(const Storage& storage) override {
        const Attributes& list = storage.getAttributes();
        paths.clear();
        for (std::int32_t i = 0; i < list.countAttributes(); i++) {
            String path;
            if (isPathName(list.nameAt(i)) && getStoredText(list.valueAt(i), path))
                paths.emplace_back(MutableCString(path, kEncodingUTF8).str());
        }
        return true;
    }

private:
    static constexpr std::string_view kExpanded = "expanded";

    // Takes "expanded" and "expanded12" but not "expandedAll": the rest after the prefix may be
    // empty or digits only.
    static bool isPathName(std::string_view name) {
        if (!name.starts_with(kExpanded)) return false;
        name.remove_prefix(kExpanded.size());
        return std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
    }
};

DEFINE_CLASS_ABSTRACT(TreeExpansionState, Object, "TreeExpansionState");

/** One node's place in a tree object. The parent holds its sub-items; the tree pointer is cleared when
    the tree goes or the item is removed. */
class TreeItem : public Implements<Object, ITreeItem> {
public:
    // An item made for a tree counts against kMaxItems at once, even before it is put among its
    // parent's sub-items.
    TreeItem(TreeObject* tree, TreeItem* parent, IUnknown* node) : tree(tree), parent(parent), node(node) {
        if (!tree) return;
        tree->itemCount++;
        tree->items[word()] = this;
    }
    /** The word views name this item with. */
    const IUnknown* word() const { return static_cast<const ITreeItem*>(this); }
    ~TreeItem() override { detach(); }

    /** Leaves the tree with every sub-item. */
    void detach() TZ_REQUIRES(theMainThread) {
        for (auto& sub : subItems)
            sub->detach();
        if (tree) {
            tree->itemCount--;
            tree->items.erase(word());
        }
        tree = nullptr;
    }
    bool belongsTo(const TreeObject* owner) const TZ_REQUIRES(theMainThread) { return tree == owner; }

    void build() TZ_REQUIRES(theMainThread) {
        if (built || !tree) return;
        // Set before the source is asked, so a call coming back here meanwhile does not build
        // twice. It also stays set when there is no source or no sub-node; only rebuildSubItems
        // asks again.
        built = true;
        ITreeNodeSource* source = tree->getNodeSource();
        if (!source) return;
        // With 999,990 items in the tree, room is 10 and the list refuses the eleventh sub-node.
        const std::int32_t room = TreeObject::kMaxItems - tree->itemCount;
        if (room <= 0) return;
        auto list = makeRef<NodeList>(static_cast<std::size_t>(room));
        if (!source->getSubNodes(node.get(), *list)) return;
        for (IUnknown* sub : list->nodes)
            subItems.push_back(makeRef<TreeItem>(tree, this, sub));
    }

    // Goes down through expanded items only, parents before children: with a and its sub-item b
    // expanded it gives "a", then "a/b". An expanded item below a collapsed one is left out, and
    // so is the item the call starts from.
    void collectExpanded(const std::string& prefix, std::vector<std::string>& paths)
        TZ_REQUIRES(theMainThread) {
        for (auto& sub : subItems) {
            if (!(sub->state & kExpanded)) continue;
            const std::string path = prefix.empty() ? sub->name() : prefix + "/" + sub->name();
            paths.push_back(path);
            sub->collectExpanded(path, paths);
        }
    }
    std::string name() const TZ_REQUIRES(theMainThread) {
        return tree && tree->getNodeSource() ? tree->getNodeSource()->getNodeName(node.get()) : std::string();
    }
    // Lists this item and then its sub-items, depth first, which is the order of rows on screen.
    // Nothing is built here, so items not made yet are missing in any mode; mode 5 also leaves out
    // what lies below collapsed items.
    void shownRows(std::vector<TreeItem*>& rows, std::int32_t mode) TZ_REQUIRES(theMainThread) {
        rows.push_back(this);
        if (rows.size() >= static_cast<std::size_t>(TreeObject::kMaxItems)) return;
        if (mode == 5 && !(state & kExpanded)) return;
        for (auto& sub : subItems)
            sub->shownRows(rows, mode);
    }

    // ITreeItem
    IUnknown* getNode() const override { return node.get(); }
    ITreeItem* getParentItem() const override {
        TZ_ASSERT_MAIN_THREAD();
        return parent;
    }
    std::int32_t countSubItems() const override {
        TZ_ASSERT_MAIN_THREAD();
        return static_cast<std::int32_t>(subItems.size());
    }
    ITreeItem* getSubItem(std::int32_t index) const override {
        TZ_ASSERT_MAIN_THREAD();
        return index >= 0 && index < countSubItems() ? subItems[static_cast<std::size_t>(index)].get()
                                                     : nullptr;
    }
    // The direct sub-items are compared before any deeper level, so a node that occurs twice is
    // found at the nearer place first. Only items already built are searched.
    ITreeItem* findItem(IUnknown* wanted, std::int32_t flags) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!wanted) return nullptr;
        for (auto& sub : subItems)
            if (isSameObject(sub->node.get(), wanted)) return sub.get();
        if (flags & kDeep)
            for (auto& sub : subItems)
                if (ITreeItem* found = sub->findItem(wanted, flags)) return found;
        return nullptr;
    }
    // Empty parts are skipped, so "a//b" reads as "a/b", and an empty path leads to this item
    // itself. Among sub-items of the same name the first one wins.
    ITreeItem* findByPath(const char* path, bool expand) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!path || !tree) return nullptr;
        TreeItem* at = this;
        std::string rest(path);
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string part = rest.substr(0, slash);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
            if (part.empty()) continue;
            // Expands the item whose sub-items are searched next, so the item finally returned is
            // not expanded by this; restoreExpansion does that itself.
            if (expand) at->setExpanded(true);
            TreeItem* next = nullptr;
            for (auto& sub : at->subItems)
                if (sub->name() == part) {
                    next = sub.get();
                    break;
                }
            if (!next) return nullptr;
            at = next;
        }
        return at;
    }
    IUnknown* saveExpansion() override {
        TZ_ASSERT_MAIN_THREAD();
        auto saved = makeRef<TreeExpansionState>();
        collectExpanded(std::string(), saved->paths);
        return saved.detach()->asUnknown();
    }
    // Only adds expansion: items already expanded stay so, and paths whose names are gone are
    // skipped. The order of the paths does not matter, as findByPath expands each item on the way.
    bool restoreExpansion(IUnknown* stateObject) override {
        TZ_ASSERT_MAIN_THREAD();
        auto* saved = unknown_cast<TreeExpansionState>(stateObject);
        if (!saved) return false;
        setExpanded(true);
        for (const std::string& path : saved->paths)
            if (ITreeItem* item = findByPath(path.c_str(), true)) item->setExpanded(true);
        return true;
    }
    ITreeItem* navigate(std::int32_t direction, std::int32_t mode) override {
        TZ_ASSERT_MAIN_THREAD();
        TreeItem* top = this;
        while (top->parent)
            top = top->parent;
        std::vector<TreeItem*> rows;
        top->shownRows(rows, mode);
        const auto found = std::find(rows.begin(), rows.end(), this);
        // In mode 5 an item below a collapsed one has no row to step from.
        if (found == rows.end()) return this;
        // Added in 64 bits so that a large direction cannot overflow, then held to the rows: from
        // row 3 of 5, a step of 4 gives 7 and ends at row 4.
        const std::int64_t at =
            std::clamp<std::int64_t>((found - rows.begin()) + static_cast<std::int64_t>(direction), 0,
                                     static_cast<std::int64_t>(rows.size()) - 1);
        return rows[static_cast<std::size_t>(at)];
    }
    ITreeItem* insertSubItem(IUnknown* subNode, std::int32_t index) override {
        TZ_ASSERT_MAIN_THREAD();
        if (!subNode || !tree || tree->itemCount >= TreeObject::kMaxItems) return nullptr;
        // The source's sub-items have to be there first: index counts them, and a later build
        // would append them behind the new item. With a and b built, index 1 gives a, new, b.
        build();
        auto item = makeRef<TreeItem>(tree, this, subNode);
        const std::size_t at =
            index < 0 || index > countSubItems() ? subItems.size() : static_cast<std::size_t>(index);
        subItems.insert(subItems.begin() + static_cast<std::ptrdiff_t>(at), item);
        return item.get();
    }
    bool remove() override {
        TZ_ASSERT_MAIN_THREAD();
        if (!parent) return false;
        // Kept aside because the parent pointer is cleared before the parent's list is changed.
        // The list may hold the last other reference to this item, so the erase comes at the end,
        // under keep.
        TreeItem* from = parent;
        ObjectRef<TreeItem> keep(this); // the caller's pointer stays valid during the call
        detach();
        parent = nullptr;
        from->subItems.erase(
            std::remove_if(from->subItems.begin(), from->subItems.end(),
                           [this](const ObjectRef<TreeItem>& sub) { return sub.get() == this; }),
            from->subItems.end());
        return true;
    }
    std::uint32_t getState() const override {
        TZ_ASSERT_MAIN_THREAD();
        return state;
    }
    // Collapsing keeps the sub-items and their own state, so expanding again shows the levels
    // below as they were.
    bool setExpanded(bool expanded) override {
        TZ_ASSERT_MAIN_THREAD();
        if (expanded) {
            build();
            state |= kExpanded;
        } else {
            state &= ~static_cast<std::uint32_t>(kExpanded);
        }
        return true;
    }
    void rebuildSubItems() override {
        TZ_ASSERT_MAIN_THREAD();
        // Detached explicitly, since clearing the list would not take an item out of the tree
        // while someone else holds a reference to it. This also frees their room under kMaxItems
        // before the new ones are made. The new sub-items start collapsed.
        for (auto& sub : subItems)
            sub->detach();
        subItems.clear();
        built = false;
        build();
    }

    // Not a reference: the tree owns the items through its root, and detach clears this pointer
    // before the tree is gone.
    TreeObject* tree TZ_GUARDED_BY(theMainThread);
    TreeItem* parent TZ_GUARDED_BY(theMainThread);
    ObjectRef<IUnknown> node;
    std::vector<ObjectRef<TreeItem>> subItems TZ_GUARDED_BY(theMainThread);
    std::uint32_t state TZ_GUARDED_BY(theMainThread) = 0;
    // Tells an item whose source gave nothing from one whose source was not asked yet.
    bool built TZ_GUARDED_BY(theMainThread) = false;
};

TreeObject::TreeObject() { TZ_ASSERT_MAIN_THREAD(); }

// Has to happen in the body: the map is declared after root and so is destroyed before it, and
// items still attached would then erase themselves from a map that is gone.
TreeObject::~TreeObject() {
    if (root) root->detach();
}

ITreeItem* TreeObject::setRootNode(IUnknown* node) {
    TZ_ASSERT_MAIN_THREAD();
    // The old items leave the map here even if someone still holds them, so a view's old ItemIndex
    // no longer finds them.
    if (root) root->detach();
    root = nullptr;
    if (node) root = makeRef<TreeItem>(this, nullptr, node);
    return root.get();
}

ITreeItem* TreeObject::getRootItem() const {
    TZ_ASSERT_MAIN_THREAD();
    return root.get();
}

TreeItem* TreeObject::itemOf(const ItemIndex& item) const {
    // Only items of this tree are taken: the word is looked up before it is used.
    if (item.kind != ItemIndex::kObject) return nullptr;
    const auto found = items.find(item.getObject());
    return found == items.end() ? nullptr : found->second;
}

bool TreeObject::getRootItem(ItemIndex& index) {
    TZ_ASSERT_MAIN_THREAD();
    if (!root) return false;
    index = ItemIndex::object(static_cast<ITreeItem*>(root.get()));
    return true;
}

// Asking is enough to build the item's sub-items, though it stays collapsed.
bool TreeObject::hasSubItems(const ItemIndex& index) {
    TZ_ASSERT_MAIN_THREAD();
    TreeItem* item = itemOf(index);
    if (!item) return false;
    item->build();
    return !item->subItems.empty();
}

bool TreeObject::canExpandItem(const ItemIndex& index) { return hasSubItems(index); }

bool TreeObject::getSubItems(IUnknown* receiver, const ItemIndex& index) {
    TZ_ASSERT_MAIN_THREAD();
    TreeItem* item = itemOf(index);
    auto items = adoptRef(tz::queryInterface<IItemReceiver>(receiver));
    if (!item || !items) return false;
    item->build();
    // A receiver that refuses an item ends the loop, but the result is still true: the receiver
    // has what it wanted.
    for (auto& sub : item->subItems)
        if (!items->addItem(ItemIndex::object(static_cast<ITreeItem*>(sub.get())))) break;
    return true;
}

// Null for an item that is not in this tree; TreeView::treeItemOf relies on that before it casts.
IUnknown* TreeObject::getItemNode(const ItemIndex& index) {
    TZ_ASSERT_MAIN_THREAD();
    TreeItem* item = itemOf(index);
    return item ? item->getNode() : nullptr;
}

bool TreeObject::getItemTitle(String& title, const ItemIndex& index) {
    TZ_ASSERT_MAIN_THREAD();
    TreeItem* item = itemOf(index);
    return item && source && source->getNodeTitle(title, item->getNode());
}

} // namespace tz
