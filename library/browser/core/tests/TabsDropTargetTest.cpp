#include "library/browser/core/TabsDropTarget.h"

#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserState.h"
#include "platform/base/Counted.h"
#include "platform/gui/views/Events.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace tabsdroptargettest {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

std::vector<std::string> tabNames(const Browser& browser) {
    std::vector<std::string> out;
    for (Object* state : browser.getStates())
        out.push_back(text(static_cast<BrowserState*>(state)->name));
    return out;
}

/** Dragged items and the session they come in. */
class Session final : public Counted<IDragSession, IDragItems> {
public:
    std::int32_t getDeviceKind() const override { return kMouseDevice; }
    IUnknown* getItems() const override { return static_cast<IDragItems*>(const_cast<Session*>(this)); }
    std::int32_t getResult() const override { return kDropNone; }
    void setResult(std::int32_t) override {}
    IUnknown* getSource() const override { return nullptr; }
    IDragHandler* getDragHandler() const override { return nullptr; }
    std::int32_t countItems() const override { return static_cast<std::int32_t>(items.size()); }
    IUnknown* getItem(std::int32_t index) const override {
        return index >= 0 && index < countItems() ? items[static_cast<std::size_t>(index)] : nullptr;
    }
    std::vector<IUnknown*> items; // not retained: the test's nodes outlive it
};

/** Takes a drag of browser nodes and opens the first one as the new tab's root. */
class NodeDropTarget final : public TabsDropTarget {
public:
    using TabsDropTarget::TabsDropTarget;
    bool acceptsDrop(Browser*, IUnknown* data) override { return firstNode(data) != nullptr; }
    BrowserNode* nodeForDrop(Browser*, IUnknown* data) override { return firstNode(data); }

    static BrowserNode* firstNode(IUnknown* data) {
        auto items = adoptRef(data ? tz::queryInterface<IDragItems>(data) : nullptr);
        return items && items->countItems() > 0 ? unknown_cast<BrowserNode>(items->getItem(0)) : nullptr;
    }
};

/** A browser over root / Alpha with one tab "Home". */
struct Tabs {
    Tabs() {
        browser->browserFlags = Browser::kSaveStates | Browser::kRootChanges;
        alpha = new FolderNode(String("Alpha"));
        browser->addToRoot(alpha);
        browser->addState(makeRef<BrowserState>().get());
        browser->selectState(static_cast<BrowserState*>(browser->getStates().at(0)));
        browser->updateStateName(String("Home"));
    }
    ~Tabs() { browser->terminate(); }
    Tabs(const Tabs&) = delete;
    Tabs& operator=(const Tabs&) = delete;

    ObjectRef<Browser> browser = makeRef<Browser>(String("Tabs"), String("Library"));
    FolderNode* alpha = nullptr;
};

TEST(TabsDropTargetTest, ADropOfANodeOpensItInANewTabAndTheDefaultTakesNothing) {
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
        Tabs tabs;
        Browser* browser = tabs.browser.get();
        FolderNode* alpha = tabs.alpha;
        Browser* owner = c.withBrowser ? browser : nullptr;
        ObjectRef<TabsDropTarget> target = c.nodeTarget
                                               ? ObjectRef<TabsDropTarget>(makeRef<NodeDropTarget>(owner))
                                               : makeRef<TabsDropTarget>(owner);
        auto session = makeRef<Session>();
        if (c.dragNode) session->items.push_back(alpha->asUnknown());
        auto* face = static_cast<IDataTarget*>(target.get());
        EXPECT_EQ(face->canInsertData(session->getItems()), c.accepted) << c.what;
        EXPECT_EQ(face->insertData(session->getItems()), c.accepted) << c.what;
        EXPECT_EQ(tabNames(*browser), c.tabs) << c.what;
        if (c.accepted) {
            EXPECT_EQ(browser->getCurrentState(), browser->getStates().at(1)) << c.what;
            EXPECT_EQ(browser->getCurrentRoot(), alpha) << c.what;
        }
        // No handler for a tab view that is not there, nor for a drop the target refuses.
        EXPECT_FALSE(target->createDropHandler(session->getItems(), nullptr)) << c.what;
    }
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

    auto handler = makeRef<TabDropHandler>(nullptr, static_cast<IDataTarget*>(target.get()));
    EXPECT_TRUE(handler->drop(event));
    EXPECT_EQ(tabNames(*browser), (std::vector<std::string>{"Home", "Alpha"}));

    // Items the handler collected go instead of the session's: here none the target takes.
    auto collecting = makeRef<TabDropHandler>(nullptr, static_cast<IDataTarget*>(target.get()));
    auto other = makeRef<Session>();
    auto stranger = makeRef<Component>(String("Stranger"));
    other->items.push_back(stranger->asUnknown());
    collecting->collectItems(other->getItems(), nullptr);
    ASSERT_EQ(collecting->getItems().size(), 1u);
    EXPECT_FALSE(collecting->drop(event));
    EXPECT_EQ(tabNames(*browser).size(), 2u);

    auto aimless = makeRef<TabDropHandler>(nullptr, nullptr);
    EXPECT_FALSE(aimless->drop(event));
}

TEST(TabsDropTargetTest, TheTabViewAsksForTheDataTargetOfBrowserStatesOnly) {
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
            child = new TabsDropTarget(browser);
            browser->addChild(child);
        }
        auto holder = makeRef<Boxed::Variant>();
        Variant result;
        if (c.withHolder) result.setObject(holder.get());
        auto message = makeRef<Message>("GUI.TabView.GetDataTarget", Variant(String(c.parameter)), result);
        browser->notify(nullptr, *message);
        Variant answer;
        holder->getVariant(answer);
        auto target =
            adoptRef(answer.asUnknown() ? tz::queryInterface<IDataTarget>(answer.asUnknown()) : nullptr);
        EXPECT_EQ(target.get() != nullptr, c.answered) << c.what;
        if (c.answered) {
            EXPECT_TRUE(isSameObject(target.get(), child->asUnknown())) << c.what;
        }
    }
}

} // namespace tabsdroptargettest
} // namespace tz
