/*
 * Tests how a sorted browser node files its entries into folders named by their sort paths, and
 * how user-made folders are compared, moved, created, renamed and removed. A table from titles to
 * sort paths acts as the sorter, and a small sorted node files a given list either entry by entry
 * or in one call. The resulting tree is flattened into a string, so a single comparison covers
 * both nesting and order. Asking the node for its sub nodes is what populates it, so sorter and
 * entries have to be set before that. Dialog answers come from overridden methods, a swapped
 * function pointer or the headless user interface.
 */
#include "library/browser/sorting/SortedNode.h"

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/testing/TranslatorTesting.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/sorting/Renamer.h"
#include "platform/base/Commands.h"
#include "platform/gui/commands/ContextMenu.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** The sort path of a node is what the table says for its title. */
class TableSorter : public NodeSorter {
public:
    bool getSortPath(String& path, BrowserNode& node) const override {
        // The lookup respects case although folder matching does not, so "k" and "K" can be given
        // different paths.
        const auto found = paths.find(text(node.getTitle()));
        // A title missing from the table gives false and leaves the path alone, while a title
        // mapped to an empty path gives true. The tests expect both kinds of node directly below
        // the sorted node.
        if (found == paths.end()) return false;
        path = String::fromUTF8(found->second.c_str());
        return true;
    }
    std::map<std::string, std::string> paths;
};

/** Files the entries of its list when populated. */
class Library : public SortedNode {
public:
    using SortedNode::SortedNode;
    void populate() override {
        // Counted so that a test can tell whether reading the tree populated it more than once.
        populations++;
        if (atOnce) {
            std::vector<BrowserNode*> nodes;
            for (const std::string& title : entries)
                nodes.push_back(new BrowserNode(String::fromUTF8(title.c_str())));
            // The comparator receives positions in the list, not nodes. It is false both ways for
            // equal titles, so keeping those in list order is up to fileNodes.
            fileNodes(nodes, [&](std::size_t a, std::size_t b) { return nodes[a]->compare(*nodes[b]) < 0; });
            return;
        }
        // The returned folder is not needed: the call itself files the node under the path its
        // sorter gives.
        for (const std::string& title : entries)
            getSortFolderFor(new BrowserNode(String::fromUTF8(title.c_str())));
    }
    std::vector<std::string> entries;
    bool atOnce = false;
    int populations = 0;
};

/** The tree below a folder as "title(children...)". */
std::string shape(const FolderNode& folder) {
    std::string out;
    // Children are written in their stored order, so a wrong order fails a comparison just as
    // wrong nesting does.
    for (Object* child : folder.getChildren()) {
        auto* node = static_cast<BrowserNode*>(child);
        if (!out.empty()) out += " ";
        out += text(node->getTitle());
        // A folder gets its parentheses even when it has no children, which tells an empty folder
        // "Sub()" from a leaf "Sub".
        if (auto* sub = FolderNode::cast(node)) out += "(" + shape(*sub) + ")";
    }
    return out;
}

// Builds a library that is already populated. The mode, the sorter and the entries are set first
// because populate() reads them during the getSubNodes call; entries set later would not be filed
// by it.
ObjectRef<Library> library(std::vector<std::string> entries, std::map<std::string, std::string> paths,
                           bool atOnce = false) {
    auto node = makeRef<Library>(String("Library"));
    node->atOnce = atOnce;
    auto sorter = makeRef<TableSorter>();
    sorter->paths = std::move(paths);
    node->setNodeSorter(sorter.get());
    node->entries = std::move(entries);
    ObjectArray list;
    // Called for its side effect of populating the node; the list it fills is thrown away.
    node->getSubNodes(list, kSubAll);
    return node;
}

TEST(SortedNodeTest, PopulatingFilesIntoFoldersMatchedIgnoringCase) {
    // Entries are filed in the order given, and the first spelling of a folder is the one that
    // stays. In the first case x creates A and B; y then finds A under the name "a" and adds only
    // c. In the last case the sharp s folds to "ss" and the Kelvin sign to "k", so STRASSE and
    // keys join folders that exist already.
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::map<std::string, std::string> paths;
        std::string shape;
    } const cases[] = {
        {"A/B and a/c share the folder made first", {"x", "y"}, {{"x", "A/B"}, {"y", "a/c"}}, "A(B(x) c(y))"},
        {"no path or an empty one: directly, in order", {"b", "a", "c"}, {{"c", ""}}, "a b c"},
        {"folders first, then leaves by title", {"z", "k"}, {{"k", "Keys"}}, "Keys(k) z"},
        {"empty elements of a path are no folders", {"x"}, {{"x", "A//B/"}}, "A(B(x))"},
        {"a name that goes on is another folder",
         {"a", "b"},
         {{"a", "Folder"}, {"b", "folders"}},
         "Folder(a) folders(b)"},
        {"case folding beyond ASCII: \u00DF and the Kelvin sign",
         {"x", "y", "z", "w"},
         {{"x", "Stra\u00DFe"}, {"y", "STRASSE"}, {"z", "\u212Aeys"}, {"w", "keys"}},
         "\u212Aeys(w z) Stra\u00DFe(x y)"},
    };
    for (const Case& c : cases) {
        auto node = library(c.entries, c.paths);
        EXPECT_EQ(shape(*node), c.shape) << c.what;
        EXPECT_EQ(node->populations, 1) << c.what;
    }
}

/** Filing a list at once orders every folder as filing its nodes one by one does: equals (titles that
    differ in case only) in list order, each among the folders the paths made. */
TEST(SortedNodeTest, FilingAtOnceOrdersAsFilingOneByOne) {
    // The cases hold no expected shape, since filing one by one supplies it. For the first case
    // that is "A a b B c": A stands before a, and b before B, as in the list. For the second it is
    // "Keys(Sub(K) k) Zed(z) a Keys", where the leaf titled Keys stays apart from the folder of
    // that name.
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        std::map<std::string, std::string> paths;
    } const cases[] = {
        {"equals keep list order", {"b", "A", "a", "B", "c"}, {}},
        {"among the folders", {"z", "Keys", "k", "a", "K"}, {{"k", "Keys"}, {"K", "keys/Sub"}, {"z", "Zed"}}},
        {"shares of several folders", {"d", "C", "c", "D", "e"}, {{"C", "One"}, {"c", "one"}, {"D", "Two"}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        // Both libraries are built from the same entries and table, so the way of filing is the
        // only difference between the two strings.
        const std::string oneByOne = shape(*library(c.entries, c.paths));
        EXPECT_EQ(shape(*library(c.entries, c.paths, true)), oneByOne) << c.what;
    }
}

TEST(SortedNodeTest, AddingWaitsForPopulationAndRemovingTakesEmptiedFolders) {
    auto node = makeRef<Library>(String("Library"));
    auto sorter = makeRef<TableSorter>();
    sorter->paths = {{"x", "A/B"}, {"y", "A"}, {"late", "A/B"}};
    node->setNodeSorter(sorter.get());
    node->entries = {"x", "y"};
    // Nothing has asked for sub nodes yet, so the node is refused. It is not kept for later
    // either: "late" has a path in the table, yet the shape after populating does not show it.
    EXPECT_FALSE(node->addSortedNode(new BrowserNode(String("late")), nullptr)) << "not populated: dropped";
    ObjectArray list;
    node->getSubNodes(list, kSubAll);
    EXPECT_EQ(shape(*node), "A(B(x) y)");

    // The pointer is needed again to remove the node, and it is not used after that, when the tree
    // no longer holds the node.
    auto* late = new BrowserNode(String("late"));
    EXPECT_TRUE(node->addSortedNode(late, nullptr));
    EXPECT_EQ(shape(*node), "A(B(late x) y)");
    node->removeSortedNode(late, nullptr);
    // B stays because it still holds x; only a folder left without children goes away with the
    // node.
    EXPECT_EQ(shape(*node), "A(B(x) y)");
    // The search goes down into sub folders, as x sits two levels below the library.
    BrowserNode* x = node->findNode([](BrowserNode& n) { return n.getTitle() == String("x"); });
    ASSERT_TRUE(x);
    node->removeSortedNode(x, nullptr);
    EXPECT_EQ(shape(*node), "A(y)") << "B ran empty; A keeps y";
    BrowserNode* y = node->findNode([](BrowserNode& n) { return n.getTitle() == String("y"); });
    node->removeSortedNode(y, nullptr);
    EXPECT_EQ(shape(*node), "") << "the sorted node itself stays";

    // The trailing slash in "Mine/" adds no folder without a name, and Mine itself exists already
    // from the first path. Unlike folders emptied by removing a node, folders created this way are
    // there without any entry.
    node->createFolders({String("Mine/Sub"), String("Mine/"), String("Other")});
    EXPECT_EQ(shape(*node), "Mine(Sub()) Other()") << "empty folders are shown";
}

TEST(SortedNodeTest, UserFoldersComeFirstAndSortFoldersByTitle) {
    // The titles run against the expected order: by title alone zeta would come after beta and a,
    // and beta after a. A comparison that passes therefore has to come from the kind of node.
    auto user = makeRef<CustomSortFolderNode>(String("zeta"));
    auto other = makeRef<CustomSortFolderNode>(String("alpha"));
    auto sortFolder = makeRef<SortFolderNode>(String("beta"));
    auto folder = makeRef<FolderNode>(String("aaa"));
    auto leaf = makeRef<BrowserNode>(String("a"));
    EXPECT_LT(user->compare(*sortFolder), 0);
    EXPECT_LT(user->compare(*leaf), 0);
    EXPECT_GT(user->compare(*other), 0) << "user folders among themselves by title";
    EXPECT_LT(sortFolder->compare(*leaf), 0) << "a leaf puts sort folders first";
    EXPECT_GT(leaf->compare(*sortFolder), 0);
    EXPECT_LT(folder->compare(*sortFolder), 0) << "two folders: titles";
    // EXPECT_STREQ tells a null pointer from an empty string, so this also requires that the kind
    // is not null.
    EXPECT_STREQ(sortFolder->getKind(), "") << "outside any sorted node";
}

TEST(SortedNodeTest, SortPathsAndMovedFolderPaths) {
    auto top = makeRef<CustomSortFolderNode>(String("X"));
    auto* y = new CustomSortFolderNode(String("Y"));
    ASSERT_TRUE(top->addNode(y));
    y->setTitle(String("Shown")); // the sort name does not follow the title
    // The path is joined from the sort names of the parent and the folder, so it still ends in the
    // Y given at construction.
    EXPECT_EQ(text(y->getSortPath()), "X/Y");

    // An accepted move appends the folder's own sort name to the target: "Q" gives "Q/Y", and the
    // empty target gives just "Y". Target "X/Yz" must be accepted although it begins with the
    // characters "X/Y", so a plain prefix match would not pass.
    struct Case {
        const char* target;
        bool moved;
        const char* newPath;
    } const cases[] = {
        {"X/Y/Z", false, ""},                           // below itself
        {"X/Y", false, ""},                             // into itself
        {"", true, "Y"},                                // the top level
        {"X", false, "X/Y"},                            // where it is already
        {"Q", true, "Q/Y"},   {"X/Yz", true, "X/Yz/Y"}, // a sibling whose name starts alike
    };
    for (const Case& c : cases) {
        String oldPath;
        String newPath;
        EXPECT_EQ(y->movedFolderPath(oldPath, newPath, String(c.target)), c.moved) << c.target;
        // The old path is filled in for refused moves as well.
        EXPECT_EQ(text(oldPath), "X/Y");
        // For a refused move the new path is not compared, so the table's entry for target "X"
        // only shows where the folder already is.
        if (c.moved) {
            EXPECT_EQ(text(newPath), c.newPath) << c.target;
        }
    }
}

TEST(SortedNodeTest, TheRemovalQuestionListsAtMostTwentyTitles) {
    // The counts 19, 20 and 21 lie around the limit: 20 titles are still listed in full, and the
    // 21st is replaced by a closing "..." line.
    struct Case {
        std::size_t count;
        std::size_t lines; // title lines shown
        bool ellipsis;
    } const cases[] = {{1, 1, false}, {19, 19, false}, {20, 20, false}, {21, 20, true}, {25, 20, true}};
    for (const Case& c : cases) {
        std::vector<String> titles;
        for (std::size_t i = 0; i < c.count; i++)
            titles.push_back(String(("F" + std::to_string(i)).c_str()));
        const std::string question = text(CustomSortFolderNode::removalQuestion(titles));
        const std::string head = c.count == 1 ? "Do you want to remove this folder?\n\n"
                                              : "Do you want to remove these folders?\n\n";
        // An assertion that ends the test, because the counting below starts right behind this
        // heading.
        ASSERT_EQ(question.compare(0, head.size(), head), 0) << c.count;
        std::size_t lines = 0;
        std::size_t at = head.size();
        // Goes through the text line by line. Title lines start with F and the "..." line does
        // not, so 21 titles count as 20 lines.
        while (at < question.size()) {
            // The last line has no newline, so find gives npos; taking the smaller value ends that
            // line at the end of the text, and the next step leaves the loop.
            const std::size_t end = std::min(question.find('\n', at), question.size());
            if (question.compare(at, 1, "F") == 0) lines++;
            at = end + 1;
        }
        EXPECT_EQ(lines, c.lines) << c.count;
        // The size is checked first because size() - 4 would wrap around on a shorter text and
        // compare would throw.
        EXPECT_EQ(question.size() >= 4 && question.compare(question.size() - 4, 4, "\n...") == 0, c.ellipsis)
            << c.count;
    }
}

/** A user folder that records what it is asked and answers the removal question as told. */
class UserFolder : public CustomSortFolderNode {
public:
    using CustomSortFolderNode::CustomSortFolderNode;
    // An answer of 0 lets the removal go on and 1 stops it, as the command test below shows.
    std::int32_t askRemoval(const String& question) override {
        asked = text(question);
        return answer;
    }
    // Only counts the folders it is given and reports success; nothing is taken out of a tree.
    bool removeFolders(NodeRemover&, const std::vector<CustomSortFolderNode*>& folders) override {
        removed = folders.size();
        return true;
    }
    std::int32_t answer = 0;
    std::string asked;
    std::size_t removed = 0;
};

TEST(SortedNodeTest, CommandsAndTheRemovalOfUserFolders) {
    auto folder = makeRef<UserFolder>(String("Mine"));
    // A check and a real run have to give the same answer. Both the category and the name must
    // match, so "Rename File" under "Edit" is refused.
    for (bool checkOnly : {true, false}) {
        EXPECT_TRUE(folder->interpretCommand(CommandRequest{"Browser", "Rename File", checkOnly}, nullptr))
            << "offered without a renamer";
        EXPECT_FALSE(folder->interpretCommand(CommandRequest{"Browser", "New Folder", checkOnly}, nullptr));
        EXPECT_FALSE(folder->interpretCommand(CommandRequest{"Edit", "Rename File", checkOnly}, nullptr));
    }
    auto browser = makeRef<Browser>(String("Sorting"));
    for (std::int32_t answer : {0, 1}) {
        folder->answer = answer;
        // The same folder serves both rounds, so the count left by the round that removes must not
        // carry over into the round that declines.
        folder->removed = 0;
        auto remover = makeRef<NodeRemover>(*browser);
        remover->addNode(folder.get());
        EXPECT_TRUE(remover->perform(true)) << "a check finds the user folder";
        // Succeeds even when the user declines: with answer 1 the question was asked and handled,
        // but no folder is passed on for removal.
        EXPECT_TRUE(remover->perform(false));
        EXPECT_EQ(folder->asked, "Do you want to remove this folder?\n\nMine");
        EXPECT_EQ(folder->removed, answer == 0 ? 1u : 0u);
    }
    browser->terminate();
}

/** A user folder whose renamer only records the title of its dialog and cancels. */
class RenamedFolder : public CustomSortFolderNode {
public:
    using CustomSortFolderNode::CustomSortFolderNode;
    class TitleRecorder : public SortFolderRenamer {
    public:
        // The parameter hides the member of the same name, so title(title) binds the member
        // reference to the caller's string. The recorded title thus outlives the renamer.
        TitleRecorder(CustomSortFolderNode& folder, std::string& title)
            : SortFolderRenamer(folder), title(title) {}
        std::int32_t runNameDialog(const String& shown) override {
            title = text(shown);
            // Stands for cancelling, unlike askRemoval, where 0 means going ahead.
            return 0;
        }
        bool renameSortPath(const String&, const String&) override { return false; }
        bool sortPathExists(const String&) override { return false; }
        std::string& title;
    };
    SortFolderRenamer* createRenamer() override { return new TitleRecorder(*this, dialogTitle); }
    std::string dialogTitle;
};

TEST(SortedNodeTest, RenameFileRunsTheFoldersRenamer) {
    auto folder = makeRef<RenamedFolder>(String("Mine"));
    EXPECT_TRUE(folder->interpretCommand(CommandRequest{"Browser", "Rename File", true}, nullptr));
    EXPECT_EQ(folder->dialogTitle, "") << "a check runs no dialog";
    EXPECT_TRUE(folder->interpretCommand(CommandRequest{"Browser", "Rename File", false}, nullptr));
    // This test sets no translator, so the title is the English key that the German table below
    // maps to "Umbenennen".
    EXPECT_EQ(folder->dialogTitle, "Rename");
}

/** Whether every text a user folder shows comes from its table; what differs goes to stderr. */
bool userFolderTextsInGerman() {
    // Each row gives a table, a key and its translation. The object lives on the stack, so the
    // translator is set back to null before the function returns.
    test::TableTranslator tables(
        {{"FileOperations", "New Folder", "Neuer Ordner"},
         {"FileOperations", "Rename Folder", "Ordner umbenennen"},
         {"FileOperations", "Delete Folder", "Ordner entfernen"},
         {"FileOperations", "Create new folder", "Neuen Ordner anlegen"},
         {"Browser", "Rename", "Umbenennen"},
         {"Browser", "Do you want to remove this folder?", "Diesen Ordner entfernen?"},
         {"Browser", "Do you want to remove these folders?", "Diese Ordner entfernen?"}});
    setTranslator(&tables);
    test::TextChecks checks;
    auto folder = makeRef<RenamedFolder>(String("Mine"));
    auto menu = adoptRef(ZorvCreateContextMenu());
    folder->appendContextMenu(menu.get(), nullptr);
    auto full = adoptRef(tz::queryInterface<IMenu>(menu.get()));
    std::string titles;
    // Without the menu interface the loop does not run, and the empty list of titles then shows up
    // as a difference instead of a crash.
    for (std::int32_t i = 0; full && i < full->countItems(); i++)
        titles += std::string(full->getItem(i)->getTitle()) + ";";
    // The table entries have no dots, so the "..." behind each title is added by the menu after
    // translating.
    checks.expect(titles, "Neuer Ordner...;Ordner umbenennen...;Ordner entfernen...;");
    // One title and several titles use different keys, hence a check for each.
    checks.expect(text(CustomSortFolderNode::removalQuestion({String("A")})),
                  "Diesen Ordner entfernen?\n\nA");
    checks.expect(text(CustomSortFolderNode::removalQuestion({String("A"), String("B")})),
                  "Diese Ordner entfernen?\n\nA\nB");
    (void)folder->interpretCommand(CommandRequest{"Browser", "Rename File", false}, nullptr);
    checks.expect(folder->dialogTitle, "Umbenennen");
    // Clears what was shown before, so the dialog found below can only come from the call that
    // follows.
    ZorvGetHeadlessUI().reset();
    String path;
    (void)CustomSortFolderNode::askNewFolderPath(path, folder.get(), CustomSortFolderNode::typeInfo);
    const ShownUI* dialog = ZorvGetHeadlessUI().lastShown("dialog");
    checks.expect(dialog ? dialog->text : "(no dialog)", "Neuen Ordner anlegen");
    setTranslator(nullptr);
    return checks.allSame();
}

TEST(SortedNodeTest, UserFolderTextsComeFromTheirTables) {
    // A translated text keeps its first answer for the process, so the check runs in a fresh process: one
    // forked from this would carry the texts earlier tests fetched.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child's exit code carries the result, 0 when all texts agree. _Exit ends it at once,
    // without running static destructors or exit handlers.
    EXPECT_EXIT(std::_Exit(userFolderTextsInGerman() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// askFolderName is a plain function pointer and cannot carry state, so the text to type is passed
// through this variable.
std::string typedFolderName;
bool typeFolderName(String& name) {
    // Cancelling needs a marker of its own, since an empty name is a separate case: there the
    // dialog is confirmed and the name is refused afterwards.
    if (typedFolderName == "(cancel)") return false;
    name = String::fromUTF8(typedFolderName.c_str());
    return true;
}

TEST(SortedNodeTest, ANewFolderPathJoinsAValidNameToTheUserFolder) {
    auto top = makeRef<CustomSortFolderNode>(String("X"));
    auto* leaf = new BrowserNode(String("preset"));
    ASSERT_TRUE(top->addNode(leaf));
    // The pointer is shared by the whole process and has to be put back at the end. The only
    // assertion that can leave this test early stands before the swap, so the replacement cannot
    // stay behind.
    bool (*const saved)(String&) = CustomSortFolderNode::askFolderName;
    CustomSortFolderNode::askFolderName = &typeFolderName;
    // A leaf stands for the user folder that holds it, so the preset gives "X/New" just as X does.
    // With no node the new folder goes to the top level as "New".
    struct Case {
        const char* typed;
        BrowserNode* node;
        bool made;
        const char* path;
    } const cases[] = {
        {"New", top.get(), true, "X/New"}, {"New", leaf, true, "X/New"},       {"New", nullptr, true, "New"},
        {"a/b", top.get(), false, ""},     {"x/", top.get(), false, ""},       {"..", top.get(), false, ""},
        {"", top.get(), false, ""},        {"(cancel)", top.get(), false, ""},
    };
    for (const Case& c : cases) {
        typedFolderName = c.typed;
        // Declared afresh for each case, so a path made by an earlier case cannot hide that a
        // refused name leaves it empty.
        String path;
        EXPECT_EQ(CustomSortFolderNode::askNewFolderPath(path, c.node, CustomSortFolderNode::typeInfo),
                  c.made)
            << c.typed;
        EXPECT_EQ(text(path), c.path) << c.typed;
    }
    CustomSortFolderNode::askFolderName = saved;
}

TEST(SortedNodeTest, TypedFolderNamesThatCannotStandInAPath) {
    // A slash separates the elements of a path, so "a/b" would name two folders. The dots are
    // refused only as a whole name: "a..b" is valid, and so is a single space.
    struct Case {
        const char* name;
        bool valid;
    } const cases[] = {{"Drums", true}, {"", false},   {".", false},   {"..", false},
                       {"a/b", false},  {"x/", false}, {"a..b", true}, {" ", true}};
    for (const Case& c : cases)
        EXPECT_EQ(CustomSortFolderNode::isValidFolderName(String(c.name)), c.valid) << c.name;
}

} // namespace
} // namespace tz
