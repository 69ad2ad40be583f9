// PlugInSnapshots: the process-wide snapshot service. Snapshot lists ("snapshots.json") in folders and
// packages name a picture per plug-in class; the user's own snapshots are written as PNG files below the
// content folder's "Snapshots" with a list of their own.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/url/Url.h"
#include "library/browser/plugins/IPlugInSnapshots.h"
#include "library/browser/plugins/PlugInValues.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <unordered_map>

namespace tz {

class Attributes;
class IPackage;
class PlugInSnapshotList;

/** One class's snapshot description; its image is loaded on first request and kept. Equal by class ID. */
class PlugInSnapshot : public Object {
public:
    PlugInSnapshot(const UID& classID, PlugInSnapshotList* owner) : classID(classID), owner(owner) {}
    ~PlugInSnapshot() override;
    PlugInSnapshot(const PlugInSnapshot&) = delete;
    PlugInSnapshot& operator=(const PlugInSnapshot&) = delete;

    UID classID;
    PlugInSnapshotList* owner = nullptr; // not retained: the list owns this entry
    String description;
    bool highlight = false;
    String defaultImage;     // a name or relative path inside the list's folder or package, or a theme image
    String defaultImage2x;   // the double-resolution image, same form
    IImage* image = nullptr; // retained; the cache
    bool loadFailed = false;

    /** Forgets the cached image and the failed load. */
    void resetImage();
    bool equals(const Object& other) const override;
};

/** The entries of one "snapshots.json", in file order. A package list keeps its package mounted while it
    lives and unmounts it when it goes. */
class PlugInSnapshotList : public Object {
public:
    explicit PlugInSnapshotList(const Url& location);
    ~PlugInSnapshotList() override;
    PlugInSnapshotList(const PlugInSnapshotList&) = delete;
    PlugInSnapshotList& operator=(const PlugInSnapshotList&) = delete;

    Url location;     // the folder of the list file (for a package: the folder that was scanned)
    String packageId; // the mount name of the package the list came from; empty for a folder list
    ObjectRef<IPackage> package;
    ObjectArray snapshots; // PlugInSnapshot, owned
    /** The list file exists but could not be read: it is never replaced from these (missing) entries. */
    bool readFailed = false;

    /** Appends an entry for each object of the "snapshots" array that names a class and an image; the
        others are skipped (counted with a warning naming source). */
    void readEntries(Attributes& document, const char* source);
    PlugInSnapshot* findEntry(const UID& cid) const;
    bool isPackageList() const { return !packageId.isEmpty(); }
};

/** Main thread only. */
class PlugInSnapshots : public Implements<Object, IPlugInSnapshots> {
public:
    static constexpr const char* kListFileName = "snapshots.json";
    static constexpr const char* kSnapshotFolder = "Snapshots";
    static constexpr const char* kUnknownVendor = "(Unknown Vendor)";
    /** The largest list file read, in objects and values. */
    static constexpr std::int64_t kMaxListElements = 200000;

    PlugInSnapshots();
    ~PlugInSnapshots() override;
    PlugInSnapshots(const PlugInSnapshots&) = delete;
    PlugInSnapshots& operator=(const PlugInSnapshots&) = delete;

    /** The service of this module: made empty and put on the kernel's cleanup list on first use. */
    static IPlugInSnapshots& instance();
    static PlugInSnapshots* getInstance();

    /** The vendor folder and file name of the class's user snapshot. */
    static void getUserSnapshotNames(String& vendor, String& name, const UID& cid);
    /** The user's snapshot folder: the content folder's "Snapshots"; false without a content folder. */
    static bool getUserSnapshotFolder(Url& folder);
    /** The location of an entry's image text: inside the list's folder or package. False, with a warning,
        for an absolute path, another protocol or a path that climbs out. */
    static bool resolveImage(Url& out, const PlugInSnapshotList& list, const String& text);

    const ObjectArray& getLists() const TZ_REQUIRES(theMainThread) { return lists; }

    // IPlugInSnapshots
    IImage* getSnapshot(const UID& cid) override;
    bool isUserSnapshot(const UID& cid) override;
    bool setUserSnapshot(const UID& cid, IImage* image) override;
    bool setSnapshotFiles(const Url& listFile, const UID& cid, const Url& defaultLocation,
                          const Url& defaultLocation2x) override;
    bool getDescription(String& out, const UID& cid) override;
    bool isHighlighted(const UID& cid) override;
    std::int32_t addSnapshotFolder(const Url& folder, bool scanPackages) override;
    bool addListFile(const Url& listFile) override;
    void removeLocation(const Url& location) override;
    bool hasLocation(const Url& location) override;

private:
    ObjectArray lists TZ_GUARDED_BY(theMainThread); // PlugInSnapshotList, owned, in the order added
    std::unordered_map<UID, PlugInSnapshot*, UIDHasher> index TZ_GUARDED_BY(theMainThread);

    PlugInSnapshot* find(const UID& cid) const TZ_REQUIRES(theMainThread);
    /** Appends list (taking over the reference) and indexes its entries, the last of a class winning. */
    void addList(PlugInSnapshotList* list) TZ_REQUIRES(theMainThread);
    PlugInSnapshotList* findList(const Url& folder) const TZ_REQUIRES(theMainThread);
    /** Adds the list in listFile with location folder; false when the file does not exist. */
    bool addFolderList(const Url& folder, const Url& listFile) TZ_REQUIRES(theMainThread);
    void signalChanged(const UID& cid);
};

} // namespace tz
