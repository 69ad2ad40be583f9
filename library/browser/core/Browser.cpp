/*
 * Turns what reaches the browser from outside, such as parameter changes, messages, focus changes
 * and storage calls, into calls on its node tree, views, tabs and search link, which do the work.
 * The parameters are made in both constructors and found again by tag: paramChanged switches on
 * the tag, and onFocusNodeChanged writes the focus back into them. The tabs attach to the settings
 * before the component is initialized and detach before the views and nodes are let go. Outward,
 * the code signals node messages to observers and sends usage reports through one hook shared by
 * the whole program.
 */
#include "library/browser/core/Browser.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/gui/UserControl.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/BrowserExtender.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserNodeTree.h"
#include "library/browser/core/BrowserPathBar.h"
#include "library/browser/core/BrowserState.h"
#include "library/browser/core/BrowserTabs.h"
#include "library/browser/core/BrowserViews.h"
#include "library/browser/core/PathBar.h"
#include "library/browser/files/FileIcons.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tz {

DEFINE_CLASS(Browser, Component, "Browser");
CLASS_INITIALIZER(Browser) = ClassDescription::Initializer(Browser::typeInfo).done();

namespace {

// The hook is a function-local static, built on the first call, so it can be set during static
// initialization whatever the order of the source files. The returned reference serves both the
// setter, which writes it, and reportBrowserUsage, which reads it.
std::function<void(const char*, const String&)>& usageHook() {
    static std::function<void(const char*, const String&)> hook;
    return hook;
}

// Both constructors run this, the copy constructor after it has emptied the container. The tags
// given here are what paramChanged and onFocusNodeChanged go by, so they must stay in step with
// the Tags enum.
void createParameters(ParamContainer& params) {
    params.addList("browserStates", Browser::kBrowserStates);
    if (IParameter* zoom = params.addFloat(1.0, 2.0, "itemZoom", Browser::kItemZoom)) zoom->setPrecision(10);
    params.addParam("showThumbnails", Browser::kShowThumbnails);
    // The range is 0 to 2, so the default and the starting value both sit at its top end.
    // paramChanged hands the number unchanged to the list view's setViewType.
    if (IParameter* type = params.addInteger(0, 2, "listViewType", Browser::kListViewType)) {
        type->setDefault(Variant(2));
        type->setValue(Variant(2), false);
    }
    params.addParam("listMode", Browser::kListMode);
    params.addImage("listParentIcon", Browser::kListParentIcon);
    params.addImage("listParentOverlay", Browser::kListParentOverlay);
    if (IParameter* activity = params.addInteger(0, 32767, "activityIndicator", Browser::kActivityIndicator))
        activity->setFlag(IParameter::kReadOnly, true);
    params.addString("focusNode", Browser::kFocusNode);
    params.addParam("focusNodeExpandable", Browser::kFocusNodeExpandable);
    params.addString("focusNodeParent", Browser::kFocusNodeParent);
}

/** A node as a message argument (the message holds its own reference). */
Variant nodeValue(BrowserNode* node) {
    Variant value;
    // A null node leaves the value without an object; the message is still sent with this
    // argument, so a receiver has to be ready for an empty one.
    if (node) value.setObjectShared(static_cast<IScriptable*>(node));
    return value;
}

} // namespace

// Two kinds of face are accepted: an ItemView itself, tried first, and a face whose controller
// host leads to one. The host reference ends with the call and the result carries none, so callers
// must not release it. Null comes back for a null face, a face without a host and a controller of
// another type.
ItemView* Browser::itemViewOf(IUnknown* face) {
    if (!face) return nullptr;
    if (auto* control = unknown_cast<ItemView>(face)) return control;
    auto host = adoptRef(tz::queryInterface<IViewControllerHost>(face));
    return host ? unknown_cast<ItemView>(host->getController()) : nullptr;
}

void setBrowserUsageHook(std::function<void(const char*, const String&)> hook) {
    usageHook() = std::move(hook);
}

void reportBrowserUsage(const Browser& browser) {
    TZ_ASSERT_MAIN_THREAD();
    // The browser's own flag and an installed hook are both needed for a report. Without either
    // the call does nothing, so callers need not test first.
    if (!browser.usageReporting) return;
    if (auto& hook = usageHook()) hook("Browser", browser.getName());
}

// ---- life cycle ------------------------------------------------------------------------------------------

Browser::Browser(const String& name, const String& title) : Implements(name, title) {
    TZ_ASSERT_MAIN_THREAD();
    createParameters(getParams());
}

// Each part named here is built against this browser with the other's part as its source. The
// commands and the search link are left out and start fresh from their member initializers, as do
// treeViewDelegate, updateInProgress and nodeFilter. defaultRoot is copied as a plain pointer, so
// its owner has to keep the node for the clone too.
Browser::Browser(const Browser& other)
    : Implements(other), viewStyle(other.viewStyle), treeViewOptions(other.treeViewOptions),
      listViewOptions(other.listViewOptions), formName(other.formName), usageReporting(other.usageReporting),
      browserFlags(other.browserFlags), defaultRoot(other.defaultRoot), searchProvider(other.searchProvider),
      nodeTree(*this, other.nodeTree), views(*this, other.views), tabs(*this, other.tabs) {
    TZ_ASSERT_MAIN_THREAD();
    // Component's copy cloned the children (the views found the extender among them); a clone keeps no
    // search.
    IBrowserSearch* search = other.searchLink.getSearch();
    // The search is found by position: the clone's children stand in the same order as the
    // original's, so the index at which the original holds its search component is the index of
    // the copy to drop.
    for (std::int32_t i = 0; search && i < other.countChildren() && i < countChildren(); i++)
        if (other.getChild(i) == static_cast<IObjectNode*>(&search->getSearchComponent())) {
            auto* copied = static_cast<ObjectNode*>(getChild(i));
            // Taking the child out leaves its reference with the caller, so it is released by
            // hand. The loop then ends, because the later children have moved up and the two lists
            // no longer match by index.
            removeChild(copied);
            copied->release();
            break;
        }
    // The roots are shared, each with a reference of this browser's own.
    if (views.getTreeControl() && nodeTree.getShownRoot())
        views.getTreeControl()->setRootNode(nodeTree.getShownRoot()->asUnknown());
    // The parameters were shared by Component's copy: this browser gets its own.
    while (IParameter* shared = getParams().parameterAt(0)) {
        getParams().remove(shared); // hands the clone's reference back
        shared->release();
    }
    // The order from here on counts: fresh parameters first, then the tab list, then the index of
    // the current tab, which paramChanged reads back as a position in the same list of states.
    createParameters(getParams());
    tabs.refillList();
    if (BrowserState* current = tabs.getCurrent())
        if (IParameter* states = getParams().findParameterByTag(kBrowserStates))
            states->setValue(Variant(tabs.getStates().index(current)), false);
}

tresult Browser::initialize(IUnknown* context) {
    // The tabs are attached before the component's own initialization runs; the result returned is
    // the component's alone.
    tabs.attachSettings();
    return Component::initialize(context);
}

tresult Browser::terminate() {
    // The tabs let go of the settings while the views and the node tree still stand, since storing
    // a tab reads from both. The views follow, and the nodes go last because views and models
    // point to them without counting.
    tabs.detachSettings();
    views.release();
    nodeTree.clear();
    return Component::terminate();
}

// ---- component faces -------------------------------------------------------------------------------------

bool Browser::getProperty(Variant& value, const char* name) const {
    // A null name skips both comparisons and goes to the component. The answers are the integers 1
    // and 0, not booleans.
    if (name && std::strcmp(name, "hasSearch") == 0) {
        value.setInt(searchLink.getSearch() ? 1 : 0);
        return true;
    }
    if (name && std::strcmp(name, "hasListMode") == 0) {
        value.setInt((browserFlags & kHasListMode) ? 1 : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

IUnknown* Browser::getObject(const char* name, const UID& iid) {
    if (name && std::strcmp(name, "tabsDropTarget") == 0)
        if (Component* child = findChildComponent(String("TabsDropTarget"))) return child->asUnknown();
    return Component::getObject(name, iid);
}

bool Browser::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), "Browser") == 0) return true;
    return countChildren() > 0;
}

bool Browser::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return false;
    switch (parameter->getTag()) {
    case kBrowserStates: {
        // The value is an index into the tab states. When there is no state at that index, null is
        // passed to select instead of the call being skipped.
        Object* state = tabs.getStates().at(parameter->getValue().asInt());
        tabs.select(state ? static_cast<BrowserState*>(state) : nullptr);
        return true;
    }
    case kItemZoom:
        // Either view may be missing and is then skipped. The parameter was made with the range
        // 1.0 to 2.0, and its value goes to both views as it is.
        for (IItemView* view : {views.getTreeView(), views.getListView()})
            if (view) view->setZoomFactor(parameter->getValue().asFloat());
        break;
    case kShowThumbnails: {
        // The options are 64-bit words whose flags for this sit in the high half. With the default
        // high word 0x00200000, turning thumbnails on gives 0x00202000, and turning them off
        // clears that one bit and leaves the others.
        const std::uint64_t bit = std::uint64_t{kThumbnailOption} << 32;
        treeViewOptions = parameter->getValue().asBool() ? (treeViewOptions | bit) : (treeViewOptions & ~bit);
        // treeViewOptions keeps the choice even while there is no tree view. An existing view gets
        // the whole word from treeOptionWord, because the property is written as one value and not
        // bit by bit.
        if (ItemView* tree = itemViewOf(views.getTreeView()))
            if (IView* view = tree->getView())
                BrowserViews::setIntProperty(*view, kViewStyle,
                                             static_cast<std::int64_t>(views.treeOptionWord()));
        searchLink.updateSearchResultView();
        break;
    }
    case kListViewType:
        if (ItemView* list = itemViewOf(views.getListView()))
            if (auto options = adoptRef(tz::queryInterface<IListViewOptions>(list->asUnknown())))
                options->setViewType(parameter->getValue().asInt());
        searchLink.updateSearchResultView();
        break;
    case kListMode:
        // The current tab is stored before the switch, so it records the views as they were in the
        // old mode. Storing after setListMode would record the new mode's state instead.
        if (BrowserState* current = tabs.getCurrent()) tabs.store(current, nullptr);
        views.setListMode(parameter->getValue().asBool());
        searchLink.updateSearchResultView();
        break;
    default:
        break;
    }
    return false;
}

void Browser::notify(ISubject* subject, IMessage& message) {
    // The messages are told apart by their text. A branch that matches the name but finds too few
    // arguments, or another tab list, ends there: such a message does not go on to the component,
    // which gets just the names no branch knows.
    const char* id = message.getID().str();
    if (std::strcmp(id, "selectionChanged") == 0) {
        getParams().updateCommandParams();
        if (searchLink.getSearch()) {
            IItemView* tree = views.getTreeView();
            // getSelection hands over a reference, which adoptRef takes and drops at the end of
            // the block. An empty selection passes no node to the search link, while a missing
            // tree view or selection leaves the provider alone.
            ObjectRef<IItemSelection> selection = adoptRef(tree ? tree->getSelection() : nullptr);
            if (selection && selection->countItems() == 0) searchLink.updateSearchProvider(nullptr);
        }
    } else if (std::strcmp(id, "expandAll") == 0) {
        ITreeView* tree = views.treeViewFace();
        ItemIndex root;
        // The root item is used only after getRootItem has filled it in. The first argument says
        // whether to expand; a message without arguments counts as false.
        if (tree && tree->getRootItem(root))
            tree->expandItem(root, message.getArgCount() > 0 && message.getArg(0).asBool(), 6);
    } else if (std::strcmp(id, "refreshAll") == 0) {
        nodeTree.refreshAll(false);
    } else if (std::strcmp(id, "restoreState") == 0) {
        tabs.restoreRequested();
    } else if (std::strcmp(id, "GUI.TabView.Reorder") == 0) {
        if (message.getArgCount() >= 3 && message.getArg(0).asString() == String("browserStates"))
            tabs.move(message.getArg(1).asInt64(), message.getArg(2).asInt64());
    } else if (std::strcmp(id, "GUI.TabView.GetDataTarget") == 0) {
        if (message.getArgCount() >= 2 && message.getArg(0).asString() == String("browserStates"))
            tabs.answerDataTarget(message.getArg(1).asUnknown());
    } else if (views.getPathBar().isRequest(subject, id)) {
        views.getPathBar().answer(message);
    } else if (std::strcmp(id, "itemDragDone") == 0) {
        // The argument is the finished drag, which answers its outcome.
        auto drag = adoptRef(message.getArgCount() > 0
                                 ? tz::queryInterface<IDragOperation>(message.getArg(0).asUnknown())
                                 : nullptr);
        // A drag that ended with the result 0, or an argument that is no drag operation, is not
        // reported as use.
        if (drag && drag->getResult() != 0) reportBrowserUsage(*this);
    } else {
        Component::notify(subject, message);
    }
}

// ---- the browser's virtual operations -------------------------------------------------------------------

RootNode* Browser::getTreeRoot() { return nodeTree.makeTreeRoot(); }

void Browser::addToRoot(BrowserNode* node) {
    RootNode* root = getTreeRoot();
    if (!root || !root->addNode(node)) {
        // Refused (null, already in a folder): the caller's reference goes.
        if (node && !node->getParent()) node->release();
    }
}

ISearchProvider* Browser::getSearchProvider(BrowserNode* node) {
    // A null node skips the middle step and gets the current root's provider. The answer is null
    // when there is no current root or it has no provider, so callers must test it.
    if (searchProvider) return searchProvider.get();
    if (node)
        if (ISearchProvider* provider = node->getSearchProvider()) return provider;
    BrowserNode* root = getCurrentRoot();
    return root ? root->getSearchProvider() : nullptr;
}

void Browser::onNodeRemoved(BrowserNode* node) {
    auto message = makeRef<Message>("nodeRemoved", nodeValue(node));
    signal(*message);
}

void Browser::onFocusNodeChanged(BrowserNode* node, bool fromList) {
    TZ_ASSERT_MAIN_THREAD();
    getParams().updateCommandParams();
    // A node that belongs to no browser does not change the search provider, and neither does a
    // null one; the last provider then stays in place.
    if (searchLink.getSearch() && node && node->getBrowser()) searchLink.updateSearchProvider(node);
    if (!fromList) {
        // A focus change that came from the list leaves the path bar and the list's own focus
        // alone. During a refresh the path bar is not updated either, as the focus may pass
        // through nodes on the way.
        if (views.getPathBar().get() && !nodeTree.isRefreshing()) views.getPathBar().update(node, false);
        if (views.getListModel()) views.getListModel()->restoreFocus();
    }
    // The parameters follow the view that leads: in list mode a change from the list, otherwise
    // one from the tree. With list mode on, a change from the tree compares false with true and
    // leaves all three untouched. A null node writes an empty title, false and an empty parent
    // title.
    if (fromList == views.isListMode()) {
        ParamContainer& params = getParams();
        if (IParameter* p = params.findParameterByTag(kFocusNode))
            p->setValue(Variant(node ? node->getTitle() : String()), false);
        if (IParameter* p = params.findParameterByTag(kFocusNodeExpandable))
            p->setValue(Variant(node && node->hasSubNodes()), false);
        if (IParameter* p = params.findParameterByTag(kFocusNodeParent))
            p->setValue(Variant(node && node->getParent() ? node->getParent()->getTitle() : String()), false);
    }
    // Observers hear of the change whichever view it came from, and after the parameters above are
    // up to date, so they can read those while they handle the message.
    auto message = makeRef<Message>("nodeFocused", nodeValue(node));
    signal(*message);
}

bool Browser::activateNode(BrowserNode* node, const char* columnID, const CellEditInfo* info) {
    // The use is reported before the node is tried, so it counts even when the node is null or
    // declines the activation.
    reportBrowserUsage(*this);
    return node && node->activate(columnID, info);
}

bool Browser::canInsertData(BrowserNode* node, IUnknown* data, IUnknown* drag, IUnknown* view) {
    return node && canDropOnNode(*node, data, drag, view);
}

// ---- views of the models ---------------------------------------------------------------------------------

// ---- node tree -------------------------------------------------------------------------------------------

bool Browser::ExpansionKeeper::save(Browser& browser, BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    ITreeItem* item = browser.getNodeTree().getTreeItem(node, false);
    // A node without a tree item leaves an earlier saved state and title untouched. The title is
    // kept along with the state because restore needs the name the node had at this moment.
    if (!item) return false;
    state = adoptRef(item->saveExpansion());
    title = node->getTitle();
    return state != nullptr;
}

bool Browser::ExpansionKeeper::restore(Browser& browser, BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (!state || !node || !browser.getViews().getTreeControl()) return false;
    ITreeItem* item = browser.getNodeTree().getTreeItem(node, false);
    if (!item) return false;
    // The state names paths below the node: they are the same whatever the node's own name.
    const String renamed = node->getTitle();
    // Say the node was saved as "A" and is now "B": it becomes "A" while the tree matches the
    // saved paths, then "B" again, whether the restore succeeded or not. The checks above return
    // before the title is touched.
    node->setTitle(title);
    const bool restored = item->restoreExpansion(state.get());
    node->setTitle(renamed);
    return restored;
}

// ---- views -----------------------------------------------------------------------------------------------

IView* Browser::makeView(const char* name, const Variant& data, const Rect& bounds) {
    return views.make(name, data, bounds);
}

std::int32_t Browser::fillHostView(IUnknown* host) { return views.fillHost(host); }

// ---- tabs ------------------------------------------------------------------------------------------------

bool Browser::save(const Storage& storage) const {
    TZ_ASSERT_MAIN_THREAD();
    auto* self = const_cast<Browser*>(this); // recording the tab changes no persistent state
    if (BrowserState* current = self->tabs.getCurrent()) self->tabs.store(current, nullptr);
    return self->tabs.saveStates(storage.getAttributes());
}

bool Browser::load(const Storage& storage) { return tabs.loadStates(storage.getAttributes()); }

} // namespace tz
