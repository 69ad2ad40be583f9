// PresetSubFolders: the preset manager's sub folders of each kind: the list per class key (not saved)
// and the moves of preset files between sub folders that keep the disk in step with it.
#pragma once

#include "foundation/objects/core/String.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class IAttributes;
class IPreset;
class Iterator;
class NamedSubject;
class PresetFiles;
class PresetIndexSlot;

/** The list operations need an index store; without one they do nothing and answer false or null. Paths
    are stored normalized ("A/B"); a path that would leave the location is refused with a warning. Main
    thread. */
class PresetSubFolders {
public:
    /** Announced on the manager's channel. */
    static constexpr const char* kPresetSubFolderAdded = "PresetSubFolderAdded";
    static constexpr const char* kPresetSubFolderRemoved = "PresetSubFolderRemoved";

    /** lists: the sub-folder lists (shared with a copy of the manager; null: new ones). */
    PresetSubFolders(PresetIndexSlot& index, NamedSubject& channel, PresetFiles& files,
                     ObjectRef<SortFolderListSet> lists = {});
    const ObjectRef<SortFolderListSet>& getLists() const { return lists; }

    /** Moves the preset file below the location's root into path; a read-only preset is copied into the
        write location instead. False when it is in that sub folder already. Needs no index. */
    bool movePresetToSubFolder(IPreset& preset, const String& path);
    void addSubFolder(IAttributes& metaInfo, const String& path);
    /** Moves the folder's presets into its parent (flattened) and drops it and the paths below it. */
    bool removeSubFolder(IAttributes& metaInfo, const String& path);
    /** Moves the folder's presets (structure kept) and list entries; one Removed and one Added signal. */
    bool moveSubFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath);
    bool renameSubFolder(IAttributes& metaInfo, const String& path, const String& newName);
    bool hasSubFolder(IAttributes& metaInfo, const String& path);
    [[nodiscard]] ObjectRef<Iterator> getSubFolders(IAttributes& metaInfo);

private:
    void signal(const char* messageID, const String& classKey, const String& path) TZ_REQUIRES(theMainThread);
    /** Moves the presets of the kind in oldPath and below into newPath, flattened or keeping the
        structure below oldPath; folders emptied by it are removed, deepest first. False when a preset
        did not move. */
    bool moveFolderContents(IAttributes& metaInfo, const String& oldPath, const String& newPath,
                            bool flatten);

    PresetIndexSlot& index;
    NamedSubject& channel;
    PresetFiles& files;
    ObjectRef<SortFolderListSet> lists TZ_PT_GUARDED_BY(theMainThread);
    // Set while a move runs: it sends its own signals.
    bool suppressSignals TZ_GUARDED_BY(theMainThread) = false;
};

} // namespace tz
