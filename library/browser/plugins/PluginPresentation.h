// PluginPresentation: the process-wide plug-in presentation service. Per plug-in class it keeps the sort
// folder within its category, the favourite folder, the last use and three flags, per category the user's
// sort and favourite folder trees, all in the settings document "PluginPresentation".
#pragma once

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectHashTable.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "framework/controls/sortfolders/SortFolderList.h"
#include "library/browser/plugins/IPluginPresentation.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

/** Told by the class filter which classes the user filtered out. */
class IPlugInClassFilterCallback : public IUnknown {
public:
    static constexpr UID iid{0xFC08E61E, 0x8C58, 0x43AB, 0x85, 0x9F, 0x68, 0x6C, 0x1C, 0xED, 0xCC, 0xA2};
    virtual bool isFiltered(const UID& cid) = 0;

protected:
    ~IPlugInClassFilterCallback() = default;
};

/** The framework's class filter, made through the plug-in manager when the program has one. */
class IPlugInClassFilter : public IUnknown {
public:
    static constexpr UID iid{0x8C693638, 0x6FC9, 0x4FC1, 0x81, 0xC9, 0x42, 0xEE, 0xDD, 0xFD, 0x74, 0xE7};
    static constexpr UID cid{0xB6035E5E, 0xFE1B, 0x4F61, 0x95, 0x2A, 0xE3, 0x5E, 0x7D, 0x15, 0xA4, 0xF0};
    /** The callback to ask (retained), or null for none. */
    virtual void setCallback(IPlugInClassFilterCallback* callback) = 0;

protected:
    ~IPlugInClassFilter() = default;
};

/** Main thread only. Restores its document when made; stores it when destroyed and on store(), except when
    the stored document could not be read (damaged, or written by a newer version): that file is kept and
    this service then stores nothing, with a warning naming the file. */
class PluginPresentation : public Implements<Object, IPluginPresentation> {
    DECLARE_CLASS(PluginPresentation, Object)
public:
    static constexpr std::int32_t kVersion = 1;
    /** The settings document's name; its file is that name with the extension "settings". */
    static constexpr const char* kDocumentName = "PluginPresentation";

    /** One class's presentation. Equal and hashed by class ID, so a hash table finds it through a
        transient record of that class. Stored as "PlugInInfo". */
    class PlugInfo : public Object {
        DECLARE_CLASS(PlugInfo, Object)
    public:
        PlugInfo() = default;
        explicit PlugInfo(const UID& classID) : classID(classID) {}
        PlugInfo(const PlugInfo& other);
        PlugInfo& operator=(const PlugInfo&) = delete;

        UID classID;
        String sortPath;
        String favoritePath;
        std::int64_t lastUsage = 0;
        std::uint32_t flags = 0;
        Attributes attributes;

        Object* clone() const override { return new PlugInfo(*this); }
        bool equals(const Object& other) const override;
        /** The hash of the boxed class ID. */
        std::int32_t getHashCode(std::int32_t size) const override;
        /** "classID" (left as it was when it does not parse), "sortPath" and "favoritePath" normalized,
            "lastUsage" and "flags" (numbers; anything else 0), "attributes". */
        bool load(const Storage& storage) override;
        bool save(const Storage& storage) const override;
    };

    /** The sort or favourite folders of one category (its name). Stored as "PlugInFolderList": "category",
        then the paths as unnamed texts. */
    class PlugSortFolderList : public SortFolderList {
        DECLARE_CLASS(PlugSortFolderList, SortFolderList)
    public:
        PlugSortFolderList() = default;
        PlugSortFolderList(const PlugSortFolderList& other) = default;
        Object* clone() const override { return new PlugSortFolderList(*this); }
        bool load(const Storage& storage) override;
        bool save(const Storage& storage) const override;
    };

    /** Empty, version 1; restore() reads the document. */
    PluginPresentation();
    /** Stores the document unless storing is refused. */
    ~PluginPresentation() override;
    PluginPresentation(const PluginPresentation&) = delete;
    PluginPresentation& operator=(const PluginPresentation&) = delete;

    /** The service of this module: made, restored and put on the kernel's cleanup list on first use. */
    static IPluginPresentation& instance();
    /** The made service while it lives, else null. */
    static PluginPresentation* getInstance();

    /** Reads the document (and the program's defaults document when there is one); false when the stored
        document could not be taken in, which turns storing off. A missing file is no failure. */
    bool restore();
    /** Whether a failed read turned storing off for the life of this service. */
    bool isStoreRefused() const TZ_REQUIRES(theMainThread) { return storeRefused; }
    std::int32_t getVersion() const TZ_REQUIRES(theMainThread) { return version; }
    const ObjectArray& getRecords() const {
        TZ_ASSERT_MAIN_THREAD();
        return plugins;
    }

    /** The default sort path of a class (its "Class:Folder" and sub-category). */
    static String getDefaultSortPath(const UID& cid);
    /** Leading, doubled and trailing "/" removed. */
    static String normalizeSortPath(const String& path);

    // IPluginPresentation
    bool isMarked(const UID& cid) override;
    void setMarked(const UID& cid, bool state) override;
    bool isFavorite(const UID& cid) override;
    void getFavoritePath(String& out, const UID& cid) override;
    void setFavorite(const UID& cid, bool state, const String& path) override;
    void addFavoriteFolder(const String& category, const String& path) override;
    void removeFavoriteFolder(const String& category, const String& path) override;
    void moveFavoriteFolder(const String& category, const String& oldPath, const String& newPath) override;
    void renameFavoriteFolder(const String& category, const String& path, const String& newName) override;
    [[nodiscard]] ObjectRef<Iterator> newFavoriteFolderIterator(const String& category) override;
    bool hasFavoriteFolder(const String& category, const String& path) override;
    std::int64_t getLastUsage(const UID& cid) override;
    void markUsed(const UID& cid) override;
    bool isFiltered(const UID& cid) override;
    void setFiltered(const UID& cid, bool state) override;
    bool getAttribute(Variant& out, const UID& cid, const String& name) override;
    void setAttribute(const UID& cid, const String& name, const Variant& value) override;
    void removeAttribute(const UID& cid, const String& name) override;
    void getSortPath(String& out, const UID& cid) override;
    void setSortPath(const UID& cid, const String& path) override;
    void addSortFolder(const String& category, const String& path) override;
    void removeSortFolder(const String& category, const String& path) override;
    void moveSortFolder(const String& category, const String& oldPath, const String& newPath) override;
    void renameSortFolder(const String& category, const String& path, const String& newName) override;
    [[nodiscard]] ObjectRef<Iterator> newSortFolderIterator(const String& category) override;
    bool hasSortFolder(const String& category, const String& path) override;
    void reset() override;
    void reload() override;
    bool store() override;

private:
    /** One of the two folder families: its lists and how a class's path is read and written. */
    struct FolderSide {
        SortFolderListSet& lists;
        std::function<String(const UID&)> getPath;
        std::function<void(const UID&, const String&)> setPath;
    };

    ObjectArray plugins TZ_GUARDED_BY(theMainThread); // PlugInfo, owned, in load and creation order
    ObjectHashTable index
        TZ_GUARDED_BY(theMainThread); // the same records by class ID; a lookup answers the first one added
    SortFolderListSet sortFolders TZ_GUARDED_BY(theMainThread);
    SortFolderListSet favoriteFolders TZ_GUARDED_BY(theMainThread);
    std::int32_t version TZ_GUARDED_BY(theMainThread) = kVersion;
    bool storeRefused TZ_GUARDED_BY(theMainThread) = false;

    PlugInfo* find(const UID& cid) const TZ_REQUIRES(theMainThread);
    PlugInfo& findOrCreate(const UID& cid) TZ_REQUIRES(theMainThread);
    void addRecord(PlugInfo* record) TZ_REQUIRES(theMainThread); // takes over the reference
    FolderSide sortSide() TZ_REQUIRES(theMainThread);
    FolderSide favoriteSide() TZ_REQUIRES(theMainThread);
    void addFolder(FolderSide side, const String& category, const String& path);
    void removeFolder(FolderSide side, const String& category, const String& path);
    void moveFolder(FolderSide side, const String& category, const String& oldPath, const String& newPath);
    void renameFolder(FolderSide side, const String& category, const String& path, const String& newName);
    ObjectRef<Iterator> newFolderIterator(FolderSide side, const String& category);
    bool hasFolder(FolderSide side, const String& category, const String& path);
};

/** The start-up hook "PluginPresentation" (priority 100): publishes the presentation and the snapshot
    service in the object table and hands the class filter, when the program has one, the callback that
    answers isFiltered. Always true. */
bool registerPluginPresentation();
/** The shut-down hook (priority 1000): unpublishes both services and takes the callback back. */
void unregisterPluginPresentation();

} // namespace tz
