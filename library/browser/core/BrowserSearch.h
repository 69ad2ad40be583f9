// IBrowserSearch: the browser's search child as the browser sees it. The search lies above the browser, so
// it installs the maker that Browser::createSearch calls.
#pragma once

#include <cstdint>
#include <functional>

namespace tz {

class Browser;
class Component;
class ISearchProvider;
class Url;

/** Main thread. */
class IBrowserSearch {
public:
    /** Makes a browser's search child with its result list (the caller's reference to the component), or
        null. */
    using Maker = std::function<IBrowserSearch*(Browser& browser)>;

    /** The child component itself (no new reference). */
    virtual Component& getSearchComponent() = 0;
    /** The provider searched from now on; null: none. */
    virtual void setSearchProvider(ISearchProvider* provider) = 0;
    /** Empties the field, the waiting and the shown results. */
    virtual void clearSearch() = 0;
    /** The results show in a result view that has a view attached. */
    virtual bool isSearchResultShown() = 0;
    /** The location of the focused result when it is a file node (no new reference), or null. */
    virtual Url* getFocusedResultFile() = 0;
    /** Whether the result list shows category rows, the list type of its view, and its thumbnails. */
    virtual void updateResultView(bool showCategories, std::int32_t listType, bool thumbnails) = 0;

protected:
    ~IBrowserSearch() = default;
};

} // namespace tz
