// PresetFiles: the preset manager's file operations: opening a preset (with what the index knows of it),
// the default preset of a kind, removing, renaming and moving preset files, and the announcements of
// created and removed presets that keep the index in step.
#pragma once

#include "foundation/objects/core/String.h"
#include "platform/base/ObjectRef.h"

namespace tz {

class IAttributes;
class IPreset;
class IPresetHandler;
class NamedSubject;
class PresetDescriptorStore;
class PresetFavorites;
class PresetIndexSlot;
class Url;

/** The handler of url's type opens it, given the index's descriptor when index (may be null) has one; a
    preset in a preset location that the index lacks is added to it. A collection gives the member that
    "preset" names (a number of 0 or more), else itself. Main thread. */
[[nodiscard]] ObjectRef<IPreset> openIndexedPreset(const Url& url, PresetDescriptorStore* index);

/** Without an index the file operations work on the disk alone and announce all the same. Main thread,
    except liesInPresetLocation. */
class PresetFiles {
public:
    /** Announced on the manager's channel; "FileCreated" also goes to the file system's. */
    static constexpr const char* kPresetCreated = "PresetCreated";
    static constexpr const char* kPresetRemoved = "PresetRemoved";
    static constexpr const char* kFileCreated = "FileCreated";
    /** The name of a kind's default preset file. */
    static constexpr const char* kDefaultPresetName = "default";

    PresetFiles(PresetIndexSlot& index, NamedSubject& channel, PresetFavorites& favorites);

    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url& url);
    /** The file "default" of the kind in one of handler's locations, else the index's preset titled
        "default" without a sub folder. */
    [[nodiscard]] ObjectRef<IPreset> getDefaultPreset(IPresetHandler& handler, IAttributes& metaInfo);
    /** Whether url lies below one of the locations of a registered handler, asked for metaInfo (may be
        null) and for no meta information. */
    static bool liesInPresetLocation(const Url& url, IAttributes* metaInfo);

    bool removePreset(IPreset& preset);
    bool renamePreset(IPreset& preset, const String& newName, Url* newUrl);
    /** Moves the preset file of oldPreset to newUrl and announces the change; subFolder (may be null)
        becomes the new preset's "Preset:SubFolder". A favourite follows the file. */
    bool movePresetFile(IPreset& oldPreset, const Url& oldUrl, const Url& newUrl, const String* subFolder);

    void presetCreated(const Url& url, IPreset& preset);
    void presetRemoved(const Url& url, IPreset& preset);

private:
    void signal(const char* messageID, IPreset& preset);

    PresetIndexSlot& index;
    NamedSubject& channel;
    PresetFavorites& favorites;
};

} // namespace tz
