// PresetKindQueries: what the preset manager's index answers about the presets of a kind: the presets
// themselves (from any thread), a searcher, whether a title exists, whether the kind has presets and its
// indexed sub folders.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

#include <vector>

namespace tz {

class FileType;
class IAttributes;
class IUnknown;
class PresetIndexSlot;

/** Without an index store each answers null, false or nothing. Main thread, except getPresets. */
class PresetKindQueries {
public:
    explicit PresetKindQueries(PresetIndexSlot& index) : index(index) {}

    /** Holds the published registry's lock shared. Any thread. */
    [[nodiscard]] ObjectRef<ObjectArray> getPresets(IAttributes* metaInfo);
    /** A PresetSearcher for a search description over the index; null without a description. */
    [[nodiscard]] ObjectRef<IUnknown> createSearcher(IUnknown* searchDescription);
    /** A descriptor titled name: of metaInfo's class and sub folder when given, with fileType's extension
        when given. */
    bool presetExists(IAttributes* metaInfo, const String& name, const FileType* fileType);
    /** Whether metaInfo's class key is among the index's classes that have presets. */
    bool hasPresets(IAttributes& metaInfo);
    void collectSubFolders(std::vector<String>& out, IAttributes& metaInfo);

private:
    PresetIndexSlot& index;
};

} // namespace tz
