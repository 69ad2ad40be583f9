/*
 * Keeps a browser's tabs, switches between them and carries them to and from the user settings.
 * Selecting a tab records the views into the old one, then applies the new one: root, expansion,
 * focus, scroll position. The tab array and the entries of the list parameter stay in the same
 * order, because one index serves both. Views come and go independently of the tabs, so the
 * current tab is recorded when the active view is removed and normally applied again through a
 * posted message when one is attached.
 */
#include "library/browser/core/BrowserTabs.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/LayoutViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserState.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/GUI.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

namespace tz {

namespace {

/** Collapses every item below item, deepest first; item itself stays as it is. */
void collapseBelow(ITreeItem& item) {
    // The children go first, so that no expanded item stays hidden inside a collapsed parent and
    // shows up again when that parent is opened.
    for (std::int32_t index = 0; index < item.countSubItems(); ++index)
        if (ITreeItem* sub = item.getSubItem(index)) {
            collapseBelow(*sub);
            if (sub->getState() & ITreeItem::kExpanded) sub->setExpanded(false);
        }
}

void setQuietly(Browser& browser, std::int32_t tag, const Variant& value) {
    if (IParameter* parameter = browser.getParams().findParameterByTag(tag))
        parameter->setValue(value, false);
}

} // namespace

BrowserTabs::BrowserTabs(Browser& browser) : browser(browser) { states.setOwnsItems(true); }

// The copied tabs are different objects from other's, so the current one is matched by position:
// if other's is at 2, this one's is states.at(2). Without one, at is -1 and current stays null.
BrowserTabs::BrowserTabs(Browser& browser, const BrowserTabs& other)
    : browser(browser), states(other.states) {
    TZ_ASSERT_MAIN_THREAD();
    states.setOwnsItems(true);
    if (const std::int32_t at = other.current ? other.states.index(other.current) : -1; at >= 0)
        current = static_cast<BrowserState*>(states.at(at));
}

BrowserTabs::~BrowserTabs() { detachSettings(); }

void BrowserTabs::refillList() {
    TZ_ASSERT_MAIN_THREAD();
    IParameter* parameter = browser.getParams().findParameterByTag(Browser::kBrowserStates);
    auto list = adoptRef(parameter ? tz::queryInterface<IListParameter>(parameter) : nullptr);
    if (!list) return;
    list->removeAll();
    for (Object* state : states) {
        Variant value;
        value.setObjectShared(static_cast<IScriptable*>(state));
        list->addValue(value, -1);
    }
}

void BrowserTabs::add(BrowserState* state) {
    TZ_ASSERT_MAIN_THREAD();
    if (!state || states.index(state) >= 0) return;
    if (state->name.isEmpty()) {
        MutableCString number;
        // The count is taken before the tab is added: with two tabs present, the new one is named
        // "3".
        number.appendFormat("%d", states.count() + 1);
        state->name = String(number.str());
    }
    // This is the reference the array owns; the caller keeps its own, and closeCurrent gives this
    // one back.
    state->retain();
    states.add(state);
    IParameter* parameter = browser.getParams().findParameterByTag(Browser::kBrowserStates);
    if (auto list = adoptRef(parameter ? tz::queryInterface<IListParameter>(parameter) : nullptr)) {
        Variant value;
        value.setObjectShared(static_cast<IScriptable*>(state));
        list->addValue(value, -1);
    }
}

bool BrowserTabs::select(BrowserState* state) {
    TZ_ASSERT_MAIN_THREAD();
    if (!state || states.index(state) < 0) return false;
    if (state == current) return true;
    // The views still show the old tab here, so it has to be recorded before current changes and
    // restoreCurrent overwrites them.
    if (current) store(current, nullptr);
    current = state;
    restoreCurrent();
    setQuietly(browser, Browser::kBrowserStates, Variant(states.index(state)));
    // The search starts afresh for the new tab. This comes after restoreCurrent because the
    // provider is taken from the focus node, which the restore sets.
    if (IBrowserSearch* search = browser.getSearchLink().getSearch()) {
        search->setSearchProvider(nullptr);
        search->clearSearch();
        browser.getSearchLink().updateSearchProvider(browser.getFocusNode());
    }
    return true;
}

// Without a view for the active mode nothing is applied yet; attaching one normally posts the
// message that leads back here.
void BrowserTabs::restoreCurrent() {
    TZ_ASSERT_MAIN_THREAD();
    if (!current) return;
    if (browser.isListMode() ? browser.getViews().getListView() != nullptr
                             : browser.getViews().getTreeView() != nullptr)
        restore(current);
}

void BrowserTabs::rename(const String& title) {
    TZ_ASSERT_MAIN_THREAD();
    if (!current) return;
    current->name = title;
    // The list entry shares the state object, whose toString gives the name, so no value has to
    // change and the signal alone tells observers to read it again.
    if (IParameter* parameter = browser.getParams().findParameterByTag(Browser::kBrowserStates))
        if (auto subject = adoptRef(tz::queryInterface<ISubject>(parameter))) {
            auto changed = makeRef<Message>("changed");
            subject->signal(*changed);
        }
}

// view is passed when a view is being removed, so that expansion and scroll come from that one;
// the focus is still read through the browser's views and models.
void BrowserTabs::store(BrowserState* state, IUnknown* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (!state) return;
    ItemView* active = view ? Browser::itemViewOf(view)
                            : Browser::itemViewOf(browser.isListMode() ? browser.getViews().getListView()
                                                                       : browser.getViews().getTreeView());
    auto* tree = active ? unknown_cast<TreeView>(active->asUnknown()) : nullptr;
    state->rootPath.clear();
    if (BrowserNode* shown = browser.getNodeTree().getShownRoot();
        shown && shown != browser.getNodeTree().getTreeRoot())
        browser.makeNodePath(state->rootPath, shown);
    BrowserNode* focus = nullptr;
    state->focusInList = false;
    state->listView = false;
    IItemView* list = browser.getViews().getListView();
    if (browser.isListMode() && list) {
        state->listView = true;
        if (BrowserNode* node = browser.getViews().getListModel()->getFocusNode(true)) {
            focus = node;
            state->focusInList = true;
        }
    } else if (IItemView* treeView = browser.getViews().getTreeView()) {
        ItemIndex item;
        if (treeView->getFocusItem(item)) focus = browser.getViews().getTreeModel()->resolveNode(item);
        // In tree mode too the mark is set for a leaf: if the tab is later applied in list mode,
        // restore uses it to list the leaf's folder and select the leaf there.
        state->focusInList = focus && !focus->isFolder();
    }
    if (!focus) focus = browser.getFocusNode();
    state->focusPath.clear();
    browser.makeNodePath(state->focusPath, focus);
    // Only a tree view updates the expansion; a tab recorded from the list keeps the one it had.
    // The attributes are dropped because the live form is now the newer of the two.
    if (tree && browser.getNodeTree().rootItem()) {
        state->expansionState = adoptRef(browser.getNodeTree().rootItem()->saveExpansion());
        state->expansionAttributes = nullptr;
    }
    if (active) {
        state->scrollPosition1 = active->getScrollOffset();
        state->scrollPosition2 = 0;
    }
}

void BrowserTabs::restore(BrowserState* state) {
    TZ_ASSERT_MAIN_THREAD();
    if (!state) return;
    // The earlier mark is put back at the end rather than cleared, so a restore inside a marked
    // refresh does not end the mark too soon.
    const bool wasRestoring = std::exchange(restoring, true);
    if (browser.browserFlags & Browser::kRootChanges) {
        auto folderOf = [](BrowserNode* node) {
            return node && !node->isFolder() && node->getParent() ? node->getParent() : node;
        };
        BrowserNode* root =
            state->rootPath.isEmpty() ? nullptr : browser.findNodeByPath(state->rootPath, true, false);
        // A path that fails under the present root is tried again with the focus cleared and the
        // root reset. If it fails again, root is null and the setRoot below shows the tree root.
        if (!root && !state->rootPath.isEmpty()) {
            browser.setFocusNode(nullptr, false);
            browser.getNodeTree().setRoot(nullptr);
            root = browser.findNodeByPath(state->rootPath, true, false);
        }
        browser.getNodeTree().setRoot(folderOf(root));
    }
    ItemView* active = Browser::itemViewOf(browser.isListMode() ? browser.getViews().getListView()
                                                                : browser.getViews().getTreeView());
    auto* tree = active ? unknown_cast<TreeView>(active->asUnknown()) : nullptr;
    if (tree && browser.getNodeTree().rootItem()) {
        // A loaded state gets its live form the first time it is applied: a new expansion object of this
        // tree, filled from the attributes.
        if (!state->expansionState && state->expansionAttributes) {
            auto made = adoptRef(browser.getNodeTree().rootItem()->saveExpansion());
            auto* object = made ? unknown_cast<Object>(made.get()) : nullptr;
            if (object && object->load(Storage(*state->expansionAttributes))) state->expansionState = made;
        }
        if (state->expansionState) {
            browser.getNodeTree().rootItem()->restoreExpansion(state->expansionState.get());
            // This option opens the root even when the recorded expansion had it closed; the
            // option flags sit in the upper 32 bits of treeViewOptions.
            if ((browser.treeViewOptions >> 32) & Browser::kExpandRootOption)
                browser.getNodeTree().rootItem()->setExpanded(true);
        } else {
            // A tab with no usable expansion, such as a new one or one whose attributes failed to
            // load, shows the root open and everything below it closed, not what the previous tab
            // left open.
            collapseBelow(*browser.getNodeTree().rootItem());
            browser.getNodeTree().rootItem()->setExpanded(true);
        }
        tree->reload();
    }
    BrowserNode* focus = nullptr;
    if (!state->focusPath.isEmpty()) {
        // A focus in the list may be a leaf the tree does not hold: its folder is listed first, so that
        // the lookup finds it among the list's items.
        if (!tree && state->focusInList && browser.isListMode()) listFolderOf(state->focusPath);
        focus = browser.findNodeByPath(state->focusPath, true, true);
    }
    if (!focus) focus = browser.getCurrentRoot();
    // The path of the node reached is compared with the recorded one, so only an exact hit is
    // selected in the list. If the lookup failed and focus fell back to the current root, the root
    // becomes the plain focus node.
    MutableCString found;
    browser.makeNodePath(found, focus);
    if (!tree && state->focusInList && found == state->focusPath)
        browser.selectNodeInList(focus);
    else
        browser.setFocusNode(focus, true);
    if (BrowserListModel* list = browser.getViews().getListModel())
        browser.getViews().getPathBar().update(list->getCurrentFolder(), false);
    // An offset recorded in one kind of view means nothing in the other, so it is used only when
    // the mode matches. Otherwise the focused node's tree item, if there is one, is scrolled into
    // view.
    if (active) {
        if (state->listView == browser.isListMode())
            active->setScrollOffset(state->scrollPosition1);
        else if (ITreeItem* item = browser.getNodeTree().getTreeItem(focus, false))
            active->makeItemVisible(ItemIndex::object(item));
    }
    restoring = wasRestoring;
}

void BrowserTabs::listFolderOf(const char* path) {
    // For "a/b/c" the last slash gives the parent "a/b"; a path without a slash names no parent
    // and nothing is listed.
    const char* slash = std::strrchr(path, '/');
    BrowserListModel* list = browser.getViews().getListModel();
    if (!slash || !list) return;
    const std::string parent(path, slash);
    if (BrowserNode* folder = browser.findNodeByPath(parent.c_str(), true, false);
        folder && folder->isFolder())
        list->showFolder(folder, nullptr);
}

// The new state has an empty rootPath, which stands for the tree root. add first names it by
// number; the title replaces that only after select, because rename acts on the current tab and
// getCurrentRoot must already give the new root.
void BrowserTabs::openRootTab() {
    TZ_ASSERT_MAIN_THREAD();
    if (!current) return;
    store(current, nullptr);
    auto state = makeRef<BrowserState>();
    add(state.get());
    select(state.get());
    if (BrowserNode* root = browser.getCurrentRoot()) rename(root->getTitle());
}

bool BrowserTabs::move(std::int64_t from, std::int64_t to) {
    TZ_ASSERT_MAIN_THREAD();
    const std::int64_t count = states.count();
    // Indices come from the tab view's message: anything outside the tabs changes nothing.
    if (from < 0 || from >= count || to < 0 || to >= count) return false;
    Object* moved = states.at(static_cast<std::int32_t>(from));
    // The target position counts after the removal: with A B C D, moving 0 to 2 gives B C D and
    // then B C A D. remove does not release the array's reference, which is why closeCurrent does
    // so itself, so here it passes to the new place.
    states.remove(moved);
    states.insertAt(static_cast<std::int32_t>(to), moved);
    refillList();
    if (IParameter* parameter = browser.getParams().findParameterByTag(Browser::kBrowserStates))
        parameter->setValue(Variant(current ? states.index(current) : 0), true);
    return true;
}

bool BrowserTabs::closeCurrent() {
    TZ_ASSERT_MAIN_THREAD();
    if (!current || states.count() < 2) return false;
    const std::int32_t index = states.index(current);
    ObjectRef<Object> closed(current);
    states.remove(current);
    closed->release(); // the list's reference
    // With current null, select does not record the views into the closed tab.
    current = nullptr;
    IParameter* parameter = browser.getParams().findParameterByTag(Browser::kBrowserStates);
    if (auto list = adoptRef(parameter ? tz::queryInterface<IListParameter>(parameter) : nullptr))
        list->removeAt(index);
    // The tab that moved into the gap is taken, or else the last one: with three tabs, closing
    // index 1 selects the former third, and closing index 2 selects the former second.
    const std::int32_t next = index < states.count() ? index : states.count() - 1;
    select(static_cast<BrowserState*>(states.at(next)));
    return true;
}

// ---- persistence -----------------------------------------------------------------------------------------

void BrowserTabs::saveTabs(Attributes& attributes) const {
    if (!(browser.browserFlags & Browser::kSaveStates)) return;
    // Queued values add to those already under the key, so the old tabs are removed first;
    // otherwise a later save would repeat them.
    attributes.removeAttribute("states");
    for (Object* state : states)
        attributes.queueAttribute("states", [state] {
            Variant value;
            value.setObjectShared(static_cast<IScriptable*>(state));
            return value;
        }());
    Attributes::setInt64Value(
        attributes, "stateIndex",
        browser.getParams().findParameterByTag(Browser::kBrowserStates)->getValue().asInt());
}

void BrowserTabs::loadTabs(Attributes& attributes) {
    std::int32_t index = 0;
    if (browser.browserFlags & Browser::kSaveStates) {
        bool dropped = false;
        while (ObjectRef<BrowserState> state =
                   Attributes::unqueueObject<BrowserState>(attributes, "states")) {
            // The loop goes on past the limit so that the queue is emptied: of 300 stored tabs,
            // 256 are added to an empty array and 44 dropped.
            if (states.count() >= kMaxStates) {
                dropped = true;
                continue;
            }
            add(state.get());
        }
        if (dropped) debugWarning("Browser: tabs past %d were dropped\n", kMaxStates);
        Attributes::getIntValue(attributes, index, "stateIndex");
    }
    bool created = false;
    if (states.isEmpty()) {
        add(makeRef<BrowserState>().get());
        created = true;
    }
    // At least one tab exists by now, so the range is valid: with three tabs, a stored 7 becomes 2
    // and -1 becomes 0.
    index = std::clamp(index, 0, states.count() - 1);
    setQuietly(browser, Browser::kBrowserStates, Variant(index));
    select(static_cast<BrowserState*>(states.at(index)));
    if (created)
        if (BrowserNode* root = browser.getCurrentRoot()) rename(root->getTitle());
}

bool BrowserTabs::saveStates(Attributes& attributes) {
    TZ_ASSERT_MAIN_THREAD();
    ParamContainer& params = browser.getParams();
    saveTabs(attributes);
    Attributes::setInt64Value(attributes, "showThumbnails",
                              params.findParameterByTag(Browser::kShowThumbnails)->getValue().asBool() ? 1
                                                                                                       : 0);
    Attributes::setInt64Value(attributes, "listViewType",
                              params.findParameterByTag(Browser::kListViewType)->getValue().asInt());
    if (browser.browserFlags & Browser::kHasListMode)
        Attributes::setInt64Value(attributes, "listMode",
                                  params.findParameterByTag(Browser::kListMode)->getValue().asBool() ? 1 : 0);
    auto children = makeRef<Attributes>();
    Storage childStorage(*children);
    if (browser.saveChildStates(childStorage) && !children->isEmpty())
        Attributes::setObjectValue(attributes, "childs", children->asUnknown(), IAttributes::kShare);
    return true;
}

// The order matters: list type and list mode are set before loadTabs, whose select applies a tab
// to the views of the active mode. Each value starts from the present setting, so a missing
// attribute changes nothing.
bool BrowserTabs::loadStates(Attributes& attributes) {
    TZ_ASSERT_MAIN_THREAD();
    Variant value;
    if (attributes.getAttribute(value, "childs"))
        if (Attributes* children = Attributes::cast(value.asUnknown())) {
            Storage childStorage(*children);
            browser.loadChildStates(childStorage, false);
        }
    const std::uint64_t thumbnailBit = std::uint64_t{Browser::kThumbnailOption} << 32;
    bool thumbnails = (browser.treeViewOptions & thumbnailBit) != 0;
    Attributes::getBoolValue(attributes, thumbnails, "showThumbnails");
    browser.treeViewOptions =
        thumbnails ? (browser.treeViewOptions | thumbnailBit) : (browser.treeViewOptions & ~thumbnailBit);
    setQuietly(browser, Browser::kShowThumbnails, Variant(thumbnails));
    std::int32_t listType =
        browser.getParams().findParameterByTag(Browser::kListViewType)->getValue().asInt();
    Attributes::getIntValue(attributes, listType, "listViewType");
    setQuietly(browser, Browser::kListViewType, Variant(listType));
    bool listMode = browser.isListMode();
    if (browser.browserFlags & Browser::kHasListMode)
        Attributes::getBoolValue(attributes, listMode, "listMode");
    browser.getViews().setListMode(listMode);
    setQuietly(browser, Browser::kListMode, Variant(listMode));

    loadTabs(attributes);
    browser.getSearchLink().updateSearchResultView();
    return true;
}

void BrowserTabs::attachSettings() {
    TZ_ASSERT_MAIN_THREAD();
    settingsHook = makeRef<BrowserSettingsHook>(browser);
    XmlSettings::instance().addObserver(
        static_cast<ISettingsObserver*>(settingsHook.get())); // restores the tabs at once
}

void BrowserTabs::detachSettings() {
    TZ_ASSERT_MAIN_THREAD();
    // The hook is null after the first call, so terminate and the destructor can both come here.
    if (!settingsHook) return;
    // Removing the observer stores the tabs through the hook, so the browser may be forgotten only
    // afterwards.
    XmlSettings::instance().removeObserver(
        static_cast<ISettingsObserver*>(settingsHook.get())); // stores the tabs
    settingsHook->forgetBrowser();
    settingsHook = nullptr;
}

Attributes& BrowserTabs::getSettingsAttributes() {
    String path("Browser.");
    path.append(browser.getName());
    return XmlSettings::instance().getAttributes(path);
}

void BrowserTabs::restoreFromSettings() {
    TZ_ASSERT_MAIN_THREAD();
    loadStates(getSettingsAttributes());
    // Set only now, this lets storeToSettings run; a browser whose tabs were never loaded does not
    // overwrite the stored ones.
    statesRestored = true;
}

void BrowserTabs::storeToSettings() {
    TZ_ASSERT_MAIN_THREAD();
    // The current tab was recorded when its view went; recording it again here, with the views gone,
    // would lose its list focus.
    if (!statesRestored) return;
    saveStates(getSettingsAttributes());
}

void BrowserTabs::restoreRequested() {
    TZ_ASSERT_MAIN_THREAD();
    // Views restoring a saved state know it by the GUI's update flag.
    const bool wasUpdating = ZorvGetGUI().setUpdateFlag(true);
    if (statesRestored)
        restoreCurrent();
    else
        restoreFromSettings();
    ZorvGetGUI().setUpdateFlag(wasUpdating);
}

void BrowserTabs::onModelViewChanged(BrowserModelBase& model, IUnknown* view, bool attached) {
    TZ_ASSERT_MAIN_THREAD();
    BrowserModelBase* active = browser.isListMode()
                                   ? static_cast<BrowserModelBase*>(browser.getViews().getListModel())
                                   : static_cast<BrowserModelBase*>(browser.getViews().getTreeModel());
    // A view of the model that is not in use must not overwrite the current tab or start a
    // restore.
    if (&model != active) return;
    if (attached) {
        // The restore is posted, not run inside the attach call. It is left out once if search
        // results were shown when the last active view went.
        if (!searchResultsShown)
            ZorvGetSignalHandler().postMessage(static_cast<IObserver*>(&browser),
                                               new Message(MutableCString("restoreState")), 0);
        searchResultsShown = false;
        // The chosen type is kept in the parameter, so a newly attached list view is given it
        // here.
        if (browser.isListMode())
            if (ItemView* list = Browser::itemViewOf(browser.getViews().getListView()))
                if (auto options = adoptRef(tz::queryInterface<IListViewOptions>(list->asUnknown())))
                    if (IParameter* type = browser.getParams().findParameterByTag(Browser::kListViewType))
                        options->setViewType(type->getValue().asInt());
        return;
    }
    searchResultsShown = browser.getSearchLink().isSearchResultShown();
    if (current) store(current, view);
}

void BrowserTabs::answerDataTarget(IUnknown* result) {
    IUnknown* child = browser.getObject("tabsDropTarget", IDataTarget::iid);
    auto target = adoptRef(child ? tz::queryInterface<IDataTarget>(child) : nullptr);
    auto holder = adoptRef(result ? tz::queryInterface<IVariantValue>(result) : nullptr);
    if (!target || !holder) return;
    Variant value;
    value.setObject(unknown_cast<Object>(target.get()));
    holder->setVariant(value);
}

} // namespace tz
