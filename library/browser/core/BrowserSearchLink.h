// BrowserSearchLink: a browser's link to its search child: the child made through the maker the search
// library installs, the provider it searches, and how its result list shows.
#pragma once

#include "library/browser/core/BrowserSearch.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class Browser;
class BrowserNode;
class Url;

/** A part of its browser, which it reaches through the browser's public face. Main thread only. */
class BrowserSearchLink {
public:
    explicit BrowserSearchLink(Browser& browser) : browser(browser) {}
    BrowserSearchLink(const BrowserSearchLink&) = delete;
    BrowserSearchLink& operator=(const BrowserSearchLink&) = delete;

    /** What createSearch makes; the search library installs it as the program loads. */
    static void setSearchMaker(IBrowserSearch::Maker maker);
    /** Makes the search child through the maker (once; nothing without a maker), adds it to the browser's
        children and gives it the provider of the focus. */
    void createSearch();
    /** The search child, or null. */
    IBrowserSearch* getSearch() const {
        TZ_ASSERT_MAIN_THREAD();
        return search;
    }
    /** The search child shows its results in a result view that has a view attached. */
    bool isSearchResultShown() const;
    /** The location of the focused search result when it is a file node (no new reference), or null. */
    Url* getFocusedSearchResultFile() const;
    /** Applies list mode and type, the result categories and thumbnails to the search result list. */
    void updateSearchResultView();
    /** Gives the search child the provider at node. */
    void updateSearchProvider(BrowserNode* node);

private:
    Browser& browser;
    IBrowserSearch* search TZ_GUARDED_BY(theMainThread) = nullptr; // a child component of the browser
};

} // namespace tz
