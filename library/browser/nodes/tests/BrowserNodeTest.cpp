/*
 * Checks the node classes through small trees built in memory, without a browser. The Tree fixture
 * supplies a fixed shape that the search, removal, adoption and cloning tests share, and Host and
 * Menu record the calls that nodes make so that tests can compare them afterwards. Many checks are
 * about ownership: a folder owns its children by reference count, while parent and host pointers
 * are uncounted. Raw pointers into a tree are therefore good only as long as the folder or a
 * separate ObjectRef keeps the node.
 */
#include "library/browser/nodes/BrowserNode.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/SimpleInterfaceObject.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/testing/ObjectTesting.h"
#include "platform/base/ObjectRef.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

using test::countOf;

/** A folder of the same shape as the sorting library's sort folder, to test the exact class rule. */
class SortFolderNode : public FolderNode {
    // Gives the class its own type record, so its exact class differs from FolderNode although it
    // behaves like one.
    DECLARE_CLASS(SortFolderNode, FolderNode)
public:
    using FolderNode::FolderNode;
};
// The registered name matters here, because the order recognises a sort folder by exactly this
// string.
DEFINE_CLASS_ABSTRACT(SortFolderNode, FolderNode, "SortFolderNode");

// A folder subclass with neither of the names the order knows, so that it has to sort by title
// like a leaf.
class DerivedFolder : public FolderNode {
    DECLARE_CLASS(DerivedFolder, FolderNode)
public:
    using FolderNode::FolderNode;
};
DEFINE_CLASS_ABSTRACT(DerivedFolder, FolderNode, "DerivedFolder");

// Flattens a list to UTF-8 titles in stored order, so one comparison checks both content and
// order. The cast is unchecked: the list may hold nothing but ListViewItem objects.
std::vector<std::string> titles(const Container& list) {
    std::vector<std::string> out;
    for (Object* item : list)
        out.emplace_back(MutableCString(static_cast<ListViewItem*>(item)->getTitle(), kEncodingUTF8).str());
    return out;
}

/** A folder "top" with a folder "a", a leaf "b" and a folder "c" holding a leaf "d". */
struct Tree {
    // Initialisers run in declaration order, so top has to stay ahead of the nodes added to it,
    // and c ahead of d. The order also fixes the child indices that tests rely on: a is 0, b is 1,
    // c is 2.
    ObjectRef<FolderNode> top = makeRef<FolderNode>(String("top"));
    FolderNode* a = add<FolderNode>(*top, "a");
    BrowserNode* b = add<BrowserNode>(*top, "b");
    FolderNode* c = add<FolderNode>(*top, "c");
    BrowserNode* d = add<BrowserNode>(*c, "d");

    // The creation reference of the new node passes to the folder, so the returned pointer is a
    // plain view that dies with the folder unless a test retains it.
    template <class T>
    static T* add(FolderNode& folder, const char* title) {
        auto* node = new T(String(title));
        EXPECT_TRUE(folder.addNode(node));
        return node;
    }
};

TEST(TreeViewNodeTest, SubNodesByFlagsInStoredOrderEachRetainedForTheList) {
    auto folder = makeRef<TreeViewFolderNode>(String("folder"));
    auto* leaf1 = new TreeViewNode(String("leaf1"));
    auto* sub = new TreeViewFolderNode(String("sub"));
    auto* leaf2 = new TreeViewNode(String("leaf2"));
    // No release follows, because each add hands the creation reference to the folder.
    for (Object* child :
         {static_cast<Object*>(leaf1), static_cast<Object*>(sub), static_cast<Object*>(leaf2)})
        folder->getChildren().add(child);

    // Flags 0 still expect true from getSubNodes with an empty list: the result says that the item
    // is a folder, not that something was found.
    struct Case {
        std::int32_t flags;
        std::vector<std::string> expected;
    } const cases[] = {
        {0, {}},
        {kSubFolders, {"sub"}},
        {kSubOthers, {"leaf1", "leaf2"}},
        {kSubAll, {"leaf1", "sub", "leaf2"}},
    };
    for (const Case& c : cases) {
        // The list lives for one pass, so its references are gone before the next case and the
        // count below stays 2 instead of growing.
        ObjectArray list;
        list.setOwnsItems(true);
        EXPECT_TRUE(folder->getSubNodes(list, c.flags));
        EXPECT_EQ(titles(list), c.expected) << "flags " << c.flags;
        for (Object* item : list)
            EXPECT_EQ(countOf(item), 2) << "the folder's reference and the list's";
    }
    EXPECT_EQ(countOf(leaf1), 1) << "the lists gave their references back";

    // A plain node and an empty folder.
    auto node = makeRef<TreeViewNode>(String("n"));
    ObjectArray list;
    EXPECT_FALSE(node->getSubNodes(list, kSubAll));
    EXPECT_FALSE(node->hasSubNodes());
    auto empty = makeRef<TreeViewFolderNode>();
    EXPECT_TRUE(empty->isFolder());
    EXPECT_FALSE(empty->hasSubNodes());
    EXPECT_TRUE(folder->hasSubNodes());
}

TEST(TreeViewNodeTest, AClonedFolderHasItsOwnChildren) {
    auto folder = makeRef<TreeViewFolderNode>(String("folder"));
    folder->getChildren().add(new TreeViewNode(String("child")));
    // clone returns an object whose first reference belongs to the caller, hence adoptRef rather
    // than a further retain.
    ObjectRef<Object> copy = adoptRef(folder->clone());
    auto* clone = static_cast<TreeViewFolderNode*>(copy.get());
    ASSERT_EQ(clone->getChildren().count(), 1);
    EXPECT_NE(clone->getChildren().at(0), folder->getChildren().at(0));
    // Renaming the copy's child would show up in the original if the two folders shared the item.
    static_cast<TreeViewNode*>(clone->getChildren().at(0))->setTitle(String("changed"));
    EXPECT_EQ(titles(folder->getChildren()), std::vector<std::string>{"child"});
}

TEST(BrowserNodeTest, TheFolderFirstOrderCountsOnlyExactFolders) {
    auto folder = makeRef<FolderNode>(String("b"));
    auto leaf = makeRef<BrowserNode>(String("a"));
    auto leafUpper = makeRef<BrowserNode>(String("A"));
    auto leafC = makeRef<BrowserNode>(String("c"));
    auto sortFolder = makeRef<SortFolderNode>(String("z"));
    auto root = makeRef<RootNode>(nullptr, String("a"));
    auto derived = makeRef<DerivedFolder>(String("z"));
    auto other = makeRef<Object>();

    // Each title is picked so that the folder rule and the title rule disagree where it matters.
    // Root "a" against folder "b" would give -1 by title, so the expected 1 shows that the root
    // does not count as a folder. Derived "z" against leaf "a" would give -1 if it counted as a
    // folder, and 1 shows that titles decided.
    struct Case {
        const char* what;
        Object* self;
        Object* other;
        int sign; // -1, 0, 1
    } const cases[] = {
        {"folder before a leaf of a smaller title", folder.get(), leaf.get(), -1},
        {"a leaf after a folder", leaf.get(), folder.get(), 1},
        {"leaves by title", leaf.get(), leafC.get(), -1},
        {"leaves by title, case ignored first", leafUpper.get(), leafC.get(), -1},
        {"a sort folder counts as a folder on the other side", leaf.get(), sortFolder.get(), 1},
        {"a sort folder does not count on this side", sortFolder.get(), leaf.get(), 1},
        {"a folder against a sort folder: both folders, titles decide", folder.get(), sortFolder.get(), -1},
        {"a root node is no folder here", root.get(), folder.get(), 1},
        {"a root node against a leaf: titles", root.get(), leafC.get(), -1},
        {"a derived folder is no folder here", derived.get(), leaf.get(), 1},
        {"a derived folder against a folder", derived.get(), folder.get(), 1},
        {"itself", leaf.get(), leaf.get(), 0},
    };
    for (const Case& c : cases) {
        const std::int32_t result = c.self->compare(*c.other);
        // Reduces the result to its sign, as only that is promised: 5 becomes 1 - 0 = 1 and -3
        // becomes 0 - 1 = -1.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.what;
    }
    // A non-node: a fixed order by identity, the opposite seen from the other side.
    const std::int32_t one = leaf->compare(*other);
    // Which of the two comes first depends on identity, so the test asks for a non-zero result
    // that repeats and reverses, not for a particular sign.
    EXPECT_NE(one, 0);
    EXPECT_EQ(leaf->compare(*other), one);
    EXPECT_EQ(other->compare(*leaf), -one);
}

TEST(BrowserNodeTest, FindNodeSearchesDepthFirstWithoutTheFolderItself) {
    Tree tree;
    std::vector<std::string> asked;
    // Builds a predicate that logs each title it is asked about. The log is captured by reference
    // and must outlive the search; the wanted title is copied as a pointer, which is fine for
    // literals.
    auto byTitle = [&asked](const char* wanted) {
        return [&asked, wanted](BrowserNode& node) {
            asked.emplace_back(MutableCString(node.getTitle(), kEncodingUTF8).str());
            return node.getTitle() == String(wanted);
        };
    };
    EXPECT_EQ(tree.top->findNode(byTitle("d")), tree.d);
    EXPECT_EQ(asked, (std::vector<std::string>{"a", "b", "c", "d"})) << "each child before its own children";
    // This search visits a, b, c and d again and ends in null, since top itself is not offered to
    // the predicate.
    EXPECT_EQ(tree.top->findNode(byTitle("top")), nullptr);
    EXPECT_EQ(FolderNode::cast(tree.c), tree.c);
    EXPECT_EQ(FolderNode::cast(tree.b), nullptr);
    EXPECT_EQ(FolderNode::cast(nullptr), nullptr);
}

TEST(BrowserNodeTest, PathNamesAndTheRootsName) {
    // Starts with text in it, so that the empty check shows the failing call cleared the name
    // rather than left it alone.
    MutableCString name("x");
    EXPECT_FALSE(makeRef<BrowserNode>()->getPathName(name));
    EXPECT_TRUE(name.isEmpty());
    // The literal is split because a hex escape swallows every hex digit after it: joined up, the
    // final "e" would become part of \x9F.
    EXPECT_TRUE(makeRef<BrowserNode>(String::fromUTF8("Gr\xC3\xB6\xC3\x9F"
                                                      "e"))
                    ->getPathName(name));
    EXPECT_STREQ(name.str(), "Gr\xC3\xB6\xC3\x9F"
                             "e");
    EXPECT_TRUE(makeRef<RootNode>(nullptr, String("Anything"))->getPathName(name));
    EXPECT_STREQ(name.str(), "root");
}

TEST(BrowserNodeTest, RemovingAndDestroyingFoldersDetachTheirChildren) {
    Tree tree;
    auto stranger = makeRef<BrowserNode>(String("x"));
    tree.top->removeNode(stranger.get());
    EXPECT_EQ(tree.top->getChildren().count(), 3);
    EXPECT_EQ(countOf(stranger.get()), 1);

    // Takes a second reference. Without it removeNode would drop the last one and the checks below
    // would read a destroyed node.
    ObjectRef<BrowserNode> held(tree.b);
    tree.top->removeNode(tree.b);
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_EQ(countOf(held.get()), 1) << "the folder's reference was released";

    // Dropping top destroys c as well, so d needs its own reference to be looked at afterwards.
    // tree.a and tree.c dangle from then on.
    ObjectRef<BrowserNode> d(tree.d);
    tree.top = nullptr;
    EXPECT_EQ(d->getParent(), nullptr) << "the destroyed folder left its child without parent";
    EXPECT_EQ(d->getBrowser(), nullptr);
}

TEST(BrowserNodeTest, AFolderRefusesToTakeANodeTwiceOrItself) {
    Tree tree;
    // A refused node stays with the caller; nothing has to be released here because c still owns
    // d.
    EXPECT_FALSE(tree.top->addNode(tree.d)) << "d stands in c already";
    EXPECT_FALSE(tree.c->addNode(tree.c));
    auto loose = makeRef<FolderNode>(String("loose"));
    // top has no parent, so the rule about nodes already in a folder cannot refuse it. Accepting
    // it would close a ring of references, top owning c and c owning top, that counting could not
    // free.
    EXPECT_FALSE(tree.c->addNode(tree.top.get())) << "no folder below itself";
    EXPECT_FALSE(tree.top->addNode(nullptr));
    EXPECT_EQ(tree.c->getChildren().count(), 1);
}

TEST(BrowserNodeTest, ClonesHaveTheirOwnChildrenStandingInTheClone) {
    Tree tree;
    ObjectRef<Object> copy = adoptRef(tree.top->clone());
    auto* clone = static_cast<FolderNode*>(copy.get());
    ASSERT_EQ(clone->getChildren().count(), 3);
    // Index 2 is c, the third node the fixture adds.
    auto* clonedC = FolderNode::cast(clone->getChildren().at(2));
    ASSERT_TRUE(clonedC);
    EXPECT_NE(clonedC, tree.c);
    EXPECT_EQ(clonedC->getParent(), clone);
    clonedC->setTitle(String("changed"));
    EXPECT_EQ(tree.c->getTitle(), String("c"));
    // The original goes first: the clone's children stay whole.
    tree.top = nullptr;
    // tree.c is gone by now, so only pointers into the clone may be used. A parent copied from the
    // original would point at a destroyed folder here.
    EXPECT_EQ(clonedC->getParent(), clone);
    EXPECT_EQ(titles(clonedC->getChildren()), std::vector<std::string>{"d"});
}

/** A host that records the redraws its nodes ask for. */
class Host : public IBrowserNodeHost {
public:
    virtual ~Host() = default;
    Browser* getHostBrowser() override { return nullptr; }
    // Stores bare addresses for comparison and keeps no node alive.
    void updateNodeItems(BrowserNode* node) override { updated.push_back(node); }
    std::vector<BrowserNode*> updated;
};

TEST(BrowserNodeTest, ScriptPropertiesAndTheNodeTypeMethod) {
    // Declared ahead of the root, so it is destroyed after it: the root holds the host uncounted.
    Host host;
    auto root = makeRef<RootNode>(&host, String("root"));
    auto* folder = new FolderNode(String("f"));
    ASSERT_TRUE(root->addNode(folder));
    auto* leaf = new BrowserNode(String("leaf"));
    ASSERT_TRUE(folder->addNode(leaf));

    Variant value;
    ASSERT_TRUE(leaf->getProperty(value, "nodeType"));
    EXPECT_EQ(value.asString(), String("BrowserNode"));
    ASSERT_TRUE(folder->getProperty(value, "title"));
    EXPECT_EQ(value.asString(), String("f"));
    // Two variants, so that the second read does not overwrite the first and both can be compared.
    Variant details1;
    Variant details2;
    ASSERT_TRUE(leaf->getProperty(details1, "details"));
    ASSERT_TRUE(leaf->getProperty(details2, "details"));
    EXPECT_TRUE(details1.asObject());
    EXPECT_EQ(details1.asObject(), details2.asObject()) << "the same list on every read";
    EXPECT_FALSE(leaf->getProperty(value, "other"));

    EXPECT_TRUE(leaf->setProperty("title", Variant(String("renamed"))));
    EXPECT_EQ(leaf->getTitle(), String("renamed"));
    // The leaf stands two levels down, so the request has to climb through the folder to the root
    // to find the host.
    EXPECT_EQ(host.updated, std::vector<BrowserNode*>{leaf}) << "a node in a tree asks for a redraw";
    EXPECT_FALSE(leaf->setProperty("nodeType", Variant(String("x"))));
    auto loose = makeRef<BrowserNode>(String("loose"));
    EXPECT_TRUE(loose->setProperty("title", Variant(String("t"))));
    EXPECT_EQ(host.updated.size(), 1u) << "a detached node only changes its title";

    // The leaf is expected to answer 0 for "TreeViewNode" although its class derives from it, and
    // 0 rather than a failure for an unknown name.
    struct Case {
        BrowserNode* node;
        const char* name;
        std::int32_t expected;
    } const cases[] = {
        {leaf, "IBrowserNode", 1}, {leaf, "BrowserNode", 1},      {leaf, "FolderNode", 0},
        {folder, "FolderNode", 1}, {root.get(), "FolderNode", 1}, {root.get(), "RootNode", 1},
        {leaf, "TreeViewNode", 0}, {leaf, "NoSuchClass", 0},
    };
    for (const Case& c : cases) {
        auto message = makeRef<Message>("isNodeType", Variant(String(c.name)));
        Variant result;
        // The return value says that the method is known, and the answer travels in result. A 0
        // answer therefore still returns true, unlike the unknown method below.
        ASSERT_TRUE(c.node->invokeMethod(result, *message));
        EXPECT_EQ(result.asInt(), c.expected) << c.name;
    }
    auto other = makeRef<Message>("other");
    Variant result;
    EXPECT_FALSE(leaf->invokeMethod(result, *other));
}

TEST(BrowserNodeTest, ACloneOfARootKnowsNoBrowser) {
    // The browser lets go of its own root only: a copied host would outlive the browser.
    Host host;
    auto root = makeRef<RootNode>(&host, String("root"));
    ASSERT_TRUE(root->addNode(new BrowserNode(String("leaf"))));
    ObjectRef<Object> copy = adoptRef(root->clone());
    auto* clone = static_cast<RootNode*>(copy.get());
    EXPECT_EQ(clone->getNodeHost(), nullptr);
    // The clone holds its own leaf, whose way up ends at the cloned root and its null host.
    auto* clonedLeaf = static_cast<BrowserNode*>(clone->getChildren().at(0));
    EXPECT_TRUE(clonedLeaf->setProperty("title", Variant(String("renamed"))));
    EXPECT_TRUE(host.updated.empty()) << "the clone's nodes ask no browser for a redraw";
    EXPECT_EQ(root->getNodeHost(), &host);
}

TEST(BrowserNodeTest, FacesAndDefaults) {
    Tree tree;
    ObjectRef<IBrowserNode> face = adoptRef(tz::queryInterface<IBrowserNode>(tree.b->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_EQ(face->getTitle(), String("b"));
    EXPECT_STREQ(face->getClassName(), "BrowserNode");
    ObjectRef<ICommandHandler> handler = adoptRef(tz::queryInterface<ICommandHandler>(tree.b->asUnknown()));
    ASSERT_TRUE(handler);
    CommandRequest command{"Any", "Thing"};
    // The node accepts a category it has no command for; the refusal comes from interpretCommand,
    // which forwards with a null selection.
    EXPECT_TRUE(handler->checkCommandCategory(command));
    EXPECT_FALSE(handler->interpretCommand(command));
    EXPECT_EQ(tree.b->appendContextMenu(nullptr, nullptr), kNotImplemented);
    EXPECT_TRUE(tree.b->refresh(false));
    EXPECT_FALSE(tree.b->open(0));
    EXPECT_EQ(tree.b->getBrowser(), nullptr);
    // a is empty, yet the answer is true: FolderNode inherits the test that asks isFolder, whereas
    // TreeViewFolderNode looks at its children.
    EXPECT_TRUE(tree.a->hasSubNodes()) << "a folder has sub-nodes by its kind";
    EXPECT_FALSE(tree.b->hasSubNodes());
}

/** Records the items a menu receives. */
class Menu : public SimpleInterfaceObject<IContextMenu> {
public:
    tresult addCommandItem(const char* title, const char* category, const char* name,
                           ICommandHandler* handler) override {
        // The handler suffix appears only for a non-null handler, so an expected entry without it
        // also proves that none was passed.
        items.push_back(std::string(title) + "|" + category + "|" + name + (handler ? "|handler" : ""));
        return kResultOk;
    }
    tresult addSeparator() override { return kResultOk; }
    bool hasCommandItem(const char*, const char*) const override { return false; }
    void setContextName(const char*) override {}
    const char* getContextName() const override { return ""; }
    std::vector<std::string> items;
};

TEST(BrowserNodeTest, ADialogCommandEndsInThreeFullStops) {
    auto menu = makeRef<Menu>();
    EXPECT_EQ(BrowserNode::appendDialogCommand(menu.get(), "Browser", "Rename", String("Rename")), kResultOk);
    EXPECT_EQ(menu->items, std::vector<std::string>{"Rename...|Browser|Rename"});
    // Any code but success will do for a null menu; the exact one is left open.
    EXPECT_NE(BrowserNode::appendDialogCommand(nullptr, "Browser", "Rename", String("Rename")), kResultOk);
}

} // namespace
} // namespace tz
