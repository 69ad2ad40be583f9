/*
 * Keeps a list of sub folders for each preset kind and moves preset files so that the disk follows
 * it. Removing, moving and renaming a folder all go through moveFolderContents, which picks
 * presets from the index, opens them and hands each to movePresetToSubFolder. The list is changed
 * and the signals are sent after the files have moved, because the outcome decides which entries
 * stay.
 */
#include "library/presets/manager/PresetSubFolders.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetFiles.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/manager/PresetPaths.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace tz {

PresetSubFolders::PresetSubFolders(PresetIndexSlot& index, NamedSubject& channel, PresetFiles& files,
                                   ObjectRef<SortFolderListSet> lists)
    : index(index), channel(channel), files(files),
      lists(lists ? std::move(lists) : makeRef<SortFolderListSet>()) {}

void PresetSubFolders::signal(const char* messageID, const String& classKey, const String& path) {
    if (suppressSignals) return;
    auto message = makeRef<Message>(MutableCString(messageID), Variant(classKey), Variant(path));
    channel.signal(*message);
}

// Compares the preset's present sub folder with the normalized target, then copies a read-only
// preset or moves the file. A preset without location, meta info or handler, an unsound path and
// an unchanged sub folder all give false before the disk is touched.
bool PresetSubFolders::movePresetToSubFolder(IPreset& preset, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    Url url;
    IAttributes* metaInfo = preset.getMetaInfo();
    if (!preset.getUrl(url) || url.isEmpty() || !metaInfo) return false;
    IPresetHandler* handler = presetFileRegistryInstance().getHandlerForUrl(url);
    if (!handler) return false;
    const String target = normalizedSubFolder(path);
    if (!isSoundSubFolder(target)) return false;
    const String current = getPresetSubFolderOf(*handler, *metaInfo, url);
    if (current == target) return false;
    auto targetInfo = makeRef<Attributes>();
    Attributes::setString(*targetInfo, MetaInfo::kSubFolder, target);

    if (preset.isReadOnly()) {
        Url copy;
        if (!writeLocationForFileType(copy, url.getFileType(), metaInfo) ||
            !appendPresetSubFolder(copy, targetInfo.get()))
            return false;
        // copy names a folder until uniqueTarget makes it the file's location, so the folder's
        // path is read and the folder created first.
        std::string from, folder;
        if (!fileSystemPath(url, from) || !toFilePath(copy, folder) ||
            !ZorvGetFileSystem().createFolder(folder.c_str()) || !uniqueTarget(copy, url))
            return false;
        std::string to;
        if (!toFilePath(copy, to) || !ZorvGetFileSystem().copyFile(from.c_str(), to.c_str())) return false;
        if (ObjectRef<IPreset> copied = files.openPreset(copy)) files.presetCreated(copy, *copied);
        return true;
    }

    // Up from the preset's folder to the location's root, then down into the target.
    Url moved(url);
    moved.ascend();
    // The ascend above drops the file name and the loop drops one level per folder: for a file in
    // A/B, countFolders gives 2, so three steps in all reach the root.
    for (std::size_t up = countFolders(current); up > 0; up--)
        moved.ascend();
    std::string folder;
    if (!appendPresetSubFolder(moved, targetInfo.get()) || !toFilePath(moved, folder) ||
        !ZorvGetFileSystem().createFolder(folder.c_str()) || !uniqueTarget(moved, url))
        return false;
    return files.movePresetFile(preset, url, moved, &target);
}

// Records the folder in the kind's list; no folder is made on the disk here. Adding a path twice
// leaves one entry but sends the signal again, with the path as the caller wrote it.
void PresetSubFolders::addSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return;
    const String normalized = normalizedSubFolder(path);
    if (normalized.isEmpty() || !isSoundSubFolder(normalized)) return;
    const String classKey = presetClassKey(metaInfo);
    SortFolderList* list = lists->getList(classKey, true);
    if (!list) return;
    if (!list->contains(normalized)) list->add(normalized);
    signal(PresetSubFolders::kPresetSubFolderAdded, classKey, path);
}

// The presets move first, and the list changes only when moveFolderContents reports success.
// Removing A/B puts presets from both A/B and A/B/C into A. On false, those already moved stay in
// the parent.
bool PresetSubFolders::removeSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return false;
    const String normalized = normalizedSubFolder(path);
    if (normalized.isEmpty() || !isSoundSubFolder(normalized)) return false;
    const String parent = normalizedSubFolder(SortFolderList::getParentPath(normalized));
    // A preset that stayed keeps its folder on the disk, and so in the list.
    if (!moveFolderContents(metaInfo, normalized, parent, true)) return false;
    const String classKey = presetClassKey(metaInfo);
    if (SortFolderList* list = lists->getList(classKey, true)) list->removePath(normalized);
    signal(PresetSubFolders::kPresetSubFolderRemoved, classKey, path);
    return true;
}

// Moves the files first, then fits the list to what happened: a full move carries the entries
// over, a partial one keeps the old entry and adds the new one. Added is sent in both cases,
// Removed only after a full move.
bool PresetSubFolders::moveSubFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return false;
    const String from = normalizedSubFolder(oldPath);
    const String to = normalizedSubFolder(newPath);
    if (from.isEmpty() || !isSoundSubFolder(from) || !isSoundSubFolder(to)) return false;
    // A folder cannot go into itself: its presets would be moved again and again.
    if (inOrBelow(to, from)) {
        debugWarning("Preset sub folder \"%s\" cannot move into \"%s\"\n", from.toUTF8().c_str(),
                     to.toUTF8().c_str());
        return false;
    }
    // The former value is put back later rather than false, so a call made inside another move
    // leaves the outer one silent.
    const bool wasSuppressed = suppressSignals;
    suppressSignals = true;
    const bool moved = moveFolderContents(metaInfo, from, to, false);
    suppressSignals = wasSuppressed;
    const String classKey = presetClassKey(metaInfo);
    if (SortFolderList* list = lists->getList(classKey, true)) {
        // After a partial move both folders are on the disk.
        if (moved)
            (void)list->movePath(from, to);
        else if (!to.isEmpty() && !list->contains(to))
            list->add(to);
        tidyPaths(*list);
    }
    if (moved) signal(PresetSubFolders::kPresetSubFolderRemoved, classKey, oldPath);
    signal(PresetSubFolders::kPresetSubFolderAdded, classKey, to);
    return moved;
}

// A rename is a move to the path renamedPath builds, so moveSubFolder's checks, partial-move
// handling and signals apply.
bool PresetSubFolders::renameSubFolder(IAttributes& metaInfo, const String& path, const String& newName) {
    return moveSubFolder(metaInfo, path, normalizedSubFolder(renamedPath(path, newName)));
}

// Asks the list first, then the sub folders of the indexed presets, so a folder that was never
// added but holds presets is found too. The index comparison is exact, so path must already be
// normalized.
bool PresetSubFolders::hasSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return false;
    if (SortFolderList* list = lists->getList(presetClassKey(metaInfo), false))
        if (list->contains(path)) return true;
    std::vector<String> indexed;
    ::tz::collectSubFolders(*index.get(), indexed, &metaInfo);
    return std::find(indexed.begin(), indexed.end(), path) != indexed.end();
}

// Null without an index or a list. The iterator walks the list's own strings, so the list is
// handed to it as well and has to live as long.
ObjectRef<Iterator> PresetSubFolders::getSubFolders(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return {};
    SortFolderList* list = lists->getList(presetClassKey(metaInfo), true);
    if (!list) return {};
    return adoptRef<Iterator>(new RetainingIterator(list->getStrings().newIterator(), list));
}

// The descriptor's sub folder narrows the choice before a file is opened; the opened preset's own
// meta info then decides, since the target is built from it.
bool PresetSubFolders::moveFolderContents(IAttributes& metaInfo, const String& oldPath, const String& newPath,
                                          bool flatten) {
    bool allMoved = true;
    // The index's pattern match ignores letter case and its wildcard: the sub folders are compared here.
    std::vector<std::string> folders; // emptied folders, removed deepest first
    for (const ObjectRef<PresetDescriptor>& descriptor : queryClass(*index.get(), &metaInfo)) {
        if (!inOrBelow(descriptor->getSubFolder(), oldPath)) continue;
        ObjectRef<IPreset> preset = files.openPreset(descriptor->getUrl());
        if (!preset || !preset->getMetaInfo()) continue;
        String subFolder;
        (void)getStringAttribute(*preset->getMetaInfo(), subFolder, MetaInfo::kSubFolder);
        if (!inOrBelow(subFolder, oldPath)) continue;
        // The file's folder and its parents up to the old sub folder itself.
        Url folder(descriptor->getUrl());
        // subFolder is in or below oldPath here, so the unsigned difference cannot wrap. For A/B/C
        // with oldPath A, depth starts at 3 - 1 + 1 = 3 and the steps up note the folders C, B and
        // A. This happens before the move, from the place the file leaves.
        for (std::size_t depth = countFolders(subFolder) - countFolders(oldPath) + 1; depth > 0; depth--) {
            folder.ascend();
            std::string path;
            if (toFilePath(folder, path) && std::find(folders.begin(), folders.end(), path) == folders.end())
                folders.push_back(path);
        }
        String target = newPath;
        // Keeps the part below oldPath: with oldPath A/B, newPath X and subFolder A/B/C,
        // subString(4) gives C and the target is X/C. With an empty newPath it is C, without a
        // leading slash.
        if (!flatten && subFolder.length() > oldPath.length()) {
            if (!target.isEmpty()) target.append(String("/"));
            target.append(subFolder.subString(oldPath.length() + 1));
        }
        if (!movePresetToSubFolder(*preset, target)) {
            debugWarning("Preset \"%s\" could not be moved into \"%s\"\n",
                         preset->getPresetName().toUTF8().c_str(), target.toUTF8().c_str());
            allMoved = false;
        }
    }
    // A folder's path is longer than its parent's, so ordering by length puts children first, and
    // a parent left empty by their removal can go too.
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    IFileSystem& files = ZorvGetFileSystem();
    // Without kRemoveContents only an empty folder goes; any other stays.
    for (const std::string& path : folders)
        (void)files.removeFolder(path.c_str(), 0);
    return allMoved;
}

} // namespace tz
