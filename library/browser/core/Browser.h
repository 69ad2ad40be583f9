// Browser: the component that shows a tree of browser nodes in a tree view and one folder's content in a
// list view and keeps the focus and the shown root in step with both. It is a facade: the node tree, the
// tabs, the commands, the views with their models and path bar, and the link to the search child are parts
// of their own (BrowserNodeTree, BrowserTabs, BrowserCommands, BrowserViews, BrowserSearchLink); it keeps
// the operations its callers and subclasses use and hands each to its part.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "framework/application/components/Component.h"
#include "framework/controls/itemviews/ItemViewFaces.h"
#include "library/browser/core/BrowserCommands.h"
#include "library/browser/core/BrowserNodeTree.h"
#include "library/browser/core/BrowserSearch.h"
#include "library/browser/core/BrowserSearchLink.h"
#include "library/browser/core/BrowserTabs.h"
#include "library/browser/core/BrowserViews.h"
#include "library/browser/files/SearchFaces.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

class Attributes;
class BreadcrumbsComponent;
class BrowserExtender;
class BrowserListModel;
class BrowserModelBase;
class BrowserSettingsHook;
class BrowserState;
class BrowserTreeModel;
class IColumnList;
class IItemView;
class ITreeItem;
class ITreeObject;
class ITreeView;
class IView;
class ItemView;

/** Main thread only. Views and models hold the browser and the nodes without counting: a node taken out
    of the tree leaves the models and the tree items first. */
class Browser : public Implements<Component, IViewHost> {
    DECLARE_CLASS(Browser, Component)
public:
    /** browserFlags. */
    enum Flags : std::uint32_t {
        kLeavesInTree = 0x1,
        kSideBySide = 0x2,
        kSaveStates = 0x4,
        kRootChanges = 0x8,
        kTabCommands = 0x10,
        kNoColumnOptions = 0x40,
        kHasListMode = 0x80,
        kNoResultCategories = 0x100,
    };
    /** Parameter tags. */
    enum Tags : std::int32_t {
        kBrowserStates = 100,
        kItemZoom,
        kShowThumbnails,
        kListViewType,
        kListMode,
        kListParentIcon,
        kListParentOverlay,
        kActivityIndicator,
        kFocusNode,
        kFocusNodeExpandable,
        kFocusNodeParent,
    };
    static constexpr std::uint64_t kDefaultViewStyle = 0x08000003ull << 32;
    static constexpr std::uint64_t kDefaultTreeViewOptions = 0x00200000ull << 32;
    static constexpr std::uint64_t kDefaultListViewOptions = 0x06200002ull << 32;
    static constexpr std::uint32_t kThumbnailOption = 0x2000;   // in the high word
    static constexpr std::uint32_t kExpandRootOption = 0x80000; // in the high word
    /** High-word bits the browser adds: always to the tree view's options, and to the tree's and the
        list's when there are columns to show (kNoColumnOptions clear); the item views read them. */
    static constexpr std::uint32_t kTreeViewOptions = 0x1002;
    static constexpr std::uint32_t kTreeColumnOptions = 0x1003;
    static constexpr std::uint32_t kListColumnOptions = 0x1001;

    explicit Browser(const String& name = String(), const String& title = String());
    /** A clone makes its own models, extender and tree object, retains the roots it shares (the chain and
        the tree root) and keeps no view, path bar or search. */
    Browser(const Browser& other);

    Object* clone() const override { return new Browser(*this); }

    // Object: the tabs and options, as in the settings (save records the current tab first).
    bool save(const Storage& storage) const override;
    bool load(const Storage& storage) override;

    // Component
    /** Registers the settings hook with the user settings, which loads the tabs at once. */
    tresult initialize(IUnknown* context) override;
    tresult terminate() override;
    /** "hasSearch", "hasListMode", else Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "tabsDropTarget": the child "TabsDropTarget", else Component's answer. */
    IUnknown* getObject(const char* name, const UID& iid) override;
    using Component::getObject;
    /** True only for "browserStates"; applies zoom, thumbnails, list type and mode. */
    bool paramChanged(IParameter* parameter) override;
    /** "Browser" always; any other category when the browser has a child. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Browser", "BrowserView", "TreeView", "ListView". */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;
    /** "selectionChanged", "expandAll", "refreshAll", "itemDragDone", "restoreState",
        "GUI.TabView.Reorder", "GUI.TabView.GetDataTarget". */
    void notify(ISubject* subject, IMessage& message) override;
    /** The command table behind the focus guard, then the views, then the children. */
    bool interpretCommand(const CommandRequest& command) override { return commands.interpret(command); }
    /** The tab menu's tab selected first; the root, tab and refresh entries by the flags; 0. */
    tresult extendContextMenu(IContextMenu* menu) override { return commands.extendContextMenu(menu); }

    // IViewHost
    std::int32_t fillHostView(IUnknown* host) override;

    // The browser's own operations, in this order.
    virtual RootNode* getTreeRoot();
    /** Appends node to the tree root (taking over the caller's reference). */
    virtual void addToRoot(BrowserNode* node);
    /** searchProvider when fixed, else node's own, else the current root's (no new reference). */
    virtual ISearchProvider* getSearchProvider(BrowserNode* node);
    virtual void onNodeRemoved(BrowserNode* node);
    virtual BrowserNode* findNodeForSearchResult(IUnknown* /*result*/) { return nullptr; }
    virtual void onFocusNodeChanged(BrowserNode* node, bool fromList);
    virtual bool activateNode(BrowserNode* node, const char* columnID, const CellEditInfo* info);
    /** A drop onto node: the node's target, else the drag's source for the node (canDropOnNode). */
    virtual bool canInsertData(BrowserNode* node, IUnknown* data, IUnknown* drag, IUnknown* view);

    // ---- configuration (owners and subclasses set these while they set the browser up) ----
    std::uint64_t viewStyle = kDefaultViewStyle;
    std::uint64_t treeViewOptions = kDefaultTreeViewOptions;
    std::uint64_t listViewOptions TZ_GUARDED_BY(theMainThread) = kDefaultListViewOptions;
    MutableCString formName TZ_GUARDED_BY(theMainThread);
    bool usageReporting TZ_GUARDED_BY(theMainThread) = false;
    std::uint32_t browserFlags = kSideBySide;
    BrowserNode* defaultRoot TZ_GUARDED_BY(theMainThread) = nullptr; // not counted: its owner keeps it
    /** The provider the owner fixes for every node; null: the nodes' own. */
    ObjectRef<ISearchProvider> searchProvider;
    /** The tree view's delegate, handed over as the tree view is made; null: none. */
    ObjectRef<IUnknown> treeViewDelegate TZ_GUARDED_BY(theMainThread);
    /** Set while a caller resolves node paths: folders that load their content then load it at once. */
    bool updateInProgress = false;
    /** The test every node the views list passes (empty: every node). */
    std::function<bool(BrowserNode&)> nodeFilter;

    /** Makes the search child through the maker the search library installs (once; nothing without a
        maker) and gives it the provider of the focus. */
    void createSearch() { searchLink.createSearch(); }

    // ---- the node tree operations callers use (the rest: getNodeTree()) ----
    BrowserNode* getCurrentRoot() { return nodeTree.getCurrentRoot(); }
    /** Takes the node out of the views and out of its parent. */
    bool removeNode(BrowserNode* node) { return nodeTree.removeNode(node); }
    void refreshNode(BrowserNode* node, bool keepExpansion) { nodeTree.refreshNode(node, keepExpansion); }
    BrowserNode* getFocusNode() { return nodeTree.getFocusNode(); }
    bool setFocusNode(BrowserNode* node, bool select) { return nodeTree.setFocusNode(node, select); }
    bool selectNodeInList(BrowserNode* node) { return nodeTree.selectNodeInList(node); }
    void expandNode(BrowserNode* node) { nodeTree.expandNode(node); }
    bool makeNodePath(MutableCString& path, BrowserNode* node, BrowserNode* stop = nullptr) const {
        return nodeTree.makeNodePath(path, node, stop);
    }
    BrowserNode* findNodeByPath(const char* path, bool expand, bool matchListItems) {
        return nodeTree.findNodeByPath(path, expand, matchListItems);
    }

    /** Keeps a node's tree expansion across a rename or rebuild. */
    class ExpansionKeeper {
    public:
        bool save(Browser& browser, BrowserNode* node);
        bool restore(Browser& browser, BrowserNode* node);

    private:
        ObjectRef<IUnknown> state TZ_GUARDED_BY(theMainThread);
        String title TZ_GUARDED_BY(theMainThread);
    };

    // ---- the parts ----
    BrowserNodeTree& getNodeTree() { return nodeTree; }
    BrowserTabs& getTabs() { return tabs; }
    BrowserViews& getViews() { return views; }
    BrowserSearchLink& getSearchLink() { return searchLink; }

    // ---- access ----
    bool isListMode() const {
        TZ_ASSERT_MAIN_THREAD();
        return views.isListMode();
    }
    /** The item view behind a view face (a native view or the control itself), no new reference. */
    static ItemView* itemViewOf(IUnknown* face);

private:
    // Each part lets go of what it holds as it goes, in the reverse order: the tabs first, which store
    // themselves into the settings from the views and the node tree; the views' models and tree object
    // forget the browser before the node tree lets the roots go.
    BrowserNodeTree nodeTree{*this};
    BrowserViews views{*this};
    BrowserCommands commands{*this};
    BrowserSearchLink searchLink{*this};
    BrowserTabs tabs{*this};
};

/** Sends the usage event "Browser" {"browser": name} when the browser's usageReporting is set. */
void reportBrowserUsage(const Browser& browser);
/** Where the usage event goes (none by default). */
void setBrowserUsageHook(std::function<void(const char* event, const String& browserName)> hook);

} // namespace tz
