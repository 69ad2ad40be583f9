/*
 * Keeps a tree of browser nodes in step with the tree and list views that show it: chooses the
 * shown root, inserts, removes and reloads nodes, moves the focus and looks nodes up by path. A
 * node can appear as a tree item and as a list row, so changes go to both sides as far as they
 * exist; the tree control, the views and the models are tested for null in many places for that
 * reason. The root chain runs from the topmost node down to the shown root, holds a reference to
 * each entry and matches the head of a path before the tree items match the rest. Reloads and root
 * changes carry focus across as slash-separated paths, because the node objects themselves may be
 * replaced. makeTreeRoot must have run before a path lookup can find anything.
 */
#include "library/browser/core/BrowserNodeTree.h"

#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserState.h"
#include "library/browser/core/BrowserTabs.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tz {

namespace {

/** The node behind a tree item, or null. */
BrowserNode* nodeOfItem(ITreeItem* item) {
    // A null item gives null, so callers can pass the result of a failed lookup straight in.
    return item ? unknown_cast<BrowserNode>(item->getNode()) : nullptr;
}

/** Whether the view's focus row shows, at least in part. */
bool focusRowShown(IItemView* view) {
    ItemIndex focus;
    Rect row;
    if (!view || !view->getFocusItem(focus) || !view->getRowRect(row, focus)) return false;
    ItemView* control = Browser::itemViewOf(view);
    IView* shown = control ? control->getView() : nullptr;
    if (!shown) return false;
    const Rect size = shown->getSize();
    // The row must overlap the view by at least one pixel both ways. In a view 100 high, a row
    // from 95 to 115 counts (95 < 100), one from 100 to 120 does not (100 < 100 fails).
    return std::max(row.left, 0) < std::min(row.right, size.width()) &&
           std::max(row.top, 0) < std::min(row.bottom, size.height());
}

} // namespace

BrowserListModel* BrowserNodeTree::listModel() const { return browser.getViews().getListModel(); }

// The nodes are shared, not copied, and the root keeps the host it already had. The chain owns its
// entries, so each one is retained before it is added.
BrowserNodeTree::BrowserNodeTree(Browser& browser, const BrowserNodeTree& other)
    : browser(browser), treeRoot(other.treeRoot), currentRoot(other.currentRoot) {
    TZ_ASSERT_MAIN_THREAD();
    rootChain.setOwnsItems(true);
    for (Object* node : other.rootChain) {
        node->retain();
        rootChain.add(node);
    }
}

// The root can outlive this object through a clone's reference, so it must not keep pointing here
// as its host.
BrowserNodeTree::~BrowserNodeTree() { forgetHost(); }

// Creates the root on the first call only; later calls return the same node and leave the current
// root alone.
RootNode* BrowserNodeTree::makeTreeRoot() {
    TZ_ASSERT_MAIN_THREAD();
    if (treeRoot) return treeRoot.get();
    treeRoot = makeRef<RootNode>(static_cast<IBrowserNodeHost*>(this),
                                 browser.getTitle().isEmpty() ? browser.getName() : browser.getTitle());
    currentRoot = treeRoot.get();
    if (browser.getViews().getTreeControl())
        browser.getViews().getTreeControl()->setRootNode(treeRoot->asUnknown());
    // The chain gets a reference of its own beside the one treeRoot holds.
    treeRoot->retain();
    rootChain.prepend(treeRoot.get());
    return treeRoot.get();
}

// Null without a tree control. Callers use that as the test for whether there are tree items to
// work on.
ITreeItem* BrowserNodeTree::rootItem() const {
    TZ_ASSERT_MAIN_THREAD();
    return browser.getViews().getTreeControl() ? browser.getViews().getTreeControl()->getRootItem() : nullptr;
}

void BrowserNodeTree::refreshAll(bool deferred) {
    TZ_ASSERT_MAIN_THREAD();
    if (deferred) {
        // Delay -1: the signal handler delivers it on the next turn of the queue.
        ZorvGetSignalHandler().postMessage(static_cast<IObserver*>(&browser),
                                           new Message(MutableCString("refreshAll")), -1);
        return;
    }
    BrowserNode* root = getCurrentRoot();
    if (!root) return;
    // Without a current tab state, a temporary one carries the views' state across the refresh.
    ObjectRef<BrowserState> temporary;
    BrowserState* state = browser.getTabs().getCurrent();
    if (!state) {
        temporary = makeRef<BrowserState>();
        state = temporary.get();
    }
    // Holds the state until the function ends, even if the tabs let go of it during the refresh.
    ObjectRef<BrowserState> keep(state);
    browser.getTabs().store(state, nullptr);
    // The former flag is kept and put back at the end, so a refresh running inside another restore
    // does not end that one early.
    const bool wasRestoring = browser.getTabs().markRestoring(true);
    refreshNode(root, false);
    browser.getTabs().restore(state);
    (void)browser.getTabs().markRestoring(wasRestoring);
}

void BrowserNodeTree::forgetHost() {
    TZ_ASSERT_MAIN_THREAD();
    // A clone shares its source's root: only the browser the root names lets it go.
    if (treeRoot && treeRoot->getNodeHost() == static_cast<IBrowserNodeHost*>(this)) treeRoot->forgetHost();
}

void BrowserNodeTree::clear() {
    TZ_ASSERT_MAIN_THREAD();
    // Must come first: forgetHost reaches the root through treeRoot, which the next line empties.
    forgetHost();
    treeRoot = nullptr;
    currentRoot = nullptr;
    rootChain.removeAll();
}

BrowserNode* BrowserNodeTree::getCurrentRoot() {
    TZ_ASSERT_MAIN_THREAD();
    // The choice is made on first need and then remembered, so a later change of the default root
    // does not move a root already chosen.
    if (!currentRoot) currentRoot = browser.defaultRoot ? browser.defaultRoot : browser.getTreeRoot();
    return currentRoot;
}

// The walk starts at the parent, so a node is not its own ancestor. Callers that mean "this node
// or below" test equality as well.
bool BrowserNodeTree::isAncestorOf(BrowserNode* ancestor, BrowserNode* node) const {
    for (BrowserNode* up = node ? node->getParent() : nullptr; up; up = up->getParent())
        if (up == ancestor) return true;
    return false;
}

bool BrowserNodeTree::setRoot(BrowserNode* node, bool keepExpansion, bool renameState) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) node = browser.getTreeRoot();
    // Nothing to change counts as success, and neither the views nor the tab title are touched.
    if (!node || node == currentRoot) return true;
    ObjectRef<IUnknown> expansion;
    MutableCString oldRootPath;
    // Only a move up the tree needs this: the old root then becomes an ordinary item below the new
    // one and should look as it did. Both values must be taken before the tree control gets its
    // new root.
    if (keepExpansion && isAncestorOf(node, currentRoot) && rootItem()) {
        expansion = adoptRef(rootItem()->saveExpansion());
        makeNodePath(oldRootPath, currentRoot);
    }
    MutableCString focusPath;
    makeNodePath(focusPath, getFocusNode());

    // The old chain stays alive until the end.
    ObjectList previous;
    previous.setOwnsItems(true);
    while (Object* entry = rootChain.at(0)) {
        rootChain.remove(entry);
        previous.add(entry);
    }
    // Climbing while prepending puts the topmost node first: for C under B under A the chain
    // becomes A, B, C, the order in which findNodeByPath matches path components.
    for (BrowserNode* up = node; up; up = up->getParent()) {
        up->retain();
        rootChain.prepend(up);
    }
    currentRoot = node;
    if (browser.getViews().getTreeControl())
        browser.getViews().getTreeControl()->setRootNode(node->asUnknown());
    auto message = makeRef<Message>("newRootItem");
    browser.getViews().getTreeModel()->signal(*message);
    if (IItemView* view = browser.getViews().getTreeView()) view->reload();

    // The lookup may open folders here, since the old root needs a tree item before its expansion
    // can be restored.
    if (expansion && !oldRootPath.isEmpty())
        if (BrowserNode* oldRoot = findNodeByPath(oldRootPath, true, false))
            if (ITreeItem* item = getTreeItem(oldRoot, false)) item->restoreExpansion(expansion.get());
    // This lookup opens nothing. A focus outside the new root is not found and is left alone: with
    // root A/B, the path A/C/x fails where the chain compares B with C.
    if (!focusPath.isEmpty())
        if (BrowserNode* focus = findNodeByPath(focusPath, false, false)) setFocusNode(focus, true);
    if (renameState) browser.getTabs().rename(node->getTitle());
    return true;
}

bool BrowserNodeTree::insertNode(FolderNode* parent, BrowserNode* child, std::int32_t index) {
    TZ_ASSERT_MAIN_THREAD();
    if (!child) return false;
    // The caller's reference is taken over before the checks, so it is dropped on each way out
    // from here, refusals included. A list that shows the child retains it for itself.
    ObjectRef<BrowserNode> consumed = adoptRef(child);
    // The caller must have added the child to the parent's children already; this function only
    // makes it show. A child without a parent is accepted, one with a different parent is not.
    if (!parent || child == parent || (child->getParent() && child->getParent() != parent) ||
        parent->getChildren().index(child) < 0 || isAncestorOf(child, parent)) {
        debugWarning("Browser: a node not among its parent's children, or its own ancestor, is not shown\n");
        return false;
    }
    if (listModel() && listModel()->getCurrentFolder() == parent) {
        ItemIndex listed;
        if (listModel()->findRow(listed, child)) {
            debugWarning("Browser: a node listed already is not inserted again\n");
            return false;
        }
    }
    bool shown = false;
    if (listModel() && parent == listModel()->getCurrentFolder()) {
        listModel()->insertItem(child, index);
        shown = true;
    }
    // Leaves get tree items only with kLeavesInTree. The trailing "|| shown" keeps a success from
    // the list when the tree makes no item.
    if ((child->isFolder() || (browser.browserFlags & Browser::kLeavesInTree)) && rootItem())
        shown = insertTreeItem(parent, child, index, rootItem()) != nullptr || shown;
    if (shown) child->setParent(parent);
    return shown;
}

// When the parent has no item yet, the function calls itself to make that one under the
// grandparent, climbing until an ancestor has an item. It gives up with null when there is no
// further parent.
ITreeItem* BrowserNodeTree::insertTreeItem(BrowserNode* parent, BrowserNode* child, std::int32_t index,
                                           ITreeItem* root) {
    if (!parent || !child || !root) return nullptr;
    ITreeItem* parentItem =
        nodeOfItem(root) == parent ? root : root->findItem(parent->asUnknown(), ITreeItem::kDeep);
    if (!parentItem) {
        BrowserNode* grandParent = parent->getParent();
        if (!grandParent) return nullptr;
        auto* folder = FolderNode::cast(grandParent);
        // The parent's place among its siblings, or -1 when the grandparent is no FolderNode or
        // does not list it.
        const std::int32_t at = folder ? folder->getChildren().index(parent) : -1;
        parentItem = insertTreeItem(grandParent, parent, at, root);
        if (!parentItem) return nullptr;
    }
    if (parentItem->getState() & ITreeItem::kExpanded) {
        // Looks for a direct sub-item first, so a child that already has one does not get a
        // second.
        if (!parentItem->findItem(child->asUnknown(), 0))
            parentItem->insertSubItem(child->asUnknown(), index);
        Variant value;
        value.setObjectShared(static_cast<IScriptable*>(child)); // the message holds its own reference
        auto message = makeRef<Message>("itemAdded", value);
        browser.getViews().getTreeModel()->signal(*message);
    } else {
        // Only a folder a tree view shows reloads: without one nothing would show what the reload finds.
        if (browser.getViews().getTreeView()) parent->refresh(false);
        // The items are made again from the nodes when the parent expands.
        parentItem->rebuildSubItems();
    }
    if (IItemView* view = browser.getViews().getTreeView()) view->reload();
    // Null when the parent's item holds no sub-item for the child, which insertNode counts as not
    // shown in the tree.
    return parentItem->findItem(child->asUnknown(), 0);
}

bool BrowserNodeTree::removeNode(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return false;
    // The views and the parent may drop their references below, yet the node is still needed for
    // the last steps.
    ObjectRef<BrowserNode> keep(node);
    bool done = false;
    if (ITreeItem* root = rootItem()) {
        if (ITreeItem* item = root->findItem(node->asUnknown(), ITreeItem::kDeep)) {
            item->remove();
            if (IItemView* view = browser.getViews().getTreeView()) view->reload();
            done = true;
        }
    }
    bool parentDone = false;
    if (listModel() && listModel()->getCurrentFolder()) {
        // True when the listed folder is the node itself or lies below it. The list is then
        // emptied, since its folder leaves the tree.
        bool onChain = false;
        for (BrowserNode* up = listModel()->getCurrentFolder(); up; up = up->getParent())
            if (up == node) onChain = true;
        if (onChain) {
            listModel()->showFolder(nullptr, nullptr);
            done = true;
        } else if (node->getParent() && node->getParent() != listModel()->getCurrentFolder()) {
            BrowserNode* parent = node->getParent();
            parent->removeNode(node);
            node->setParent(nullptr);
            parentDone = true;
        } else {
            if (IItemView* view = browser.getViews().getListView()) {
                ItemIndex row;
                // The row is looked up and deselected while the node is still listed; after
                // removeItem it has no row to find.
                if (listModel()->findRow(row, node)) view->selectRow(row, false);
            }
            if (listModel()->removeItem(node)) done = true;
        }
    }
    // Detaches the node from its parent unless the branch above did. Doing so does not set done,
    // which tells whether a view lost the node.
    if (!parentDone)
        if (BrowserNode* parent = node->getParent()) {
            parent->removeNode(node);
            node->setParent(nullptr);
        }
    // A root shown or kept in the chain that leaves the tree takes the tree root's place.
    if (rootChain.index(node) >= 0) setRoot(browser.getTreeRoot());
    // Reported last, when the node is out of the views and has no parent, but is still alive
    // through keep.
    if (done) browser.onNodeRemoved(node);
    return done;
}

void BrowserNodeTree::updateNodeItems(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return;
    if (IItemView* tree = browser.getViews().getTreeView())
        if (ITreeItem* root = rootItem())
            if (ITreeItem* item =
                    nodeOfItem(root) == node ? root : root->findItem(node->asUnknown(), ITreeItem::kDeep))
                tree->invalidateItem(ItemIndex::object(item));
    if (!listModel()) return;
    // As the current folder the node also supplies the list's parent images, which a row repaint
    // would not update.
    if (node == listModel()->getCurrentFolder()) listModel()->updateParentImages();
    if (IItemView* list = browser.getViews().getListView()) {
        ItemIndex row;
        if (listModel()->findRow(row, node)) list->invalidateItem(row);
    }
}

void BrowserNodeTree::refreshNode(BrowserNode* node, bool keepExpansion) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return;
    BrowserNode* parent = node->getParent();
    // For a node inside a flat folder the node itself reloads, but the folder's items are rebuilt.
    // Paths treat such nodes the same way: makeNodePath stops at the flat folder.
    BrowserNode* rebuilt = parent && parent->canCast(FlatFolderNode::typeInfo) ? parent : node;
    // What is found again afterwards is remembered before the reload: a node that makes its children
    // anew takes the old ones out of the tree (or frees them), and only their paths find their successors.
    MutableCString focusPath;
    makeNodePath(focusPath, getFocusNode());
    MutableCString listFocusPath;
    MutableCString listPath;
    bool listBelow = false;
    if (listModel()) {
        makeNodePath(listFocusPath, listModel()->getFocusNode(false));
        if (BrowserNode* listed = listModel()->getCurrentFolder()) {
            makeNodePath(listPath, listed);
            // The list shows something inside the rebuilt part, so its nodes may not survive and
            // it has to be emptied before the rebuild.
            listBelow = listed == rebuilt || isAncestorOf(rebuilt, listed);
        }
    }
    // Asked before the reload, because afterwards the focus row may be gone or elsewhere.
    const bool focusWasShown = focusRowShown(browser.getViews().getTreeView());
    const std::int32_t listScroll =
        browser.getViews().getListView() ? browser.getViews().getListView()->getScrollOffset() : 0;
    // When the node reports no refresh, the views stay exactly as they are.
    if (!node->refresh(keepExpansion) || !browser.getViews().getTreeModel()) return;
    node = rebuilt;

    ITreeItem* root = rootItem();
    ITreeItem* item = !root                      ? nullptr
                      : nodeOfItem(root) == node ? root
                                                 : root->findItem(node->asUnknown(), ITreeItem::kDeep);
    // The tree root above a shown root has no item: what shows of it is the root item.
    if (!item && node == treeRoot.get()) item = root;
    if (item) {
        ObjectRef<IUnknown> expansion;
        if (keepExpansion) expansion = adoptRef(item->saveExpansion());
        // The tree model is declared to use the list's own objects for the listed folder, so
        // emptying the list first keeps the rebuild from picking up the old ones.
        if (listBelow) listModel()->showFolder(nullptr, nullptr);
        IItemView* tree = browser.getViews().getTreeView();
        const std::int32_t treeScroll = tree ? tree->getScrollOffset() : 0;
        item->rebuildSubItems();
        if (expansion) item->restoreExpansion(expansion.get());
        if (tree) tree->reload();
        // While this is set, setFocusNode does not make the list follow the focus when there is no
        // tree view; the list gets its own folder back from listPath below. The former value is
        // restored for nested calls.
        const bool wasRefreshing = std::exchange(refreshing, true);
        // A selected folder keeps its selection: the focus comes back without selecting.
        if (!focusPath.isEmpty())
            if (BrowserNode* focus = findNodeByPath(focusPath, false, false))
                setFocusNode(focus, tree && !tree->isSelected(ItemIndex::object(item)));
        if (!listPath.isEmpty())
            if (BrowserNode* folder = findNodeByPath(listPath, false, false))
                listModel()->showFolder(folder, nullptr);
        // A list focus gone with the refresh is not replaced by another row.
        BrowserNode* listFocus =
            listFocusPath.isEmpty() ? nullptr : findNodeByPath(listFocusPath, false, false);
        // Outside list mode the list restores its own focus. In list mode a row is selected only
        // if the remembered path still leads to a node.
        if (!browser.isListMode())
            listModel()->restoreFocus();
        else if (listFocus)
            listModel()->selectAndFocus(listFocus);
        if (tree) {
            // Set after the reload and the focus change, as both can move the view. The focus is
            // scrolled into sight only if it was visible before, so a user who had scrolled away
            // from it stays there.
            tree->setScrollOffset(treeScroll);
            ItemIndex focus;
            if (focusWasShown && tree->getFocusItem(focus)) tree->makeItemVisible(focus);
        }
        // The listed folder's segments may now lead to other sub-folders, even on the same path.
        if (!listPath.isEmpty())
            browser.getViews().getPathBar().update(listModel()->getCurrentFolder(), true);
        refreshing = wasRefreshing;
    } else if (node == listModel()->getCurrentFolder()) {
        // The list may hold the last reference to the folder, and showing null lets it go, so the
        // folder is held across the two calls.
        ObjectRef<BrowserNode> folder(node);
        listModel()->showFolder(nullptr, nullptr);
        listModel()->showFolder(folder.get(), nullptr);
    }
    // Last, because the calls above may have refilled the list.
    if (IItemView* list = browser.getViews().getListView()) list->setScrollOffset(listScroll);
}

BrowserNode* BrowserNodeTree::getFocusNode() {
    TZ_ASSERT_MAIN_THREAD();
    BrowserModelBase* model = browser.isListMode()
                                  ? static_cast<BrowserModelBase*>(listModel())
                                  : static_cast<BrowserModelBase*>(browser.getViews().getTreeModel());
    IItemView* view =
        browser.isListMode() ? browser.getViews().getListView() : browser.getViews().getTreeView();
    ItemIndex focus;
    if (model && view && view->getFocusItem(focus))
        if (BrowserNode* node = model->resolveNode(focus)) return node;
    // With no focused item the listed folder stands in, so callers get null only when no folder is
    // listed either.
    return listModel() ? listModel()->getCurrentFolder() : nullptr;
}

bool BrowserNodeTree::setFocusNode(BrowserNode* node, bool select) {
    TZ_ASSERT_MAIN_THREAD();
    // A leaf the tree does not show is treated like null: the tree selection is cleared and the
    // result is false.
    if (node && !node->isFolder() && !(browser.browserFlags & Browser::kLeavesInTree)) node = nullptr;
    IItemView* tree = browser.getViews().getTreeView();
    if (!tree) {
        if (node) {
            // Without a tree view the list follows as the tree model would make it.
            if (browser.getViews().getTreeModel() && !refreshing) {
                // A folder is listed itself; for a leaf the folder that contains it is listed.
                if (node->isFolder())
                    listModel()->showFolder(node, nullptr);
                else if (BrowserNode* parent = node->getParent())
                    listModel()->showFolder(parent, nullptr);
            }
            browser.onFocusNodeChanged(node, false);
        }
        return node != nullptr;
    }
    if (node) {
        // Missing items are made by opening the folders on the way. The result below depends on
        // the node, not on whether an item was found.
        if (ITreeItem* item = getTreeItem(node, true)) {
            tree->reload();
            tree->selectItem(ItemIndex::object(item), select);
        }
    } else {
        tree->selectAll(false);
    }
    // Asks for the focus anew instead of using node, which may be null or may not have become the
    // focus.
    if (browser.getSearchLink().getSearch()) browser.getSearchLink().updateSearchProvider(getFocusNode());
    return node != nullptr;
}

bool BrowserNodeTree::selectNodeInList(BrowserNode* node) {
    if (!node || !listModel()) return false;
    BrowserNode* parent = node->getParent();
    // The parent is listed first so that the node can have a row. A node without a parent is
    // looked for in whatever is listed now.
    if (parent) listModel()->showFolder(parent, nullptr);
    ItemIndex row;
    if (!listModel()->findRow(row, node)) return false;
    listModel()->selectAndFocus(node);
    return true;
}

ITreeItem* BrowserNodeTree::getTreeItem(BrowserNode* node, bool create) {
    ITreeItem* root = rootItem();
    if (!node || !root) return nullptr;
    if (nodeOfItem(root) == node) return root;
    ITreeItem* item = root->findItem(node->asUnknown(), ITreeItem::kDeep);
    if (item || !create) return item;
    MutableCString path;
    makeNodePath(path, node);
    // Called only for its effect: opening the folders along the path creates their items. The
    // search is then repeated by node, because a path into a flat folder ends at that folder and
    // would not name the node.
    findNodeByPath(path, true, false);
    return root->findItem(node->asUnknown(), ITreeItem::kDeep);
}

void BrowserNodeTree::expandNode(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    ITreeView* tree = browser.getViews().treeViewFace();
    if (!tree) return;
    if (ITreeItem* item = getTreeItem(node, true)) tree->expandItem(ItemIndex::object(item), true, 1);
}

// Appends to path, parents first, so callers start with an empty string. C under B under A gives
// "A/B/C", and with stop at B gives "B/C". A node directly inside a flat folder adds nothing and
// shares the folder's path.
bool BrowserNodeTree::makeNodePath(MutableCString& path, BrowserNode* node, BrowserNode* stop) const {
    if (!node) return false;
    if (BrowserNode* parent = node->getParent(); parent && node != stop) {
        makeNodePath(path, parent, stop);
        if (parent->canCast(FlatFolderNode::typeInfo)) return true;
        path.append("/");
    }
    MutableCString name;
    node->getPathName(name);
    path.append(name);
    return true;
}

// The same walk with titles. The result is not meant for findNodeByPath, which compares path
// names.
bool BrowserNodeTree::makeNodeTitlePath(String& path, BrowserNode* node, BrowserNode* stop) const {
    if (!node) return false;
    if (BrowserNode* parent = node->getParent(); parent && node != stop) {
        makeNodeTitlePath(path, parent, stop);
        if (parent->canCast(FlatFolderNode::typeInfo)) return true;
        path.append(String("/"));
    }
    path.append(node->getTitle());
    return true;
}

BrowserNode* BrowserNodeTree::findNodeByPath(const char* path, bool expand, bool matchListItems) {
    TZ_ASSERT_MAIN_THREAD();
    if (!path || !*path || !treeRoot) return nullptr;
    // Paths come from settings and callers: a leading "/" or an empty component names nothing.
    std::string rest(path);
    if (rest.front() == '/' || rest.find("//") != std::string::npos) return nullptr;
    BrowserNode* found = nullptr;
    // The chain uses up the head of the path. With chain A, B the path "A/B/C/d" leaves "C/d" for
    // the tree items. A path that ends within the chain returns that node at once, also with a
    // trailing slash: "A/" gives A.
    for (Object* entry : rootChain) {
        auto* node = static_cast<BrowserNode*>(entry);
        const std::size_t slash = rest.find('/');
        const std::string part = rest.substr(0, slash);
        MutableCString name;
        if (!node->getPathName(name) || part != name.str()) return nullptr;
        if (slash == std::string::npos || slash + 1 == rest.size()) return node;
        rest = rest.substr(slash + 1);
        found = node;
    }
    if (!found) return nullptr;
    ITreeItem* root = rootItem();
    if (!root) return nullptr;
    // The root item stands for the last node of the chain, so the remaining path is relative to
    // it.
    BrowserNode* node = nodeOfItem(root->findByPath(rest.c_str(), expand));
    if (node || !browser.isListMode() || !matchListItems) return node;
    // The tree holds no leaves (unless asked to) and nothing below a collapsed folder, and a lookup that
    // opens folders finds no leaf either: below the listed folder the list's items are asked, and the
    // folder stands for a name none of them bears.
    BrowserNode* folder = listModel() ? listModel()->getCurrentFolder() : nullptr;
    if (!folder) return nullptr;
    MutableCString own;
    makeNodePath(own, folder);
    const std::string full(path);
    const std::string prefix = std::string(own.str()) + "/";
    // With "A/B" listed the prefix is "A/B/": "A/B/x" goes on with the name "x", while "A/Bc/x"
    // and "A/B/" itself are turned down. The slash in the prefix keeps a sibling with a longer
    // name from matching.
    if (full.size() <= prefix.size() || full.compare(0, prefix.size(), prefix) != 0) return nullptr;
    const std::string name = full.substr(prefix.size());
    for (Object* listed : listModel()->getItems())
        if (nodeNameMatches(name.c_str(), listed)) return static_cast<BrowserNode*>(listed);
    return folder;
}

BrowserNode* BrowserNodeTree::findNodeRelative(const char* path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!path) return nullptr;
    // The path is relative to the default root's parent and so starts with the default root's own
    // name: for a default root at A/B, "B/C" is looked up as "A/B/C".
    if (browser.defaultRoot && browser.defaultRoot->getParent()) {
        MutableCString full;
        makeNodePath(full, browser.defaultRoot->getParent());
        full.append("/");
        full.append(path);
        return findNodeByPath(full, true, false);
    }
    return findNodeByPath(path, true, false);
}

// The first step uses direction as given and the following ones move by one: with 3 the walk jumps
// three, then goes on singly until the filter accepts a node.
BrowserNode* BrowserNodeTree::findNextNode(BrowserNode* node, std::int32_t direction,
                                           const std::function<bool(BrowserNode&)>& filter) {
    ITreeItem* item = getTreeItem(node, true);
    if (!item) return nullptr;
    std::int32_t step = direction;
    for (std::int32_t guard = 0; guard < 1'000'000; guard++) {
        ITreeItem* next = item->navigate(step, 5);
        BrowserNode* found = nodeOfItem(next);
        if (!found) return nullptr;
        // An item that leads back to itself is the end of the walk; its node is returned without
        // asking the filter.
        if (next == item) return found;
        if (!filter || filter(*found)) return found;
        item = next;
        step = step < 0 ? -1 : step > 0 ? 1 : 0;
    }
    return nullptr;
}

// The model the view shows decides who resolves the item, as an item reference means something
// only to its own model. Views on any other model give null.
BrowserNode* BrowserNodeTree::nodeFromViewItem(IUnknown* view, const ItemIndex& item) {
    ItemView* control = Browser::itemViewOf(view);
    if (!control) return nullptr;
    IItemModel* model = control->getModel();
    if (browser.getViews().getTreeModel() &&
        model == static_cast<IItemModel*>(browser.getViews().getTreeModel()))
        return browser.getViews().getTreeModel()->resolveNode(item);
    if (listModel() && model == static_cast<IItemModel*>(listModel())) return listModel()->resolveNode(item);
    return nullptr;
}

// An exact, case-sensitive comparison with the path name, not the title. The type check must
// precede the static_cast, since lists can hold other objects.
bool nodeNameMatches(const char* name, Object* object) {
    if (!name || !object || !object->canCast(BrowserNode::typeInfo)) return false;
    MutableCString own;
    static_cast<BrowserNode*>(object)->getPathName(own);
    return std::strcmp(own.str(), name) == 0;
}

void BrowserNodeTree::getSelectedNodes(Container& list, BrowserNode* node) {
    list.setOwnsItems(true);
    if (IItemView* tree = browser.getViews().getTreeView()) {
        ObjectRef<IItemSelection> selection = adoptRef(tree->getSelection());
        if (selection && browser.getViews().getTreeModel())
            browser.getViews().getTreeModel()->collectNodes(list, selection.get(), nullptr);
    }
    // A node outside the selection replaces it, and the result is that node alone. A node within
    // the selection leaves the whole selection in place.
    if (node && list.index(node) < 0) {
        list.removeAll();
        node->retain();
        list.add(node);
    }
}

bool BrowserNodeTree::openNode(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return false;
    // The node's own way of opening comes first; only when it declines does the browser navigate
    // to it.
    if (node->open(0)) return true;
    if (listModel() && node == listModel()->getCurrentFolder()) return false;
    const bool focused = setFocusNode(node, true);
    // Compared again because setFocusNode may have listed the node already.
    if (browser.isListMode() && listModel() && node != listModel()->getCurrentFolder())
        listModel()->showFolder(node, nullptr);
    return focused;
}

bool BrowserNodeTree::passesNodeFilter(BrowserNode& node) const {
    return !browser.nodeFilter || browser.nodeFilter(node);
}

void BrowserNodeTree::collectShownNodes(Container& list, const BrowserNode& folder,
                                        std::int32_t flags) const {
    // Without a filter the folder fills the caller's list directly, sparing the temporary one.
    if (!browser.nodeFilter) {
        folder.getSubNodes(list, flags);
        return;
    }
    ObjectArray all;
    all.setOwnsItems(true);
    folder.getSubNodes(all, flags);
    // Objects that are no browser nodes skip the filter and are passed on.
    for (Object* item : all.getItems())
        if (auto* node = item->canCast(BrowserNode::typeInfo) ? static_cast<BrowserNode*>(item) : nullptr;
            !node || browser.nodeFilter(*node)) {
            list.setOwnsItems(true);
            // The temporary list releases its items at the end, so each one handed on needs a
            // reference of its own, given back at once if the caller's list does not take it.
            item->retain();
            if (!list.add(item)) item->release();
        }
}

} // namespace tz
