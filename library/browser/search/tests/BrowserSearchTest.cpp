/*
 * Exercises search as the browser wires it up: making the search child, giving it a provider,
 * routing the command and filling the result list. The fixture builds a real browser over a
 * temporary folder tree. The file system's searcher runs over that tree in two ways: directly on
 * the test's thread with a counting sink, or through the search component, whose worker thread
 * posts back to the main thread. The expected hit counts rest on the files SetUp writes, so a
 * change there shifts the numbers in the paging and search text tests.
 */
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/parameters/IParameter.h"
#include "framework/controls/itemviews/ItemViews.h"
#include "library/browser/core/Browser.h"
#include "library/browser/core/BrowserState.h"
#include "library/browser/files/FileSystemSearcher.h"
#include "library/browser/files/nodes/FileNode.h"
#include "library/browser/search/SearchComponent.h"
#include "library/browser/search/SearchProvider.h"
#include "library/browser/search/SearchResultList.h"
#include "platform/gui/views/testing/GUITestFixture.h"
#include "platform/system/core/testing/TemporaryFolder.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/testing/PostWatch.h"
#include "platform/text/TextEncoding.h"
#include "platform/uibase/CommandRouter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string textOf(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

Url folderUrl(const std::string& path) {
    Url url;
    url.fromPosixPath(path.c_str(), IUrl::kFolder);
    return url;
}

/** A folder's provider over the file system's searcher (what a folder node answers). */
class FolderProvider : public SearchProvider {
public:
    // The page size can be lowered so that a few files already fill several pages.
    explicit FolderProvider(const Url& folder, std::int32_t pageSize = FileSystemSearcher::kPageSize)
        : SearchProvider(folder), pageSize(pageSize) {}
    ISearcher* createSearcher(ISearchDescription& description) override {
        return new FileSystemSearcher(description, pageSize);
    }
    std::int32_t pageSize;
};

// Counts hits and releases them at once. It hears single hits only; a batch would leave the count
// unchanged.
class CollectingSink : public Implements<Object, ISearchResultSink> {
public:
    void addResult(IUnknown* result) override {
        // Takes over the reference that came with the hit, so it is released when this scope ends.
        // Without it each counted hit would leak.
        ObjectRef<IUnknown> held = adoptRef(result);
        ++hits;
    }
    void addResults(const Container&) override {}
    // Sticky: once a search has asked for paging, a later false does not take it back.
    void setPaginationNeeded(bool state) override { paged = paged || state; }
    int hits = 0;
    bool paged = false;
};

// Reports cancelled from the first query on, so a searcher that asks before delivering ends with
// no hits.
class StopNow : public IFileProgress {
public:
    virtual ~StopNow() = default;
    void setProgress(double) override {}
    bool isCancelled() override { return true; }
};

class BrowserSearchTest : public test::GUITest {
protected:
    void SetUp() override {
        GUITest::SetUp();
        // The hook captures this fixture, so TearDown has to clear it before the fixture goes.
        ZorvSetSignalWakeHook([this] { posts.wake(); });
        registerItemViews();
        browser = makeRef<Browser>(String("Files"), String());
        // Writes kick_0.wav to kick_24.wav. With snare.wav and the folder "kicks" itself the tree
        // has 27 entries; 25 of them hold "kick_", as the folder's name lacks the underscore.
        for (int i = 0; i < 25; ++i)
            folder.write("kicks/kick_" + std::to_string(i) + ".wav", "x");
        folder.write("snare.wav", "x");
    }
    // Undoes SetUp in reverse: the browser is terminated and released while the wake hook and the
    // item views it was built with are still registered.
    void TearDown() override {
        browser->terminate();
        browser = nullptr;
        ZorvSetSignalWakeHook({});
        unregisterItemViews();
        GUITest::TearDown();
    }
    // Null until the browser has made its search. The cast relies on the browser's search
    // component being a SearchComponent.
    SearchComponent* searchOf(Browser& owner) {
        IBrowserSearch* search = owner.getSearchLink().getSearch();
        return search ? static_cast<SearchComponent*>(&search->getSearchComponent()) : nullptr;
    }
    // Runs the searcher without a component or a worker, so the result is complete on return. The
    // page index travels as the description's user value.
    tresult find(const char* terms, std::int32_t page, CollectingSink& sink, std::int32_t pageSize = 10,
                 IFileProgress* progress = nullptr) {
        ObjectRef<SearchDescription> description;
        description.adopt(SearchDescription::create(folderUrl(folder.path), String(terms), 4, String()));
        description->setUserValue(page);
        auto searcher = makeRef<FileSystemSearcher>(*description, pageSize);
        return searcher->find(sink, progress);
    }

    test::PostWatch posts;
    test::TemporaryFolder folder;
    ObjectRef<Browser> browser;
};

// Creating the search twice must add one child, not two: the count goes from children to children
// + 1. The clone is taken after that and must still have the original count.
TEST_F(BrowserSearchTest, TheBrowserMakesOneSearchChildWithItsResultList) {
    Variant has;
    ASSERT_TRUE(browser->getProperty(has, "hasSearch"));
    EXPECT_EQ(has.asInt(), 0);
    const std::int32_t children = browser->countChildren();
    browser->createSearch();
    browser->createSearch();
    EXPECT_EQ(browser->countChildren(), children + 1);
    ASSERT_TRUE(browser->getProperty(has, "hasSearch"));
    EXPECT_EQ(has.asInt(), 1);
    SearchComponent* search = searchOf(*browser);
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(textOf(search->getName()), "Search");
    EXPECT_NE(unknown_cast<SearchResultList>(search->getResultViewer()), nullptr);
    EXPECT_FALSE(browser->getSearchLink().isSearchResultShown()) << "no result view yet";

    ObjectRef<Object> copy = adoptRef(browser->clone());
    auto* clone = unknown_cast<Browser>(copy->asUnknown());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getSearchLink().getSearch(), nullptr);
    EXPECT_EQ(clone->countChildren(), children) << "a clone keeps no search";
    clone->terminate();
}

TEST_F(BrowserSearchTest, AFixedProviderAndTabChangesReachTheSearch) {
    auto provider = makeRef<FolderProvider>(folderUrl(folder.path));
    provider->title = String("Samples");
    // The provider is fixed before the search exists, so createSearch has to pass it on; its title
    // then appears as the search location.
    browser->searchProvider = ObjectRef<ISearchProvider>(provider.get());
    browser->getTabs().add(makeRef<BrowserState>().get());
    browser->getTabs().add(makeRef<BrowserState>().get());
    browser->createSearch();
    SearchComponent* search = searchOf(*browser);
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(isSameObject(search->getSearchProvider(), provider->asUnknown()));
    EXPECT_EQ(textOf(search->findParameterByTag(SearchComponent::kSearchLocation)->getValue().asString()),
              "Samples");

    // Fills the text and the result flag first, so that the reset by the tab change has something
    // to clear.
    search->findParameterByTag(SearchComponent::kSearchTerms)->setValue(Variant(String("kick")), false);
    search->findParameterByTag(SearchComponent::kShowResult)->setValue(Variant(1), false);
    ASSERT_TRUE(browser->getTabs().select(static_cast<BrowserState*>(browser->getTabs().getStates().at(1))));
    EXPECT_EQ(textOf(search->findParameterByTag(SearchComponent::kSearchTerms)->getValue().asString()), "");
    EXPECT_EQ(search->findParameterByTag(SearchComponent::kShowResult)->getValue().asInt(), 0);
    EXPECT_TRUE(isSameObject(search->getSearchProvider(), provider->asUnknown()))
        << "given again after the reset";
}

/** Notes the commands routed to the command table, with their workspace and state arguments. */
class RecordingRouter : public ICommandRouter {
public:
    virtual ~RecordingRouter() = default;
    bool routeCommand(const char* category, const char* name, IUnknown* invoker, bool checkOnly) override {
        std::string entry = std::string(category) + "/" + name + (checkOnly ? " check" : "");
        // The query's reference is adopted and released after use. A command without an invoker,
        // or one that offers no attributes, is noted by its category and name alone.
        if (auto arguments = adoptRef(invoker ? tz::queryInterface<IAttributes>(invoker) : nullptr)) {
            Variant state;
            arguments->getAttribute(state, "State");
            MutableCString workspace;
            Attributes::getCString(*arguments, workspace, "workspaceID");
            entry += " " + std::string(workspace.str()) + " " + std::to_string(state.asInt());
        }
        routed.push_back(entry);
        // Accepts each command, checks included, so the browser sees its request as handled.
        return true;
    }
    std::vector<std::string> routed;
};

// Edit/Search on a browser with a search becomes a View/Browser command carrying the workspace and
// state 1. The check is forwarded as a check, so the log holds one entry of each kind, in that
// order.
TEST_F(BrowserSearchTest, EditSearchAsksTheWorkspaceForItsBrowser) {
    RecordingRouter router;
    // The router lives on this test's stack, so the previous one is kept and put back at the end;
    // otherwise later tests would route into a dead object.
    ICommandRouter* before = ZorvSetCommandRouter(&router);
    // The id set here comes back as the workspaceID argument, the "tz.test" in the routed entries.
    RootComponent::instance().setApplicationId("tz.test");
    CommandRequest check{"Edit", "Search", true, nullptr};
    browser->interpretCommand(check);
    EXPECT_TRUE(router.routed.empty()) << "without a search the command is not the browser's";
    browser->createSearch();
    EXPECT_TRUE(browser->interpretCommand(check));
    CommandRequest perform{"Edit", "Search", false, nullptr};
    browser->interpretCommand(perform);
    EXPECT_EQ(router.routed,
              (std::vector<std::string>{"View/Browser check tz.test 1", "View/Browser tz.test 1"}));
    EXPECT_EQ(searchOf(*browser)->findParameterByTag(SearchComponent::kVisible)->getValue().asInt(), 1)
        << "then the search child shows its field";
    RootComponent::instance().setApplicationId("");
    ZorvSetCommandRouter(before);
}

// Either list mode or the flag is enough to hide the categories. List mode is switched off again
// before the flag is tried, so each is tested alone.
TEST_F(BrowserSearchTest, CategoriesFollowListModeAndTheFlag) {
    browser->createSearch();
    auto* list = unknown_cast<SearchResultList>(searchOf(*browser)->getResultViewer());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isShowingCategories());
    browser->findParameterByTag(Browser::kListMode)->setValue(Variant(1), true);
    EXPECT_FALSE(list->isShowingCategories()) << "list mode with list type 2";
    browser->findParameterByTag(Browser::kListMode)->setValue(Variant(0), true);
    EXPECT_TRUE(list->isShowingCategories());
    browser->browserFlags |= Browser::kNoResultCategories;
    // The flag is a plain field and tells nobody when it changes, so the view is updated by hand.
    // The list mode parameter needs no such call.
    browser->getSearchLink().updateSearchResultView();
    EXPECT_FALSE(list->isShowingCategories());
}

TEST_F(BrowserSearchTest, TheFileSystemSearcherPagesItsHits) {
    struct Case {
        std::int32_t page;
        int hits;
        bool paged;
    };
    // 25 hits at 10 a page: pages 0 and 1 are full and more follow, page 2 holds the last 5, and
    // page 3 lies past the end. An empty page is still a success, not a failure.
    for (const Case& c : {Case{0, 10, true}, Case{1, 10, true}, Case{2, 5, false}, Case{3, 0, false}}) {
        SCOPED_TRACE(c.page);
        auto sink = makeRef<CollectingSink>();
        EXPECT_EQ(find("kick_", c.page, *sink), kResultOk);
        EXPECT_EQ(sink->hits, c.hits);
        EXPECT_EQ(sink->paged, c.paged);
    }
    auto sink = makeRef<CollectingSink>();
    // Cancelling has a result of its own, so a stopped search can be told from one that found
    // nothing.
    StopNow stop;
    EXPECT_EQ(find("kick_", 0, *sink, 10, &stop), ISearcher::kCancelled);
    EXPECT_EQ(sink->hits, 0);
}

// Search texts of any length and characters are taken as text: they find what holds them and never stop the
// search from ending.
TEST_F(BrowserSearchTest, AnySearchTextEndsTheSearch) {
    const std::string longText(100000, 'k');
    const std::string invalidUtf8 = "\xff\xfe\xc3";
    // "*" finds all 27 entries. "kick_1*" finds kick_1 and kick_10 to kick_19, which makes 11. The
    // question mark, brackets, bar and backslash stand for themselves, and no name holds them.
    struct Case {
        std::string terms;
        int hits;
    };
    // Undecodable bytes read as the empty text, which every name holds (the component never searches for
    // the empty text).
    const Case cases[] = {{"*", 27}, {"kick_1*", 11}, {"[", 0},      {"(a|b)", 0},      {"\\", 0},
                          {".*", 0}, {"k?ck", 0},     {longText, 0}, {invalidUtf8, 27}, {"snare", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.terms.substr(0, 20));
        auto sink = makeRef<CollectingSink>();
        // A page size of 1000 is far above 27, so paging cannot cut a count.
        EXPECT_EQ(find(c.terms.c_str(), 0, *sink, 1000), kResultOk);
        EXPECT_EQ(sink->hits, c.hits);
    }
    auto sink = makeRef<CollectingSink>();
    ObjectRef<SearchDescription> description;
    description.adopt(SearchDescription::create(folderUrl(folder.at("none")), String("kick"), 4, String()));
    EXPECT_EQ(makeRef<FileSystemSearcher>(*description)->find(*sink, nullptr), kResultFailed)
        << "a start point that is no folder";
}

// With no provider fixed, the folder node at the root is the search's location: its searcher finds the
// files anywhere below it.
TEST_F(BrowserSearchTest, ASearchThroughAFolderNodeFindsTheFilesBelowIt) {
    // A second match in a subfolder, next to snare.wav at the top, shows whether the search
    // descends.
    folder.write("drums/snare_room.wav", "x");
    const Url start = folderUrl(folder.path);
    auto* root = new DirectoryNode(&start);
    browser->addToRoot(root);
    ASSERT_TRUE(browser->getNodeTree().setRoot(root));
    browser->createSearch();
    SearchComponent* search = searchOf(*browser);
    ASSERT_NE(search, nullptr);
    ASSERT_TRUE(isSameObject(search->getSearchProvider(), root->asUnknown()));
    EXPECT_EQ(search->findParameterByTag(SearchComponent::kHasLocation)->getValue().asInt(), 1);

    // The search must have left kIdle when this returns: the wait below ends on kIdle and would
    // otherwise stop before anything was found.
    search->startSearch(String("snare"));
    // The worker runs on its own thread: this sleeps until it posts, and fails if it never ends.
    posts.pumpUntil([&] { return search->getState() == SearchComponent::kIdle; }, std::chrono::seconds(30));
    ASSERT_EQ(search->getState(), SearchComponent::kIdle);
    auto* list = unknown_cast<SearchResultList>(search->getResultViewer());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> titles;
    // The list mixes category rows with the hits, so the rows are skipped.
    for (std::int32_t i = 0; i < list->countItems(); ++i)
        if (!unknown_cast<ResultCategoryNode>(list->itemAt(i)->asUnknown()))
            titles.push_back(textOf(list->itemAt(i)->getTitle()));
    // Sorting makes the check independent of the order in which files are found. The dot sorts
    // before the underscore, so snare.wav comes first.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"snare.wav", "snare_room.wav"}));
}

} // namespace
} // namespace tz
