/*
 * Runs the search of a browser: changed parameters become delayed start messages on the main
 * thread, a worker thread runs the provider's searcher, and the results return as messages posted
 * to the component. The worker is given just the SearchResultSink, which can be aborted and cut
 * off from its owner under a lock. Each search has a number, by which messages of an earlier one
 * are recognised and dropped. Results gather in a list and reach the viewer in batches. A search
 * that is stopped stays in the stopping state until its worker reports its end; a text asked for
 * in the meantime waits and is started then.
 */
#include "library/browser/search/SearchComponent.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/files/FileSearch.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/IParameter.h"
#include "library/browser/search/SearchProvider.h"
#include "platform/gui/views/View.h"
#include "platform/system/core/SystemTicks.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstring>
#include <vector>

namespace tz {
namespace {

// The three messages posted by the sink carry the search number as their last argument, which lets
// notify read it before it looks at the ID.
const char kStartSearch[] = "StartSearch";
const char kResult[] = "Result";
const char kPaginationNeeded[] = "PaginationNeeded";
const char kThreadDone[] = "ThreadDone";
const char kCloseViewer[] = "closeViewer";
const char kPlaceholder[] = "showPlaceholderLabel";

bool isMessage(IMessage& message, const char* id) { return message.getID() == MutableCString(id); }

// Enters the command while the program loads, so that it is known before the first search
// component exists; interpretCommand carries it out.
[[maybe_unused]] const bool commandAnnounced = [] {
    CommandDefinitionList::instance().add({"Edit", "Search", "", 0});
    return true;
}();

} // namespace

// Not entered in the class library: the browser makes its search directly.
DEFINE_CLASS(SearchComponent, Component, "SearchComponent");
namespace {
// The row of null pointers ends the table and has to stay last. The method named here is the one
// invokeMethod answers.
const MethodDefinition kSearchMethods[] = {{"focusSearchField", nullptr, nullptr},
                                           {nullptr, nullptr, nullptr}};
} // namespace
CLASS_INITIALIZER(SearchComponent) =
    ClassDescription::Initializer(SearchComponent::typeInfo).methods(kSearchMethods).done();

// ---- SearchResultSink ----------------------------------------------------------------------------------

SearchResultSink::SearchResultSink(ISearcher* searcher, const String& text, SearchComponent* owner,
                                   std::int32_t number, std::int32_t maxResults)
    : searcher(searcher), text(text), number(number), owner(owner), maxResults(maxResults) {}

SearchResultSink::~SearchResultSink() = default;

// Takes over the message: it is either queued for the owner or released, so the caller must not
// touch it afterwards.
void SearchResultSink::post(IMessage* message) {
    // Under the lock: once detach has returned, nothing more reaches the component.
    MutexLock guard(lock);
    if (owner)
        static_cast<Message*>(message)->post(static_cast<IObserver*>(owner), 0);
    else
        message->release();
}

// Runs on the worker and takes over the reference it is given, which is let go on every way out.
void SearchResultSink::addResult(IUnknown* result) {
    ObjectRef<IUnknown> held = adoptRef(result);
    Object* object = Object::castFrom(result);
    if (!object || isAborted()) return;
    if (delivered >= maxResults) {
        // With a limit of 100, the 101st result is not delivered but announces that there are
        // further pages. The exchange makes this happen once, however many results follow.
        if (full.exchange(1) == 0) setPaginationNeeded(true);
        return;
    }
    ++delivered;
    Variant value;
    value.setObject(object);
    auto* message = new Message(MutableCString(kResult), value, Variant(number));
    // The abort flag is tested again under the lock that abort() takes, so once abort() has
    // returned no further result is queued.
    MutexLock guard(lock);
    if (owner && !isAborted())
        message->post(static_cast<IObserver*>(owner), 0);
    else
        message->release();
}

void SearchResultSink::addResults(const Container& results) {
    ObjectRef<Iterator> items = adoptRef(results.newIterator());
    while (items && !items->done())
        if (Object* item = items->next()) {
            // The container keeps its own reference and addResult uses one up, so each item needs
            // an extra one.
            item->retain();
            addResult(item->asUnknown());
        }
}

// Only true is passed on; the parameter goes back to 0 in resetResults.
void SearchResultSink::setPaginationNeeded(bool state) {
    if (state) post(new Message(MutableCString(kPaginationNeeded), Variant(number)));
}

// Sent after an abort as well, since a stopping component waits for this message to become idle
// again. The first argument tells it whether to treat the search as cancelled.
void SearchResultSink::postDone() {
    post(new Message(MutableCString(kThreadDone), Variant(isAborted() ? 1 : 0), Variant(number)));
}

void SearchResultSink::abort() {
    MutexLock guard(lock);
    aborted.store(1, std::memory_order_release);
}

// Taking the lock waits for a post that is under way, so the owner may be destroyed as soon as
// this returns.
void SearchResultSink::detach() {
    MutexLock guard(lock);
    owner = nullptr;
}

// ---- SearchComponent -----------------------------------------------------------------------------------

SearchComponent::SearchComponent() : IdleClientObject(String("Search")) {
    // The list releases what is removed from it, which is why notify retains each result before
    // adding it.
    pendingResults.setOwnsItems(true);
    createParameters();
}

// Takes over settings alone. Provider, viewer, worker and sink of the other component are left
// out, so its running search is not shared.
SearchComponent::SearchComponent(const SearchComponent& other)
    : IdleClientObject(other), searchDelay(other.searchDelay), resultShownDelay(other.resultShownDelay),
      flushPeriod(other.flushPeriod), immediateResultLimit(other.immediateResultLimit),
      searchOptions(other.searchOptions), auxiliaryText(other.auxiliaryText),
      finishTimeout(other.finishTimeout), destroyTimeout(other.destroyTimeout) {
    pendingResults.setOwnsItems(true);
}

SearchComponent::~SearchComponent() {
    // The worker reads the sink, never this component: it is let go (and its sink detached) first.
    releaseWorker(destroyTimeout);
    // Needed even after releaseWorker, which returns early if there is no thread and detaches only
    // after a timeout.
    if (sink) sink->detach();
    sink.reset();
    provider.reset();
    setResultViewer(nullptr);
    cancelSignals();
}

void SearchComponent::createParameters() {
    ParamContainer& params = getParams();
    params.addString("searchTerms", kSearchTerms);
    params.addString("searchLocation", kSearchLocation);
    params.addImage("searchIcon", kSearchIcon);
    params.addParam("clear", kClear);
    params.addParam("cancel", kCancel);
    params.addParam("canSearch", kCanSearch);
    params.addParam("hasLocation", kHasLocation);
    params.addParam("isSearching", kIsSearching);
    params.addParam("showResult", kShowResult);
    params.addParam("visible", kVisible);
    params.addParam("searchTermsFocused", kSearchTermsFocused);
    params.addParam("isPaginationNeeded", kIsPaginationNeeded);
    params.addParam("paginationNext", kPaginationNext);
    params.addParam("paginationPrevious", kPaginationPrevious);
}

tresult SearchComponent::queryInterface(const UID& iid, void** out) {
    if (out && iid == IViewEventHandler::iid) {
        retain();
        *out = static_cast<IViewEventHandler*>(this);
        return kResultOk;
    }
    if (out && iid == IParamNotify::iid) {
        retain();
        *out = static_cast<IParamNotify*>(this);
        return kResultOk;
    }
    return IdleClientObject::queryInterface(iid, out);
}

void SearchComponent::setParam(std::int32_t tag, const Variant& value, bool update) {
    if (IParameter* parameter = param(tag)) parameter->setValue(value, update);
}

// A parameter that is missing or holds no string counts as an empty search text.
String SearchComponent::getSearchTerms() const {
    IParameter* parameter = param(kSearchTerms);
    if (!parameter) return String();
    const Variant value = parameter->getValue();
    return value.isString() ? value.asString() : String();
}

// Keeps whether the search is visible and nothing else: text and results do not outlast the
// session.
bool SearchComponent::save(const Storage& storage) const {
    if (IParameter* visible = param(kVisible))
        storage.getAttributes().setAttribute("visible", Variant(visible->getValue().asInt()));
    return true;
}

bool SearchComponent::load(const Storage& storage) {
    Variant value;
    if (storage.getAttributes().getAttribute(value, "visible")) setParam(kVisible, Variant(value.asBool()));
    return true;
}

bool SearchComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, kPlaceholder) == 0) {
        value.setInt(getSearchTerms().isEmpty() ? 1 : 0);
        return true;
    }
    return Component::getProperty(value, name);
}

bool SearchComponent::invokeMethod(Variant& returnValue, IMessage& message) {
    if (isMessage(message, "focusSearchField")) {
        focusSearchField();
        returnValue.setBool(true);
        return true;
    }
    return Component::invokeMethod(returnValue, message);
}

void SearchComponent::show() { setParam(kVisible, Variant(1), true); }

bool SearchComponent::isResultShown() const {
    IParameter* shown = param(kShowResult);
    return shown && shown->getValue().asInt() != 0;
}

// The observer is taken off before the assignment, as that may drop the last reference to the old
// viewer. Null is allowed and leaves the component without one.
void SearchComponent::setResultViewer(ISearchResultViewer* newViewer) {
    TZ_ASSERT_MAIN_THREAD();
    if (viewer) tz::removeObserver(viewer.get(), static_cast<IObserver*>(this));
    viewer.assign(newViewer);
    if (viewer) tz::addObserver(viewer.get(), static_cast<IObserver*>(this));
}

// Ends the search of the old provider first, then shows title, icon and location of the new one.
// If there is a text, it is searched for again with the new provider after a delay.
void SearchComponent::setSearchProvider(ISearchProvider* newProvider) {
    TZ_ASSERT_MAIN_THREAD();
    const bool textWasEmpty = getSearchTerms().isEmpty();
    stopRunningSearch();
    provider.assign(newProvider);
    setParam(kCanSearch, Variant(provider ? 1 : 0));
    setParam(kSearchLocation, Variant(provider ? provider->getTitle() : String()));
    setParam(kHasLocation, Variant(provider && !provider->getStartPoint().isEmpty() ? 1 : 0), true);
    if (auto images = adoptRef(tz::queryInterface<IImageProvider>(param(kSearchIcon))))
        images->setImage(provider ? provider->getSearchIcon() : nullptr, false);
    if (!textWasEmpty) postStartSearch(resultShownDelay);
}

void SearchComponent::postStartSearch(std::int32_t delay) {
    TZ_ASSERT_MAIN_THREAD();
    // Moves the due time for start messages already queued too. With a delay of 500, typing at 0
    // and again at 300 makes the search due at 800: the first message arrives at 500, finds 300
    // left and posts itself again.
    startDue = ZorvGetSystemTicks() + delay;
    (new Message(MutableCString(kStartSearch)))->post(static_cast<IObserver*>(this), delay);
}

void SearchComponent::startSearch(const String& text) {
    TZ_ASSERT_MAIN_THREAD();
    if (state == kSearching && sink && sink->getText().equals(text)) return; // already searching for it
    stopRunningSearch();
    // The old worker has not reported its end yet. The text is kept, a later one replaces it, and
    // finishSearch starts it.
    if (state != kIdle) {
        pendingText = text;
        return;
    }
    ObjectRef<ISearchProvider> searched = provider;
    // Without a provider of its own the component searches through a MultiSearchProvider made for
    // this one run.
    if (!searched) searched = adoptRef<ISearchProvider>(new MultiSearchProvider);
    // An empty text is no search: it hides the results, goes back to the first page and tells the
    // viewer that the results ended as cancelled.
    if (text.isEmpty()) {
        resetResults();
        if (viewer) viewer->endResults(true);
        return;
    }
    ObjectRef<SearchDescription> description;
    description.adopt(
        SearchDescription::create(searched->getStartPoint(), text, searchOptions, auxiliaryText));
    description->setUserValue(pageIndex);
    ObjectRef<ISearcher> searcher = adoptRef(searched->createSearcher(*description));
    if (!searcher) return;

    // Cuts off the earlier sink before the new one takes its place. Messages it had already queued
    // are caught by the new number instead.
    if (sink) sink->detach();
    sink = makeRef<SearchResultSink>(searcher.get(), text, this, ++searchNumber, maxResults);
    // Comes before the worker starts, so that the viewer is ready before the first result can
    // reach it.
    if (viewer) viewer->beginResults(*description, searched.get());
    resultCount = 0;
    state = kSearching;
    setParam(kIsSearching, Variant(1));
    pendingResults.removeAll();
    pendingText = String();
    setParam(kShowResult, Variant(1));

    // The task holds the sink until it ends; it never touches this component.
    if (!worker.start([searched = sink] { return runSearch(*searched); })) {
        finishSearch(true); // no thread could run it: the search ends at once, with nothing found
        return;
    }
    IdleClient::start(flushPeriod);
}

// Only asks a running worker to end and returns at once, without blocking the main thread. The
// state becomes idle later, when the worker's last message arrives; without a thread the search is
// finished right here.
void SearchComponent::stopRunningSearch() {
    TZ_ASSERT_MAIN_THREAD();
    if (state != kSearching) return;
    if (worker.hasThread()) {
        if (sink) sink->abort();
        state = kStopping;
    } else {
        finishSearch(true);
    }
}

// The worker's body. The closing message is sent even if there is no searcher, as the component
// would otherwise wait in the searching state.
std::int32_t SearchComponent::runSearch(SearchResultSink& sink) {
    if (ISearcher* searcher = sink.getSearcher()) {
        SearchProgress progress(sink);
        searcher->find(sink, &progress);
    }
    sink.postDone();
    return 0;
}

void SearchComponent::releaseWorker(std::int32_t timeout) {
    if (!worker.hasThread()) return;
    // Aborting first gives the worker a reason to end within the timeout.
    if (sink) sink->abort();
    // Threads are never killed: one that overran is joined at shut-down, and its sink posts nothing more.
    if (!worker.letGo(timeout) && sink) sink->detach();
}

// Order matters: the worker is let go and the timer stopped, then the remaining results are
// delivered before the viewer hears of the end. A cancelled search drops them and hides the
// result.
void SearchComponent::finishSearch(bool cancelled) {
    TZ_ASSERT_MAIN_THREAD();
    releaseWorker(finishTimeout);
    if (IdleClient::isRegistered()) IdleClient::stop();
    if (!cancelled) flushPendingResults();
    setParam(kIsSearching, Variant(0));
    if (viewer) viewer->endResults(cancelled);
    if (cancelled) resetResults();
    // Must precede the restart below, because startSearch would merely put the text aside again in
    // any other state.
    state = kIdle;
    if (!pendingText.isEmpty()) {
        // A copy, because startSearch takes its argument by reference and empties pendingText
        // while it runs.
        const String text = pendingText;
        startSearch(text);
    }
}

void SearchComponent::resetResults() {
    if (sink) sink->detach();
    sink.reset();
    pageIndex = 0;
    setParam(kIsPaginationNeeded, Variant(0));
    setParam(kShowResult, Variant(0));
}

void SearchComponent::flushPendingResults() {
    if (pendingResults.isEmpty()) return;
    // The viewer has to take its own references during this call, as the list releases its items
    // right afterwards.
    if (viewer) viewer->addResults(pendingResults);
    pendingResults.removeAll();
}

// Delivers at each flush period the results that notify did not pass on at once.
void SearchComponent::onTimer() {
    TZ_ASSERT_MAIN_THREAD();
    flushPendingResults();
}

void SearchComponent::clearSearch() {
    TZ_ASSERT_MAIN_THREAD();
    stopRunningSearch();
    pendingResults.removeAll();
    // Without this the stopped search would start the waiting text when it ends.
    pendingText = String();
    // A start message still in the queue then counts as due and runs with the emptied text,
    // instead of being put off again.
    startDue = 0;
    setParam(kShowResult, Variant(0));
    setParam(kSearchTerms, Variant(String()));
    signalPlaceholderChanged();
}

// The component does not know the edit field; it signals through the parameter, and whatever view
// observes that can take the focus.
void SearchComponent::focusSearchField() {
    auto subject = adoptRef(tz::queryInterface<ISubject>(param(kSearchTerms)));
    if (!subject) return;
    Message request(MutableCString("requestFocus"));
    subject->signal(request);
}

void SearchComponent::signalPlaceholderChanged() { signalPropertyChanged(kPlaceholder); }

void SearchComponent::paramFocusChanged(IParameter* parameter, std::int32_t focusState) {
    if (!parameter || parameter->getTag() != kSearchTerms) return;
    // The platform's focus events: 0 gained, 1 lost.
    if (focusState == 0 || focusState == 1) setParam(kSearchTermsFocused, Variant(focusState == 0 ? 1 : 0));
}

tresult SearchComponent::notifyParameter(IParameter* parameter, const ParamNotification& notification) {
    if (notification.code != kFocusChanged) return kResultFailed;
    paramFocusChanged(parameter, notification.value.asInt());
    return kResultOk;
}

bool SearchComponent::paramChanged(IParameter* parameter) {
    TZ_ASSERT_MAIN_THREAD();
    if (!parameter) return false;
    switch (parameter->getTag()) {
    case kSearchTerms:
        // The delay lets fast typing settle into one search; it differs once results are on
        // screen.
        postStartSearch(isResultShown() ? resultShownDelay : searchDelay);
        signalPlaceholderChanged();
        break;
    case kPaginationNext:
        ++pageIndex;
        postStartSearch(0);
        break;
    case kPaginationPrevious:
        // Stops at the first page, so the index cannot become negative.
        if (pageIndex > 0) {
            --pageIndex;
            postStartSearch(0);
        }
        break;
    case kCancel:
        stopRunningSearch();
        break;
    case kVisible:
        // Becoming visible just moves the focus. Becoming hidden falls through and is handled like
        // a clear.
        if (parameter->getValue().asInt() != 0) {
            focusSearchField();
            break;
        }
        [[fallthrough]];
    case kClear:
        clearSearch();
        // The text is empty by now, so the start that follows resets the results and the page.
        postStartSearch(0);
        focusSearchField();
        break;
    default:
        break;
    }
    return true;
}

void SearchComponent::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // A message without a subject is one that was posted to this component, by itself or by a
    // sink; signals of observed objects carry their subject.
    if (!subject) {
        const std::int32_t number =
            message.getArgCount() > 0 ? message.getArg(message.getArgCount() - 1).asInt() : 0;
        if (isMessage(message, kStartSearch)) {
            const std::int64_t remaining = startDue - ZorvGetSystemTicks();
            if (remaining >= 1) {
                (new Message(MutableCString(kStartSearch)))
                    ->post(static_cast<IObserver*>(this), static_cast<std::int32_t>(remaining));
                return;
            }
            startDue = 0;
            startSearch(getSearchTerms());
            return;
        }
        // What the worker of an earlier search left in the queue is dropped by its number.
        const bool current = sink && number == sink->getNumber();
        if (isMessage(message, kResult)) {
            // Without the number check, late results of the previous text would mix with those of
            // the new one.
            if (!current || message.getArgCount() < 2) return;
            Object* result = Object::castFrom(message.getArg(0).asUnknown());
            if (!result) return;
            result->retain();
            pendingResults.add(result);
            ++resultCount;
            // The first results appear without waiting for the timer. With a limit of 20, results
            // 1 to 19 are passed on singly, and from the 20th on they collect into batches.
            if (resultCount < immediateResultLimit) flushPendingResults();
            return;
        }
        if (isMessage(message, kPaginationNeeded)) {
            if (current) setParam(kIsPaginationNeeded, Variant(1));
            return;
        }
        if (isMessage(message, kThreadDone)) {
            // The stopping state is let through on purpose, as this message is what ends it.
            if (!current || state == kIdle) return;
            const Variant& flag = message.getArg(0);
            finishSearch(flag.isNumeric() && flag.asInt64() != 0);
            return;
        }
    }
    // The viewer asks to be closed. Emptying the text and starting at once lets startSearch do the
    // clean-up for an empty text.
    if (isMessage(message, kCloseViewer) && subject && viewer &&
        isSameObject(static_cast<IUnknown*>(subject), viewer.get())) {
        setParam(kSearchTerms, Variant(String()));
        postStartSearch(0);
        return;
    }
    Component::notify(subject, message);
}

tresult SearchComponent::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    // This merely asks the worker to end; waiting for it is left to the destructor.
    stopRunningSearch();
    cancelSignals();
    forgetBrowser();
    return Component::terminate();
}

bool SearchComponent::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), "Edit") == 0) return true;
    return Component::checkCommandCategory(command);
}

bool SearchComponent::interpretCommand(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), "Edit") == 0 && std::strcmp(command.getName(), "Search") == 0) {
        // The caller just wants to know whether the command is available, so nothing may change
        // here.
        if (command.checkOnly) return true;
        show();
        focusSearchField();
        return true;
    }
    return Component::interpretCommand(command);
}

// Answers to one view name, and only with a viewer present; otherwise null tells the caller that
// there is no such view.
IView* SearchComponent::makeView(const char* name, const Variant&, const Rect& bounds) {
    TZ_ASSERT_MAIN_THREAD();
    if (!name || std::strcmp(name, "SearchResult") != 0 || !viewer) return nullptr;
    return viewer->createResultView(bounds);
}

bool SearchComponent::handleViewEvent(const GUIEvent& event, IView* view) {
    TZ_ASSERT_MAIN_THREAD();
    if (event.eventClass == kFocusEvent && event.type == FocusEvent::kGained && view) {
        // Only the field bound to the search text counts.
        if (auto bound = adoptRef(tz::queryInterface<IParameter>(view)))
            if (bound->getTag() == kSearchTerms) show();
    }
    // The viewer also gets the focus events looked at above, and its answer alone decides whether
    // the event counts as handled.
    auto handler = adoptRef(viewer ? tz::queryInterface<IViewEventHandler>(viewer.get()) : nullptr);
    return handler && handler->handleViewEvent(event, view);
}

// ---- stray threads -------------------------------------------------------------------------------------

} // namespace tz
