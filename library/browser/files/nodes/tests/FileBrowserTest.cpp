// The file browser over a temporary folder: the preview fed on focus, created and removed files followed,
// locations found by path (names beyond ASCII too), drops its own rules refuse handed to the file drag
// handlers, folders dropped on the tabs, and showing a location in the file manager.
#include "library/browser/files/nodes/FileBrowser.h"

#include "library/browser/files/nodes/tests/NodeTesting.h"

#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/File.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "framework/controls/itemviews/TreeObject.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/files/info/FileInfo.h"
#include "library/browser/files/info/FilePreview.h"
#include "library/browser/files/nodes/FileDragHandlers.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/files/nodes/PackageNodes.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/threads/SignalHandler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

// The package is mounted as "shellkit" so that a package location can be traced back to a file on
// disk. Nothing is added to kit.zip here, yet "a.wav" inside it is expected to be showable: the
// mounted package's own file is what gets shown, and the name within the package does not decide
// the result.
TEST(FileBrowserTest, OnlyLocationsOnDiskCanBeShownInTheFileManager) {
    test::TemporaryFolder folder;
    ASSERT_TRUE(folder.isValid());
    folder.write("kit/a.wav", "x");
    {
        // The inner scope drops the writer's reference before the same path is opened below, so
        // writing and reading do not overlap.
        ObjectRef<IPackage> written =
            adoptRef(ZorvCreatePackage(folder.at("kit.zip").c_str(), IPackage::kZipFormat));
        ASSERT_TRUE(written && written->writePackage());
    }
    ObjectRef<IPackage> package = ZorvGetPackageHandler().openPackage(folder.at("kit.zip").c_str(), 0);
    ASSERT_TRUE(package);
    ASSERT_EQ(ZorvGetPackageHandler().mountPackage(package.get(), "shellkit", 1), kResultOk);
    struct Case {
        const char* name;
        Url location;
        bool shown;
    };
    // The refused cases each fail in another way: a file missing on disk, a package name with no
    // mount, a scheme nothing resolves, and an empty location.
    const Case cases[] = {
        {"a file", Url(String::fromUTF8("file://" + folder.at("kit/a.wav"))), true},
        {"a folder", Url(String::fromUTF8("file://" + folder.at("kit")), IUrl::kFolder), true},
        {"a missing file", Url(String::fromUTF8("file://" + folder.at("kit/none.wav"))), false},
        {"a package that is not mounted", Url::makePackageUrl(String("unmounted"), String("a.wav")), false},
        {"in a mounted package: its file", Url::makePackageUrl(String("shellkit"), String("a.wav")), true},
        {"a local location nothing resolves", Url(String("local://x/a.wav")), false},
        {"nothing", Url(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each location is asked about with true; those expected to be refused are asked again
        // with false and must be refused then too. A showable location gets no call with false.
        EXPECT_EQ(FileBrowser::showInShell(c.location, true), c.shown);
        if (!c.shown) {
            EXPECT_FALSE(FileBrowser::showInShell(c.location, false));
        }
    }
    // The handler is shared by the whole process, so the mount would outlast this test and its
    // temporary folder if it were left in place.
    EXPECT_TRUE(ZorvGetPackageHandler().unmountPackage(package.get()));
}

/** Counts its listings. */
class CountingDirectory : public DirectoryNode {
public:
    using DirectoryNode::DirectoryNode;
    // Counts first and then lists the real folder, so the nodes below it are the ones on disk.
    // Tests compare the count before and after a signal to see whether the folder was read again.
    std::unique_ptr<FileIterator> newIterator(std::int32_t mode) const override {
        listings++;
        return DirectoryNode::newIterator(mode);
    }
    // Mutable because newIterator() is const.
    mutable int listings = 0;
};

// The items of a drag, held by reference. getItem() hands out a pointer the list still owns and
// does not check the index, so callers stay below countItems().
class DragItems : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        return items[static_cast<std::size_t>(index)].get();
    }
    // Takes over the caller's reference: pass an object fresh from new and do not release it
    // afterwards.
    void add(Object* object) { items.emplace_back(adoptRef(object->asUnknown())); }
    std::vector<ObjectRef<IUnknown>> items;
};

// A drag session reduced to what the browser and the handlers use here: the result and the target
// handler. It names no items, source or drag handler, so a test passes the items separately.
class DragSession : public Counted<IDragSession> {
public:
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    IUnknown* getItems() const override { return nullptr; }
    std::int32_t getResult() const override { return result; }
    void setResult(std::int32_t value) override { result = value; }
    IUnknown* getSource() const override { return nullptr; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    IDragHandler* getTargetHandler() const override { return handler.get(); }
    void setTargetHandler(IDragHandler* value) override { handler.assign(value); }
    // Starts as a copy, so a test that drops without setting a result copies its files.
    std::int32_t result = kDropCopy;
    ObjectRef<IDragHandler> handler;
};

/** The volumes the test chooses, in its order. */
class OwnVolumes : public VolumeListNode {
public:
    // Walks its own copy of the locations, so changing the node's list during a listing does not
    // disturb it. At the end next() returns false and leaves the entry untouched.
    class Points : public FileIterator {
    public:
        explicit Points(std::vector<Url> points) : points(std::move(points)) {}
        bool next(Url& entry) override {
            if (at >= points.size()) return false;
            entry = points[at++];
            return true;
        }
        std::vector<Url> points;
        std::size_t at = 0;
    };
    // The mode is ignored, and each call starts again at the first point.
    std::unique_ptr<FileIterator> newIterator(std::int32_t) const override {
        return std::make_unique<Points>(points);
    }
    std::vector<Url> points;
};

/** A file browser over <folder>/lib (a counting folder node) on a headless GUI with tree and list. */
class FileBrowserFixture : public test::GUITest {
protected:
    // The item views are registered here because showViews() makes a tree and a list later. The
    // "data" folder is created after the environment variable already points to it. Keys stays
    // empty while Drums holds Kicks, which gives the tests one leaf folder and one with a level
    // below it.
    void SetUp() override {
        GUITest::SetUp();
        indicators.SetUp();
        ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
        registerItemViews();
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("data");
        folder.write("lib/a.txt", "a");
        folder.makeFolder("lib/Keys");
        folder.makeFolder("lib/Drums/Kicks");
        browser = makeRef<FileBrowser>(String("Files"), String("Files"));
        const Url location = dir("lib");
        // A raw pointer is enough: the browser's root takes the node over, and lib stays usable as
        // long as the node is in the tree.
        lib = new CountingDirectory(&location);
        browser->addToRoot(lib);
    }
    // The views go before the browser they were made by, and the item views are unregistered once
    // no view is left. The base fixtures then close in the reverse order of SetUp().
    void TearDown() override {
        window = nullptr;
        treeView = nullptr;
        listView = nullptr;
        browser->terminate();
        browser = nullptr;
        unregisterItemViews();
        indicators.TearDown();
        GUITest::TearDown();
    }
    // Builds a location without looking at the disk, so it also serves for files that do not
    // exist, such as "none.wav". The flag states what the location claims to be.
    Url fileAt(const std::string& name) const {
        return Url(String::fromUTF8("file://" + folder.at(name)), IUrl::kFile);
    }
    Url dir(const std::string& name) const {
        return Url(String::fromUTF8("file://" + folder.at(name)), IUrl::kFolder);
    }
    // Puts the tree on the left 200 units and the list on the remaining 400. The root and then lib
    // are expanded so that the folders in lib have nodes; the parent comes first. A failed
    // assertion in here leaves this helper but not the test that called it.
    void showViews() {
        window = makeWindow(Rect(0, 0, 600, 400));
        treeView = adoptRef(browser->makeView("TreeView", Variant(), Rect(0, 0, 200, 400)));
        listView = adoptRef(browser->makeView("ListView", Variant(), Rect(200, 0, 600, 400)));
        ASSERT_TRUE(treeView && listView);
        window->addChild(treeView.get());
        window->addChild(listView.get());
        gui.runPass();
        browser->getNodeTree().expandNode(browser->getTreeRoot());
        browser->getNodeTree().expandNode(lib);
    }
    // The search takes an object, so the location is wrapped in a temporary Url that lives until
    // the call has returned. The result is null when no node matches.
    BrowserNode* find(const Url& location) {
        return browser->findNodeForSearchResult(makeRef<Url>(location)->asUnknown());
    }
    std::string titleOf(BrowserNode* node) const { return node ? node->getTitle().toUTF8() : "<none>"; }
    // Pumps the signal handler right after posting, so the browser has reacted by the time the
    // next line checks it.
    void post(const char* id, const Url& location) {
        postFileSystemSignal(id, location);
        ZorvGetSignalHandler().pump();
    }

    // The indicator fixture is itself a GoogleTest fixture: it needs a TestBody() before it can be
    // a member, and its SetUp() and TearDown() are made public so that this fixture can call them.
    struct Indicators : test::IndicatorFixture {
        void TestBody() override {}
        using IndicatorFixture::SetUp;
        using IndicatorFixture::TearDown;
    } indicators;
    // Declared before dataHome, whose initializer asks it for a path. Members are destroyed in
    // reverse order, so the environment setting ends before the folder does.
    test::TemporaryFolder folder;
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.at("data").c_str()};
    ObjectRef<FileBrowser> browser;
    CountingDirectory* lib = nullptr; // the browser's root holds it
    ObjectRef<IView> window, treeView, listView;
};

TEST_F(FileBrowserFixture, FocusFeedsThePreviewWithVirtualLocationsForNodesWithoutAFile) {
    FilePreviewComponent* preview = browser->getPreview();
    ASSERT_TRUE(preview);
    auto* group = new FolderNode(String("Group"));
    browser->addToRoot(group);
    auto* sorted = new FolderNode(String("Sorted"));
    group->addNode(sorted);
    auto* volumes = new VolumeListNode;
    browser->addToRoot(volumes);
    const std::string volumesTitle = volumes->getTitle().toUTF8();
    struct Case {
        const char* what;
        BrowserNode* node;
        const char* url;
    };
    // Kept in a variable of its own because the table stores just the pointer to its characters.
    const std::string libUrl = "file://" + folder.at("lib") + "/";
    const Case cases[] = {
        {"a folder on disk", lib, libUrl.c_str()},
        {"a folder without a file", sorted, "virtual:///Group/Sorted/"},
        {"the list of volumes", volumes, nullptr},
    };
    // A null url means the expected text is built from the title read at run time, since the title
    // of the volume list comes from the program and not from this test.
    for (const Case& c : cases) {
        browser->onFocusNodeChanged(c.node, false);
        String text;
        preview->getLocation().getUrl(text);
        const std::string expected = c.url ? c.url : "virtual:///" + volumesTitle + "/";
        EXPECT_EQ(text.toUTF8(), expected) << c.what;
        EXPECT_EQ(preview->getPreviewTitle().toUTF8(), c.node->getTitle().toUTF8()) << c.what;
    }
    // The node previewed already does not rebuild the preview.
    preview->attachTextDisplay(nullptr);
    // The loop ended on the volume list, so this call moves the preview to lib. The second call
    // names the same node and must leave the same info component in place; a rebuilt one would
    // show up as another pointer.
    browser->onFocusNodeChanged(lib, false);
    IFileInfoComponent* shown = preview->getInfoComponent();
    ASSERT_TRUE(shown);
    browser->onFocusNodeChanged(lib, false);
    EXPECT_EQ(preview->getInfoComponent(), shown);
}

TEST_F(FileBrowserFixture, CreatedFilesRefreshOnlyFoldersThatShowThemAndRemovedOnesLeave) {
    showViews();
    // Makes sure the node exists beforehand; otherwise its absence after the removal would prove
    // nothing.
    ASSERT_TRUE(find(dir("lib/Drums")));
    // lib is expanded: a new file in it lists it again.
    int before = lib->listings;
    // The file is written before the signal, so the new listing can already find it. Exactly one
    // more listing is expected, which also catches a double refresh.
    folder.write("lib/new.txt", "n");
    post("FileCreated", fileAt("lib/new.txt"));
    EXPECT_EQ(lib->listings, before + 1);
    // Inside a folder neither expanded nor shown in the list: nothing.
    before = lib->listings;
    folder.write("lib/Keys/k.txt", "k");
    post("FileCreated", fileAt("lib/Keys/k.txt"));
    EXPECT_EQ(lib->listings, before);
    // The location of an existing folder node itself: nothing.
    post("FileCreated", dir("lib/Keys"));
    EXPECT_EQ(lib->listings, before);

    // A removed folder's node leaves; a removed file that has no node changes nothing.
    post("FileRemoved", fileAt("lib/Drums/Kicks/none.wav"));
    ASSERT_TRUE(find(dir("lib/Drums")));
    // The folder is still on disk at this point: the signal alone makes the node leave. Its
    // sibling Keys has to stay.
    post("FileRemoved", dir("lib/Drums"));
    EXPECT_FALSE(find(dir("lib/Drums")));
    EXPECT_TRUE(find(dir("lib/Keys")));
    // Arguments that are no locations are ignored.
    auto message = makeRef<Message>(MutableCString("FileRemoved"), Variant(String("lib/Keys")));
    // Signalled directly instead of through post(), because post() can send nothing but a Url. The
    // argument is a string that resembles the path of an existing folder, and Keys must survive
    // it.
    NamedSubject("Zorv.FileSystem").signal(*message);
    EXPECT_TRUE(find(dir("lib/Keys")));
}

// The folder names mix Latin letters with marks, a space and Greek, so a comparison that mistakes
// bytes for characters, or escapes one side alone, would miss the node.
TEST_F(FileBrowserFixture, LocatesFoldersWithNamesBeyondAsciiBelowFoldersAndVolumes) {
    folder.makeFolder("lib/Ünïcode Käse/Ωmega");
    folder.makeFolder("mnt/Stück");
    auto* volumes = new OwnVolumes;
    // The volume that does not hold the searched folder comes first, so the search has to pass
    // over it. lib is reachable in two ways now, as a root and as a volume.
    volumes->points = {dir("mnt/Stück"), dir("lib")}; // mounted apart, as the machine's volumes would be
    browser->addToRoot(volumes);
    showViews();
    const struct {
        const char* what;
        Url location;
        const char* title;
    } cases[] = {
        {"below a folder root", dir("lib/Ünïcode Käse/Ωmega"), "Ωmega"},
        {"the folder root itself", dir("lib"), "lib"},
        {"a folder nowhere in the tree", Url(String("file:///nonexistent-root-folder/x"), IUrl::kFolder),
         "<none>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titleOf(find(c.location)), c.title) << c.what;

    // Under the list of volumes alone: the volume that holds the folder finds it by its UTF-8 path.
    browser->getNodeTree().removeNode(lib);
    // With the root gone, the second volume, lib, is the one whose path begins the searched path.
    // The fixture's lib pointer must not be used from here on.
    EXPECT_EQ(titleOf(find(dir("lib/Ünïcode Käse/Ωmega"))), "Ωmega");
}

TEST_F(FileBrowserFixture, DropsTheBrowserRefusesGoToTheFileDragHandlers) {
    showViews();
    auto* plain = new FolderNode(String("Plain"));
    browser->addToRoot(plain);
    struct Case {
        const char* what;
        Object* item;
        bool accepted;
    };
    // Each object is made with new and handed over to the items in its own pass, so a case can be
    // used once.
    const Case cases[] = {
        {"a file onto a node that takes nothing", new Url(fileAt("lib/a.txt")), true},
        {"something no handler knows", new ListViewItem(String("x")), false},
    };
    for (const Case& c : cases) {
        auto items = makeRef<DragItems>();
        items->add(c.item);
        auto session = makeRef<DragSession>();
        // The plain folder has no place on disk and takes nothing itself, so acceptance here comes
        // from the file drag handlers the browser turns to.
        EXPECT_EQ(browser->canInsertData(plain, static_cast<IDragItems*>(items.get()),
                                         static_cast<IDragSession*>(session.get()), listView.get()),
                  c.accepted)
            << c.what;
        // An accepted drag must leave a file handler on the session, and a refused one must not.
        EXPECT_EQ(unknown_cast<FileDraghandler>(session->handler.get()) != nullptr, c.accepted) << c.what;
    }
}

// The handler needs its steps in this order: prepare() with the items, setTargetNode() with the
// folder, then drop(). The session's result starts as a copy.
TEST_F(FileBrowserFixture, ADropFocusesItsFirstDestination) {
    folder.makeFolder("src/Pads");
    showViews();
    BrowserNode* keys = find(dir("lib/Keys"));
    ASSERT_TRUE(keys);
    auto items = makeRef<DragItems>();
    items->add(new Url(dir("src/Pads")));
    auto handler = makeRef<FileDraghandler>(treeView.get(), browser.get());
    ASSERT_TRUE(handler->prepare(static_cast<IDragItems*>(items.get()), nullptr));
    ASSERT_TRUE(handler->setTargetNode(keys));
    auto session = makeRef<DragSession>();
    DragEvent event;
    event.session = session.get();
    // The answer to the task list dialog is queued before drop(), which runs into that dialog.
    ZorvGetHeadlessUI().addReply({"dialog", "Zorv/TaskListDialog", -1, 0, ""});
    ASSERT_TRUE(handler->drop(event));
    // Delivers the signals the drop has posted. The focus is checked after that, when the browser
    // has had the chance to learn of the new folder.
    ZorvGetSignalHandler().pump();
    ASSERT_TRUE(folder.exists("lib/Keys/Pads"));
    BrowserNode* focus = browser->getNodeTree().getFocusNode();
    EXPECT_EQ(titleOf(focus), "Pads");
    // Comparing nodes and not just titles shows that the focus lies on the node in the tree that
    // stands for the copied folder.
    EXPECT_EQ(focus, find(dir("lib/Keys/Pads")));
}

TEST_F(FileBrowserFixture, TabsTakeFoldersThatExist) {
    showViews();
    // The drop target is a component of the browser, found by its name; the cast fails if another
    // type carries that name.
    auto* target =
        dynamic_cast<FileBrowser::TabsDropTarget*>(browser->findChildComponent(String("TabsDropTarget")));
    ASSERT_TRUE(target);
    struct Case {
        const char* what;
        Url location;
        bool accepted;
        const char* node;
    };
    // "lib/Gone" is marked as a folder but is missing on disk, so the flag in the location is not
    // enough to be accepted.
    const Case cases[] = {
        {"a folder", dir("lib/Keys"), true, "Keys"},
        {"a file", fileAt("lib/a.txt"), false, "<none>"},
        {"a folder that does not exist", dir("lib/Gone"), false, "<none>"},
    };
    for (const Case& c : cases) {
        auto items = makeRef<DragItems>();
        items->add(new Url(c.location));
        EXPECT_EQ(target->acceptsDrop(browser.get(), static_cast<IDragItems*>(items.get())), c.accepted)
            << c.what;
        if (c.accepted) {
            EXPECT_EQ(titleOf(target->nodeForDrop(browser.get(), static_cast<IDragItems*>(items.get()))),
                      c.node)
                << c.what;
        }
    }
}

TEST_F(FileBrowserFixture, AClonesEndsOnlyItsOwnSubscriptionAndLeavesThePreview) {
    showViews();
    FilePreviewComponent* preview = browser->getPreview();
    {
        // The copy holds the clone's reference, so the clone ends with this scope, while the
        // original is still in use. It shares the preview and the filter with the original: the
        // same pointers are expected.
        ObjectRef<Object> copy = adoptRef(browser->clone());
        auto* clone = unknown_cast<FileBrowser>(copy->asUnknown());
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->getPreview(), preview);
        EXPECT_EQ(clone->getFilter(), browser->getFilter());
    }
    // The original still hears the file system.
    ASSERT_TRUE(find(dir("lib/Keys")));
    // Fails if the end of the clone also ended the original's subscription, because the node of
    // Keys would then stay.
    post("FileRemoved", dir("lib/Keys"));
    EXPECT_FALSE(find(dir("lib/Keys")));
    EXPECT_EQ(browser->getPreview(), preview);
}

/** Counts the renamers its file nodes ask it for, and gives none. */
class RenamingBrowser : public FileBrowser {
public:
    using FileBrowser::FileBrowser;
    // Returning null sends the node on to its own renamer, while the record shows that the browser
    // was asked.
    FileRenamer* createRenamer(BrowserNode* node) override {
        asked.push_back(node);
        return nullptr;
    }
    std::vector<BrowserNode*> asked;
};

TEST_F(FileBrowserFixture, AFileNodeAsksItsFileBrowserForARenamerFirst) {
    // A browser apart from the fixture's, so the test has to terminate it itself at the end.
    auto renaming = makeRef<RenamingBrowser>(String("Renaming"), String());
    const Url location = dir("lib/Keys");
    auto* keys = new DirectoryNode(&location);
    renaming->addToRoot(keys);
    // The user cancels the dialog of the node's own renamer: nothing is renamed.
    EXPECT_TRUE(keys->interpretCommand(CommandRequest{"Browser", "Rename File", false, nullptr}, nullptr));
    // Exactly one entry: the node asked once and named itself.
    EXPECT_EQ(renaming->asked, std::vector<BrowserNode*>{keys});
    EXPECT_TRUE(folder.exists("lib/Keys"));
    renaming->terminate();
}

} // namespace
} // namespace tz
