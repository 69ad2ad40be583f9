/*
 * Feeds a browser's tree view and list view from the same nodes. The shared base turns a view's
 * item index into a node through resolveNode, which the tree and the list answer differently, and
 * passes opening, editing, commands, menus and drops on to the browser or the node. Focusing a
 * tree item makes the list model show the matching folder: it swaps its items, signals the change
 * and reloads its first view. In return the tree takes the children of the listed folder from the
 * list model, so both show the same set. Node lists filled here hold a reference to each entry.
 */
#include "library/browser/core/BrowserModels.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "framework/application/drawing/VisualStyle.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/drag/DragItemList.h"
#include "framework/controls/itemviews/ItemView.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserExtender.h"
#include "library/browser/files/FileIcons.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Menus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace tz {

DEFINE_CLASS_ABSTRACT(BrowserModelBase, ListViewModelBase, "BrowserModelBase");
CLASS_INITIALIZER(BrowserModelBase) = ClassDescription::Initializer(BrowserModelBase::typeInfo).done();

namespace {

BEGIN_TRANSLATIONS("Browser");
TranslatedString setAsRootTitle("Set as Root");
END_TRANSLATIONS;

// The containers hold plain Objects; an entry of another class comes back as null instead of being
// miscast.
BrowserNode* asNode(Object* object) {
    return object && object->canCast(BrowserNode::typeInfo) ? static_cast<BrowserNode*>(object) : nullptr;
}

/** The first attached view's item view face (no reference), or null. */
IItemView* itemViewFace(const ItemModel& model) {
    IUnknown* face = model.firstView();
    if (!face) return nullptr;
    if (auto* control = unknown_cast<ItemView>(face)) return control;
    auto view = adoptRef(tz::queryInterface<IItemView>(face));
    return view.get(); // the view keeps itself alive while attached
}

// Appends to list without emptying it. With kSubFolders a folder passes and a leaf is skipped,
// with kSubOthers it is the other way round, and kSubAll passes both. Entries that are no browser
// nodes are dropped.
void filterNodes(const ObjectArray& from, Container& list, std::int32_t filter) {
    list.setOwnsItems(true); // each node is retained for the list
    for (Object* object : from) {
        BrowserNode* node = asNode(object);
        if (!node) continue;
        if (filter != kSubAll && !(node->isFolder() ? (filter & kSubFolders) : (filter & kSubOthers)))
            continue;
        node->retain();
        list.add(node);
    }
}

/** The folder's icon overlay drawn into a bitmap of the list-parent icon's size at the scale of the list
    view's window; null without a list view. */
ObjectRef<IBitmap> makeParentOverlay(BrowserNode& folder, IUnknown* listView) {
    IView* view = listView ? ItemModel::getNativeView(listView) : nullptr;
    if (!view) return nullptr;
    const IVisualStyle* style = ItemModel::getViewStyle(listView);
    // Turns a style metric into a usable bitmap size: 24.9 gives 24, -5 gives 0 and 5000 gives
    // 4096. A missing style or a value that is not finite gives 32; converting such a value to an
    // integer would be undefined.
    const auto metric = [style](const char* key) {
        const float value = style ? style->getMetric(key, 32.0f) : 32.0f;
        return std::isfinite(value) ? static_cast<std::int32_t>(std::clamp(value, 0.0f, 4096.0f)) : 32;
    };
    const std::int32_t width = metric("listparent.icon.width"), height = metric("listparent.icon.height");
    IView* window = view->getWindow();
    const float scale = window ? window->getContentScale() : 1.0f;
    IGraphicsHelper& graphics = ZorvGetGraphicsHelper();
    auto bitmap = adoptRef(graphics.createBitmap(width, height, kBitmapARGB32, scale));
    auto port = adoptRef(bitmap ? graphics.createBitmapPort(bitmap.get()) : nullptr);
    // The port is null when the bitmap could not be made either, so this one test covers both
    // failures.
    if (!port) return nullptr;
    CellDrawInfo info;
    info.view = listView;
    info.port = port.get();
    info.rect = Rect(0, 0, width, height);
    info.style.font = VisualStyle::getTextFont(style);
    info.style.textColor = VisualStyle::getTextColor(style).color;
    info.style.backColor = VisualStyle::getBackBrush(style).color;
    info.style.iconColor = style ? style->getColor("iconcolor", kColorBlack) : kColorBlack;
    // The answer is not looked at: the bitmap is returned even when the folder draws nothing into
    // it.
    folder.drawOverlay(info);
    return bitmap;
}

/** Whether target takes data dropped on a node: its drag-aware face when it has one, else its data
    target. */
bool targetAccepts(IUnknown* target, IUnknown* data, IUnknown* drag, IUnknown* view) {
    // A target with the drag-aware face decides alone; when it refuses, its plain data target is
    // not asked.
    if (auto aware = adoptRef(tz::queryInterface<INodeDataTarget>(target)))
        return aware->canInsertData(data, drag, view, -1);
    auto plain = adoptRef(tz::queryInterface<IDataTarget>(target));
    return plain && plain->canInsertData(data);
}

/** The object a drag comes from, or null (a drop from another program, or no session). */
ObjectRef<IUnknown> dragSourceOf(IUnknown* drag) {
    auto session = adoptRef(drag ? tz::queryInterface<IDragSession>(drag) : nullptr);
    return ObjectRef<IUnknown>(session ? session->getSource() : nullptr);
}

/** node as the one dragged item. */
ObjectRef<DragItemList> nodeAlone(BrowserNode& node) {
    return makeRef<DragItemList>(std::vector<ObjectRef<IUnknown>>{ObjectRef<IUnknown>(node.asUnknown())});
}

} // namespace

// ---- BrowserModelBase ------------------------------------------------------------------------------------

ListViewItem* BrowserModelBase::getItemAt(const ItemIndex& item) const { return resolveNode(item); }

void BrowserModelBase::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    const char* id = message.getID().str();
    const bool attached = std::strcmp(id, "viewAttached") == 0;
    const bool removed = std::strcmp(id, "viewRemoved") == 0;
    // The view that leaves was the first one before the model moves it to the end.
    const bool wasFirst = removed && subject && isSameObject(firstView(), subject);
    // The base class updates the order of the views in this call, so whether a leaving view was
    // first is read before it, and whether a new view is first is read after it. Only a change of
    // the first view reaches the tabs; a second view coming or going is not reported.
    ListViewModelBase::notify(subject, message);
    if (!browser) return;
    if (attached && subject && isSameObject(firstView(), subject))
        browser->getTabs().onModelViewChanged(*this, subject, true);
    if (wasFirst) browser->getTabs().onModelViewChanged(*this, subject, false);
}

bool BrowserModelBase::hasSubItems(const ItemIndex& item) {
    BrowserNode* node = resolveNode(item);
    return node && node->isFolder();
}

bool BrowserModelBase::getItemName(MutableCString& name, const ItemIndex& item) {
    BrowserNode* node = resolveNode(item);
    return node && node->getPathName(name);
}

// Only a separator is disabled. An index without a node, or a model without a browser, counts as
// enabled.
bool BrowserModelBase::isItemEnabled(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    return !browser || !node || !node->canCast(SeparatorNode::typeInfo);
}

bool BrowserModelBase::openItem(const ItemIndex& item, std::int32_t) {
    TZ_ASSERT_MAIN_THREAD();
    // The model's own browser: a cloned browser shares its source's nodes, which name the source.
    BrowserNode* node = resolveNode(item);
    return node && browser && browser->getNodeTree().openNode(node);
}

bool BrowserModelBase::editCell(const ItemIndex& item, std::int32_t column, const CellEditInfo& info) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    if (!node || !browser) return false;
    // The column goes on as its ID, not its position, together with the cell's edit details.
    return browser->activateNode(node, getColumnID(column), &info);
}

bool BrowserModelBase::decorateIconCell(const ItemIndex& item, const CellDrawInfo& info) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    return node && browser && node->drawOverlay(info);
}

bool BrowserModelBase::interpretCommand(const CommandRequest& command, const ItemIndex& item,
                                        IUnknown* selection) {
    TZ_ASSERT_MAIN_THREAD();
    if (!browser) return false;
    // The array holds a reference to each selected node until the command has returned, so a
    // command that removes nodes does not free them while it still works on the list.
    ObjectArray selected;
    collectNodes(selected, selection, nullptr);
    return BrowserCommands::interpretNodeCommand(*browser, command, asUnknown(), resolveNode(item),
                                                 &selected);
}

bool BrowserModelBase::canInsertData(const ItemIndex& item, IUnknown* data, IUnknown* drag, IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    return node && browser && browser->canInsertData(node, data, drag, view);
}

bool BrowserModelBase::insertData(const ItemIndex& item, IUnknown* data, IUnknown* drag) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    if (!node || !browser) return false;
    // Reported before the drop is tried, so also when the node then refuses the data.
    reportBrowserUsage(*browser);
    return dropOnNode(*node, data, drag);
}

// A drop can work in either direction. First the node is asked to take the dragged data; if it
// refuses, the object the drag came from is asked to take the node, offered as a single dragged
// item. Without a known source the first answer stands.
bool canDropOnNode(BrowserNode& node, IUnknown* data, IUnknown* drag, IUnknown* view) {
    if (targetAccepts(node.asUnknown(), data, drag, view)) return true;
    ObjectRef<IUnknown> source = dragSourceOf(drag);
    return source && targetAccepts(source.get(), static_cast<IDragItems*>(nodeAlone(node).get()), drag, view);
}

// Makes the same two attempts in the same order as canDropOnNode, this time inserting the data,
// and stops at the first that succeeds. A change to the order in one must be made in the other, or
// the feedback during the drag no longer matches the drop.
bool dropOnNode(BrowserNode& node, IUnknown* data, IUnknown* drag) {
    auto target = adoptRef(tz::queryInterface<IDataTarget>(node.asUnknown()));
    if (target && target->insertData(data)) return true;
    ObjectRef<IUnknown> source = dragSourceOf(drag);
    auto sourceTarget = adoptRef(source ? tz::queryInterface<IDataTarget>(source.get()) : nullptr);
    // The one-item list is a temporary that lives until insertData returns; a source that wants it
    // longer must take its own reference.
    return sourceTarget && sourceTarget->insertData(static_cast<IDragItems*>(nodeAlone(node).get()));
}

// With onlyNode the selection is ignored and the list gets that one node. Otherwise it gets the
// selected nodes in the order of the selection; items that resolve to no node are skipped, so the
// list can be shorter than the selection. The retain before each add provides the reference the
// owning list later gives up.
void BrowserModelBase::collectNodes(Container& list, IUnknown* selection, BrowserNode* onlyNode) const {
    list.setOwnsItems(true);
    if (onlyNode) {
        onlyNode->retain();
        list.add(onlyNode);
        return;
    }
    auto items = adoptRef(selection ? tz::queryInterface<IItemSelection>(selection) : nullptr);
    if (!items) return;
    for (std::int32_t i = 0; i < items->countItems(); i++) {
        ItemIndex item;
        if (!items->getItem(item, i)) continue;
        if (BrowserNode* node = resolveNode(item)) {
            node->retain();
            list.add(node);
        }
    }
}

bool BrowserModelBase::appendItemMenu(IContextMenu* menu, const ItemIndex& item, IUnknown* selection) {
    TZ_ASSERT_MAIN_THREAD();
    return appendMenuFor(menu, resolveNode(item), selection);
}

// Builds the menu in a fixed order: the "Set as Root" entry, then those of the extensions, then
// the node's own. A null node stands for the current root, and without a root either the answer is
// false. The result is that of the node's own part, so it can be false although entries were added
// before.
bool BrowserModelBase::appendMenuFor(IContextMenu* menu, BrowserNode* node, IUnknown* selection) {
    if (!menu || !browser) return false;
    BrowserNode* root = browser->getCurrentRoot();
    if (!node || node == root) {
        menu->setContextName("TreeRoot");
        if (!root) return false;
    }
    // Tested before node falls back to the root, so a call without a node does not offer this
    // entry.
    if (node && (browser->browserFlags & Browser::kRootChanges))
        menu->addCommandItem(MutableCString(setAsRootTitle.get(), kEncodingUTF8).str(), "Browser",
                             "Set as Root", nullptr);
    if (!node) node = root;
    ObjectArray selected;
    collectNodes(selected, selection, nullptr);

    BrowserExtender* extender = browser->getViews().getExtender();
    if (extender && !extender->getExtensions().empty()) {
        // The list holds a reference to each node for the calls, so an extension never sees a node go.
        ObjectArray faces;
        faces.setOwnsItems(true);
        for (Object* each : selected) {
            each->retain();
            faces.add(each);
        }
        ObjectRef<IBrowserNode> face = adoptRef(tz::queryInterface<IBrowserNode>(node->asUnknown()));
        // The node the menu is for need not be among the selected ones, so it is held separately.
        ObjectRef<BrowserNode> keep(node);
        scriptCollectionRequested = false;
        // The loop runs over a retained copy, so an extension that changes the extender's list
        // during its call neither invalidates the iteration nor frees an extension still to be
        // asked.
        const std::vector<IBrowserExtension*> extensions = extender->getExtensions();
        std::vector<ObjectRef<IBrowserExtension>> held(extensions.begin(), extensions.end());
        for (auto& extension : held)
            extension->extendBrowserNodeMenu(face.get(), menu, faces.asUnknown());
        if (scriptCollectionRequested) collectScriptObjects();
    }
    return node->appendContextMenu(menu, &selected) == kResultOk;
}

// ---- BrowserTreeModel ------------------------------------------------------------------------------------

BrowserNode* BrowserTreeModel::resolveNode(const ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    IUnknown* face = nullptr;
    // An object index is first looked up among the items of the tree control, and only if that
    // does not know it is its own object taken. A provider index is answered by its provider.
    // Other kinds, such as a list row, give null.
    if (item.kind == ItemIndex::kObject) {
        face = item.getObject();
        if (!face) return nullptr;
        // A tree item of the browser's tree object: known words only, so a stale word is never touched.
        if (browser)
            if (ITreeObject* tree = browser->getViews().getTreeControl()) {
                auto model = adoptRef(tz::queryInterface<IItemModel>(tree));
                // Once the tree knows the item its answer is final: if that is no browser node,
                // the result is null and the object itself is not tried.
                if (model)
                    if (IUnknown* node = model->getItemNode(item)) return unknown_cast<BrowserNode>(node);
            }
    } else if (item.kind == ItemIndex::kProvider) {
        IItemProvider* provider = item.getProvider();
        face = provider ? provider->getItem(item) : nullptr;
    } else {
        return nullptr;
    }
    return face ? unknown_cast<BrowserNode>(face) : nullptr;
}

bool BrowserTreeModel::getRootItem(ItemIndex& root) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = browser ? browser->getCurrentRoot() : nullptr;
    if (!node) return false;
    root = ItemIndex::object(node->asUnknown());
    return true;
}

bool BrowserTreeModel::canExpandItem(const ItemIndex& item) {
    BrowserNode* node = resolveNode(item);
    return node && node->hasSubNodes();
}

bool BrowserTreeModel::canAutoExpandItem(const ItemIndex& item) {
    BrowserNode* node = resolveNode(item);
    // An index without a node counts as expandable; only a node can refuse.
    return !node || node->canAutoExpand();
}

// Gathers the children the tree shows below node, which must not be null. Leaves are included only
// when the browser has kLeavesInTree set. For the folder open in the list they come from the list
// model, so items inserted or removed there appear in the tree too; other folders go through the
// browser's node tree, or directly to the node when there is no browser.
void BrowserTreeModel::collectTreeNodes(ObjectArray& list, BrowserNode* node) const {
    list.setOwnsItems(true);
    const std::int32_t filter =
        browser && (browser->browserFlags & Browser::kLeavesInTree) ? kSubAll : kSubFolders;
    if (listModel && node == listModel->getCurrentFolder())
        listModel->getFilteredItems(list, filter);
    else if (browser)
        browser->getNodeTree().collectShownNodes(list, *node, filter);
    else
        node->getSubNodes(list, filter);
}

bool BrowserTreeModel::getSubItems(IUnknown* receiver, const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    auto items = adoptRef(receiver ? tz::queryInterface<IItemReceiver>(receiver) : nullptr);
    if (!node || !items) return false;
    ObjectArray list;
    collectTreeNodes(list, node);
    // A receiver that answers false ends the loop early; the call still counts as answered.
    for (Object* sub : list)
        if (!items->addItem(ItemIndex::object(sub->asUnknown()))) break;
    return true;
}

bool BrowserTreeModel::itemFocused(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    // While the node tree is refreshing the list is left alone, but the browser is still told of
    // the focus below. Otherwise no node empties the list, a folder is listed, and a leaf has its
    // parent listed.
    if (browser && !browser->getNodeTree().isRefreshing() && listModel) {
        if (!node) {
            listModel->showFolder(nullptr, nullptr);
        } else if (node->isFolder()) {
            listModel->showFolder(node, nullptr);
        } else if (BrowserNode* parent = node->getParent()) {
            // findListedNodeFor answers only when the leaf's parent is the folder already listed.
            // The leaf is then selected in the list and the showFolder that follows returns at
            // once. With another parent nothing is selected and that call changes the folder.
            if (listModel->firstView())
                if (BrowserNode* listed = listModel->findListedNodeFor(node))
                    listModel->selectAndFocus(listed);
            listModel->showFolder(parent, nullptr);
        }
    }
    if (browser) browser->onFocusNodeChanged(node, false);
    return true;
}

std::string BrowserTreeModel::getNodeName(IUnknown* face) {
    MutableCString name;
    // A face that is no browser node leaves the name empty.
    if (BrowserNode* node = unknown_cast<BrowserNode>(face)) node->getPathName(name);
    return name.str();
}

bool BrowserTreeModel::getNodeTitle(String& title, IUnknown* face) {
    BrowserNode* node = unknown_cast<BrowserNode>(face);
    if (!node) return false;
    title = node->getTitle();
    return true;
}

bool BrowserTreeModel::getSubNodes(IUnknown* face, IItemReceiver& receiver) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = unknown_cast<BrowserNode>(face);
    // Unlike getSubItems, a node that is no folder is answered with false and not with an empty
    // list.
    if (!node || !node->isFolder()) return false;
    ObjectArray list;
    collectTreeNodes(list, node);
    for (Object* sub : list)
        if (!receiver.addItem(ItemIndex::object(sub->asUnknown()))) break;
    return true;
}

// ---- BrowserListModel ------------------------------------------------------------------------------------

BrowserListModel::~BrowserListModel() = default;

BrowserNode* BrowserListModel::resolveNode(const ItemIndex& item) const {
    TZ_ASSERT_MAIN_THREAD();
    if (item.kind != ItemIndex::kRow) return nullptr;
    const std::int64_t row = item.getRow();
    // The range is checked on the 64-bit row before it is narrowed; otherwise row 4294967296 would
    // turn into row 0 and name the wrong node.
    if (row < 0 || row >= items.count()) return nullptr;
    return asNode(items.at(static_cast<std::int32_t>(row)));
}

bool BrowserListModel::itemFocused(const ItemIndex& item) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserNode* node = resolveNode(item);
    // A row without a node leaves the browser's focus node as it was, whereas the tree model
    // reports null.
    if (node && browser) browser->onFocusNodeChanged(node, true);
    return true;
}

bool BrowserListModel::interpretCommand(const CommandRequest& command, const ItemIndex& item,
                                        IUnknown* selection) {
    TZ_ASSERT_MAIN_THREAD();
    auto selected = adoptRef(selection ? tz::queryInterface<IItemSelection>(selection) : nullptr);
    const bool emptySelection = !selected || selected->countItems() == 0;
    // No item means a negative row, or another kind of index whose value is 0. Only together with
    // an empty selection does the command go to the listed folder, and the folder's answer is then
    // final. For example, row -1 with nothing selected addresses the folder, while row -1 with two
    // selected nodes goes to the base class with those two.
    const bool noItem = (item.kind != ItemIndex::kRow && item.value == 0) ||
                        (item.kind == ItemIndex::kRow && item.getRow() < 0);
    if (emptySelection && noItem) {
        if (currentFolder) {
            auto handler = adoptRef(tz::queryInterface<ICommandHandler>(currentFolder->asUnknown()));
            if (handler && handler->interpretCommand(command)) return true;
        }
        return false;
    }
    return BrowserModelBase::interpretCommand(command, item, selection);
}

bool BrowserListModel::appendItemMenu(IContextMenu* menu, const ItemIndex& item, IUnknown* selection) {
    TZ_ASSERT_MAIN_THREAD();
    if (!menu) return false;
    if (BrowserNode* node = resolveNode(item)) {
        // appendMenuFor replaces this name with "TreeRoot" when the row's node is the browser's
        // current root.
        menu->setContextName("childrenHiddenContext");
        return appendMenuFor(menu, node, selection);
    }
    // A click on the empty list works on the listed folder.
    menu->setContextName("TreeRoot");
    return currentFolder && appendMenuFor(menu, currentFolder.get(), selection);
}

void BrowserListModel::showFolder(BrowserNode* folder, Container* list) {
    TZ_ASSERT_MAIN_THREAD();
    // Showing the same folder again does nothing, even when a different list is passed.
    if (folder == currentFolder.get()) return;
    previousFolderPath.clear();
    // The path is taken before currentFolder changes; restoreFocus later uses it to find the row
    // the user came from.
    if (currentFolder && browser) browser->makeNodePath(previousFolderPath, currentFolder.get());
    // The old folder, ancestors and items move into locals that live until the return. A view or a
    // receiver of the signal that still refers to an old node during the switch therefore does not
    // meet a freed one.
    ObjectRef<BrowserNode> old = currentFolder;
    currentFolder.assign(folder);

    ObjectList oldAncestors;
    oldAncestors.setOwnsItems(true);
    while (Object* entry = ancestors.at(0)) {
        ancestors.remove(entry);
        oldAncestors.add(entry);
    }
    ancestors.setOwnsItems(true);
    // Climbing and prepending puts the outermost ancestor first: for folder C in B in A, B is
    // added and then A before it, giving A, B. The folder itself is not in the list.
    for (BrowserNode* up = folder ? folder->getParent() : nullptr; up; up = up->getParent()) {
        up->retain();
        ancestors.prepend(up);
    }
    ObjectArray oldItems(items.growDelta());
    oldItems.setOwnsItems(true);
    // The references move to the temporary list in one pass (a remove per item would search the array).
    for (Object* entry : items)
        oldItems.add(entry);
    // The references now belong to oldItems, so ownership is switched off while the array is
    // emptied; otherwise each node would be released twice. It must be on again before new nodes
    // are added.
    items.setOwnsItems(false);
    items.removeAll();
    items.setOwnsItems(true);
    // A given list replaces the folder's own content, and its entries that are no nodes are
    // dropped. With neither a list nor a folder the model stays empty.
    if (list) {
        for (Object* object : *list)
            if (BrowserNode* node = asNode(object)) {
                node->retain();
                items.add(node);
            }
    } else if (folder && browser) {
        browser->getNodeTree().collectShownNodes(items, *folder, kSubAll);
    } else if (folder) {
        folder->getSubNodes(items, kSubAll);
    }
    updateParentImages();
    auto changed = makeRef<Message>("changed");
    signal(*changed);
    if (IItemView* view = itemViewFace(*this)) view->reload();
}

BrowserNode* BrowserListModel::getFocusNode(bool onlyIfSelected) const {
    IItemView* view = itemViewFace(*this);
    ItemIndex focus;
    if (!view || !view->getFocusItem(focus)) return nullptr;
    // The focus can rest on a row that is not selected; with onlyIfSelected such a row gives null.
    if (onlyIfSelected && !view->isSelected(focus)) return nullptr;
    return resolveNode(focus);
}

bool BrowserListModel::findRow(ItemIndex& row, BrowserNode* node) const {
    TZ_ASSERT_MAIN_THREAD();
    const std::int32_t index = node ? items.index(node) : -1;
    if (index < 0) return false;
    row = ItemIndex::row(index);
    return true;
}

BrowserNode* BrowserListModel::findListedNodeFor(BrowserNode* node) const {
    TZ_ASSERT_MAIN_THREAD();
    // Only a direct child of the listed folder can have a row here.
    if (!node || !currentFolder || node->getParent() != currentFolder.get()) return nullptr;
    if (items.index(node) >= 0) return node;
    // The list may hold another object for the same entry, so when the node itself is not found
    // its path name is compared with each listed item.
    MutableCString name;
    node->getPathName(name);
    for (Object* object : items)
        if (nodeNameMatches(name.str(), object)) return asNode(object);
    return nullptr;
}

void BrowserListModel::selectAndFocus(BrowserNode* node) {
    IItemView* view = itemViewFace(*this);
    if (!view) return;
    // The old selection is cleared first, so a node that is not listed leaves nothing selected.
    view->selectAll(false);
    ItemIndex row;
    if (findRow(row, node)) view->selectItem(row, true);
}

// Selects a row after a folder change, unless the view already has a selection. When the user went
// up, this is the child that leads back to the folder shown before; failing that, it is the first
// row.
void BrowserListModel::restoreFocus() {
    TZ_ASSERT_MAIN_THREAD();
    IItemView* view = itemViewFace(*this);
    if (!browser || !browser->isListMode() || !view) return;
    ObjectRef<IItemSelection> selection = adoptRef(view->getSelection());
    if (selection && selection->countItems() > 0) return;
    if (currentFolder && !previousFolderPath.isEmpty()) {
        MutableCString path;
        browser->makeNodePath(path, currentFolder.get());
        // The slash makes the comparison end at a whole name; without it "Root/AB" would pass for
        // a folder inside "Root/A".
        path.append("/");
        const std::string previous(previousFolderPath.str());
        if (previous.compare(0, static_cast<std::size_t>(path.length()), path.str()) == 0) {
            // Keeps only the first name below the current folder. With "Root/A/B" shown before and
            // "Root" now, rest is "A/B", is cut to "A", and the path looked up is "Root/A".
            std::string rest = previous.substr(static_cast<std::size_t>(path.length()));
            const std::size_t slash = rest.find('/');
            if (slash != std::string::npos && slash > 0) rest = rest.substr(0, slash);
            const std::string full = std::string(path.str()) + rest;
            if (BrowserNode* node = browser->findNodeByPath(full.c_str(), false, false)) {
                // A node found by path may still be absent from the list; then the first row is
                // selected instead.
                if (items.index(node) >= 0) {
                    selectAndFocus(node);
                    return;
                }
            }
        }
    }
    if (items.count() > 0) view->selectItem(ItemIndex::row(0), true);
}

void BrowserListModel::getFilteredItems(Container& list, std::int32_t filter) const {
    TZ_ASSERT_MAIN_THREAD();
    filterNodes(items, list, filter);
}

void BrowserListModel::insertItem(BrowserNode* node, std::int32_t index) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node) return;
    node->retain();
    // An index outside 0 to count, such as -1, or a failed insert appends the node. Either way the
    // array takes over the reference retained above.
    if (index < 0 || index > items.count() || !items.insertAt(index, node)) items.add(node);
    auto changed = makeRef<Message>("changed");
    signal(*changed);
    if (IItemView* view = itemViewFace(*this)) view->reload();
}

bool BrowserListModel::removeItem(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!node || !items.remove(node)) return false;
    // items.remove takes the entry out without giving up its reference, so that is done here. It
    // may have been the last one: a caller that goes on using the node needs its own.
    node->release();
    auto changed = makeRef<Message>("changed");
    signal(*changed);
    if (IItemView* view = itemViewFace(*this)) view->reload();
    return true;
}

void BrowserListModel::updateParentImages() {
    TZ_ASSERT_MAIN_THREAD();
    if (!browser) return;
    // The two parameters are looked up on the first call and kept without a reference. The test
    // looks at the icon alone, so while that one is missing both are looked up again on each call.
    if (!listParentIcon) {
        ParamContainer& params = browser->getParams();
        auto lookUp = [&params](std::int32_t tag) -> IImageProvider* {
            IParameter* parameter = params.findParameterByTag(tag);
            auto face = adoptRef(parameter ? tz::queryInterface<IImageProvider>(parameter) : nullptr);
            return face.get(); // the browser's parameter lives as long as the browser
        };
        listParentIcon = lookUp(Browser::kListParentIcon);
        listParentOverlay = lookUp(Browser::kListParentOverlay);
    }
    IImage* icon = nullptr;
    if (currentFolder) {
        icon = currentFolder->getIcon();
        // A folder without an icon of its own gets the general folder icon. Without a listed
        // folder icon and overlay stay null, and both parameters are set to no image.
        if (!icon) icon = FileIcons::instance().getFolderIcon(false);
    }
    ObjectRef<IBitmap> overlay = currentFolder ? makeParentOverlay(*currentFolder, firstView()) : nullptr;
    if (listParentIcon) listParentIcon->setImage(icon, true);
    if (listParentOverlay) listParentOverlay->setImage(overlay.get(), true);
}

} // namespace tz
