// The faces of a browser's search: the provider that says what a location's search looks at and makes its
// searcher, the searcher that walks on the search's worker thread, and the sink it hands its hits to.
// Folder nodes answer the provider face for their folder; the search itself (its component, its result list
// and the providers that combine others) lies above the browser.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/Result.h"
#include "platform/base/Unknown.h"

#include <cstdint>

namespace tz {

class Container;
class IFileProgress;
class IImage;
class ISearchDescription;
class IUrlFilter;
class ListViewItem;
class Url;

/** Where a searcher delivers its hits. Any thread (the search's worker calls it). */
class ISearchResultSink : public IUnknown {
public:
    static constexpr UID iid{0xC6473D6A, 0x35F4, 0x44E8, 0xBF, 0x7F, 0x3A, 0xBA, 0x84, 0xE2, 0x73, 0xD2};

    /** Takes over the caller's reference to result. */
    virtual void addResult(IUnknown* result) = 0;
    /** Every item of results, in order (the caller keeps its references). */
    virtual void addResults(const Container& results) = 0;
    /** The hits go beyond one page. */
    virtual void setPaginationNeeded(bool state) = 0;

protected:
    ~ISearchResultSink() = default;
};

/** Does one search. */
class ISearcher : public IUnknown {
public:
    static constexpr UID iid{0x84421A01, 0x0422, 0x46FE, 0xB4, 0x64, 0x04, 0xF4, 0xEC, 0xFF, 0x7D, 0xAB};

    /** Result codes of find besides success (kResultOk). */
    static constexpr tresult kNothingFound = 1;
    static constexpr tresult kCancelled = static_cast<tresult>(0x80004004);

    /** Runs the search on the calling thread, handing hits to sink. progress (may be null) is polled for
        a cancel between entries and between folder reads; a cancelled search answers kCancelled. */
    virtual tresult find(ISearchResultSink& sink, IFileProgress* progress) = 0;

protected:
    ~ISearcher() = default;
};

/** What the result list hands a provider with each hit: the hit's result node, whose category and sort
    key the provider may overwrite. */
struct SearchResultEntry {
    ListViewItem* node; // the result node (a file node)
    String& category;
    String& sortKey;
};

/** What a location's search looks at. Main thread, but for the searcher it makes. */
class ISearchProvider : public IUnknown {
public:
    static constexpr UID iid{0x570B8A01, 0x7676, 0x45D2, 0x94, 0xA9, 0x80, 0xEF, 0xF7, 0x59, 0x92, 0x72};

    virtual String getTitle() const = 0;
    virtual const Url& getStartPoint() const = 0;
    /** No new reference; null without icon. */
    virtual IImage* getSearchIcon() const = 0;
    /** A new searcher (the caller's reference) for description, or null when this provider does not
        search. */
    virtual ISearcher* createSearcher(ISearchDescription& description) = 0;
    /** The filter a hit at location must pass (no new reference), or null: every hit passes. */
    virtual IUrlFilter* getResultFilter(const Url& location) = 0;
    /** The object that stands for the hit in the result list (the caller's reference), or null. */
    virtual IUnknown* prepareResult(SearchResultEntry& entry, IUnknown* hit) = 0;

protected:
    ~ISearchProvider() = default;
};

} // namespace tz
