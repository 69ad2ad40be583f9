/*
 * Exercises the handlers that carry files and exports into folders, against a temporary folder on
 * disk and a headless GUI. Hand-made items and sessions take the place of a real drag, and a test
 * calls the handler in the order a drag would: prepare() reads the items, setTargetNode() accepts
 * or refuses a folder, and drop() does the work. Results are read from the sprite's rows, the
 * effect, the drop mark in a list, and the files left on disk. Converters are registered in a
 * registry shared by the process, so the test that adds them also removes them.
 */
#include "library/browser/files/nodes/FileDragHandlers.h"

#include "library/browser/files/nodes/tests/NodeTesting.h"

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/controls/itemviews/ItemView.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserModels.h"
#include "library/browser/files/nodes/FileNode.h"
#include "platform/base/Counted.h"
#include "platform/gui/services/HeadlessUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/GUITestFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tz {
namespace {

/** A drag session that keeps the handler a target installs and the result set. */
class FakeSession : public Counted<IDragSession> {
public:
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    IUnknown* getItems() const override { return nullptr; }
    std::int32_t getResult() const override { return result; }
    void setResult(std::int32_t value) override { result = value; }
    IUnknown* getSource() const override { return nullptr; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    // Lends the handler out without passing on a reference; the session remains its holder.
    IDragHandler* getTargetHandler() const override { return handler.get(); }
    void setTargetHandler(IDragHandler* value) override { handler.assign(value); }

    // Starts as no drop. A test that calls drop() without a dragOver() before it sets the wanted
    // effect here first.
    std::int32_t result = kDropNone;
    ObjectRef<IDragHandler> handler;
};

// The dragged objects, in the order added. The index given to getItem() is not checked.
class FakeItems : public Counted<IDragItems> {
public:
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        return items[static_cast<std::size_t>(index)].get();
    }
    // Takes over one reference. An object made with new is passed as it is; one that is also held
    // elsewhere needs a retain() first, or it would be released once too often.
    void add(Object* object) { items.emplace_back(adoptRef(object->asUnknown())); }
    std::vector<ObjectRef<IUnknown>> items;
};

/** Writes its name into the file. */
class TextExporter : public Implements<Object, IFileExporter, IContributionItem> {
public:
    // The name is kept as a pointer and not copied, so it must outlive the exporter; the tests
    // pass string literals.
    explicit TextExporter(const char* name, const FileType& type = FileType("Text", "txt", "text/plain"))
        : name(name), type(type) {}
    // Gives the bare name without an extension. Joining it with the type's extension is left to
    // the code under test.
    bool getFileName(String& out) override {
        out = String::fromUTF8(name);
        return true;
    }
    bool getFileType(FileType& out) override {
        out = type;
        return true;
    }
    // Fails for a location that is no path on disk. The file's content is the exporter's name, so
    // a test can read back which exporter wrote it.
    tresult exportTo(const Url& location, IFileProgress*) override {
        std::string path;
        if (!toFilePath(location, path)) return kResultFailed;
        std::ofstream(path) << name;
        return kResultOk;
    }
    const char* name;
    FileType type;
};

/** A converter that offers one export of its own name for objects titled "preset". */
class NamedConverter : public Implements<Object, IContributor> {
public:
    NamedConverter(const char* name, const char* title) : name(name), title(title) {}
    const char* getName() override { return name; }
    bool getTitle(String& out) override {
        out = String(title);
        return true;
    }
    // Accepts nothing but a list item titled "preset". Other objects, such as a TextExporter in
    // the same drag, get no alternatives from it.
    bool contribute(IContributionSink* sink, IUnknown* object, IUnknown*) override {
        auto* item = unknown_cast<ListViewItem>(object);
        if (!item || item->getTitle().toUTF8() != "preset") return false;
        auto exporter = makeRef<TextExporter>(name);
        sink->addItem(static_cast<IContributionItem*>(exporter.get()), 0);
        // Holds the exporter beyond this call, whether or not the sink keeps a reference of its
        // own.
        kept.push_back(exporter);
        return true;
    }
    const char* name;
    const char* title;
    std::vector<ObjectRef<TextExporter>> kept;
};

/** A file drag whose volume test the test decides. */
class VolumeDrag : public FileDraghandler {
public:
    using FileDraghandler::FileDraghandler;
    // The temporary folder lies on one volume, so the answer is set by the test to cover drags
    // between two volumes as well.
    bool sameVolume(const Url&, const Url&) override { return same; }
    bool same = true;
};

// The texts of the sprite's rows without those at or below the leading order. A handler without a
// picture gives an empty list.
std::vector<std::string> rowTexts(FileDraghandlerBase& handler) {
    std::vector<std::string> out;
    if (StandardSpriteDrawable* picture = handler.getSpritePicture())
        for (const auto& row : picture->getRows())
            if (row.order > StandardSpriteDrawable::kLeadingOrder) out.push_back(row.text.toUTF8());
    return out;
}

// Supplies a folder on disk, a plain view for the handlers to refer to, and the indicators that
// running tasks need.
class FileDragHandlersTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        indicators.SetUp();
        ASSERT_TRUE(folder.isValid());
        folder.makeFolder("data");
        view = makeView(Rect(0, 0, 300, 200));
    }
    // The view is released while the GUI is still up; the base fixture closes last.
    void TearDown() override {
        view = nullptr;
        indicators.TearDown();
        GUITest::TearDown();
    }
    // Neither this nor dir() checks the disk. The flag is what tells a file's location from a
    // folder's.
    Url fileAt(const std::string& name) const {
        return Url(String::fromUTF8("file://" + folder.at(name)), IUrl::kFile);
    }
    Url dir(const std::string& name) const {
        return Url(String::fromUTF8("file://" + folder.at(name)), IUrl::kFolder);
    }
    // Makes a new node with each call. Where the result is passed on as a temporary, its reference
    // ends with that statement, so the handler itself has to keep what it needs for a later
    // drop().
    ObjectRef<DirectoryNode> folderNode(const std::string& name) const {
        const Url location = dir(name);
        return makeRef<DirectoryNode>(&location);
    }

    // Makes the indicator fixture usable as a member: TestBody() is required by GoogleTest, and
    // the using lines open up its members, among them cancelOnText, with which a test cancels a
    // running task.
    struct Indicators : test::IndicatorFixture {
        void TestBody() override {}
        using IndicatorFixture::cancelOnText;
        using IndicatorFixture::SetUp;
        using IndicatorFixture::TearDown;
    } indicators;
    // Must stay above dataHome, which takes its path from it while the members are constructed.
    test::TemporaryFolder folder;
    test::ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.at("data").c_str()};
    ObjectRef<IView> view;
};

TEST_F(FileDragHandlersTest, TheSpriteShowsTheHeaderAnd99FilesThenDots) {
    auto items = makeRef<FakeItems>();
    // Counting from 1000 gives the 150 names the same length, so their order by text and by number
    // agree.
    for (int i = 0; i < 150; i++) {
        const std::string name = "f/" + std::to_string(1000 + i) + ".txt";
        folder.write(name, "x");
        items->add(new Url(fileAt(name)));
    }
    // A foreign object among files is passed over: the drag still begins and counts 150 locations.
    items->add(new ListViewItem(String("not a location")));
    auto handler = makeRef<FileDraghandler>(view.get(), nullptr);
    ASSERT_TRUE(handler->prepare(items.get(), nullptr));
    EXPECT_EQ(handler->getDraggedLocations().size(), 150u);
    const std::vector<std::string> rows = rowTexts(*handler);
    // One header with an empty text, 99 files and the dots make 101 rows. Row 1 is file 1000, so
    // row 99 is file 1000 + 98 = 1098, and the other 51 files are covered by the dots.
    ASSERT_EQ(rows.size(), 101u);
    EXPECT_EQ(rows[0], "");
    EXPECT_EQ(rows[1], "1000.txt");
    EXPECT_EQ(rows[99], "1098.txt");
    EXPECT_EQ(rows[100], "...");
    // Nothing a file drag knows: it does not begin.
    auto strangers = makeRef<FakeItems>();
    strangers->add(new ListViewItem(String("x")));
    // With no location at all prepare() returns false.
    EXPECT_FALSE(makeRef<FileDraghandler>(view.get(), nullptr)->prepare(strangers.get(), nullptr));
}

TEST_F(FileDragHandlersTest, CopyOrMoveFollowsTheVolumeAndTheModifiers) {
    folder.write("src/a.txt", "a");
    folder.makeFolder("dst");
    struct Case {
        bool sameVolume;
        bool writeProtected;
        std::uint32_t keys;
        std::int32_t effect;
    };
    // On the same volume the default is a move, and 0x10 or 0x20 turns it into a copy. Between
    // volumes the default is a copy, and the same keys turn it into a move. 0x08 leaves the
    // default as it is. A write-protected source is copied whatever the keys say, since a move
    // would have to remove it.
    const Case cases[] = {
        {true, false, 0, IDragSession::kDropMove},     {true, false, 0x10, IDragSession::kDropCopy},
        {true, false, 0x20, IDragSession::kDropCopy},  {true, false, 0x08, IDragSession::kDropMove},
        {false, false, 0, IDragSession::kDropCopy},    {false, false, 0x10, IDragSession::kDropMove},
        {false, false, 0x20, IDragSession::kDropMove}, {true, true, 0, IDragSession::kDropCopy},
        {true, true, 0x10, IDragSession::kDropCopy},   {false, true, 0x20, IDragSession::kDropCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sameVolume << c.writeProtected << c.keys);
        // Optional, so that the protection is set for some cases and lifted at the end of the
        // pass. The next case finds the file writable again.
        std::optional<test::TemporaryFolder::WriteProtection> protect;
        if (c.writeProtected) protect.emplace(folder.at("src/a.txt"));
        auto items = makeRef<FakeItems>();
        items->add(new Url(fileAt("src/a.txt")));
        auto handler = makeRef<VolumeDrag>(view.get(), nullptr);
        // Set before prepare() and the target, so that the handler sees the chosen answer whenever
        // it asks.
        handler->same = c.sameVolume;
        ASSERT_TRUE(handler->prepare(items.get(), nullptr));
        EXPECT_EQ(handler->effectFor(c.keys), IDragSession::kDropNone); // no target yet
        ASSERT_TRUE(handler->setTargetNode(folderNode("dst").get()));
        EXPECT_EQ(handler->effectFor(c.keys), c.effect);
    }
}

// One handler is tried on each target in turn. The accepted folder comes last, which also shows
// that the refusals before it leave the handler usable.
TEST_F(FileDragHandlersTest, AFolderNeverGoesIntoItselfOrWhereItIsOrAProtectedFolder) {
    folder.makeFolder("top/drag/inner");
    folder.makeFolder("top/other");
    folder.makeFolder("top/locked");
    auto items = makeRef<FakeItems>();
    items->add(new Url(dir("top/drag")));
    auto handler = makeRef<FileDraghandler>(view.get(), nullptr);
    ASSERT_TRUE(handler->prepare(items.get(), nullptr));
    // Lasts to the end of the test body, so it is in force for the whole table and gone before the
    // fixture removes the folder.
    test::TemporaryFolder::WriteProtection protect(folder.at("top/locked"));
    const Url package = Url::makePackageUrl(String("p"), String("x"), IUrl::kFolder);
    struct Case {
        const char* name;
        ObjectRef<BrowserNode> node;
        bool accepted;
    };
    // The dragged folder is top/drag. Its own node and top/drag/inner would put it into itself,
    // and top already contains it. top/other is a sibling that nothing rules out.
    const Case cases[] = {
        {"itself", folderNode("top/drag"), false},
        {"below itself", folderNode("top/drag/inner"), false},
        {"the folder it is in", folderNode("top"), false},
        {"write-protected", folderNode("top/locked"), false},
        {"inside a package", makeRef<DirectoryNode>(&package), false},
        {"no folder node", makeRef<FileNode>(), false},
        {"another folder", folderNode("top/other"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(handler->setTargetNode(c.node.get()), c.accepted);
    }
}

TEST_F(FileDragHandlersTest, DroppingCopiesOrMovesIntoTheTarget) {
    folder.write("src/a.txt", "a");
    folder.write("src/b.txt", "b");
    folder.makeFolder("dst");
    struct Case {
        std::int32_t effect;
        bool sourcesKept;
    };
    // The order of the two cases matters. The copy leaves a.txt and b.txt in both folders, so the
    // move after it finds the names taken and a.txt arrives as "a (1).txt".
    for (const Case& c : {Case{IDragSession::kDropCopy, true}, Case{IDragSession::kDropMove, false}}) {
        SCOPED_TRACE(c.effect);
        auto items = makeRef<FakeItems>();
        items->add(new Url(fileAt("src/a.txt")));
        items->add(new Url(fileAt("src/b.txt")));
        auto handler = makeRef<FileDraghandler>(view.get(), nullptr);
        ASSERT_TRUE(handler->prepare(items.get(), nullptr));
        ASSERT_TRUE(handler->setTargetNode(folderNode("dst").get()));
        auto session = makeRef<FakeSession>();
        // drop() reads from the session whether to copy or to move. No dragOver() runs here, so
        // the test sets it.
        session->result = c.effect;
        DragEvent event;
        event.session = session.get();
        // Queued anew in each pass, because each drop shows the task list dialog once and uses up
        // the reply.
        ZorvGetHeadlessUI().addReply({"dialog", "Zorv/TaskListDialog", -1, 0, ""});
        EXPECT_TRUE(handler->drop(event));
        EXPECT_TRUE(folder.exists(c.sourcesKept ? "dst/a.txt" : "dst/a (1).txt")); // the copy came first
        // The sources tell the two effects apart: they stay after the copy and are gone after the
        // move.
        EXPECT_EQ(folder.exists("src/a.txt"), c.sourcesKept);
        EXPECT_EQ(folder.exists("src/b.txt"), c.sourcesKept);
    }
}

TEST_F(FileDragHandlersTest, TheFolderChoosesTheFileOrTheExportHandler) {
    folder.write("src/a.txt", "a");
    folder.makeFolder("dst");
    // Held for the whole test, because each case asks the same node.
    auto target = folderNode("dst");
    struct Case {
        const char* name;
        ObjectRef<Object> item;
        bool accepted;
        bool fileHandler;
    };
    const Case cases[] = {
        {"a file", makeRef<Url>(fileAt("src/a.txt")), true, true},
        {"an exporter", makeRef<TextExporter>("x"), true, false},
        {"a stranger", makeRef<ListViewItem>(String("x")), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = makeRef<FakeItems>();
        // The table keeps its reference and add() takes over one, so a second is made for it here.
        c.item->retain();
        items->add(c.item.get());
        auto session = makeRef<FakeSession>();
        EXPECT_EQ(target->canInsertData(static_cast<IDragItems*>(items.get()),
                                        static_cast<IDragSession*>(session.get()), view.get(), -1),
                  c.accepted);
        // A refused drag has no handler on its session to look at.
        if (!c.accepted) continue;
        ASSERT_TRUE(session->handler);
        // The session knows the handler by its interface alone. It is first brought back to the
        // class the handlers share, and the dynamic cast then tells a file drag from an export.
        auto* installed = static_cast<DragHandler*>(session->handler.get());
        EXPECT_EQ(dynamic_cast<FileDraghandler*>(installed) != nullptr, c.fileHandler);
        // A drag that has a handler is taken at once.
        EXPECT_TRUE(target->canInsertData(static_cast<IDragItems*>(items.get()),
                                          static_cast<IDragSession*>(session.get()), view.get(), -1));
    }
}

// Here the question goes through the browser instead of straight to the node. A handler on the
// session afterwards shows that the browser passed on both the session and the view the handler
// needs.
TEST_F(FileDragHandlersTest, TheBrowserHandsTheDragAndTheViewToTheFolder) {
    folder.write("src/a.txt", "a");
    folder.makeFolder("dst");
    auto target = folderNode("dst");
    auto browser = makeRef<Browser>(String("Drops"));
    auto items = makeRef<FakeItems>();
    items->add(new Url(fileAt("src/a.txt")));
    auto session = makeRef<FakeSession>();
    EXPECT_TRUE(browser->canInsertData(target.get(), static_cast<IDragItems*>(items.get()),
                                       static_cast<IDragSession*>(session.get()), view.get()));
    EXPECT_TRUE(session->handler); // installed on the drag: the drop reaches it
    browser->terminate();
}

// The drag holds its handler: a browser that goes during the drag leaves it without a target.
TEST_F(FileDragHandlersTest, ADragOutlivingItsBrowserFindsNoTarget) {
    // The handler must not keep the browser alive. Once the browser is terminated and the test's
    // reference is gone, getBrowser() has to return null and not a stale pointer.
    auto browser = makeRef<Browser>(String("Drops"));
    auto handler = makeRef<FileDraghandler>(view.get(), browser.get());
    ASSERT_EQ(handler->getBrowser(), browser.get());
    browser->terminate();
    browser = nullptr;
    EXPECT_EQ(handler->getBrowser(), nullptr);
    ItemIndex target;
    // Without a browser no node can be looked up, so the answer is no target.
    EXPECT_EQ(handler->locateTarget(target, nullptr), DragHandlerBase::kTargetNone);
}

// The list marks the row a drop goes to, or the whole list for the folder it shows.
TEST_F(FileDragHandlersTest, TheListMarksWhereTheDropGoes) {
    folder.makeFolder("dst/inner");
    folder.write("dst/note.txt", "n");
    folder.write("src/a.txt", "a");
    // Needed before makeView() can create a list, and undone at the end once the list is gone.
    registerItemViews();
    auto browser = makeRef<Browser>(String("Drops"));
    const Url dst = dir("dst");
    auto* shown = new DirectoryNode(&dst);
    ASSERT_TRUE(browser->getTreeRoot()->addNode(shown));
    ObjectRef<IView> window = makeWindow(Rect(0, 0, 300, 200));
    ObjectRef<IView> list = adoptRef(browser->makeView("ListView", Variant(), Rect(0, 0, 300, 200)));
    ASSERT_TRUE(list);
    window->addChild(list.get());
    gui.runPass();
    browser->getViews().getListModel()->showFolder(shown, nullptr);
    ItemView* control = Browser::itemViewOf(list.get());
    ASSERT_TRUE(control);
    // The rows are the folder inner and note.txt. src lies outside dst and is not listed.
    ASSERT_EQ(control->countRows(), 2);
    ItemIndex innerRow, noteRow;
    // Finds out which row is which by the type of its node, so the test does not rely on the sort
    // order of the list.
    for (std::int32_t row = 0; row < 2; ++row) {
        auto* node = browser->getViews().getListModel()->resolveNode(ItemIndex::row(row));
        (node && node->canCast(DirectoryNode::typeInfo) ? innerRow : noteRow) = ItemIndex::row(row);
    }
    // The list fills the window from its origin, so a point in the list's coordinates can be used
    // directly as the position of a drag event.
    const auto middleOf = [control](const ItemIndex& row) {
        const Rect rect = control->getRowBounds(static_cast<std::int32_t>(row.getRow()));
        return Point((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    };

    auto items = makeRef<FakeItems>();
    items->add(new Url(fileAt("src/a.txt")));
    auto session = makeRef<FakeSession>();
    auto handler = makeRef<FileDraghandler>(list.get(), browser.get());
    ASSERT_TRUE(handler->prepare(items.get(), session.get()));
    session->setTargetHandler(handler.get()); // as the folder's data target installs it
    struct Case {
        const char* over;
        Point where;
        bool listMode;
        std::int32_t mode;
        std::int64_t row; // the marked row with kTargetItem
    };
    // The point (150, 180) lies below both rows. In tree mode a drop there would go to the
    // browser's root, which is no folder on disk; in list mode it goes to dst, and the whole list
    // is marked. A file row takes no drop in either case, even though its folder could.
    const Case cases[] = {
        {"a folder", middleOf(innerRow), false, DragHandlerBase::kTargetItem, innerRow.getRow()},
        {"a file", middleOf(noteRow), false, DragHandlerBase::kTargetNone, 0},
        {"no row, tree mode: the root, no folder", Point(150, 180), false, DragHandlerBase::kTargetNone, 0},
        {"no row, list mode: the listed folder", Point(150, 180), true, DragHandlerBase::kTargetWholeView, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.over);
        browser->getParams()
            .findParameterByTag(Browser::kListMode)
            ->setValue(Variant(c.listMode ? 1 : 0), true);
        // Shows dst again after the mode was set, so that each case starts from the same listed
        // folder.
        browser->getViews().getListModel()->showFolder(shown, nullptr);
        DragEvent event;
        event.session = session.get();
        event.position = c.where;
        // Finds the target under the position and sets the mark in the control; the test reads it
        // back from there.
        handler->dragOver(event);
        ItemIndex marked;
        EXPECT_EQ(control->getDropMark(marked), c.mode);
        if (c.mode == DragHandlerBase::kTargetItem) {
            EXPECT_EQ(marked.getRow(), c.row);
        }
        // Mark and target have to agree: there is a target node exactly when something is marked.
        EXPECT_EQ(handler->getTargetNode() != nullptr, c.mode != DragHandlerBase::kTargetNone);
        window->invalidate(Rect(0, 0, 300, 200));
        gui.runPass(); // the mark is drawn
        // Leaving must clear the mark, or it would stay in the list and also spoil the next case.
        handler->dragLeave(event);
        EXPECT_EQ(control->getDropMark(marked), DragHandlerBase::kTargetNone);
    }
    // The handler goes first, since it refers to the list and the browser. The views follow, then
    // the browser is terminated, and the item views are unregistered last.
    handler = nullptr;
    list = nullptr;
    window = nullptr;
    browser->terminate();
    unregisterItemViews();
}

TEST_F(FileDragHandlersTest, ExportsShowTheirAlternativesAndWriteTheMarkedOne) {
    folder.makeFolder("dst");
    auto one = makeRef<NamedConverter>("one", "Format One");
    auto two = makeRef<NamedConverter>("two", "Format Two");
    // The order of registration is the order of the alternatives in the sprite: "one" has index 0
    // and "two" index 1.
    ConverterRegistry::instance().addContributor(one.get());
    ConverterRegistry::instance().addContributor(two.get());
    auto items = makeRef<FakeItems>();
    // The first object is an exporter itself and is written in either case. The second can be
    // written just by way of a converter, which is where the choice between formats comes from.
    items->add(new TextExporter("plain"));
    items->add(new ListViewItem(String("preset")));
    auto handler = makeRef<FileExportDraghandler>(view.get(), nullptr);
    ASSERT_TRUE(handler->prepare(items.get(), nullptr));
    // After the header come the plain file and then two rows for each alternative: its title with
    // the mark, and the file it would write. The first alternative is marked at the start.
    EXPECT_EQ(rowTexts(*handler), (std::vector<std::string>{"Export", "plain.txt", "[x] Format One",
                                                            "one.txt", "[  ] Format Two", "two.txt"}));
    ASSERT_TRUE(handler->setTargetNode(folderNode("dst").get()));
    auto session = makeRef<FakeSession>();
    DragEvent event;
    event.session = session.get();
    event.keys = 0x08; // a modifier moves the mark
    // The key takes effect in dragOver(), which moves the mark from index 0 to 1 and renews the
    // sprite's rows.
    handler->dragOver(event);
    EXPECT_EQ(handler->getSelectedAlternative(), 1);
    const std::vector<std::string> rows = rowTexts(*handler);
    EXPECT_EQ(rows[2], "[  ] Format One");
    EXPECT_EQ(rows[4], "[x] Format Two");
    // dragOver() chooses the target by what lies under the event, and this handler was made
    // without a browser, so the folder is set again before the drop.
    handler->setTargetNode(folderNode("dst").get());
    EXPECT_TRUE(handler->drop(event));
    EXPECT_EQ(folder.read("dst/plain.txt"), "plain");
    EXPECT_EQ(folder.read("dst/two.txt"), "two");
    // Of the two alternatives just the marked one may be written.
    EXPECT_FALSE(folder.exists("dst/one.txt"));
    // Left in the shared registry, the converters would add alternatives to the exports of later
    // tests.
    ConverterRegistry::instance().removeContributor(one.get());
    ConverterRegistry::instance().removeContributor(two.get());
}

TEST_F(FileDragHandlersTest, TheSpriteNamesTheFileTheExportWritesWithTheExportsType) {
    // "xml" is a type the registry knows, "5" and "5x" are none.
    const FileType text("Exported Text", "txt", "text/plain");
    // A type whose extension the registry does not know, to show that the exporter's own extension
    // counts as well.
    const FileType unknown("Lead Sound", "5x", "application/x.lead");
    // An ending is cut off if it is a known extension or the type's own. "Song.xml" becomes
    // "Song.txt", while the ".5" of "Lead 1.5" is part of the name and ".txt" is added. "Lead.5X"
    // already ends in the type's own extension apart from case and stays as it is. An empty name
    // becomes "Exported".
    const struct {
        const char* name;
        FileType type;
        const char* file;
    } cases[] = {
        {"Lead 1.5", text, "Lead 1.5.txt"}, {"Song.xml", text, "Song.txt"},  {"Memo.TXT", text, "Memo.txt"},
        {"Notes.txt", text, "Notes.txt"},   {"Lead.5X", unknown, "Lead.5X"}, {"Lead.xml", unknown, "Lead.5x"},
        {"", text, "Exported.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass starts with an empty dst. A file left from an earlier pass could otherwise
        // lead to a numbered name such as "a (1).txt".
        std::filesystem::remove_all(folder.at("dst"));
        folder.makeFolder("dst");
        auto items = makeRef<FakeItems>();
        items->add(new TextExporter(c.name, c.type));
        auto handler = makeRef<FileExportDraghandler>(view.get(), nullptr);
        ASSERT_TRUE(handler->prepare(items.get(), nullptr));
        EXPECT_EQ(rowTexts(*handler), (std::vector<std::string>{"Export", c.file}));
        ASSERT_TRUE(handler->setTargetNode(folderNode("dst").get()));
        // Known before anything is written, and it has to agree with the name shown in the sprite.
        const std::vector<Url> planned = handler->plannedLocations();
        ASSERT_EQ(planned.size(), 1u);
        String plannedName;
        planned[0].getName(plannedName);
        EXPECT_EQ(plannedName.toUTF8(), c.file);

        // The same export once more, run without a drag. The sprite, the planned location and the
        // written file are thus held against one expected name, so they cannot drift apart
        // unnoticed.
        auto exporter = makeRef<FileExporter>(dir("dst"));
        exporter->addTask(makeRef<TextExporter>(c.name, c.type).get());
        ASSERT_EQ(exporter->getBatch().countTasks(), 1);
        // The destination must carry the exporter's own description and MIME type, not merely a
        // type with the same extension.
        const FileType& written = exporter->getBatch().getTask(0)->getDestination().getFileType();
        EXPECT_EQ(written.getDescription().toUTF8(), c.type.getDescription().toUTF8());
        EXPECT_EQ(written.getMimeType().toUTF8(), c.type.getMimeType().toUTF8());
        EXPECT_TRUE(exporter->run());
        EXPECT_TRUE(folder.exists("dst/" + std::string(c.file)));
    }
}

TEST_F(FileDragHandlersTest, ACancelledExportTakesBackWhatItWrote) {
    folder.makeFolder("dst");
    // Asked with the indicator's text, it cancels as soon as the text mentions "second". The tasks
    // run in the order added, so the first file is done by then.
    indicators.cancelOnText = [](const std::string& text) {
        return text.find("second") != std::string::npos;
    };
    auto first = makeRef<TextExporter>("first");
    auto second = makeRef<TextExporter>("second");
    auto exporter = makeRef<FileExporter>(dir("dst"));
    exporter->addTask(first.get());
    exporter->addTask(second.get());
    EXPECT_FALSE(exporter->run());
    // Tells a cancelled run from a failed one; run() returns false here without saying why.
    EXPECT_EQ(exporter->getBatch().getResult(), kBatchCanceled);
    // The first export had finished, so its file has to be removed again.
    EXPECT_FALSE(folder.exists("dst/first.txt"));
    EXPECT_FALSE(folder.exists("dst/second.txt"));
    // An exporter that names no file adds no task; an empty name becomes "Exported".
    class Nameless : public TextExporter {
    public:
        Nameless() : TextExporter("") {}
        // Returns true with an empty text: a name was given, but there is nothing in it. The task
        // is therefore added and gets the default name.
        bool getFileName(String& out) override {
            out = String();
            return true;
        }
    };
    auto plain = makeRef<FileExporter>(dir("dst"));
    plain->addTask(makeRef<Nameless>().get());
    ASSERT_EQ(plain->getBatch().countTasks(), 1);
    // Cuts the path after its last slash, so ".../dst/Exported.txt" leaves "Exported.txt". The
    // temporary folder's own path differs from run to run and is not compared.
    EXPECT_EQ(plain->getBatch().getTask(0)->getDestination().getPath().toUTF8().substr(
                  plain->getBatch().getTask(0)->getDestination().getPath().toUTF8().rfind('/') + 1),
              "Exported.txt");
}

} // namespace
} // namespace tz
