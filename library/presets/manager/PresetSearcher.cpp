/*
 * Answers a browser search from the preset index instead of walking folders. The description's
 * terms, text and options become a PresetSearch, and the start point's parameters become the
 * attributes that restrict it to a class. The search then runs under a shared hold on the
 * published registry's lock, passing hits to the sink and asking the progress object whether to
 * stop.
 */
#include "library/presets/manager/PresetSearcher.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/text/Dictionaries.h"

namespace tz {

PresetSearcher::PresetSearcher(ISearchDescription& description, PresetDescriptorStore& store)
    : description(retainRef(&description)), store(retainRef(&store)) {}

PresetSearcher::~PresetSearcher() = default;

tresult PresetSearcher::find(ISearchResultSink& sink, IFileProgress* progress) {
    PresetSearch search;
    for (std::int32_t i = 0; i < description->getTermCount(); i++)
        search.terms.push_back(description->getTerm(i));
    search.wholeText = description->getSearchTerms();
    // Only the all-terms bit is passed on; other option bits of the description have no effect
    // here.
    search.options = description->getOptions() & kSearchAllTerms;
    auto startInfo = makeRef<Attributes>();
    if (const IStringDictionary* parameters = description->getStartPoint().getParameterList())
        for (const char* key : {"class", "category"}) {
            // An absent parameter leaves its attribute unset rather than empty.
            if (const IString* value = parameters->lookupValue(String(key).getText()))
                Attributes::setString(*startInfo, key, String(const_cast<IString*>(value), false));
        }
    search.startInfo = startInfo.get();

    // The index is read as the manager's queries read it: with the registry's lock held shared.
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid);
    ObjectRef<ILockProvider> provider = adoptRef(tz::queryInterface<ILockProvider>(published.get()));
    AdvancedLockHold hold(provider ? provider->getLock() : nullptr, IAdvancedLock::kShared);
    // Each hit goes out as a new Url whose reference detach gives up to the sink. A null progress
    // never cancels.
    const std::int32_t result = searchPresets(
        *store, search, [&](const Url& url) { sink.addResult(makeRef<Url>(url).detach()->asUnknown()); },
        [&] { return progress && progress->isCancelled(); });
    if (result == kSearchCancelled) return kCancelled;
    if (result == kSearchNoClass) return kNothingFound;
    return kResultOk;
}

} // namespace tz
