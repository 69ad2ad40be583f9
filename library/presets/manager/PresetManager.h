// PresetManager: the process-wide component that opens, finds, removes and renames presets of every kind,
// runs the queries of a kind on its worker pool and announces changed preset files; the singleton that
// hands it out and the start-up call that registers its data converters. It is a facade: each role is a
// part of its own (PresetFiles, PresetKindQueries, PresetSubFolders, PresetFavorites, PresetScanner,
// PresetManagerCommands, PresetWorker) over the attached index (PresetIndexSlot).
#pragma once

#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "library/presets/manager/IPresetManager.h"
#include "library/presets/manager/PresetFavorites.h"
#include "library/presets/manager/PresetFiles.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetKindQueries.h"
#include "library/presets/manager/PresetScanner.h"
#include "library/presets/manager/PresetSubFolders.h"
#include "library/presets/manager/PresetWorker.h"
#include "library/presets/registry/IPresetFileRegistry.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class PresetDescriptorStore;

/** Every part of the preset system reaches it through IPresetManager (presetManagerInstance); it is also
    the registry's IPresetManagerAccess while it lives. Without an index store the operations of the index
    answer null, false or nothing; presetExists, hasPresets, collectSubFolders, presetCreated, presetRemoved
    and the sub folders work with a store a caller attaches. So do the favourites, which the settings
    "PresetManager" keep: read at construction when the file reads (a damaged one is set aside), written at
    the first terminate. Main thread, except getPresets, which the worker pool runs. */
class PresetManager : public Implements<Component, IPresetManager>, public IPresetManagerAccess {
    DECLARE_CLASS(PresetManager, Component)
public:
    static constexpr const char* kName = "PresetManager";

    /** The favourites' records ("PresetFavorite", "PresetFavoritesList"). */
    using FavoriteItem = PresetFavorites::FavoriteItem;
    using FavoritesList = PresetFavorites::FavoritesList;

    /** The channel the parts announce on, and the one the manager hears moved folders on. */
    static constexpr const char* kChannel = "Zorv.PresetManager";
    static constexpr const char* kFileSystemChannel = "Zorv.FileSystem";
    static constexpr const char* kFileMoved = "FileMoved";

    /** Subscribes to "Zorv.FileSystem" and becomes the registry's access. */
    PresetManager();
    /** The component part, both sort-folder sets and the index store. */
    PresetManager(const PresetManager& other);
    PresetManager& operator=(const PresetManager&) = delete;
    /** Detaches unless that was done, and stops being the process-wide instance. */
    ~PresetManager() override;

    /** Stops listening to "Zorv.FileSystem", drops what the signal handler keeps for it and stops being the
        registry's access. The terminate step calls it, on the main thread, before it lets the manager go. */
    void detach();

    Object* clone() const override;

    /** Releases the index store, then the component's terminate. */
    tresult terminate() override;
    /** "FileMoved" on "Zorv.FileSystem" (source and destination locations, and a third argument that is
        true when given): a folder moved into a preset location, with an index attached, has each preset
        indexed below the source announced as removed and each preset file below the destination as
        created. Anything else goes to the component. Main thread. */
    void notify(ISubject* subject, IMessage& message) override;
    /** True for "Presets"; other categories as a component answers them. */
    bool checkCommandCategory(const CommandRequest& command) override;
    /** The first row of the command table whose category is the command's and whose name is empty or the
        command's runs; every one answers true (a check-only request does no work). A command no row takes
        goes to the children. */
    bool interpretCommand(const CommandRequest& command) override;
    /** Lists the manager's commands in the process-wide command definitions, once. Start-up calls it
        before the application declares that list. */
    static void declareCommands();

    /** "presetExists" (metaInfo: Attributes, presetName: string, fileType: FileType = null): 1 or 0. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;

    /** Attaches an index store (retained; null detaches), filled as filling says. When a kind is filled
        as asked, the operations that answer about a kind (the default preset, the presets of a kind, whether
        one exists or the kind has any, its sub folders and favourites) have it indexed first, on the main
        thread. */
    void setIndexStore(PresetDescriptorStore* store,
                       PresetIndexFilling filling = PresetIndexFilling::kByUpdate);
    PresetDescriptorStore* getIndexStore() const { return index.get(); }

    // IPresetManager
    [[nodiscard]] ObjectRef<IPreset> toPreset(IUnknown* object) override;
    /** The handler of url's type opens it; a collection gives the member that "preset" names (a number of
        0 or more), else the one its other parameters choose, else itself. */
    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url& url) override;
    [[nodiscard]] ObjectRef<IPreset> getDefaultPreset(IPresetHandler& handler,
                                                      IAttributes& metaInfo) override;
    bool isPresetFileType(const FileType& fileType) override;
    /** Holds the published registry's lock shared; null without an index store. Any thread. */
    [[nodiscard]] ObjectRef<ObjectArray> getPresets(IAttributes* metaInfo) override;
    bool getPresetsAsync(IObserver* observer, IAttributes* metaInfo) override;
    void cancelGetPresets(IObserver* observer) override;
    /** Brings the index in line with the locations of every handler (none without an index): new
        locations scanned, gone ones dropped, the others synchronised (in a quick update only those whose
        title changed, and those of handlers with kRescanOnQuickUpdate); then "PresetsRefreshed". Main
        thread. */
    void updatePresets(bool quick) override;
    /** A descriptor titled name: of metaInfo's class and sub folder when given, with fileType's extension
        when given. False without an index. */
    bool presetExists(IAttributes* metaInfo, const String& name, const FileType* fileType) override;
    /** Whether metaInfo's class key is among the index's classes that have presets. */
    bool hasPresets(IAttributes& metaInfo) override;
    /** Removes the file (mode 2) when it exists; a file already gone is announced all the same. */
    bool removePreset(IPreset& preset) override;
    /** The new name made legal with the old type's extension; a package folder with another extension
        keeps none. False when something else is at the new location (a change of letter case only is
        allowed on a file system blind to case). */
    bool renamePreset(IPreset& preset, const String& newName, Url* newUrl) override;
    /** Moves the preset file below the location's root into path; a read-only preset is copied into the
        write location instead. False when it is in that sub folder already. Needs no index. */
    bool movePresetToSubFolder(IPreset& preset, const String& path) override;
    /** The sub-folder operations keep a list per class key (not saved) and need an index store; without
        one they do nothing and answer false or null. Paths are stored normalized ("A/B"); a path that
        would leave the location is refused with a warning. */
    void addSubFolder(IAttributes& metaInfo, const String& path) override;
    /** Moves the folder's presets into its parent (flattened) and drops it and the paths below it. */
    bool removeSubFolder(IAttributes& metaInfo, const String& path) override;
    /** Moves the folder's presets (structure kept) and list entries; one Removed and one Added signal. */
    bool moveSubFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) override;
    bool renameSubFolder(IAttributes& metaInfo, const String& path, const String& newName) override;
    bool hasSubFolder(IAttributes& metaInfo, const String& path) override;
    [[nodiscard]] ObjectRef<Iterator> getSubFolders(IAttributes& metaInfo) override;
    /** Favourites are kept per class key and looked up through the index: without a store they do
        nothing and answer false, null or an empty text. A preset's favourite url is made relative to the
        preset location it lies in. */
    bool isFavorite(IPreset& preset) override;
    String getFavoriteSortPath(IPreset& preset) override;
    /** Sends "PresetFavoritesChanged" (class key, empty path), deferred, whenever preset has meta
        information. */
    void setFavorite(IPreset& preset, bool state, const String& sortPath) override;
    /** The first preset of each favourite that the index finds and that opens; favourites whose file is
        gone are left out but kept. */
    [[nodiscard]] ObjectRef<ObjectArray> getFavorites(IAttributes& metaInfo) override;
    void addFavoriteFolder(IAttributes& metaInfo, const String& path) override;
    /** The favourites in the folder or below it go to its parent. */
    void removeFavoriteFolder(IAttributes& metaInfo, const String& path) override;
    void moveFavoriteFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) override;
    void renameFavoriteFolder(IAttributes& metaInfo, const String& path, const String& newName) override;
    [[nodiscard]] ObjectRef<Iterator> getFavoriteFolders(IAttributes& metaInfo) override;
    bool hasFavorites(IAttributes& metaInfo, const String& folderPath) override;
    /** A PresetSearcher for a search description over the attached index; null without an index or
        description. */
    [[nodiscard]] ObjectRef<IUnknown> createSearcher(IUnknown* searchDescription) override;
    /** Inside a preset location: the index follows the file (an unchanged file time changes nothing), then
        "PresetCreated"; a native path is also announced as "FileCreated". */
    void presetCreated(const Url& url, IPreset& preset) override;
    /** The index drops the file's descriptor, then "PresetRemoved". */
    void presetRemoved(const Url& url, IPreset& preset) override;
    void collectSubFolders(std::vector<String>& out, IAttributes& metaInfo) override;

    // IPresetManagerAccess (the rest is shared with IPresetManager)
    bool presetExists(IAttributes& metaInfo, const String& name, const FileType* fileType) override {
        return presetExists(&metaInfo, name, fileType);
    }

    /** Whether url lies below one of the locations of a registered handler, asked for metaInfo (may be
        null) and for no meta information (the class folders of a kind differ from those of none). */
    static bool liesInPresetLocation(const Url& url, IAttributes* metaInfo);

    /** Moves the preset file of oldPreset to newUrl and announces the change; subFolder (may be null)
        becomes the new preset's "Preset:SubFolder". */
    bool movePresetFile(IPreset& oldPreset, const Url& oldUrl, const Url& newUrl, const String* subFolder);

private:
    // Each role is a part of its own; the manager answers IPresetManager by handing each call to one.
    PresetIndexSlot index;
    NamedSubscription fileSystem TZ_GUARDED_BY(theMainThread){kFileSystemChannel, this};
    NamedSubject managerChannel TZ_GUARDED_BY(theMainThread){kChannel};
    PresetFavorites favorites TZ_GUARDED_BY(theMainThread);
    PresetFiles files TZ_GUARDED_BY(theMainThread);
    PresetSubFolders subFolders TZ_GUARDED_BY(theMainThread);
    // The worker's queries run getPresets: they reach the queries, and the scanner, which does nothing off
    // the main thread.
    PresetKindQueries queries{index};
    PresetScanner scanner{index, managerChannel, files};
    bool favoritesWritten TZ_GUARDED_BY(theMainThread) = false;
};

/** The process-wide manager (no new reference), made on first use as a child of the root component and
    published in the object table as "PresetManager" under IPresetManager::iid; outside the main module it
    is fetched from the main module's table first. Main thread. */
IPresetManager* presetManagerInstance();
/** The manager made by presetManagerInstance while it lives, else null. */
PresetManager* presetManagerObject();

/** Ends both preset singletons: the manager leaves the object table and the root component and is
    released, then the file registry ends (terminatePresetSystem). The next call makes them again. Main
    thread. */
void terminatePresetSingletons();

/** Registers the data converters of the manager with the process-wide converter registry: locations of
    protocol "class" or of a preset file type become presets; outside the main module, file descriptions
    of a preset type too. Later calls do nothing while that registry lives. Main thread. */
void registerPresetManagerConverters();

/** Makes presetManagerInstance behave as in a module other than the main one (true), for tests. */
void setPresetSystemOutsideMainModule(bool outside);

} // namespace tz
