// PresetFavorites: the preset manager's favourites, per class key, and their favourite folders; read from
// and written to the settings "PresetManager".
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Object.h"
#include "foundation/storage/url/Url.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

namespace tz {

class IAttributes;
class IPreset;
class Iterator;
class NamedSubject;
class PresetIndexSlot;

/** Favourites are kept per class key and looked up through the index: without a store they do nothing
    and answer false, null or an empty text. A preset's favourite url is made relative to the preset
    location it lies in. Main thread. */
class PresetFavorites {
public:
    /** The settings document of the favourites, and its section. */
    static constexpr const char* kSettingsName = "PresetManager";
    static constexpr const char* kFavoritesSection = "favorites";
    /** Announced on the manager's channel when a kind's favourites change. */
    static constexpr const char* kPresetFavoritesChanged = "PresetFavoritesChanged";

    /** One favourite: the preset's location (relative to its preset location when it was a native path)
        and the favourite folder it is sorted into (empty: the top). Stored as "PresetFavorite". */
    class FavoriteItem : public Object {
        DECLARE_CLASS(FavoriteItem, Object)
    public:
        FavoriteItem() = default;
        FavoriteItem(const FavoriteItem& other) : Object(), url(other.url), sortPath(other.sortPath) {}
        Object* clone() const override { return new FavoriteItem(*this); }
        /** "url" (a nested location) and "sortPath". */
        bool save(const Storage& storage) const override;
        bool load(const Storage& storage) override;

        Url url;
        String sortPath;
    };

    /** The favourites of one class key (the list's name) and its favourite folders (the paths). Stored as
        "PresetFavoritesList": "favorites" (the items), "class" (the name), then the paths unnamed. */
    class FavoritesList : public SortFolderList {
        DECLARE_CLASS(FavoritesList, SortFolderList)
    public:
        FavoritesList();
        FavoritesList(const FavoritesList& other);
        Object* clone() const override { return new FavoritesList(*this); }
        bool save(const Storage& storage) const override;
        /** Items whose location does not read or would leave its folder (a ".." component) are skipped,
            with a warning. */
        bool load(const Storage& storage) override;

        /** FavoriteItem objects, owned, in the order they were added. */
        ObjectArray items;
    };

    /** lists: the favourite lists (shared with a copy of the manager; null: new ones). */
    PresetFavorites(PresetIndexSlot& index, NamedSubject& channel, ObjectRef<SortFolderListSet> lists = {});
    const ObjectRef<SortFolderListSet>& getLists() const { return lists; }

    /** Reads the lists when the file reads (a damaged one is set aside). */
    void read();
    void write();

    /** The favourite of preset in its class key's list (made with create); null without an index. */
    FavoriteItem* find(IPreset& preset, bool create);
    /** item's preset moved to newUrl: the item follows, and its class key's favourites change. */
    void followMove(FavoriteItem& item, const Url& newUrl, IAttributes& oldInfo);

    bool isFavorite(IPreset& preset);
    String getFavoriteSortPath(IPreset& preset);
    /** Sends "PresetFavoritesChanged" (class key, empty path), deferred, whenever preset has meta
        information. */
    void setFavorite(IPreset& preset, bool state, const String& sortPath);
    /** The first preset of each favourite that the index finds and that opens; favourites whose file is
        gone are left out but kept. */
    [[nodiscard]] ObjectRef<ObjectArray> getFavorites(IAttributes& metaInfo);
    void addFavoriteFolder(IAttributes& metaInfo, const String& path);
    /** The favourites in the folder or below it go to its parent. */
    void removeFavoriteFolder(IAttributes& metaInfo, const String& path);
    void moveFavoriteFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath);
    void renameFavoriteFolder(IAttributes& metaInfo, const String& path, const String& newName);
    [[nodiscard]] ObjectRef<Iterator> getFavoriteFolders(IAttributes& metaInfo);
    bool hasFavorites(IAttributes& metaInfo, const String& folderPath);

private:
    void signal(const String& classKey, const String& path);

    PresetIndexSlot& index;
    NamedSubject& channel;
    ObjectRef<SortFolderListSet> lists TZ_PT_GUARDED_BY(theMainThread);
};

} // namespace tz
