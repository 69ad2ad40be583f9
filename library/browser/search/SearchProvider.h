// Search providers: the base provider of a location (title, start point, icon; it makes no searcher) and
// the provider that runs one search through several others in turn, with its combined searcher.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/FileTypeFilter.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/files/SearchFaces.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <cstdint>
#include <vector>

namespace tz {

/** A location's provider that does not search itself: createSearcher, getResultFilter and prepareResult
    answer null. Subclasses make the searcher. Main thread. */
class SearchProvider : public Implements<Object, ISearchProvider> {
    DECLARE_CLASS(SearchProvider, Object)
public:
    explicit SearchProvider(const Url& startPoint = Url());
    /** Copies title and start point and shares the icon. */
    SearchProvider(const SearchProvider& other);
    SearchProvider& operator=(const SearchProvider&) = delete;
    ~SearchProvider() override;

    Object* clone() const override { return new SearchProvider(*this); }

    // ISearchProvider
    String getTitle() const override {
        TZ_ASSERT_MAIN_THREAD();
        return title;
    }
    const Url& getStartPoint() const override { return startPoint; }
    IImage* getSearchIcon() const override {
        TZ_ASSERT_MAIN_THREAD();
        return icon.get();
    }
    ISearcher* createSearcher(ISearchDescription& description) override;
    IUrlFilter* getResultFilter(const Url& location) override;
    IUnknown* prepareResult(SearchResultEntry& entry, IUnknown* hit) override;

    // Written directly by whoever sets a provider up.
    String title TZ_GUARDED_BY(theMainThread);
    Url startPoint;
    ObjectRef<IImage> icon TZ_GUARDED_BY(theMainThread);
};

/** Runs one search through its providers in turn: its searcher holds one searcher per provider that makes
    one, and the hits are prepared by every provider, the last one's answer counting. */
class MultiSearchProvider : public SearchProvider {
    DECLARE_CLASS(MultiSearchProvider, SearchProvider)
public:
    MultiSearchProvider();
    /** Shares the filter and holds the same providers with references of its own. */
    MultiSearchProvider(const MultiSearchProvider& other);
    ~MultiSearchProvider() override;

    Object* clone() const override { return new MultiSearchProvider(*this); }

    /** Appends provider to the providers searched (retained); one without the provider face is kept but
        skipped. */
    void addProvider(IUnknown* provider);
    /** The filter getResultFilter answers (retained; null: none). */
    void setResultFilter(IUrlFilter* filter);
    std::int32_t countProviders() const TZ_REQUIRES(theMainThread) {
        return static_cast<std::int32_t>(providers.size());
    }

    /** A combined searcher of the providers' searchers, also when none makes one. */
    ISearcher* createSearcher(ISearchDescription& description) override;
    IUrlFilter* getResultFilter(const Url& location) override;
    /** Each provider prepares the hit in turn; the last one's answer is returned, null included. */
    IUnknown* prepareResult(SearchResultEntry& entry, IUnknown* hit) override;

private:
    ObjectRef<IUrlFilter> resultFilter TZ_GUARDED_BY(theMainThread);
    std::vector<ObjectRef<IUnknown>> providers TZ_GUARDED_BY(theMainThread); // in search order
};

/** The searcher of a MultiSearchProvider: runs its searchers in order, on the calling thread. */
class MultiSearcher : public Implements<Object, ISearcher> {
public:
    MultiSearcher();
    ~MultiSearcher() override;

    /** Takes over the caller's reference. */
    void addSearcher(IUnknown* searcher);
    std::int32_t countSearchers() const { return static_cast<std::int32_t>(searchers.size()); }

    /** kNothingFound when no searcher succeeded (none ran, or all failed), kResultOk when one did,
        kCancelled at once when progress reports a cancel before a searcher starts. */
    tresult find(ISearchResultSink& sink, IFileProgress* progress) override;

private:
    std::vector<ObjectRef<IUnknown>> searchers; // in provider order
};

} // namespace tz
