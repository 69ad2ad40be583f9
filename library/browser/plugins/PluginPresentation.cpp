/*
 * Keeps what the user has set per plug-in class (sort path, favorite state, last use, flags, free
 * attributes) and two families of folder lists per category, and stores both in one settings
 * document. Getters look a class up in a hash index and answer defaults without a record, while
 * setters make the record on demand. The sort and favorite folders share one set of routines,
 * which a FolderSide points at the right lists and path accessors. The first call of instance()
 * restores the document and the destructor stores it, unless a failed restore has turned storing
 * off. The start-up hook publishes this service and the snapshot service and connects the class
 * filter to the records; the shut-down hook undoes that. Everything runs on the main thread.
 */
#include "library/browser/plugins/PluginPresentation.h"

#include "foundation/objects/attributes/AttributeQueue.h"
#include "foundation/objects/attributes/Boxed.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/presentation/PlugInClass.h"
#include "library/browser/plugins/PlugInSnapshots.h"
#include "library/browser/plugins/PlugInValues.h"
#include "platform/base/Counted.h"
#include "platform/system/core/LocalTime.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tz {

DEFINE_CLASS(PluginPresentation, Object, "PluginPresentation");
DEFINE_CLASS_PERSISTENT(PluginPresentation::PlugInfo, Object, "PluginPresentation::PlugInfo", "PlugInInfo");
DEFINE_CLASS_PERSISTENT(PluginPresentation::PlugSortFolderList, SortFolderList,
                        "PluginPresentation::PlugSortFolderList", "PlugInFolderList");
CLASS_INITIALIZER(PluginPresentationPlugInfo) =
    ClassDescription::Initializer(PluginPresentation::PlugInfo::typeInfo).registerClass();
CLASS_INITIALIZER(PluginPresentationPlugSortFolderList) =
    ClassDescription::Initializer(PluginPresentation::PlugSortFolderList::typeInfo).registerClass();

namespace {

// The section names are shared by restore and store. A changed name would leave the entries of
// existing documents unread, and the next store would write the document without them.
constexpr const char* kFormatSection = "format";
constexpr const char* kPluginsSection = "plugins";
constexpr const char* kFoldersSection = "folders";
constexpr const char* kFavoriteFoldersSection = "favoriteFolders";
constexpr const char* kQueueName = "";
constexpr const char* kUsageChanged = "usageChanged";
constexpr const char* kPresentationChanged = "PluginPresentationChanged";
/** Where the program's own defaults would be: among its resources. */
constexpr const char* kDefaultsLocation = "resource:///PluginPresentation.settings";

// Not an owning pointer: the kernel's cleanup list holds the reference, and the destructor sets
// this back to null.
PluginPresentation* thePresentation TZ_GUARDED_BY(theMainThread) = nullptr;

/** The document may hold only plain data and the two record classes. */
const ClassFilter& documentClasses() {
    // Built once on first use and kept for the life of the process, so the archives and settings
    // that are handed its address never outlast it.
    static const ClassFilter* const filter = [] {
        auto* classes = new ClassFilter(ClassFilter::dataClasses());
        classes->allow(Settings::Section::typeInfo.getClassName());
        classes->allow(PluginPresentation::PlugInfo::typeInfo.getClassName());
        classes->allow(PluginPresentation::PlugSortFolderList::typeInfo.getClassName());
        return classes;
    }();
    return *filter;
}

// A missing key reads as empty text, so callers need no separate test for it.
String storedText(const Attributes& list, const char* key) {
    String text;
    return list.getString(key, text) ? text : String();
}

/** A component of a path before its first "/", cut only when the "/" is not the first character. */
String firstComponent(const String& path) {
    // "Fx/Delay" gives "Fx" and "Fx" stays "Fx". A path that starts with "/" comes back whole,
    // because its slash is at 0.
    const std::int32_t slash = path.find(String("/"));
    return slash > 0 ? path.subString(0, slash) : path;
}

/** The path without its first component: the text after its first "/", or empty without one. */
String withoutFirstComponent(const String& path) {
    // "Fx/Delay/Tape" gives "Delay/Tape". A lone "Fx" gives empty text, which getDefaultSortPath
    // takes as no folder left.
    const std::int32_t slash = path.find(String("/"));
    return slash >= 0 ? path.subString(slash + 1) : String();
}

// The "/" is added before the prefix test so that names that merely begin alike do not match:
// "Fx/Delay" is below "Fx", but "FxOld" is not.
bool isAtOrBelow(const String& path, const String& folder) {
    if (path.equals(folder)) return true;
    String prefix(folder);
    prefix.append(String("/"));
    return path.startsWith(prefix);
}

// Asks the plug-in manager anew on each call. The folder operations therefore reach the classes it
// lists at that moment; the record of a class it does not list keeps its path.
std::vector<UID> classesOf(const String& category) {
    return ZorvGetPlugInManager().getClassesOfCategory(category.toUTF8());
}

/** The queued entries of a section's list that are objects of the class, retained, in order; the other
    entries are counted in skipped. */
template <class T>
std::vector<ObjectRef<T>> queuedObjects(const Attributes* list, std::int32_t& skipped) {
    // A missing section gives an empty result and counts nothing as skipped, so callers can pass
    // what sectionList answers without a test.
    std::vector<ObjectRef<T>> objects;
    if (!list) return objects;
    const std::int32_t total = list->countAttributes();
    for (std::int32_t index = 0; index < total; ++index) {
        Variant value;
        if (!list->getAttributeValue(value, index)) continue;
        // A section's entries hang in queues inside its list. A value that is no queue counts as
        // one skipped entry, whatever it holds.
        auto* queue = unknown_cast<AttributeQueue>(value.asUnknown());
        if (!queue) {
            ++skipped;
            continue;
        }
        for (std::int32_t at = 0; at < queue->count(); ++at) {
            const Object* item = queue->at(at);
            T* object = nullptr;
            // The cast to Attribute is checked first, since the static_cast below would be
            // undefined for another kind of object. An entry with a foreign object leaves object
            // null and is counted as skipped.
            if (item && item->canCast(Attribute::typeInfo))
                object = unknown_cast<T>(static_cast<const Attribute*>(item)->getValue().asUnknown());
            if (object)
                objects.push_back(retainRef(object));
            else
                ++skipped;
        }
    }
    return objects;
}

const Attributes* sectionList(const Settings& settings, const char* path) {
    const Settings::Section* section = settings.findSection(String(path));
    return section ? section->getAttributes() : nullptr;
}

/** Reads a settings document from stream (name and version not checked); false when it does not read. */
bool readDocument(IStream& stream, XmlSettings& document) {
    XmlArchive archive(stream);
    // The filter has to be in place before loadObject, which is the step that creates objects from
    // the stream.
    archive.setClassFilter(&documentClasses());
    Attributes list;
    if (!archive.loadObject("Settings", list)) return false;
    return document.load(Storage(list, &archive));
}

/** The program's defaults document, when its resources hold one with any attributes. */
bool readDefaults(XmlSettings& defaults) {
    IFileSystem& files = ZorvGetFileSystem();
    if (!files.fileExists(kDefaultsLocation)) return false;
    ObjectRef<IStream> stream = adoptRef(files.openStream(kDefaultsLocation, IFileSystem::kModeRead));
    // Clears the check flags, because the defaults are read for their sections and version
    // whatever name they carry.
    defaults.setFlags(0);
    if (!stream || !readDocument(*stream, defaults)) return false;
    // One non-empty section is enough. A document whose sections are all empty counts as no
    // defaults, so restore then leaves version as it is.
    for (Object* item : defaults.getSections().getItems()) {
        const Attributes* list = static_cast<Settings::Section*>(item)->getAttributes();
        if (list && !list->isEmpty()) return true;
    }
    return false;
}

// Version 0 stands for a document without a usable version: no "format" section, no "version"
// value, or a number outside the 32-bit range. Any higher program version then treats the document
// as older.
std::int32_t storedVersion(const Settings& document) {
    const Attributes* format = sectionList(document, kFormatSection);
    if (!format) return 0;
    Variant value;
    if (!format->getAttribute(value, "version")) return 0;
    const std::int64_t number = storedInteger(value);
    return number > INT32_MAX || number < INT32_MIN ? 0 : static_cast<std::int32_t>(number);
}

/** Answers the class filter from the service of the moment. */
class ClassFilterCallback : public Counted<IPlugInClassFilterCallback> {
public:
    // Looks the service up on each call instead of keeping a pointer, so it is valid to ask after
    // the service is gone; nothing is filtered then. getInstance asserts the main thread, so the
    // filter has to ask from there.
    bool isFiltered(const UID& cid) override {
        PluginPresentation* service = PluginPresentation::getInstance();
        return service && service->isFiltered(cid);
    }
};

// Held from registration to shut-down and empty when the filter could not be created. The two
// flags below remember which registrations succeeded, so that shut-down withdraws no others.
ObjectRef<IPlugInClassFilter> classFilter;
bool publishedPresentation = false;
bool publishedSnapshots = false;

} // namespace

// ---- PlugInfo --------------------------------------------------------------------------------------------

PluginPresentation::PlugInfo::PlugInfo(const PlugInfo& other)
    : Object(), classID(other.classID), sortPath(other.sortPath), favoritePath(other.favoritePath),
      lastUsage(other.lastUsage), flags(other.flags) {
    // The attributes are copied into this record's own list, so later changes to one record do not
    // show in the other.
    Attributes::copyAttributes(attributes, other.attributes);
}

// Two records are equal when their class IDs are, whatever paths and flags they hold. The index
// relies on this: find looks up with a key record that carries nothing but the ID. getHashCode
// must use the same field.
bool PluginPresentation::PlugInfo::equals(const Object& other) const {
    if (!other.canCast(PlugInfo::typeInfo)) return Object::equals(other);
    return classID == static_cast<const PlugInfo&>(other).classID;
}

std::int32_t PluginPresentation::PlugInfo::getHashCode(std::int32_t size) const {
    return classID.getHashCode(size); // what Boxed::UID answers for the same class ID
}

bool PluginPresentation::PlugInfo::load(const Storage& storage) {
    const Attributes& list = storage.getAttributes();
    Variant value;
    // Text that does not parse leaves classID unchanged. The load still succeeds, and restore
    // drops records whose ID is null, so one bad entry does not spoil the document.
    if (list.getAttribute(value, "classID") && value.isString()) {
        UID parsed;
        if (parsed.fromString(value.asString())) classID = parsed;
    }
    sortPath = normalizeSortPath(storedText(list, "sortPath"));
    favoritePath = normalizeSortPath(storedText(list, "favoritePath"));
    value = Variant();
    lastUsage = list.getAttribute(value, "lastUsage") ? storedInteger(value) : 0;
    value = Variant();
    // save writes the flags as a 64-bit number, so the top bit survives the round trip: 0x80000000
    // is stored as 2147483648, and the cast here brings back the same 32 bits.
    flags = list.getAttribute(value, "flags") ? static_cast<std::uint32_t>(storedInteger(value)) : 0;
    // Emptied first, so that loading into a used record replaces its attributes instead of mixing
    // old and new ones.
    attributes.removeAll();
    value = Variant();
    if (list.getAttribute(value, "attributes"))
        if (Attributes* nested = Attributes::cast(value.asUnknown()))
            Attributes::copyAttributes(attributes, *nested);
    return true;
}

bool PluginPresentation::PlugInfo::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    MutableCString text;
    classID.toCString(text);
    Attributes::setStringValue(list, "classID", text.str());
    Attributes::setString(list, "sortPath", sortPath);
    // The favorite path and the nested attributes are written only when there is something in
    // them; load reads their absence as empty.
    if (!favoritePath.isEmpty()) Attributes::setString(list, "favoritePath", favoritePath);
    Attributes::setInt64Value(list, "lastUsage", lastUsage);
    Attributes::setInt64Value(list, "flags", flags);
    if (!attributes.isEmpty()) {
        // A copy goes into the document, not the record's own list, which is a member and cannot
        // be given away. kAdopt hands the reference from new to the list, so nothing is released
        // here.
        auto* nested = new Attributes;
        Attributes::copyAttributes(*nested, attributes);
        Attributes::setObjectValue(list, "attributes", nested->asUnknown(), IAttributes::kAdopt);
    }
    return true;
}

// ---- PlugSortFolderList ----------------------------------------------------------------------------------

bool PluginPresentation::PlugSortFolderList::load(const Storage& storage) {
    (void)loadPaths(storage, "category");
    // The presentation's paths end without "/", as setSortPath leaves them.
    std::vector<String> paths;
    // Paths that differ only in a trailing "/" become equal here: "Fx/" and "Fx" leave one "Fx",
    // in the place of the first. The results are collected as values because removeAll below drops
    // the strings being walked.
    for (Object* path : getStrings()) {
        const String normalized = normalizeSortPath(static_cast<Boxed::String*>(path)->getText());
        if (std::find_if(paths.begin(), paths.end(), [&](const String& p) { return p.equals(normalized); }) ==
            paths.end())
            paths.push_back(normalized);
    }
    removeAll();
    for (const String& path : paths)
        add(path);
    return true;
}

bool PluginPresentation::PlugSortFolderList::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::setString(list, "category", getName());
    for (Object* path : getStrings()) {
        Variant value;
        value.setObject(path);
        // kCopy gives the document strings of its own, unlike store, which shares the records and
        // lists themselves.
        list.queueAttribute("", value, IAttributes::kCopy);
    }
    return true;
}

// ---- the service -----------------------------------------------------------------------------------------

PluginPresentation::PluginPresentation() {
    // The plugins array owns the records; the index merely refers to them. Both folder sets use
    // PlugSortFolderList, the persistent class that documentClasses admits and restore casts to.
    plugins.setOwnsItems(true);
    sortFolders.setListClass(&PlugSortFolderList::typeInfo);
    favoriteFolders.setListClass(&PlugSortFolderList::typeInfo);
}

PluginPresentation::~PluginPresentation() {
    // The pointer is cleared before storing, so getInstance answers null from here on and no
    // caller picks up a half-destroyed service.
    if (thePresentation == this) thePresentation = nullptr;
    (void)store(); // store reports its own failure; nobody is left to ask at shut-down
}

IPluginPresentation& PluginPresentation::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!thePresentation) {
        auto* made = new PluginPresentation;
        // Set before restore runs, because restore can call the plug-in manager through
        // findOrCreate. A call back into instance() meanwhile gets this object instead of making
        // and restoring a second one.
        thePresentation = made;
        (void)made->restore(); // a failure is reported and turns storing off
        Kernel::instance().addToCleanupList(static_cast<Object*>(made)); // takes our reference
    }
    return *thePresentation;
}

PluginPresentation* PluginPresentation::getInstance() {
    TZ_ASSERT_MAIN_THREAD();
    return thePresentation;
}

String PluginPresentation::normalizeSortPath(const String& path) {
    // The one form in which sort paths are kept and compared. Paths are matched as plain text, so
    // a trailing "/" would make the same folder look like two.
    return removeTrailingSeparators(SortFolderList::normalizePath(path));
}

String PluginPresentation::getDefaultSortPath(const UID& cid) {
    PlugInClassDescription description;
    // A class the plug-in manager does not know has no default folder and goes to the top level.
    if (!ZorvGetPlugInManager().getClassDescription(cid, description)) return String();
    const std::string* folderText = description.findAttribute(PlugInKeys::kClassFolder);
    String folder = folderText ? String::fromUTF8(*folderText) : String();
    const String subCategory = String::fromUTF8(description.subCategory);
    // The class folder may repeat the first component of the sub-category, which is then dropped.
    // With sub-category "Fx/Delay", folder "Fx/Tape" gives "Tape" and folder "Other/Tape" stays
    // whole. Folder "Fx" becomes empty, as does a missing one, and the next line falls back to
    // "Delay".
    if (firstComponent(subCategory).equals(firstComponent(folder))) folder = withoutFirstComponent(folder);
    if (folder.isEmpty()) folder = withoutFirstComponent(subCategory);
    return normalizeSortPath(folder);
}

PluginPresentation::PlugInfo* PluginPresentation::find(const UID& cid) const {
    // The key lives on the stack and serves the lookup alone. The result is null for an unknown
    // class; otherwise it belongs to plugins and is valid until reset.
    const PlugInfo key(cid);
    return static_cast<PlugInfo*>(index.lookup(key));
}

void PluginPresentation::addRecord(PlugInfo* record) {
    // Takes over the caller's reference. A duplicate stays in plugins too and is stored again in
    // the same order, so the same record wins after the next restore.
    plugins.add(record);
    index.add(record); // behind an earlier record of the class, which keeps answering
}

PluginPresentation::PlugInfo& PluginPresentation::findOrCreate(const UID& cid) {
    if (PlugInfo* found = find(cid)) return *found;
    auto* record = new PlugInfo(cid);
    // The default path is fixed at this moment. From then on getSortPath answers the stored path,
    // even if the plug-in's own description changes later. This holds for any setter that comes
    // through here, also one that switches a flag off.
    record->sortPath = getDefaultSortPath(cid);
    addRecord(record);
    return *record;
}

bool PluginPresentation::isMarked(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    return record && (record->flags & kMarked);
}

void PluginPresentation::setMarked(const UID& cid, bool state) {
    TZ_ASSERT_MAIN_THREAD();
    PlugInfo& record = findOrCreate(cid);
    record.flags = state ? record.flags | kMarked : record.flags & ~kMarked;
}

bool PluginPresentation::isFavorite(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    return record && (record->flags & kFavorite);
}

void PluginPresentation::getFavoritePath(String& out, const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    // Non-favorites answer an empty path, since setFavorite clears the path together with the
    // flag.
    out = record ? record->favoritePath : String();
}

void PluginPresentation::setFavorite(const UID& cid, bool state, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    PlugInfo& record = findOrCreate(cid);
    record.flags = state ? record.flags | kFavorite : record.flags & ~kFavorite;
    record.favoritePath = state ? path : String();
}

std::int64_t PluginPresentation::getLastUsage(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    return record ? record->lastUsage : 0;
}

void PluginPresentation::markUsed(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    // The time is recorded even for a class the plug-in manager does not know. Such a class has no
    // category to report, so the message is left out.
    findOrCreate(cid).lastUsage = ZorvGetSystemTime();
    PlugInClassDescription description;
    if (!ZorvGetPlugInManager().getClassDescription(cid, description)) return;
    Variant what;
    what.setCString(kUsageChanged);
    Variant category;
    category.setStringShared(String::fromUTF8(description.category));
    // Carries the kind of change and the category, not the class ID. Listeners can tell which
    // category to refresh, but not which class was used.
    Message message(MutableCString(kPresentationChanged), what, category);
    NamedSubject(PlugInKeys::kPlugInsChannel).signal(message);
}

bool PluginPresentation::isFiltered(const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    return record && (record->flags & kFiltered);
}

void PluginPresentation::setFiltered(const UID& cid, bool state) {
    TZ_ASSERT_MAIN_THREAD();
    PlugInfo& record = findOrCreate(cid);
    record.flags = state ? record.flags | kFiltered : record.flags & ~kFiltered;
}

bool PluginPresentation::getAttribute(Variant& out, const UID& cid, const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    // Without a record, out is left untouched and the answer is false.
    return record && record->attributes.getAttribute(out, name.toUTF8().c_str());
}

void PluginPresentation::setAttribute(const UID& cid, const String& name, const Variant& value) {
    TZ_ASSERT_MAIN_THREAD();
    findOrCreate(cid).attributes.setAttribute(name.toUTF8().c_str(), value);
}

void PluginPresentation::removeAttribute(const UID& cid, const String& name) {
    TZ_ASSERT_MAIN_THREAD();
    if (PlugInfo* record = find(cid)) record->attributes.removeAttribute(name.toUTF8().c_str());
}

void PluginPresentation::getSortPath(String& out, const UID& cid) {
    TZ_ASSERT_MAIN_THREAD();
    const PlugInfo* record = find(cid);
    // Asking does not create a record, so the path of an untouched class keeps following its
    // plug-in description.
    out = record ? record->sortPath : getDefaultSortPath(cid);
}

void PluginPresentation::setSortPath(const UID& cid, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    findOrCreate(cid).sortPath = normalizeSortPath(path);
}

// ---- the folder families ---------------------------------------------------------------------------------

PluginPresentation::FolderSide PluginPresentation::sortSide() {
    // The lambdas capture this, so a FolderSide must not outlive the service; it is built afresh
    // for each call.
    return {sortFolders,
            [this](const UID& cid) {
                String path;
                getSortPath(path, cid);
                return path;
            },
            [this](const UID& cid, const String& path) { setSortPath(cid, path); }};
}

PluginPresentation::FolderSide PluginPresentation::favoriteSide() {
    return {favoriteFolders,
            [this](const UID& cid) {
                String path;
                getFavoritePath(path, cid);
                return path;
            },
            [this](const UID& cid, const String& path) { setFavorite(cid, true, path); }};
}

void PluginPresentation::addFolder(FolderSide side, const String& category, const String& path) {
    const String normalized = normalizeSortPath(path);
    // Passing true creates the category's list when it is missing. The routines that merely read
    // pass false, so a question leaves no empty list behind.
    SortFolderList* list = side.lists.getList(category, true);
    if (list && !list->contains(normalized)) list->add(normalized);
}

void PluginPresentation::removeFolder(FolderSide side, const String& category, const String& path) {
    const String parent = SortFolderList::getParentPath(path);
    // Classes from the whole subtree land directly in the parent, without keeping their
    // sub-folders: removing "Fx/Delay" puts a class from "Fx/Delay/Tape" into "Fx". Classes are
    // moved as well as the list because hasFolder also finds a folder through its classes.
    for (const UID& cid : classesOf(category))
        if (isAtOrBelow(side.getPath(cid), path)) side.setPath(cid, parent);
    if (SortFolderList* list = side.lists.getList(category, true)) list->removePath(path);
}

void PluginPresentation::moveFolder(FolderSide side, const String& category, const String& oldPath,
                                    const String& newPath) {
    const String target = normalizeSortPath(newPath);
    // Moving a folder onto itself or below itself would rename the moved classes again without end.
    if (!target.isEmpty() && isAtOrBelow(target, oldPath)) {
        debugWarning("Plug-in folder \"%s\" cannot move onto itself or below itself (\"%s\"): refused.\n",
                     oldPath.toUTF8().c_str(), target.toUTF8().c_str());
        return;
    }
    for (const UID& cid : classesOf(category)) {
        const String current = side.getPath(cid);
        if (!isAtOrBelow(current, oldPath)) continue;
        String moved = target;
        // The rest keeps its leading "/", so it can be appended as it is. Moving "Fx/Delay" to
        // "Old" turns "Fx/Delay/Tape" into "Old" plus "/Tape"; a class directly in the folder has
        // an empty rest and gets "Old".
        const String rest = current.subString(oldPath.length());
        if (target.isEmpty())
            moved = rest;
        else
            moved.append(rest);
        side.setPath(cid, normalizeSortPath(moved));
    }
    SortFolderList* list = side.lists.getList(category, true);
    if (!list) return;
    if (!target.isEmpty()) {
        (void)list->movePath(oldPath, target); // refusals were caught above
        return;
    }
    // Onto the top level the folder itself goes and its sub-folders keep the rest of their paths, as its
    // classes did.
    std::vector<String> below;
    // The sub-folders are collected before removePath runs, because it changes the list being
    // walked and takes out the paths needed here.
    for (Object* entry : list->getStrings()) {
        const String& path = static_cast<Boxed::String*>(entry)->getText();
        if (!path.equals(oldPath) && isAtOrBelow(path, oldPath))
            below.push_back(normalizeSortPath(path.subString(oldPath.length())));
    }
    list->removePath(oldPath);
    for (const String& path : below)
        if (!path.isEmpty() && !list->contains(path)) list->add(path);
}

void PluginPresentation::renameFolder(FolderSide side, const String& category, const String& path,
                                      const String& newName) {
    // Renaming is a move within the same parent: "Fx/Delay" to "Echo" becomes a move to "Fx/Echo".
    // A top-level folder has an empty parent and gets no "/". Renaming to the present name gives
    // the old path, which moveFolder refuses with a warning.
    String target = SortFolderList::getParentPath(path);
    if (!target.isEmpty()) target.append(String("/"));
    target.append(newName);
    moveFolder(side, category, path, normalizeSortPath(target));
}

ObjectRef<Iterator> PluginPresentation::newFolderIterator(FolderSide side, const String& category) {
    // A copy: the caller may change the folders while it walks.
    auto paths = makeRef<ObjectArray>();
    paths->setOwnsItems(true);
    if (const SortFolderList* list = side.lists.getList(category, false))
        for (Object* path : list->getStrings())
            paths->add(path->clone());
    // The iterator keeps a reference to the copied array, which would otherwise be destroyed when
    // this function returns. A category without a list gives an iterator over nothing.
    return adoptRef<Iterator>(new RetainingIterator(paths->newIterator(), paths.get()));
}

bool PluginPresentation::hasFolder(FolderSide side, const String& category, const String& path) {
    if (const SortFolderList* list = side.lists.getList(category, false))
        if (list->contains(path)) return true;
    // A folder also exists when a class sits directly in it, even if it was never added to the
    // list. The match is exact: a class in "Fx/Delay" does not make "Fx" exist.
    for (const UID& cid : classesOf(category))
        if (side.getPath(cid).equals(path)) return true;
    return false;
}

void PluginPresentation::addFavoriteFolder(const String& category, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    addFolder(favoriteSide(), category, path);
}
void PluginPresentation::removeFavoriteFolder(const String& category, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    removeFolder(favoriteSide(), category, path);
}
void PluginPresentation::moveFavoriteFolder(const String& category, const String& oldPath,
                                            const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    moveFolder(favoriteSide(), category, oldPath, newPath);
}
void PluginPresentation::renameFavoriteFolder(const String& category, const String& path,
                                              const String& newName) {
    TZ_ASSERT_MAIN_THREAD();
    renameFolder(favoriteSide(), category, path, newName);
}
ObjectRef<Iterator> PluginPresentation::newFavoriteFolderIterator(const String& category) {
    TZ_ASSERT_MAIN_THREAD();
    return newFolderIterator(favoriteSide(), category);
}
bool PluginPresentation::hasFavoriteFolder(const String& category, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    return hasFolder(favoriteSide(), category, path);
}
void PluginPresentation::addSortFolder(const String& category, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    addFolder(sortSide(), category, path);
}
void PluginPresentation::removeSortFolder(const String& category, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    removeFolder(sortSide(), category, path);
}
void PluginPresentation::moveSortFolder(const String& category, const String& oldPath,
                                        const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    moveFolder(sortSide(), category, oldPath, newPath);
}
void PluginPresentation::renameSortFolder(const String& category, const String& path, const String& newName) {
    TZ_ASSERT_MAIN_THREAD();
    renameFolder(sortSide(), category, path, newName);
}
ObjectRef<Iterator> PluginPresentation::newSortFolderIterator(const String& category) {
    TZ_ASSERT_MAIN_THREAD();
    return newFolderIterator(sortSide(), category);
}
bool PluginPresentation::hasSortFolder(const String& category, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    return hasFolder(sortSide(), category, path);
}

// ---- the document ----------------------------------------------------------------------------------------

void PluginPresentation::reset() {
    TZ_ASSERT_MAIN_THREAD();
    // The index goes first because it refers to records that plugins owns and releases. The
    // version and storeRefused are not touched.
    index.removeAll();
    plugins.removeAll();
    sortFolders.removeAll();
    favoriteFolders.removeAll();
}

void PluginPresentation::reload() {
    // Drops changes that have not been stored. If restore then fails, the service stays empty and
    // refuses to store, so the empty state does not replace the document.
    reset();
    (void)restore();
}

bool PluginPresentation::restore() {
    TZ_ASSERT_MAIN_THREAD();
    XmlSettings document{String(kDocumentName)};
    document.setFlags(Settings::kCheckName); // the version is the "format" section's business
    document.setClassFilter(&documentClasses());
    // The path serves the warnings below and nothing else, so a failed conversion does no harm.
    std::string path;
    (void)toFilePath(document.getFileUrl(), path);
    if (!document.restore()) {
        // The document was set aside by the settings; nothing written now may take its place unnoticed.
        storeRefused = true;
        debugWarning("Plug-in presentation \"%s\" cannot be read; it is not stored this session.\n",
                     path.c_str());
        return false;
    }
    XmlSettings defaults;
    const bool haveDefaults = readDefaults(defaults);
    // The defaults document sets the version the program compares with and later writes. Without
    // defaults the member keeps its value.
    if (haveDefaults) version = defaults.getVersion();
    const std::int32_t stored = storedVersion(document);
    // Checked before any record is added, so a refused document leaves the service empty. With
    // version 3, a stored 4 is refused, 3 is loaded as it is, and 2 is loaded and then brought up
    // to date from the defaults.
    if (stored > version) {
        storeRefused = true;
        debugWarning(
            "Plug-in presentation \"%s\" was written by a newer version (%d); it is kept as it is and "
            "not stored this session.\n",
            path.c_str(), stored);
        return false;
    }

    std::int32_t skipped = 0;
    for (ObjectRef<PlugInfo>& record :
         queuedObjects<PlugInfo>(sectionList(document, kPluginsSection), skipped)) {
        if (record->classID.isNull()) {
            ++skipped;
            continue;
        }
        // detach passes the reference on to plugins, so the record outlives the local document.
        // The folder lists below are handed over in the same way.
        addRecord(record.detach());
    }
    const auto addLists = [&](SortFolderListSet& set, const char* section) {
        for (ObjectRef<PlugSortFolderList>& list :
             queuedObjects<PlugSortFolderList>(sectionList(document, section), skipped))
            set.add(list.detach());
    };
    addLists(sortFolders, kFoldersSection);
    addLists(favoriteFolders, kFavoriteFoldersSection);
    if (skipped > 0)
        debugWarning("Plug-in presentation \"%s\": %d entries are no records or name no class: skipped.\n",
                     path.c_str(), skipped);

    // Classes whose defaults moved since the document was written get the new sort path.
    if (haveDefaults && stored < version) {
        // Counted apart from skipped, so that entries in the program's defaults are not reported
        // as faults of the user's document.
        std::int32_t ignored = 0;
        for (ObjectRef<PlugInfo>& record :
             queuedObjects<PlugInfo>(sectionList(defaults, kPluginsSection), ignored))
            if (!record->classID.isNull()) findOrCreate(record->classID).sortPath = record->sortPath;
    }
    return true;
}

bool PluginPresentation::store() {
    TZ_ASSERT_MAIN_THREAD();
    // Set by restore when the document could not be read or is newer. The service then holds none
    // of its contents, and storing would overwrite them with almost nothing.
    if (storeRefused) {
        debugWarning("Plug-in presentation not stored: the stored document could not be read.\n");
        return false;
    }
    XmlSettings document{String(kDocumentName)};
    document.setFlags(Settings::kCheckName);
    document.setClassFilter(&documentClasses());
    Attributes::setInt64Value(document.getAttributes(String(kFormatSection)), "version", version);
    Attributes& records = document.getAttributes(String(kPluginsSection));
    for (Object* record : plugins.getItems()) {
        Variant value;
        value.setObject(record);
        // kShare puts the live records into the document without copying them. The document is
        // local and flushed before this function returns, so no later change reaches it.
        records.queueAttribute(kQueueName, value, IAttributes::kShare);
    }
    const auto saveLists = [&](const SortFolderListSet& set, const char* section) {
        Attributes& lists = document.getAttributes(String(section));
        for (Object* list : set.getItems()) {
            Variant value;
            value.setObject(list);
            lists.queueAttribute(kQueueName, value, IAttributes::kShare);
        }
    };
    saveLists(sortFolders, kFoldersSection);
    saveLists(favoriteFolders, kFavoriteFoldersSection);
    return document.flush();
}

// ---- start-up and shut-down ------------------------------------------------------------------------------

bool registerPluginPresentation() {
    TZ_ASSERT_MAIN_THREAD();
    IClassObjectTable& table = ZorvGetObjectTable();
    // The first call makes the service and reads its document, so the records are ready before the
    // table offers it to others.
    IPluginPresentation& presentation = PluginPresentation::instance();
    publishedPresentation =
        table.registerObject(&presentation, IPluginPresentation::iid, IPluginPresentation::kName);
    IPlugInSnapshots& snapshots = PlugInSnapshots::instance();
    publishedSnapshots = table.registerObject(&snapshots, IPlugInSnapshots::iid, IPlugInSnapshots::kName);

    void* made = nullptr;
    ObjectRef<IPlugInClassFilter> filter;
    // A missing filter is no failure: classFilter stays empty, start-up goes on, and the kFiltered
    // flags are kept but not applied through a filter.
    if (ZorvGetPlugInManager().createInstance(IPlugInClassFilter::cid, IPlugInClassFilter::iid, &made) ==
        kResultOk)
        filter = adoptRef(static_cast<IPlugInClassFilter*>(made));
    classFilter = filter;
    if (classFilter) {
        // Never deleted, so the filter cannot be left with a dangling pointer, and a second
        // registration uses the same object.
        static IPlugInClassFilterCallback* const callback = new ClassFilterCallback; // one per process
        classFilter->setCallback(callback);
    }
    return true;
}

void unregisterPluginPresentation() {
    TZ_ASSERT_MAIN_THREAD();
    if (publishedPresentation) (void)ZorvGetObjectTable().unregisterObject(IPluginPresentation::iid);
    if (publishedSnapshots) (void)ZorvGetObjectTable().unregisterObject(IPlugInSnapshots::iid);
    publishedPresentation = publishedSnapshots = false;
    if (classFilter) {
        // Disconnected before the reference is dropped, because others may still hold the filter
        // and would go on calling back. The presentation itself is not destroyed here; the cleanup
        // list releases it, and its destructor stores the document.
        classFilter->setCallback(nullptr);
        classFilter.reset();
    }
}

KERNEL_INIT_HOOK(registerPluginPresentation, "PluginPresentation", 100);
KERNEL_TERMINATE_HOOK(unregisterPluginPresentation, 1000);

} // namespace tz
