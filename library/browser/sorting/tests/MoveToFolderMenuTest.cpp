/*
 * Checks the sub-menu that appendMoveToFolderMenu adds for a small folder tree: its translated
 * title, the folders it offers or disables, and what running an entry does. The context accepts or
 * refuses each folder and makes the handler for its entry; a handler that runs writes its folder's
 * title into the context's list of moves. The menu is flattened to one line of text, so a whole
 * nest of entries is compared in a single check. No node really moves, which lets several cases
 * share one tree.
 */
#include "library/browser/sorting/MoveToFolderMenu.h"

#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "library/browser/nodes/BrowserNode.h"
#include "platform/base/Commands.h"
#include "platform/base/Counted.h"
#include "platform/gui/commands/Menu.h"
#include "platform/uibase/Menus.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <utility>
#include <vector>

namespace tz {
namespace movetofoldermenutest {

/** Records the folder its entry moves to. */
class MoveHandler final : public Counted<ICommandHandler> {
public:
    // Keeps a reference to the caller's vector, so the context that owns it must outlive the menu
    // and its handlers. The tests declare the context before the menu, which destroys them in the
    // right order.
    MoveHandler(std::string folder, std::vector<std::string>& moves)
        : folder(std::move(folder)), moves(moves) {}
    bool checkCommandCategory(const CommandRequest& command) override {
        return std::string(command.getCategory()) == "File";
    }
    bool interpretCommand(const CommandRequest& command) override {
        if (std::string(command.getName()) != "Move to Folder") return false;
        // A checkOnly request asks whether the command could run: it is answered with true but
        // recorded nowhere, so a mere check of the entry cannot pass for a move.
        if (!command.checkOnly) moves.push_back(folder);
        return true;
    }

private:
    std::string folder;
    std::vector<std::string>& moves;
};

/** Offers every folder but "Hidden". */
class Context final : public MoveToFolderContext {
public:
    using MoveToFolderContext::MoveToFolderContext;
    // A refused folder gets no entry, not even a disabled one: "Hidden" lies in Drums, yet the
    // expected outlines show Drums{Acoustic}.
    bool acceptFolder(FolderNode* folder) override { return folder->getTitle() != String("Hidden"); }
    ObjectRef<ICommandHandler> makeData(FolderNode* folder) override {
        return makeRef<MoveHandler>(std::string(MutableCString(folder->getTitle()).str()), moves);
    }
    std::vector<std::string> moves;
};

/** Entries as "title" ("-" disabled), separators as "|", sub-menus as "{...}". */
std::string outline(IMenu& menu) {
    std::string out;
    for (std::int32_t i = 0; i < menu.countItems(); i++) {
        IMenuItem* item = menu.getItem(i);
        if (!out.empty()) out += " ";
        if (item->getKind() == IMenuItem::kSeparator) {
            out += "|";
            continue;
        }
        out += item->getTitle();
        if (item->getKind() == IMenuItem::kCommandItem && !item->isEnabled()) out += "-";
        // Recurses into the sub-menu. A folder with sub-folders therefore shows up twice, as in
        // "Keys Keys{Pianos}": first its command item, then the item that carries the sub-menu.
        if (IMenu* sub = item->getSubMenu()) out += "{" + outline(*sub) + "}";
    }
    return out;
}

/** Library / Drums (Acoustic, Hidden), Keys (Pianos (Grand)), and a plain node "loop" in Drums. */
struct Tree {
    Tree() {
        library = makeRef<FolderNode>(String("Library"));
        drums = new FolderNode(String("Drums"));
        keys = new FolderNode(String("Keys"));
        pianos = new FolderNode(String("Pianos"));
        library->addNode(drums);
        library->addNode(keys);
        drums->addNode(new FolderNode(String("Acoustic")));
        drums->addNode(new FolderNode(String("Hidden")));
        loop = new BrowserNode(String("loop"));
        drums->addNode(loop);
        keys->addNode(pianos);
        pianos->addNode(new FolderNode(String("Grand")));
    }
    ObjectRef<FolderNode> library;
    // Plain pointers for reaching into the tree; they are good only while library, the one counted
    // reference here, keeps the nodes.
    FolderNode* drums;
    FolderNode* keys;
    FolderNode* pianos;
    BrowserNode* loop;
};

/** Answers the sub-menu's title in German, from the file operations' table only. */
class GermanTable final : public ITranslator {
public:
    std::int32_t translate(String& out, const char* table, const char* text) override {
        // The null test comes first because a std::string must not be built from a null pointer. A
        // title asked for in another table stays untranslated and fails the test.
        if (!table || std::string(table) != "FileOperations" || std::string(text) != "Move to Folder")
            return kNoTranslation;
        out = String("In Ordner verschieben");
        return kTranslated;
    }
};

TEST(MoveToFolderMenuTest, TheSubMenuTitleIsTranslated) {
    // A translated text keeps its first answer for the process, so the check runs in a process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child process reports through its exit code: 0 for the German title, 1 for another title
    // or when no sub-menu was made.
    EXPECT_EXIT(
        {
            GermanTable table;
            setTranslator(&table);
            Tree tree;
            Context context(tree.loop, tree.drums);
            auto menu = adoptRef(ZorvCreateMenu());
            const bool made = appendMoveToFolderMenu(context, *menu, tree.library.get());
            IMenu* moveMenu = made ? menu->getItem(0)->getSubMenu() : nullptr;
            const bool german = moveMenu && std::string(moveMenu->getMenuTitle()) == "In Ordner verschieben";
            setTranslator(nullptr);
            std::_Exit(german ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MoveToFolderMenuTest, OffersTheFolderTreeButNotTheNodesOwnPlaces) {
    // The first case reads: the root's entry, a separator, then the folders below it. Drums is
    // disabled because loop already lies there, Acoustic is offered in the sub-menu after it, and
    // loop itself is missing because it is no folder. In the last case Drums is the moved folder,
    // so it is disabled and Acoustic is not offered at all.
    Tree tree;
    struct Case {
        const char* what;
        BrowserNode* moved;
        BrowserNode* current;
        std::string menu;
    } const cases[] = {
        // The GUI's command items carry no sub-menu: a folder's sub-folders follow its entry.
        {"a node in Drums", tree.loop, tree.drums,
         "Library | Drums- Drums{Acoustic} Keys Keys{Pianos Pianos{Grand}}"},
        // Pianos and what lies below it are no place for Pianos; its old folder is none either.
        {"a folder in Keys", tree.pianos, tree.keys, "Library | Drums Drums{Acoustic} Keys- Keys{Pianos-}"},
        {"a folder at the top", tree.drums, tree.library,
         "Library- | Drums- Keys Keys{Pianos Pianos{Grand}}"},
    };
    for (const Case& c : cases) {
        Context context(c.moved, c.current);
        auto menu = adoptRef(ZorvCreateMenu());
        ASSERT_TRUE(appendMoveToFolderMenu(context, *menu, tree.library.get())) << c.what;
        // The given menu gains one item, which holds the whole sub-menu; the folder entries are
        // not added beside it.
        ASSERT_EQ(menu->countItems(), 1) << c.what;
        IMenu* moveMenu = menu->getItem(0)->getSubMenu();
        ASSERT_TRUE(moveMenu) << c.what;
        EXPECT_STREQ(moveMenu->getMenuTitle(), "Move to Folder") << c.what;
        EXPECT_EQ(outline(*moveMenu), c.menu) << c.what;
    }
}

TEST(MoveToFolderMenuTest, AnEntryMovesToItsFolderAndADisabledOneDoesNothing) {
    Tree tree;
    Context context(tree.loop, tree.drums);
    auto menu = adoptRef(ZorvCreateMenu());
    ASSERT_TRUE(appendMoveToFolderMenu(context, *menu, tree.library.get()));
    IMenu* moveMenu = menu->getItem(0)->getSubMenu();
    ASSERT_TRUE(moveMenu);
    // The entries share one category and command name, so the search finds the first enabled one,
    // which is the root's.
    IMenuItem* keys = moveMenu->findCommandItem("File", "Move to Folder");
    ASSERT_TRUE(keys);
    EXPECT_TRUE(moveMenu->runItem(keys));    // the first entry: the root
    // Index 0 is Library, 1 the separator, 2 the disabled entry of Drums and 3 the item with its
    // sub-menu.
    IMenuItem* drums = moveMenu->getItem(2); // the entry, the sub-menu after it
    ASSERT_STREQ(drums->getTitle(), "Drums");
    // Without a handler there is nothing that could record a move to the folder the node is
    // already in.
    EXPECT_EQ(drums->getHandler(), nullptr);
    // One element also proves that running the entry recorded the move once, whatever checks were
    // made on the way.
    EXPECT_EQ(context.moves, (std::vector<std::string>{"Library"}));
}

} // namespace movetofoldermenutest
} // namespace tz
