/*
 * Checks how a dragged browser node becomes a new tab, first by calling the drop target's data
 * interface directly, then through a tab drop handler, the browser's notification and a simulated
 * pointer drag. Session acts as drag session and item list in one, NodeDropTarget fills in the
 * hooks that pick a node, and Tabs builds a fresh browser with one tab. The tab names read back
 * afterwards are the main evidence of what a drop did. The GUI tests add a window with a row view
 * whose controller carries the target to the drag operation.
 */
#include "library/browser/core/TabsDropTarget.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/ApplicationHooks.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/drag/StandardSpriteDrawable.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserState.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/DragDrop.h"
#include "platform/gui/views/Events.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/Sprite.h"
#include "platform/gui/views/testing/EventBuilders.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tz {
namespace tabsdroptargettest {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

// Keeps the order in which the tab list holds its states, so one comparison of the vector checks
// number, order and names together.
std::vector<std::string> tabNames(Browser& browser) {
    std::vector<std::string> out;
    for (Object* state : browser.getTabs().getStates())
        out.push_back(text(static_cast<BrowserState*>(state)->name));
    return out;
}

/** Dragged items and the session they come in. */
class Session final : public Counted<IDragSession, IDragItems> {
public:
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    // The session is its own item list. The cast to IDragItems settles which interface the
    // IUnknown pointer comes from, and the const_cast is needed because a const getter hands out a
    // mutable pointer.
    IUnknown* getItems() const override { return static_cast<IDragItems*>(const_cast<Session*>(this)); }
    std::int32_t getResult() const override { return result; }
    void setResult(std::int32_t value) override { result = value; }
    IUnknown* getSource() const override { return nullptr; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    IDragHandler* getTargetHandler() const override { return handler.get(); }
    void setTargetHandler(IDragHandler* object) override { handler.assign(object); }
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    // An index outside 0 to countItems() - 1 gives null: with one item, 0 answers while -1 and 1
    // do not. The pointer is lent without a reference.
    IUnknown* getItem(std::int32_t index) const override {
        return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)] : nullptr;
    }
    std::vector<IUnknown*> items; // not retained: the test's nodes outlive it
    std::int32_t result = kDropNone;
    ObjectRef<IDragHandler> handler;
};

/** Takes a drag of browser nodes and opens the first one as the new tab's root. */
class NodeDropTarget final : public TabsDropTarget {
public:
    using TabsDropTarget::TabsDropTarget;
    // Both hooks go through firstNode, so data is accepted exactly when a node can be named for
    // it.
    bool acceptsDrop(Browser*, IUnknown* data) override { return firstNode(data) != nullptr; }
    BrowserNode* nodeForDrop(Browser*, IUnknown* data) override { return firstNode(data); }

    // Looks at item 0 alone. Null data, data that is no item list, an empty list and a first item
    // that is no BrowserNode all end in null.
    static BrowserNode* firstNode(IUnknown* data) {
        // The query hands over a reference, which adoptRef takes so that it is released on return;
        // the node returned below is therefore borrowed from the session's list.
        auto items = adoptRef(data ? tz::queryInterface<IDragItems>(data) : nullptr);
        return items && items->countItems() > 0 ? unknown_cast<BrowserNode>(items->getItem(0)) : nullptr;
    }
};

/** A browser over root / Alpha with one tab "Home". */
struct Tabs {
    // The browser member is initialised before this body runs. The state is added, then selected,
    // and only then renamed, because rename is given a name but no tab.
    Tabs() {
        browser->browserFlags = Browser::kSaveStates | Browser::kRootChanges;
        alpha = new FolderNode(String("Alpha"));
        browser->addToRoot(alpha);
        browser->getTabs().add(makeRef<BrowserState>().get());
        browser->getTabs().select(static_cast<BrowserState*>(browser->getTabs().getStates().at(0)));
        browser->getTabs().rename(String("Home"));
    }
    // ATargetKeptAfterItsBrowserTakesNoDrop relies on this end of the browser: a target that
    // outlives the block must answer null from getBrowser().
    ~Tabs() { browser->terminate(); }
    // A copy would share the browser and terminate it a second time.
    Tabs(const Tabs&) = delete;
    Tabs& operator=(const Tabs&) = delete;

    ObjectRef<Browser> browser = makeRef<Browser>(String("Tabs"), String("Library"));
    // A plain pointer to a node put into the browser's tree; use it only while this Tabs lives.
    FolderNode* alpha = nullptr;
};

TEST(TabsDropTargetTest, ADropOfANodeOpensItInANewTabAndTheDefaultTakesNothing) {
    // The first case has all three switches on and is accepted; each other case turns off exactly
    // one of them and must leave "Home" alone.
    struct Case {
        const char* what;
        bool nodeTarget;
        bool withBrowser;
        bool dragNode;
        bool accepted;
        std::vector<std::string> tabs;
    } const cases[] = {
        {"a node", true, true, true, true, {"Home", "Alpha"}},
        {"nothing the target knows", true, true, false, false, {"Home"}},
        {"without a browser", true, false, true, false, {"Home"}},
        {"the default hooks", false, true, true, false, {"Home"}},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so a tab opened by one case cannot show up in the next.
        Tabs tabs;
        Browser* browser = tabs.browser.get();
        FolderNode* alpha = tabs.alpha;
        Browser* owner = c.withBrowser ? browser : nullptr;
        // The first arm is converted by hand because the two makeRef calls return different types
        // and the conditional needs a common one.
        ObjectRef<TabsDropTarget> target = c.nodeTarget
                                               ? ObjectRef<TabsDropTarget>(makeRef<NodeDropTarget>(owner))
                                               : makeRef<TabsDropTarget>(owner);
        auto session = makeRef<Session>();
        // Without a node the session still passes a valid but empty item list, so it is the count
        // in firstNode that refuses it, not a null pointer.
        if (c.dragNode) session->items.push_back(alpha->asUnknown());
        auto* face = static_cast<IDataTarget*>(target.get());
        EXPECT_EQ(face->canInsertData(session->getItems()), c.accepted) << c.what;
        // The names are compared after both calls. One added "Alpha" therefore also shows that
        // asking with canInsertData opened no tab by itself.
        EXPECT_EQ(face->insertData(session->getItems()), c.accepted) << c.what;
        EXPECT_EQ(tabNames(*browser), c.tabs) << c.what;
        if (c.accepted) {
            // The new tab comes after "Home", at index 1, and is the current one; its root is the
            // dragged node itself, compared by pointer, not a copy.
            EXPECT_EQ(browser->getTabs().getCurrent(), browser->getTabs().getStates().at(1)) << c.what;
            EXPECT_EQ(browser->getCurrentRoot(), alpha) << c.what;
        }
        // No handler for a tab view that is not there, nor for a drop the target refuses.
        EXPECT_FALSE(target->createDropHandler(session->getItems(), nullptr)) << c.what;
    }
}

// The tab view keeps the target it was handed: a drop after the browser has gone takes nothing.
TEST(TabsDropTargetTest, ATargetKeptAfterItsBrowserTakesNoDrop) {
    // Held here and put into no browser, because Session keeps bare pointers and the inner block
    // takes its browser down with it.
    auto beta = makeRef<FolderNode>(String("Beta"));
    auto session = makeRef<Session>();
    session->items.push_back(beta->asUnknown());
    ObjectRef<TabsDropTarget> target;
    {
        Tabs tabs;
        target = makeRef<NodeDropTarget>(tabs.browser.get());
        // Shows that this very session is accepted while the browser lives, so the refusals below
        // can only come from the browser being gone.
        ASSERT_TRUE(static_cast<IDataTarget*>(target.get())->canInsertData(session->getItems()));
    }
    auto* face = static_cast<IDataTarget*>(target.get());
    // The target must have let go of its browser; a pointer left over from the block would dangle
    // here.
    EXPECT_EQ(target->getBrowser(), nullptr);
    EXPECT_FALSE(face->canInsertData(session->getItems()));
    EXPECT_FALSE(face->insertData(session->getItems()));
}

TEST(TabsDropTargetTest, TheTabViewsHandlerDropsTheSessionsItemsOnItsTarget) {
    Tabs tabs;
    Browser* browser = tabs.browser.get();
    FolderNode* alpha = tabs.alpha;
    auto target = makeRef<NodeDropTarget>(browser);
    auto session = makeRef<Session>();
    session->items.push_back(alpha->asUnknown());
    DragEvent event;
    event.type = DragEvent::kDrop;
    event.session = session.get();

    // The view is null: dropping needs only the target and the event. This handler has collected
    // nothing, so it takes Alpha from the event's session.
    auto handler = makeRef<TabDropHandler>(nullptr, static_cast<IDataTarget*>(target.get()));
    EXPECT_TRUE(handler->drop(event));
    EXPECT_EQ(tabNames(*browser), (std::vector<std::string>{"Home", "Alpha"}));

    // Items the handler collected go instead of the session's: here none the target takes.
    auto collecting = makeRef<TabDropHandler>(nullptr, static_cast<IDataTarget*>(target.get()));
    auto other = makeRef<Session>();
    // A Component that is no BrowserNode: it can be collected as an item, but firstNode finds no
    // node in it.
    auto stranger = makeRef<Component>(String("Stranger"));
    other->items.push_back(stranger->asUnknown());
    collecting->collectItems(other->getItems(), nullptr);
    ASSERT_EQ(collecting->getItems().size(), 1u);
    // The event still carries the first session with Alpha in it. A handler that fell back to that
    // session would open a third tab, so the count must stay at 2.
    EXPECT_FALSE(collecting->drop(event));
    EXPECT_EQ(tabNames(*browser).size(), 2u);

    // With neither target nor collected items the drop has to answer false instead of reaching
    // through the null target.
    auto aimless = makeRef<TabDropHandler>(nullptr, nullptr);
    EXPECT_FALSE(aimless->drop(event));
}

TEST(TabsDropTargetTest, TheTabViewAsksForTheDataTargetOfBrowserStatesOnly) {
    // Only the first case has a child target, the right list name and a place for the answer; each
    // other case takes away one of the three.
    struct Case {
        const char* what;
        bool child;
        const char* parameter;
        bool withHolder;
        bool answered;
    } const cases[] = {
        {"the tab list", true, "browserStates", true, true},
        {"no drop target", false, "browserStates", true, false},
        {"another list", true, "other", true, false},
        {"no result", true, "browserStates", false, false},
    };
    for (const Case& c : cases) {
        Tabs tabs;
        Browser* browser = tabs.browser.get();
        TabsDropTarget* child = nullptr;
        if (c.child) {
            // The plain pointer is kept for the identity check below. It stays null in the case
            // without a drop target, which expects no answer and so never uses it.
            child = new TabsDropTarget(browser);
            browser->addChild(child);
        }
        // The reply comes back through this boxed variant: it travels as the message's second
        // argument, and the test reads the holder afterwards, not the message.
        auto holder = makeRef<Boxed::Variant>();
        Variant result;
        // Left out, the second argument stays an empty Variant and the holder, read all the same,
        // must still be empty.
        if (c.withHolder) result.setObject(holder.get());
        auto message = makeRef<Message>("GUI.TabView.GetDataTarget", Variant(String(c.parameter)), result);
        browser->notify(nullptr, *message);
        Variant answer;
        holder->getVariant(answer);
        auto target =
            adoptRef(answer.asUnknown() ? tz::queryInterface<IDataTarget>(answer.asUnknown()) : nullptr);
        EXPECT_EQ(target.get() != nullptr, c.answered) << c.what;
        if (c.answered) {
            // Identity is compared through isSameObject because two interface pointers to one
            // object may differ in address.
            EXPECT_TRUE(isSameObject(target.get(), child->asUnknown())) << c.what;
        }
    }
}

/** The tab row: its controller object is the data target the browser hands its tab view. */
class TabRowController final : public test::RecordingViewController {
public:
    using RecordingViewController::RecordingViewController;
    IUnknown* getControllerObject() override { return target.get(); }
    ObjectRef<IUnknown> target;
};

/** The source's handler: notes, at each move of the pointer, whether the session holds a target's handler. */
class Watcher final : public Counted<IDragHandler> {
public:
    bool dragEnter(DragEvent&) override { return true; }
    bool dragOver(DragEvent&) override { return true; }
    bool dragLeave(DragEvent&) override { return true; }
    bool drop(DragEvent&) override { return true; }
    void dragEnd() override {}
    bool hasSprite() const override { return false; }
    bool isNullHandler() const override { return false; }
    bool isActive() const override { return true; }
    void destroy() override {}
    void moveSprite(DragEvent& event) override {
        // A move without a session counts as "none" as well.
        seen.push_back(event.session && event.session->getTargetHandler() ? "handler" : "none");
    }
    std::vector<std::string> seen;
};

class TabRowDrag : public test::GUITest {};

// A node dragged over the tab row (a window 200 x 100, the row its top 30 points) meets the row's drop
// target, which installs its handler on the drag session; dropped there it opens a tab, let go elsewhere
// it opens none and the session lets the handler go as the drag leaves the row.
TEST_F(TabRowDrag, ANodeDroppedOnTheTabRowOpensItInANewTabThroughTheTargetsHandler) {
    struct Case {
        const char* what;
        Point release;
        std::int32_t result;
        std::vector<std::string> tabs;
        std::vector<std::string> seen;
    };
    // The first entry of seen belongs to the start at (50, 60) below the row, the second to the
    // move to (50, 10) on it. The last two belong to the release point: (60, 10) keeps the
    // handler, (50, 60) is off the row and has lost it.
    const Case cases[] = {
        {"dropped on the row",
         Point(60, 10),
         IDragSession::kDropCopy,
         {"Home", "Alpha"},
         {"none", "handler", "handler", "handler"}},
        {"let go below the row",
         Point(50, 60),
         IDragSession::kDropNone,
         {"Home"},
         {"none", "handler", "none", "none"}},
    };
    for (const Case& c : cases) {
        Tabs tabs;
        Browser* browser = tabs.browser.get();
        browser->addChild(new NodeDropTarget(browser));
        // The tab view asks the browser for the data target of its list.
        auto holder = makeRef<Boxed::Variant>();
        Variant result;
        result.setObject(holder.get());
        auto message =
            makeRef<Message>("GUI.TabView.GetDataTarget", Variant(String("browserStates")), result);
        browser->notify(nullptr, *message);
        Variant answer;
        holder->getVariant(answer);
        ASSERT_TRUE(answer.asUnknown()) << c.what;

        ObjectRef<IView> window = makeWindow(Rect(0, 0, 200, 100));
        // The row covers y from 0 to 30 and the view below it the rest, so y = 10 hits the row and
        // y = 60 misses it.
        ObjectRef<IView> row = makeView(kUserControlViewClass, Rect(0, 0, 200, 30));
        ObjectRef<IView> below = makeView(kUserControlViewClass, Rect(0, 30, 200, 100));
        window->addChild(row.get());
        window->addChild(below.get());
        auto rowControl = makeRef<TabRowController>("row", log);
        rowControl->attachTo(row.get());
        // Links the drag to the browser: the row's controller now returns the browser's answer as
        // its controller object.
        rowControl->target.assign(answer.asUnknown());
        control(below.get(), "below");
        const WindowId id = idOf(window.get());
        gui.runPass();

        // The instance comes back through a void pointer together with a reference, which adoptRef
        // takes over below.
        void* out = nullptr;
        ASSERT_EQ(ZorvGetPlugInManager().createInstance(kDragOperationClass, IDragOperation::iid, &out),
                  kResultOk);
        ObjectRef<IDragOperation> operation = adoptRef(static_cast<IDragOperation*>(out));
        auto watcher = makeRef<Watcher>();
        operation->setDragHandler(watcher.get());
        operation->addData(tabs.alpha->asUnknown(), 1);
        backend->inject(test::moveTo(id, Point(50, 60), 0));
        gui.runPass();
        // These events are queued before run() is called, without a pass in between, so that the
        // drag finds its moves and the release that ends it.
        backend->inject(test::moveTo(id, Point(50, 10)));
        backend->inject(test::moveTo(id, c.release));
        backend->inject(test::releaseAt(id, c.release));
        EXPECT_EQ(operation->run(), c.result) << c.what;
        EXPECT_EQ(tabNames(*browser), c.tabs) << c.what;
        EXPECT_EQ(watcher->seen, c.seen) << c.what;
        window->removeChild(row.get());
        window->removeChild(below.get());
    }
}

/** The "Browser" table with the tab row's one text in German. */
class GermanTabText final : public ITranslator {
public:
    // Answers for one text of one table and leaves everything else untranslated. A null table is
    // refused first, since a std::string cannot be built from null.
    std::int32_t translate(String& out, const char* table, const char* text) override {
        if (!table || std::string(table) != "Browser" || std::string(text) != "New Tab")
            return kNoTranslation;
        out = String("Neuer Tab");
        return kTranslated;
    }
};

// A translated text keeps its first answer for the process, so the check runs in a fresh one.
TEST_F(TabRowDrag, TheHandlersSpriteReadsNewTabFromTheBrowserTable) {
    // In this style the child process starts the test program afresh, so no text translated by an
    // earlier test is remembered in it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Runs in the child process. Each step that finds nothing gives an empty string, which fails
    // the comparison instead of crashing.
    auto spriteText = [this] {
        GermanTabText table;
        setTranslator(&table);
        Tabs tabs;
        auto target = makeRef<NodeDropTarget>(tabs.browser.get());
        auto session = makeRef<Session>();
        session->items.push_back(tabs.alpha->asUnknown());
        ObjectRef<IView> window = makeWindow(Rect(0, 0, 200, 100));
        ObjectRef<IView> row = makeView(kUserControlViewClass, Rect(0, 0, 200, 30));
        window->addChild(row.get());
        ObjectRef<DragHandler> handler = target->createDropHandler(session->getItems(), row.get());
        // The translator is a local, so the global pointer to it is cleared before any return. It
        // also means the text must have been looked up while createDropHandler ran, not when the
        // sprite is built below.
        setTranslator(nullptr);
        // The built sprite draws the handler's rows.
        Variant drawn;
        ISprite* sprite = handler ? handler->getSprite() : nullptr;
        if (!sprite || !sprite->getView() || !sprite->getView()->getProperty(drawn, kViewDrawable))
            return std::string();
        auto* picture = unknown_cast<StandardSpriteDrawable>(drawn.asUnknown());
        const std::string shown =
            picture && !picture->getRows().empty() ? text(picture->getRows()[0].text) : "";
        window->removeChild(row.get());
        return shown;
    };
    // _Exit ends the child at once, without static destructors or exit handlers, and the code is 0
    // only for the exact German text.
    EXPECT_EXIT(std::_Exit(spriteText() == "Neuer Tab" ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace tabsdroptargettest
} // namespace tz
