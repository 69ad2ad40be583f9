// PresetSearcher: the browser search of presets: the search description's terms looked up in the preset
// index (not in the folders), each hit handed on as the preset's location.
#pragma once

#include "foundation/objects/core/Object.h"
#include "library/browser/files/SearchFaces.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class ISearchDescription;
class PresetDescriptorStore;

/** Made on the main thread, run on the search's worker. The class that restricts the search comes from
    the start point's parameters "class" (a class ID) or "category". */
class PresetSearcher : public Implements<Object, ISearcher> {
public:
    /** Both are retained. */
    PresetSearcher(ISearchDescription& description, PresetDescriptorStore& store);
    ~PresetSearcher() override;

    /** kResultOk, kCancelled, or kNothingFound when the description names no class. */
    tresult find(ISearchResultSink& sink, IFileProgress* progress) override;

private:
    ObjectRef<ISearchDescription> description;
    ObjectRef<PresetDescriptorStore> store;
};

} // namespace tz
