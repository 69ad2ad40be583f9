// SearchComponent: the component behind a browser's search field. It waits until typing settles, runs one
// search at a time on a worker thread of its own with the searcher its provider makes, and hands the hits,
// which cross to the main thread in posted messages, to its result viewer in batches.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/threads/WorkerThread.h"
#include "framework/application/components/Component.h"
#include "framework/application/components/IdleClient.h"
#include "framework/application/parameters/IParamNotify.h"
#include "library/browser/core/BrowserSearch.h"
#include "library/browser/files/SearchFaces.h"
#include "library/browser/search/SearchResultViewer.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"
#include "zadavu/views/ViewEventHandler.h"

#include <atomic>
#include <cstdint>

namespace tz {

class SearchComponent;

/** Where one search's searcher delivers its hits, on the worker thread: each hit is posted to the
    component in a message of its own, tagged with the search's number. Once aborted it refuses hits; once
    detached (its component ended the search without waiting for the thread, or went) it posts nothing at
    all. Posting and both changes happen under one lock, so no message is posted after abort or detach has
    returned. The worker thread holds a reference, so the sink lives until the thread has ended. */
class SearchResultSink : public Implements<Object, ISearchResultSink> {
public:
    /** The most hits one search hands over; beyond them the sink aborts the search and reports that the
        hits go beyond a page, so a searcher that finds millions fills neither the queue nor the list. */
    static constexpr std::int32_t kMaxResults = 100000;

    /** Retains searcher; owner is not counted (detach before it goes). */
    SearchResultSink(ISearcher* searcher, const String& text, SearchComponent* owner, std::int32_t number,
                     std::int32_t maxResults = kMaxResults);
    ~SearchResultSink() override;

    // ISearchResultSink
    void addResult(IUnknown* result) override;
    void addResults(const Container& results) override;
    void setPaginationNeeded(bool state) override;

    /** The end of the search, "ThreadDone" (1 when aborted); posted unless detached. */
    void postDone();
    /** Raises the abort flag that the searcher polls; hits are refused from now on. Any thread. */
    void abort();
    bool isAborted() const { return aborted.load(std::memory_order_acquire) != 0; }
    /** Aborted, or the search has handed over as many hits as it may: the searcher should stop. */
    bool shouldStop() const { return isAborted() || full.load(std::memory_order_acquire) != 0; }
    /** Forgets the component: nothing is posted any more. */
    void detach();

    ISearcher* getSearcher() const { return searcher.get(); }
    const String& getText() const { return text; }
    std::int32_t getNumber() const { return number; }

private:
    void post(IMessage* message);

    ObjectRef<ISearcher> searcher;
    const String text;
    const std::int32_t number;
    Mutex lock;
    SearchComponent* owner TZ_GUARDED_BY(lock);
    std::atomic<std::uint8_t> aborted{0};
    std::atomic<std::uint8_t> full{0};
    std::int32_t delivered = 0; // worker thread only
    const std::int32_t maxResults;
};

/** The progress a searcher polls: its cancel is the sink's abort flag. Lives on the worker's stack. */
class SearchProgress : public IFileProgress {
public:
    explicit SearchProgress(SearchResultSink& sink) : sink(sink) {}
    virtual ~SearchProgress() = default;
    void setProgress(double) override {}
    bool isCancelled() override { return sink.shouldStop(); }

private:
    SearchResultSink& sink;
};

/** Main thread, but for the worker routine and the sink's operations. */
class SearchComponent : public IdleClientObject<Component>,
                        public IViewEventHandler,
                        public IParamNotify,
                        public IBrowserSearch {
    DECLARE_CLASS(SearchComponent, Component)
public:
    enum Tags : std::int32_t {
        kSearchTerms = 100,
        kSearchLocation,
        kHasLocation,
        kSearchIcon,
        kClear,
        kCancel,
        kCanSearch,
        kIsSearching,
        kShowResult,
        kVisible,
        kSearchTermsFocused,
        kIsPaginationNeeded,
        kPaginationNext,
        kPaginationPrevious,
    };
    enum State : std::int32_t { kIdle = 0, kSearching = 1, kStopping = 2 };

    /** A control's report that the field bound to a parameter gained (0) or lost (1) the input focus, the
        focus codes of the platform's focus events. */
    static constexpr std::int32_t kFocusChanged = 8;
    /** How long the end of a search and the destruction wait for the worker before they let it go. */
    static constexpr std::int32_t kFinishTimeout = 5000;
    static constexpr std::int32_t kDestroyTimeout = 1000;

    SearchComponent();
    /** Copies the settings; the clone starts idle, without viewer, provider or search. */
    SearchComponent(const SearchComponent& other);
    ~SearchComponent() override;

    tresult queryInterface(const UID& iid, void** out) override;
    std::int32_t retain() override { return Component::retain(); }
    std::int32_t release() override { return Component::release(); }

    Object* clone() const override { return new SearchComponent(*this); }
    /** "visible" under its name; true. */
    bool save(const Storage& storage) const override;
    /** "visible" back, without notifying; true. */
    bool load(const Storage& storage) override;
    /** "showPlaceholderLabel", else Component's. */
    bool getProperty(Variant& value, const char* name) const override;
    /** "focusSearchField", else Component's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    /** "StartSearch", "Result", "PaginationNeeded", "ThreadDone" posted to itself; "closeViewer" from the
        viewer. */
    void notify(ISubject* subject, IMessage& message) override;
    tresult terminate() override;
    bool paramChanged(IParameter* parameter) override;
    /** "Edit" always, else Component's answer. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** "Edit"/"Search" shows and focuses the field; other commands go to the children. */
    bool interpretCommand(const CommandRequest& command) override;
    /** "SearchResult": the viewer's result view. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    // IViewEventHandler
    /** The field's focus gained shows the field; then the viewer's own handler answers. */
    bool handleViewEvent(const GUIEvent& event, IView* view) override;
    // IParamNotify
    /** kFocusChanged goes to paramFocusChanged; other notifications are not taken. */
    tresult notifyParameter(IParameter* parameter, const ParamNotification& notification) override;

    // IBrowserSearch (the last three with the result list, in BrowserSearch.cpp)
    Component& getSearchComponent() override { return *this; }
    bool isSearchResultShown() override;
    Url* getFocusedResultFile() override;
    void updateResultView(bool showCategories, std::int32_t listType, bool thumbnails) override;

    void show();
    bool isResultShown() const;
    /** Retains viewer and observes it; null: none. */
    void setResultViewer(ISearchResultViewer* viewer);
    ISearchResultViewer* getResultViewer() const TZ_REQUIRES(theMainThread) { return viewer.get(); }
    void setSearchProvider(ISearchProvider* provider) override;
    ISearchProvider* getSearchProvider() const TZ_REQUIRES(theMainThread) { return provider.get(); }
    void clearSearch() override;
    void focusSearchField();
    void paramFocusChanged(IParameter* parameter, std::int32_t state);

    // The steps of a search, for the owner and tests.
    void postStartSearch(std::int32_t delay);
    void startSearch(const String& text);
    void stopRunningSearch();
    void finishSearch(bool cancelled);

    std::int32_t getState() const TZ_REQUIRES(theMainThread) { return state; }
    std::int32_t getPageIndex() const TZ_REQUIRES(theMainThread) { return pageIndex; }
    std::int32_t getResultCount() const TZ_REQUIRES(theMainThread) { return resultCount; }
    std::int32_t countPendingResults() const TZ_REQUIRES(theMainThread) { return pendingResults.count(); }
    SearchResultSink* getSink() const TZ_REQUIRES(theMainThread) { return sink.get(); }
    bool hasWorkerThread() const { return worker.hasThread(); }

    // Settings.
    std::int32_t searchDelay TZ_GUARDED_BY(theMainThread) = 800;
    std::int32_t resultShownDelay TZ_GUARDED_BY(theMainThread) = 300;
    std::int32_t flushPeriod TZ_GUARDED_BY(theMainThread) = 500;
    std::int32_t immediateResultLimit TZ_GUARDED_BY(theMainThread) = 50;
    std::int32_t searchOptions TZ_GUARDED_BY(theMainThread) = 4;
    String auxiliaryText TZ_GUARDED_BY(theMainThread);
    std::int32_t maxResults TZ_GUARDED_BY(theMainThread) = SearchResultSink::kMaxResults;
    std::int32_t finishTimeout TZ_GUARDED_BY(theMainThread) = kFinishTimeout;
    std::int32_t destroyTimeout TZ_GUARDED_BY(theMainThread) = kDestroyTimeout;

protected:
    void onTimer() override;

private:
    void createParameters();
    IParameter* param(std::int32_t tag) const { return findParameterByTag(tag); }
    void setParam(std::int32_t tag, const Variant& value, bool update = false);
    String getSearchTerms() const;
    void resetResults() TZ_REQUIRES(theMainThread);
    void flushPendingResults() TZ_REQUIRES(theMainThread);
    void signalPlaceholderChanged();
    /** Lets the worker go: waits at most timeout ms, then lets an unfinished task go (WorkerThread::letGo)
        and detaches its sink. */
    void releaseWorker(std::int32_t timeout) TZ_REQUIRES(theMainThread);
    /** The worker's task: the search, then its end posted. */
    static std::int32_t runSearch(SearchResultSink& sink);
    /** The result list's browser is going (in BrowserSearch.cpp). */
    void forgetBrowser() TZ_REQUIRES(theMainThread);

    WorkerThread worker{"Search"};
    ObjectRef<ISearchResultViewer> viewer TZ_GUARDED_BY(theMainThread);
    ObjectRef<ISearchProvider> provider TZ_GUARDED_BY(theMainThread);
    ObjectRef<SearchResultSink> sink TZ_GUARDED_BY(theMainThread);
    ObjectList pendingResults TZ_GUARDED_BY(theMainThread);
    String pendingText TZ_GUARDED_BY(theMainThread);
    std::int64_t startDue TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t pageIndex TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t resultCount TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t state TZ_GUARDED_BY(theMainThread) = kIdle;
    std::int32_t searchNumber TZ_GUARDED_BY(theMainThread) = 0;
};

} // namespace tz
