/*
 * Connects the browser's search to the preset manager: the manager makes the searcher, and this
 * provider supplies the result filter and the class to search in. The filter and start point are
 * set from outside on the main thread.
 */
#include "library/presets/browser/PresetSearchProvider.h"

#include "foundation/storage/files/FileSearch.h"
#include "library/presets/manager/PresetManager.h"
#include "platform/text/Dictionaries.h"

namespace tz {

DEFINE_CLASS(PresetSearchProvider, SearchProvider, "PresetSearchProvider");
CLASS_INITIALIZER(PresetSearchProvider) =
    ClassDescription::Initializer(PresetSearchProvider::typeInfo).registerClass();

PresetSearchProvider::PresetSearchProvider() = default;

PresetSearchProvider::PresetSearchProvider(const PresetSearchProvider& other)
    : SearchProvider(other), resultFilter(other.resultFilter) {}

PresetSearchProvider::~PresetSearchProvider() = default;

ISearcher* PresetSearchProvider::createSearcher(ISearchDescription& description) {
    IPresetManager* manager = presetManagerInstance();
    if (!manager) return nullptr;
    // The local reference lets go of the searcher on return; the reference queryInterface adds is
    // the one the caller receives and must release.
    ObjectRef<IUnknown> searcher = manager->createSearcher(&description);
    return searcher ? tz::queryInterface<ISearcher>(searcher.get()) : nullptr;
}

// The same filter serves each location. The provider keeps the reference, so the pointer holds
// only until the filter is replaced or the provider goes.
IUrlFilter* PresetSearchProvider::getResultFilter(const Url&) {
    TZ_ASSERT_MAIN_THREAD();
    return resultFilter.get();
}

void PresetSearchProvider::setResultFilter(IUrlFilter* filter) {
    TZ_ASSERT_MAIN_THREAD();
    resultFilter.assign(filter);
}

void PresetSearchProvider::setPresetClass(const String& classID) {
    // A "class" location: the search then has a place to look in, as its field shows.
    startPoint.setProtocol(String("class"));
    startPoint.getParameters().setEntry(String("class").getText(), classID.getText());
}

} // namespace tz
