/*
 * Exercises a single search provider and the combined one that turns several providers into one
 * searcher. Scripted providers write to a shared log when they are asked for a searcher, and their
 * searchers write to it again when they run, so one list of strings shows which calls came and in
 * what order. Hits travel from a searcher into a recording sink, whose names are compared with
 * that log. The log is held by reference and is therefore declared ahead of the providers and
 * searchers that write to it.
 */
#include "library/browser/search/SearchProvider.h"

#include "foundation/objects/collections/Container.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/Url.h"
#include "platform/system/files/FileSystem.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz {
namespace {

std::string text(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** Collects what searchers deliver, as the names of the hit locations. */
class RecordingSink : public Implements<Object, ISearchResultSink> {
public:
    void addResult(IUnknown* result) override {
        // The sink takes over the reference that comes with the result; adopting it here releases
        // the object when the function ends, after its path has been copied out.
        ObjectRef<IUnknown> held = adoptRef(result);
        auto* url = unknown_cast<Url>(result);
        hits.push_back(url ? text(url->getPath()) : "?");
    }
    // Batches are ignored, so hits holds only what came through addResult.
    void addResults(const Container&) override {}
    void setPaginationNeeded(bool) override {}
    std::vector<std::string> hits;
};

/** Answers a cancel after a number of polls. */
class CountingProgress : public IFileProgress {
public:
    explicit CountingProgress(int cancelAfter) : cancelAfter(cancelAfter) {}
    virtual ~CountingProgress() = default;
    void setProgress(double) override {}
    // The count goes up after the comparison: with cancelAfter 1 the first poll compares 0 >= 1
    // and answers false, the second compares 1 >= 1 and answers true. With 0 the very first poll
    // cancels.
    bool isCancelled() override { return polls++ >= cancelAfter; }
    int cancelAfter;
    int polls = 0;
};

/** A searcher that delivers one hit named after it and answers a fixed code; it notes that it ran. */
class ScriptedSearcher : public Implements<Object, ISearcher> {
public:
    ScriptedSearcher(std::string name, tresult answer, std::vector<std::string>& log)
        : name(std::move(name)), answer(answer), log(log) {}
    tresult find(ISearchResultSink& sink, IFileProgress*) override {
        // The name is logged before the hit is delivered, and both happen whatever the answer is,
        // so a searcher that fails still leaves a log line and a hit.
        log.push_back(name);
        sink.addResult(
            static_cast<IUrl*>(new Url(String("file"), String(), String(name.c_str()), IUrl::kFile)));
        return answer;
    }
    std::string name;
    tresult answer;
    std::vector<std::string>& log;
};

/** A provider whose searcher is scripted; it notes the start point and text each description carries. */
class ScriptedProvider : public SearchProvider {
public:
    ScriptedProvider(const char* path, tresult answer, std::vector<std::string>& log,
                     bool makesSearcher = true)
        : SearchProvider(Url(String("file"), String(), String(path), IUrl::kFolder)), answer(answer),
          log(log), makesSearcher(makesSearcher) {}
    // The call is logged before makesSearcher is looked at, so a provider that makes no searcher
    // still shows that it was asked. The searcher is named after the provider's start path, which
    // ties its log lines and hits to this provider.
    ISearcher* createSearcher(ISearchDescription& description) override {
        log.push_back("create " + text(description.getStartPoint().getPath()) + " '" +
                      text(description.getSearchTerms()) + "' " + std::to_string(description.getOptions()));
        if (!makesSearcher) return nullptr;
        return new ScriptedSearcher(text(startPoint.getPath()), answer, log);
    }
    IUnknown* prepareResult(SearchResultEntry& entry, IUnknown*) override {
        entry.category = String(text(startPoint.getPath()).c_str());
        // The comma operator retains first and then yields the pointer, so the caller gets a
        // reference of its own and has to release it.
        return prepared ? prepared->retain(), static_cast<IUnknown*>(prepared) : nullptr;
    }
    tresult answer;
    std::vector<std::string>& log;
    bool makesSearcher;
    // Borrowed, not retained: the object set here has to outlive the provider's last
    // prepareResult.
    IUnknown* prepared = nullptr;
};

ObjectRef<SearchDescription> describe(const char* terms) {
    ObjectRef<SearchDescription> description;
    // create hands over a reference, so it is adopted instead of retained a second time. The start
    // Url is empty, which lets a test see that a start path in the log came from a provider; the 4
    // is the options value that reappears there.
    description.adopt(SearchDescription::create(Url(), String(terms), 4, String()));
    return description;
}

TEST(SearchProviderTest, TheBaseProviderAnswersItsFieldsAndMakesNoSearcher) {
    SearchProvider provider(Url(String("file"), String(), String("/music"), IUrl::kFolder));
    provider.title = String("Music");
    EXPECT_EQ(text(provider.getTitle()), "Music");
    EXPECT_EQ(text(provider.getStartPoint().getPath()), "/music");
    EXPECT_EQ(provider.getSearchIcon(), nullptr);
    auto description = describe("a");
    EXPECT_EQ(provider.createSearcher(*description), nullptr);
    EXPECT_EQ(provider.getResultFilter(Url()), nullptr);
    String category, sortKey;
    // The entry refers to the two local strings instead of copying them, so they must live as long
    // as the entry, and changes made through it can be read from them.
    SearchResultEntry entry{nullptr, category, sortKey};
    EXPECT_EQ(provider.prepareResult(entry, nullptr), nullptr);

    // The clone is checked through its fields: title was assigned after construction, so it has to
    // be copied along with the start point.
    ObjectRef<Object> copy = adoptRef(provider.clone());
    auto* cloned = unknown_cast<SearchProvider>(copy->asUnknown());
    ASSERT_NE(cloned, nullptr);
    EXPECT_EQ(text(cloned->getTitle()), "Music");
    EXPECT_EQ(text(cloned->getStartPoint().getPath()), "/music");
    EXPECT_EQ(ClassList::instance().findByName("SearchProvider"), nullptr)
        << "providers are not made by name";
}

// What the combined searcher answers and which searchers ran, for the cases that decide its result.
TEST(SearchProviderTest, MultiSearcherResultsAndOrder) {
    struct Case {
        const char* name;
        std::vector<tresult> answers; // one provider each
        int cancelAfterPolls;         // -1: no progress given
        tresult expected;
        std::vector<std::string> ran;
    };
    const tresult failed = static_cast<tresult>(0x80004005);
    // One success is enough for kResultOk, even after a failure; with none, the answer is
    // kNothingFound. Cancelling wins over an earlier success: in "cancel after the first" /p0 has
    // succeeded, the second poll cancels, and the answer is kCancelled.
    const Case cases[] = {
        {"no providers", {}, -1, ISearcher::kNothingFound, {}},
        {"one succeeds", {kResultOk}, -1, kResultOk, {"/p0"}},
        {"first fails, second succeeds", {failed, kResultOk}, -1, kResultOk, {"/p0", "/p1"}},
        {"all fail", {failed, 1}, -1, ISearcher::kNothingFound, {"/p0", "/p1"}},
        {"cancel after the first", {kResultOk, kResultOk}, 1, ISearcher::kCancelled, {"/p0"}},
        {"cancel before any", {kResultOk}, 0, ISearcher::kCancelled, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        auto multi = makeRef<MultiSearchProvider>();
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < c.answers.size(); ++i)
            paths.push_back("/p" + std::to_string(i));
        // Each provider's local reference ends with its loop pass, so from then on the combined
        // provider alone keeps it alive.
        for (std::size_t i = 0; i < c.answers.size(); ++i) {
            auto provider = makeRef<ScriptedProvider>(paths[i].c_str(), c.answers[i], log);
            multi->addProvider(provider->asUnknown());
        }
        auto description = describe("kick");
        ObjectRef<ISearcher> searcher = adoptRef(multi->createSearcher(*description));
        ASSERT_TRUE(searcher);
        // Making the searcher has already logged one "create" line per provider. Clearing them
        // leaves only the names of searchers that ran, which is what the table lists.
        log.clear();
        auto sink = makeRef<RecordingSink>();
        // With -1 the object is built but not passed on; if it were, its first poll would compare
        // 0 >= -1 and cancel at once.
        CountingProgress progress(c.cancelAfterPolls);
        EXPECT_EQ(searcher->find(*sink, c.cancelAfterPolls < 0 ? nullptr : &progress), c.expected);
        EXPECT_EQ(log, c.ran);
        // Hits are compared with the same list as the log, so hits of failed searchers must have
        // arrived too: "all fail" still expects /p0 and /p1.
        EXPECT_EQ(sink->hits, c.ran) << "each searcher's hits, in provider order";
    }
}

TEST(SearchProviderTest, EachProviderSearchesFromItsOwnStartWithTheSearchText) {
    std::vector<std::string> log;
    auto multi = makeRef<MultiSearchProvider>();
    auto first = makeRef<ScriptedProvider>("/a", kResultOk, log, false);
    auto second = makeRef<ScriptedProvider>("/b", kResultOk, log);
    // A Url is no search provider. Adding it must neither disturb the two real ones nor show up in
    // the log or the searcher count.
    auto notAProvider = makeRef<Url>();
    multi->addProvider(first->asUnknown());
    multi->addProvider(notAProvider->asUnknown());
    multi->addProvider(second->asUnknown());
    auto description = describe("drum");
    ObjectRef<ISearcher> searcher = adoptRef(multi->createSearcher(*description));
    // The description given in has an empty start, yet each provider sees its own path, while text
    // and options pass through unchanged. The calls come while the searcher is being made, before
    // any find.
    EXPECT_EQ(log, (std::vector<std::string>{"create /a 'drum' 4", "create /b 'drum' 4"}));
    ASSERT_NE(unknown_cast<MultiSearcher>(searcher.get()), nullptr);
    EXPECT_EQ(unknown_cast<MultiSearcher>(searcher.get())->countSearchers(), 1)
        << "a provider without a searcher adds none";
}

TEST(SearchProviderTest, PrepareResultAnswersTheLastProvidersAnswer) {
    std::vector<std::string> log;
    auto multi = makeRef<MultiSearchProvider>();
    auto first = makeRef<ScriptedProvider>("/first", kResultOk, log);
    auto second = makeRef<ScriptedProvider>("/second", kResultOk, log);
    auto object = makeRef<Url>();
    // Only the first provider has an object to answer, so a null result shows that the later
    // provider's null replaces it.
    first->prepared = object->asUnknown();
    multi->addProvider(first->asUnknown());
    multi->addProvider(second->asUnknown());
    String category, sortKey;
    SearchResultEntry entry{nullptr, category, sortKey};
    EXPECT_EQ(multi->prepareResult(entry, nullptr), nullptr) << "the last answered null";
    // Both providers write their path into the same category; "/second" remains because they are
    // asked in the order they were added.
    EXPECT_EQ(text(category), "/second") << "every provider may change the entry on the way";

    second->prepared = object->asUnknown();
    ObjectRef<IUnknown> answer = adoptRef(multi->prepareResult(entry, nullptr));
    EXPECT_TRUE(isSameObject(answer.get(), object->asUnknown()));
}

TEST(SearchProviderTest, TheEmptyMultiProviderSearchesNothing) {
    auto multi = makeRef<MultiSearchProvider>();
    auto description = describe("x");
    // Even without providers a searcher is made, so a caller can run find and learn from its
    // answer that there was nothing to search.
    ObjectRef<ISearcher> searcher = adoptRef(multi->createSearcher(*description));
    auto sink = makeRef<RecordingSink>();
    EXPECT_EQ(searcher->find(*sink, nullptr), ISearcher::kNothingFound);
    EXPECT_TRUE(sink->hits.empty());
    EXPECT_EQ(multi->getResultFilter(Url()), nullptr);
}

} // namespace
} // namespace tz
