// IPresetManager: the one way into the process-wide preset manager for every other part of the preset
// system: opening, finding, removing and renaming presets, the queries of a kind of preset, its sub folders
// and favourites, and the announcements of new and removed preset files.
#pragma once

#include "foundation/storage/url/FileType.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/Unknown.h"

#include <cstdint>
#include <vector>

namespace tz {

class IAttributes;
class IObserver;
class IPreset;
class IPresetHandler;
class Iterator;
class ObjectArray;
class String;
class Url;

/** The operations in their slot order. A preset's kind is a meta-information list ("Class:ID",
    "Class:AltClassID", "Class:Category", "Preset:SubFolder"). The operations that need the preset index
    answer null, false or nothing while no index store is attached. Main thread, unless said. */
class IPresetManager : public IUnknown {
public:
    static constexpr UID iid{0x861A7175, 0xAC7B, 0x457C, 0xAC, 0xCD, 0x8B, 0x35, 0xDF, 0xCC, 0xEA, 0x9D};

    /** The object as a preset through the data converters, or null. */
    [[nodiscard]] virtual ObjectRef<IPreset> toPreset(IUnknown* object) = 0;
    /** The preset at url by its file type's handler; a collection location with "preset=n" gives that
        member. Null when no handler knows the type or nothing opens. */
    [[nodiscard]] virtual ObjectRef<IPreset> openPreset(const Url& url) = 0;
    /** The file "default" in the handler's locations for metaInfo, first location first; then the index's.
     */
    [[nodiscard]] virtual ObjectRef<IPreset> getDefaultPreset(IPresetHandler& handler,
                                                              IAttributes& metaInfo) = 0;
    /** Whether the file registry has a handler for the type. */
    virtual bool isPresetFileType(const FileType& fileType) = 0;
    /** Index: the presets of the kind (of all kinds with null). Any thread. */
    [[nodiscard]] virtual ObjectRef<ObjectArray> getPresets(IAttributes* metaInfo) = 0;
    /** Runs getPresets on the worker pool; observer (not retained: it cancels before it goes) receives
        "GetPresetsCompleted" with the list, empty when there is none, on the main thread. Whether the
        query was scheduled. */
    virtual bool getPresetsAsync(IObserver* observer, IAttributes* metaInfo) = 0;
    /** Cancels observer's queries: it receives nothing more. */
    virtual void cancelGetPresets(IObserver* observer) = 0;
    /** Index: reconciles the index with the preset locations. */
    virtual void updatePresets(bool quick) = 0;
    /** Index: whether a preset of the kind and sub folder has that name (with a file type: that type). */
    virtual bool presetExists(IAttributes* metaInfo, const String& name, const FileType* fileType) = 0;
    /** Index: whether the kind has presets. */
    virtual bool hasPresets(IAttributes& metaInfo) = 0;
    /** Deletes the preset's file and announces it; false without a location or when removal fails. */
    virtual bool removePreset(IPreset& preset) = 0;
    /** Renames the preset's file (true when it has none); newUrl (may be null) receives the new location. */
    virtual bool renamePreset(IPreset& preset, const String& newName, Url* newUrl) = 0;
    virtual bool movePresetToSubFolder(IPreset& preset, const String& subFolder) = 0;
    virtual void addSubFolder(IAttributes& metaInfo, const String& path) = 0;
    /** The folder operations answer false when one of the folder's presets did not move (the folder
        stays listed: it is still on the disk) or when the operation was refused. */
    virtual bool removeSubFolder(IAttributes& metaInfo, const String& path) = 0;
    virtual bool moveSubFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) = 0;
    virtual bool renameSubFolder(IAttributes& metaInfo, const String& path, const String& newName) = 0;
    virtual bool hasSubFolder(IAttributes& metaInfo, const String& path) = 0;
    [[nodiscard]] virtual ObjectRef<Iterator> getSubFolders(IAttributes& metaInfo) = 0;
    virtual bool isFavorite(IPreset& preset) = 0;
    virtual String getFavoriteSortPath(IPreset& preset) = 0;
    virtual void setFavorite(IPreset& preset, bool state, const String& sortPath) = 0;
    [[nodiscard]] virtual ObjectRef<ObjectArray> getFavorites(IAttributes& metaInfo) = 0;
    virtual void addFavoriteFolder(IAttributes& metaInfo, const String& path) = 0;
    virtual void removeFavoriteFolder(IAttributes& metaInfo, const String& path) = 0;
    virtual void moveFavoriteFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) = 0;
    virtual void renameFavoriteFolder(IAttributes& metaInfo, const String& path, const String& newName) = 0;
    [[nodiscard]] virtual ObjectRef<Iterator> getFavoriteFolders(IAttributes& metaInfo) = 0;
    virtual bool hasFavorites(IAttributes& metaInfo, const String& folderPath) = 0;
    /** Index: a searcher over the index for a search description, or null. */
    [[nodiscard]] virtual ObjectRef<IUnknown> createSearcher(IUnknown* searchDescription) = 0;
    /** A new or changed preset file: "PresetCreated" when url lies in a preset location, "FileCreated" on
        "Zorv.FileSystem" for a native path. */
    virtual void presetCreated(const Url& url, IPreset& preset) = 0;
    /** A deleted preset file: "PresetRemoved". */
    virtual void presetRemoved(const Url& url, IPreset& preset) = 0;
    /** Index: the distinct sub folders of the kind. */
    virtual void collectSubFolders(std::vector<String>& out, IAttributes& metaInfo) = 0;

protected:
    ~IPresetManager() = default;
};

} // namespace tz
