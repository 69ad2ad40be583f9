// The browser's two item models: BrowserModelBase turns the views' item references into browser nodes and
// hands every question to the node or the browser; BrowserTreeModel feeds the tree view (and is the tree
// object's node source), BrowserListModel the list view with the content of one folder.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "framework/controls/listmodels/ListViewModel.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class Browser;
class Container;
class IContextMenu;
class IImageProvider;

/** Main thread only. The browser owns its models; they point back to it without counting. */
class BrowserModelBase : public ListViewModelBase {
    DECLARE_CLASS(BrowserModelBase, ListViewModelBase)
public:
    explicit BrowserModelBase(Browser* browser) : browser(browser) {}

    /** The node an item reference names, or null. */
    virtual BrowserNode* resolveNode(const ItemIndex& item) const = 0;
    /** onlyNode alone, else the nodes the selection's references name in selection order; the list owns
        them. */
    void collectNodes(Container& list, IUnknown* selection, BrowserNode* onlyNode) const;

    /** The context menu of an item (appendItemMenu): "Set as Root", the browser's and the extensions'
        entries, then the node's own; true when the node answered 0. */
    virtual bool appendItemMenu(IContextMenu* menu, const ItemIndex& item, IUnknown* selection);

    /** The browser leaves (its models may outlive it in a view's hands). */
    void forgetBrowser() TZ_REQUIRES(theMainThread) { browser = nullptr; }
    Browser* getBrowser() const TZ_REQUIRES(theMainThread) { return browser; }

    /** The views' "viewAttached" and "viewRemoved" also reach the browser. */
    void notify(ISubject* subject, IMessage& message) override;

    // The item source.
    ListViewItem* getItemAt(const ItemIndex& item) const override;
    bool hasSubItems(const ItemIndex& item) override;
    bool getItemName(MutableCString& name, const ItemIndex& item) override;
    bool isItemEnabled(const ItemIndex& item) override;
    bool openItem(const ItemIndex& item, std::int32_t value) override;
    bool editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) override;
    bool decorateIconCell(const ItemIndex& item, const CellDrawInfo& info) override;
    bool interpretCommand(const CommandRequest& command, const ItemIndex& item, IUnknown* selection) override;
    /** Drops onto a node: the browser's canInsertData; the usage, then dropOnNode. */
    bool canInsertData(const ItemIndex& item, IUnknown* data, IUnknown* drag, IUnknown* view);
    bool insertData(const ItemIndex& item, IUnknown* data, IUnknown* drag);

protected:
    /** Steps of the item menu for node (null: the empty area). */
    bool appendMenuFor(IContextMenu* menu, BrowserNode* node, IUnknown* selection) TZ_REQUIRES(theMainThread);

    Browser* browser TZ_GUARDED_BY(theMainThread);
};

/** Whether data dropped onto node can go in: the node's own target decides (its drag-aware face first);
    when it has none or refuses, the object the drag comes from (the session's source) decides for a list
    holding the node alone, as a source may take the node its drag was dropped on. drag and view may be
    null. */
bool canDropOnNode(BrowserNode& node, IUnknown* data, IUnknown* drag, IUnknown* view);
/** The drop itself, asked in the same order: the node's data target, else the drag's source. */
bool dropOnNode(BrowserNode& node, IUnknown* data, IUnknown* drag);

class BrowserListModel;

class BrowserTreeModel : public Implements<BrowserModelBase, ITreeNodeSource> {
public:
    BrowserTreeModel(Browser* browser, BrowserListModel* listModel)
        : Implements(browser), listModel(listModel) {}

    BrowserNode* resolveNode(const ItemIndex& item) const override;

    bool getRootItem(ItemIndex& root) override;
    bool canExpandItem(const ItemIndex& item) override;
    bool canAutoExpandItem(const ItemIndex& item) override;
    bool getSubItems(IUnknown* receiver, const ItemIndex& item) override;
    /** Tree focus drives the list. */
    bool itemFocused(const ItemIndex& item) override;

    // ITreeNodeSource
    std::string getNodeName(IUnknown* node) override;
    bool getNodeTitle(String& title, IUnknown* node) override;
    bool getSubNodes(IUnknown* node, IItemReceiver& receiver) override;

private:
    /** The sub-nodes the tree shows for node (the list's own objects for the listed folder). */
    void collectTreeNodes(ObjectArray& list, BrowserNode* node) const TZ_REQUIRES(theMainThread);
    BrowserListModel* listModel;
};

class BrowserListModel : public BrowserModelBase {
public:
    explicit BrowserListModel(Browser* browser) : BrowserModelBase(browser) { items.setOwnsItems(true); }
    ~BrowserListModel() override;

    BrowserNode* resolveNode(const ItemIndex& item) const override;
    std::int32_t countItems() const override {
        TZ_ASSERT_MAIN_THREAD();
        return items.count();
    }
    std::int32_t getItemCount() override {
        TZ_ASSERT_MAIN_THREAD();
        return items.count();
    }
    bool itemFocused(const ItemIndex& item) override;
    bool interpretCommand(const CommandRequest& command, const ItemIndex& item, IUnknown* selection) override;
    bool appendItemMenu(IContextMenu* menu, const ItemIndex& item, IUnknown* selection) override;

    /** Makes folder the current folder, listing items (each retained) or, without, its sub-nodes. */
    void showFolder(BrowserNode* folder, Container* list);
    BrowserNode* getCurrentFolder() const TZ_REQUIRES(theMainThread) { return currentFolder.get(); }
    const ObjectList& getAncestors() const TZ_REQUIRES(theMainThread) { return ancestors; }
    const ObjectArray& getItems() const {
        TZ_ASSERT_MAIN_THREAD();
        return items;
    }
    const MutableCString& getPreviousFolderPath() const TZ_REQUIRES(theMainThread) {
        return previousFolderPath;
    }
    BrowserNode* getFocusNode(bool onlyIfSelected) const;
    bool findRow(ItemIndex& row, BrowserNode* node) const;
    BrowserNode* findListedNodeFor(BrowserNode* node) const;
    void selectAndFocus(BrowserNode* node);
    void restoreFocus();
    /** The items filter asks for (1 folders, 2 others, 3 all), retained by list. */
    void getFilteredItems(Container& list, std::int32_t filter) const;
    /** Inserts node (retained) at index, appending for a negative one, and signals "changed". */
    void insertItem(BrowserNode* node, std::int32_t index);
    /** Takes node out of the items (released); false when it is not listed. */
    bool removeItem(BrowserNode* node);
    /** "listParentIcon" and "listParentOverlay" from the current folder. */
    void updateParentImages();

private:
    ObjectRef<BrowserNode> currentFolder TZ_GUARDED_BY(theMainThread);
    ObjectList ancestors TZ_GUARDED_BY(theMainThread);
    ObjectArray items TZ_GUARDED_BY(theMainThread);
    IImageProvider*
        listParentIcon TZ_GUARDED_BY(theMainThread) = nullptr; // the browser's parameter, not counted
    IImageProvider*
        listParentOverlay TZ_GUARDED_BY(theMainThread) = nullptr; // the browser's parameter, not counted
    MutableCString previousFolderPath TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
