/*
 * Combines several search providers so that they act as one. On the main thread, createSearcher
 * asks each usable provider for a searcher and gathers the results in one MultiSearcher, whose
 * find then runs them one after another into the same sink. That list has no lock, so it must be
 * filled before find starts on another thread. Hits come back through prepareResult, which offers
 * each one to the providers again.
 */
#include "library/browser/search/SearchProvider.h"

#include "foundation/storage/files/FileSearch.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

// Neither record is entered in the class library: providers are made directly, not by name.
DEFINE_CLASS(SearchProvider, Object, "SearchProvider");
CLASS_INITIALIZER(SearchProvider) = ClassDescription::Initializer(SearchProvider::typeInfo).done();
DEFINE_CLASS(MultiSearchProvider, SearchProvider, "MultiSearchProvider");
CLASS_INITIALIZER(MultiSearchProvider) = ClassDescription::Initializer(MultiSearchProvider::typeInfo).done();

// ---- SearchProvider ------------------------------------------------------------------------------------

SearchProvider::SearchProvider(const Url& startPoint) : startPoint(startPoint) {}

SearchProvider::SearchProvider(const SearchProvider& other)
    : Implements(other), title(other.title), startPoint(other.startPoint), icon(other.icon) {}

SearchProvider::~SearchProvider() = default;

// The base answers null here and in the next two methods. MultiSearchProvider::createSearcher
// accepts that and adds nothing for such a provider.
ISearcher* SearchProvider::createSearcher(ISearchDescription&) { return nullptr; }

IUrlFilter* SearchProvider::getResultFilter(const Url&) { return nullptr; }

IUnknown* SearchProvider::prepareResult(SearchResultEntry&, IUnknown*) { return nullptr; }

// ---- MultiSearchProvider -------------------------------------------------------------------------------

MultiSearchProvider::MultiSearchProvider() = default;

// Copies references, not objects: both lists then share the same providers, but later additions to
// one don't reach the other.
MultiSearchProvider::MultiSearchProvider(const MultiSearchProvider& other)
    : SearchProvider(other), resultFilter(other.resultFilter), providers(other.providers) {}

MultiSearchProvider::~MultiSearchProvider() = default;

void MultiSearchProvider::addProvider(IUnknown* provider) {
    TZ_ASSERT_MAIN_THREAD();
    // Takes a reference of its own, leaving the caller's alone. An object without ISearchProvider
    // is kept too, but passed over when the list is used.
    if (provider) providers.emplace_back(provider);
}

void MultiSearchProvider::setResultFilter(IUrlFilter* filter) {
    TZ_ASSERT_MAIN_THREAD();
    resultFilter.assign(filter);
}

ISearcher* MultiSearchProvider::createSearcher(ISearchDescription& description) {
    TZ_ASSERT_MAIN_THREAD();
    auto* searcher = new MultiSearcher;
    for (const ObjectRef<IUnknown>& entry : providers) {
        ObjectRef<ISearchProvider> provider = adoptRef(tz::queryInterface<ISearchProvider>(entry.get()));
        if (!provider) continue;
        // Each provider searches from its own start point, with the text and options of the search.
        ObjectRef<SearchDescription> own;
        own.adopt(SearchDescription::create(provider->getStartPoint(), description.getSearchTerms(),
                                            description.getOptions(), description.getDelimiters()));
        // The new searcher's reference goes to addSearcher, which adopts it, so it must not be
        // released here.
        if (ISearcher* made = provider->createSearcher(*own)) searcher->addSearcher(made);
    }
    // Never null: with no usable provider the searcher is empty and its find answers
    // kNothingFound.
    return searcher;
}

IUrlFilter* MultiSearchProvider::getResultFilter(const Url&) {
    TZ_ASSERT_MAIN_THREAD();
    // Borrowed, unlike the searcher from createSearcher: the caller gets no reference to release.
    return resultFilter.get();
}

IUnknown* MultiSearchProvider::prepareResult(SearchResultEntry& entry, IUnknown* hit) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<IUnknown> answer;
    for (const ObjectRef<IUnknown>& item : providers) {
        ObjectRef<ISearchProvider> provider = adoptRef(tz::queryInterface<ISearchProvider>(item.get()));
        // Every provider sees the hit, whichever one's searcher found it.
        if (provider) answer.adopt(provider->prepareResult(entry, hit));
    }
    return answer.detach();
}

// ---- MultiSearcher -------------------------------------------------------------------------------------

MultiSearcher::MultiSearcher() = default;

MultiSearcher::~MultiSearcher() = default;

void MultiSearcher::addSearcher(IUnknown* searcher) {
    if (searcher) searchers.push_back(adoptRef(searcher));
}

tresult MultiSearcher::find(ISearchResultSink& sink, IFileProgress* progress) {
    tresult result = kNothingFound;
    for (const ObjectRef<IUnknown>& entry : searchers) {
        // Checked before each searcher, so a cancel skips the rest and gives kCancelled even if an
        // earlier one had hits.
        if (progress && progress->isCancelled()) return kCancelled;
        ObjectRef<ISearcher> searcher = adoptRef(tz::queryInterface<ISearcher>(entry.get()));
        // One success is enough: kNothingFound, kResultOk, kNothingFound gives kResultOk. A
        // searcher that fails doesn't stop those after it.
        if (searcher && searcher->find(sink, progress) == kResultOk) result = kResultOk;
    }
    return result;
}

} // namespace tz
