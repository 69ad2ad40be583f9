/*
 * Drives the search component against a scripted searcher and a recording viewer, with a fake
 * clock for its delays. Text typed into a parameter starts a search after a wait; the searcher
 * runs on a real worker thread, and its hits reach the component through the signal handler, so
 * nothing arrives until a test pumps. The Script is shared by both threads: its gates hold the
 * worker at a known point while the test looks at or changes the component. Tests set the script
 * up before the search starts, or while the worker is held.
 */
#include "library/browser/search/SearchComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Container.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/threads/WorkerThread.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/parameters/IParameter.h"
#include "library/browser/search/SearchProvider.h"
#include "platform/system/core/testing/FakeClock.h"
#include "platform/system/core/testing/Gate.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/testing/PostWatch.h"
#include "platform/text/TextEncoding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tz {
namespace {

std::string utf8(const String& s) { return MutableCString(s, kEncodingUTF8).str(); }

/** Records what the component hands it: "begin <text>", batch sizes, "end" or "end cancelled". */
class RecordingViewer : public Implements<Object, ISearchResultViewer> {
public:
    // The component is tested without a window: no view exists, and what the viewer is told is
    // read from its log.
    bool hasResultView() override { return false; }
    IView* createResultView(const Rect&) override { return nullptr; }
    // The page is read from the description's user value, where the component puts it.
    void beginResults(ISearchDescription& description, ISearchProvider*) override {
        log.push_back("begin " + utf8(description.getSearchTerms()) + " page " +
                      std::to_string(description.getUserValue()));
    }
    void endResults(bool cancelled) override { log.push_back(cancelled ? "end cancelled" : "end"); }
    // Keeps sizes and a total only, not the hits. The sizes show how hits were grouped, the total
    // how many were handed over.
    void addResults(const Container& results) override {
        batches.push_back(results.count());
        hits += results.count();
    }
    std::vector<std::string> log;
    std::vector<std::int32_t> batches;
    std::int32_t hits = 0;
};

/** What a scripted search does, shared with the test on the main thread. */
struct Script {
    std::int32_t hits = 0;     // delivered before the searcher waits
    bool waitAtGate = false;   // then it waits for the gate (or, unless it ignores it, the abort flag)
    bool ignoresAbort = false; // keeps waiting for the gate even when aborted
    // Set this before opening the gate, as the worker reads it right after its wait.
    std::int32_t hitsAfterGate = 0;
    test::Gate gate;
    test::Gate waiting; // opened when the searcher starts to wait at the gate
    // Atomic because the worker counts while the main thread reads it inside its pump conditions.
    std::atomic<std::int32_t> searches{0};
};

// Runs on the worker thread: delivers the first hits, waits if told to, delivers the rest, then
// reports whether it was aborted. It refers to the script without owning it, so the script must
// outlive the worker, even one that outlives its component.
class GatedSearcher : public Implements<Object, ISearcher> {
public:
    explicit GatedSearcher(Script& script) : script(script) {}
    tresult find(ISearchResultSink& sink, IFileProgress* progress) override {
        ++script.searches;
        for (std::int32_t i = 0; i < script.hits; ++i)
            sink.addResult(static_cast<IUrl*>(new Url));
        if (script.waitAtGate) {
            // Opened after the first hits are delivered, so a test that gets past waitForSearcher
            // knows they have all been sent, though not yet pumped.
            script.waiting.open();
            if (script.ignoresAbort)
                script.gate.wait();
            else
                script.gate.waitUnless([&] { return progress && progress->isCancelled(); });
        }
        // Also runs after an abort, so a test can have hits delivered when nobody wants them any
        // more.
        for (std::int32_t i = 0; i < script.hitsAfterGate; ++i)
            sink.addResult(static_cast<IUrl*>(new Url));
        return progress && progress->isCancelled() ? kCancelled : kResultOk;
    }
    Script& script;
};

class GatedProvider : public SearchProvider {
public:
    // With makesSearcher false the provider answers null, which stands for a location that cannot
    // be searched.
    explicit GatedProvider(Script& script, bool makesSearcher = true)
        : SearchProvider(Url(String("file"), String(), String("/music"), IUrl::kFolder)), script(script),
          makesSearcher(makesSearcher) {}
    ISearcher* createSearcher(ISearchDescription&) override {
        return makesSearcher ? new GatedSearcher(script) : nullptr;
    }
    Script& script;
    bool makesSearcher;
};

// Notes each message by its id, followed by its first argument when that is a string, as in
// "propertyChanged showPlaceholderLabel".
class Observer : public Object {
public:
    void notify(ISubject*, IMessage& message) override {
        std::string entry = message.getID().str();
        if (message.getArgCount() > 0 && message.getArg(0).isString())
            entry += " " + utf8(message.getArg(0).asString());
        heard.push_back(entry);
    }
    std::vector<std::string> heard;
};

/** How long a test waits for the worker before it fails; far beyond what a search of the fakes takes. */
constexpr std::chrono::seconds kPatience{30};

class SearchComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Starts from a fresh signal handler, so that messages left by an earlier test cannot
        // reach this component.
        ZorvResetSignalHandler();
        ZorvSetSignalWakeHook([this] { posts.wake(); });
        component = makeRef<SearchComponent>();
        viewer = makeRef<RecordingViewer>();
        provider = makeRef<GatedProvider>(script);
        component->setResultViewer(viewer.get());
        component->setSearchProvider(provider.get());
    }
    // The order matters. The gate opens first, so a held worker can end; the component goes next;
    // then threads it let go are joined, as they still use the script. Only after that is the hook
    // cleared, which the worker's posts may call until then.
    void TearDown() override {
        script.gate.open();
        component.reset();
        WorkerThread::joinLetGoThreads();
        ZorvSetSignalWakeHook({});
        ZorvResetSignalHandler();
    }

    IParameter* param(std::int32_t tag) { return component->findParameterByTag(tag); }
    std::int32_t value(std::int32_t tag) { return param(tag)->getValue().asInt(); }
    // Sets the parameter the way an edit in the field does: the component hears the change and
    // starts its wait.
    void type(const char* terms) {
        param(SearchComponent::kSearchTerms)->setValue(Variant(String(terms)), true);
    }
    void pump() { ZorvGetSignalHandler().pump(); }
    /** Pumps until done answers true, sleeping between pumps until the worker posts again; false when
        nothing makes it true within kPatience. */
    template <class Done>
    bool pumpUntil(Done done) {
        return posts.pumpUntil(done, kPatience);
    }
    /** Waits until the searcher waits at its gate. */
    bool waitForSearcher() { return script.waiting.waitFor(kPatience); }
    /** Types terms and lets the start delay pass. */
    void search(const char* terms) {
        type(terms);
        // The clock is fake, so no real time passes. The full start delay also covers the shorter
        // one that applies while results show.
        clock.advance(component->searchDelay);
        pump();
    }
    // Also true before a search has begun, so wait for it only after the start has been pumped.
    bool idle() { return component->getState() == SearchComponent::kIdle; }

    test::PostWatch posts;
    FakeClock clock;
    Script script;
    ObjectRef<SearchComponent> component;
    ObjectRef<RecordingViewer> viewer;
    ObjectRef<GatedProvider> provider;
};

// The order is part of the check and does not follow the tags: 102 comes after 106.
TEST_F(SearchComponentTest, ParametersInTheirOrder) {
    const std::vector<std::pair<std::int32_t, std::string>> expected = {{100, "searchTerms"},
                                                                        {101, "searchLocation"},
                                                                        {103, "searchIcon"},
                                                                        {104, "clear"},
                                                                        {105, "cancel"},
                                                                        {106, "canSearch"},
                                                                        {102, "hasLocation"},
                                                                        {107, "isSearching"},
                                                                        {108, "showResult"},
                                                                        {109, "visible"},
                                                                        {110, "searchTermsFocused"},
                                                                        {111, "isPaginationNeeded"},
                                                                        {112, "paginationNext"},
                                                                        {113, "paginationPrevious"}};
    // Asserted, not just expected, since the loop indexes the expected list by the component's
    // count.
    ASSERT_EQ(component->parameterCount(), static_cast<std::int32_t>(expected.size()));
    for (std::int32_t i = 0; i < component->parameterCount(); ++i) {
        IParameter* p = component->parameterAt(i);
        EXPECT_EQ(p->getTag(), expected[i].first);
        EXPECT_EQ(p->getName().str(), expected[i].second);
    }
    EXPECT_EQ(utf8(component->getName()), "Search");
    EXPECT_EQ(value(SearchComponent::kCanSearch), 1);
    EXPECT_EQ(value(SearchComponent::kHasLocation), 1);
}

// The second key comes at 500 ms and restarts the 800 ms wait, so nothing may begin at 1299 ms and
// the search begins at 1300 ms. Two keystrokes make one search.
TEST_F(SearchComponentTest, TypingStartsOneSearchWhenTheTextHasSettled) {
    type("d");
    clock.advance(500);
    pump();
    type("dr");
    clock.advance(799);
    pump();
    EXPECT_TRUE(viewer->log.empty()) << "the second keystroke restarted the wait";
    clock.advance(1);
    pump();
    EXPECT_EQ(viewer->log, (std::vector<std::string>{"begin dr page 0"}));
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    EXPECT_EQ(script.searches, 1);

    // While results show, the wait is 300 ms.
    type("dru");
    clock.advance(299);
    pump();
    // Still the first search's "begin" and "end": one millisecond short of the wait.
    EXPECT_EQ(viewer->log.size(), 2u);
    clock.advance(1);
    pump();
    EXPECT_EQ(viewer->log.back(), "begin dru page 0");
}

// Of 60 hits, 49 are handed over singly and 11 wait. Those go as one batch once the flush period
// has passed and the component idles, and the 3 after the gate go when the search ends.
TEST_F(SearchComponentTest, TheFirst49HitsGoOneByOneThenInBatches) {
    script.hits = 60;
    script.waitAtGate = true;
    search("kick");
    ASSERT_TRUE(waitForSearcher());
    // The result count includes hits that are received but not yet handed over: 49 + 11.
    ASSERT_TRUE(pumpUntil([&] { return component->getResultCount() == 60; }));
    EXPECT_EQ(viewer->batches, std::vector<std::int32_t>(49, 1));
    EXPECT_EQ(component->countPendingResults(), 11);
    clock.advance(component->flushPeriod);
    component->onIdle();
    EXPECT_EQ(viewer->batches.back(), 11) << "the idle hand-over";
    script.hitsAfterGate = 3;
    script.gate.open();
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    EXPECT_EQ(viewer->batches.back(), 3) << "the end of the search hands over the rest";
    EXPECT_EQ(viewer->log.back(), "end");
    EXPECT_EQ(value(SearchComponent::kShowResult), 1);
    EXPECT_EQ(value(SearchComponent::kIsSearching), 0);
}

TEST_F(SearchComponentTest, CancelEndsTheSearchWithoutItsPendingHits) {
    script.hits = 55;
    script.waitAtGate = true;
    search("snare");
    ASSERT_TRUE(waitForSearcher());
    ASSERT_TRUE(pumpUntil([&] { return component->getResultCount() == 55; }));
    // Cancelling only asks the worker to stop. The state stays kStopping until the worker's end
    // has been pumped, and only then is the viewer told.
    param(SearchComponent::kCancel)->setValue(Variant(1), true);
    EXPECT_EQ(component->getState(), SearchComponent::kStopping);
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    EXPECT_EQ(viewer->hits, 49) << "the 6 waiting hits are not handed over";
    EXPECT_EQ(viewer->log.back(), "end cancelled");
    EXPECT_EQ(value(SearchComponent::kShowResult), 0);
    // A cancelled search gives up its sink, while one that ended normally still has it.
    EXPECT_EQ(component->getSink(), nullptr);
}

// Two searches never overlap: the new text first stops the running one and starts its own only
// after the old one has ended, so the log shows each "begin" closed by an end.
TEST_F(SearchComponentTest, ANewTextWhileSearchingRunsAfterTheOldSearchEnded) {
    script.waitAtGate = true;
    search("bass");
    ASSERT_TRUE(waitForSearcher());
    type("bassline");
    clock.advance(component->resultShownDelay);
    pump();
    EXPECT_EQ(component->getState(), SearchComponent::kStopping);
    // The first searcher has already read this flag and is released by the abort. Clearing it now
    // lets the second run straight through.
    script.waitAtGate = false;
    // Being idle is not enough here, as the component may pass through it between the two
    // searches; the count of 2 rules that out.
    ASSERT_TRUE(pumpUntil([&] { return script.searches == 2 && idle(); }));
    EXPECT_EQ(viewer->log, (std::vector<std::string>{"begin bass page 0", "end cancelled",
                                                     "begin bassline page 0", "end"}));
}

// Paging during a search moves the page index but leaves the running search alone, as its text is
// the same. The index is kept, so the next step leads from page 1 to page 2.
TEST_F(SearchComponentTest, AStartForTheTextAlreadySearchedChangesNothing) {
    script.waitAtGate = true;
    search("pad");
    ASSERT_TRUE(waitForSearcher());
    param(SearchComponent::kPaginationNext)->setValue(Variant(1), true);
    pump();
    EXPECT_EQ(component->getPageIndex(), 1);
    EXPECT_EQ(component->getState(), SearchComponent::kSearching) << "the running search is not restarted";
    EXPECT_EQ(viewer->log.size(), 1u);
    script.gate.open();
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    // The parameter already holds 1, so going back to 0 is the change that pages on once more.
    param(SearchComponent::kPaginationNext)->setValue(Variant(0), true);
    pump();
    EXPECT_EQ(viewer->log.back(), "begin pad page 2") << "the next search asks for the new page";
}

// With a limit of 5, the last 3 of 8 hits are dropped and paging is offered. The component cuts
// the search itself, yet it ends as a normal one, not as cancelled.
TEST_F(SearchComponentTest, ASearchThatFindsTooMuchIsCutAndPaged) {
    component->maxResults = 5;
    script.hits = 8;
    search("all");
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    EXPECT_EQ(viewer->hits, 5);
    EXPECT_EQ(value(SearchComponent::kIsPaginationNeeded), 1);
    EXPECT_EQ(viewer->log.back(), "end") << "the shown hits stay";
}

// The index stays at 0 instead of going to -1, and no search is started for a page that did not
// change.
TEST_F(SearchComponentTest, PagingBackStopsAtTheFirstPage) {
    param(SearchComponent::kPaginationPrevious)->setValue(Variant(1), true);
    pump();
    EXPECT_EQ(component->getPageIndex(), 0);
    EXPECT_TRUE(viewer->log.empty());
}

TEST_F(SearchComponentTest, EmptyingTheTextResetsTheResults) {
    search("hat");
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    type("");
    // Emptying the text waits like any other edit, and with results showing that is the shorter
    // delay. No search is running by then, yet the viewer still gets a cancelled end, which drops
    // what it shows.
    clock.advance(component->resultShownDelay);
    pump();
    EXPECT_EQ(viewer->log.back(), "end cancelled");
    EXPECT_EQ(value(SearchComponent::kShowResult), 0);
    EXPECT_EQ(value(SearchComponent::kIsPaginationNeeded), 0);
}

TEST_F(SearchComponentTest, WithoutProviderOrSearcherNothingHangs) {
    component->setSearchProvider(nullptr);
    EXPECT_EQ(value(SearchComponent::kCanSearch), 0);
    search("tom");
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    EXPECT_EQ(viewer->log, (std::vector<std::string>{"begin tom page 0", "end"}))
        << "the empty combined provider finds nothing and ends";

    auto none = makeRef<GatedProvider>(script, false);
    component->setSearchProvider(none.get());
    // The text "tom" is still in place, so a search set off by the new provider would be due by
    // now. The log staying at 2 entries shows that none began.
    clock.advance(component->resultShownDelay);
    pump();
    EXPECT_EQ(viewer->log.size(), 2u) << "no searcher: the search does not start";
    EXPECT_TRUE(idle());
}

// Each search has a number, and its hits carry it. A hit posted by hand with the number before the
// current one must be dropped, so the count stays 0.
TEST_F(SearchComponentTest, ALateResultOfAnEndedSearchIsDropped) {
    search("clap");
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    // The sink can still be read here because the search ended normally.
    const std::int32_t old = component->getSink()->getNumber();
    Variant hit;
    auto url = makeRef<Url>();
    hit.setObject(url.get());
    (new Message(MutableCString("Result"), hit, Variant(old - 1)))
        ->post(static_cast<IObserver*>(component.get()));
    pump();
    EXPECT_EQ(component->getResultCount(), 0);
}

// The worker is held at a latch while the component goes; whatever it delivers afterwards goes nowhere (this
// runs under AddressSanitizer).
TEST_F(SearchComponentTest, DestructionDuringASearchLetsTheWorkerGo) {
    script.waitAtGate = true;
    // Makes the worker deaf to the abort, so it cannot end before the gate opens.
    script.ignoresAbort = true;
    script.hitsAfterGate = 5;
    // Without a timeout the destructor does not wait for the held worker and lets the thread go at
    // once.
    component->destroyTimeout = 0;
    search("ride");
    ASSERT_TRUE(waitForSearcher());
    component.reset();
    EXPECT_EQ(WorkerThread::countLetGoThreads(), 1) << "the worker overran and was let go, not killed";
    script.gate.open();
    WorkerThread::joinLetGoThreads();
    EXPECT_EQ(WorkerThread::countLetGoThreads(), 0);
    // Pumped after the join, when the worker has delivered its 5 late hits; had any been posted to
    // the dead component, they would arrive here.
    pump();
    EXPECT_EQ(viewer->hits, 0);
    EXPECT_FALSE(ZorvGetSignalHandler().hasPending());
}

// Clearing and hiding the field must have the same effect: empty text, no results, and the
// placeholder announced before any other change.
TEST_F(SearchComponentTest, ClearAndHiddenFieldEmptyTextAndResults) {
    for (const std::int32_t tag : {SearchComponent::kClear, SearchComponent::kVisible}) {
        SCOPED_TRACE(tag);
        auto observer = makeRef<Observer>();
        search("crash");
        ASSERT_TRUE(pumpUntil([&] { return idle(); }));
        // The field must be shown first, or setting it to 0 would be no change. This happens
        // before the observer is added, so it does not appear in what was heard.
        if (tag == SearchComponent::kVisible) param(tag)->setValue(Variant(1), true);
        component->addObserver(observer.get());
        param(tag)->setValue(Variant(tag == SearchComponent::kClear ? 1 : 0),
                             true); // "clear" acts on any change
        component->removeObserver(observer.get());
        EXPECT_EQ(utf8(param(SearchComponent::kSearchTerms)->getValue().asString()), "");
        EXPECT_EQ(value(SearchComponent::kShowResult), 0);
        ASSERT_FALSE(observer->heard.empty());
        EXPECT_EQ(observer->heard.front(), "propertyChanged showPlaceholderLabel");
        Variant placeholder;
        EXPECT_TRUE(component->getProperty(placeholder, "showPlaceholderLabel"));
        EXPECT_EQ(placeholder.asInt(), 1);
        // Delivers what this round has posted, so that the next tag starts with nothing waiting.
        pump();
    }
}

// The component compares the sender with its own viewer. The same message is ignored from a
// stranger but clears the text when the viewer signals it, which also shows that the component
// observes its viewer.
TEST_F(SearchComponentTest, CloseViewerFromAnotherObjectIsIgnored) {
    search("perc");
    ASSERT_TRUE(pumpUntil([&] { return idle(); }));
    auto stranger = makeRef<RecordingViewer>();
    Message close(MutableCString("closeViewer"));
    component->notify(stranger.get(), close);
    EXPECT_EQ(utf8(param(SearchComponent::kSearchTerms)->getValue().asString()), "perc");
    viewer->signal(close);
    EXPECT_EQ(utf8(param(SearchComponent::kSearchTerms)->getValue().asString()), "");
    pump();
    EXPECT_EQ(viewer->log.back(), "end cancelled");
}

// Asking whether the command is available must not show the field; performing it does.
TEST_F(SearchComponentTest, CommandFocusAndPersistence) {
    CommandRequest check{"Edit", "Search", true, nullptr};
    EXPECT_TRUE(component->interpretCommand(check));
    EXPECT_EQ(value(SearchComponent::kVisible), 0) << "a check shows nothing";
    CommandRequest perform{"Edit", "Search", false, nullptr};
    EXPECT_TRUE(component->interpretCommand(perform));
    EXPECT_EQ(value(SearchComponent::kVisible), 1);

    // The platform's focus events: 0 gained, 1 lost.
    component->notifyParameter(param(SearchComponent::kSearchTerms),
                               ParamNotification(SearchComponent::kFocusChanged, Variant(0)));
    EXPECT_EQ(value(SearchComponent::kSearchTermsFocused), 1);
    component->notifyParameter(param(SearchComponent::kSearchTerms),
                               ParamNotification(SearchComponent::kFocusChanged, Variant(1)));
    EXPECT_EQ(value(SearchComponent::kSearchTermsFocused), 0);

    auto attributes = makeRef<Attributes>();
    EXPECT_TRUE(component->save(Storage(*attributes)));
    // A new component starts with its field hidden, so the 1 can only come from the loaded
    // attributes.
    auto other = makeRef<SearchComponent>();
    EXPECT_TRUE(other->load(Storage(*attributes)));
    EXPECT_EQ(other->findParameterByTag(SearchComponent::kVisible)->getValue().asInt(), 1);
}

} // namespace
} // namespace tz
