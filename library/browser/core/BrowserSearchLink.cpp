/*
 * Ties a browser to a search component that a higher layer supplies through an installed maker
 * function. createSearch builds the child once, then pushes the view settings and the provider for
 * the focused node into it; the update methods repeat those pushes later and do nothing while
 * there is no search.
 */
#include "library/browser/core/BrowserSearchLink.h"

#include "framework/application/parameters/IParameter.h"
#include "library/browser/core/Browser.h"
#include "platform/system/threads/MainThread.h"

#include <utility>

namespace tz {

namespace {

// A function-local static is constructed on first use, so a maker can be installed even during
// static initialisation of another source file.
IBrowserSearch::Maker& searchMaker() {
    static IBrowserSearch::Maker maker;
    return maker;
}

} // namespace

void BrowserSearchLink::setSearchMaker(IBrowserSearch::Maker maker) { searchMaker() = std::move(maker); }

void BrowserSearchLink::createSearch() {
    TZ_ASSERT_MAIN_THREAD();
    if (search || !searchMaker()) return;
    IBrowserSearch* made = searchMaker()(browser);
    if (!made) return;
    // Must be set before the two updates below, which return early without it.
    search = made;
    browser.addChild(&made->getSearchComponent()); // takes over the maker's reference
    updateSearchResultView();
    updateSearchProvider(browser.getFocusNode());
}

void BrowserSearchLink::updateSearchProvider(BrowserNode* node) {
    TZ_ASSERT_MAIN_THREAD();
    if (search) search->setSearchProvider(browser.getSearchProvider(node));
}

bool BrowserSearchLink::isSearchResultShown() const {
    TZ_ASSERT_MAIN_THREAD();
    return search && search->isSearchResultShown();
}

Url* BrowserSearchLink::getFocusedSearchResultFile() const {
    TZ_ASSERT_MAIN_THREAD();
    return search ? search->getFocusedResultFile() : nullptr;
}

void BrowserSearchLink::updateSearchResultView() {
    TZ_ASSERT_MAIN_THREAD();
    if (!search) return;
    const ParamContainer& params = browser.getParams();
    IParameter* typeParam = params.findParameterByTag(Browser::kListViewType);
    IParameter* thumbnailParam = params.findParameterByTag(Browser::kShowThumbnails);
    const std::int32_t type = typeParam ? typeParam->getValue().asInt() : 0;
    // List mode with type 2 passes no categories, type 2 and no thumbnails. List mode with type 0,
    // or tree mode, passes type 0 and shows categories unless kNoResultCategories is set.
    const bool plainList = browser.isListMode() && type != 0;
    const bool categories = !plainList && !(browser.browserFlags & Browser::kNoResultCategories);
    const bool thumbnails = !browser.isListMode() && thumbnailParam && thumbnailParam->getValue().asBool();
    search->updateResultView(categories, plainList ? type : 0, thumbnails);
}

} // namespace tz
