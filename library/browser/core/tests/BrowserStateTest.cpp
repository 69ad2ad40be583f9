/*
 * Checks how a browser's tabs are named, stored, loaded, reordered and switched. A single tab is
 * saved to an attribute list and read back, the whole tab list goes through attribute sections and
 * a settings file, and damaged sections have to come out within limits. Switching has two steps:
 * selecting a tab records the one being left, and restoring a tab applies its root to the tree.
 * Most tests work without any view, and each browser is terminated by the test that made it.
 */
#include "library/browser/core/BrowserState.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/String.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tz {
namespace browserstatetest {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

// Lists the names in stored order. Neighbouring entries with the same name count once, so "states"
// shows up a single time however many tabs are queued under it.
std::vector<std::string> keys(const Attributes& list) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < list.countAttributes(); i++) {
        MutableCString name;
        list.getAttributeName(name, i);
        if (out.empty() || out.back() != name.str()) out.emplace_back(name.str());
    }
    return out;
}

std::vector<std::string> tabNames(Browser& browser) {
    std::vector<std::string> out;
    for (Object* state : browser.getTabs().getStates())
        out.push_back(text(static_cast<BrowserState*>(state)->name));
    return out;
}

/** A browser over root / Alpha / Sub and root / Beta. */
ObjectRef<Browser> makeBrowser(std::uint32_t flags) {
    // The flags are set before a test loads or saves tabs, as they decide which attributes take
    // part. The nodes are handed over to the tree, and the caller has to terminate the browser it
    // gets.
    auto browser = makeRef<Browser>(String("Tabs"), String("Library"));
    browser->browserFlags = flags;
    auto* alpha = new FolderNode(String("Alpha"));
    alpha->addNode(new FolderNode(String("Sub")));
    browser->addToRoot(alpha);
    browser->addToRoot(new FolderNode(String("Beta")));
    return browser;
}

TEST(BrowserStateTest, TheStatesAttributesInTheirOrder) {
    auto state = makeRef<BrowserState>();
    state->name = String("Drums");
    state->setRootPath("root/Alpha");
    state->focusPath = "root/Alpha/Sub";
    state->listView = true;
    auto saved = makeRef<Attributes>();
    ASSERT_TRUE(state->save(Storage(*saved)));
    EXPECT_EQ(keys(*saved), (std::vector<std::string>{"name", "root", "focus", "listView", "focusInList"}))
        << "no \"state\" without an expansion state";
    // An empty expansion list is enough to make "state" appear, and it is written after the other
    // keys.
    state->expansionAttributes = makeRef<Attributes>();
    auto withState = makeRef<Attributes>();
    state->save(Storage(*withState));
    EXPECT_EQ(keys(*withState).back(), "state");

    auto loaded = makeRef<BrowserState>();
    // Starts out true although the stored value is false, so the load has to overwrite the member
    // and not just leave it alone.
    loaded->focusInList = true;
    ASSERT_TRUE(loaded->load(Storage(*withState)));
    EXPECT_EQ(text(loaded->name), "Drums");
    EXPECT_STREQ(loaded->rootPath.str(), "root/Alpha");
    EXPECT_STREQ(loaded->focusPath.str(), "root/Alpha/Sub");
    EXPECT_TRUE(loaded->listView);
    EXPECT_FALSE(loaded->focusInList);
    EXPECT_TRUE(loaded->expansionAttributes);
    String shown;
    loaded->toString(shown);
    EXPECT_EQ(text(shown), "Drums");
}

// One row: the flags of both browsers, the names written when two tabs are saved, and the tabs a
// second browser shows after loading them.
struct FlagsCase {
    std::uint32_t flags;
    std::vector<std::string> keys;
    // Two names with kSaveStates. Without it no "states" are written, and the second browser
    // starts with its one default tab.
    std::vector<std::string> tabsAfterLoad;
};

class BrowserStatesSave : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(BrowserStatesSave, KeysInWriteOrderAndTabsBack) {
    const FlagsCase& c = GetParam();
    auto browser = makeBrowser(c.flags);
    auto empty = makeRef<Attributes>();
    browser->getTabs().loadStates(*empty);
    ASSERT_EQ(tabNames(*browser), std::vector<std::string>{"Library"}) << "one tab named after the root";
    // The new tab has no name of its own and is named by its position counted from 1, so the tab
    // at index 1 becomes "2".
    browser->getTabs().add(makeRef<BrowserState>().get());
    EXPECT_EQ(tabNames(*browser), (std::vector<std::string>{"Library", "2"})) << "unnamed tabs by number";
    browser->getTabs().select(static_cast<BrowserState*>(browser->getTabs().getStates().at(1)));

    auto saved = makeRef<Attributes>();
    ASSERT_TRUE(browser->getTabs().saveStates(*saved));
    EXPECT_EQ(keys(*saved), c.keys);

    // A second browser does the loading, so the tabs it shows can come only from the saved
    // attributes or from its own default.
    auto again = makeBrowser(c.flags);
    again->getTabs().loadStates(*saved);
    EXPECT_EQ(tabNames(*again), c.tabsAfterLoad);
    browser->terminate();
    again->terminate();
}

// kSaveStates puts "states" and "stateIndex" in front and kHasListMode adds "listMode" at the end,
// whether alone or together. The two keys in the middle are written in each row.
INSTANTIATE_TEST_SUITE_P(
    Flags, BrowserStatesSave,
    ::testing::Values(FlagsCase{0, {"showThumbnails", "listViewType"}, {"Library"}},
                      FlagsCase{Browser::kSaveStates,
                                {"states", "stateIndex", "showThumbnails", "listViewType"},
                                {"Library", "2"}},
                      FlagsCase{
                          Browser::kHasListMode, {"showThumbnails", "listViewType", "listMode"}, {"Library"}},
                      FlagsCase{Browser::kSaveStates | Browser::kHasListMode,
                                {"states", "stateIndex", "showThumbnails", "listViewType", "listMode"},
                                {"Library", "2"}}));

// Each section is built by hand and must still load. An index of 5 with two tabs becomes 1, an
// index of -3 becomes 0, and of 1000 tabs the first kMaxStates remain, with the index 999 moved to
// the last of them.
TEST(BrowserStateTest, ACorruptSectionLoadsWithLimits) {
    struct Case {
        const char* what;
        std::int32_t tabs;
        bool strangerFirst;
        std::int64_t index;
        std::int32_t expectedTabs;
        std::int32_t expectedIndex;
    } const cases[] = {
        {"an index past the last tab selects the last", 2, false, 5, 2, 1},
        {"a negative index selects the first", 2, false, -3, 2, 0},
        {"objects of another class are dropped", 2, true, 0, 2, 0},
        {"a thousand tabs keep the first 256", 1000, false, 999, BrowserTabs::kMaxStates,
         BrowserTabs::kMaxStates - 1},
    };
    for (const Case& c : cases) {
        auto section = makeRef<Attributes>();
        // Queues an attribute list where a tab belongs, ahead of the real ones. Index 0 must then
        // mean the first real tab, not the place of the dropped object.
        if (c.strangerFirst) {
            Variant stranger;
            // The variant has to hold its own reference, as the one made here ends with the
            // statement.
            stranger.setObjectShared(static_cast<IScriptable*>(makeRef<Attributes>().get()));
            section->queueAttribute("states", stranger);
        }
        for (std::int32_t i = 0; i < c.tabs; i++) {
            auto state = makeRef<BrowserState>();
            state->name = String("t");
            Variant value;
            value.setObjectShared(static_cast<IScriptable*>(state.get()));
            section->queueAttribute("states", value);
        }
        Attributes::setInt64Value(*section, "stateIndex", c.index);
        // Puts text where a number is expected; the load has to get past it and still report
        // success.
        section->setAttribute("listViewType", Variant(String("not a number")));
        auto browser = makeBrowser(Browser::kSaveStates);
        ASSERT_TRUE(browser->getTabs().loadStates(*section)) << c.what;
        EXPECT_EQ(browser->getTabs().getStates().count(), c.expectedTabs) << c.what;
        EXPECT_EQ(browser->getTabs().getStates().index(browser->getTabs().getCurrent()), c.expectedIndex)
            << c.what;
        browser->terminate();
    }
}

TEST(BrowserStateTest, TabsRoundTripThroughASettingsFileInWriteOrder) {
    const String name("BrowserStateRoundTrip");
    auto browser = makeBrowser(Browser::kSaveStates | Browser::kHasListMode);
    auto empty = makeRef<Attributes>();
    browser->getTabs().loadStates(*empty);
    auto second = makeRef<BrowserState>();
    second->name = String("Drums");
    second->setRootPath("root/Alpha");
    browser->getTabs().add(second.get());
    std::string file;
    {
        // This settings object ends with the block, before a second one of the same name restores
        // the file, so the tabs found later have been through the file.
        XmlSettings settings(name);
        browser->getTabs().saveStates(settings.getAttributes(String("Browser.Tabs")));
        ASSERT_TRUE(settings.flush());
        file = settings.getFileUrl().getPath().toUTF8();
    }
    // The slash in front makes the path absolute for the stream.
    std::ifstream in("/" + file);
    const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(xml.empty()) << file;
    // The document's form of the section: scalars as attributes in write order, the queued tabs as a list.
    for (const char* expected :
         {"<Section path=\"Browser.Tabs\">",
          "<Attributes stateIndex=\"0\" showThumbnails=\"0\" listViewType=\"2\" listMode=\"0\">",
          "<List x:id=\"states\">",
          "<BrowserState name=\"Library\" root=\"\" focus=\"\" listView=\"0\" focusInList=\"0\"/>",
          "<BrowserState name=\"Drums\" root=\"root/Alpha\" focus=\"\" listView=\"0\" focusInList=\"0\"/>"})
        EXPECT_NE(xml.find(expected), std::string::npos) << expected << "\n" << xml;
    XmlSettings again(name);
    ASSERT_TRUE(again.restore());
    // Loaded with fewer flags than the file was written with; the "listMode" entry in the section
    // must not get in the way of the tabs.
    auto loaded = makeBrowser(Browser::kSaveStates);
    loaded->getTabs().loadStates(again.getAttributes(String("Browser.Tabs")));
    EXPECT_EQ(tabNames(*loaded), (std::vector<std::string>{"Library", "Drums"})) << "the tabs come back";
    browser->terminate();
    loaded->terminate();
}

// Moving 0 to 2 takes "1" out, leaving "2", "3", and puts it back at index 2; the current tab "1"
// is then at 2. Moving 2 to 0 pushes "1" to index 1. With three tabs, an index of -1 or 3 on
// either side changes nothing.
TEST(BrowserStateTest, ReorderingMovesTabsAndRefusesBadIndices) {
    struct Case {
        std::int64_t from;
        std::int64_t to;
        std::vector<std::string> order;
        std::int32_t currentIndex;
    } const cases[] = {
        {0, 2, {"2", "3", "1"}, 2}, // the current tab moved along
        {2, 0, {"3", "1", "2"}, 1}, {-1, 0, {"1", "2", "3"}, 0}, {3, 0, {"1", "2", "3"}, 0},
        {0, 3, {"1", "2", "3"}, 0}, {0, -1, {"1", "2", "3"}, 0},
    };
    for (const Case& c : cases) {
        auto browser = makeBrowser(Browser::kSaveStates);
        // No states are loaded first, so these three are the only tabs. Each keeps the number it
        // got on joining, which lets the names show the new order.
        for (int i = 0; i < 3; i++)
            browser->getTabs().add(makeRef<BrowserState>().get());
        browser->getTabs().select(static_cast<BrowserState*>(browser->getTabs().getStates().at(0)));
        // The first argument names the list that is reordered, followed by the old and the new
        // index.
        auto message = makeRef<Message>("GUI.TabView.Reorder", Variant(String("browserStates")),
                                        Variant(c.from), Variant(c.to));
        browser->notify(nullptr, *message);
        EXPECT_EQ(tabNames(*browser), c.order) << c.from << " -> " << c.to;
        EXPECT_EQ(browser->getTabs().getStates().index(browser->getTabs().getCurrent()), c.currentIndex);
        // The parameter holds the index of the current tab and has to follow a move, or it would
        // point at the tab that took the old place.
        EXPECT_EQ(browser->getParams().findParameterByTag(Browser::kBrowserStates)->getValue().asInt(),
                  c.currentIndex);
        browser->terminate();
    }
}

TEST(BrowserStateTest, SwitchingTabsRecordsAndAppliesRootAndFocus) {
    registerItemViews(); // the tree object resolves paths below the root chain
    auto browser = makeBrowser(Browser::kSaveStates | Browser::kRootChanges);
    auto empty = makeRef<Attributes>();
    browser->getTabs().loadStates(*empty);
    auto second = makeRef<BrowserState>();
    second->setRootPath("root/Alpha");
    second->focusPath = "root/Alpha/Sub";
    browser->getTabs().add(second.get());
    // Through the parameter, as the tab view switches.
    browser->getParams().findParameterByTag(Browser::kBrowserStates)->setValue(Variant(1), true);
    EXPECT_EQ(browser->getTabs().getCurrent(), second.get());
    EXPECT_EQ(browser->getCurrentRoot(), browser->getTreeRoot()) << "without a view nothing is applied yet";
    browser->getTabs().restore(second.get()); // as a view's "restoreState" does
    EXPECT_EQ(text(browser->getCurrentRoot()->getTitle()), "Alpha");
    // A root that no longer resolves falls back to the tree root.
    auto gone = makeRef<BrowserState>();
    gone->setRootPath("root/Gone");
    browser->getTabs().add(gone.get());
    browser->getTabs().select(gone.get());
    EXPECT_STREQ(second->rootPath.str(), "root/Alpha") << "the tab left was recorded";
    browser->getTabs().restore(gone.get());
    EXPECT_EQ(browser->getCurrentRoot(), browser->getTreeRoot());
    // A tab recorded at the tree root has an empty root path.
    browser->getTabs().select(second.get());
    // Selecting the other tab recorded the present root into this one, which replaced the path
    // that did not resolve.
    EXPECT_TRUE(gone->rootPath.isEmpty());
    browser->terminate();
    unregisterItemViews();
}

TEST(BrowserStateTest, APostedRestoreStateLoadsOnceThenApplies) {
    // Starts with an empty queue, so the pump below delivers nothing left over from an earlier
    // test. The reset at the end does the same for the next one.
    ZorvResetSignalHandler();
    ZorvSetMessageFactory([](const char* id) -> IMessage* { return new Message(MutableCString(id)); });
    auto browser = makeBrowser(Browser::kSaveStates);
    auto message = makeRef<Message>("restoreState");
    // The extra reference is meant for the queue, besides the one the local variable keeps.
    message->retain();
    ZorvGetSignalHandler().postMessage(browser.get(), message.get(), 0);
    EXPECT_TRUE(browser->getTabs().getStates().isEmpty()) << "posted, not yet delivered";
    ZorvGetSignalHandler().pump();
    EXPECT_EQ(browser->getTabs().getStates().count(), 1) << "loaded from the settings section";
    browser->terminate();
    ZorvResetSignalHandler();
}

} // namespace browserstatetest
} // namespace tz
