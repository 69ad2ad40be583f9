/*
 * Exercises the browser's file and folder nodes against real entries written under the fixture's
 * folder. The first tests list folders and look at parent links, titles, flags and icons; later
 * ones cover locations found on demand, child factories, menus and commands, opening, new folders,
 * deletion and search. Small subclasses record what the nodes ask for or answer in place of a
 * user, so that behaviour is read back through modes, finds, offered or the sink's names.
 * FileIcons, the factory registry and the headless UI are shared singletons, so tests that touch
 * the icons or the UI put them back or reset them before relying on them.
 */
#include "library/browser/files/nodes/FileNode.h"

#include "library/browser/files/nodes/tests/NodeTesting.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/NodeRemover.h"
#include "library/browser/files/FileIcons.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/services/HeadlessUI.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace tz {
namespace {

using test::titlesOf;

/** A folder node that writes down the iterator modes it is asked for. */
class RecordingDirectory : public DirectoryNode {
public:
    using DirectoryNode::DirectoryNode;
    std::unique_ptr<FileIterator> newIterator(std::int32_t mode) const override {
        modes.push_back(mode);
        return DirectoryNode::newIterator(mode);
    }
    // Mutable because newIterator() is const. One entry is added per iterator request, so a size
    // of 1 after a listing shows that the folder was walked once and not once for folders and
    // again for files.
    mutable std::vector<std::int32_t> modes;
};

/** Refuses the entries whose name holds "skip". */
class SkipFilter : public Implements<Object, IUrlFilter> {
public:
    bool matches(const IUrl& url) const override {
        String name;
        url.getName(name, true);
        // The word may stand anywhere in the name: "skip.txt" and "skip_kick.wav" are both
        // refused. True means that the entry stays.
        return name.toUTF8().find("skip") == std::string::npos;
    }
};

class FileNodeTest : public test::NodeFixture {};

TEST_F(FileNodeTest, ListingPutsFoldersFirstAndLeavesOutHiddenFilteredAndUnnamableEntries) {
    folder.write("list/b", "b");
    folder.write("list/A", "a");
    folder.write("list/.hidden", "h");
    folder.write("list/skip.txt", "s");
    folder.makeFolder("list/z");
    folder.makeFolder("list/m");
    // The link's target does not exist, yet the entry is expected among the files. A listing that
    // dropped entries it cannot resolve would lose it.
    std::filesystem::create_symlink(folder.at("list/missing"), folder.at("list/dangling"));
    // The byte 0xFF occurs in no valid UTF-8 text, so this name cannot become a title, and the
    // entry must be missing from each expected list without ending the walk.
    folder.write(std::string("list/bad\xff"), "not UTF-8");
    struct Case {
        const char* name;
        std::int32_t which;
        std::int32_t mode;
        std::vector<std::string> titles;
    };
    // The mode for both kinds is the union of the other two: 0x0E | 0x09 = 0x0F. The titles are
    // compared in order, and "b" is written before "A" above, so the listing has to sort within
    // each group as well as put folders first.
    const Case cases[] = {
        {"folders", kSubFolders, 0x0E, {"m", "z"}},
        {"files", kSubOthers, 0x09, {"A", "b", "dangling"}},
        {"both", kSubAll, 0x0F, {"m", "z", "A", "b", "dangling"}},
    };
    auto filter = makeRef<SkipFilter>();
    const Url location = dir("list");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeRef<RecordingDirectory>(&location, nullptr, static_cast<IUrlFilter*>(filter.get()));
        ObjectList list;
        EXPECT_TRUE(node->getSubNodes(list, c.which));
        EXPECT_EQ(titlesOf(list), c.titles);
        // An assertion rather than an expectation, since the next line reads modes[0].
        ASSERT_EQ(node->modes.size(), 1u);
        EXPECT_EQ(node->modes[0], c.mode);
        EXPECT_FALSE(node->isEmpty());
        for (Object* child : list) {
            auto* childNode = static_cast<BrowserNode*>(child);
            EXPECT_EQ(childNode->getParent(), node.get());
            // A sub-folder must carry the filter on, or names refused here would turn up again one
            // level down. In the "files" case no child is a folder and this branch is not entered.
            if (auto* sub = unknown_cast<DirectoryNode>(childNode->asUnknown())) {
                EXPECT_EQ(sub->getFilter(), static_cast<IUrlFilter*>(filter.get()));
            }
        }
    }
    folder.makeFolder("none");
    const Url none = dir("none");
    auto emptyNode = makeRef<DirectoryNode>(&none);
    ObjectList list;
    // The result tells whether anything was listed, so an existing folder without entries answers
    // false just as a missing location does.
    EXPECT_FALSE(emptyNode->getSubNodes(list, kSubAll));
    EXPECT_TRUE(emptyNode->isEmpty());
    // Without a location, or on a file, nothing is listed.
    auto nowhere = makeRef<DirectoryNode>();
    EXPECT_FALSE(nowhere->getSubNodes(list, kSubAll));
    EXPECT_EQ(list.count(), 0);
}

TEST_F(FileNodeTest, ANodeOfAnEarlierListingForgetsItsFolderWhenTheFolderGoes) {
    folder.write("songs/kick.wav", "x");
    const Url songs = dir("songs");
    auto browser = makeRef<Browser>(String("Files"));
    auto songsNode = makeRef<DirectoryNode>(&songs);
    ObjectRef<BrowserNode> held; // as a view holds an item of the listing it shows
    {
        // The block ends the first list's life, so that held is the test's one remaining hold on
        // that listing's node.
        ObjectList first;
        ASSERT_TRUE(songsNode->getSubNodes(first, kSubAll));
        held = ObjectRef<BrowserNode>(static_cast<BrowserNode*>(first.at(0)));
    }
    ObjectList second;
    ASSERT_TRUE(songsNode->getSubNodes(second, kSubAll));
    // Listing again makes new nodes for the same entries. Without this the test would be looking
    // at a node of the current listing and prove nothing about an earlier one.
    ASSERT_NE(second.at(0), held.get());
    MutableCString path;
    ASSERT_TRUE(browser->makeNodePath(path, held.get()));
    EXPECT_STREQ(path.str(), "songs/kick.wav") << "the re-listed folder is still its parent";

    // The test lets go of the newer children before the folder, so that held is the one child it
    // still has when the folder ends. Its parent link must then read null and not point at a
    // destroyed node.
    second.removeAll();
    songsNode.reset();
    EXPECT_EQ(held->getParent(), nullptr);
    // Starts from a fresh string, so that the comparison sees what the second call writes. With
    // the parent gone the path shrinks from "songs/kick.wav" to the node's own title.
    path = MutableCString();
    ASSERT_TRUE(browser->makeNodePath(path, held.get()));
    EXPECT_STREQ(path.str(), "kick.wav");
}

TEST_F(FileNodeTest, TitlesAndFlagsFollowTheLocation) {
    folder.write("a.wav", "x");
    const Url file = fileAt("a.wav");
    auto node = makeRef<FileNode>(&file);
    EXPECT_EQ(node->getTitle().toUTF8(), "a.wav");
    EXPECT_EQ(node->getFlags(), 0x0Fu);
    EXPECT_STREQ(node->getKind(), "");
    EXPECT_FALSE(node->isFolder());
    EXPECT_TRUE(node->isKindOf("IFileNode"));
    EXPECT_TRUE(node->isKindOf("FileNode"));
    EXPECT_FALSE(node->isKindOf("DirectoryNode"));
    auto face = adoptRef(tz::queryInterface<IFileNode>(node->asUnknown()));
    ASSERT_TRUE(face);
    EXPECT_TRUE(face->getPath().isEqual(file));
    EXPECT_TRUE(face->isKindOf("IFileNode"));

    const Url root = Url::makePackageUrl(String("pack1"), String(), IUrl::kFolder);
    auto packageRoot = makeRef<DirectoryNode>(&root);
    EXPECT_EQ(packageRoot->getTitle().toUTF8(), "pack1");
    // A folder has one flag more than a file: 0x1F is 0x0F plus 0x10. The menu test below shows
    // the effect, as "New Folder..." disappears when 0x10 is missing.
    EXPECT_EQ(packageRoot->getFlags(), 0x1Fu);
    EXPECT_STREQ(packageRoot->getKind(), "folder");

    // An ordinary folder has no icon of its own; it is asked again until the provider has one.
    folder.makeFolder("plain");
    const Url plain = dir("plain");
    auto plainNode = makeRef<DirectoryNode>(&plain);
    EXPECT_EQ(plainNode->getIcon(), nullptr);
    ObjectRef<IBitmap> image = adoptRef(ZorvCreateBitmap(4, 4, kBitmapARGB32, 1.0f));
    FileIcons::instance().setIconForUrl(plain, image.get());
    EXPECT_EQ(plainNode->getIcon(), static_cast<IImage*>(image.get()));
    // The icon provider is shared by the whole process, so the entry is taken out again. Left in,
    // it would outlast this test.
    FileIcons::instance().setIconForUrl(plain, nullptr);

    auto empty = makeRef<FileNode>();
    EXPECT_TRUE(empty->getPath().isEmpty());
    EXPECT_EQ(empty->asObject(), nullptr);
    // A clone shares the location object.
    ObjectRef<Object> copy = adoptRef(node->clone());
    EXPECT_EQ(static_cast<FileNode*>(copy.get())->getFile(), node->getFile());
}

/** A node made in numbers: titled at once, its location found from the object it holds, on first use. */
class SourcedNode : public FileNode {
public:
    // Keeps the pointer to found and not its characters, so the text must outlive the node and its
    // clones. The tests pass string literals.
    SourcedNode(Object& source, const char* found) : found(found) {
        holdSource(source.asUnknown());
        deferFile(String("title"));
    }
    SourcedNode(const SourcedNode& other) = default;
    Object* clone() const override { return new SourcedNode(*this); }
    using FileNode::holdSource;
    IUnknown* source() const { return heldSource(); }
    // Counts the calls of findLocation(), which is const, hence mutable. A clone starts with the
    // count of the node it was copied from.
    mutable int finds = 0;

protected:
    // Runs when the location is first needed: asking for the title leaves finds at 0, and asking
    // for the file twice leaves it at 1 at most. Returning true says that out has been filled.
    bool findLocation(Url& out) const override {
        finds++;
        out = Url(String::fromUTF8(found), IUrl::kFile);
        return true;
    }

private:
    const char* found;
};

/** The references held on object besides the caller's. */
std::int32_t heldBeside(Object& object) {
    // There is no direct look at the count, but release() returns what remains. With the caller, a
    // node and its copy holding the object the count is 3: retain makes it 4, release gives back
    // 3, and less the caller's own that is 2. The caller must hold exactly one reference for the
    // answer to be right.
    object.retain();
    return object.release() - 1;
}

// A node that holds a source keeps it in its location's place: the location, found once or set, lives
// beside; copies share both; each reference is given back.
TEST_F(FileNodeTest, ANodeHoldingASourceKeepsItsLocationBeside) {
    struct Case {
        const char* name;
        void (*act)(SourcedNode& node, Object& other); // before the last look at the node
        const char* location;                          // the location the node answers then
        bool otherHeld;                                // the node holds other rather than its source
    };
    const Case cases[] = {
        {"found on first use", [](SourcedNode&, Object&) {}, "file:///found/a.preset", false},
        {"set after found",
         [](SourcedNode& node, Object&) {
             (void)node.getFile();
             // This Url dies when the lambda returns, while the node is asked for its location
             // afterwards, so the node must not depend on the object passed to setFile().
             const Url set(String("file:///set/b.preset"), IUrl::kFile);
             node.setFile(&set);
         },
         "file:///set/b.preset", false},
        {"set before found",
         [](SourcedNode& node, Object&) {
             const Url set(String("file:///set/c.preset"), IUrl::kFile);
             node.setFile(&set);
         },
         "file:///set/c.preset", false},
        {"source replaced after found",
         [](SourcedNode& node, Object& other) {
             (void)node.getFile();
             // A new source must not disturb a location already found, so the node still answers
             // "a.preset". The old source's reference has to be given back at this point or at the
             // node's end, which the count after the block checks.
             node.holdSource(other.asUnknown());
         },
         "file:///found/a.preset", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = makeRef<Object>();
        auto other = makeRef<Object>();
        // Declared outside the block so that the location object outlives the node. Its count can
        // then be read once the node is gone, and must come down to this one reference.
        ObjectRef<Url> kept;
        {
            auto node = makeRef<SourcedNode>(*source, "file:///found/a.preset");
            EXPECT_EQ(node->getTitle().toUTF8(), "title");
            EXPECT_EQ(node->finds, 0) << "nothing found before it is asked for";
            c.act(*node, *other);
            Url* location = node->getFile();
            ASSERT_NE(location, nullptr);
            String text;
            location->getUrl(text);
            EXPECT_EQ(text.toUTF8(), c.location);
            EXPECT_EQ(node->getFile(), location) << "found once and kept";
            // At most one and not exactly one: when a location was set before the first use, there
            // is nothing left to find.
            EXPECT_LE(node->finds, 1);
            EXPECT_EQ(node->source(), c.otherHeld ? other->asUnknown() : source->asUnknown());
            EXPECT_TRUE(node->getPath().isEqual(*location));

            ObjectRef<Object> copy = adoptRef(node->clone());
            auto* copied = static_cast<SourcedNode*>(copy.get());
            EXPECT_EQ(copied->getFile(), location) << "a copy shares the location object";
            EXPECT_EQ(copied->source(), node->source());
            // One reference for the node and one for its copy. The object that the node does not
            // hold is checked after the block, where both counts must be 0.
            EXPECT_EQ(heldBeside(c.otherHeld ? *other : *source), 2);
            // The copy ends first while the node lives on. If the two shared the location without
            // each counting its own reference, the node would be left with a dead object.
            copy.reset();
            EXPECT_EQ(node->getFile(), location) << "the copy's end leaves the node's location";
            kept = retainRef(location);
        }
        EXPECT_EQ(heldBeside(*kept), 0) << "the node gave its location back";
        EXPECT_EQ(heldBeside(*source), 0) << "the node gave its source back";
        EXPECT_EQ(heldBeside(*other), 0);
    }
}

TEST_F(FileNodeTest, ChildNodesComeFromTheFirstRegisteredFactoryThatMakesOne) {
    /** Claims names ending in ".factorytest"; makes a node titled by its mark, or none. */
    class Factory : public FileNodeFactory {
    public:
        Factory(const char* mark, bool makes) : mark(mark), makes(makes) {}
        bool canCreateNode(const Url& url) override {
            String name;
            url.getName(name, true);
            return name.toUTF8().ends_with(".factorytest");
        }
        BrowserNode* createNode(const Url& url) override {
            // Having claimed the name, a factory may still make nothing. The listing must then go
            // on to the next factory instead of losing the entry.
            if (!makes) return nullptr;
            auto* node = new DirectoryNode(&url);
            node->setTitle(String(mark));
            return node;
        }
        const char* mark;
        bool makes;
    };
    // The order of registration is what is tested. For "x.factorytest" the "null" factory claims
    // the name but makes nothing, "first" makes the node, and "second" gets no say. "y.txt" is
    // claimed by none of the three and becomes an ordinary node titled by its name. The
    // registrations are not taken back here, so the unusual ending also keeps them away from the
    // entries of the other tests.
    FileNodeFactory::registerFactory(new Factory("null", false));
    FileNodeFactory::registerFactory(new Factory("first", true));
    FileNodeFactory::registerFactory(new Factory("second", true));
    folder.write("f/x.factorytest", "x");
    folder.write("f/y.txt", "y");
    const Url location = dir("f");
    auto node = makeRef<DirectoryNode>(&location);
    ObjectList list;
    node->getSubNodes(list, kSubAll);
    EXPECT_EQ(titlesOf(list), (std::vector<std::string>{"first", "y.txt"}));
    EXPECT_TRUE(FileNodeFactory::instance().canCreateNode(fileAt("f/x.factorytest")));
    EXPECT_FALSE(FileNodeFactory::instance().canCreateNode(fileAt("f/y.txt")));
}

TEST_F(FileNodeTest, CapabilitiesAndMenuNamesDecideTheMenuEntries) {
    folder.write("d/a.wav", "x");
    const Url file = fileAt("d/a.wav");
    const Url folderUrl = dir("d");
    struct Case {
        const char* name;
        bool directory;
        std::uint32_t flags;
        const char* menuName;
        std::vector<std::string> items;
    };
    // Each row changes one thing against a full menu. The flags take entries away: 0x04 leaves a
    // file with rename alone, and 0x0F instead of 0x1F costs a folder "New Folder...". The menu's
    // name can do so too, with the flags complete: "TreeRoot" leaves only the show entry, and
    // "childrenHiddenContext" drops "New Folder...".
    const Case cases[] = {
        {"file", false, 0x0F, "", {"Show in File Manager", "Rename File...", "Delete File..."}},
        {"file, tree root", false, 0x0F, "TreeRoot", {"Show in File Manager"}},
        {"file without show and delete", false, 0x04, "", {"Rename File..."}},
        {"folder",
         true,
         0x1F,
         "",
         {"New Folder...", "Show in File Manager", "Rename Folder...", "Delete Folder..."}},
        {"folder in the list",
         true,
         0x1F,
         "childrenHiddenContext",
         {"Show in File Manager", "Rename Folder...", "Delete Folder..."}},
        {"folder without new folder",
         true,
         0x0F,
         "",
         {"Show in File Manager", "Rename Folder...", "Delete Folder..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both branches must have the same type, so the folder's reference is converted to one for
        // FileNode. adoptRef takes over the reference that the new object starts with.
        ObjectRef<FileNode> node = c.directory ? ObjectRef<FileNode>(adoptRef(new DirectoryNode(&folderUrl)))
                                               : makeRef<FileNode>(&file);
        node->setFlags(c.flags);
        auto menu = makeRef<test::RecordingMenu>(c.menuName);
        // The answer is 1 however many entries were added, so it is not a count of them.
        EXPECT_EQ(node->appendContextMenu(menu.get(), nullptr), 1);
        EXPECT_EQ(menu->items, c.items);
    }
    // A write-protected folder offers no delete, and its commands answer false when checked.
    folder.write("ro/f.txt", "x");
    const Url readOnly = dir("ro");
    {
        // The protection is bound to this block, so it is lifted before the rest of the test runs.
        test::TemporaryFolder::WriteProtection protect(folder.at("ro"));
        auto node = makeRef<DirectoryNode>(&readOnly);
        auto menu = makeRef<test::RecordingMenu>("");
        node->appendContextMenu(menu.get(), nullptr);
        EXPECT_EQ(menu->items,
                  (std::vector<std::string>{"New Folder...", "Show in File Manager", "Rename Folder..."}));
        // Rename and new folder stay in the menu above, although both are refused here. The menu
        // follows the flags and the name, so the refusal shows only when the command is checked.
        EXPECT_FALSE(node->interpretCommand(CommandRequest{"Browser", "Rename File", true}, nullptr));
        EXPECT_FALSE(node->interpretCommand(CommandRequest{"Browser", "New Folder", true}, nullptr));
    }
    // Without a location: no entries; rename answers true and does nothing; the rest is not handled.
    auto nowhere = makeRef<FileNode>();
    auto menu = makeRef<test::RecordingMenu>("");
    nowhere->appendContextMenu(menu.get(), nullptr);
    EXPECT_TRUE(menu->items.empty());
    EXPECT_TRUE(nowhere->interpretCommand(CommandRequest{"Browser", "Rename File", false}, nullptr));
    EXPECT_FALSE(
        nowhere->interpretCommand(CommandRequest{"Browser", "Show in Explorer/Finder", true}, nullptr));
    // An empty selection is not shown.
    auto node = makeRef<FileNode>(&file);
    ObjectList none;
    EXPECT_FALSE(node->interpretCommand(CommandRequest{"Browser", "Show in Explorer/Finder", true}, &none));
    // A null selection means the node itself, so the command is available. The empty list just
    // above is a selection with nothing in it, and there the same command is refused.
    EXPECT_TRUE(node->interpretCommand(CommandRequest{"Browser", "Show in Explorer/Finder", true}, nullptr));
    EXPECT_FALSE(node->interpretCommand(CommandRequest{"Other", "Show in Explorer/Finder", true}, nullptr));
}

TEST_F(FileNodeTest, OpenHandsOnlyFilesOnDiskToTheShellWithTheOptionWord) {
    struct Case {
        std::int32_t openFlags;
        std::uint32_t nodeFlags;
        std::int32_t options;
    };
    // The open flags land two bits higher in the options, 1 becoming 4 and 3 becoming 12, and a
    // node whose flags lack 0x02 adds 2. So 3 with 0x0D gives 12 + 2 = 14. The open flag 0x100
    // adds nothing, with or without 0x02 in the node's flags.
    const Case cases[] = {{0, 0x0F, 0},  {1, 0x0F, 4},     {0, 0x0D, 2},
                          {3, 0x0D, 14}, {0x100, 0x0F, 0}, {0x100, 0x0D, 2}};
    auto node = makeRef<FileNode>();
    for (const Case& c : cases) {
        node->setFlags(c.nodeFlags);
        EXPECT_EQ(node->shellOptions(c.openFlags), c.options) << c.openFlags << " " << c.nodeFlags;
    }
    folder.write("o/a.txt", "x");
    const Url file = fileAt("o/a.txt");
    const Url folderUrl = dir("o");
    // The record of shown UI is shared between tests. Clearing it first makes the null check below
    // mean that none of the three refused nodes, a folder, a node without location and a file in a
    // package, reached the shell.
    ZorvGetHeadlessUI().reset();
    EXPECT_FALSE(makeRef<DirectoryNode>(&folderUrl)->open(0));
    EXPECT_FALSE(makeRef<FileNode>()->open(0));
    const Url package = Url::makePackageUrl(String("p"), String("a.txt"), IUrl::kFile);
    EXPECT_FALSE(makeRef<FileNode>(&package)->open(0));
    EXPECT_EQ(ZorvGetHeadlessUI().lastShown("shell"), nullptr);
    makeRef<FileNode>(&file)->open(0); // headless: recorded, not started
    const ShownUI* shown = ZorvGetHeadlessUI().lastShown("shell");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text, folder.at("o/a.txt"));
    EXPECT_EQ(shown->arguments, (std::vector<std::string>{"xdg-open", folder.at("o/a.txt")}));
}

/** A folder whose name dialog answers from the test. */
class NamingDirectory : public DirectoryNode {
public:
    using DirectoryNode::DirectoryNode;
    // The name comes in as the proposal and goes out as the user's text. Returning false stands
    // for a cancelled dialog and leaves the proposal unchanged.
    bool askFolderName(String& name) override {
        offered = name.toUTF8();
        if (!typed) return false;
        name = String::fromUTF8(*typed);
        return true;
    }
    // Not owned: the string must live as long as commands are run on the node. Null makes the
    // dialog answer as cancelled.
    const std::string* typed = nullptr;
    std::string offered;
};

TEST_F(FileNodeTest, NewFolderMakesALegalUniqueNameAndAnnouncesIt) {
    struct Case {
        const char* name;
        const char* typed; // null: cancelled
        std::string made;  // empty: nothing made
    };
    // The cases share one folder and build on each other: "taken" needs the "Drums" made just
    // before it to arrive at "Drums (1)". A slash becomes an underscore, so that "a/b" is one
    // folder and not a path. Leading dots go, which keeps the result from being a hidden entry;
    // ".." has nothing left after that and gets the default name.
    const Case cases[] = {
        {"plain", "Drums", "Drums"},       {"taken", "Drums", "Drums (1)"},      {"slashes", "a/b", "a_b"},
        {"dots only", "..", "New folder"}, {"leading dot", ".hidden", "hidden"}, {"cancelled", nullptr, ""},
    };
    folder.makeFolder("n");
    const Url location = dir("n");
    test::FileSystemEars ears;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeRef<NamingDirectory>(&location);
        const std::string typed = c.typed ? c.typed : "";
        node->typed = c.typed ? &typed : nullptr;
        ears.heard.clear();
        // With true the request only asks whether the command is available. The single
        // announcement counted below shows that this call makes no folder and the next one does.
        EXPECT_TRUE(node->interpretCommand(CommandRequest{"Browser", "New Folder", true}, nullptr));
        EXPECT_TRUE(node->interpretCommand(CommandRequest{"Browser", "New Folder", false}, nullptr));
        // Only the beginning is compared, because the "dots only" case really makes a "New
        // folder", and the proposal may differ once that name is taken.
        EXPECT_TRUE(node->offered.starts_with("New folder")) << node->offered;
        if (c.made.empty()) {
            EXPECT_TRUE(ears.heard.empty());
            continue;
        }
        EXPECT_TRUE(std::filesystem::is_directory(folder.at("n/" + c.made)));
        ASSERT_EQ(ears.heard.size(), 1u);
        EXPECT_EQ(ears.heard[0], "FileCreated " + folder.at("n/" + c.made));
    }
}

TEST_F(FileNodeTest, DeletingRunsOneBatchForTheFileNodesAndLeavesOtherNodesPending) {
    folder.write("del/a.txt", "a");
    folder.write("del/b.txt", "b");
    folder.makeFolder("del/c");
    folder.write("del/c/inner.txt", "c");
    const Url a = fileAt("del/a.txt");
    const Url b = fileAt("del/b.txt");
    const Url c = dir("del/c");
    auto browser = makeRef<Browser>(String("Files"));
    auto nodeA = makeRef<FileNode>(&a);
    auto nodeB = makeRef<FileNode>(&b);
    auto nodeC = makeRef<DirectoryNode>(&c);
    auto sortFolder = makeRef<FolderNode>(String("Sort folder"));
    auto undeletable = makeRef<FileNode>(&a);
    // 0x07 is a file's usual 0x0F without 0x08, the flag that allows deletion.
    undeletable->setFlags(0x07);

    auto remover = makeRef<NodeRemover>(*browser);
    for (BrowserNode* node :
         std::vector<BrowserNode*>{nodeA.get(), nodeB.get(), nodeC.get(), sortFolder.get()})
        remover->addNode(node);
    // Checking comes before any reply is queued and must remove nothing, since the same remover
    // does the real work below.
    EXPECT_TRUE(remover->perform(true));
    ZorvGetHeadlessUI().reset();
    // The reply has to be in place before perform(false), which asks for confirmation while it
    // runs. The reset before it clears what earlier UI left behind.
    ZorvGetHeadlessUI().addReply({"dialog", "Zorv/TaskListDialog", -1, 0, ""}); // the user confirms
    EXPECT_TRUE(remover->perform(false));
    // Four nodes went in: the two files and the folder are removed together, while the sort folder
    // has no file behind it and stays pending for others to handle.
    EXPECT_EQ(remover->getRemovedNodes().count(), 3);
    EXPECT_EQ(remover->getPending().count(), 1);
    EXPECT_EQ(remover->getPending().at(0), sortFolder.get());
    EXPECT_TRUE(remover->deferTreeUpdate);
    EXPECT_FALSE(folder.exists("del/a.txt"));
    EXPECT_FALSE(folder.exists("del/b.txt"));
    EXPECT_FALSE(folder.exists("del/c"));
    // They went to the trash in the test's own folder.
    EXPECT_TRUE(folder.exists("data/Trash/files/a.txt"));
    EXPECT_TRUE(folder.exists("data/Trash/files/c/inner.txt"));

    // A node without the delete capability is taken out of pending and nothing runs.
    auto second = makeRef<NodeRemover>(*browser);
    second->addNode(undeletable.get());
    EXPECT_FALSE(second->perform(true));
    second->perform(false);
    EXPECT_EQ(second->getPending().count(), 0);
    EXPECT_EQ(second->getRemovedNodes().count(), 0);
}

/** Notes the names of the hits a searcher hands over. */
class NameSink : public Implements<Object, ISearchResultSink> {
public:
    void addResult(IUnknown* result) override {
        // Takes over the reference that comes with the result, so it is given back when this call
        // ends, also when the assertion below returns early. That assertion leaves only this
        // function, not the test.
        ObjectRef<IUnknown> held = adoptRef(result);
        auto url = adoptRef(tz::queryInterface<IUrl>(result));
        ASSERT_TRUE(url);
        String name;
        url->getName(name, true);
        names.push_back(name.toUTF8());
        // Keeps a Url of its own, because the result may be gone once held is released. names and
        // urls grow together, so the same index in both means the same hit.
        auto copy = makeRef<Url>();
        copy->assign(*url);
        urls.push_back(copy);
    }
    void addResults(const Container&) override {}
    void setPaginationNeeded(bool) override {}
    std::vector<std::string> names;
    std::vector<ObjectRef<Url>> urls;
};

TEST_F(FileNodeTest, AFolderIsTheSearchProviderOfTheFilesBelowIt) {
    folder.write("songs/kick.wav", "x");
    folder.write("songs/drums/kick_room.wav", "x");
    folder.write("songs/drums/snare.wav", "x");
    folder.write("songs/skip_kick.wav", "x");
    folder.makeFolder("songs/kicks");
    folder.write("other/kick_outside.wav", "x");
    auto filter = makeRef<SkipFilter>();
    const Url songs = dir("songs");
    auto root = makeRef<DirectoryNode>(&songs, nullptr, static_cast<IUrlFilter*>(filter.get()));
    ObjectList children;
    ASSERT_TRUE(root->getSubNodes(children, kSubAll));
    // An assertion, as the fixed positions read below depend on this order. "skip_kick.wav" is
    // already missing here because of the filter.
    ASSERT_EQ(titlesOf(children), (std::vector<std::string>{"drums", "kicks", "kick.wav"}));
    auto* drums = static_cast<BrowserNode*>(children.at(0));
    auto* kickFile = static_cast<BrowserNode*>(children.at(2));

    // The folder answers the face itself; a file asks its folder, a sub-folder answers for its own tree.
    auto provider = adoptRef(tz::queryInterface<ISearchProvider>(root->asUnknown()));
    ASSERT_TRUE(provider);
    EXPECT_EQ(root->getSearchProvider(), provider.get());
    EXPECT_EQ(kickFile->getSearchProvider(), provider.get());
    auto browser = makeRef<Browser>(String("Files"));
    EXPECT_EQ(browser->getSearchProvider(kickFile), provider.get());
    ASSERT_NE(drums->getSearchProvider(), nullptr);
    EXPECT_NE(drums->getSearchProvider(), provider.get());
    EXPECT_TRUE(drums->getSearchProvider()->getStartPoint().isEqual(dir("songs/drums")));

    EXPECT_EQ(provider->getTitle().toUTF8(), "songs");
    EXPECT_TRUE(provider->getStartPoint().isEqual(songs));
    EXPECT_EQ(provider->getSearchIcon(), FileIcons::instance().getFolderIcon(false)) << "no icon of its own";
    ObjectRef<IBitmap> image = adoptRef(ZorvCreateBitmap(4, 4, kBitmapARGB32, 1.0f));
    FileIcons::instance().setIconForUrl(songs, image.get());
    EXPECT_EQ(provider->getSearchIcon(), static_cast<IImage*>(image.get()));
    FileIcons::instance().setIconForUrl(songs, nullptr);

    // The searcher walks the whole tree below the folder and nothing beside it; the hits pass the same
    // filter as the listing.
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(provider->getStartPoint(), String("kick"), 4, String()));
    ObjectRef<ISearcher> searcher = adoptRef(provider->createSearcher(*description));
    ASSERT_TRUE(searcher);
    NameSink sink;
    EXPECT_EQ(searcher->find(sink, nullptr), kResultOk);
    std::vector<std::string> found = sink.names;
    // The order in which the searcher meets the files is not part of the test, so the names are
    // sorted before comparing. In byte order '.' comes before '_' and that before 's', which gives
    // "kick.wav", "kick_room.wav", "kicks".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"kick.wav", "kick_room.wav", "kicks", "skip_kick.wav"}));
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < sink.urls.size(); ++i) {
        // The searcher itself hands over "skip_kick.wav". It is the receiver of the hits that must
        // ask for the filter of each one and apply it; null means that the hit is shown
        // unfiltered.
        IUrlFilter* resultFilter = provider->getResultFilter(*sink.urls[i]);
        if (!resultFilter || resultFilter->matches(*sink.urls[i])) shown.push_back(sink.names[i]);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"kick.wav", "kick_room.wav", "kicks"}));

    // A folder hit without icon gets the closed folder image; a file hit and an icon already there stay.
    struct Case {
        const char* name;
        std::int32_t type;
        bool hasIcon;
        IImage* icon;
    };
    const Case cases[] = {
        {"folder", IUrl::kFolder, false, FileIcons::instance().getFolderIcon(false)},
        {"file", IUrl::kFile, false, nullptr},
        {"folder with icon", IUrl::kFolder, true, static_cast<IImage*>(image.get())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto node = makeRef<FileNode>();
        if (c.hasIcon) node->setIcon(static_cast<IImage*>(image.get()));
        String category, sortKey;
        SearchResultEntry entry{node.get(), category, sortKey};
        // The path is the same existing folder in each case, so it is the type given to the Url
        // that decides and not what is on disk. As kFile it gets no folder image.
        auto hit = makeRef<Url>(String::fromUTF8("file://" + folder.at("songs/kicks")), c.type);
        // The work shows in the entry's node, whose icon is changed in place; the return value is
        // null in each of the cases.
        EXPECT_EQ(provider->prepareResult(entry, static_cast<IUrl*>(hit.get())), nullptr);
        EXPECT_EQ(node->getIcon(), c.icon);
    }
}

} // namespace
} // namespace tz
