/*
 * Keeps snapshot lists in memory and answers requests by class ID through an index that points
 * into their entries. Lists come from folders or mounted packages, and reading one only fills in
 * names; an image is loaded when getSnapshot first asks for it. The two setters build the complete
 * new list, write it to disk, then change the entries and index, and finally send a change
 * message. The lists own the entries and the index holds bare pointers, so an entry must leave the
 * index before it is released. The public operations expect the main thread.
 */
#include "library/browser/plugins/PlugInSnapshots.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/archive/JsonArchive.h"
#include "foundation/storage/files/File.h"
#include "framework/application/presentation/PlugInClass.h"
#include "framework/controls/imagefiles/ImageFile.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/gui/themes/ThemeManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/core/Identifiers.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <string>
#include <vector>

namespace tz {

namespace {

constexpr const char* kSnapshotsKey = "snapshots";
constexpr const char* kThemeProtocol = "theme";

// Holds no reference: the kernel's cleanup list has the one made in instance(), and the destructor
// sets this back to null.
PlugInSnapshots* theSnapshots TZ_GUARDED_BY(theMainThread) = nullptr;

String classText(const UID& cid) {
    String text;
    cid.toString(text);
    return text;
}

// A missing key and a value that is not a string both give an empty string, so callers need to
// test only for empty.
String textOf(const Attributes& list, const char* key) {
    Variant value;
    return list.getAttribute(value, key) && value.isString() ? value.asString() : String();
}

/** The nested lists queued under key, in order; entries that are no list are counted in skipped. */
std::vector<Attributes*> queuedLists(const Attributes& document, const char* key, std::int32_t& skipped) {
    // The returned pointers are borrowed from the document, which must outlive their use. A
    // missing key is an empty result and not an error; a value that is no queue counts as one
    // skipped entry.
    std::vector<Attributes*> lists;
    Variant value;
    if (!document.getAttribute(value, key)) return lists;
    auto* queue = unknown_cast<AttributeQueue>(value.asUnknown());
    if (!queue) {
        ++skipped;
        return lists;
    }
    for (std::int32_t at = 0; at < queue->count(); ++at) {
        const Object* item = queue->at(at);
        Attributes* list = nullptr;
        // The type check has to come before the static_cast, because the queue can hold objects
        // other than Attribute.
        if (item && item->canCast(Attribute::typeInfo))
            list = Attributes::cast(static_cast<const Attribute*>(item)->getValue().asUnknown());
        if (list)
            lists.push_back(list);
        else
            ++skipped;
    }
    return lists;
}

/** Parses a list from stream into document; false (document empty, with a warning naming source) when it
    is no list within the limits. */
bool parseList(IStream& stream, Attributes& document, const std::string& source) {
    // The limits cap the number of elements and demand an object at the top level. The archive is
    // told to be quiet because the warning below reports the failure together with the source.
    JsonArchive archive(stream);
    JsonArchive::ReadLimits limits;
    limits.maxElements = PlugInSnapshots::kMaxListElements;
    limits.objectOnly = true;
    limits.quiet = true;
    archive.setReadLimits(limits);
    if (archive.loadObject("", document)) return true;
    debugWarning("Snapshot list \"%s\" cannot be read (%s); its entries are skipped.\n", source.c_str(),
                 archive.getLoadError().c_str());
    // A failed load may leave part of the list behind; emptying the document keeps callers from
    // using half-read entries.
    document.removeAll();
    return false;
}

/** Reads a list file into document; false (document empty) when it cannot be opened or parsed. */
bool readListFile(const Url& file, Attributes& document) {
    ObjectRef<IStream> stream = adoptRef(openFileStream(file, IFileSystem::kModeRead));
    // The path only names the list in the warning, so a failed conversion does not stop the read.
    std::string path;
    (void)toFilePath(file, path);
    return stream && parseList(*stream, document, path);
}

/** The objects written for one entry. */
Attributes* entryObject(const PlugInSnapshot& entry) {
    // Returns a new object whose reference belongs to the caller. Empty optional fields and a
    // false highlight are left out, which readEntries reads back as the same values.
    auto* object = new Attributes;
    Attributes::setString(*object, "cid", classText(entry.classID));
    Attributes::setString(*object, "default", entry.defaultImage);
    if (!entry.defaultImage2x.isEmpty()) Attributes::setString(*object, "default2x", entry.defaultImage2x);
    if (!entry.description.isEmpty()) Attributes::setString(*object, "description", entry.description);
    if (entry.highlight) Attributes::setInt64Value(*object, "highlight", 1);
    return object;
}

/** Replaces the list file by {"snapshots": objects} (each retained by the document); false when it could
    not be written, the old file then intact. */
bool writeListFile(const Url& file, const std::vector<ObjectRef<Attributes>>& objects) {
    Attributes document;
    for (const ObjectRef<Attributes>& object : objects) {
        Variant value;
        value.setObject(object.get());
        document.queueAttribute(kSnapshotsKey, value, IAttributes::kShare);
    }
    if (objects.empty()) {
        // An empty array still says this is a list.
        Variant value;
        // kAdopt hands the new queue's only reference to the document, whereas the objects above
        // are shared with the caller's vector.
        value.setObject(new AttributeQueue);
        document.setAttribute(kSnapshotsKey, value, IAttributes::kAdopt);
    }
    std::string path;
    (void)toFilePath(file, path);
    // The document is written to a stream supplied by saveFileSafely, and the result of saveObject
    // decides whether the save counts as successful.
    const bool saved = saveFileSafely(file, [&](IStream& stream) {
        JsonArchive archive(stream);
        return archive.saveObject("", document);
    });
    if (!saved) debugWarning("Snapshot list \"%s\" cannot be written.\n", path.c_str());
    return saved;
}

Url listFileOf(const Url& folder) {
    Url file(folder);
    file.descend(String(PlugInSnapshots::kListFileName), IUrl::kFile);
    return file;
}

// Compares whole locations first because a folder should also match itself, not just what lies
// below it.
bool sameOrInside(const Url& location, const Url& candidate) {
    return candidate.isEqual(location, false) || location.contains(candidate);
}

/** Whether the file at path begins like a zip archive. */
bool looksLikeZip(const std::string& path) {
    // "PK" 3 4 starts an archive with at least one item, "PK" 5 6 an empty one. A file shorter
    // than four bytes fails the read test and is no candidate.
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(path.c_str(), IFileSystem::kModeRead));
    unsigned char magic[4] = {};
    return stream && stream->read(magic, 4) == 4 && magic[0] == 'P' && magic[1] == 'K' &&
           ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6));
}

// The caller owns the returned reference; null means that the file could not be opened or its
// image not loaded.
IImage* loadImageFile(const Url& location) {
    ObjectRef<IStream> stream = adoptRef(openFileStream(location, IFileSystem::kModeRead));
    return stream ? ZorvGetGraphicsHelper().loadImage(stream.get()) : nullptr;
}

IImage* loadPackageImage(IPackage& package, const String& path) {
    ObjectRef<IStream> stream = adoptRef(package.openItem(path.toUTF8().c_str(), IFileSystem::kModeRead));
    return stream ? ZorvGetGraphicsHelper().loadImage(stream.get()) : nullptr;
}

/** A new bitmap of the size with the whole image drawn scaled onto it; null when it cannot be made. */
ObjectRef<IBitmap> scaledCopy(IImage& image, std::int32_t width, std::int32_t height) {
    // Very small pictures can arrive here with a size of zero after division; they give null
    // before a bitmap is requested.
    if (width <= 0 || height <= 0) return nullptr;
    IGraphicsHelper& graphics = ZorvGetGraphicsHelper();
    ObjectRef<IBitmap> bitmap = adoptRef(graphics.createBitmap(width, height, 1, 1.0f));
    if (!bitmap) return nullptr;
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
    if (!port) return nullptr;
    const RectF source(0, 0, static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight()));
    port->drawImage(&image, source, RectF(0, 0, static_cast<float>(width), static_cast<float>(height)), 0);
    port.reset(); // drawing done
    return bitmap;
}

/** The two images as one: the normal image's size in points at two pixels per point, drawn from the
    double-resolution image (the caller's reference); null when it cannot be made. */
IImage* bothResolutions(IImage& normal, IImage& doubled) {
    // For a normal image of 100 x 60 and a doubled one of 200 x 120, the bitmap measures 100 x 60
    // points at scale 2, which is 200 x 120 pixels. Drawing the doubled image into the 100 x 60
    // point rectangle therefore keeps its full detail.
    IGraphicsHelper& graphics = ZorvGetGraphicsHelper();
    ObjectRef<IBitmap> bitmap =
        adoptRef(graphics.createBitmap(normal.getWidth(), normal.getHeight(), kBitmapARGB32, 2.0f));
    if (!bitmap) return nullptr;
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort());
    if (!port) return nullptr;
    const RectF source(0, 0, static_cast<float>(doubled.getWidth()), static_cast<float>(doubled.getHeight()));
    port->drawImage(
        &doubled, source,
        RectF(0, 0, static_cast<float>(normal.getWidth()), static_cast<float>(normal.getHeight())), 0);
    port.reset();
    // The bitmap's reference passes to the caller, who must release it.
    return bitmap.detach();
}

bool writePng(const Url& location, IImage* image) {
    registerImageFileTypes(); // ImageFile knows its type through the registry
    ImageFile file(ImageFile::kPng, image);
    return saveFileSafely(location, [&](IStream& stream) { return file.saveToStream(stream); });
}

} // namespace

// ---- entries and lists -----------------------------------------------------------------------------------

PlugInSnapshot::~PlugInSnapshot() { resetImage(); }

// Drops the service's reference and also clears loadFailed, so the next getSnapshot tries to load
// again. Callers of getSnapshot who kept the pointer without retaining it must not use it after
// this.
void PlugInSnapshot::resetImage() {
    if (image) image->release();
    image = nullptr;
    loadFailed = false;
}

// Two entries are equal when they stand for the same class, whatever their images, descriptions or
// lists.
bool PlugInSnapshot::equals(const Object& other) const {
    const auto* snapshot = dynamic_cast<const PlugInSnapshot*>(&other);
    return snapshot ? snapshot->classID == classID : Object::equals(other);
}

PlugInSnapshotList::PlugInSnapshotList(const Url& location) : location(location) {
    snapshots.setOwnsItems(true);
}

// The package is unmounted only if the handler still finds this same package under the mount name;
// a mount that has since gone or been replaced is left alone.
PlugInSnapshotList::~PlugInSnapshotList() {
    snapshots.removeAll();
    // The mount was made for this list alone.
    if (package && !packageId.isEmpty()) {
        IPackageHandler& handler = ZorvGetPackageHandler();
        if (handler.findPackage(packageId.toUTF8().c_str()).get() == package.get())
            (void)handler.unmountPackage(package.get());
    }
}

// Entries without a valid, non-null class ID or without a default image are skipped and counted,
// and the rest are still used. Duplicates of a class are all kept, in file order. The entries are
// not in the index until addList runs.
void PlugInSnapshotList::readEntries(Attributes& document, const char* source) {
    std::int32_t skipped = 0;
    for (Attributes* object : queuedLists(document, kSnapshotsKey, skipped)) {
        UID cid;
        if (!cid.fromString(textOf(*object, "cid")) || cid.isNull()) {
            ++skipped;
            continue;
        }
        const String image = textOf(*object, "default");
        if (image.isEmpty()) {
            ++skipped;
            continue;
        }
        auto* entry = new PlugInSnapshot(cid, this);
        entry->defaultImage = image;
        entry->defaultImage2x = textOf(*object, "default2x");
        entry->description = textOf(*object, "description");
        Variant highlight;
        // A missing highlight reads as false, and any stored integer other than 0 as true.
        entry->highlight = object->getAttribute(highlight, "highlight") && storedInteger(highlight) != 0;
        snapshots.add(entry);
    }
    if (skipped > 0)
        debugWarning("Snapshot list \"%s\": %d entries without class ID or image skipped.\n", source,
                     skipped);
}

PlugInSnapshot* PlugInSnapshotList::findEntry(const UID& cid) const {
    PlugInSnapshot* found = nullptr; // the last one of the class is the one that counts
    for (Object* item : snapshots.getItems())
        if (static_cast<PlugInSnapshot*>(item)->classID == cid) found = static_cast<PlugInSnapshot*>(item);
    return found;
}

// ---- the service -----------------------------------------------------------------------------------------

PlugInSnapshots::PlugInSnapshots() { lists.setOwnsItems(true); }

// The index goes first because its pointers lead into entries that the lists release in the next
// step.
PlugInSnapshots::~PlugInSnapshots() {
    if (theSnapshots == this) theSnapshots = nullptr;
    index.clear();
    lists.removeAll(); // package lists unmount their packages
}

// Creates the service on the first call and returns the same object afterwards. The reference goes
// to the cleanup list, so callers must not release it.
IPlugInSnapshots& PlugInSnapshots::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!theSnapshots) {
        auto* made = new PlugInSnapshots;
        theSnapshots = made;
        Kernel::instance().addToCleanupList(static_cast<Object*>(made)); // takes our reference
    }
    return *theSnapshots;
}

// Unlike instance(), this never creates the service: it returns null before the first instance()
// call and after destruction.
PlugInSnapshots* PlugInSnapshots::getInstance() {
    TZ_ASSERT_MAIN_THREAD();
    return theSnapshots;
}

PlugInSnapshot* PlugInSnapshots::find(const UID& cid) const {
    const auto found = index.find(cid);
    return found == index.end() ? nullptr : found->second;
}

// Takes over the list and indexes its entries. A later entry overwrites an earlier one of the same
// class, so the list added last wins, and within a list its last entry, as in findEntry. Entries
// added to a list afterwards must be put into the index by the code that adds them.
void PlugInSnapshots::addList(PlugInSnapshotList* list) {
    lists.add(list);
    for (Object* item : list->snapshots.getItems()) {
        auto* entry = static_cast<PlugInSnapshot*>(item);
        index[entry->classID] = entry;
    }
}

PlugInSnapshotList* PlugInSnapshots::findList(const Url& folder) const {
    for (Object* item : lists.getItems()) {
        auto* list = static_cast<PlugInSnapshotList*>(item);
        // Package lists carry the scanned folder as their location too, but their entries live
        // inside the package. Leaving them out keeps the setters from treating such a list as the
        // folder's own.
        if (!list->isPackageList() && list->location.isEqual(folder, false)) return list;
    }
    return nullptr;
}

// Returns false when the system gives no content folder. The folder is only named here, not
// created.
bool PlugInSnapshots::getUserSnapshotFolder(Url& folder) {
    std::string content;
    if (!ZorvGetSystemFolder(kSystemFolderContent, content)) return false;
    folder.fromPosixPath(content.c_str(), IUrl::kFolder);
    folder.descend(String(kSnapshotFolder), IUrl::kFolder);
    return true;
}

// Yields the folder name and the file name stem for the user's pictures of a class. The vendor
// comes from the class and, failing that, from its module; both names are turned into legal file
// names.
void PlugInSnapshots::getUserSnapshotNames(String& vendor, String& name, const UID& cid) {
    vendor = String();
    name = String();
    PlugInClassDescription description;
    if (ZorvGetPlugInManager().getClassDescription(cid, description)) {
        PlugInClass plugIn(description);
        plugIn.getVendor(vendor);
        if (vendor.isEmpty()) vendor = String::fromUTF8(description.moduleVendor);
        if (!vendor.isEmpty()) {
            // The legal-name rule drops dots at the ends too.
            vendor = String::fromUTF8(ZorvMakeLegalFileName(vendor.toUTF8().c_str()));
            // "Abc.." becomes "Abc".
            while (!vendor.isEmpty() && vendor.at(vendor.length() - 1) == u'.')
                vendor.truncate(vendor.length() - 1);
        }
        name = String::fromUTF8(ZorvMakeLegalFileName(description.name.c_str()));
    }
    // Both names must be non-empty because they form a path. This covers a class the manager does
    // not know, for which the class ID text serves as file name, and a vendor of which nothing was
    // left after trimming.
    if (vendor.isEmpty()) vendor = String(kUnknownVendor);
    if (name.isEmpty()) name = classText(cid);
}

// Turns an image name from a list into a full location, allowing only names relative to the list's
// folder or package. Empty text, "/a.png" and "C:a.png" are refused outright; a relative name must
// also pass makeAbsoluteWithin against the base. The result is written only on success.
bool PlugInSnapshots::resolveImage(Url& out, const PlugInSnapshotList& list, const String& text) {
    const bool absolute = text.isEmpty() || text.at(0) == u'/' || text.at(0) == u'\\' ||
                          text.find(String(":")) >= 0; // a protocol or a drive
    Url location(String(), String(), text, IUrl::kFile);
    // A package list resolves against its mount name, not against the folder in which the package
    // was found.
    Url base =
        list.isPackageList() ? Url::makePackageUrl(list.packageId, String(), IUrl::kFolder) : list.location;
    if (absolute || !location.makeAbsoluteWithin(base)) {
        debugWarning("Snapshot image \"%s\" lies outside its list's folder: refused.\n",
                     text.toUTF8().c_str());
        return false;
    }
    out = location;
    return true;
}

IImage* PlugInSnapshots::getSnapshot(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    PlugInSnapshot* entry = find(cid);
    if (!entry) return nullptr;
    // One attempt is made per entry: either the image or loadFailed is set afterwards, and only
    // resetImage permits another attempt.
    if (!entry->image && !entry->loadFailed) {
        const PlugInSnapshotList& list = *entry->owner;
        IImage* loaded = nullptr;
        if (!list.isPackageList() && list.location.getProtocol() == kThemeProtocol) {
            if (ITheme* theme = ZorvGetThemeManager().getCurrentTheme()) {
                // For a list located in the theme, the entry holds the name of a theme image and
                // not a path, so resolveImage is not involved.
                loaded = theme->getImage(MutableCString(entry->defaultImage, kEncodingASCII).str());
                // The theme's image is borrowed, while resetImage releases whatever the entry
                // holds; the extra reference balances that release.
                if (loaded) loaded->retain();
            }
        } else if (list.isPackageList()) {
            Url location;
            // The "default2x" image is not used for package lists; only folder lists combine the
            // two resolutions below.
            if (list.package && resolveImage(location, list, entry->defaultImage))
                loaded = loadPackageImage(*list.package, location.getPath());
        } else {
            Url location;
            if (resolveImage(location, list, entry->defaultImage)) loaded = loadImageFile(location);
            Url location2x;
            // The double-resolution picture is optional. If its name is refused, or it cannot be
            // loaded or combined, the normal image stays in use.
            if (loaded && !entry->defaultImage2x.isEmpty() &&
                resolveImage(location2x, list, entry->defaultImage2x)) {
                ObjectRef<IImage> doubled = adoptRef(loadImageFile(location2x));
                if (IImage* both = doubled ? bothResolutions(*loaded, *doubled) : nullptr) {
                    loaded->release();
                    loaded = both;
                }
            }
        }
        entry->image = loaded;
        entry->loadFailed = loaded == nullptr;
    }
    return entry->image;
}

bool PlugInSnapshots::isUserSnapshot(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInSnapshot* entry = find(cid);
    Url folder;
    if (!entry || !getUserSnapshotFolder(folder)) return false;
    // The index decides which entry counts, so this turns false when a list outside the user's
    // folder was added later with the same class. Vendor folders lie one level below the user's
    // folder, hence the test for inside.
    return !entry->owner->isPackageList() && sameOrInside(folder, entry->owner->location);
}

bool PlugInSnapshots::getDescription(String& out, const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInSnapshot* entry = find(cid);
    if (!entry) return false;
    out = entry->description;
    return true;
}

bool PlugInSnapshots::isHighlighted(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInSnapshot* entry = find(cid);
    return entry && entry->highlight;
}

// Returns false only when the list file does not exist. A file that cannot be read still adds an
// empty list marked readFailed, so the location is known and setUserSnapshot refuses to overwrite
// the file.
bool PlugInSnapshots::addFolderList(const Url& folder, const Url& listFile) {
    std::string path;
    if (!toFilePath(listFile, path) || !ZorvGetFileSystem().fileExists(path.c_str())) return false;
    auto* list = new PlugInSnapshotList(folder);
    Attributes document;
    if (readListFile(listFile, document))
        list->readEntries(document, path.c_str());
    else
        list->readFailed = true;
    addList(list);
    return true;
}

bool PlugInSnapshots::addListFile(const Url& listFile) {
    TZ_ASSERT_MAIN_THREAD();
    // The list is known by its folder, not by its file name, since image names are relative to
    // that folder.
    Url folder(listFile);
    folder.ascend();
    return addFolderList(folder, listFile);
}

std::int32_t PlugInSnapshots::addSnapshotFolder(const Url& folder, bool scanPackages) {
    TZ_ASSERT_MAIN_THREAD();
    // A list file in the folder itself takes precedence: its packages are then not scanned, even
    // with scanPackages.
    if (addFolderList(folder, listFileOf(folder))) return 1;
    if (!scanPackages) return 0;

    std::string folderPath;
    if (!toFilePath(folder, folderPath)) return 0;
    ObjectRef<IFolderIterator> items = adoptRef(ZorvGetFileSystem().newIterator(folderPath.c_str(), 1));
    if (!items) return 0;
    std::vector<std::string> candidates;
    // A fresh FileInfo for each round keeps values of the previous item from carrying over. The
    // paths are collected first, and packages are opened only once the iteration is finished.
    for (FileInfo item; items->next(item); item = FileInfo())
        if (!item.isFolder && looksLikeZip(item.path)) candidates.push_back(item.path);

    IPackageHandler& handler = ZorvGetPackageHandler();
    std::int32_t count = 0;
    for (const std::string& path : candidates) {
        ObjectRef<IPackage> package = handler.openPackage(path.c_str(), 0);
        if (!package) continue;
        Attributes document;
        // A package whose list is missing or unreadable leaves the document empty; it is still
        // mounted and counted, as a list without entries.
        if (package->itemExists(kListFileName)) {
            ObjectRef<IStream> stream = adoptRef(package->openItem(kListFileName, IFileSystem::kModeRead));
            if (stream) (void)parseList(*stream, document, path);
        }
        // A newly made ID serves as mount name, so packages mounted from the same folder do not
        // share one. It becomes the base for the image locations in resolveImage.
        const String mountName = classText(ZorvCreateUID());
        if (handler.mountPackage(package.get(), mountName.toUTF8().c_str(), 1) != kResultOk) continue;
        auto* list = new PlugInSnapshotList(folder);
        // The destructor needs both the mount name and the package to undo the mount.
        list->packageId = mountName;
        list->package = package;
        list->readEntries(document, path.c_str());
        addList(list);
        ++count;
    }
    return count;
}

void PlugInSnapshots::removeLocation(const Url& location) {
    TZ_ASSERT_MAIN_THREAD();
    // The position advances only past lists that stay, because removing one moves the next list
    // into its place.
    for (std::int32_t at = 0; at < lists.count();) {
        auto* list = static_cast<PlugInSnapshotList*>(lists.at(at));
        if (!sameOrInside(location, list->location)) {
            ++at;
            continue;
        }
        for (Object* item : list->snapshots.getItems()) {
            auto* entry = static_cast<PlugInSnapshot*>(item);
            const auto found = index.find(entry->classID);
            // The index may point to another list's entry for the same class; only a pointer to
            // the entry about to be released is erased.
            if (found != index.end() && found->second == entry) index.erase(found);
        }
        if (lists.remove(list)) list->release(); // a package list unmounts its package as it goes
    }
}

bool PlugInSnapshots::hasLocation(const Url& location) {
    TZ_ASSERT_MAIN_THREAD();
    for (Object* item : lists.getItems())
        if (sameOrInside(location, static_cast<PlugInSnapshotList*>(item)->location)) return true;
    return false;
}

// Works in four steps: write or delete the picture files, find or read the vendor folder's list,
// write the new list file, then update memory. Each failure returns before the entries of the
// class are changed.
bool PlugInSnapshots::setUserSnapshot(const UID& cid, IImage* image) {
    TZ_ASSERT_MAIN_THREAD();
    String vendor, name;
    getUserSnapshotNames(vendor, name, cid);
    Url folder;
    if (!getUserSnapshotFolder(folder)) return false;
    folder.descend(vendor, IUrl::kFolder);
    const auto fileIn = [&folder, &name](const char* suffix) {
        Url file(folder);
        String fileName(name);
        fileName.append(String(suffix));
        file.descend(fileName, IUrl::kFile);
        return file;
    };
    const Url original = fileIn(".original.png");
    const Url normal = fileIn(".png");
    const Url doubled = fileIn("@2x.png");
    String normalName;
    normal.getName(normalName);

    if (image) {
        // The large copy is a quarter of the picture, rounded up to even sides so that the small
        // one is exactly half of it. A picture of 1004 x 602 gives 251 x 150, then 252 x 150 for
        // the large copy and 126 x 75 for the small one. A side below 4 gives 0, and the call
        // fails before any file is written.
        std::int32_t width2 = image->getWidth() / 4;
        std::int32_t height2 = image->getHeight() / 4;
        if (width2 % 2) ++width2;
        if (height2 % 2) ++height2;
        ObjectRef<IBitmap> large = scaledCopy(*image, width2, height2);
        ObjectRef<IBitmap> small = scaledCopy(*image, width2 / 2, height2 / 2);
        std::string folderPath;
        if (!large || !small || !toFilePath(folder, folderPath)) return false;
        (void)ZorvGetFileSystem().createFolder(folderPath.c_str()); // a failure shows in the writes
        if (!writePng(original, image) || !writePng(normal, small.get()) || !writePng(doubled, large.get()))
            return false;
    } else {
        for (const Url* file : {&original, &normal, &doubled}) {
            File item(*file);
            if (item.exists()) (void)item.remove(0);
        }
    }

    // A list file nobody has read yet still holds entries of the user's: they are read before it is
    // rewritten.
    PlugInSnapshotList* list = findList(folder);
    // With packages left out, a result of 1 means that the folder's own list file was found and
    // added, so findList now succeeds.
    if (!list && addSnapshotFolder(folder, false) == 1) list = findList(folder);
    if (!image && !list) return false;
    // The entries of an unreadable file are unknown, and writing the list from memory would lose
    // them.
    if (list && list->readFailed) {
        debugWarning("Snapshot list in \"%s\" could not be read; it is not replaced.\n",
                     vendor.toUTF8().c_str());
        return false;
    }

    // The file is written first, from the entries as they will be; memory follows only when it was written.
    PlugInSnapshot* entry = list ? list->findEntry(cid) : nullptr;
    std::vector<ObjectRef<Attributes>> objects;
    bool replaced = false;
    if (list)
        for (Object* item : list->snapshots.getItems()) {
            auto* other = static_cast<PlugInSnapshot*>(item);
            if (other != entry) {
                objects.push_back(adoptRef(entryObject(*other)));
                continue;
            }
            if (!image) continue; // deleted
            // A temporary entry carries the new values to entryObject, so the real one stays
            // untouched until the file is written. Description and highlight are kept; "default2x"
            // is left empty and so disappears from the file.
            PlugInSnapshot changed(cid, list);
            changed.description = entry->description;
            changed.highlight = entry->highlight;
            changed.defaultImage = normalName;
            objects.push_back(adoptRef(entryObject(changed)));
            replaced = true;
        }
    // A class not yet in the list is appended at the end, also when there is no list at all; the
    // temporary's owner is then null, which entryObject does not read.
    if (image && !replaced) {
        PlugInSnapshot added(cid, list);
        added.defaultImage = normalName;
        objects.push_back(adoptRef(entryObject(added)));
    }
    if (!writeListFile(listFileOf(folder), objects)) return false;

    if (image) {
        if (!list) {
            list = new PlugInSnapshotList(folder);
            addList(list); // no entries yet
        }
        if (entry) {
            // The file name may be the same as before, but its content is new, so the loaded image
            // has to go.
            entry->resetImage();
            entry->defaultImage2x = String();
            entry->defaultImage = normalName;
        } else {
            auto* added = new PlugInSnapshot(cid, list);
            added->defaultImage = normalName;
            list->snapshots.add(added);
            // The user's new entry takes the place of an entry for this class from any other list.
            index[cid] = added;
        }
    } else if (entry) {
        const auto found = index.find(cid);
        if (found != index.end() && found->second == entry) index.erase(found);
        // The index entry is gone by now, so the list's reference can be dropped.
        if (list->snapshots.remove(entry)) entry->release();
        // Without the user's picture, the class falls back to the first list, in the order they
        // were added, that still has an entry for it.
        for (Object* item : lists.getItems())
            if (PlugInSnapshot* other = static_cast<PlugInSnapshotList*>(item)->findEntry(cid)) {
                index[cid] = other;
                break;
            }
    }
    signalChanged(cid);
    return true;
}

// Differs from setUserSnapshot in that the new file is built from the objects in the file itself,
// not from the entries in memory. No pictures are written; only their names are recorded.
bool PlugInSnapshots::setSnapshotFiles(const Url& listFile, const UID& cid, const Url& defaultLocation,
                                       const Url& defaultLocation2x) {
    TZ_ASSERT_MAIN_THREAD();
    Url folder(listFile);
    folder.ascend();
    // The list names images inside its folder only (that is all a list is trusted with when read).
    const auto textInFolder = [&folder](const Url& location, String& text) {
        Url relative(location);
        // A relative path starts with "./", so "./a.png" has length 7 and becomes "a.png". A path
        // shorter than 3 would leave no name after the prefix.
        if (!relative.makeRelative(folder) || relative.getPath().length() < 3) {
            debugWarning("Snapshot image \"%s\" lies outside the list's folder: refused.\n",
                         location.getPath().toUTF8().c_str());
            return false;
        }
        text = relative.getPath().subString(2); // after "./"
        return true;
    };
    String image, image2x;
    if (!textInFolder(defaultLocation, image)) return false;
    // An empty second location is allowed and means that there is no double-resolution image.
    if (!defaultLocation2x.isEmpty() && !textInFolder(defaultLocation2x, image2x)) return false;

    PlugInSnapshotList* list = findList(folder);
    PlugInSnapshot* entry = list ? list->findEntry(cid) : nullptr;
    PlugInSnapshot changed(cid, list);
    if (entry) {
        changed.description = entry->description;
        changed.highlight = entry->highlight;
    }
    changed.defaultImage = image;
    changed.defaultImage2x = image2x;

    // The file's own objects stay in their order; the class's object takes the new images.
    std::vector<ObjectRef<Attributes>> objects;
    std::string path;
    if (toFilePath(listFile, path) && ZorvGetFileSystem().fileExists(path.c_str())) {
        Attributes document;
        if (!readListFile(listFile, document)) return false; // never replace what could not be read
        std::int32_t skipped = 0;
        bool found = false;
        for (Attributes* object : queuedLists(document, kSnapshotsKey, skipped)) {
            // The document ends with this block while the objects are written after it, so copies
            // are kept. A copy also carries along attributes that this code does not know.
            ObjectRef<Attributes> kept = adoptRef(static_cast<Attributes*>(object->clone()));
            UID named;
            if (named.fromString(textOf(*kept, "cid")) && named == cid) {
                found = true;
                Attributes::setString(*kept, "default", image);
                // An old double-resolution name must not remain beside the new image, as
                // getSnapshot would combine the two.
                if (image2x.isEmpty())
                    kept->removeAttribute("default2x");
                else
                    Attributes::setString(*kept, "default2x", image2x);
            }
            objects.push_back(kept);
        }
        if (!found) objects.push_back(adoptRef(entryObject(changed)));
    } else {
        objects.push_back(adoptRef(entryObject(changed)));
    }
    if (!writeListFile(listFile, objects)) return false;

    if (!list) {
        list = new PlugInSnapshotList(folder);
        addList(list);
    }
    if (entry) {
        // The old image belongs to the previous names; the next getSnapshot loads from the new
        // ones.
        entry->resetImage();
        entry->defaultImage = image;
        entry->defaultImage2x = image2x;
    } else {
        auto* added = new PlugInSnapshot(cid, list);
        added->defaultImage = image;
        added->defaultImage2x = image2x;
        list->snapshots.add(added);
        index[cid] = added;
    }
    signalChanged(cid);
    return true;
}

// Sends the class's category, not its ID, so receivers learn only which category is affected. A
// class the manager does not know has no category, and no message is sent. The setters call this
// last, when the index already gives the new state.
void PlugInSnapshots::signalChanged(const UID& cid) {
    PlugInClassDescription description;
    if (!ZorvGetPlugInManager().getClassDescription(cid, description)) return;
    Variant what;
    what.setCString("snapshotChanged");
    Variant category;
    category.setStringShared(String::fromUTF8(description.category));
    Message message(MutableCString("PluginPresentationChanged"), what, category);
    NamedSubject(PlugInKeys::kPlugInsChannel).signal(message);
}

} // namespace tz
