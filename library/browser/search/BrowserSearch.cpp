// What a browser's search child adds for its browser, and the maker the browser's createSearch calls.
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/messages/Message.h"
#include "framework/controls/itemviews/ItemView.h"
#include "library/browser/core/Browser.h"
#include "library/browser/search/SearchComponent.h"
#include "library/browser/search/SearchResultList.h"
#include "platform/gui/views/View.h"
#include "platform/system/threads/MainThread.h"

namespace tz {
namespace {

// Runs when the program loads and installs the maker, so this code needs no reference to it
// elsewhere. The constant exists just to have something to initialise.
[[maybe_unused]] const bool searchMakerInstalled = [] {
    BrowserSearchLink::setSearchMaker([](Browser& browser) -> IBrowserSearch* {
        auto* search = new SearchComponent;
        // The local reference to the list ends with the lambda; from then on the search's viewer
        // reference keeps it. The search itself goes to the caller with its first reference.
        auto list = makeRef<BrowserSearchResultList>(&browser);
        search->setResultViewer(list.get());
        return search;
    });
    return true;
}();

constexpr std::uint64_t kThumbnailStyle = std::uint64_t{0x2000} << 32;

} // namespace

// A viewer that is no SearchResultList knows no browser, so there is nothing to cut.
void SearchComponent::forgetBrowser() {
    if (auto* list = unknown_cast<SearchResultList>(viewer.get())) list->forgetBrowser();
}

bool SearchComponent::isSearchResultShown() {
    TZ_ASSERT_MAIN_THREAD();
    return isResultShown() && viewer && viewer->hasResultView();
}

// Gives null if the viewer is another kind, no item has the focus, or the focused item is no
// result.
Url* SearchComponent::getFocusedResultFile() {
    TZ_ASSERT_MAIN_THREAD();
    auto* list = unknown_cast<SearchResultList>(viewer.get());
    ListViewItem* focus = list ? list->getFocusItem() : nullptr;
    auto* result = focus ? unknown_cast<SearchResultNode>(focus->asUnknown()) : nullptr;
    return result ? result->getFile() : nullptr;
}

void SearchComponent::updateResultView(bool showCategories, std::int32_t listType, bool thumbnails) {
    TZ_ASSERT_MAIN_THREAD();
    auto* list = unknown_cast<SearchResultList>(viewer.get());
    if (!list) return;
    list->setShowCategories(showCategories);
    list->setViewOptions(listType);
    // Read after both setters, so whatever they leave in the options is kept and only the
    // thumbnail bit differs.
    const std::uint64_t style =
        thumbnails ? (list->viewOptions | kThumbnailStyle) : (list->viewOptions & ~kThumbnailStyle);
    // An unchanged style sends neither the view property nor the change signal.
    if (style == list->viewOptions) return;
    list->viewOptions = style;
    if (auto* control = unknown_cast<ItemView>(list->getItemView()))
        if (IView* view = control->getView()) {
            VariantData data;
            data.type = VariantData::kInt;
            data.intValue = static_cast<std::int64_t>(style);
            view->setProperty(kViewStyle, data);
        }
    Message changed{MutableCString(MessageID::kChanged)};
    list->signal(changed);
}

} // namespace tz
