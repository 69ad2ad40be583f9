/*
 * Sends named commands, context menu requests and node deletions to a browser and checks what they
 * change in its tree, its tabs and the messages it sends. The fixture builds root / Alpha / Sub
 * and root / Beta from nodes that count removal requests, starts with one tab and puts a tree view
 * and a list view into a window. Several tests send a request twice: first as a check, which must
 * change nothing, then for real. Work that the browser posts takes effect when the test pumps the
 * signal handler, so expectations stand on both sides of that call.
 */
#include "library/browser/core/NodeRemover.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserState.h"
#include "platform/gui/services/Dialogs.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace browsercommandstest {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** A node that, asked to remove, takes every pending node and lists it for the tree, finishing later. */
class DeletableNode : public FolderNode {
public:
    using FolderNode::FolderNode;
    bool removeNodes(NodeRemover& remover) override {
        // A check answers before it touches the counter or the pending nodes; the delete test
        // relies on the count still being 0 after one.
        if (remover.isCheckOnly()) return true;
        asked++;
        // The pending nodes are copied first, so that marking them as handled does not happen
        // while the remover's own list is being walked.
        std::vector<BrowserNode*> all;
        for (Object* node : remover.getPending())
            all.push_back(static_cast<BrowserNode*>(node));
        for (BrowserNode* node : all) {
            remover.setHandled(node);
            remover.addRemovedNode(node);
        }
        // With this flag set the nodes stay in the tree after the command has returned and leave
        // it when the posted message is delivered.
        remover.deferTreeUpdate = true;
        return true;
    }
    // Shared by all instances, so it gives the number of requests in total. It keeps its value
    // from one test to the next and has to be set to 0 before it is used.
    static int asked;
};
int DeletableNode::asked = 0;

/** Records menu entries ("-" for a separator). */
class Menu : public SimpleInterfaceObject<IContextMenu> {
public:
    explicit Menu(const char* name) : name(name) {}
    // Keeps the title alone, as it arrives. The expected lists therefore show translated texts
    // when a translator is set.
    tresult addCommandItem(const char* title, const char*, const char*, ICommandHandler*) override {
        items.emplace_back(title);
        return kResultOk;
    }
    tresult addSeparator() override {
        items.emplace_back("-");
        return kResultOk;
    }
    // Denies that an entry is present, so a caller that asks before adding is not led to leave one
    // out.
    bool hasCommandItem(const char*, const char*) const override { return false; }
    void setContextName(const char* text) override { name = text; }
    const char* getContextName() const override { return name.c_str(); }
    std::vector<std::string> items;
    std::string name;
};

/** Hears "InsertData" on "Zorv.Editing". */
class Editing : public Object {
public:
    // The flag is read from argument 1 as an integer. Argument 0 is not looked at, and messages
    // with another ID go unrecorded.
    void notify(ISubject*, IMessage& message) override {
        if (std::string(message.getID().str()) == "InsertData") replace.push_back(message.getArg(1).asInt());
    }
    std::vector<std::int32_t> replace;
};

class BrowserCommands : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // Gives code that knows messages only by their ID a way to create them; each call hands
        // out a newly allocated Message.
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerItemViews();
        // The second text becomes the title of the tree root, which is where the tab name
        // "Library" in the expectations comes from.
        browser = makeRef<Browser>(String("Commands"), String("Library"));
        alpha = new DeletableNode(String("Alpha"));
        sub = new DeletableNode(String("Sub"));
        alpha->addNode(sub);
        browser->addToRoot(alpha);
        beta = new DeletableNode(String("Beta"));
        browser->addToRoot(beta);
        // Loading from an empty list leaves one tab, named after the root. The tab counts and
        // names in the tests start from that.
        auto empty = makeRef<Attributes>();
        browser->getTabs().loadStates(*empty);
        window = makeWindow(Rect(0, 0, 400, 300));
        // adoptRef takes over the reference that makeView returns instead of adding another, so
        // setting the member to null later gives it up.
        treeView = adoptRef(browser->makeView("TreeView", Variant(), Rect(0, 0, 200, 300)));
        listView = adoptRef(browser->makeView("ListView", Variant(), Rect(200, 0, 400, 300)));
        window->addChild(treeView.get());
        window->addChild(listView.get());
        gui.runPass();
    }
    void TearDown() override {
        // The window and the views go first, so that no view still uses the browser's models when
        // terminate runs. The item views are unregistered after that.
        window = nullptr;
        treeView = nullptr;
        listView = nullptr;
        browser->terminate();
        browser = nullptr;
        unregisterItemViews();
        GUITest::TearDown();
    }
    // Wraps the names in a request and gives it to the browser. The result tells whether the
    // command was carried out or, for a check, whether it could be.
    bool run(const char* category, const char* name, bool checkOnly, IUnknown* invoker = nullptr) {
        CommandRequest command{category, name, checkOnly, invoker};
        return browser->interpretCommand(command);
    }
    std::vector<std::string> tabs() const {
        std::vector<std::string> out;
        for (Object* state : browser->getTabs().getStates())
            out.push_back(text(static_cast<BrowserState*>(state)->name));
        return out;
    }

    ObjectRef<Browser> browser;
    // The tree owns the nodes. Once one is removed, its pointer is good only as long as something
    // else holds the node.
    DeletableNode* alpha = nullptr;
    DeletableNode* sub = nullptr;
    DeletableNode* beta = nullptr;
    ObjectRef<IView> window;
    ObjectRef<IView> treeView;
    ObjectRef<IView> listView;
};

// Each row has one expected answer for the check and for the real run. For "Ascend Root" with the
// flag, the root at Sub and a focused view, the check answers true and leaves the root at Sub; the
// run then answers true and moves it.
TEST_F(BrowserCommands, EachCommandByFlagsAndTheFocusGuard) {
    struct Case {
        const char* name;
        std::uint32_t flags;
        bool rootAtSub;
        bool focused;
        bool expected;
    } const cases[] = {
        {"Ascend Root", 0, true, true, false},
        {"Ascend Root", Browser::kRootChanges, false, true, false}, // at the home root
        {"Ascend Root", Browser::kRootChanges, true, true, true},
        {"Ascend Root", Browser::kRootChanges, true, false, false}, // no view holds the focus
        {"Reset Root", Browser::kRootChanges, false, true, false},
        {"Reset Root", Browser::kRootChanges, true, true, true},
        {"Reset Root", Browser::kRootChanges | Browser::kTabCommands, true, true, true},
        {"New Tab", 0, false, true, true}, // the focus node is a folder
        {"New Tab", 0, false, false, false},
        {"New Root Tab", 0, false, true, true},
        {"Close Tab", 0, false, true, false}, // a single tab
        {"Rename Tab", Browser::kTabCommands, false, true, true},
        {"Refresh", 0, false, true, true},
        {"Insert Selected Item", 0, false, false, true}, // needs a view, not the focus
        {"Unknown", Browser::kRootChanges, false, true, false},
        {"", Browser::kRootChanges, true, true, false}, // no row of the table has an empty name
    };
    for (const Case& c : cases) {
        browser->browserFlags = c.flags | Browser::kSideBySide;
        // A null root stands for the tree root, so each row starts from a known place whatever the
        // command of the row before did.
        browser->getNodeTree().setRoot(c.rootAtSub ? static_cast<BrowserNode*>(sub) : nullptr);
        browser->setFocusNode(browser->getCurrentRoot(), true);
        ZorvSetFocusView(c.focused ? treeView.get() : nullptr);
        // The check has to come first: the real run may move the root or add a tab, and both
        // answers are judged from the same starting state.
        for (bool checkOnly : {true, false}) {
            const BrowserNode* rootBefore = browser->getCurrentRoot();
            const std::int32_t tabsBefore = browser->getTabs().getStates().count();
            EXPECT_EQ(run("Browser", c.name, checkOnly), c.expected) << c.name << " check " << checkOnly;
            if (checkOnly) {
                EXPECT_EQ(browser->getCurrentRoot(), rootBefore) << "a check changes nothing";
                EXPECT_EQ(browser->getTabs().getStates().count(), tabsBefore);
            }
        }
        // Rows that open a tab leave it behind, while the "Close Tab" row expects a single one.
        // The loop focuses the tree itself, as the row may have taken the focus away, and it ends
        // only because each command closes one tab.
        while (browser->getTabs().getStates().count() > 1) {
            ZorvSetFocusView(treeView.get());
            run("Browser", "Close Tab", false);
        }
    }
}

TEST_F(BrowserCommands, RootAndTabCommandsPerform) {
    browser->browserFlags |= Browser::kRootChanges;
    ZorvSetFocusView(treeView.get());
    browser->getNodeTree().setRoot(sub);
    EXPECT_TRUE(run("Browser", "Ascend Root", false));
    EXPECT_EQ(browser->getCurrentRoot(), alpha);
    EXPECT_TRUE(run("Browser", "Reset Root", false));
    EXPECT_EQ(browser->getCurrentRoot(), browser->getTreeRoot());

    // "New Tab" takes its root from the focused node, hence the focus on Sub. "New Root Tab" below
    // gives a tab named "Library" although Sub is the current root by then.
    browser->setFocusNode(sub, true);
    EXPECT_TRUE(run("Browser", "New Tab", false));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Library", "Sub"})) << "rooted at the focused folder";
    EXPECT_EQ(browser->getCurrentRoot(), sub);
    EXPECT_TRUE(run("Browser", "New Root Tab", false));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Library", "Sub", "Library"}));
    // Closing the last of three makes the second current; the first of three, the new first.
    EXPECT_TRUE(run("Browser", "Close Tab", false));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Library", "Sub"}));
    EXPECT_EQ(browser->getTabs().getStates().index(browser->getTabs().getCurrent()), 1);
    // Makes the list Library, Sub, Library again and selects index 0. After closing that one,
    // index 0 is still current but now means Sub.
    run("Browser", "New Root Tab", false);
    browser->getTabs().select(static_cast<BrowserState*>(browser->getTabs().getStates().at(0)));
    EXPECT_TRUE(run("Browser", "Close Tab", false));
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Sub", "Library"}));
    EXPECT_EQ(browser->getTabs().getStates().index(browser->getTabs().getCurrent()), 0);
}

TEST_F(BrowserCommands, InsertSelectedItemSignalsTheFocusNodeWithReplace) {
    auto editing = makeRef<Editing>();
    addNamedObserver("Zorv.Editing", editing.get());
    browser->setFocusNode(alpha, true);
    auto arguments = makeRef<Attributes>();
    arguments->setAttribute("Replace", Variant(1));
    EXPECT_TRUE(run("Browser", "Insert Selected Item", true));
    EXPECT_TRUE(editing->replace.empty()) << "a check signals nothing";
    EXPECT_TRUE(run("Browser", "Insert Selected Item", false));
    // The attribute list travels as the request's invoker, from which the command reads "Replace".
    // The run before had no invoker and accounts for the 0 in front of the 1.
    EXPECT_TRUE(run("Browser", "Insert Selected Item", false, arguments->asUnknown()));
    EXPECT_EQ(editing->replace, (std::vector<std::int32_t>{0, 1})) << "a missing \"Replace\" counts as 0";
    // The observer was registered under a name outside this test, so it is taken off before the
    // local reference to it ends.
    removeNamedObserver("Zorv.Editing", editing.get());
}

TEST_F(BrowserCommands, RenameTabAsksForTheNameAndRenamesOnlyAChange) {
    ZorvSetFocusView(treeView.get());
    // Headless, the dialog answers Cancel unless a script says otherwise: nothing changes.
    EXPECT_TRUE(run("Browser", "Rename Tab", false));
    EXPECT_EQ(tabs(), std::vector<std::string>{"Library"});
    // The headless UI remembers what it was asked to show, so the title and the style can be
    // checked without a real window.
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("dialog");
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, "Rename Tab");
    EXPECT_EQ(shown->number, IDialogBuilder::kModelessDialog | 0xC0000) << "the options and the style";
    // Queues an OK for the dialog with this title. Nothing edits the name meanwhile, so the tab is
    // confirmed under the name it already has.
    ZorvGetHeadlessUI().addReply({"dialog", "Rename Tab", -1, kDialogOkay, ""});
    EXPECT_TRUE(run("Browser", "Rename Tab", false));
    EXPECT_EQ(tabs(), std::vector<std::string>{"Library"}) << "confirmed unchanged";
}

// The index is what follows the 22 characters of "TabView:browserStates:", and it must be one
// whole number within 64 bits. Length alone does not decide: "TabView:other:1234567890" has 24
// characters and is refused. A negative number parses, so whoever uses the index has to check its
// range.
TEST_F(BrowserCommands, TabMenuNamesAsATable) {
    struct Case {
        const char* name;
        bool parsed;
        std::int64_t index;
    } const cases[] = {
        {"TabView:browserStates:", false, 0}, // 22 characters: no index
        {"TabView:browserStates:1", true, 1}, // 23 characters
        {"TabView:browserStates:-1", true, -1},
        {"TabView:browserStates:99999999999999999999", false, 0}, // past 64 bits
        {"TabView:browserStates:x1", false, 0},
        {"TabView:browserStates:12a", false, 0},
        {"TabView:other:1234567890", false, 0},
        {nullptr, false, 0},
    };
    for (const Case& c : cases) {
        std::int64_t index = 0;
        // The fixture has the same name as the class under test and hides it here, so the full
        // qualification is needed.
        EXPECT_EQ(::tz::BrowserCommands::parseTabMenuIndex(c.name, index), c.parsed)
            << (c.name ? c.name : "(null)");
        // The index is compared after a success only; the table makes no demand on the output of a
        // refused name.
        if (c.parsed) {
            EXPECT_EQ(index, c.index);
        }
    }
}

// The root flag brings "Up" and "Reset Root", the tab flag the separator and the tab entries. "New
// Tab From Here" takes both flags, so neither single-flag row lists it. "Refresh" comes last in
// each row.
TEST_F(BrowserCommands, ContextMenuEntriesByFlagsAndTheTabMenuSelectsItsTab) {
    struct Case {
        std::uint32_t flags;
        std::vector<std::string> items;
    } const cases[] = {
        {0, {"Refresh"}},
        {Browser::kRootChanges, {"Up", "Reset Root", "Refresh"}},
        {Browser::kTabCommands, {"-", "New Root Tab", "Close Tab", "Rename Tab", "Refresh"}},
        {Browser::kRootChanges | Browser::kTabCommands,
         {"Up", "Reset Root", "-", "New Tab From Here", "New Root Tab", "Close Tab", "Rename Tab",
          "Refresh"}},
    };
    for (const Case& c : cases) {
        browser->browserFlags = c.flags | Browser::kSideBySide;
        auto menu = makeRef<Menu>("");
        EXPECT_EQ(browser->extendContextMenu(menu.get()), kResultOk);
        EXPECT_EQ(menu->items, c.items) << c.flags;
    }
    browser->browserFlags = Browser::kSideBySide;
    // The temporary reference ends with this statement; the tab stays because the tab list holds
    // its own.
    browser->getTabs().add(makeRef<BrowserState>().get());
    auto tabMenu = makeRef<Menu>("TabView:browserStates:1");
    browser->extendContextMenu(tabMenu.get());
    EXPECT_EQ(browser->getTabs().getStates().index(browser->getTabs().getCurrent()), 1)
        << "opening a tab's menu selects it";
    EXPECT_EQ(tabMenu->items.back(), "Refresh");
    // The name parses to 7, but there are just two tabs, so the current one has to stay.
    auto bad = makeRef<Menu>("TabView:browserStates:7");
    browser->extendContextMenu(bad.get());
    EXPECT_EQ(browser->getTabs().getStates().index(browser->getTabs().getCurrent()), 1) << "no such tab";
}

/** Answers the browser's texts in German. */
class GermanBrowserTable final : public ITranslator {
public:
    // Texts of another table, a null table and texts missing from the list report no translation
    // and leave the output as it was.
    std::int32_t translate(String& out, const char* table, const char* text) override {
        if (!table || std::string(table) != "Browser") return kNoTranslation;
        for (const auto& [english, german] : kTexts)
            if (english == text) {
                out = String(german.c_str());
                return kTranslated;
            }
        return kNoTranslation;
    }
    const std::vector<std::pair<std::string, std::string>> kTexts = {
        {"Up", "Nach oben"},
        {"Reset Root", "Wurzel zuruecksetzen"},
        {"New Root Tab", "Neuer Tab"},
        {"Close Tab", "Tab schliessen"},
        {"Rename Tab", "Tab umbenennen"},
        {"Refresh", "Aktualisieren"},
        {"Set as Root", "Als Wurzel"},
        {"New Tab From Here", "Neuer Tab von hier"}};
};

/** Whether the browser's menu reads in German with the German table. */
bool menuInGerman(Browser& browser) {
    GermanBrowserTable table;
    setTranslator(&table);
    browser.browserFlags = Browser::kRootChanges | Browser::kTabCommands | Browser::kSideBySide;
    auto menu = makeRef<Menu>("");
    browser.extendContextMenu(menu.get());
    // The table is a local object, so it has to be unhooked before the function returns.
    setTranslator(nullptr);
    const std::vector<std::string> expected = {
        "Nach oben",      "Wurzel zuruecksetzen", "-", "Neuer Tab von hier", "Neuer Tab", "Tab schliessen",
        "Tab umbenennen", "Aktualisieren"};
    return menu->items == expected;
}

TEST_F(BrowserCommands, MenuTitlesComeFromTheBrowserTable) {
    // A translated text keeps its first answer for the process, so the check runs in a fresh process: one
    // forked from this would carry the texts earlier tests fetched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The menu check reports through the exit code, 0 for a German menu. _Exit ends the child
    // without running destructors or exit handlers, so nothing after the check can change that
    // code.
    EXPECT_EXIT(std::_Exit(menuInGerman(*browser) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(BrowserCommands, DeleteRemovesEachNodeOnceAfterThePostedTreeUpdate) {
    ObjectArray selection;
    selection.setOwnsItems(true);
    for (BrowserNode* node : {static_cast<BrowserNode*>(alpha), static_cast<BrowserNode*>(beta)}) {
        // The array releases its items when it goes, so each node gets a reference for it first.
        // That reference also keeps the nodes alive through the removal.
        node->retain();
        selection.add(node);
    }
    DeletableNode::asked = 0;
    CommandRequest check{"Edit", "Delete", true, nullptr};
    EXPECT_TRUE(::tz::BrowserCommands::interpretNodeCommand(
        *browser, check, browser->getViews().getListModel()->asUnknown(), nullptr, &selection));
    EXPECT_EQ(DeletableNode::asked, 0) << "a check removes nothing";
    // Alpha is asked first and marks both pending nodes as handled, so Beta is not asked again.
    // Had each node been asked, the counter would read 2.
    CommandRequest command{"Edit", "Delete", false, nullptr};
    EXPECT_TRUE(::tz::BrowserCommands::interpretNodeCommand(
        *browser, command, browser->getViews().getListModel()->asUnknown(), nullptr, &selection));
    EXPECT_EQ(DeletableNode::asked, 1) << "the first node handled the other";
    EXPECT_EQ(browser->findNodeByPath("root/Beta", true, false), beta) << "the tree waits for the message";
    // Delivers the posted tree update. Before this call Beta is still found by its path, after it
    // neither node is.
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(browser->findNodeByPath("root/Beta", true, false), nullptr);
    EXPECT_EQ(browser->findNodeByPath("root/Alpha", true, false), nullptr);
    // The third argument tells which of the browser's models the command came from. Null is
    // refused even though a selection is given.
    EXPECT_FALSE(::tz::BrowserCommands::interpretNodeCommand(*browser, command, nullptr, nullptr, &selection))
        << "no browser model";
}

TEST_F(BrowserCommands, ABrowserLetGoBeforeThePostedTreeUpdateLastsUntilItArrives) {
    auto other = makeRef<Browser>(String("Other"), String("Library"));
    auto* gamma = new DeletableNode(String("Gamma"));
    other->addToRoot(gamma);
    auto empty = makeRef<Attributes>();
    other->getTabs().loadStates(*empty);
    ObjectArray selection;
    selection.setOwnsItems(true);
    gamma->retain();
    selection.add(gamma);
    CommandRequest command{"Edit", "Delete", false, nullptr};
    EXPECT_TRUE(::tz::BrowserCommands::interpretNodeCommand(
        *other, command, other->getViews().getListModel()->asUnknown(), nullptr, &selection));
    // Gives up the test's own hold on Gamma, so from here on the node lives only through the
    // browser and whatever the command posted.
    selection.removeAll();
    other->terminate();
    // The test's last reference goes while the update is still queued. A message that did not hold
    // the browser would reach freed memory in the pump below.
    other = nullptr;
    ZorvGetSignalHandler().pump(); // the tree update reaches a browser still there
}

TEST_F(BrowserCommands, RefreshAllIsPostedForTheNextTurn) {
    ZorvSetFocusView(treeView.get());
    browser->setFocusNode(alpha, true);
    // The refresh itself runs in the pump that follows. Alpha was focused before it and has to be
    // focused again afterwards.
    browser->getNodeTree().refreshAll(true);
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(browser->getFocusNode(), alpha) << "the state is applied again after the refresh";
}

} // namespace browsercommandstest
} // namespace tz
