/*
 * Keeps a multi-part object in one package: a part list describing the members, a data item for
 * each stored member, and extra items the object writes. writeData and readData set the current
 * handler and then let the object drive through storeParts or restoreParts; the object calls back
 * into addPreset, getPreset and openStream, and the SubPreset members use that same handler. The
 * part list is queued after the object has stored, because members are added and their item paths
 * chosen during that step. With no handler set, adding and writing are refused, and reading a
 * member or an item opens the package for that one call.
 */
#include "library/presets/collections/PresetCollection.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/XmlArchive.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "framework/application/actions/Action.h"
#include "platform/system/packages/FileUtilities.h"
#include "platform/system/packages/Package.h"
#include "platform/system/threads/MainThread.h"
#include "platform/text/Dictionaries.h"

#include <string>

namespace tz {

DEFINE_CLASS(PresetPart, PersistentAttributes, "PresetPart");
DEFINE_CLASS(PresetPartList, Object, "PresetPartList");
DEFINE_CLASS(PresetCollection, PresetFile, "PresetCollection");
DEFINE_CLASS_ABSTRACT(PresetArchiver, PresetCollection, "PresetArchiver");

namespace {

/** The package at location, opened for reading; null when there is none or it is no package. */
ObjectRef<IPackage> openForReading(const Url& location) {
    std::string path;
    if (location.isEmpty() || !toFilePath(location, path)) return {};
    return adoptRef(ZorvOpenPackage(path.c_str()));
}

/** Tells a collection's progress indicator, when it has one, to begin now and to end with the scope. */
class ProgressScope {
public:
    explicit ProgressScope(IProgressIndicator* indicator) : indicator(indicator) {
        if (indicator) indicator->beginProgress();
    }
    ~ProgressScope() {
        if (indicator) indicator->endProgress();
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

private:
    // No reference is held, so the indicator has to outlive the scope.
    IProgressIndicator* indicator;
};

ObjectRef<PresetPartList> loadParts(ArchiveHandler& handler) {
    // The filter is set before loading because reading the list makes objects by class. A failed
    // load gives null instead of a half-filled list, so callers can tell it from a collection
    // without parts: readData gives up, while getPackageInfo goes on with an empty list.
    handler.setClassFilter(&PresetCollection::collectionClasses());
    auto list = makeRef<PresetPartList>();
    if (!handler.loadAttributes(String(PresetCollection::kPartsPath), PresetCollection::kPartsRoot, *list))
        return {};
    return list;
}

} // namespace

/** Sets a collection's current handler for one store or restore and puts the previous one back on every
    exit. */
class HandlerScope {
public:
    // This class stands outside the unnamed namespaces because the friend declaration in
    // PresetCollection names tz::HandlerScope; inside one it would be a different class, without
    // access to currentHandler.
    HandlerScope(PresetCollection& collection, ArchiveHandler& handler)
        : collection(collection), previous(collection.currentHandler) {
        collection.currentHandler = &handler;
    }
    ~HandlerScope() { collection.currentHandler = previous; }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    PresetCollection& collection;
    // Scopes can nest: if a second handler is set while a first is current, leaving the inner
    // scope makes the first current again instead of null.
    ArchiveHandler* previous;
};

// ---- PresetPartList --------------------------------------------------------------------------------------

PresetPartList::PresetPartList() { parts.setOwnsItems(true); }

PresetPartList::PresetPartList(const PresetPartList& other) : Object(other), parts(other.parts) {}

bool PresetPartList::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Variant value;
    // Each pass takes one value off the queue, so the loop ends when the queue is empty and the
    // source list is used up.
    while (list.unqueueAttribute("", value)) {
        auto* part = unknown_cast<PresetPart>(value.asObject());
        if (!part) continue;
        // The limit counts parts already in the list too. With 10000 held, the next part empties
        // the list and fails the load, so no cut-off list is taken for a complete one.
        if (parts.count() >= kMaxParts) {
            parts.removeAll();
            return false;
        }
        // The array owns its items and needs a reference apart from the one in value, which is
        // replaced on the next pass.
        part->retain();
        if (!parts.add(part)) part->release();
    }
    return true;
}

bool PresetPartList::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    for (std::int32_t index = 0; index < parts.count(); index++) {
        Variant value;
        value.setObject(parts.at(index));
        // The empty name has to match the one load unqueues; queueing in index order keeps the
        // members' order in the file.
        if (!list.queueAttribute("", value, IAttributes::kShare)) return false;
    }
    return true;
}

PresetPart* PresetPartList::at(std::int32_t index) const {
    return index >= 0 && index < parts.count() ? static_cast<PresetPart*>(parts.at(index)) : nullptr;
}

bool PresetPartList::add(PresetPart* part) {
    if (parts.add(part)) return true;
    part->release();
    return false;
}

// ---- PresetCollection ------------------------------------------------------------------------------------

namespace {

FileType& collectionFileType() {
    // Made on first use and shared by the getter and the setter, so a description set later shows
    // through references handed out before.
    static FileType type("Preset Collection", "multipreset", PresetCollection::kMimeType);
    return type;
}

} // namespace

const FileType& PresetCollection::getCollectionFileType() { return collectionFileType(); }

void PresetCollection::setCollectionFileTypeDescription(const String& description) {
    TZ_ASSERT_MAIN_THREAD();
    collectionFileType().setDescription(description);
}

const ClassFilter& PresetCollection::collectionClasses() {
    // Never destroyed: packages may still be read while the program ends.
    static const ClassFilter* const filter = [] {
        // The general data classes are extended in a filter of its own, leaving the shared one as
        // it was. A class newly stored in part lists, meta information or descriptions has to be
        // allowed here, or reading it back is refused.
        auto* classes = new ClassFilter(ClassFilter::dataClasses());
        classes->allow(PackageInfo::typeInfo.getClassName());
        classes->allow(PresetPartList::typeInfo.getClassName());
        classes->allow(PresetPart::typeInfo.getClassName());
        classes->allow(MemoryStreamObject::typeInfo.getClassName());
        return classes;
    }();
    return *filter;
}

PresetCollection::PresetCollection() = default;

PresetCollection::PresetCollection(const Url& location, PackageInfo* info) : Implements(location, info) {}

// The current handler belongs to the store in progress on the original, not to the copy.
PresetCollection::PresetCollection(const PresetCollection& other) : Implements(other), parts(other.parts) {}

PresetCollection::~PresetCollection() = default;

void PresetCollection::setProgress(IProgressIndicator* indicator) { progress = retainRef(indicator); }

Object* PresetCollection::clone() const { return new PresetCollection(*this); }

String PresetCollection::getMimeType() const { return String(kMimeType); }

IAttributes& PresetCollection::getPackageInfo() {
    // Information and parts are read together in one opening of the package, and only while no
    // information is held. This may replace the part list, which is why members hold their own
    // reference to their part.
    if (!packageInfo) {
        if (ObjectRef<IPackage> package = openForReading(location)) {
            packageInfo = makeRef<PackageInfo>();
            {
                auto handler = makeRef<ArchiveHandler>(package.get());
                handler->setClassFilter(&collectionClasses());
                // A package that does not read leaves the information or the parts empty.
                (void)packageInfo->load(*handler);
                parts = loadParts(*handler);
                if (!parts) parts = makeRef<PresetPartList>();
            }
            syncNameWithMetaInfo(*packageInfo);
        }
    }
    // Without a readable package an empty object is kept, so callers get a valid reference and
    // later calls do not try the file again.
    if (!packageInfo) packageInfo = makeRef<PackageInfo>();
    return *packageInfo;
}

PresetPartList& PresetCollection::ensureParts() {
    if (!parts) parts = makeRef<PresetPartList>();
    return *parts;
}

bool PresetCollection::writeData(ArchiveHandler& handler, IUnknown* object) {
    ObjectRef<IMultiPresetStorable> storable = adoptRef(tz::queryInterface<IMultiPresetStorable>(object));
    if (!storable) return false;
    // From here to the end of the method addPreset, writing streams and the members' store work,
    // as they all ask for the current handler.
    HandlerScope scope(*this, handler);
    if (!storable->storeParts(*this)) return false;
    // Queued last: storeParts adds the parts, and each member's store writes its final item path
    // into its part. ensureParts lets an object that added no members still get an empty list in
    // the package.
    return handler.addAttributesTask(String(kPartsPath), kPartsRoot, ensureParts());
}

bool PresetCollection::readData(ArchiveHandler& handler, IUnknown* object) {
    ObjectRef<IMultiPresetStorable> storable = adoptRef(tz::queryInterface<IMultiPresetStorable>(object));
    if (!storable) return false;
    HandlerScope scope(*this, handler);
    // A list that already has parts is used as it is. Otherwise it comes from the package being
    // read, and it is assigned only after it loaded, so a failure keeps the old one.
    if (ensureParts().count() == 0) {
        ObjectRef<PresetPartList> loaded = loadParts(handler);
        if (!loaded) return false;
        parts = loaded;
    }
    return storable->restoreParts(*this);
}

bool PresetCollection::saveDescription(IPresetDescriptorData& data) {
    // Called for its side effect: it fills packageInfo and, when the package opens, parts, both of
    // which are written below.
    getPackageInfo();
    IStream* stream = data.getDataStream();
    if (!stream) return false;
    auto list = makeRef<Attributes>();
    Variant value;
    if (packageInfo) {
        value.setObject(packageInfo.get());
        list->setAttribute("metaInfo", value, IAttributes::kShare);
    }
    if (parts) {
        value.setObject(parts.get());
        list->setAttribute("parts", value, IAttributes::kShare);
    }
    BinaryArchive archive(*stream);
    return archive.saveInstance(kDescriptionRoot, *list);
}

bool PresetCollection::loadDescription(IPresetDescriptorData& data) {
    IStream* stream = data.getDataStream();
    if (!stream) return false;
    if (stream->isSeekable()) {
        // A description is no larger than a package item may be.
        if (stream->seek(0, 2) > IPackage::kDefaultItemSizeLimit) return false;
        stream->seek(0, 0);
    }
    auto list = makeRef<Attributes>();
    {
        BinaryArchive archive(*stream);
        // The filter must be in place before loadInstance, which makes the objects named in the
        // stream. Members are assigned only after it succeeds, so a failed read leaves the
        // collection unchanged.
        archive.setClassFilter(&collectionClasses());
        if (!archive.loadInstance(kDescriptionRoot, *list)) return false;
    }
    Variant value;
    list->getAttribute(value, "metaInfo");
    packageInfo = retainRef(unknown_cast<PackageInfo>(value.asObject()));
    // Cleared so that the second lookup cannot pick up the first one's object when there is no
    // "parts" entry. A null part list is fine here, since ensureParts makes one on demand.
    value = Variant();
    list->getAttribute(value, "parts");
    parts = retainRef(unknown_cast<PresetPartList>(value.asObject()));
    name = data.getTitle();
    return true;
}

std::int32_t PresetCollection::countPresets() {
    // Makes sure the part list has been read; asking ensureParts alone would count 0 for a
    // collection not yet opened.
    getPackageInfo();
    return ensureParts().count();
}

ObjectRef<IPreset> PresetCollection::getPreset(std::int32_t index) {
    getPackageInfo();
    PresetPart* part = ensureParts().at(index);
    return part ? makeMember(*part) : ObjectRef<IPreset>();
}

ObjectRef<IPreset> PresetCollection::addPreset(IAttributes& metaInfo) {
    if (!currentHandler) return {};
    auto part = makeRef<PresetPart>();
    part->copyFrom(metaInfo);
    // The plain pointer is taken before detach gives the reference to the list. If add fails it
    // has already released the part, so added must not be used on that path.
    PresetPart* added = part.get();
    if (!ensureParts().add(part.detach())) return {};
    return makeMember(*added);
}

ObjectRef<IPreset> PresetCollection::makeMember(PresetPart& part) {
    // A new member is made on each call, so two members for one index are separate objects sharing
    // one part.
    ObjectRef<IPreset> member = makeRef<SubPreset>(*this, part);
    return member;
}

ObjectRef<IStream> PresetCollection::openStream(const String& path, std::int32_t mode) {
    // There are three routes: writing goes to a memory stream queued with the current handler,
    // reading during a store or restore goes through that handler, and any other read opens the
    // package itself.
    if ((mode & kWriteBits) != 0) {
        if (!currentHandler) return {};
        ObjectRef<IMemoryStream> stream = ZorvCreateMemoryStream();
        if (!stream) return {};
        // The caller fills the stream after this method has returned, so the task refers to the
        // stream and not to finished contents. An accepted task belongs to the handler; only a
        // refused one is released here.
        auto* task = new ArchiveHandler::ArrayTask(stream.get());
        if (!currentHandler->addSaveTask(path, task, nullptr)) {
            task->release();
            return {};
        }
        ObjectRef<IStream> result = stream;
        return result;
    }
    if (currentHandler) return adoptRef(currentHandler->openItem(path, mode));
    ObjectRef<IPackage> package = openForReading(location);
    if (!package) return {};
    ObjectRef<IMemoryStream> copy;
    {
        ProgressScope reading(progress.get());
        auto handler = makeRef<ArchiveHandler>(package.get());
        ObjectRef<IStream> item = adoptRef(handler->openItem(path, 6));
        if (!item) return {};
        // The item is copied to memory because the package is closed on return, and the copy is
        // bounded by the package's item size limit. The inner block ends the progress and drops
        // the handler before the result is handed out.
        copy = ZorvCopyToMemoryStream(*item, package->getItemSizeLimit());
    }
    ObjectRef<IStream> result = copy;
    return result;
}

// ---- SubPreset -------------------------------------------------------------------------------------------

SubPreset::SubPreset(PresetCollection& collection, PresetPart& part)
    : Preset(kReadOnly, MetaInfo::getTitle(part)), collection(retainRef(&collection)),
      part(retainRef(&part)) {}

bool SubPreset::getUrl(Url& out) const {
    const bool result = collection->getUrl(out);
    PresetPartList* list = collection->getPartList();
    String index;
    // The index is looked up on each call and not stored, since the collection may replace its
    // list. The third part gives "preset" the value 2. The parameter is set even when the
    // collection has no location and the result is false.
    index.appendIntValue(list ? list->indexOf(part.get()) : -1);
    out.getParameters().setEntry(String(kIndexParameter).getText(), index.getText());
    return result;
}

bool SubPreset::store(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    ArchiveHandler* handler = collection->getCurrentHandler();
    // The package is needed as well as the handler, because the unique item path below is worked
    // out against it.
    if (!storable || !handler || !handler->getPackage()) return false;
    FileType format;
    const bool hasFormat = storable->getFormat(format);
    const String extension = hasFormat ? format.getExtension() : String("bin");
    const String mimeType = hasFormat ? format.getMimeType() : String();
    // A path already in the part is the starting point. With none, and an object that reports no
    // format, "Data/data" becomes "Data/data.bin"; a format with extension "xyz" would give
    // "Data/data.xyz". A path that contains a dot is left without an addition.
    String path = MetaInfo::getDataFile(*part);
    if (path.isEmpty()) path = String("Data/data");
    if (!path.contains(String(".")))
        path.append(String(".")).append(extension.isEmpty() ? String("bin") : extension);
    const std::string unique = ZorvMakeUniquePackageItemPath(*handler->getPackage(), path.toUTF8().c_str());
    if (unique.empty()) return false;
    path = String::fromUTF8(unique);
    // The path may have changed to become unique, so the final one goes back into the part.
    // restore finds the data through this entry, and it has to be set before the part list is
    // written.
    Attributes::setString(*part, MetaInfo::kDataFile, path);
    Attributes::setString(*part, MetaInfo::kDataMimeType, mimeType);
    auto options = makeRef<Attributes>();
    options->setAttribute(
        "textFlag", Variant(PresetFile::isTextMimeType(mimeType, extension) ? PresetFile::kTextItem : 0));
    options->setAttribute("description", Variant("Sub Preset Data"));
    return handler->addStorableTask(path, *storable, options->asUnknown());
}

bool SubPreset::restore(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    if (!storable) return false;
    const String path = MetaInfo::getDataFile(*part);
    // No data path means that no data was stored for this member, so there is nothing to restore
    // from.
    if (path.isEmpty()) return false;
    // While the collection has a handler its open package is used, which avoids opening the same
    // file a second time.
    if (ArchiveHandler* handler = collection->getCurrentHandler())
        return handler->loadObject(path, *storable);
    Url location;
    (void)collection->getUrl(location);
    // Opened for this restore alone and closed when it ends: nothing holds the file between restores.
    ObjectRef<IPackage> package = openForReading(location);
    if (!package) return false;
    // Begun only once the package is open, so a missing file shows no progress; the scope also
    // ends it when loadObject fails.
    ProgressScope reading(collection->getProgress());
    auto handler = makeRef<ArchiveHandler>(package.get());
    return handler->loadObject(path, *storable);
}

} // namespace tz
