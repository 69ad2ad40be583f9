/*
 * Keeps the file on disk, its index entry and what listeners on the channel hear in step while
 * presets are opened, renamed, moved or removed. Opening picks a handler from the url and runs
 * through openWithHandler, which getDefaultPreset also enters directly with the handler it was
 * given. A rename only works out a legal target and hands it to movePresetFile. Moves and removals
 * touch the disk first and stop there on failure; after that, presetRemoved and presetCreated
 * update the index before they signal.
 */
#include "library/presets/manager/PresetFiles.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/data/Condition.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetFolderSync.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetFavorites.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/manager/PresetPaths.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <string>

namespace tz {

namespace {

ObjectRef<Message> makeMessage(const char* id, IPreset* preset) {
    Variant argument;
    argument.setObject(Object::castFrom(preset)); // the message holds a reference of its own
    return makeRef<Message>(MutableCString(id), argument);
}

/** Steps 2 to 5 of opening with a known handler. */
ObjectRef<IPreset> openWithHandler(IPresetHandler& handler, const Url& url, PresetDescriptorStore* index) {
    ObjectRef<PresetDescriptor> descriptor;
    if (index) {
        // The descriptor describes the whole file, not one member of a collection.
        Url file(url);
        // Only the copy loses the member number; url keeps it, because the choice of a collection
        // member further down still reads it.
        file.getParameters().removeEntry(String(SubPreset::kIndexParameter).getText());
        descriptor = findDescriptor(*index, file);
    }
    ObjectRef<IPreset> preset =
        handler.openPreset(url, descriptor ? static_cast<IPresetDescriptorData*>(descriptor.get()) : nullptr);
    if (!preset) return {};
    if (index) {
        // A known preset takes its sub folder from the descriptor. An unknown one in a preset
        // location gets it worked out from its place on disk, and set before the preset is handed
        // to the store.
        if (descriptor) {
            writeSubFolderToMetaInfo(*descriptor, *preset);
        } else if (PresetFiles::liesInPresetLocation(url, preset->getMetaInfo())) {
            if (IAttributes* metaInfo = preset->getMetaInfo()) {
                const String subFolder = getPresetSubFolderOf(handler, *metaInfo, url);
                Attributes::setString(*metaInfo, MetaInfo::kSubFolder, subFolder);
            }
            (void)addPresetToStore(*index, url, *preset);
        }
    }
    ObjectRef<IPresetCollection> collection = adoptRef(tz::queryInterface<IPresetCollection>(preset.get()));
    if (!collection) return preset;
    const std::int32_t member = getPresetIndexParameter(url);
    // Zero is a valid member, so only a negative number means that none was asked for and the
    // collection itself is returned.
    if (member >= 0) return collection->getPreset(member);
    // No collection here chooses a member by other parameters: the collection answers for itself.
    return preset;
}

} // namespace

ObjectRef<IPreset> openIndexedPreset(const Url& url, PresetDescriptorStore* index) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetHandler* handler = presetFileRegistryInstance().getHandlerForUrl(url);
    if (!handler) return {};
    return openWithHandler(*handler, url, index);
}

// The three references are kept, not owned: the slot, the channel and the favourites must outlive
// this object.
PresetFiles::PresetFiles(PresetIndexSlot& index, NamedSubject& channel, PresetFavorites& favorites)
    : index(index), channel(channel), favorites(favorites) {}

// The store is fetched from the slot on each call and not kept, so a store attached later is used
// from the next call on.
ObjectRef<IPreset> PresetFiles::openPreset(const Url& url) { return openIndexedPreset(url, index.get()); }

bool PresetFiles::liesInPresetLocation(const Url& url, IAttributes* metaInfo) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    // Two passes: the locations for metaInfo, then those for no meta information. When metaInfo is
    // null the first pass already was the second one, and the break below ends the loop.
    for (IAttributes* kind : {metaInfo, static_cast<IAttributes*>(nullptr)}) {
        for (std::int32_t h = 0; h < registry.countHandlers(); h++) {
            IPresetHandler* handler = registry.getHandler(h);
            Url location;
            // Locations are numbered from 0 and a handler ends its list by answering false.
            for (std::int32_t i = 0; handler->getLocation(location, kind, i); i++)
                if (location.contains(url)) return true;
        }
        if (!metaInfo) break;
    }
    return false;
}

ObjectRef<IPreset> PresetFiles::getDefaultPreset(IPresetHandler& handler, IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    Url location;
    for (std::int32_t i = 0; handler.getLocation(location, &metaInfo, i); i++) {
        String path = location.getPath();
        // Without the slash, a location "Presets" would give "Presetsdefault" and not
        // "Presets/default".
        if (!path.endsWith(String("/"))) path.append(String("/"));
        path.append(String(PresetFiles::kDefaultPresetName));
        Url candidate(location);
        candidate.setPath(path, IUrl::kFile);
        candidate.setFileType(handler.getFileType(), true);
        if (!locationExists(candidate)) continue;
        // A file that exists but does not open does not end the search; the next location is
        // tried, and after the last one the index.
        if (ObjectRef<IPreset> preset = openWithHandler(handler, candidate, index.get())) return preset;
    }
    if (!index.get()) return {};
    ObjectRef<Condition> kind = makeClassCondition(metaInfo);
    Condition* title = nullptr;
    Condition* noSubFolder = nullptr;
    Condition* both = nullptr;
    Condition* all = nullptr;
    (void)Condition::createPropertyEquals(&title, "title", Variant(String(PresetFiles::kDefaultPresetName)));
    (void)Condition::createPropertyEquals(&noSubFolder, "subFolder", Variant(String()));
    (void)Condition::createAnd(&both, title, noSubFolder);
    (void)Condition::createAnd(&all, kind.get(), both);
    // The create calls hand out raw pointers; held adopts all four, so they are released on
    // return. held[3] is the whole condition: the class, and title "default" with an empty sub
    // folder.
    ObjectRef<Condition> held[] = {adoptRef(title), adoptRef(noSubFolder), adoptRef(both), adoptRef(all)};
    ObjectRef<Iterator> cursor = adoptRef(index.get()->query(PresetDescriptor::typeInfo, held[3].get()));
    Url found;
    bool hit = false;
    while (cursor && !cursor->done())
        if (auto* descriptor = unknown_cast<PresetDescriptor>(cursor->nextObject())) {
            found = descriptor->getUrl();
            hit = true;
            break;
        }
    // The query is let go before openPreset, which goes back to the same store and may add to it.
    // found is a copy, so it stays valid.
    cursor = nullptr;
    return hit ? openPreset(found) : ObjectRef<IPreset>();
}

bool PresetFiles::removePreset(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    Url url;
    // A member of a collection shares its file with the others, so removing that file would take
    // them along.
    if (!preset.getUrl(url) || url.isEmpty() || refusedAsCollectionMember(url)) return false;
    // A file that is already gone counts as removed: the disk step is skipped, but the index entry
    // is still dropped and the removal announced.
    if (locationExists(url)) {
        std::string path;
        if (!fileSystemPath(url, path)) return false;
        IFileSystem& files = ZorvGetFileSystem();
        const bool removed = url.getType() == IUrl::kFolder
                                 ? files.removeFolder(path.c_str(), IFileSystem::kRemoveToWasteBin)
                                 : files.removeFile(path.c_str(), IFileSystem::kRemoveToWasteBin);
        // On failure the preset stays indexed and nothing is announced.
        if (!removed) return false;
    }
    presetRemoved(url, preset);
    return true;
}

bool PresetFiles::renamePreset(IPreset& preset, const String& newName, Url* newUrl) {
    TZ_ASSERT_MAIN_THREAD();
    Url oldUrl;
    // A preset without a file is not renamed: answering success would show a name it does not have.
    if (!preset.getUrl(oldUrl) || oldUrl.isEmpty()) return false;
    if (refusedAsCollectionMember(oldUrl)) return false;
    String oldName;
    oldUrl.getName(oldName, true);
    String folderExtension;
    // Only a folder's own name is examined here: "Kit.abc" gives "abc", while a folder without a
    // dot, or a plain file, leaves folderExtension empty.
    if (oldUrl.getType() == IUrl::kFolder) {
        const std::int32_t dot = oldName.find(String("."), true, true);
        if (dot >= 0) folderExtension = oldName.subString(dot + 1);
    }
    // The requested name is made legal for the file system first; if nothing is left of it, the
    // rename is refused.
    const String legal = String::fromUTF8(ZorvMakeLegalFileName(newName.toUTF8().c_str()));
    if (legal.isEmpty()) return false;
    const FileType type = oldUrl.getFileType();
    Url target(oldUrl);
    target.setName(legal, IUrl::kFile);
    target.setFileType(type, false);
    // Case is ignored, so a folder "Kit.ABC" of a type with extension "abc" is left alone; with a
    // different ending the target's extension is set to empty.
    if (!folderExtension.isEmpty() && folderExtension.compare(type.getExtension(), IString::kIgnoreCase) != 0)
        target.setExtension(String(), true);
    // The name was set as a file's; this gives the target the old kind back, so a folder preset
    // stays a folder.
    target.applyType(oldUrl.getType());
    if (locationExists(target)) {
        String targetName;
        target.getName(targetName, true);
        // Where case does not count, renaming "bass" to "Bass" finds the preset's own file at the
        // target, and that may go on. An unchanged name also finds it but is refused, as is a name
        // taken by another file.
        const bool caseOnly = !ZorvIsFileSystemCaseSensitive() &&
                              oldName.compare(targetName, IString::kIgnoreCase) == 0 &&
                              !(oldName == targetName);
        if (!caseOnly) return false;
    }
    // Filled in before the move is tried, so it is the preset's location only if the answer is
    // true.
    if (newUrl) *newUrl = target;
    return movePresetFile(preset, oldUrl, target, nullptr);
}

bool PresetFiles::movePresetFile(IPreset& oldPreset, const Url& oldUrl, const Url& newUrl,
                                 const String* subFolder) {
    std::string from, to;
    if (!fileSystemPath(oldUrl, from) || !fileSystemPath(newUrl, to)) return false;
    // Read while the file is still where the preset knows it.
    ObjectRef<IAttributes> oldInfo = retainRef(oldPreset.getMetaInfo());
    // Looked up before the move but changed only after it succeeds, so a failed move leaves the
    // favourite as it was.
    PresetFavorites::FavoriteItem* favorite = favorites.find(oldPreset, false);
    if (!ZorvGetFileSystem().moveFile(from.c_str(), to.c_str())) return false;
    if (favorite && oldInfo) favorites.followMove(*favorite, newUrl, *oldInfo);
    ObjectRef<IPreset> newPreset = openPreset(newUrl);
    if (newPreset) {
        IAttributes* newInfo = newPreset->getMetaInfo();
        if (oldInfo && newInfo) {
            // The old meta information replaces the new preset's, unless both are the same object.
            // The copy brings the old title and sub folder along, which is why the title, and a
            // given sub folder, are set after it.
            if (oldInfo.get() != newInfo) newInfo->copyFrom(*oldInfo);
            MetaInfo::setTitle(*newInfo, newPreset->getPresetName());
            if (subFolder) Attributes::setString(*newInfo, MetaInfo::kSubFolder, *subFolder);
        }
    }
    // The old location is dropped before the new one is announced. If the moved file does not
    // open, only the removal is announced, yet the answer is true because the file did move.
    presetRemoved(oldUrl, oldPreset);
    if (newPreset) presetCreated(newUrl, *newPreset);
    return true;
}

void PresetFiles::signal(const char* messageID, IPreset& preset) {
    ObjectRef<Message> message = makeMessage(messageID, &preset);
    channel.signal(*message);
}

void PresetFiles::presetCreated(const Url& url, IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    if (liesInPresetLocation(url, preset.getMetaInfo())) {
        // The index is updated before the signal, so a listener that queries it finds the new
        // preset. A failed update only warns; the signal is sent regardless.
        if (index.get() && !indexWrittenPreset(*index.get(), url, preset))
            debugWarning("Preset manager: the index does not follow \"%s\".\n", pathText(url).c_str());
        signal(PresetFiles::kPresetCreated, preset);
    }
    // Independent of the test above: a preset saved outside the preset locations is neither
    // indexed nor announced as a preset, but its file still is.
    if (url.isNativePath()) {
        Url copy(url);
        signalFileSystem(PresetFiles::kFileCreated, copy);
    }
}

void PresetFiles::presetRemoved(const Url& url, IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    if (index.get() && !removePresetFromStore(*index.get(), url))
        debugWarning("Preset manager: the index keeps \"%s\".\n", pathText(url).c_str());
    // Sent whether or not the index had the preset and wherever it lay, unlike the created signal,
    // which is limited to preset locations.
    signal(PresetFiles::kPresetRemoved, preset);
}

} // namespace tz
