// PresetCollectionHandler: the preset handler of collection files, the location form that names one member
// of a collection, and the start-up call that puts the handler in the preset file registry.
#pragma once

#include "library/presets/model/Preset.h"

#include <cstdint>

namespace tz {

/** Collections are written to and found in the folders of preset files; a location with the parameter
    "preset" opens that member. One handler serves the program (presetCollectionHandlerInstance). */
class PresetCollectionHandler : public PresetHandler {
public:
    PresetCollectionHandler() = default;
    ~PresetCollectionHandler() override;

    std::uint32_t getFlags() override { return IPresetHandler::kCanLoad | IPresetHandler::kCanSave; }
    /** Objects that store themselves as several parts. */
    bool canHandle(IUnknown* object) override;
    /** The package handler's folders. */
    bool getWriteLocation(Url& out, IAttributes* metaInfo) override;
    bool getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) override;
    bool getSubFolder(String& out, IAttributes* metaInfo) override;
    FileType getFileType() override;
    /** With data, the whole collection described by it (the package is not opened); else the member that
        the location's "preset" parameter names (null outside the list), or the whole collection without
        one. Null for a location the package handler refuses. */
    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url& location, IPresetDescriptorData* data) override;
    /** A new collection to write: a PackageInfo source is shared, other sources' attributes copied. */
    [[nodiscard]] ObjectRef<IPreset> createPreset(const Url& location, IAttributes* metaSource) override;
};

/** The member index that location's "preset" parameter holds as a decimal number; -1 without the
    parameter or for text that is not such a number (signs, spaces and values past 32 bits included). */
std::int32_t getPresetIndexParameter(const Url& location);

/** The program's collection handler (no new reference), made on first use; the kernel's clean-up list
    releases it at shut-down. Main thread. */
PresetCollectionHandler& presetCollectionHandlerInstance();

/** Adds the collection handler to the process-wide preset file registry (not as default); later calls do
    nothing while that registry lives. Start-up calls it once, after the package handler. Main thread. */
void registerPresetCollectionHandler();

} // namespace tz
