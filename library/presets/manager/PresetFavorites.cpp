/*
 * Keeps the user's favourite presets and favourite folders in memory, in one list per class key of
 * a preset kind, and reads and writes them as a settings file. A favourite pairs a preset's
 * location, made relative to its preset location where possible, with the sort path of the folder
 * it is shown in. Queries and changes pick the list by the key from the meta information, and
 * single presets are then looked up by comparing locations. Changing calls need an attached index
 * and announce themselves through a deferred signal. The lists are used without a lock, on the
 * main thread.
 */
#include "library/presets/manager/PresetFavorites.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetFiles.h"
#include "library/presets/manager/PresetIndexSlot.h"
#include "library/presets/manager/PresetManager.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/manager/PresetPaths.h"
#include "library/presets/model/Preset.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/threads/MainThread.h"

#include <utility>
#include <vector>

namespace tz {

// The registered names say PresetManager while the C++ scope is PresetFavorites, so one can't be
// derived from the other. The class filter below asks typeInfo for them.
DEFINE_CLASS_PERSISTENT(PresetFavorites::FavoriteItem, Object, "PresetManager::FavoriteItem",
                        "PresetFavorite");
DEFINE_CLASS_PERSISTENT(PresetFavorites::FavoritesList, SortFolderList, "PresetManager::FavoritesList",
                        "PresetFavoritesList");

namespace {

/** The classes the favourites file holds. */
const ClassFilter& favoriteClasses() {
    // Never destroyed: favourites may still be written while the kernel cleans up.
    static const ClassFilter* const filter = [] {
        // Starts from the plain data classes and adds the section, the list, the favourite and its
        // url. read and write share this filter, so a further class stored with a favourite has to
        // be allowed here as well.
        auto* classes = new ClassFilter(ClassFilter::dataClasses());
        classes->allow(Settings::Section::typeInfo.getClassName());
        classes->allow(PresetFavorites::FavoritesList::typeInfo.getClassName());
        classes->allow(PresetFavorites::FavoriteItem::typeInfo.getClassName());
        classes->allow(Url::typeInfo.getClassName());
        return classes;
    }();
    return *filter;
}

/** A preset's location as its favourite keeps it: relative to its preset location when native. */
bool favoriteUrlOf(const Url& url, IAttributes* metaInfo, Url& out) {
    // An empty location can't be a favourite; out is left untouched.
    if (url.isEmpty()) return false;
    out = url;
    // The result is ignored on purpose of the return value: a location that can't be made relative
    // still serves as a favourite url.
    if (out.isNativePath()) (void)makeRelativeToPresetLocation(out, metaInfo);
    return true;
}

// Compares the full text of both urls, so two different spellings of one file count as two
// favourites.
bool sameFavoriteUrl(const Url& a, const Url& b) {
    String first, second;
    a.getUrl(first, true);
    b.getUrl(second, true);
    return first == second;
}

} // namespace

PresetFavorites::PresetFavorites(PresetIndexSlot& index, NamedSubject& channel,
                                 ObjectRef<SortFolderListSet> lists)
    : index(index), channel(channel), lists(std::move(lists)) {
    // The parameter has been moved from and hides the member, hence this->. The list class makes
    // getList create FavoritesList objects, which the casts in the methods below rely on; a set
    // handed in by the caller has to hold such lists too.
    if (!this->lists) {
        this->lists = makeRef<SortFolderListSet>();
        this->lists->setListClass(&FavoritesList::typeInfo);
    }
}

bool PresetFavorites::FavoriteItem::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    auto location = makeRef<Url>(url);
    Attributes::setObjectValue(list, "url", location->asUnknown(), IAttributes::kShare);
    Attributes::setString(list, "sortPath", sortPath);
    return true;
}

// Succeeds even when entries are missing. Without a "url" the item keeps its empty location, which
// FavoritesList::load uses to drop it.
bool PresetFavorites::FavoriteItem::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Variant value;
    if (list.getAttribute(value, "url"))
        if (auto* location = unknown_cast<Url>(value.asUnknown())) url = *location;
    Attributes::readString(list, sortPath, "sortPath");
    return true;
}

// The array owns its entries: adding an item hands over the reference.
PresetFavorites::FavoritesList::FavoritesList() { items.setOwnsItems(true); }

// Clones the favourites, so changing a sort path or location in the copy leaves the original list
// alone.
PresetFavorites::FavoritesList::FavoritesList(const FavoritesList& other) : SortFolderList(other) {
    items.setOwnsItems(true);
    for (Object* item : other.items.getItems())
        items.add(item->clone());
}

// The list's name, which is the class key, goes under "class"; load passes the same attribute name
// to loadPaths.
bool PresetFavorites::FavoritesList::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::queueObjects(list, "favorites", items, IAttributes::kShare);
    Attributes::setString(list, "class", getName());
    return SortFolderList::save(storage);
}

bool PresetFavorites::FavoritesList::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    // unqueueObject passes over entries of other classes.
    while (ObjectRef<FavoriteItem> item = Attributes::unqueueObject<FavoriteItem>(list, "favorites")) {
        // Checked before the item joins the list, so a file edited by hand can't bring in a
        // location or sort path that leads out of its folder. Only the offending favourite is
        // lost; the rest of the list still loads.
        if (item->url.isEmpty() || leavesFolder(item->url.getPath()) || leavesFolder(item->sortPath)) {
            debugWarning("Favourite \"%s\" does not read or leaves its folder: skipped.\n",
                         item->url.getPath().toUTF8().c_str());
            continue;
        }
        item->sortPath = normalizedSubFolder(item->sortPath);
        items.add(item.detach());
    }
    if (!loadPaths(storage, "class")) return false;
    tidyPaths(*this);
    return true;
}

// Adds the lists from the file to those already held; nothing is cleared first.
void PresetFavorites::read() {
    TZ_ASSERT_MAIN_THREAD();
    auto settings = makeRef<XmlSettings>(String(PresetFavorites::kSettingsName));
    settings->setClassFilter(&favoriteClasses());
    std::string path;
    // A missing file restores as read; only a file that was there and read is taken. A damaged one is set
    // aside by the settings, so the write at terminate does not lose it.
    if (!toFilePath(settings->getFileUrl(), path) || !ZorvGetFileSystem().fileExists(path.c_str()) ||
        !settings->restore())
        return;
    // The lists are unnamed entries. Only favourite lists are taken: other entries are passed over.
    Attributes& section = settings->getAttributes(String(PresetFavorites::kFavoritesSection));
    while (ObjectRef<FavoritesList> list = Attributes::unqueueObject<FavoritesList>(section, ""))
        lists->add(list.detach());
}

// Builds the section from the lists in memory without restoring the file first. The lists are
// shared with the settings and stay owned by the set. A failed flush is only logged, so the caller
// does not learn of it.
void PresetFavorites::write() {
    TZ_ASSERT_MAIN_THREAD();
    auto settings = makeRef<XmlSettings>(String(PresetFavorites::kSettingsName));
    settings->setClassFilter(&favoriteClasses());
    Attributes& section = settings->getAttributes(String(PresetFavorites::kFavoritesSection));
    for (Object* list : lists->getItems()) {
        Variant value;
        value.setObject(list);
        section.queueAttribute("", value, IAttributes::kShare);
    }
    if (!settings->flush()) debugWarning("Preset favourites could not be written.\n");
}

// The signal is deferred, so observers are not called in the middle of a change. An empty path
// means the kind as a whole; addFavoriteFolder is the one caller that passes a folder.
void PresetFavorites::signal(const String& classKey, const String& path) {
    auto message = makeRef<Message>(MutableCString(PresetFavorites::kPresetFavoritesChanged),
                                    Variant(classKey), Variant(path));
    channel.deferSignal(message.detach()); // the queue takes the reference
}

// The favourite for a preset, or null without meta information, index, list or location. With
// create, a missing list and a missing item are added. The list owns the result, so callers must
// not release it unless they take it out of the list first.
PresetFavorites::FavoriteItem* PresetFavorites::find(IPreset& preset, bool create) {
    TZ_ASSERT_MAIN_THREAD();
    IAttributes* metaInfo = preset.getMetaInfo();
    if (!metaInfo || !index.get()) return nullptr;
    auto* list = static_cast<FavoritesList*>(lists->getList(presetClassKey(*metaInfo), create));
    Url url, favorite;
    // The set may come from the caller, so the list's class is checked before its items are
    // touched.
    if (!list || !list->canCast(FavoritesList::typeInfo) || !preset.getUrl(url) ||
        !favoriteUrlOf(url, metaInfo, favorite))
        return nullptr;
    for (Object* object : list->items.getItems()) {
        auto* item = static_cast<FavoriteItem*>(object);
        if (sameFavoriteUrl(item->url, favorite)) return item;
    }
    if (!create) return nullptr;
    auto* item = new FavoriteItem;
    item->url = favorite;
    list->items.add(item);
    return item;
}

// Points an existing favourite at the file's new location. It works with the old meta information
// because the item stays in that kind's list. The item has to be found before the move, since find
// goes by the preset's current location.
void PresetFavorites::followMove(FavoriteItem& item, const Url& newUrl, IAttributes& oldInfo) {
    (void)favoriteUrlOf(newUrl, &oldInfo, item.url);
    signal(presetClassKey(oldInfo), String());
}

bool PresetFavorites::isFavorite(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    return find(preset, false) != nullptr;
}

// Empty both for a preset that is no favourite and for a favourite outside any folder; isFavorite
// tells the two apart.
String PresetFavorites::getFavoriteSortPath(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    FavoriteItem* item = find(preset, false);
    return item ? item->sortPath : String();
}

void PresetFavorites::setFavorite(IPreset& preset, bool state, const String& sortPath) {
    TZ_ASSERT_MAIN_THREAD();
    IAttributes* metaInfo = preset.getMetaInfo();
    if (!metaInfo) return;
    if (state) {
        // Setting a preset that is already a favourite only changes its sort path, so no second
        // entry appears.
        if (FavoriteItem* item = find(preset, true)) item->sortPath = normalizedSubFolder(sortPath);
    } else if (FavoriteItem* item = find(preset, false)) {
        auto* list = static_cast<FavoritesList*>(lists->getList(presetClassKey(*metaInfo), false));
        // remove takes the item out of the array but leaves the array's reference to be released
        // here.
        if (list && list->items.remove(item)) item->release();
    }
    signal(presetClassKey(*metaInfo), String());
}

// Null without an index or a list for the kind. Otherwise the list of presets that open, which can
// be shorter than the favourites: one that the index does not know or that does not open is left
// out but stays a favourite.
ObjectRef<ObjectArray> PresetFavorites::getFavorites(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return {};
    auto* list = static_cast<FavoritesList*>(lists->getList(presetClassKey(metaInfo), false));
    if (!list) return {};
    // The kind's descriptors by their favourite url: exact, so a "%" or "_" in a file name matches itself.
    std::vector<std::pair<Url, Url>> known; // favourite url, location
    // The index is queried once up front, and each favourite is then compared with these pairs in
    // memory.
    for (const ObjectRef<PresetDescriptor>& descriptor : queryClass(*index.get(), &metaInfo)) {
        Url favorite;
        if (favoriteUrlOf(descriptor->getUrl(), &metaInfo, favorite))
            known.emplace_back(favorite, descriptor->getUrl());
    }
    auto result = makeRef<ObjectArray>();
    result->setOwnsItems(true);
    for (Object* object : list->items.getItems()) {
        const auto* item = static_cast<FavoriteItem*>(object);
        for (const auto& [favorite, location] : known) {
            if (!sameFavoriteUrl(favorite, item->url)) continue;
            // If several descriptors share the favourite url, the first that opens is taken and
            // the break keeps the preset from being listed twice.
            if (ObjectRef<IPreset> preset = openIndexedPreset(location, index.get())) {
                result->add(Object::castFrom(preset.detach()));
                break;
            }
        }
    }
    return result;
}

// A path that leaves its folder is refused without a signal. An empty path or a folder already
// listed adds nothing, but is still announced.
void PresetFavorites::addFavoriteFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return;
    const String normalized = normalizedSubFolder(path);
    if (leavesFolder(normalized)) return;
    SortFolderList* list = lists->getList(presetClassKey(metaInfo), true);
    if (!list) return;
    if (!normalized.isEmpty() && !list->contains(normalized)) list->add(normalized);
    signal(presetClassKey(metaInfo), normalized);
}

void PresetFavorites::removeFavoriteFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return;
    auto* list = static_cast<FavoritesList*>(lists->getList(presetClassKey(metaInfo), false));
    if (!list) return;
    // Favourites survive the removal of their folder and move up to its parent: removing
    // "Pads/Warm" puts those in "Pads/Warm" and "Pads/Warm/Old" into "Pads".
    const String parent = normalizedSubFolder(SortFolderList::getParentPath(normalizedSubFolder(path)));
    for (Object* object : list->items.getItems()) {
        auto* item = static_cast<FavoriteItem*>(object);
        if (inOrBelow(item->sortPath, path)) item->sortPath = parent;
    }
    list->removePath(path);
    signal(presetClassKey(metaInfo), String());
}

void PresetFavorites::moveFavoriteFolder(IAttributes& metaInfo, const String& oldPath,
                                         const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index.get()) return;
    auto* list = static_cast<FavoritesList*>(lists->getList(presetClassKey(metaInfo), false));
    if (!list) return;
    const String to = normalizedSubFolder(newPath);
    if (leavesFolder(to)) return;
    // The folder paths move first because this step can refuse. Changing the items before it could
    // leave favourites pointing at a folder that never moved.
    if (!list->movePath(oldPath, to)) return; // onto or into itself: refused
    for (Object* object : list->items.getItems()) {
        auto* item = static_cast<FavoriteItem*>(object);
        // The part below the moved folder is kept: moving "Pads" to "Soft/Pads" turns "Pads/Warm"
        // into "Soft/Pads/Warm". Only sort paths change, not the preset files.
        if (inOrBelow(item->sortPath, oldPath)) item->sortPath = movedFolderPath(item->sortPath, oldPath, to);
    }
    tidyPaths(*list);
    signal(presetClassKey(metaInfo), String());
}

// A rename is a move to the path with its last name replaced, so the refusals, the thread check
// and the signal of moveFavoriteFolder apply.
void PresetFavorites::renameFavoriteFolder(IAttributes& metaInfo, const String& path, const String& newName) {
    moveFavoriteFolder(metaInfo, path, normalizedSubFolder(renamedPath(path, newName)));
}

ObjectRef<Iterator> PresetFavorites::getFavoriteFolders(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    SortFolderList* list = lists->getList(presetClassKey(metaInfo), false);
    if (!list) return {};
    // The iterator also holds the list, so the strings stay alive as long as the caller goes
    // through them. No index is needed for this.
    return adoptRef<Iterator>(new RetainingIterator(list->getStrings().newIterator(), list));
}

bool PresetFavorites::hasFavorites(IAttributes& metaInfo, const String& folderPath) {
    TZ_ASSERT_MAIN_THREAD();
    auto* list = static_cast<FavoritesList*>(lists->getList(presetClassKey(metaInfo), false));
    if (!list) return false;
    // An empty path asks about the whole kind: one folder or one favourite is enough.
    if (folderPath.isEmpty()) return !list->isEmpty() || list->items.count() > 0;
    if (list->contains(folderPath)) return true;
    // Only an exact match counts: a favourite in "Pads/Warm" does not by itself make "Pads" answer
    // true.
    for (Object* object : list->items.getItems())
        if (static_cast<FavoriteItem*>(object)->sortPath == folderPath) return true;
    return false;
}

} // namespace tz
