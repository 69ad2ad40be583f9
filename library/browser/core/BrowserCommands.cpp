// The browser's commands: its table behind the focus guard, the commands on items, the context and tab
// menus, and the node remover.
#include "library/browser/core/BrowserCommands.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IListParameter.h"
#include "framework/controls/itemviews/ItemView.h"

#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserState.h"
#include "library/browser/core/NodeRemover.h"
#include "platform/gui/services/Desktop.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/views/ViewController.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/CommandRouter.h"
#include "platform/uibase/Menus.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace tz {

namespace {

BEGIN_TRANSLATIONS("Browser");
// These are the texts shown to the user and differ from the command names: "Up" stands for "Ascend
// Root" and "New Tab From Here" for "New Tab". They can be reworded without touching the command
// table.
TranslatedString upTitle("Up");
TranslatedString resetRootTitle("Reset Root");
TranslatedString newTabTitle("New Tab From Here");
TranslatedString newRootTabTitle("New Root Tab");
TranslatedString closeTabTitle("Close Tab");
TranslatedString renameTabTitle("Rename Tab");
TranslatedString refreshTitle("Refresh");
END_TRANSLATIONS;

/** Adds a "Browser" command titled in the user's language. */
void addBrowserItem(IContextMenu& menu, TranslatedString& title, const char* name) {
    // The title is translated, but the command name goes into the menu item as it is, since
    // interpret compares it letter by letter with the names in the table.
    const MutableCString text(title.get(), kEncodingUTF8);
    menu.addCommandItem(text.str(), "Browser", name, nullptr);
}

} // namespace

// For a command, interpret uses the first row whose category and name match, so order matters if
// two rows could match. The size is written out: with fewer than 12 rows given, the rest would
// hold null strings, which interpret would pass to strcmp. "Next" and "Previous" share one handler
// that tells them apart by name. The third column is used for announcing the command, not for
// matching.
const BrowserCommands::Row BrowserCommands::kRows[12] = {
    {"Browser", "Ascend Root", "", &BrowserCommands::ascendRoot},
    {"Browser", "Reset Root", "", &BrowserCommands::resetRoot},
    {"Browser", "New Tab", "", &BrowserCommands::newTab},
    {"Browser", "New Root Tab", "", &BrowserCommands::newRootTab},
    {"Browser", "Close Tab", "", &BrowserCommands::closeTab},
    {"Browser", "Rename Tab", "", &BrowserCommands::renameTab},
    {"Browser", "Refresh", "", &BrowserCommands::refresh},
    {"Browser", "Insert Selected Item", "Replace", &BrowserCommands::insertSelectedItem},
    {"Navigation", "Next", "", &BrowserCommands::navigateNextPrevious},
    {"Navigation", "Previous", "", &BrowserCommands::navigateNextPrevious},
    {"Navigation", "Enter", "", &BrowserCommands::navigateEnter},
    {"Navigation", "Back", "", &BrowserCommands::navigateBack},
};

namespace {

// The variable exists for the side effect of its initializer, which enters the rows in the command
// list during static initialization. It has to stay below kRows in this file, as it reads the
// table.
[[maybe_unused]] const bool commandsAnnounced = [] {
    for (const BrowserCommands::Row& row : BrowserCommands::kRows)
        CommandDefinitionList::instance().add({row.category, row.name, row.arguments, 0});
    return true;
}();

/** The command handler of the controller behind a view face that lies in a window, or null. */
ObjectRef<ICommandHandler> viewCommandHandler(IItemView* face) {
    auto* control = face ? unknown_cast<ItemView>(face) : nullptr;
    IView* view = control ? control->getView() : nullptr;
    // A view that is not in a window gets no commands, so a control that has been made but is not
    // on screen is passed over.
    if (!view || !view->getWindow()) return {};
    return adoptRef(tz::queryInterface<ICommandHandler>(control->asUnknown()));
}

// Sends a command again under another name, through the browser's own entry point. The names used,
// "Up", "Down", "Left" and "Right", match no row of the table, so the second pass goes on to the
// views and cannot come back here. The result is true even if nobody took the command.
bool send(Browser& browser, const CommandRequest& command, const char* category, const char* name) {
    CommandRequest again = command;
    again.category = category;
    again.name = name;
    browser.interpretCommand(again);
    return true;
}

} // namespace

// ---- dispatch --------------------------------------------------------------------------------------------

bool BrowserCommands::isBrowserViewFocused() const {
    IItemView* tree = browser.getViews().getTreeView();
    IItemView* list = browser.getViews().getListView();
    return (tree && browser.getViews().isViewFocused(tree)) ||
           (list && browser.getViews().isViewFocused(list));
}

// Offers a command in a fixed order: the search, when the focus is outside the browser's views;
// then the table; then the two views; last the component with its children. The first taker ends
// the round. A checkOnly call takes the same path and asks whether the command is available,
// without reporting any use.
bool BrowserCommands::interpret(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    const bool searchShown = browser.getSearchLink().isSearchResultShown();
    if (browser.getSearchLink().getSearch() && !isBrowserViewFocused()) {
        Component& searchChild = browser.getSearchLink().getSearch()->getSearchComponent();
        // The search child goes first only while its results are shown. If it declines, the
        // command carries on through the steps below.
        if (searchShown && searchChild.checkCommandCategory(command) && searchChild.interpretCommand(command))
            return true;
        // The workspace opens its browser panel for the search.
        if (std::strcmp(command.getCategory(), "Edit") == 0 && std::strcmp(command.getName(), "Search") == 0)
            if (ICommandRouter* router = ZorvGetCommandRouter()) {
                auto arguments = makeRef<Attributes>();
                Attributes::setStringValue(*arguments, "workspaceID",
                                           RootComponent::instance().getApplicationId().str(),
                                           kEncodingASCII);
                Attributes::setInt64Value(*arguments, "State", 1);
                // A check ends here when the router can open the panel. A real command does not:
                // the panel is opened and the command still runs on below, so that it can reach
                // whatever handles the search itself.
                if (router->routeCommand("View", "Browser", arguments->asUnknown(), command.checkOnly) &&
                    command.checkOnly)
                    return true;
            }
    }
    for (const Row& row : kRows) {
        if (std::strcmp(row.category, command.getCategory()) != 0) continue;
        // An empty name in a row stands for any command of its category.
        if (*row.name && std::strcmp(row.name, command.getName()) != 0) continue;
        // While search results are shown, the table is closed except for names that begin with
        // these 16 characters, because the other rows act on the tree and list that the results
        // stand in for.
        if (searchShown && std::strncmp(row.name, "Insert Selected ", 16) != 0) continue;
        // The guard: every row but "Insert Selected Item" wants the focus in one of the browser's views.
        const bool insert = row.handler == &BrowserCommands::insertSelectedItem;
        // Inserting needs just one of the views to exist, so it also works while the focus is
        // elsewhere, for example in the editor that is to receive the item.
        const bool allowed = insert ? (browser.getViews().getTreeView() || browser.getViews().getListView())
                                    : isBrowserViewFocused();
        if (allowed && (this->*row.handler)(command)) {
            if (!command.checkOnly) reportBrowserUsage(browser);
            return true;
        }
        break; // later rows are not tried
    }
    // The views: the list view's first when it holds the focus.
    IItemView* first = browser.getViews().getTreeView();
    // The tree view is asked first unless the list view has the focus, in which case the two are
    // swapped. Either may be null; viewCommandHandler then returns an empty reference.
    IItemView* second = browser.getViews().getListView();
    if (second && browser.getViews().isViewFocused(second)) std::swap(first, second);
    for (IItemView* view : {first, second})
        if (ObjectRef<ICommandHandler> handler = viewCommandHandler(view))
            if (handler->interpretCommand(command)) {
                if (!command.checkOnly) reportBrowserUsage(browser);
                return true;
            }
    // The call names Component explicitly. A plain interpretCommand would reach the browser's
    // override, which calls this method again without end.
    if (browser.Component::interpretCommand(command)) {
        if (!command.checkOnly) reportBrowserUsage(browser);
        return true;
    }
    return false;
}

// ---- the table's handlers -------------------------------------------------------------------------------

BrowserNode* BrowserCommands::getHomeRoot() {
    // The owner's default root wins over the tree root. Both root commands compare with this node,
    // so it is the upper limit for "Ascend Root" and the target of "Reset Root".
    return browser.defaultRoot ? browser.defaultRoot : browser.getTreeRoot();
}

bool BrowserCommands::ascendRoot(const CommandRequest& command) {
    BrowserNode* root = browser.getCurrentRoot();
    // Besides the flag, the root needs a parent and must not be the home root yet. With the
    // default flags, 0x2, the test against kRootChanges, 0x8, gives 0 and the command is refused.
    if (!(browser.browserFlags & Browser::kRootChanges) || !root || !root->getParent() ||
        root == getHomeRoot())
        return false;
    if (!command.checkOnly) browser.getNodeTree().setRoot(root->getParent(), true, true);
    return true;
}

bool BrowserCommands::resetRoot(const CommandRequest& command) {
    // At the home root there is nothing to reset, so the command reports itself as unavailable.
    if (!(browser.browserFlags & Browser::kRootChanges) || browser.getCurrentRoot() == getHomeRoot())
        return false;
    if (!command.checkOnly) browser.getNodeTree().setRoot(getHomeRoot(), true, true);
    return true;
}

// Opens a tab that starts at the focused folder, by copying the current tab and moving the copy's
// root. It is refused when the focus is missing or not a folder.
bool BrowserCommands::newTab(const CommandRequest& command) {
    BrowserNode* focus = browser.getFocusNode();
    if (!focus || !focus->isFolder()) return false;
    BrowserState* current = browser.getTabs().getCurrent();
    if (command.checkOnly || !current) return true;
    // The tab is stored first so that the clone carries its present state and focusPath names the
    // folder focused now, not the one from the last store.
    browser.getTabs().store(current, nullptr);
    ObjectRef<Object> copy = adoptRef(current->clone());
    auto* state = static_cast<BrowserState*>(copy.get());
    // The path of the focus becomes the root of the new tab. When it is empty, the copy keeps the
    // root of the tab it came from.
    if (!state->focusPath.isEmpty()) state->setRootPath(state->focusPath);
    browser.getTabs().add(state);
    // The renaming has to follow the selection: rename takes no tab and so works on the current
    // one, and the title comes from the root that the selection has just set.
    browser.getTabs().select(state);
    if (BrowserNode* root = browser.getCurrentRoot()) browser.getTabs().rename(root->getTitle());
    return true;
}

bool BrowserCommands::newRootTab(const CommandRequest& command) {
    if (!command.checkOnly) browser.getTabs().openRootTab();
    return true;
}

bool BrowserCommands::closeTab(const CommandRequest& command) {
    // At least one tab must stay: with two tabs one can be closed, with one the command is
    // unavailable.
    if (!browser.getTabs().getCurrent() || browser.getTabs().getStates().count() < 2) return false;
    return command.checkOnly || browser.getTabs().closeCurrent();
}

bool BrowserCommands::renameTab(const CommandRequest& command) {
    BrowserState* current = browser.getTabs().getCurrent();
    if (!current) return false;
    if (command.checkOnly) return true;
    // The dialog edits a copy, so the tab keeps its name when the user cancels or leaves the text
    // as it was. The command counts as handled in those cases too.
    String name = current->name;
    if (askTabName(name) && !(name == current->name)) browser.getTabs().rename(name);
    return true;
}

bool BrowserCommands::askTabName(String& name) {
    return runTextDialog(name, "Name", renameTabTitle.get(), "RenameBrowserTabDialog",
                         IDialogBuilder::kModelessDialog | IDialogBuilder::kFormStyle);
}

bool BrowserCommands::refresh(const CommandRequest& command) {
    // The focused node is refreshed by itself first, then the whole tree. A check answers true
    // without touching either.
    if (!command.checkOnly && prepareRefresh()) browser.getNodeTree().refreshAll(false);
    return true;
}

// Picks the node to refresh by mode: in list mode the list's focus or, failing that, the folder it
// shows; otherwise the browser's focus node. The current root is left out, since the refreshAll
// that follows covers it. The result is true even when there was no node.
bool BrowserCommands::prepareRefresh() {
    BrowserNode* node = nullptr;
    BrowserListModel* list = browser.getViews().getListModel();
    if (browser.isListMode() && list) {
        node = list->getFocusNode(true);
        if (!node) node = list->getCurrentFolder();
    } else {
        node = browser.getFocusNode();
    }
    if (node && node != browser.getCurrentRoot()) node->refresh(false);
    return true;
}

bool BrowserCommands::insertSelectedItem(const CommandRequest& command) {
    ObjectRef<IUnknown> object;
    if (browser.getSearchLink().isSearchResultShown()) {
        // The result's file is copied into a new Url, whose first reference adoptRef takes over,
        // so the message does not depend on the search keeping its own.
        if (Url* file = browser.getSearchLink().getFocusedSearchResultFile())
            object = adoptRef<IUnknown>(static_cast<IUrl*>(new Url(*file)));
    } else if (BrowserNode* focus = browser.getFocusNode()) {
        object = adoptRef(focus->asObject());
    }
    // Without an object the handler declines, and the command may still be taken by a view or a
    // child.
    if (!object) return false;
    if (command.checkOnly) return true;
    bool replace = false;
    // The invoker may be null or carry no attributes; replace then stays false and the item is
    // inserted without replacing.
    if (auto arguments =
            adoptRef(command.invoker ? tz::queryInterface<IAttributes>(command.invoker) : nullptr))
        Attributes::getBoolValue(*arguments, replace, "Replace");
    Variant value;
    if (auto face = adoptRef(tz::queryInterface<IScriptable>(object.get())))
        value.setObjectShared(face.get());
    auto message = makeRef<Message>("InsertData", value, Variant(replace ? 1 : 0));
    // The subject is made on the first insertion and kept for later ones. Whoever observes it
    // under this name gets the message; the command returns true without knowing whether anyone
    // did.
    static NamedSubject editing("Zorv.Editing");
    editing.signal(*message);
    return true;
}

bool BrowserCommands::navigateNextPrevious(const CommandRequest& command) {
    if (command.checkOnly) return true;
    // Two commands arrive here, so a name without "Next" in it means "Previous". In list mode they
    // become right and left, otherwise down and up.
    const bool next = std::strstr(command.getName(), "Next") != nullptr;
    if (browser.isListMode()) return send(browser, command, "Navigation", next ? "Right" : "Left");
    return send(browser, command, "Navigation", next ? "Down" : "Up");
}

bool BrowserCommands::navigateEnter(const CommandRequest& command) {
    if (command.checkOnly) return true;
    if (browser.isListMode()) {
        // List mode opens the focused node directly. Without a focus nothing happens, yet the
        // command counts as handled and goes no further.
        if (BrowserNode* focus = browser.getFocusNode()) browser.getNodeTree().openNode(focus);
        return true;
    }
    return send(browser, command, "Navigation", "Right");
}

bool BrowserCommands::navigateBack(const CommandRequest& command) {
    if (command.checkOnly) return true;
    if (browser.isListMode()) {
        BrowserListModel* list = browser.getViews().getListModel();
        BrowserNode* folder = list ? list->getCurrentFolder() : nullptr;
        // Goes up one folder from the one the list shows. At a folder without a parent the list
        // stays where it is, and the command still counts as handled.
        if (folder && folder->getParent()) browser.getNodeTree().openNode(folder->getParent());
        return true;
    }
    return send(browser, command, "Navigation", "Left");
}

// ---- commands on items ------------------------------------------------------------------------------------

bool BrowserCommands::interpretNodeCommand(Browser& browser, const CommandRequest& command, IUnknown* model,
                                           BrowserNode* node, Container* selection) {
    // The model has to be one of the browser's own; a command from any other model is declined
    // before the nodes are looked at.
    auto* owner = unknown_cast<BrowserModelBase>(model);
    if (!owner) return false;
    const bool checkOnly = command.checkOnly;
    if (std::strcmp(command.getCategory(), "Edit") == 0 && std::strcmp(command.getName(), "Delete") == 0) {
        // The local reference ends with this method. If the removal is put off, perform has taken
        // a further one, so the remover lives until the work is done.
        auto remover = makeRef<NodeRemover>(browser);
        if (selection)
            for (Object* each : *selection)
                remover->addNode(static_cast<BrowserNode*>(each));
        return remover->perform(checkOnly);
    }
    if (std::strcmp(command.getCategory(), "Browser") == 0 &&
        std::strcmp(command.getName(), "Set as Root") == 0) {
        if (!(browser.browserFlags & Browser::kRootChanges)) return false;
        // With several nodes selected, the first one decides. It must be a browser node with nodes
        // below it, as a root without any would leave the tree empty.
        Object* first = selection ? selection->at(0) : nullptr;
        auto* target =
            first && first->canCast(BrowserNode::typeInfo) ? static_cast<BrowserNode*>(first) : nullptr;
        if (!target || !target->hasSubNodes()) return false;
        if (!checkOnly) {
            browser.getNodeTree().setRoot(target, true, true);
            reportBrowserUsage(browser);
        }
        return true;
    }
    // A command from the menu of the root or the empty area concerns the current root alone.
    bool rootMenu = false;
    // Each step may find nothing: no invoker, no menu, no context menu or no context name.
    // rootMenu then stays false and the selection is used.
    if (auto item = adoptRef(command.invoker ? tz::queryInterface<IMenuItem>(command.invoker) : nullptr))
        if (IMenu* menu = item->getMenu())
            if (IContextMenu* context = menu->getContextMenu())
                rootMenu =
                    std::strcmp(context->getContextName() ? context->getContextName() : "", "TreeRoot") == 0;
    ObjectArray nodes;
    // The list holds a reference to each node, matched by the retain before each add. A command
    // may remove nodes from the tree or change the selection, and the loop below must still have
    // valid pointers.
    nodes.setOwnsItems(true);
    if (rootMenu) {
        if (BrowserNode* root = browser.getCurrentRoot()) {
            root->retain();
            nodes.add(root);
        }
    } else if (selection) {
        for (Object* each : *selection) {
            each->retain();
            nodes.add(each);
        }
    } else if (node) {
        node->retain();
        nodes.add(node);
    }
    // The first node that accepts gets the whole list and ends the loop, so a command for five
    // nodes is performed once for the group, not five times.
    for (Object* each : nodes)
        if (static_cast<BrowserNode*>(each)->interpretCommand(command, &nodes)) {
            if (!checkOnly) reportBrowserUsage(browser);
            return true;
        }
    return false;
}

// ---- menus -----------------------------------------------------------------------------------------------

bool BrowserCommands::parseTabMenuIndex(const char* name, std::int64_t& index) {
    static constexpr char kPrefix[] = "TabView:browserStates";
    if (!name || std::strncmp(name, kPrefix, 21) != 0) return false;
    const std::size_t length = std::strlen(name);
    if (length <= 22) return false;
    // The 21-character prefix and one separator, then a 64-bit decimal number that fills the rest.
    const char* first = name + 22;
    const char* last = name + length;
    std::int64_t value = 0;
    // from_chars takes no leading blanks and reports a number too large for 64 bits as an error.
    // The test of end against last refuses trailing text such as "3x". A negative number does
    // pass, so the caller has to check the range.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) return false;
    index = value;
    return true;
}

tresult BrowserCommands::extendContextMenu(IContextMenu* menu) {
    TZ_ASSERT_MAIN_THREAD();
    if (!menu) return kResultFailed;
    auto full = adoptRef(tz::queryInterface<IMenu>(menu));
    // The menu's own name is preferred; the context name serves when the menu has no IMenu face or
    // no name.
    const char* name = full && full->getMenuName() ? full->getMenuName() : menu->getContextName();
    if (name && std::strncmp(name, "TabView:browserStates", 21) == 0 && std::strlen(name) > 22) {
        std::int64_t index = 0;
        // The index is checked against the number of tabs while it is still 64 bits wide, so the
        // cast to 32 bits below cannot cut it. The tab is selected first because the menu's
        // commands act on the current tab. A bad index leaves the selection alone, and the menu is
        // still filled.
        if (parseTabMenuIndex(name, index) && index >= 0 && index < browser.getTabs().getStates().count())
            browser.getTabs().select(static_cast<BrowserState*>(
                browser.getTabs().getStates().at(static_cast<std::int32_t>(index))));
        if (browser.getViews().getTreeModel()) {
            browser.getViews().getTreeModel()->appendItemMenu(menu, ItemIndex::object(nullptr), nullptr);
            menu->addSeparator();
        }
    }
    if (browser.browserFlags & Browser::kRootChanges) {
        addBrowserItem(*menu, upTitle, "Ascend Root");
        addBrowserItem(*menu, resetRootTitle, "Reset Root");
    }
    if (browser.browserFlags & Browser::kTabCommands) {
        menu->addSeparator();
        // "New Tab" changes the root, so it needs both flags. With 0x18 the menu gets the root and
        // tab entries; with 0x10 alone, the tab entries without "New Tab"; with the default 0x2,
        // neither group.
        if (browser.browserFlags & Browser::kRootChanges) addBrowserItem(*menu, newTabTitle, "New Tab");
        addBrowserItem(*menu, newRootTabTitle, "New Root Tab");
        addBrowserItem(*menu, closeTabTitle, "Close Tab");
        addBrowserItem(*menu, renameTabTitle, "Rename Tab");
    }
    if (!browser.getTabs().wereSearchResultsShown()) addBrowserItem(*menu, refreshTitle, "Refresh");
    return kResultOk;
}

// ---- NodeRemover -----------------------------------------------------------------------------------------

NodeRemover::NodeRemover(Browser& browser) : browser(browser) {
    // The remover can outlive the command that made it when a step is put off, so it keeps the
    // browser alive. The two lists set to own their items release what addNode and addRemovedNode
    // retain; pending holds plain pointers to nodes that the first list keeps.
    browser.retain();
    nodes.setOwnsItems(true);
    removedNodes.setOwnsItems(true);
}

NodeRemover::~NodeRemover() {
    // The nodes go first: the browser's tree may be what holds them otherwise.
    pending.removeAll();
    nodes.removeAll();
    removedNodes.removeAll();
    browser.release();
}

void NodeRemover::addNode(BrowserNode* node) {
    if (!node) return;
    node->retain();
    nodes.add(node);
}

// Called while run goes through the nodes: a node that has dealt with others marks them here, and
// run then passes them over.
void NodeRemover::setHandled(BrowserNode* node) { pending.remove(node); }

void NodeRemover::addRemovedNode(BrowserNode* node) {
    // A node is entered once, however often it is reported, so it is retained once and taken out
    // of the tree once.
    if (!node || removedNodes.index(node) >= 0) return;
    node->retain();
    removedNodes.add(node);
}

bool NodeRemover::perform(bool check) {
    // The desktop is offered the work first. If it accepts, true is returned before anything has
    // been removed, and "perform" comes back later through interpretCommand. A check does not go
    // that way, because its answer is needed at once.
    if (!check && ZorvGetDesktop().offerCommand("", "perform", static_cast<ICommandHandler*>(this))) {
        retain(); // until the desktop delivers "perform"
        return true;
    }
    return run(check);
}

bool NodeRemover::run(bool check) {
    checkOnly = check;
    // pending starts as a copy of the nodes. With A, B and C, if A's removeNodes also marks C as
    // handled, B is still called but C is not, so a node can remove its neighbours together with
    // itself.
    pending.removeAll();
    for (Object* node : nodes)
        pending.add(node);
    if (check) {
        // One node that can be removed is enough to make the command available. pending is not
        // consulted here.
        for (Object* node : nodes)
            if (static_cast<BrowserNode*>(node)->removeNodes(*this)) return true;
        return false;
    }
    for (Object* node : nodes) {
        if (pending.isEmpty()) break;
        if (pending.index(node) >= 0) static_cast<BrowserNode*>(node)->removeNodes(*this);
    }
    reportBrowserUsage(browser);
    // The nodes have done their part by now; what remains is taking them out of the tree and its
    // views. That happens at once or, with deferTreeUpdate set, when the posted message arrives.
    if (deferTreeUpdate) {
        retain(); // until "removeNodes" arrives
        ZorvGetSignalHandler().postMessage(static_cast<IObserver*>(this),
                                           new Message(MutableCString("removeNodes")), 0);
    } else {
        removeFromTree();
    }
    return true;
}

bool NodeRemover::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getName(), "perform") != 0) return false;
    run(false); // the desktop took it once: the steps after the deferral
    // This may be the last reference and destroy the remover, so no member may be used after it.
    release();  // the reference kept for the desktop
    return true;
}

void NodeRemover::notify(ISubject*, IMessage& message) {
    if (std::strcmp(message.getID().str(), "removeNodes") != 0) return;
    removeFromTree();
    release(); // the reference kept for the message
}

void NodeRemover::removeFromTree() {
    // removedNodes still holds a reference to each node while the browser takes it out of its
    // parent, so none is destroyed halfway. The references go afterwards, in one step.
    for (Object* node : removedNodes)
        browser.removeNode(static_cast<BrowserNode*>(node));
    removedNodes.removeAll();
    if (IItemView* tree = browser.getViews().getTreeView()) tree->selectAll(false);
}

} // namespace tz
