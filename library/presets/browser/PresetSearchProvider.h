// PresetSearchProvider: lets the browser's search look for presets in the preset manager's index, with the
// result filter the preset browser keeps in step with its preset filter.
#pragma once

#include "foundation/objects/core/String.h"
#include "library/browser/search/SearchProvider.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

/** Main thread; the searchers it makes run on the search's worker. */
class PresetSearchProvider : public SearchProvider {
    DECLARE_CLASS(PresetSearchProvider, SearchProvider)
public:
    PresetSearchProvider();
    /** Shares the result filter. */
    PresetSearchProvider(const PresetSearchProvider& other);
    ~PresetSearchProvider() override;

    Object* clone() const override { return new PresetSearchProvider(*this); }

    /** The preset manager's searcher for description (the caller's reference), or null without index. */
    ISearcher* createSearcher(ISearchDescription& description) override;
    IUrlFilter* getResultFilter(const Url& location) override;

    /** Replaces the result filter (retained; null: none). Clones made before keep theirs. */
    void setResultFilter(IUrlFilter* filter);
    /** Makes the start point a "class" location whose "class" parameter restricts the search to the
        class ID. */
    void setPresetClass(const String& classID);

private:
    ObjectRef<IUrlFilter> resultFilter TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
