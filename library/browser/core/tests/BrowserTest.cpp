/*
 * Tests the browser as a whole: its parameters, node lookup by path, the tree and list models,
 * focus, refresh, menus, drops, tabs, the path bar and the built-in layout. The fixture holds a
 * small fixed tree and a listener that writes down each signal, and showViews adds real views in a
 * headless window for the tests that need them. Many behaviours differ with and without views, so
 * tests often check the models first and attach views later. Nodes belong to the tree, and tests
 * that remove or regrow them look the survivors up again or hold a reference. Posted work arrives
 * in a GUI pass or a pump.
 */
#include "library/browser/core/Browser.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/ScriptObject.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/Url.h"
#include "foundation/testing/ObjectTesting.h"
#include "foundation/testing/StorageTesting.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/BrowserExtender.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/core/BrowserState.h"
#include "library/browser/core/PathBar.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/Menu.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/ColumnList.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/ViewController.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }
// A null node gives "(none)", so tables can state a failed lookup as a plain text.
std::string titleOf(BrowserNode* node) { return node ? text(node->getTitle()) : "(none)"; }

template <class T>
T* controlOf(IView* view) {
    // Goes from a view to its controller by way of the controller host. A null view, a view
    // without a host and a controller of another class give null. The result is borrowed and lasts
    // no longer than the view keeps its controller.
    auto host = adoptRef(view ? tz::queryInterface<IViewControllerHost>(view) : nullptr);
    return host ? unknown_cast<T>(host->getController()) : nullptr;
}

/** Records what the browser signals. */
class Listener : public Object {
public:
    // An entry is the ID and, when the first argument is a node, a colon and its title, as in
    // "nodeFocused:Alpha". The title is copied at the time of the signal, so entries can still be
    // read after the node is gone.
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0)
            if (auto* node = unknown_cast<BrowserNode>(message.getArg(0).asUnknown()))
                entry += ":" + titleOf(node);
        heard.push_back(entry);
    }
    std::vector<std::string> heard;
};

/** A browser over a small tree: root with folders Alpha (leaf a1, folder Sub with leaf s1), Beta and
    Gamma (leaf g1), on a headless GUI with the item views registered. */
class BrowserTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerItemViews();
        // The title is left empty on purpose for the default test: the root then shows the name
        // "Presets".
        browser = makeRef<Browser>(String("Presets"), String());
        alpha = folder(browser->getTreeRoot(), "Alpha");
        a1 = leaf(alpha, "a1");
        sub = folder(alpha, "Sub");
        s1 = leaf(sub, "s1");
        beta = folder(browser->getTreeRoot(), "Beta");
        gamma = folder(browser->getTreeRoot(), "Gamma");
        g1 = leaf(gamma, "g1");
        // Comes after the tree is built, so that the record starts empty.
        browser->addObserver(listener.get());
    }
    void TearDown() override {
        // The listener is taken off before terminate, so the shutdown is not recorded, and the
        // views go before the browser whose models they use.
        browser->removeObserver(listener.get());
        window = nullptr;
        treeView = nullptr;
        listView = nullptr;
        browser->terminate();
        browser = nullptr;
        unregisterItemViews();
        GUITest::TearDown();
    }
    // The parent takes over the new node, and the caller gets a pointer that is good while the
    // tree holds it.
    static FolderNode* folder(FolderNode* parent, const char* title) {
        auto* node = new FolderNode(String(title));
        EXPECT_TRUE(parent->addNode(node));
        return node;
    }
    static BrowserNode* leaf(FolderNode* parent, const char* title) {
        auto* node = new BrowserNode(String(title));
        EXPECT_TRUE(parent->addNode(node));
        return node;
    }
    /** The tree and the list view side by side in a window. */
    void showViews(float scale = 1) {
        window = makeWindow(Rect(0, 0, 600, 400), scale);
        treeView = adoptRef(browser->makeView("TreeView", Variant(), Rect(0, 0, 200, 400)));
        listView = adoptRef(browser->makeView("ListView", Variant(), Rect(200, 0, 600, 400)));
        // A failed assertion here leaves just this helper; the test that called it goes on.
        ASSERT_TRUE(treeView && listView);
        window->addChild(treeView.get());
        window->addChild(listView.get());
        gui.runPass();
    }
    void render() {
        // Does nothing before showViews. Otherwise the whole window is marked and drawn, so rows
        // that still referred to a removed node would be touched in the pass.
        if (!window) return;
        window->invalidate(Rect(0, 0, 600, 400));
        gui.runPass();
    }
    // Reads the items of the list model and not of a view, so it also serves the tests that create
    // no views.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (Object* item : browser->getViews().getListModel()->getItems())
            out.push_back(titleOf(static_cast<BrowserNode*>(item)));
        return out;
    }

    ObjectRef<Browser> browser;
    // Borrowed from the tree. A test that removes one of these has to hold it in some other way to
    // look at it afterwards.
    FolderNode* alpha = nullptr;
    BrowserNode* a1 = nullptr;
    FolderNode* sub = nullptr;
    BrowserNode* s1 = nullptr;
    FolderNode* beta = nullptr;
    FolderNode* gamma = nullptr;
    BrowserNode* g1 = nullptr;
    ObjectRef<Listener> listener = makeRef<Listener>();
    ObjectRef<IView> window;
    ObjectRef<IView> treeView;
    ObjectRef<IView> listView;
};

TEST_F(BrowserTest, DefaultsFlagsAndParameters) {
    // The option words are 64 bits wide and carry these options in their upper half, hence the
    // shifts by 32.
    EXPECT_EQ(browser->viewStyle, 0x08000003ull << 32);
    EXPECT_EQ(browser->treeViewOptions, 0x00200000ull << 32);
    EXPECT_EQ(browser->listViewOptions, 0x06200002ull << 32);
    EXPECT_EQ(browser->browserFlags, 2u);
    EXPECT_FALSE(browser->usageReporting);
    EXPECT_EQ(titleOf(browser->getTreeRoot()), "Presets") << "the name stands in for an empty title";

    struct Case {
        std::int32_t tag;
        const char* name;
        double min;
        double max;
        double value;
        bool valueIsDefault = true; // a reset goes back to the first value
    } const cases[] = {
        {100, "browserStates", 0, 0, 0},     {101, "itemZoom", 1, 2, 1, false},
        {102, "showThumbnails", 0, 1, 0},    {103, "listViewType", 0, 2, 2},
        {104, "listMode", 0, 1, 0},          {105, "listParentIcon", 0, 0, 0},
        {106, "listParentOverlay", 0, 0, 0}, {107, "activityIndicator", 0, 32767, 0},
        {108, "focusNode", 0, 0, 0},         {109, "focusNodeExpandable", 0, 1, 0},
        {110, "focusNodeParent", 0, 0, 0},
    };
    ParamContainer& params = browser->getParams();
    ASSERT_EQ(params.parameterCount(), 11);
    for (std::int32_t i = 0; i < 11; i++) {
        const Case& c = cases[i];
        IParameter* p = params.parameterAt(i);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getTag(), c.tag) << "created in the order of their tags";
        EXPECT_STREQ(p->getName().str(), c.name);
        // Rows with a maximum of 0 are checked for tag, name and order alone; their range and
        // value are not compared.
        if (c.max > 0) {
            EXPECT_EQ(p->getMin().asDouble(), c.min) << c.name;
            EXPECT_EQ(p->getMax().asDouble(), c.max) << c.name;
            EXPECT_EQ(p->getValue().asDouble(), c.value) << c.name;
            if (c.valueIsDefault) EXPECT_EQ(p->getDefault().asDouble(), c.value) << c.name << ": the default";
        }
        // Of the eleven parameters, the one for the tabs is the only one for which paramChanged
        // answers true here.
        EXPECT_EQ(browser->paramChanged(p), c.tag == 100) << c.name;
    }
    EXPECT_EQ(params.findParameterByTag(101)->getPrecision(), 10);
    EXPECT_TRUE(params.findParameterByTag(107)->hasFlag(IParameter::kReadOnly));

    Variant value;
    ASSERT_TRUE(browser->getProperty(value, "hasSearch"));
    EXPECT_EQ(value.asInt(), 0);
    ASSERT_TRUE(browser->getProperty(value, "hasListMode"));
    EXPECT_EQ(value.asInt(), 0);
    // The property is worked out from the flags when it is asked for, so setting the flag changes
    // the answer at once.
    browser->browserFlags |= Browser::kHasListMode;
    ASSERT_TRUE(browser->getProperty(value, "hasListMode"));
    EXPECT_EQ(value.asInt(), 1);

    // The category "Browser" always; others because the extender is a child.
    EXPECT_TRUE(browser->checkCommandCategory(CommandRequest{"Browser", "Up"}));
    EXPECT_TRUE(browser->checkCommandCategory(CommandRequest{"Edit", "Copy"}));
    // Asked before and after a child is added. The request spelled "tabsDropTarget" has to find
    // the component named "TabsDropTarget".
    EXPECT_EQ(browser->getObject("tabsDropTarget", IUnknown::iid), nullptr);
    auto tabs = makeRef<Component>(String("TabsDropTarget"));
    browser->addChild(tabs.get());
    // The extra reference is for the browser, which keeps the child after the local one has ended.
    tabs->retain();
    EXPECT_EQ(browser->getObject("tabsDropTarget", IUnknown::iid), tabs->asUnknown());
}

TEST_F(BrowserTest, ParameterChangesReachTheViews) {
    showViews();
    auto* tree = controlOf<ItemView>(treeView.get());
    auto* list = controlOf<ItemView>(listView.get());
    ParamContainer& params = browser->getParams();
    // One parameter has to reach both views; a zoom of 1.5 lies within the range 1 to 2 the
    // parameter allows.
    params.findParameterByTag(Browser::kItemZoom)->setValue(Variant(1.5), true);
    EXPECT_FLOAT_EQ(tree->getZoomFactor(), 1.5f);
    EXPECT_FLOAT_EQ(list->getZoomFactor(), 1.5f);
    params.findParameterByTag(Browser::kShowThumbnails)->setValue(Variant(1), true);
    // The flag is widened to 64 bits before the shift, as shifting a 32-bit value by 32 is
    // undefined.
    EXPECT_TRUE(browser->treeViewOptions & (std::uint64_t{Browser::kThumbnailOption} << 32));
    params.findParameterByTag(Browser::kListViewType)->setValue(Variant(1), true);
    auto options = adoptRef(tz::queryInterface<IListViewOptions>(list->asUnknown()));
    EXPECT_EQ(options->getViewType(), 1);
    params.findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    EXPECT_TRUE(browser->isListMode());
}

TEST_F(BrowserTest, SwitchingToListModeRecordsTheTabAsTheTreeShowedIt) {
    browser->browserFlags |= Browser::kHasListMode;
    showViews();
    // Adds a tab by hand because without loaded states there would be none to record into.
    browser->getTabs().add(makeRef<BrowserState>().get());
    auto* tab = static_cast<BrowserState*>(browser->getTabs().getStates().at(0));
    browser->getTabs().select(tab);
    // The focus is set while the tree is in front, so the path that gets recorded is the tree's
    // and ends in Sub.
    ASSERT_TRUE(browser->setFocusNode(sub, true));
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    EXPECT_TRUE(browser->isListMode());
    EXPECT_FALSE(tab->listView) << "recorded before the mode changed";
    EXPECT_EQ(std::string(tab->focusPath.str()), "root/Alpha/Sub");
}

TEST_F(BrowserTest, BothModelsPassOnWhatTheirViewsSelect) {
    showViews();
    struct Case {
        const char* what;
        BrowserModelBase* model;
        IItemView* view;
    };
    const Case cases[] = {
        {"the tree", browser->getViews().getTreeModel(), browser->getViews().getTreeView()},
        {"the list", browser->getViews().getListModel(), browser->getViews().getListView()},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.model && c.view) << c.what;
        // A new listener for each model, so a signal from the other one would not be counted here.
        auto heard = makeRef<Listener>();
        c.model->addObserver(heard.get());
        // However many rows this takes in, one "selectionChanged" is expected for the whole
        // change.
        c.view->selectAll(true);
        c.model->removeObserver(heard.get());
        EXPECT_EQ(heard->heard, std::vector<std::string>{"selectionChanged"}) << c.what;
    }
}

// Each path goes through two lookups, which agree as long as the tree root is the one shown.
// Matching is exact in case, an empty step as in "root//Alpha" fails, and an invalid byte as in
// "Alp\xFF" finds nothing. A trailing slash is the one liberty allowed.
TEST_F(BrowserTest, PathsAreResolvedExactlyAndBadPathsFindNothing) {
    struct Case {
        const char* path;
        const char* found; // title, or "(none)"
    } const cases[] = {
        {"root", "Presets"},         {"root/", "Presets"}, // a trailing "/" ends the walk
        {"root/Alpha", "Alpha"},     {"root/Alpha/", "Alpha"}, {"root/Alpha/Sub", "Sub"},
        {"root/Alpha/a1", "(none)"}, // leaves are not in the tree without flag 0x1
        {"Root/Alpha", "(none)"},    // case-sensitive
        {"root/alpha", "(none)"},    {"Other/A", "(none)"},    {"/root/Alpha", "(none)"},
        {"root//Alpha", "(none)"},   {"", "(none)"},           {"root/Alp\xFF", "(none)"},
        {"root/Delta", "(none)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titleOf(browser->findNodeByPath(c.path, true, false)), c.found) << c.path;
        EXPECT_EQ(titleOf(browser->getNodeTree().findNodeRelative(c.path)), c.found)
            << "no default root: the same";
    }
    EXPECT_EQ(browser->findNodeByPath(nullptr, true, false), nullptr);

    browser->browserFlags |= Browser::kLeavesInTree;
    // The flag alone does not add leaves to tree items that exist already; the refresh makes them
    // anew, and only then is a1 found.
    browser->refreshNode(browser->getTreeRoot(), true);
    EXPECT_EQ(titleOf(browser->findNodeByPath("root/Alpha/a1", true, false)), "a1");
}

TEST_F(BrowserTest, NodePathsAndTitlePaths) {
    MutableCString path;
    ASSERT_TRUE(browser->makeNodePath(path, s1));
    EXPECT_STREQ(path.str(), "root/Alpha/Sub/s1");
    path.clear();
    // Given an ancestor, the path starts with that node's own name in place of "root", so from
    // Alpha to s1 it reads "Alpha/Sub/s1".
    ASSERT_TRUE(browser->makeNodePath(path, s1, alpha));
    EXPECT_STREQ(path.str(), "Alpha/Sub/s1");
    // Puts a value in first, to show that a null node fails without changing the output.
    path = "x";
    EXPECT_FALSE(browser->makeNodePath(path, nullptr));
    EXPECT_STREQ(path.str(), "x");
    String titles;
    // Unlike the node path, which begins with the fixed word "root", the title path begins with
    // the root's title, here "Presets".
    ASSERT_TRUE(browser->getNodeTree().makeNodeTitlePath(titles, sub));
    EXPECT_EQ(text(titles), "Presets/Alpha/Sub");
    EXPECT_TRUE(nodeNameMatches("Sub", sub));
    EXPECT_FALSE(nodeNameMatches("sub", sub));
    EXPECT_FALSE(nodeNameMatches("Sub", nullptr));
}

TEST_F(BrowserTest, NodesAreFoundFromViewsSelectionsAndNeighbours) {
    showViews();
    browser->expandNode(alpha); // rows: Alpha, Sub, Beta, Gamma
    BrowserNodeTree& tree = browser->getNodeTree();
    // The filter says which nodes may be the answer. With Sub refused, a step down from Alpha
    // passes over Sub's row and gives Beta, and a step up from Beta gives Alpha.
    const std::function<bool(BrowserNode&)> notSub = [this](BrowserNode& node) { return &node != sub; };
    struct Case {
        BrowserNode* from;
        std::int32_t direction;
        bool filtered;
        const char* found;
    } const steps[] = {
        {alpha, 1, false, "Sub"},  {alpha, 1, true, "Beta"},   {gamma, -1, false, "Beta"},
        {beta, -1, true, "Alpha"}, {gamma, 1, false, "Gamma"}, // the last row stays
        {alpha, 2, false, "Beta"},
    };
    // An empty function means no filter. The direction counts rows: from Alpha, 2 leads over Sub
    // to Beta. From Gamma, the last row, 1 leads nowhere and gives Gamma itself.
    for (const Case& c : steps)
        EXPECT_EQ(titleOf(tree.findNextNode(c.from, c.direction,
                                            c.filtered ? notSub : std::function<bool(BrowserNode&)>())),
                  c.found)
            << titleOf(c.from) << " " << c.direction << (c.filtered ? " without Sub" : "");

    ASSERT_TRUE(browser->setFocusNode(beta, true));
    ItemIndex treeFocus;
    ASSERT_TRUE(browser->getViews().getTreeView()->getFocusItem(treeFocus));
    EXPECT_EQ(tree.nodeFromViewItem(treeView.get(), treeFocus), beta);
    // The list now has the rows a1 and Sub, so its row 1 is Sub. In the tree the same row index
    // could mean another node, which is why the lookup takes the view as well.
    browser->getViews().getListModel()->showFolder(alpha, nullptr);
    EXPECT_EQ(tree.nodeFromViewItem(listView.get(), ItemIndex::row(1)), sub);
    EXPECT_EQ(tree.nodeFromViewItem(window.get(), ItemIndex::row(1)), nullptr) << "no view of the models";

    ObjectArray selected;
    tree.getSelectedNodes(selected, nullptr);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0), beta);
    // The array still holds Beta from the call before, so a count of 1 also shows that it is
    // emptied first.
    tree.getSelectedNodes(selected, gamma);
    ASSERT_EQ(selected.count(), 1) << "a node outside the selection stands alone";
    EXPECT_EQ(selected.at(0), gamma);
}

TEST_F(BrowserTest, AFolderKeepsItsExpansionAcrossARename) {
    // Gives Sub a folder of its own, so that there is something below it to expand.
    folder(sub, "Deep");
    showViews();
    browser->expandNode(sub);
    // Expanding Sub has to open the folders above it too, and that state of Alpha is what gets
    // saved.
    ASSERT_TRUE(browser->getNodeTree().getTreeItem(alpha, false)->getState() & ITreeItem::kExpanded);
    Browser::ExpansionKeeper keeper;
    ASSERT_TRUE(keeper.save(*browser, alpha));
    // After this the old path "root/Alpha" leads nowhere, so the restore has to find the branch by
    // the node it is given.
    alpha->setTitle(String("Renamed"));
    browser->refreshNode(browser->getTreeRoot(), false); // the items are made anew, collapsed
    // Makes sure the refresh really collapsed the folder; otherwise the restore below would prove
    // nothing.
    ASSERT_FALSE(browser->getNodeTree().getTreeItem(alpha, false)->getState() & ITreeItem::kExpanded);
    EXPECT_TRUE(keeper.restore(*browser, alpha));
    EXPECT_EQ(titleOf(alpha), "Renamed");
    EXPECT_TRUE(browser->getNodeTree().getTreeItem(alpha, false)->getState() & ITreeItem::kExpanded);
    EXPECT_TRUE(browser->getNodeTree().getTreeItem(sub, false)->getState() & ITreeItem::kExpanded);
    EXPECT_FALSE(Browser::ExpansionKeeper().restore(*browser, alpha)) << "nothing kept";
}

TEST_F(BrowserTest, InListModeAPathBelowACollapsedListFolderFindsTheListedItem) {
    showViews();
    ASSERT_TRUE(browser->setFocusNode(alpha, true));
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    ASSERT_EQ(browser->getViews().getListModel()->getCurrentFolder(), alpha);
    // With Alpha collapsed and folders not being opened by the lookup, the walk through the tree
    // stops at Alpha. "root/Alpha/a1" can then be answered by the list's rows alone, and without
    // list matching it finds nothing.
    browser->getNodeTree().getTreeItem(alpha, false)->setExpanded(false);
    struct Case {
        const char* path;
        bool matchListItems;
        const char* found;
    } const cases[] = {
        {"root/Alpha/a1", true, "a1"},      {"root/Alpha/Sub", true, "Sub"},
        {"root/Alpha/none", true, "Alpha"}, // the listed folder stands for a name not listed
        {"root/Alpha/a1", false, "(none)"}, {"root/Alpha", true, "Alpha"},
        {"root/Beta/b1", true, "(none)"}, // not below the listed folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleOf(browser->findNodeByPath(c.path, false, c.matchListItems)), c.found)
            << c.path << (c.matchListItems ? " with list items" : "");
}

TEST_F(BrowserTest, InListModeALookupThatOpensFoldersFindsTheListedItem) {
    showViews();
    ASSERT_TRUE(browser->setFocusNode(alpha, true));
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    ASSERT_EQ(browser->getViews().getListModel()->getCurrentFolder(), alpha);
    // Opening folders on the way does not change what the list shows. s1 lies one level below the
    // listed Alpha and is not among its rows, so its path gives Alpha, while a1 is a row and is
    // found itself.
    struct Case {
        const char* path;
        bool matchListItems;
        const char* found;
    } const cases[] = {
        {"root/Alpha/a1", true, "a1"}, // the lookup opens the listed folder on the way
        {"root/Alpha/none", true, "Alpha"}, {"root/Alpha/Sub/s1", true, "Alpha"},
        {"root/Alpha/a1", false, "(none)"}, {"root/Gamma/g1", true, "(none)"}, // not below the listed folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(titleOf(browser->findNodeByPath(c.path, true, c.matchListItems)), c.found)
            << c.path << (c.matchListItems ? " with list items" : "");
}

TEST_F(BrowserTest, InListModeATabBringsBackAFocusOnALeafOnlyTheListShows) {
    showViews();
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    auto tab = makeRef<BrowserState>();
    browser->getTabs().add(tab.get());
    ASSERT_TRUE(browser->getTabs().select(tab.get()));
    // a1 is a leaf and has no item in the tree without the leaf flag, so its focus can be recorded
    // only as one in the list.
    ASSERT_TRUE(browser->selectNodeInList(a1));
    browser->getTabs().store(tab.get(), nullptr);
    ASSERT_STREQ(tab->focusPath.str(), "root/Alpha/a1");
    ASSERT_TRUE(tab->focusInList);
    // The list shows another folder, or the tab's folder with another item focused.
    for (BrowserNode* elsewhere : {g1, s1, static_cast<BrowserNode*>(sub)}) {
        ASSERT_TRUE(browser->selectNodeInList(elsewhere));
        // Restoring has to bring back the folder as well as the row. For g1 and s1 the list is in
        // another folder, Gamma or Sub; for Sub itself the folder is right already and just the
        // row is wrong.
        browser->getTabs().restore(tab.get());
        EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), alpha) << titleOf(elsewhere);
        EXPECT_EQ(browser->getViews().getListModel()->getFocusNode(true), a1) << titleOf(elsewhere);
    }
}

TEST_F(BrowserTest, SetRootShowsAnotherRootAndKeepsTheChain) {
    EXPECT_TRUE(browser->getNodeTree().setRoot(browser->getCurrentRoot()));
    EXPECT_TRUE(listener->heard.empty()) << "the current root again signals nothing";
    ASSERT_TRUE(browser->getNodeTree().setRoot(sub));
    EXPECT_EQ(browser->getCurrentRoot(), sub);
    std::vector<std::string> chain;
    for (Object* node : browser->getNodeTree().getRootChain())
        chain.push_back(titleOf(static_cast<BrowserNode*>(node)));
    EXPECT_EQ(chain, (std::vector<std::string>{"Presets", "Alpha", "Sub"}));
    // Paths still begin at the tree root while Sub is the one shown. The chain Presets, Alpha, Sub
    // supplies the steps above it, whereas Beta is not on the chain and cannot be reached.
    EXPECT_EQ(titleOf(browser->findNodeByPath("root/Alpha/Sub", true, false)), "Sub");
    EXPECT_EQ(browser->findNodeByPath("root/Beta", true, false), nullptr) << "outside the shown root";
    ASSERT_TRUE(browser->getNodeTree().setRoot(nullptr));
    EXPECT_EQ(browser->getCurrentRoot(), browser->getTreeRoot());
    EXPECT_EQ(titleOf(browser->findNodeByPath("root/Beta", true, false)), "Beta");
}

TEST_F(BrowserTest, WithoutViewsFocusListsAndSignals) {
    // No view exists in this test, so the focus shows up in the list model, the parameters and the
    // signals instead.
    EXPECT_TRUE(browser->setFocusNode(alpha, true));
    EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), alpha);
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "Sub"}));
    EXPECT_EQ(browser->getFocusNode(), alpha) << "the list folder without a view";
    EXPECT_EQ(text(browser->getParams().findParameterByTag(Browser::kFocusNode)->getValue().asString()),
              "Alpha");
    EXPECT_EQ(text(browser->getParams().findParameterByTag(Browser::kFocusNodeParent)->getValue().asString()),
              "Presets");
    EXPECT_FALSE(browser->setFocusNode(a1, true)) << "a leaf cannot take the tree focus without flag 0x1";
    EXPECT_FALSE(browser->setFocusNode(nullptr, true));
    // The two refused calls signal nothing, which leaves Alpha's message as the only entry.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"nodeFocused:Alpha"});
    EXPECT_TRUE(browser->getNodeTree().openNode(gamma));
    EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), gamma);
}

/** A folder whose reload makes its children anew, as a sorted container does: the old ones are freed. */
class RegrowingFolder : public FolderNode {
public:
    using FolderNode::FolderNode;
    bool refresh(bool) override {
        // Takes the first child off until none is left, since each removal shortens the list.
        // Pointers to the old children must not be used after this.
        while (getChildren().count() > 0)
            removeNode(static_cast<BrowserNode*>(getChildren().at(0)));
        for (const char* title : {"r1", "r2"})
            addNode(new FolderNode(String(title)));
        return true;
    }
};

TEST_F(BrowserTest, RefreshingTheFocusedNodesFolderFindsTheFocusAgainByItsPath) {
    auto* regrowing = new RegrowingFolder(String("Regrowing"));
    ASSERT_TRUE(browser->getTreeRoot()->addNode(regrowing));
    // Fills the folder by hand, so that r1 and r2 exist before the views and their items are made.
    regrowing->refresh(false);
    showViews();
    browser->refreshNode(browser->getTreeRoot(), true);
    // The node is looked up by its path because r2 is made anew at each reload and no pointer to
    // it can be kept. In the refresh of the root just above, the same had already happened.
    ASSERT_TRUE(browser->setFocusNode(browser->findNodeByPath("root/Regrowing/r2", true, false), true));
    ASSERT_EQ(titleOf(browser->getFocusNode()), "r2");

    browser->refreshNode(regrowing, true); // frees the focused node
    EXPECT_EQ(titleOf(browser->getFocusNode()), "r2") << "the new node of the same path";
    // Fetched after the refresh: the path is what the old and the new r2 have in common, and both
    // the focus and the list must now refer to the new one.
    BrowserNode* successor = browser->findNodeByPath("root/Regrowing/r2", true, false);
    EXPECT_EQ(browser->getFocusNode(), successor);
    EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), successor) << "the list shows it again";
}

/** A folder whose reload gives it many sub-folders. */
class GrowingFolder : public FolderNode {
public:
    using FolderNode::FolderNode;
    bool refresh(bool) override {
        // Counts on from the children already there. With c0 present it adds c1 to c59, sixty in
        // all, and a further reload adds none.
        for (int i = getChildren().count(); i < 60; i++)
            addNode(new FolderNode(String(("c" + std::to_string(i)).c_str())));
        return true;
    }
};

TEST_F(BrowserTest, RefreshingKeepsAShownFocusInSight) {
    auto* growing = new GrowingFolder(String("Growing"));
    ASSERT_TRUE(browser->getTreeRoot()->addNode(growing));
    folder(growing, "c0");
    FolderNode* last = folder(browser->getTreeRoot(), "Last");
    showViews();
    // The folder has to be open, so that its new children become rows above the focused one.
    browser->expandNode(growing);
    ASSERT_TRUE(browser->setFocusNode(last, true));
    IItemView* tree = browser->getViews().getTreeView();
    // Reads the position anew each time, as the refresh moves the row. The result is the row's
    // upper edge, to be compared with the view's height of 400.
    auto focusTop = [&] {
        ItemIndex focus;
        Rect row;
        EXPECT_TRUE(tree->getFocusItem(focus) && tree->getRowRect(row, focus));
        return row.top;
    };
    // Establishes that the row is in sight to begin with, since that is the condition for keeping
    // it there.
    ASSERT_LT(focusTop(), 400);

    browser->refreshNode(growing, true); // sixty rows now come before the focus
    EXPECT_EQ(titleOf(browser->getFocusNode()), "Last");
    EXPECT_GE(focusTop(), 0);
    EXPECT_LT(focusTop(), 400) << "the focus was in sight before the refresh";
}

TEST_F(BrowserTest, RefreshingASelectedFolderLeavesTheSelectionAlone) {
    struct Case {
        const char* what;
        bool refreshRoot; // else Alpha, the focused and selected folder
        std::vector<std::string> selected;
    };
    const Case cases[] = {
        {"the refreshed folder is selected: the focus comes back without selecting",
         false,
         {"Alpha", "Gamma"}},
        {"the refreshed root is not: the focus is selected again, alone", true, {"Alpha"}},
    };
    showViews();
    IItemView* tree = browser->getViews().getTreeView();
    for (const Case& c : cases) {
        ASSERT_TRUE(browser->setFocusNode(alpha, true));
        // Adds Gamma to the selection while the focus stays on Alpha, so that there are two
        // selected rows to keep or to lose.
        tree->selectRow(ItemIndex::object(browser->getNodeTree().getTreeItem(gamma, true)), true);
        // Refreshing Alpha leaves both rows selected. Refreshing the root makes Alpha's and
        // Gamma's items anew, and of the two just the focused Alpha is selected again.
        browser->refreshNode(c.refreshRoot ? browser->getTreeRoot() : alpha, true);
        EXPECT_EQ(browser->getFocusNode(), alpha) << c.what;
        ObjectArray selection;
        browser->getNodeTree().getSelectedNodes(selection, nullptr);
        std::vector<std::string> titles;
        for (Object* node : selection)
            titles.push_back(titleOf(static_cast<BrowserNode*>(node)));
        EXPECT_EQ(titles, c.selected) << c.what;
    }
}

/** A folder whose reload drops its child "gone". */
class ShrinkingFolder : public FolderNode {
public:
    using FolderNode::FolderNode;
    bool refresh(bool) override {
        for (Object* child : getChildren())
            if (titleOf(static_cast<BrowserNode*>(child)) == "gone") {
                removeNode(static_cast<BrowserNode*>(child));
                // Leaves the loop right after the removal, because the list being walked has just
                // changed.
                break;
            }
        return true;
    }
};

TEST_F(BrowserTest, InListModeAListFocusGoneAfterARefreshIsNotReplaced) {
    browser->browserFlags |= Browser::kHasListMode;
    auto* shrinking = new ShrinkingFolder(String("Shrinking"));
    ASSERT_TRUE(browser->getTreeRoot()->addNode(shrinking));
    leaf(shrinking, "kept");
    BrowserNode* gone = leaf(shrinking, "gone");
    showViews();
    ASSERT_TRUE(browser->setFocusNode(shrinking, true));
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    BrowserListModel* list = browser->getViews().getListModel();
    ASSERT_EQ(list->getCurrentFolder(), shrinking);
    // The focus is put on a row of the list, not on a tree item, so it depends on the folder's
    // children staying as they are.
    list->selectAndFocus(gone);
    ASSERT_EQ(titleOf(browser->getFocusNode()), "gone");

    // The reload frees "gone", so its pointer must not be used below. The list keeps the row
    // "kept", which must not become the focus by default.
    browser->refreshNode(shrinking, true);
    EXPECT_EQ(listed(), std::vector<std::string>{"kept"});
    EXPECT_EQ(list->getFocusNode(true), nullptr) << "no other row is selected in its place";
}

TEST_F(BrowserTest, RefreshingTheTreeRootBelowAnotherShownRootRebuildsTheShownItems) {
    showViews();
    ASSERT_TRUE(browser->getNodeTree().setRoot(alpha));
    ASSERT_EQ(browser->findNodeByPath("root/Alpha/Sub", true, false), sub); // the items are made
    folder(alpha, "Late");                                                  // in the folder, not in the tree
    ASSERT_EQ(browser->findNodeByPath("root/Alpha/Late", true, false), nullptr);

    // The refreshed node lies above the shown root. The refresh has to reach the items made for
    // Alpha nevertheless, or the folder added late would stay out of the tree.
    browser->refreshNode(browser->getTreeRoot(), false);
    EXPECT_NE(browser->findNodeByPath("root/Alpha/Late", true, false), nullptr);
}

TEST_F(BrowserTest, RefreshingTheListedFolderRebuildsThePathBar) {
    auto bar = makeRef<BreadcrumbsComponent>();
    browser->getViews().getPathBar().set(bar.get());
    auto* regrowing = new RegrowingFolder(String("Regrowing")); // no children until it is refreshed
    ASSERT_TRUE(browser->getTreeRoot()->addNode(regrowing));
    showViews();
    ASSERT_TRUE(browser->setFocusNode(regrowing, true));
    ASSERT_EQ(browser->getViews().getListModel()->getCurrentFolder(), regrowing);
    // Finds the sub-folder parameter of the last segment by its tag, 2000 plus the segment's
    // position. With the segments Presets and Regrowing that is 2001. It is enabled when the
    // folder has sub-folders.
    auto subFolders = [&] {
        auto* last = static_cast<PathBarSegment*>(bar->getSegments().at(bar->getSegments().count() - 1));
        return last->getParams().findParameterByTag(2000 + bar->getSegments().count() - 1)->isEnabled();
    };
    ASSERT_EQ(text(bar->currentPath), "root/Regrowing");
    ASSERT_FALSE(subFolders());

    browser->refreshNode(regrowing, true);
    EXPECT_EQ(text(bar->currentPath), "root/Regrowing");
    EXPECT_TRUE(subFolders()) << "the same path, rebuilt for the folder's new sub-folders";
    // Detaches the bar from the browser, which lives on until TearDown while the local reference
    // ends here.
    browser->getViews().getPathBar().set(nullptr);
}

TEST_F(BrowserTest, InsertAndRemoveKeepTheListAndRefuseBadInsertions) {
    ASSERT_TRUE(browser->setFocusNode(alpha, true));
    auto* a2 = new BrowserNode(String("a2"));
    // insertNode brings a node into the views and expects it among the parent's children already,
    // so the test adds it there first.
    alpha->getChildren().add(a2);
    a2->retain(); // the reference insertNode consumes
    EXPECT_TRUE(browser->getNodeTree().insertNode(alpha, a2));
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "Sub", "a2"}));
    EXPECT_EQ(a2->getParent(), alpha);
    EXPECT_EQ(test::countOf(a2), 2) << "the folder's and the list's";

    // Each call uses up one reference even when it refuses, so one is added before each attempt.
    // Without it a refusal would release a node that others still use.
    a2->retain();
    EXPECT_FALSE(browser->getNodeTree().insertNode(alpha, a2)) << "listed already";
    auto stranger = makeRef<FolderNode>(String("x"));
    stranger->retain();
    EXPECT_FALSE(browser->getNodeTree().insertNode(alpha, stranger.get()))
        << "not among the parent's children";
    alpha->retain();
    EXPECT_FALSE(browser->getNodeTree().insertNode(alpha, alpha)) << "its own parent";
    EXPECT_EQ(test::countOf(stranger.get()), 1) << "refused insertions still consume their reference";

    // A folder inserted under an expanded item gets a tree item.
    auto* newFolder = new FolderNode(String("New"));
    beta->getChildren().add(newFolder);
    newFolder->retain();
    // The item of Beta is made here if need be and then expanded, since only an open item shows a
    // new folder at once.
    ASSERT_TRUE(browser->getNodeTree().getTreeItem(beta, true));
    browser->getNodeTree().getTreeItem(beta, true)->setExpanded(true);
    EXPECT_TRUE(browser->getNodeTree().insertNode(beta, newFolder));
    // Opening folders is switched off for this lookup, so it finds just the items that exist. The
    // insertion itself must have made this one.
    EXPECT_EQ(browser->findNodeByPath("root/Beta/New", false, false), newFolder);

    // Keeps the node readable after the removal. The count of 1 afterwards shows that both the
    // folder and the list have let go of it.
    ObjectRef<BrowserNode> held(a2);
    EXPECT_TRUE(browser->removeNode(a2));
    EXPECT_EQ(listed(), (std::vector<std::string>{"a1", "Sub"}));
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_EQ(test::countOf(held.get()), 1);
    EXPECT_EQ(listener->heard.back(), "nodeRemoved:a2");

    listener->heard.clear();
    EXPECT_TRUE(browser->removeNode(alpha)) << "the list folder itself";
    EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), nullptr);
    // One signal for the folder is expected and none for its children.
    EXPECT_EQ(listener->heard, std::vector<std::string>{"nodeRemoved:Alpha"});
    EXPECT_EQ(browser->findNodeByPath("root/Alpha", true, false), nullptr);

    listener->heard.clear();
    auto loose = makeRef<BrowserNode>(String("loose"));
    EXPECT_FALSE(browser->removeNode(loose.get()));
    EXPECT_TRUE(listener->heard.empty()) << "nothing was taken out of a view";
}

/** A folder that counts its reloads. */
class CountingFolder : public FolderNode {
public:
    using FolderNode::FolderNode;
    bool refresh(bool) override {
        refreshes++;
        return true;
    }
    int refreshes = 0;
};

TEST_F(BrowserTest, AChildInsertedUnderACollapsedFolderReloadsItOnlyForATreeView) {
    auto* unshown = new CountingFolder(String("Unshown"));
    auto* shown = new CountingFolder(String("Shown"));
    ASSERT_TRUE(browser->getTreeRoot()->addNode(unshown));
    ASSERT_TRUE(browser->getTreeRoot()->addNode(shown));
    // The pass without views has to come first, as showViews is not undone inside the loop. Each
    // pass has its own folder, so the two counts do not mix.
    for (const bool views : {false, true}) {
        CountingFolder* counting = views ? shown : unshown;
        if (views) showViews();
        ITreeItem* item = browser->getNodeTree().getTreeItem(counting, true);
        ASSERT_TRUE(item);
        // The case rests on the folder being collapsed; an expanded one takes the child as a new
        // item directly.
        ASSERT_FALSE(item->getState() & ITreeItem::kExpanded);
        auto* child = new FolderNode(String("child"));
        ASSERT_TRUE(counting->addNode(child));
        child->retain(); // the reference insertNode consumes
        EXPECT_TRUE(browser->getNodeTree().insertNode(counting, child)) << views;
        EXPECT_EQ(counting->refreshes, views ? 1 : 0) << "a tree view shows the folder: " << views;
    }
}

TEST_F(BrowserTest, TheListFollowsTheTreeFocusAndComesBackUpToTheChild) {
    browser->browserFlags |= Browser::kLeavesInTree | Browser::kHasListMode;
    showViews();
    BrowserListModel* list = browser->getViews().getListModel();
    ASSERT_TRUE(browser->setFocusNode(alpha, true));
    EXPECT_EQ(list->getCurrentFolder(), alpha);
    EXPECT_EQ(browser->getFocusNode(), alpha);

    ASSERT_TRUE(browser->setFocusNode(s1, true));
    EXPECT_EQ(list->getCurrentFolder(), sub) << "a leaf lists its folder";
    ASSERT_TRUE(browser->setFocusNode(a1, true));
    EXPECT_EQ(list->getCurrentFolder(), alpha);

    // In list mode, back up from Sub to Alpha: Sub's row gets the focus.
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    list->showFolder(sub, nullptr);
    // Clears the selection, so that a focus found afterwards comes from restoreFocus and not from
    // an earlier state.
    controlOf<ItemView>(listView.get())->selectAll(false);
    list->showFolder(alpha, nullptr);
    list->restoreFocus();
    EXPECT_EQ(list->getFocusNode(true), sub);
    // Without the child, row 0.
    controlOf<ItemView>(listView.get())->selectAll(false);
    list->showFolder(gamma, nullptr);
    // Gamma is not a child of Beta, so the rule for coming back up does not apply. Row 0 would be
    // next, but Beta has no rows and the focus stays empty.
    list->showFolder(beta, nullptr);
    list->restoreFocus();
    EXPECT_EQ(list->getFocusNode(false), nullptr) << "Beta is empty";

    // The tree's sub-items of the listed folder are the list's own objects.
    list->showFolder(alpha, nullptr);
    ObjectArray shown;
    // The filter lets folders through and drops leaves, so of a1 and Sub just Sub remains, as the
    // same object the tree holds.
    list->getFilteredItems(shown, kSubFolders);
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0), sub);
    render();
}

/** Records menu entries and its name. */
class Menu : public SimpleInterfaceObject<IContextMenu> {
public:
    // Puts the category in front of the title, as in "Browser|Set as Root", so the lists show
    // which side added an entry.
    tresult addCommandItem(const char* title, const char* category, const char*, ICommandHandler*) override {
        items.push_back(std::string(category) + "|" + title);
        return kResultOk;
    }
    tresult addSeparator() override { return kResultOk; }
    bool hasCommandItem(const char*, const char*) const override { return false; }
    void setContextName(const char* text) override { name = text; }
    const char* getContextName() const override { return name.c_str(); }
    std::vector<std::string> items;
    std::string name;
};

/** A native extension: adds one entry and records the selection it saw. */
class Extension : public Implements<Object, IBrowserExtension> {
public:
    std::int32_t extendBrowserNodeMenu(IBrowserNode* node, IContextMenu* menu, IUnknown* selected) override {
        menu->addCommandItem(("ext " + text(node->getTitle())).c_str(), "Ext", "x", nullptr);
        auto* list = unknown_cast<Container>(selected);
        // Records how many nodes came along, or -1 if the argument was no container.
        seen = list ? list->count() : -1;
        return 0;
    }
    // Starts at a value that no call can leave behind, so -2 means the extension was not asked.
    std::int32_t seen = -2;
};

/** A script object whose "extendBrowserNodeMenu" answers a fixed value. */
class Script : public ScriptObject {
public:
    explicit Script(Variant answer) : answer(answer) {}
    // Answers whatever method is called with the fixed value and returns true, as a script that
    // has the method would. It keeps each method's name and the argument count of the last call.
    bool invokeMethod(Variant& result, IMessage& message) override {
        calls.emplace_back(message.getID().str());
        args = message.getArgCount();
        result = answer;
        return true;
    }
    Variant answer;
    std::vector<std::string> calls;
    std::int32_t args = 0;
};

// Stands at namespace scope because the collector that counts it up is a lambda without captures.
int collections = 0;

TEST_F(BrowserTest, MenusAreNamedAndExtendedByNativeAndScriptExtensions) {
    // Registers the class through which a script object can answer for IBrowserExtension; the
    // queries for that interface below depend on it.
    registerBrowserStubClasses();
    setScriptCollector([](std::int32_t) { collections++; });
    collections = 0;
    browser->browserFlags |= Browser::kRootChanges;
    // Makes Alpha the listed folder, which is why a click on the empty list area further down is
    // about Alpha.
    browser->setFocusNode(alpha, true);
    BrowserListModel* list = browser->getViews().getListModel();

    // Without extensions nothing is asked and no collection runs.
    auto plain = makeRef<Menu>();
    EXPECT_FALSE(list->appendItemMenu(plain.get(), ItemIndex::row(0), nullptr));
    EXPECT_EQ(plain->name, "childrenHiddenContext");
    EXPECT_EQ(plain->items, std::vector<std::string>{"Browser|Set as Root"});
    EXPECT_EQ(collections, 0);

    auto extension = makeRef<Extension>();
    browser->getViews().getExtender()->addExtension(extension.get());
    struct Case {
        Variant answer;
        std::int32_t expected;
    } const answers[] = {{Variant(2.7), 2}, {Variant(String("text")), 0}, {Variant(5), 5}};
    // The script's answer has to come out as an integer: 2.7 is cut to 2, a text counts as 0 and 5
    // stays 5. All three arguments reach the script even though they are null here.
    for (const Case& c : answers) {
        auto script = makeRef<Script>(c.answer);
        void* out = nullptr;
        ASSERT_EQ(script->queryInterface(IBrowserExtension::iid, &out), kResultOk);
        // queryInterface has already added a reference for the pointer, so it is taken over and
        // not counted a second time.
        ObjectRef<IBrowserExtension> stub = adoptRef(static_cast<IBrowserExtension*>(out));
        // Lowered before each call, so that a raised flag can only come from the call that
        // follows.
        scriptCollectionRequested = false;
        EXPECT_EQ(stub->extendBrowserNodeMenu(nullptr, nullptr, nullptr), c.expected);
        EXPECT_TRUE(scriptCollectionRequested);
        EXPECT_EQ(script->args, 3);
    }
    auto script = makeRef<Script>(Variant(1));
    void* out = nullptr;
    ASSERT_EQ(script->queryInterface(IBrowserExtension::iid, &out), kResultOk);
    ObjectRef<IBrowserExtension> stub = adoptRef(static_cast<IBrowserExtension*>(out));
    browser->getViews().getExtender()->addExtension(stub.get());

    auto menu = makeRef<Menu>();
    // Row -1 is the area below the rows, so the menu is about the listed folder. Both extensions
    // are asked, the native one first, yet one collection at most may run for the whole menu.
    list->appendItemMenu(menu.get(), ItemIndex::row(-1), nullptr);
    EXPECT_EQ(menu->name, "TreeRoot") << "the empty list area";
    EXPECT_EQ(menu->items, (std::vector<std::string>{"Browser|Set as Root", "Ext|ext Alpha"}));
    // No selection was passed, and the extension still gets a list, an empty one.
    EXPECT_EQ(extension->seen, 0);
    EXPECT_EQ(script->calls, std::vector<std::string>{"extendBrowserNodeMenu"});
    EXPECT_EQ(collections, 1) << "the script asked for one collection";

    auto treeMenu = makeRef<Menu>();
    // A null item is the empty part of the tree, so the node handed to the extensions is the tree
    // root, "Presets".
    browser->getViews().getTreeModel()->appendItemMenu(treeMenu.get(), ItemIndex::object(nullptr), nullptr);
    EXPECT_EQ(treeMenu->name, "TreeRoot");
    EXPECT_EQ(treeMenu->items, std::vector<std::string>{"Ext|ext Presets"})
        << "no Set as Root on the empty tree";

    // Terminating twice gives the extensions up once.
    EXPECT_EQ(test::countOf(extension.get()), 2);
    browser->getViews().getExtender()->terminate();
    EXPECT_EQ(test::countOf(extension.get()), 1);
    browser->getViews().getExtender()->terminate();
    EXPECT_EQ(test::countOf(extension.get()), 1);
    // The collector and the registered class would outlast this test, so both are withdrawn here.
    setScriptCollector(nullptr);
    ZorvGetPlugInManager().unregisterStubClass(IBrowserExtension::iid);
}

/** An extension that takes the clicked node out of the tree during its call, then reads the selection. */
class Remover : public Implements<Object, IBrowserExtension> {
public:
    explicit Remover(Browser& browser) : browser(browser) {}
    std::int32_t extendBrowserNodeMenu(IBrowserNode* node, IContextMenu*, IUnknown* selected) override {
        // The removal comes first on purpose: the selection is read when the tree no longer holds
        // its nodes, so the list must hold them by itself.
        browser.removeNode(unknown_cast<BrowserNode>(node));
        if (auto* list = unknown_cast<Container>(selected))
            for (Object* each : *list)
                titles.push_back(titleOf(static_cast<BrowserNode*>(each)));
        return 0;
    }
    Browser& browser;
    std::vector<std::string> titles;
};

TEST_F(BrowserTest, AnExtensionSeesTheSelectionHeldForItsCall) {
    showViews();
    // Sub is both the focused row, which the menu is opened for, and the one selected node.
    ASSERT_TRUE(browser->setFocusNode(sub, true)); // selected in the tree
    auto remover = makeRef<Remover>(*browser);
    browser->getViews().getExtender()->addExtension(remover.get());
    IItemView* tree = browser->getViews().getTreeView();
    ASSERT_TRUE(tree);
    ObjectRef<IItemSelection> selection = adoptRef(tree->getSelection());
    ItemIndex focus;
    ASSERT_TRUE(tree->getFocusItem(focus));
    auto menu = makeRef<Menu>();
    // The node goes during the call: the list and the node face still hold it (AddressSanitizer).
    browser->getViews().getTreeModel()->appendItemMenu(menu.get(), focus, selection.get());
    EXPECT_EQ(remover->titles, std::vector<std::string>{"Sub"});
    EXPECT_EQ(browser->findNodeByPath("root/Alpha/Sub", true, false), nullptr);
    render();
}

TEST_F(BrowserTest, ASeparatorRowCannotBeSelected) {
    class Separator : public SeparatorNode {
    public:
        using SeparatorNode::SeparatorNode;
    };
    auto* separator = new Separator(String("----"));
    ASSERT_TRUE(beta->addNode(separator));
    leaf(beta, "b1");
    showViews();
    browser->setFocusNode(beta, true);
    auto* list = controlOf<ItemView>(listView.get());
    // Row 0 is the separator and row 1 the leaf b1, in the order they were added.
    ASSERT_EQ(list->countRows(), 2);
    list->selectItem(ItemIndex::row(0), true);
    EXPECT_FALSE(list->isSelected(ItemIndex::row(0))) << "the separator";
    list->selectItem(ItemIndex::row(1), true);
    EXPECT_TRUE(list->isSelected(ItemIndex::row(1)));
    EXPECT_FALSE(browser->getViews().getListModel()->isItemEnabled(ItemIndex::row(0))) << "the separator";
    // A row without a node counts as enabled, so "disabled" says that there is a separator and not
    // merely that the row is missing.
    EXPECT_TRUE(browser->getViews().getListModel()->isItemEnabled(ItemIndex::row(5))) << "no node there";
}

/** A folder that takes drops, or refuses them, as its plain data target; it notes the drops it took. */
class DropFolder : public Implements<FolderNode, IDataTarget> {
public:
    DropFolder(const char* title, bool accepts) : Implements(String(title)), accepts(accepts) {}
    bool canInsertData(IUnknown*) override { return accepts; }
    // Counts a drop only when it is accepted, so the count shows that data was really handed over
    // and not just offered.
    bool insertData(IUnknown*) override {
        if (accepts) drops++;
        return accepts;
    }
    bool accepts;
    int drops = 0;
};

/** A folder that decides knowing the drag, and refuses. */
class AwareRefusingFolder : public Implements<FolderNode, INodeDataTarget> {
public:
    using Implements::Implements;
    bool canInsertData(IUnknown*, IUnknown*, IUnknown*, std::int32_t) override { return false; }
};

/** The object a drag comes from, taking browser nodes dropped on: it notes the titles it was offered. */
class DragSourceTarget : public Implements<Object, IDataTarget> {
public:
    bool canInsertData(IUnknown* data) override { return note("can", data); }
    bool insertData(IUnknown* data) override { return note("insert", data); }
    // Writes the step and the titles offered, as in "can Target", and accepts exactly one item. If
    // the data is null or not a list of items, the step is written alone and the answer is false.
    bool note(const char* step, IUnknown* data) {
        auto items = adoptRef(data ? tz::queryInterface<IDragItems>(data) : nullptr);
        std::string entry = step;
        for (std::int32_t i = 0; items && i < items->countItems(); i++)
            entry += " " + titleOf(unknown_cast<BrowserNode>(items->getItem(i)));
        heard.push_back(entry);
        return items && items->countItems() == 1;
    }
    std::vector<std::string> heard;
};

/** A drag session with a source and no items of its own. */
class SourcedSession final : public Counted<IDragSession> {
public:
    explicit SourcedSession(IUnknown* source) : source(source) {}
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    // The session has no items, so a node offered to the source must come from the drop position
    // and not from the drag.
    IUnknown* getItems() const override { return nullptr; }
    std::int32_t getResult() const override { return kDropNone; }
    void setResult(std::int32_t) override {}
    IUnknown* getSource() const override { return source.get(); }
    IDragHandler* getDragHandler() const override { return nullptr; }
    IDragHandler* getTargetHandler() const override { return nullptr; }
    void setTargetHandler(IDragHandler*) override {}
    ObjectRef<IUnknown> source;
};

struct DropCase {
    const char* what;
    const char* node;        // "plain" (no target), "refusing", "accepting", "aware" (drag-aware, refusing)
    bool sourceIsTarget;     // the drag's source answers the data target
    bool accepted;           // canInsertData and insertData
    const char* sourceHeard; // what the source was offered, "|" between steps
    int nodeDrops;
};

// The node under the pointer is asked first, and the source only if the node refuses or takes no
// data at all. With a refusing node and a willing source, the check gives "can Target" and the
// drop "insert Target", and both are accepted.
TEST_F(BrowserTest, ADropTheNodeRefusesGoesToTheDragSourceForTheNode) {
    const DropCase cases[] = {
        {"a node that takes it decides alone", "accepting", true, true, "", 1},
        {"a refusing node leaves it to the source", "refusing", true, true, "can Target|insert Target", 0},
        {"a drag-aware node that refuses too", "aware", true, true, "can Target|insert Target", 0},
        {"a node without target leaves it to the source", "plain", true, true, "can Target|insert Target", 0},
        {"a source that is no target", "refusing", false, false, "", 0},
    };
    for (const DropCase& c : cases) {
        BrowserNode* node = nullptr;
        DropFolder* dropFolder = nullptr;
        if (std::string(c.node) == "aware") {
            node = new AwareRefusingFolder(String("Target"));
        } else if (std::string(c.node) == "plain") {
            node = new FolderNode(String("Target"));
        } else {
            dropFolder = new DropFolder("Target", std::string(c.node) == "accepting");
            node = dropFolder;
        }
        ASSERT_TRUE(beta->addNode(node));
        BrowserListModel* list = browser->getViews().getListModel();
        // The list lets go of Beta first, so that showing it again takes in the node added since.
        list->showFolder(nullptr, nullptr);
        list->showFolder(beta, nullptr);
        ItemIndex row;
        ASSERT_TRUE(list->findRow(row, node)) << c.what;

        auto sourceTarget = makeRef<DragSourceTarget>();
        auto plainSource = makeRef<Object>();
        auto session =
            makeRef<SourcedSession>(c.sourceIsTarget ? sourceTarget->asUnknown() : plainSource->asUnknown());
        IUnknown* drag = static_cast<IDragSession*>(session.get());
        EXPECT_EQ(list->canInsertData(row, nullptr, drag, nullptr), c.accepted) << c.what;
        EXPECT_EQ(list->insertData(row, nullptr, drag), c.accepted) << c.what;
        std::string heard;
        for (const std::string& entry : sourceTarget->heard)
            heard += (heard.empty() ? "" : "|") + entry;
        EXPECT_EQ(heard, c.sourceHeard) << c.what;
        if (dropFolder) EXPECT_EQ(dropFolder->drops, c.nodeDrops) << c.what;

        // The same node is asked once more without a drag. There is no source to turn to, so only
        // the accepting folder says yes. What the source heard was compared before this call.
        EXPECT_EQ(list->canInsertData(row, nullptr, nullptr, nullptr), std::string(c.node) == "accepting")
            << c.what << ": without a drag the node decides alone";
        // Takes the node out again, so that the next row finds Beta without another child titled
        // "Target".
        EXPECT_TRUE(browser->removeNode(node));
    }
}

/** A finished drag as a view hands it on: the operation, with the result of its run. */
class FinishedDrag : public Implements<Object, IDragOperation> {
public:
    explicit FinishedDrag(std::int32_t result) : result(result) {}
    void setTouchInput(bool) override {}
    void setSource(IUnknown*) override {}
    bool addData(IUnknown*, std::int32_t) override { return false; }
    void setDragHandler(IDragHandler*) override {}
    void setDropEffect(std::int32_t) override {}
    void setImageSize(const Rect&) override {}
    void setImageOffset(Point) override {}
    std::int32_t run() override { return result; }
    std::int32_t getResult() const override { return result; }
    std::int32_t result;
};

TEST_F(BrowserTest, UsageIsReportedForActivationsDragsAndDropsOnlyWhenSwitchedOn) {
    std::vector<std::string> events;
    // The hook writes into a local vector and is therefore reset at the end of the test. The
    // parentheses build a std::string first, as two character pointers cannot be added.
    setBrowserUsageHook(
        [&](const char* event, const String& name) { events.push_back(event + (":" + text(name))); });
    // Sends the browser the message of a drag that has ended, with the operation as its argument.
    // The browser can tell from the stored result whether anything was dropped.
    auto dragDone = [&](std::int32_t result) {
        auto finished = makeRef<FinishedDrag>(result);
        Variant drag;
        drag.setObjectShared(finished.get());
        auto message = makeRef<Message>("itemDragDone", drag);
        browser->notify(nullptr, *message);
    };
    auto dropOnAlpha = [&] {
        BrowserListModel* list = browser->getViews().getListModel();
        // Lists the root, so that Alpha is a row that can be dropped on.
        list->showFolder(browser->getTreeRoot(), nullptr);
        ItemIndex row;
        ASSERT_TRUE(list->findRow(row, alpha));
        list->insertData(row, nullptr, nullptr);
    };
    struct Case {
        const char* what;
        std::function<void()> act;
        bool reported;
    };
    const Case cases[] = {
        {"a node activated", [&] { browser->activateNode(alpha, nullptr, nullptr); }, true},
        {"a drag that dropped", [&] { dragDone(IDragSession::kDropCopy); }, true},
        {"a drag that dropped nothing", [&] { dragDone(IDragSession::kDropNone); }, false},
        {"a drop onto a node", dropOnAlpha, true},
    };
    for (const bool on : {false, true}) {
        browser->usageReporting = on;
        for (const Case& c : cases) {
            events.clear();
            c.act();
            // The name reported is the browser's, "Presets", and not the title of the node
            // concerned. With reporting off the list stays empty in each case.
            EXPECT_EQ(events, on && c.reported ? std::vector<std::string>{"Browser:Presets"}
                                               : std::vector<std::string>{})
                << c.what << (on ? " (reporting)" : " (not reporting)");
        }
    }
    setBrowserUsageHook(nullptr);
}

/** A folder whose overlay fills its cell in the icon colour; it records the cells it was given. */
class MarkedFolder : public FolderNode {
public:
    using FolderNode::FolderNode;
    bool drawOverlay(const CellDrawInfo& info) override {
        // The cell is recorded even if there is no port to draw on.
        cells.push_back(info.rect);
        if (info.port) info.port->fillRect(RectF(info.rect), Brush(info.style.iconColor));
        return true;
    }
    std::vector<Rect> cells;
};

TEST_F(BrowserTest, TheListParentOverlayIsTheFoldersOverlayAtTheListsIconSize) {
    auto* marked = new MarkedFolder(String("Marked"));
    ASSERT_TRUE(browser->getTreeRoot()->addNode(marked));
    // Gives a pointer without a reference. It stays good because the parameter behind it belongs
    // to the browser, which outlives this test's body.
    auto provider = [this](std::int32_t tag) {
        auto face =
            adoptRef(tz::queryInterface<IImageProvider>(browser->getParams().findParameterByTag(tag)));
        return face.get();
    };
    IImageProvider* icon = provider(Browser::kListParentIcon);
    IImageProvider* overlay = provider(Browser::kListParentOverlay);
    ASSERT_TRUE(icon && overlay);
    BrowserListModel* list = browser->getViews().getListModel();

    list->showFolder(marked, nullptr);
    EXPECT_EQ(overlay->getImage(), nullptr) << "no list view: no overlay";
    EXPECT_TRUE(marked->cells.empty());

    showViews(2);
    ObjectRef<IVisualStyle> style = adoptRef(ZorvCreateVisualStyle("list"));
    style->setMetric("listparent.icon.width", 24);
    style->setMetric("listparent.icon.height", 20);
    style->setColor("iconcolor", Color(255, 0, 0));
    VariantData value;
    value.type = VariantData::kObject;
    value.object = reinterpret_cast<IScriptable*>(static_cast<IUnknown*>(style.get()));
    listView->setProperty(kViewVisualStyle, value);
    // Goes to Beta and back, so that the folder changes and the overlay is drawn again under the
    // style just set.
    list->showFolder(beta, nullptr);
    list->showFolder(marked, nullptr);
    auto bitmap = adoptRef(tz::queryInterface<IBitmap>(overlay->getImage()));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getPixelWidth(), 48) << "24 points at the window's scale 2";
    EXPECT_EQ(bitmap->getPixelHeight(), 40);
    // This pixel lies inside the 48 by 40 bitmap but outside 24 by 20. It is red only if the
    // drawing was scaled as well as the bitmap.
    EXPECT_EQ(bitmap->getPixel(30, 30), Color(255, 0, 0));
    // The folder still gets its cell in points, without the scale: one call with 24 by 20.
    EXPECT_EQ(marked->cells, (std::vector<Rect>{Rect(0, 0, 24, 20)}));

    // A style without the metrics: 32 x 32.
    value.object = nullptr;
    value.type = VariantData::kEmpty;
    listView->setProperty(kViewVisualStyle, value);
    list->showFolder(beta, nullptr);
    list->showFolder(marked, nullptr);
    EXPECT_EQ(marked->cells.back(), Rect(0, 0, 32, 32));
    // Fetched again, since the overlay was drawn anew and the bitmap held so far is the one with
    // the old style.
    bitmap = adoptRef(tz::queryInterface<IBitmap>(overlay->getImage()));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->getPixel(10, 10), kColorBlack) << "the icon colour's default";

    list->showFolder(nullptr, nullptr);
    EXPECT_EQ(icon->getImage(), nullptr);
    EXPECT_EQ(overlay->getImage(), nullptr);
}

TEST_F(BrowserTest, ClonesLiveAndDieIndependentlyOfTheirSource) {
    // Gives source and clone a root chain other than the default, so there are shared nodes whose
    // lifetime matters.
    browser->getNodeTree().setRoot(alpha);
    // The pass that gives up the source has to come last, as alpha and sub belong to the tree that
    // goes with it.
    for (bool sourceFirst : {false, true}) {
        ObjectRef<Object> copy = adoptRef(browser->clone());
        auto* clone = unknown_cast<Browser>(copy->asUnknown());
        ASSERT_TRUE(clone);
        EXPECT_NE(clone->getViews().getTreeModel(), browser->getViews().getTreeModel());
        EXPECT_NE(clone->getViews().getExtender(), browser->getViews().getExtender());
        EXPECT_EQ(clone->getCurrentRoot(), alpha);
        EXPECT_EQ(titleOf(clone->findNodeByPath("root/Alpha/Sub", true, false)), "Sub");
        // Moves the focus in the clone alone; the source's list has to stay without a folder.
        clone->setFocusNode(sub, true);
        EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), nullptr)
            << "the source's list is its own";
        clone->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
        EXPECT_TRUE(clone->isListMode()) << "the clone's parameters report to the clone";
        EXPECT_FALSE(browser->isListMode());
        if (sourceFirst) {
            ObjectRef<Browser> source = browser;
            // Another browser takes the fixture's place, so that the old one can be destroyed here
            // and TearDown still has one to terminate.
            browser = makeRef<Browser>(String("Other"));
            source->terminate();
            source = nullptr;
            EXPECT_EQ(titleOf(clone->getCurrentRoot()), "Alpha") << "the clone holds the roots it shares";
            clone->terminate();
            copy = nullptr;
        } else {
            clone->terminate();
            copy = nullptr;
            EXPECT_EQ(titleOf(browser->getCurrentRoot()), "Alpha") << "the source keeps its roots";
        }
    }
}

TEST_F(BrowserTest, AViewNeverReachesARemovedNode) {
    browser->browserFlags |= Browser::kLeavesInTree;
    showViews();
    browser->expandNode(gamma);
    // The focus is on a leaf below the folder that is about to go, so the focus, the rows and the
    // list all refer to that branch.
    ASSERT_TRUE(browser->setFocusNode(g1, true));
    render();
    auto* tree = controlOf<ItemView>(treeView.get());
    const std::int32_t rows = tree->countRows();
    // Gamma goes with its leaf; the tree's rows and the list forget them before they are released.
    ASSERT_TRUE(browser->removeNode(gamma));
    EXPECT_LT(tree->countRows(), rows);
    // Draws once more after the nodes were released; a row that still pointed at one would be used
    // here. The pointers gamma and g1 must not be used from this point on.
    render();
    EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), nullptr);
    EXPECT_EQ(browser->findNodeByPath("root/Gamma", true, false), nullptr);
}

/** A theme with the divider metric and no forms; it records the forms asked for. */
class MetricTheme : public SimpleInterfaceObject<ITheme> {
public:
    IVisualStyle* getStyle(const char*) const override { return nullptr; }
    IImage* getImage(const char*) const override { return nullptr; }
    // Has no view to offer for any form, which is what sends the browser to its built-in layout,
    // and notes the name so the test can see that the form was asked for.
    IView* createView(const char* form, IUnknown*) override {
        forms.emplace_back(form);
        return nullptr;
    }
    float getThemeMetric(std::int32_t metric) const override { return metric == 8 ? 4.f : 0.f; }
    std::vector<std::string> forms;
};

TEST_F(BrowserTest, ThePathBarShowsTheFocusedFoldersPathAndItsSubFolders) {
    auto bar = makeRef<BreadcrumbsComponent>();
    browser->getViews().getPathBar().set(bar.get());
    browser->browserFlags |= Browser::kLeavesInTree;
    browser->getViews().getPathBar().update(s1, false); // a leaf: the segments of its folder
    std::vector<std::string> titles;
    std::vector<std::int32_t> tags;
    for (Object* each : bar->getSegments()) {
        auto* segment = static_cast<PathBarSegment*>(each);
        titles.push_back(text(segment->getParams().findParameter("title")->getValue().asString()));
        tags.push_back(segment->getParams().findParameter("selectFolder")->getTag());
        tags.push_back(segment->getParams().findParameter("subFolders")->getTag());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Presets", "Alpha", "Sub"}));
    // The segment at position i has the tag 1000 + i for choosing its folder and 2000 + i for its
    // sub-folder menu, so Alpha at position 1 has 1001 and 2001.
    EXPECT_EQ(tags, (std::vector<std::int32_t>{1000, 2000, 1001, 2001, 1002, 2002}));
    EXPECT_EQ(text(bar->currentPath), "root/Alpha/Sub");
    auto* last = static_cast<PathBarSegment*>(bar->getSegments().at(2));
    EXPECT_FALSE(last->getParams().findParameterByTag(2002)->isEnabled()) << "Sub has no sub-folders";

    // The same path again changes nothing unless forced. The first segment is held, so a new one cannot
    // be made where it was.
    ObjectRef<Object> first(bar->getSegments().at(0));
    // Sub has the path the bar already shows, as the leaf s1 was shown by its folder, so the
    // segments must be kept.
    browser->getViews().getPathBar().update(sub, false);
    EXPECT_EQ(bar->getSegments().at(0), first.get());
    browser->getViews().getPathBar().update(sub, true);
    EXPECT_NE(bar->getSegments().at(0), first.get());

    // A query is answered at once by the browser observing the bar.
    Url rootLocation;
    rootLocation.setPath(String("root"), Url::kFolder);
    // The query asks through the bar while it is being built, and its entries are there as soon as
    // it exists. Without a subject, as below, nobody answers and the list stays empty.
    auto query = makeRef<SubFolderQuery>(static_cast<ISubject*>(bar.get()), rootLocation);
    std::vector<std::string> names;
    for (Object* each : query->getEntries())
        names.push_back(text(static_cast<SubFolderQuery::Entry*>(each)->name));
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    auto unanswered = makeRef<SubFolderQuery>(nullptr, rootLocation);
    EXPECT_TRUE(unanswered->getEntries().isEmpty());

    // Selecting a segment focuses its folder.
    last = static_cast<PathBarSegment*>(bar->getSegments().at(1));
    // Tag 1001 is the folder choice of the segment at position 1, which is Alpha.
    last->getParams().findParameterByTag(1001)->setValue(Variant(1), true);
    EXPECT_EQ(browser->getViews().getListModel()->getCurrentFolder(), alpha);
    browser->getViews().getPathBar().set(nullptr);
    Iterator* none = emptyListIterator();
    EXPECT_TRUE(none->done());
    // The iterator comes with a reference for the caller, so it is released by hand.
    none->release();
}

TEST_F(BrowserTest, ASegmentsSubFolderMenuListsItsSubFoldersAndSelectsOne) {
    auto bar = makeRef<BreadcrumbsComponent>();
    browser->getViews().getPathBar().set(bar.get());
    browser->getViews().getPathBar().update(sub, false);
    // The menu as a select box opens it: the parameter extends a new menu.
    auto openMenu = [&](std::int32_t index) {
        // Segment 0 is Presets, 1 Alpha and 2 Sub. Each call fills a menu of its own, so entries
        // do not pile up from one call to the next.
        auto* segment = static_cast<PathBarSegment*>(bar->getSegments().at(index));
        auto extension =
            adoptRef(tz::queryInterface<IMenuExtension>(segment->getParams().findParameter("subFolders")));
        auto menu = adoptRef(ZorvCreateMenu());
        if (extension) extension->extendMenu(menu.get(), "subFolders");
        return menu;
    };
    auto titles = [](IMenu& menu) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < menu.countItems(); i++)
            out.emplace_back(menu.getItem(i)->getTitle());
        return out;
    };
    ObjectRef<IMenu> top = openMenu(0);
    EXPECT_EQ(titles(*top), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    ObjectRef<IMenu> middle = openMenu(1);
    EXPECT_EQ(titles(*middle), (std::vector<std::string>{"Sub"}));
    EXPECT_TRUE(titles(*openMenu(2)).empty()) << "Sub has no sub-folders";

    // Runs the entry only if all three are there, so that a failed comparison above does not lead
    // to a missing item being used. Item 2 is Gamma.
    if (top->countItems() == 3) EXPECT_TRUE(top->runItem(top->getItem(2)));
    EXPECT_EQ(browser->getFocusNode(), gamma) << "choosing an entry selects its folder";
    browser->getViews().getPathBar().set(nullptr);
}

TEST_F(BrowserTest, AnAttachedViewGetsTheCurrentTabAfterAPostedRestore) {
    browser->browserFlags |= Browser::kRootChanges | Browser::kSaveStates;
    browser->getTabs().restoreFromSettings(); // the settings of this test hold no tabs: one is made
    auto second = makeRef<BrowserState>();
    second->setRootPath("root/Alpha");
    browser->getTabs().add(second.get());
    // Selecting without a view only changes which tab is current. Its root waits until a view is
    // attached and the posted message arrives.
    browser->getTabs().select(second.get());
    EXPECT_EQ(browser->getCurrentRoot(), browser->getTreeRoot()) << "no view: nothing applied yet";
    showViews(); // the window's pass delivers the posted "restoreState"
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(browser->getCurrentRoot(), alpha);
    // The view that leaves records the tab.
    browser->setFocusNode(sub, true);
    // Nothing stores the tab explicitly here. Its focus path can be filled in only by the view as
    // it leaves, so Sub has to be focused before.
    window->removeChild(treeView.get());
    gui.runPass();
    EXPECT_STREQ(second->focusPath.str(), "root/Alpha/Sub");
}

TEST_F(BrowserTest, TheSettingsKeepTheListFocusRecordedWhenTheViewWent) {
    browser->browserFlags |= Browser::kHasListMode | Browser::kSaveStates;
    browser->getTabs().restoreFromSettings(); // the settings of this test hold no tabs: one is made
    // Borrowed from the tab list, and read again after the views have gone to see what they
    // recorded.
    BrowserState* tab = browser->getTabs().getCurrent();
    ASSERT_TRUE(tab);
    showViews();
    ZorvGetSignalHandler().pump();
    ASSERT_TRUE(browser->setFocusNode(alpha, true));
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    browser->getViews().getListModel()->selectAndFocus(a1);
    // The window closes: the list view records the tab as it goes, then the tree view goes too.
    window->removeChild(listView.get());
    // Drops the test's reference as well, or the view would live on after being taken out of the
    // window.
    listView = nullptr;
    gui.runPass();
    window->removeChild(treeView.get());
    treeView = nullptr;
    gui.runPass();
    // With the list view gone its focus can no longer be read, so storing the settings must keep
    // what was recorded and not overwrite it with an empty state.
    ASSERT_EQ(browser->getViews().getListView(), nullptr);
    ASSERT_TRUE(tab->listView && tab->focusInList);
    ASSERT_STREQ(tab->focusPath.str(), "root/Alpha/a1");

    browser->getTabs().storeToSettings(); // as the user settings are written
    EXPECT_TRUE(tab->listView) << "the list was in front";
    EXPECT_TRUE(tab->focusInList);
    EXPECT_STREQ(tab->focusPath.str(), "root/Alpha/a1");
    browser->getTabs().getSettingsAttributes().removeAll(); // the next test starts without tabs
}

TEST_F(BrowserTest, ATabsExpansionIsWrittenToItsStateAndReadBack) {
    showViews();
    auto expanded = [this] {
        std::string out;
        for (BrowserNode* node : {static_cast<BrowserNode*>(alpha), static_cast<BrowserNode*>(sub),
                                  static_cast<BrowserNode*>(beta), static_cast<BrowserNode*>(gamma)}) {
            // Asks for existing items only, so that looking does not create any. The titles come
            // in the fixed order of the loop, whatever order the folders were opened in.
            ITreeItem* item = browser->getNodeTree().getTreeItem(node, false);
            if (item && (item->getState() & ITreeItem::kExpanded)) out += text(node->getTitle()) + " ";
        }
        return out;
    };
    for (BrowserNode* node :
         {static_cast<BrowserNode*>(alpha), static_cast<BrowserNode*>(sub), static_cast<BrowserNode*>(gamma)})
        browser->getNodeTree().getTreeItem(node, true)->setExpanded(true);
    ASSERT_EQ(expanded(), "Alpha Sub Gamma ");
    auto recorded = makeRef<BrowserState>();
    // Records the expansion in its live form; the save below has to turn it into attributes.
    browser->getTabs().store(recorded.get(), nullptr);
    auto written = makeRef<Attributes>();
    ASSERT_TRUE(recorded->save(Storage(*written)));
    Variant state;
    ASSERT_TRUE(written->getAttribute(state, "state")) << "a live expansion is written";

    // Collapses the inner folder Sub before Alpha, so that afterwards an open folder can come only
    // from the restore.
    for (BrowserNode* node :
         {static_cast<BrowserNode*>(sub), static_cast<BrowserNode*>(gamma), static_cast<BrowserNode*>(alpha)})
        browser->getNodeTree().getTreeItem(node, false)->setExpanded(false);
    ASSERT_EQ(expanded(), "");
    // Loaded and written again before it is applied, the expansion goes back as it came, every path of it
    // through a settings document too.
    auto loaded = makeRef<BrowserState>();
    ASSERT_TRUE(loaded->load(Storage(*written)));
    auto reloaded = makeRef<BrowserState>();
    // The first copy is written without having been applied to a tree, so it has to pass on the
    // attributes it was loaded with. The second one gets them through XML.
    ASSERT_TRUE(test::reloadThroughXml(*loaded, *reloaded));
    browser->getTabs().restore(reloaded.get());
    EXPECT_EQ(expanded(), "Alpha Sub Gamma ");

    // A tab without an expansion starts collapsed below the root.
    auto fresh = makeRef<BrowserState>();
    // A state that holds no expansion must not leave the folders as they were: they close, and the
    // root alone stays open.
    browser->getTabs().restore(fresh.get());
    EXPECT_EQ(expanded(), "");
    EXPECT_TRUE(browser->getNodeTree().getTreeItem(browser->getTreeRoot(), false)->getState() &
                ITreeItem::kExpanded);
}

TEST_F(BrowserTest, ACopiedTabKeepsTheExpansionItWasRecordedWith) {
    showViews();
    browser->getNodeTree().getTreeItem(alpha, true)->setExpanded(true);
    auto recorded = makeRef<BrowserState>();
    browser->getTabs().store(recorded.get(), nullptr);
    ASSERT_TRUE(recorded->expansionState) << "recorded in its live form only";
    // The tab is copied before it was ever saved, so the expansion exists only in the live form,
    // and the copy has to take that along.
    ObjectRef<Object> copy = adoptRef(recorded->clone());
    // Closes the folder after the copy was made, so that it is open at the end only if the copy
    // brought the expansion back.
    browser->getNodeTree().getTreeItem(alpha, false)->setExpanded(false);
    browser->getTabs().restore(static_cast<BrowserState*>(copy.get()));
    EXPECT_TRUE(browser->getNodeTree().getTreeItem(alpha, false)->getState() & ITreeItem::kExpanded);
}

TEST_F(BrowserTest, AppliedTabsRebuildThePathBarForTheListedFolder) {
    auto bar = makeRef<BreadcrumbsComponent>();
    browser->getViews().getPathBar().set(bar.get());
    showViews();
    browser->getParams().findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    auto tab = makeRef<BrowserState>();
    // A tab set up by hand whose focus is a leaf. It can be shown only in the list, so the folder
    // to list is the leaf's parent, Gamma.
    tab->focusPath = "root/Gamma/g1";
    tab->focusInList = true;
    tab->listView = true;
    browser->getTabs().restore(tab.get());
    EXPECT_EQ(browser->getViews().getListModel()->getFocusNode(true), g1);
    EXPECT_EQ(text(bar->currentPath), "root/Gamma") << "selected in the list, the bar shows its folder";
    browser->getViews().getPathBar().set(nullptr);
}

TEST_F(BrowserTest, ARequestedRestoreRunsWithTheGuisUpdateFlagRaised) {
    showViews();
    std::vector<bool> flags;
    class FlagListener : public Object {
    public:
        explicit FlagListener(std::vector<bool>& flags) : flags(flags) {}
        // Reads the GUI's flag at the moment of the signal, since it is lowered again by the time
        // notify returns to the test.
        void notify(ISubject*, IMessage& message) override {
            if (std::string(message.getID().str()) == "nodeFocused")
                flags.push_back(ZorvGetGUI().getUpdateFlag());
        }
        std::vector<bool>& flags;
    };
    auto heard = makeRef<FlagListener>(flags);
    browser->addObserver(heard.get());
    // The same request takes two ways: the first finds no tabs and loads them, the second applies
    // the tab that is current by then. The flag has to be raised in both.
    for (const char* request : {"the tabs loaded first", "the current tab applied"}) {
        // Moves the focus away from the root, so that applying the tab has something to change and
        // to signal.
        browser->setFocusNode(beta, true);
        flags.clear();
        auto message = makeRef<Message>("restoreState");
        browser->notify(nullptr, *message);
        EXPECT_FALSE(flags.empty()) << request << ": the tab applied focuses the root";
        // Counts the signals heard with the flag down. An empty record would give 0 too, which is
        // why the check before this one is needed.
        EXPECT_EQ(std::count(flags.begin(), flags.end(), false), 0) << request << ": raised meanwhile";
        EXPECT_FALSE(ZorvGetGUI().getUpdateFlag()) << request << ": and put back";
    }
    browser->removeObserver(heard.get());
}

struct LayoutCase {
    std::uint32_t flags;
    std::int32_t columns;
    std::int32_t treeWidth;
    // A value of -1 also selects the branch of the test that expects a tree view by itself and
    // stops there.
    std::int32_t listWidth; // -1: no list
    std::uint32_t treeHigh;
    std::uint32_t listHigh;
};

class BrowserLayout : public BrowserTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(BrowserLayout, TheBuiltInLayoutAndTheOptionWords) {
    const LayoutCase& c = GetParam();
    auto theme = makeRef<MetricTheme>();
    // The source refers to a local variable and is taken away again right after the view is made.
    setApplicationThemeSource([&theme] { return static_cast<ITheme*>(theme.get()); });
    browser->formName = "NoSuchForm"; // falls back to the built-in layout
    browser->browserFlags = c.flags;
    auto columns = adoptRef(ZorvCreateColumnList());
    // The first column is always "title"; a second one makes the difference for the option words.
    for (std::int32_t i = 0; i < c.columns; i++)
        columns->addColumn(i == 0 ? "title" : "size", "", 100, 20);
    browser->getViews().setColumns(c.columns > 0 ? columns.get() : nullptr);
    // The upper half of the word holds the options, so it is moved down by 32 bits for the
    // comparison.
    EXPECT_EQ(browser->getViews().treeOptionWord() >> 32, c.treeHigh);
    EXPECT_EQ(browser->getViews().listOptionWord() >> 32, c.listHigh);

    ObjectRef<IView> view = adoptRef(browser->makeView("Browser", Variant(), Rect(0, 0, 1000, 300)));
    setApplicationThemeSource({});
    EXPECT_EQ(theme->forms, std::vector<std::string>{"NoSuchForm"});
    ASSERT_TRUE(view);
    // Without the flag for side by side there is no divider and no list; the view returned is the
    // tree view itself, at the full width of 1000.
    if (c.listWidth < 0) {
        EXPECT_TRUE(controlOf<TreeView>(view.get())) << "the tree view alone";
        EXPECT_EQ(view->getSize().right - view->getSize().left, c.treeWidth);
        return;
    }
    // Side by side, the parts come in the order tree, divider, list; the indices below depend on
    // it.
    ASSERT_EQ(view->countChildren(), 3);
    const Rect tree = view->getChild(0)->getSize();
    const Rect divider = view->getChild(1)->getSize();
    const Rect list = view->getChild(2)->getSize();
    // For a width of 1000 the parts add up again: 300 for the tree, 4 for the divider and 696 for
    // the list.
    EXPECT_EQ(tree.right - tree.left, c.treeWidth);
    EXPECT_EQ(divider.right - divider.left, 4) << "the theme's metric 8";
    EXPECT_EQ(list.right - list.left, c.listWidth);
}

// The option words change with two columns only: the upper halves go from 0x00201002 and
// 0x06200002 to 0x00201003 and 0x06201003. One column gives the same words as none, and
// kNoColumnOptions keeps them unchanged even with two. The widths do not depend on the columns.
INSTANTIATE_TEST_SUITE_P(
    Flags, BrowserLayout,
    ::testing::Values(
        // Side by side: 0.3 of the width for the tree, the divider's 4, the rest for the list.
        LayoutCase{Browser::kSideBySide, 0, 300, 696, 0x00201002, 0x06200002},
        LayoutCase{0, 0, 1000, -1, 0x00201002, 0x06200002},
        LayoutCase{Browser::kSideBySide, 1, 300, 696, 0x00201002, 0x06200002},
        LayoutCase{Browser::kSideBySide, 2, 300, 696, 0x00201003, 0x06201003},
        LayoutCase{Browser::kSideBySide | Browser::kNoColumnOptions, 2, 300, 696, 0x00201002, 0x06200002}));

} // namespace
} // namespace tz
