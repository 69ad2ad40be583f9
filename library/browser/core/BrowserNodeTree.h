// BrowserNodeTree: a browser's node tree: the tree root, the shown root with the chain of nodes above it,
// node paths and how they find their nodes again, and how nodes are inserted, removed, refreshed, focused
// and selected in the tree view and the list view.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

class Browser;
class BrowserListModel;
class Container;
class IUnknown;
class ITreeItem;
class MutableCString;
class String;
struct ItemIndex;

/** A part of its browser, which it reaches through the browser's public face; the browser hands its node
    tree operations to it, and the tree root reaches the browser through it. Main thread only. */
class BrowserNodeTree final : public IBrowserNodeHost {
public:
    explicit BrowserNodeTree(Browser& browser) : browser(browser) { rootChain.setOwnsItems(true); }
    /** For a clone of the browser: shares other's roots, each with a reference of its own. */
    BrowserNodeTree(Browser& browser, const BrowserNodeTree& other);
    BrowserNodeTree(const BrowserNodeTree&) = delete;
    BrowserNodeTree& operator=(const BrowserNodeTree&) = delete;
    /** The tree root forgets the browser when it names it as its host; the roots go. */
    ~BrowserNodeTree();

    /** Makes the tree root (once) and shows it; the browser's getTreeRoot. */
    RootNode* makeTreeRoot();
    /** The root made, or null. */
    RootNode* getTreeRoot() const TZ_REQUIRES(theMainThread) { return treeRoot.get(); }
    /** The root shown, or null before one is shown. */
    BrowserNode* getShownRoot() const TZ_REQUIRES(theMainThread) { return currentRoot; }
    /** The root shown and the nodes above it, topmost first. */
    const ObjectList& getRootChain() const TZ_REQUIRES(theMainThread) { return rootChain; }
    bool isRefreshing() const TZ_REQUIRES(theMainThread) { return refreshing; }
    /** The tree object's root item, or null. */
    ITreeItem* rootItem() const;
    /** The tree root forgets the browser when it names it as its host. */
    void forgetHost();
    /** Lets the roots go. */
    void clear();

    BrowserNode* getCurrentRoot();
    bool setRoot(BrowserNode* node, bool keepExpansion = false, bool renameState = false);
    /** Shows a child the caller has added to parent's children; consumes one reference to child. */
    bool insertNode(FolderNode* parent, BrowserNode* child, std::int32_t index = -1);
    ITreeItem* insertTreeItem(BrowserNode* parent, BrowserNode* child, std::int32_t index,
                              ITreeItem* rootItem);
    bool removeNode(BrowserNode* node);
    // IBrowserNodeHost
    Browser* getHostBrowser() override { return &browser; }
    void updateNodeItems(BrowserNode* node) override;
    void refreshNode(BrowserNode* node, bool keepExpansion);
    BrowserNode* getFocusNode();
    bool setFocusNode(BrowserNode* node, bool select);
    bool selectNodeInList(BrowserNode* node);
    ITreeItem* getTreeItem(BrowserNode* node, bool create);
    void expandNode(BrowserNode* node);
    bool makeNodePath(MutableCString& path, BrowserNode* node, BrowserNode* stop = nullptr) const;
    bool makeNodeTitlePath(String& path, BrowserNode* node, BrowserNode* stop = nullptr) const;
    BrowserNode* findNodeByPath(const char* path, bool expand, bool matchListItems);
    BrowserNode* findNodeRelative(const char* path);
    BrowserNode* findNextNode(BrowserNode* node, std::int32_t direction,
                              const std::function<bool(BrowserNode&)>& filter = {});
    BrowserNode* nodeFromViewItem(IUnknown* view, const ItemIndex& item);
    void getSelectedNodes(Container& list, BrowserNode* node);
    bool isAncestorOf(BrowserNode* ancestor, BrowserNode* node) const;
    /** The node's own open first; else focuses it and, in list mode, lists its content. */
    bool openNode(BrowserNode* node);
    /** Whether node passes the browser's nodeFilter (empty: every node). */
    bool passesNodeFilter(BrowserNode& node) const;
    /** The sub-nodes of folder for the views (flags as getSubNodes), without those nodeFilter rejects. */
    void collectShownNodes(Container& list, const BrowserNode& folder, std::int32_t flags) const;
    /** Refreshes the whole tree now, the current tab kept, or posts "refreshAll" to the browser (delay -1:
        the next turn). */
    void refreshAll(bool deferred);

private:
    /** The views' list model (null before the views make it). */
    BrowserListModel* listModel() const;

    Browser& browser;
    ObjectRef<RootNode> treeRoot TZ_GUARDED_BY(theMainThread);
    BrowserNode* currentRoot TZ_GUARDED_BY(theMainThread) = nullptr; // kept alive by rootChain
    ObjectList rootChain TZ_GUARDED_BY(theMainThread);
    bool refreshing TZ_GUARDED_BY(theMainThread) = false;
};

/** Whether object is a browser node whose path name is name. */
bool nodeNameMatches(const char* name, Object* object);

} // namespace tz
