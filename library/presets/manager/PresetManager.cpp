#include "library/presets/manager/PresetManager.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/collections/ObjectNode.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Debug.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Storage.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/data/Condition.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/FileDescriptor.h"
#include "foundation/storage/files/FileSearch.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/settings/XmlSettings.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "framework/application/actions/Action.h"
#include "framework/application/actions/ProgressConfiguration.h"
#include "framework/application/app/Application.h"
#include "framework/application/app/CommandDefinitions.h"
#include "framework/application/components/RootComponent.h"
#include "framework/application/gui/GuiServices.h"
#include "library/presets/collections/IPresetCollection.h"
#include "library/presets/collections/ObjectPreset.h"
#include "library/presets/collections/PresetCollection.h"
#include "library/presets/collections/PresetCollectionHandler.h"
#include "library/presets/index/PresetDescriptor.h"
#include "library/presets/index/PresetFolderSync.h"
#include "library/presets/index/PresetQueries.h"
#include "library/presets/manager/PresetNaming.h"
#include "library/presets/manager/PresetSearcher.h"
#include "library/presets/model/Preset.h"
#include "library/presets/model/SimplePreset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/gui/services/Alerts.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/files/FileSystemRules.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"
#include "platform/system/threads/Thread.h"
#include "platform/system/threads/ThreadPool.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tz {

DEFINE_CLASS(PresetManager, Component, "PresetManager");
DEFINE_CLASS_PERSISTENT(PresetManager::FavoriteItem, Object, "PresetManager::FavoriteItem", "PresetFavorite");
DEFINE_CLASS_PERSISTENT(PresetManager::FavoritesList, SortFolderList, "PresetManager::FavoritesList",
                        "PresetFavoritesList");

namespace {

// The component made here; its destructor clears it, on a worker when a query held it last.
std::atomic<PresetManager*> theManager{nullptr};
IPresetManager* theInterface = nullptr;     // one reference, made or fetched
IPresetManager* publishedManager = nullptr; // what this module put in the object table
bool outsideMainModule = false;
IThreadPool* theWorkerPool = nullptr; // one reference, kept for the life of the process
const IConverterRegistry* convertersRegisteredWith = nullptr;
bool cleanupRegistered = false;

/** On the kernel's clean-up list: ends both singletons at shut-down unless that was done before. */
class PresetSingletonsCleanup : public Object {
public:
    ~PresetSingletonsCleanup() override { terminatePresetSingletons(); }
};

const MethodDefinition managerMethods[] = {
    {PresetManager::kPresetExists, "metaInfo: Attributes, presetName: string, fileType: FileType = null",
     "bool"},
    {nullptr, nullptr, nullptr},
};

/** Gives the class record its namespace and script method, once. */
void completeRecord() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassDescription::Initializer(PresetManager::typeInfo)
            .classNamespace("Zorv")
            .methods(managerMethods)
            .done();
        ClassDescription::Initializer(PresetManager::FavoriteItem::typeInfo)
            .classNamespace("Zorv")
            .registerClass();
        ClassDescription::Initializer(PresetManager::FavoritesList::typeInfo)
            .classNamespace("Zorv")
            .registerClass();
    });
}

template <class Face>
ObjectRef<Face> query(IUnknown* object) {
    return adoptRef(tz::queryInterface<Face>(object));
}

/** The file-system path of a location: a file's POSIX path, else the location's text for the protocol
    handlers. False for an empty location. */
bool fileSystemPath(const Url& url, std::string& out) {
    if (url.isEmpty()) return false;
    if (toFilePath(url, out)) return true;
    if (url.isNativePath() || url.getProtocol().isEmpty()) return false;
    String text;
    url.getUrl(text);
    out = text.toUTF8();
    return true;
}

/** The location as warnings show it. */
std::string pathText(const Url& url) {
    std::string path;
    return fileSystemPath(url, path) ? path : std::string();
}

bool locationExists(const Url& url) {
    std::string path;
    return fileSystemPath(url, path) && ZorvGetFileSystem().fileExists(path.c_str());
}

ObjectRef<Message> makeMessage(const char* id, IPreset* preset) {
    Variant argument;
    argument.setObject(Object::castFrom(preset)); // the message holds a reference of its own
    return makeRef<Message>(MutableCString(id), argument);
}

/** The queried presets of one caller, posted to it from a pool thread. */
class GetPresetsWork : public WorkItem {
public:
    GetPresetsWork(IObserver* observer, IAttributes* metaInfo, IPresetManager* manager)
        : WorkItem(observer), observer(observer), metaInfo(retainRef(metaInfo)), manager(retainRef(manager)) {
    }

protected:
    void run() override {
        if (isCancelled()) return;
        ObjectRef<ObjectArray> result = manager->getPresets(metaInfo.get());
        // Every query ends with an answer, so a waiting list never stays pending.
        if (!result) result = makeRef<ObjectArray>();
        Variant argument;
        argument.setObject(result.get());
        (void)post(observer,
                   makeRef<Message>(MutableCString(PresetManager::kGetPresetsCompleted), argument).detach());
    }

private:
    IObserver* const observer;
    ObjectRef<IAttributes> metaInfo;
    ObjectRef<IPresetManager> manager;
};

/** Locations of protocol "class" or of a preset file type become presets. */
class UrlPresetConverter : public Implements<Object, IConverter> {
public:
    static constexpr const char* kClassProtocol = "class";

    bool canConvert(IUnknown* object, const UID& kind) override {
        if (!(kind == IPreset::iid)) return false;
        const Url* url = unknown_cast<Url>(object);
        if (!url) return false;
        if (url->getProtocol() == String(kClassProtocol)) return true;
        IPresetManager* manager = presetManagerInstance();
        return manager && manager->isPresetFileType(url->getFileType());
    }

    IUnknown* convert(IUnknown* object, const UID& kind) override {
        if (!canConvert(object, kind)) return nullptr;
        const Url& url = *unknown_cast<Url>(object);
        if (url.getProtocol() == String(kClassProtocol)) {
            if (ObjectRef<IPreset> preset = classPreset(url)) return preset.detach();
        }
        IPresetManager* manager = presetManagerInstance();
        ObjectRef<IPreset> preset = manager ? manager->openPreset(url) : ObjectRef<IPreset>();
        return preset ? static_cast<IUnknown*>(preset.detach()) : nullptr;
    }

private:
    /** The object of the class the location names ("class://{UID}") in an object preset; null when the
        name is no class identifier or the plug-in manager makes nothing. */
    static ObjectRef<IPreset> classPreset(const Url& url) {
        UID classID;
        if (!classID.fromString(url.getHostName()) && !classID.fromString(url.getPath())) return {};
        IPlugInManager& plugIns = ZorvGetPlugInManager();
        void* made = nullptr;
        if (plugIns.createInstance(classID, IUnknown::iid, &made) != kResultOk || !made) return {};
        auto* instance = static_cast<IUnknown*>(made);
        PlugInClassDescription description;
        const bool described = plugIns.getClassDescription(classID, description);
        auto preset = makeRef<ObjectPreset>(described ? &description : nullptr);
        preset->setLocation(url);
        const bool kept = preset->store(instance);
        plugIns.releaseInstance(instance);
        if (!kept) return {};
        return ObjectRef<IPreset>(static_cast<IPreset*>(preset.get()));
    }
};

/** Outside the main module: file descriptions of a preset type become presets through the main module's
    manager. */
class FileDescriptionPresetConverter : public Implements<Object, IConverter> {
public:
    bool canConvert(IUnknown* object, const UID& kind) override {
        if (!(kind == IPreset::iid)) return false;
        ObjectRef<IFileDescriptor> description = query<IFileDescriptor>(object);
        FileType type;
        if (!description || !description->getFileType(type)) return false;
        IPresetManager* manager = presetManagerInstance();
        return manager && manager->isPresetFileType(type);
    }

    IUnknown* convert(IUnknown* object, const UID& kind) override {
        // The main module's manager asks its own converters; where that is this registry, once is enough.
        if (converting || !canConvert(object, kind)) return nullptr;
        converting = true;
        ObjectRef<IPreset> preset = presetManagerInstance()->toPreset(object);
        converting = false;
        return preset ? static_cast<IUnknown*>(preset.detach()) : nullptr;
    }

private:
    bool converting = false;
};

} // namespace

// ---- life ----------------------------------------------------------------------------------------------

PresetManager::PresetManager()
    : Implements(String(kName)), subFolderLists(makeRef<SortFolderListSet>()),
      favoriteLists(makeRef<SortFolderListSet>()) {
    completeRecord();
    favoriteLists->setListClass(&FavoritesList::typeInfo);
    fileSystem.subscribe();
    setPresetManagerAccess(this);
    readFavorites();
}

PresetManager::PresetManager(const PresetManager& other)
    : Implements(other), subFolderLists(other.subFolderLists), favoriteLists(other.favoriteLists),
      index(other.index) {}

PresetManager::~PresetManager() {
    // The terminate step detached the process-wide manager on the main thread already.
    if (fileSystem.isSubscribed() || getPresetManagerAccess() == this) detach();
    PresetManager* self = this;
    theManager.compare_exchange_strong(self, nullptr);
}

void PresetManager::detach() {
    TZ_ASSERT_MAIN_THREAD();
    fileSystem.unsubscribe();
    ZorvGetSignalHandler().cancelObserver(static_cast<IObserver*>(this));
    if (getPresetManagerAccess() == this) setPresetManagerAccess(nullptr);
}

Object* PresetManager::clone() const { return new PresetManager(*this); }

tresult PresetManager::queryInterface(const UID& iid, void** out) {
    if (out && iid == IPresetManager::iid) {
        retain();
        *out = static_cast<IPresetManager*>(this);
        return kResultOk;
    }
    return Component::queryInterface(iid, out);
}

tresult PresetManager::terminate() {
    writeFavorites();
    setIndexStore(nullptr);
    return Component::terminate();
}

void PresetManager::setIndexStore(PresetDescriptorStore* store) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<PresetDescriptorStore> previous; // released outside the lock
    std::lock_guard<std::mutex> guard(lock);
    previous = std::move(index);
    index = retainRef(store);
}

bool PresetManager::invokeMethod(Variant& returnValue, IMessage& message) {
    if (!(message.getID() == MutableCString(kPresetExists)))
        return Component::invokeMethod(returnValue, message);
    auto metaInfo = makeRef<Attributes>();
    if (message.getArgCount() > 0)
        if (ObjectRef<IAttributes> given = query<IAttributes>(message.getArg(0).asObject()))
            metaInfo->copyFrom(*given);
    const String name = message.getArgCount() > 1 ? message.getArg(1).asString() : String();
    const Boxed::FileType* type =
        message.getArgCount() > 2 ? unknown_cast<Boxed::FileType>(message.getArg(2).asObject()) : nullptr;
    const bool exists = presetExists(metaInfo.get(), name, type ? &type->getValue() : nullptr);
    returnValue = Variant(static_cast<std::int64_t>(exists ? 1 : 0));
    return true;
}

// ---- opening ---------------------------------------------------------------------------------------------

ObjectRef<IPreset> PresetManager::toPreset(IUnknown* object) {
    if (!object) return {};
    return adoptRef(static_cast<IPreset*>(ConverterRegistry::instance().convert(object, IPreset::iid)));
}

namespace {

/** Steps 2 to 5 of opening with a known handler. */
ObjectRef<IPreset> openWithHandler(IPresetHandler& handler, const Url& url, PresetDescriptorStore* index) {
    ObjectRef<PresetDescriptor> descriptor;
    if (index) {
        // The descriptor describes the whole file, not one member of a collection.
        Url file(url);
        file.getParameters().removeEntry(String(SubPreset::kIndexParameter).getText());
        descriptor = findDescriptor(*index, file);
    }
    ObjectRef<IPreset> preset =
        handler.openPreset(url, descriptor ? static_cast<IPresetDescriptorData*>(descriptor.get()) : nullptr);
    if (!preset) return {};
    if (index) {
        if (descriptor) {
            writeSubFolderToMetaInfo(*descriptor, *preset);
        } else if (PresetManager::liesInPresetLocation(url, preset->getMetaInfo())) {
            if (IAttributes* metaInfo = preset->getMetaInfo()) {
                const String subFolder = getPresetSubFolderOf(handler, *metaInfo, url);
                Attributes::setString(*metaInfo, MetaInfo::kSubFolder, subFolder);
            }
            (void)addPresetToStore(*index, url, *preset);
        }
    }
    ObjectRef<IPresetCollection> collection = query<IPresetCollection>(preset.get());
    if (!collection) return preset;
    const std::int32_t member = getPresetIndexParameter(url);
    if (member >= 0) return collection->getPreset(member);
    // No collection here chooses a member by other parameters: the collection answers for itself.
    return preset;
}

} // namespace

ObjectRef<IPreset> PresetManager::openPreset(const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    IPresetHandler* handler = presetFileRegistryInstance().getHandlerForUrl(url);
    if (!handler) return {};
    return openWithHandler(*handler, url, index.get());
}

bool PresetManager::liesInPresetLocation(const Url& url, IAttributes* metaInfo) {
    PresetFileRegistry& registry = presetFileRegistryInstance();
    for (IAttributes* kind : {metaInfo, static_cast<IAttributes*>(nullptr)}) {
        for (std::int32_t h = 0; h < registry.countHandlers(); h++) {
            IPresetHandler* handler = registry.getHandler(h);
            Url location;
            for (std::int32_t i = 0; handler->getLocation(location, kind, i); i++)
                if (location.contains(url)) return true;
        }
        if (!metaInfo) break;
    }
    return false;
}

ObjectRef<IPreset> PresetManager::getDefaultPreset(IPresetHandler& handler, IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    Url location;
    for (std::int32_t i = 0; handler.getLocation(location, &metaInfo, i); i++) {
        String path = location.getPath();
        if (!path.endsWith(String("/"))) path.append(String("/"));
        path.append(String(kDefaultPresetName));
        Url candidate(location);
        candidate.setPath(path, IUrl::kFile);
        candidate.setFileType(handler.getFileType(), true);
        if (!locationExists(candidate)) continue;
        if (ObjectRef<IPreset> preset = openWithHandler(handler, candidate, index.get())) return preset;
    }
    if (!index) return {};
    ObjectRef<Condition> kind = makeClassCondition(metaInfo);
    Condition* title = nullptr;
    Condition* noSubFolder = nullptr;
    Condition* both = nullptr;
    Condition* all = nullptr;
    (void)Condition::createPropertyEquals(&title, "title", Variant(String(kDefaultPresetName)));
    (void)Condition::createPropertyEquals(&noSubFolder, "subFolder", Variant(String()));
    (void)Condition::createAnd(&both, title, noSubFolder);
    (void)Condition::createAnd(&all, kind.get(), both);
    ObjectRef<Condition> held[] = {adoptRef(title), adoptRef(noSubFolder), adoptRef(both), adoptRef(all)};
    ObjectRef<Iterator> cursor = adoptRef(index->query(PresetDescriptor::typeInfo, held[3].get()));
    Url found;
    bool hit = false;
    while (cursor && !cursor->done())
        if (auto* descriptor = unknown_cast<PresetDescriptor>(cursor->nextObject())) {
            found = descriptor->getUrl();
            hit = true;
            break;
        }
    cursor = nullptr;
    return hit ? openPreset(found) : ObjectRef<IPreset>();
}

bool PresetManager::isPresetFileType(const FileType& fileType) {
    return presetFileRegistryInstance().getHandlerForFileType(fileType) != nullptr;
}

// ---- queries ---------------------------------------------------------------------------------------------

namespace {

/** The folder of a kind's own presets: the write location of the simple preset handler of its category,
    else of the registry's first handler. */
bool kindFolder(IPresetFileRegistry& registry, IAttributes* metaInfo, Url& out) {
    IPresetHandler* handler = nullptr;
    if (metaInfo) {
        const String category = MetaInfo::getCategory(*metaInfo);
        for (std::int32_t at = 0; !handler && at < registry.countHandlers(); at++) {
            auto* simple = unknown_cast<SimplePresetHandler>(registry.getHandler(at));
            if (simple && simple->getCategory() == category) handler = simple;
        }
    }
    if (!handler) handler = registry.getHandler(0);
    return handler && handler->getWriteLocation(out, metaInfo);
}

} // namespace

ObjectRef<ObjectArray> PresetManager::getPresets(IAttributes* metaInfo) {
    // Any thread: the registry is the published one, not the main thread's singleton call.
    ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetFileRegistry::iid);
    ObjectRef<ILockProvider> provider = query<ILockProvider>(published.get());
    AdvancedLockHold hold(provider ? provider->getLock() : nullptr, IAdvancedLock::kShared);
    ObjectRef<PresetDescriptorStore> store;
    {
        std::lock_guard<std::mutex> guard(lock);
        store = index;
    }
    ObjectRef<IPresetFileRegistry> registry = query<IPresetFileRegistry>(published.get());
    if (!store || !registry) return {};

    // With an alternative class the presets found are relabelled to the class asked for.
    String relabel;
    if (metaInfo) {
        String alternative;
        Attributes::readString(*metaInfo, alternative, "Class:AltClassID");
        UID uid;
        if (uid.fromCString(alternative.toUTF8().c_str())) {
            String classID;
            Attributes::readString(*metaInfo, classID, MetaInfo::kClassID);
            UID asked;
            if (asked.fromCString(classID.toUTF8().c_str())) uid = asked;
            uid.toString(relabel);
        }
    }
    Url folder;
    const bool hasFolder = kindFolder(*registry, metaInfo, folder);

    std::vector<ObjectRef<PresetDescriptor>> listed;
    std::vector<ObjectRef<PresetDescriptor>> outside;
    for (ObjectRef<PresetDescriptor>& descriptor : queryClass(*store, metaInfo))
        (hasFolder && folder.contains(descriptor->getUrl()) ? listed : outside)
            .push_back(std::move(descriptor));
    const std::size_t inside = listed.size();
    for (ObjectRef<PresetDescriptor>& descriptor : outside) {
        // A copy of one of the kind's own presets elsewhere is listed once, as the kind's own.
        const bool copy = !descriptor->getTitle().isEmpty() &&
                          std::any_of(listed.begin(), listed.begin() + static_cast<std::ptrdiff_t>(inside),
                                      [&](const ObjectRef<PresetDescriptor>& own) {
                                          return own->getTitle() == descriptor->getTitle() &&
                                                 own->getSubFolder() == descriptor->getSubFolder();
                                      });
        if (!copy) listed.push_back(std::move(descriptor));
    }

    auto result = makeRef<ObjectArray>();
    result->setOwnsItems(true);
    // The handler goes by the file extension alone, and a kind's presets share theirs: asked once per
    // extension met in a row rather than once per preset.
    String lastExtension;
    IPresetHandler* lastHandler = nullptr;
    for (const ObjectRef<PresetDescriptor>& descriptor : listed) {
        const FileType& type = descriptor->getUrl().getFileType();
        const String& extension = type.getExtension();
        IPresetHandler* handler = nullptr;
        if (!extension.isEmpty() && extension == lastExtension) {
            handler = lastHandler;
        } else {
            handler = registry->getHandlerForFileType(type);
            lastExtension = extension;
            lastHandler = handler;
        }
        ObjectRef<IPreset> preset =
            handler ? handler->openPreset(descriptor->getUrl(), descriptor.get()) : ObjectRef<IPreset>();
        Object* object = preset ? Object::castFrom(preset.get()) : nullptr;
        if (!object) continue;
        if (!relabel.isEmpty())
            if (IAttributes* presetInfo = preset->getMetaInfo())
                Attributes::setString(*presetInfo, MetaInfo::kClassID, relabel);
        writeSubFolderToMetaInfo(*descriptor, *preset);
        object->retain();
        if (!result->add(object)) object->release();
    }
    if (metaInfo) {
        const String key = presetClassKey(*metaInfo);
        std::lock_guard<std::mutex> guard(lock);
        std::vector<String>& keys = store->getClassKeys();
        const auto known = std::find(keys.begin(), keys.end(), key);
        if (result->count() > 0 && known == keys.end()) keys.push_back(key);
        if (result->count() == 0 && known != keys.end()) keys.erase(known);
    }
    return result;
}

bool PresetManager::getPresetsAsync(IObserver* observer, IAttributes* metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (!observer) return false;
    // The item holds this manager, taken here: the worker never makes one.
    auto item = makeRef<GetPresetsWork>(observer, metaInfo, static_cast<IPresetManager*>(this));
    return presetWorkerPool().scheduleWork(item.get());
}

ObjectRef<IUnknown> PresetManager::createSearcher(IUnknown* searchDescription) {
    ObjectRef<ISearchDescription> description = query<ISearchDescription>(searchDescription);
    ObjectRef<PresetDescriptorStore> store;
    {
        std::lock_guard<std::mutex> guard(lock);
        store = index;
    }
    if (!description || !store) return {};
    return ObjectRef<IUnknown>(makeRef<PresetSearcher>(*description, *store)->asUnknown());
}

void PresetManager::cancelGetPresets(IObserver* observer) {
    presetWorkerPool().cancelWork(observer, IThreadPool::kCancelOwner);
}

// ---- sub folder and favourite paths ---------------------------------------------------------------

namespace {

/** "/A//B/" as "A/B": the list's normalisation, without the trailing separator it keeps. */
String normalizedSubFolder(const String& path) {
    String result = SortFolderList::normalizePath(path);
    while (result.endsWith(String("/")))
        result.truncate(result.length() - 1);
    return result;
}

/** Whether path stays below a location as a sub folder (no "..", no drive, no control character): the
    rule that preset sub folders meet when files are written. */
bool isSoundSubFolder(const String& path) {
    if (path.isEmpty()) return true;
    auto probe = makeRef<Attributes>();
    Attributes::setString(*probe, MetaInfo::kSubFolder, path);
    Url folder;
    folder.fromPosixPath("/", IUrl::kFolder);
    return appendPresetSubFolder(folder, probe.get());
}

/** The parent path, "/" when that is not empty, and the new name. */
String renamedPath(const String& path, const String& newName) {
    String result = SortFolderList::getParentPath(normalizedSubFolder(path));
    while (result.endsWith(String("/")))
        result.truncate(result.length() - 1);
    if (!result.isEmpty()) result.append(String("/"));
    result.append(newName);
    return result;
}

/** Moved to the empty path, "A/B" became "/B" in the list: every entry normalized, once, none empty. */
void tidyPaths(SortFolderList& list) {
    std::vector<String> paths;
    for (std::int32_t at = 0; at < list.count(); at++) {
        const String path = normalizedSubFolder(list.at(at));
        if (!path.isEmpty() && std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(path);
    }
    list.removeAll();
    for (const String& path : paths)
        list.add(path);
}

/** The number of folder names in a normalized path. */
std::size_t countFolders(const String& path) {
    if (path.isEmpty()) return 0;
    std::size_t count = 1;
    for (std::int32_t i = 0; i < path.length(); i++)
        if (path.at(i) == u'/') count++;
    return count;
}

/** Path with "/" appended unless it ends so. */
String folderPrefix(const String& path) {
    String prefix = path;
    if (!prefix.endsWith(String("/"))) prefix.append(String("/"));
    return prefix;
}

/** Whether subFolder is path or lies below it (exact letters, as the list compares). */
bool inOrBelow(const String& subFolder, const String& path) {
    return subFolder == path || subFolder.startsWith(folderPrefix(path));
}

/** A free name for a file or package folder called like url in folder; false when it has no file path. */
bool uniqueTarget(Url& folder, const Url& url) {
    std::string folderPath;
    if (!toFilePath(folder, folderPath)) return false;
    String name;
    url.getName(name, true);
    const std::string unique = ZorvMakeUniqueFileName(folderPath.c_str(), name.toUTF8().c_str(),
                                                      url.getType() == IUrl::kFolder, false);
    folder.descend(String::fromUTF8(unique.c_str()), url.getType());
    return true;
}

} // namespace

namespace {

/** Whether a stored location or folder path would leave its folder. */
bool leavesFolder(const String& path) {
    std::int32_t start = 0;
    for (std::int32_t i = 0; i <= path.length(); i++)
        if (i == path.length() || path.at(i) == u'/') {
            if (path.subString(start, i - start) == String("..")) return true;
            start = i + 1;
        }
    return false;
}

/** The classes the favourites file holds. */
const ClassFilter& favoriteClasses() {
    // Never destroyed: favourites may still be written while the kernel cleans up.
    static const ClassFilter* const filter = [] {
        auto* classes = new ClassFilter(ClassFilter::dataClasses());
        classes->allow(Settings::Section::typeInfo.getClassName());
        classes->allow(PresetManager::FavoritesList::typeInfo.getClassName());
        classes->allow(PresetManager::FavoriteItem::typeInfo.getClassName());
        classes->allow(Url::typeInfo.getClassName());
        return classes;
    }();
    return *filter;
}

/** A preset's location as its favourite keeps it: relative to its preset location when native. */
bool favoriteUrlOf(const Url& url, IAttributes* metaInfo, Url& out) {
    if (url.isEmpty()) return false;
    out = url;
    if (out.isNativePath()) (void)makeRelativeToPresetLocation(out, metaInfo);
    return true;
}

bool sameFavoriteUrl(const Url& a, const Url& b) {
    String first, second;
    a.getUrl(first, true);
    b.getUrl(second, true);
    return first == second;
}

/** The folder path moved from oldPath to newPath: newPath and the rest behind oldPath, normalized (moved to
    the empty path, "A/B" is "B", not "/B"). */
String movedFolderPath(const String& path, const String& oldPath, const String& newPath) {
    String moved = newPath;
    moved.append(path.subString(oldPath.length()));
    return normalizedSubFolder(moved);
}

TranslatedString memberRefused("Presets",
                               "A preset inside a collection cannot be renamed or deleted on its own.");

/** A member of a collection is located as the collection's file with the parameter that names it: a file
    operation there would act on every member. Such a location is refused, and the user told. */
bool refusedAsCollectionMember(const Url& url) {
    const IStringDictionary* parameters = url.getParameterList();
    const String key(SubPreset::kIndexParameter);
    const IString* value = parameters ? parameters->lookupValue(key.getText()) : nullptr;
    if (!value || String(const_cast<IString*>(value), false).isEmpty()) return false;
    AlertBox::showWarning(memberRefused.get());
    return true;
}

} // namespace

// ---- removing and renaming -------------------------------------------------------------------------------

bool PresetManager::removePreset(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    Url url;
    if (!preset.getUrl(url) || url.isEmpty() || refusedAsCollectionMember(url)) return false;
    if (locationExists(url)) {
        std::string path;
        if (!fileSystemPath(url, path)) return false;
        IFileSystem& files = ZorvGetFileSystem();
        const bool removed = url.getType() == IUrl::kFolder
                                 ? files.removeFolder(path.c_str(), IFileSystem::kRemoveToWasteBin)
                                 : files.removeFile(path.c_str(), IFileSystem::kRemoveToWasteBin);
        if (!removed) return false;
    }
    presetRemoved(url, preset);
    return true;
}

bool PresetManager::renamePreset(IPreset& preset, const String& newName, Url* newUrl) {
    TZ_ASSERT_MAIN_THREAD();
    Url oldUrl;
    if (!preset.getUrl(oldUrl) || oldUrl.isEmpty()) return true; // nothing to rename
    if (refusedAsCollectionMember(oldUrl)) return false;
    String oldName;
    oldUrl.getName(oldName, true);
    String folderExtension;
    if (oldUrl.getType() == IUrl::kFolder) {
        const std::int32_t dot = oldName.find(String("."), true, true);
        if (dot >= 0) folderExtension = oldName.subString(dot + 1);
    }
    const String legal = String::fromUTF8(ZorvMakeLegalFileName(newName.toUTF8().c_str()));
    if (legal.isEmpty()) return false;
    const FileType type = oldUrl.getFileType();
    Url target(oldUrl);
    target.setName(legal, IUrl::kFile);
    target.setFileType(type, false);
    if (!folderExtension.isEmpty() && folderExtension.compare(type.getExtension(), IString::kIgnoreCase) != 0)
        target.setExtension(String(), true);
    target.applyType(oldUrl.getType());
    if (locationExists(target)) {
        String targetName;
        target.getName(targetName, true);
        const bool caseOnly = !ZorvIsFileSystemCaseSensitive() &&
                              oldName.compare(targetName, IString::kIgnoreCase) == 0 &&
                              !(oldName == targetName);
        if (!caseOnly) return false;
    }
    if (newUrl) *newUrl = target;
    return movePresetFile(preset, oldUrl, target, nullptr);
}

bool PresetManager::movePresetFile(IPreset& oldPreset, const Url& oldUrl, const Url& newUrl,
                                   const String* subFolder) {
    std::string from, to;
    if (!fileSystemPath(oldUrl, from) || !fileSystemPath(newUrl, to)) return false;
    // Read while the file is still where the preset knows it.
    ObjectRef<IAttributes> oldInfo = retainRef(oldPreset.getMetaInfo());
    FavoriteItem* favorite = findFavorite(oldPreset, false);
    if (!ZorvGetFileSystem().moveFile(from.c_str(), to.c_str())) return false;
    if (favorite && oldInfo) {
        (void)favoriteUrlOf(newUrl, oldInfo.get(), favorite->url);
        signalFavorites(presetClassKey(*oldInfo), String());
    }
    ObjectRef<IPreset> newPreset = openPreset(newUrl);
    if (newPreset) {
        IAttributes* newInfo = newPreset->getMetaInfo();
        if (oldInfo && newInfo) {
            if (oldInfo.get() != newInfo) newInfo->copyFrom(*oldInfo);
            MetaInfo::setTitle(*newInfo, newPreset->getPresetName());
            if (subFolder) Attributes::setString(*newInfo, MetaInfo::kSubFolder, *subFolder);
        }
    }
    presetRemoved(oldUrl, oldPreset);
    if (newPreset) presetCreated(newUrl, *newPreset);
    return true;
}

// ---- sub folders -----------------------------------------------------------------------------------------

void PresetManager::signalSubFolder(const char* messageID, const String& classKey, const String& path) {
    if (suppressSubFolderSignals) return;
    auto message = makeRef<Message>(MutableCString(messageID), Variant(classKey), Variant(path));
    managerChannel.signal(*message);
}

bool PresetManager::movePresetToSubFolder(IPreset& preset, const String& path) {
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
        std::string from, folder;
        if (!fileSystemPath(url, from) || !toFilePath(copy, folder) ||
            !ZorvGetFileSystem().createFolder(folder.c_str()) || !uniqueTarget(copy, url))
            return false;
        std::string to;
        if (!toFilePath(copy, to) || !ZorvGetFileSystem().copyFile(from.c_str(), to.c_str())) return false;
        if (ObjectRef<IPreset> copied = openPreset(copy)) presetCreated(copy, *copied);
        return true;
    }

    // Up from the preset's folder to the location's root, then down into the target.
    Url moved(url);
    moved.ascend();
    for (std::size_t up = countFolders(current); up > 0; up--)
        moved.ascend();
    std::string folder;
    if (!appendPresetSubFolder(moved, targetInfo.get()) || !toFilePath(moved, folder) ||
        !ZorvGetFileSystem().createFolder(folder.c_str()) || !uniqueTarget(moved, url))
        return false;
    return movePresetFile(preset, url, moved, &target);
}

void PresetManager::addSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return;
    const String normalized = normalizedSubFolder(path);
    if (normalized.isEmpty() || !isSoundSubFolder(normalized)) return;
    const String classKey = presetClassKey(metaInfo);
    SortFolderList* list = subFolderLists->getList(classKey, true);
    if (!list) return;
    if (!list->contains(normalized)) list->add(normalized);
    signalSubFolder(kPresetSubFolderAdded, classKey, path);
}

bool PresetManager::removeSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return false;
    const String normalized = normalizedSubFolder(path);
    if (normalized.isEmpty() || !isSoundSubFolder(normalized)) return false;
    const String parent = normalizedSubFolder(SortFolderList::getParentPath(normalized));
    // A preset that stayed keeps its folder on the disk, and so in the list.
    if (!moveFolderContents(metaInfo, normalized, parent, true)) return false;
    const String classKey = presetClassKey(metaInfo);
    if (SortFolderList* list = subFolderLists->getList(classKey, true)) list->removePath(normalized);
    signalSubFolder(kPresetSubFolderRemoved, classKey, path);
    return true;
}

bool PresetManager::moveSubFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return false;
    const String from = normalizedSubFolder(oldPath);
    const String to = normalizedSubFolder(newPath);
    if (from.isEmpty() || !isSoundSubFolder(from) || !isSoundSubFolder(to)) return false;
    // A folder cannot go into itself: its presets would be moved again and again.
    if (inOrBelow(to, from)) {
        debugWarning("Preset sub folder \"%s\" cannot move into \"%s\"\n", from.toUTF8().c_str(),
                     to.toUTF8().c_str());
        return false;
    }
    const bool wasSuppressed = suppressSubFolderSignals;
    suppressSubFolderSignals = true;
    const bool moved = moveFolderContents(metaInfo, from, to, false);
    suppressSubFolderSignals = wasSuppressed;
    const String classKey = presetClassKey(metaInfo);
    if (SortFolderList* list = subFolderLists->getList(classKey, true)) {
        // After a partial move both folders are on the disk.
        if (moved)
            (void)list->movePath(from, to);
        else if (!to.isEmpty() && !list->contains(to))
            list->add(to);
        tidyPaths(*list);
    }
    if (moved) signalSubFolder(kPresetSubFolderRemoved, classKey, oldPath);
    signalSubFolder(kPresetSubFolderAdded, classKey, to);
    return moved;
}

bool PresetManager::renameSubFolder(IAttributes& metaInfo, const String& path, const String& newName) {
    return moveSubFolder(metaInfo, path, normalizedSubFolder(renamedPath(path, newName)));
}

bool PresetManager::hasSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return false;
    if (SortFolderList* list = subFolderLists->getList(presetClassKey(metaInfo), false))
        if (list->contains(path)) return true;
    std::vector<String> indexed;
    ::tz::collectSubFolders(*index, indexed, &metaInfo);
    return std::find(indexed.begin(), indexed.end(), path) != indexed.end();
}

ObjectRef<Iterator> PresetManager::getSubFolders(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return {};
    SortFolderList* list = subFolderLists->getList(presetClassKey(metaInfo), true);
    if (!list) return {};
    return adoptRef<Iterator>(new RetainingIterator(list->getStrings().newIterator(), list));
}

bool PresetManager::moveFolderContents(IAttributes& metaInfo, const String& oldPath, const String& newPath,
                                       bool flatten) {
    bool allMoved = true;
    // The index's pattern match ignores letter case and its wildcard: the sub folders are compared here.
    std::vector<std::string> folders; // emptied folders, removed deepest first
    for (const ObjectRef<PresetDescriptor>& descriptor : queryClass(*index, &metaInfo)) {
        if (!inOrBelow(descriptor->getSubFolder(), oldPath)) continue;
        ObjectRef<IPreset> preset = openPreset(descriptor->getUrl());
        if (!preset || !preset->getMetaInfo()) continue;
        String subFolder;
        (void)getStringAttribute(*preset->getMetaInfo(), subFolder, MetaInfo::kSubFolder);
        if (!inOrBelow(subFolder, oldPath)) continue;
        // The file's folder and its parents up to the old sub folder itself.
        Url folder(descriptor->getUrl());
        for (std::size_t depth = countFolders(subFolder) - countFolders(oldPath) + 1; depth > 0; depth--) {
            folder.ascend();
            std::string path;
            if (toFilePath(folder, path) && std::find(folders.begin(), folders.end(), path) == folders.end())
                folders.push_back(path);
        }
        String target = newPath;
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
    std::stable_sort(folders.begin(), folders.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    IFileSystem& files = ZorvGetFileSystem();
    // Without kRemoveContents only an empty folder goes; any other stays.
    for (const std::string& path : folders)
        (void)files.removeFolder(path.c_str(), 0);
    return allMoved;
}

// ---- favourites ------------------------------------------------------------------------------------------

bool PresetManager::FavoriteItem::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    auto location = makeRef<Url>(url);
    Attributes::setObjectValue(list, "url", location->asUnknown(), IAttributes::kShare);
    Attributes::setString(list, "sortPath", sortPath);
    return true;
}

bool PresetManager::FavoriteItem::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    Variant value;
    if (list.getAttribute(value, "url"))
        if (auto* location = unknown_cast<Url>(value.asUnknown())) url = *location;
    Attributes::readString(list, sortPath, "sortPath");
    return true;
}

PresetManager::FavoritesList::FavoritesList() { items.setOwnsItems(true); }

PresetManager::FavoritesList::FavoritesList(const FavoritesList& other) : SortFolderList(other) {
    items.setOwnsItems(true);
    for (Object* item : other.items.getItems())
        items.add(item->clone());
}

bool PresetManager::FavoritesList::save(const Storage& storage) const {
    Attributes& list = storage.getAttributes();
    Attributes::queueObjects(list, "favorites", items, IAttributes::kShare);
    Attributes::setString(list, "class", getName());
    return SortFolderList::save(storage);
}

bool PresetManager::FavoritesList::load(const Storage& storage) {
    Attributes& list = storage.getAttributes();
    // unqueueObject passes over entries of other classes.
    while (ObjectRef<FavoriteItem> item = Attributes::unqueueObject<FavoriteItem>(list, "favorites")) {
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

void PresetManager::readFavorites() {
    auto settings = makeRef<XmlSettings>(String(kSettingsName));
    settings->setClassFilter(&favoriteClasses());
    std::string path;
    // A missing file restores as read; only a file that was there and read is taken. A damaged one is set
    // aside by the settings, so the write at terminate does not lose it.
    if (!toFilePath(settings->getFileUrl(), path) || !ZorvGetFileSystem().fileExists(path.c_str()) ||
        !settings->restore())
        return;
    // The lists are unnamed entries. Only favourite lists are taken: other entries are passed over.
    Attributes& section = settings->getAttributes(String(kFavoritesSection));
    while (ObjectRef<FavoritesList> list = Attributes::unqueueObject<FavoritesList>(section, ""))
        favoriteLists->add(list.detach());
}

void PresetManager::writeFavorites() {
    auto settings = makeRef<XmlSettings>(String(kSettingsName));
    settings->setClassFilter(&favoriteClasses());
    Attributes& section = settings->getAttributes(String(kFavoritesSection));
    for (Object* list : favoriteLists->getItems()) {
        Variant value;
        value.setObject(list);
        section.queueAttribute("", value, IAttributes::kShare);
    }
    if (!settings->flush()) debugWarning("Preset favourites could not be written.\n");
}

void PresetManager::signalFavorites(const String& classKey, const String& path) {
    auto message =
        makeRef<Message>(MutableCString(kPresetFavoritesChanged), Variant(classKey), Variant(path));
    managerChannel.deferSignal(message.detach()); // the queue takes the reference
}

PresetManager::FavoriteItem* PresetManager::findFavorite(IPreset& preset, bool create) {
    IAttributes* metaInfo = preset.getMetaInfo();
    if (!metaInfo || !index) return nullptr;
    auto* list = static_cast<FavoritesList*>(favoriteLists->getList(presetClassKey(*metaInfo), create));
    Url url, favorite;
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

bool PresetManager::isFavorite(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    return findFavorite(preset, false) != nullptr;
}

String PresetManager::getFavoriteSortPath(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    FavoriteItem* item = findFavorite(preset, false);
    return item ? item->sortPath : String();
}

void PresetManager::setFavorite(IPreset& preset, bool state, const String& sortPath) {
    TZ_ASSERT_MAIN_THREAD();
    IAttributes* metaInfo = preset.getMetaInfo();
    if (!metaInfo) return;
    if (state) {
        if (FavoriteItem* item = findFavorite(preset, true)) item->sortPath = normalizedSubFolder(sortPath);
    } else if (FavoriteItem* item = findFavorite(preset, false)) {
        auto* list = static_cast<FavoritesList*>(favoriteLists->getList(presetClassKey(*metaInfo), false));
        if (list && list->items.remove(item)) item->release();
    }
    signalFavorites(presetClassKey(*metaInfo), String());
}

ObjectRef<ObjectArray> PresetManager::getFavorites(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return {};
    auto* list = static_cast<FavoritesList*>(favoriteLists->getList(presetClassKey(metaInfo), false));
    if (!list) return {};
    // The kind's descriptors by their favourite url: exact, so a "%" or "_" in a file name matches itself.
    std::vector<std::pair<Url, Url>> known; // favourite url, location
    for (const ObjectRef<PresetDescriptor>& descriptor : queryClass(*index, &metaInfo)) {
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
            if (ObjectRef<IPreset> preset = openPreset(location)) {
                result->add(Object::castFrom(preset.detach()));
                break;
            }
        }
    }
    return result;
}

void PresetManager::addFavoriteFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return;
    const String normalized = normalizedSubFolder(path);
    if (leavesFolder(normalized)) return;
    SortFolderList* list = favoriteLists->getList(presetClassKey(metaInfo), true);
    if (!list) return;
    if (!normalized.isEmpty() && !list->contains(normalized)) list->add(normalized);
    signalFavorites(presetClassKey(metaInfo), normalized);
}

void PresetManager::removeFavoriteFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return;
    auto* list = static_cast<FavoritesList*>(favoriteLists->getList(presetClassKey(metaInfo), false));
    if (!list) return;
    const String parent = normalizedSubFolder(SortFolderList::getParentPath(normalizedSubFolder(path)));
    for (Object* object : list->items.getItems()) {
        auto* item = static_cast<FavoriteItem*>(object);
        if (inOrBelow(item->sortPath, path)) item->sortPath = parent;
    }
    list->removePath(path);
    signalFavorites(presetClassKey(metaInfo), String());
}

void PresetManager::moveFavoriteFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return;
    auto* list = static_cast<FavoritesList*>(favoriteLists->getList(presetClassKey(metaInfo), false));
    if (!list) return;
    const String to = normalizedSubFolder(newPath);
    if (leavesFolder(to)) return;
    if (!list->movePath(oldPath, to)) return; // onto or into itself: refused
    for (Object* object : list->items.getItems()) {
        auto* item = static_cast<FavoriteItem*>(object);
        if (inOrBelow(item->sortPath, oldPath)) item->sortPath = movedFolderPath(item->sortPath, oldPath, to);
    }
    tidyPaths(*list);
    signalFavorites(presetClassKey(metaInfo), String());
}

void PresetManager::renameFavoriteFolder(IAttributes& metaInfo, const String& path, const String& newName) {
    moveFavoriteFolder(metaInfo, path, normalizedSubFolder(renamedPath(path, newName)));
}

ObjectRef<Iterator> PresetManager::getFavoriteFolders(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    SortFolderList* list = favoriteLists->getList(presetClassKey(metaInfo), false);
    if (!list) return {};
    return adoptRef<Iterator>(new RetainingIterator(list->getStrings().newIterator(), list));
}

bool PresetManager::hasFavorites(IAttributes& metaInfo, const String& folderPath) {
    TZ_ASSERT_MAIN_THREAD();
    auto* list = static_cast<FavoritesList*>(favoriteLists->getList(presetClassKey(metaInfo), false));
    if (!list) return false;
    if (folderPath.isEmpty()) return !list->isEmpty() || list->items.count() > 0;
    if (list->contains(folderPath)) return true;
    for (Object* object : list->items.getItems())
        if (static_cast<FavoriteItem*>(object)->sortPath == folderPath) return true;
    return false;
}

// ---- commands --------------------------------------------------------------------------------------------

namespace {

TranslatedString scanningPlugIns("Presets", "Scanning Plug-Ins...");
TranslatedString plugInsUpdated("Presets", "Some plug-ins will be updated next time you start $APPNAME.");
TranslatedString rescanBlocked("Presets",
                               "Do you want to rescan blocked plug-ins next time you start $APPNAME?");
TranslatedString removePlugInSettings(
    "Presets",
    "Do you want to remove all plug-in settings and perform a full rescan next time you start $APPNAME?");

/** Value 0 of the indicator's configuration (how long it waits before it shows itself), when it has the
    face. */
void setShowDelay(IProgressIndicator& indicator, double seconds) {
    if (ObjectRef<IProgressConfiguration> configuration = query<IProgressConfiguration>(&indicator))
        (void)configuration->setValue(IProgressConfiguration::kShowDelay, seconds);
}

/** The text with "$APPNAME" made the application's title. */
String withApplicationTitle(const String& text) {
    String result(text);
    result.replace(String("$APPNAME"), getApplicationTitle());
    return result;
}

/** Asks a yes/no question; true on yes (0). */
bool askYes(const String& question) {
    ObjectRef<IAlertBox> alert = AlertBox::create();
    if (!alert) return false;
    const String text = withApplicationTitle(question);
    alert->initializeQuestion(text.getText(), IAlertBox::kYesNo);
    return alert->runModal() == 0;
}

void signalPlugIns(const char* messageID) {
    NamedSubject channel(PresetManager::kPlugInsChannel);
    Message message{MutableCString(messageID)};
    channel.signal(message);
}

bool reindexPresets(PresetManager& manager) {
    manager.updatePresets(false);
    return true;
}

bool updatePlugInList(PresetManager&) {
    auto collector = makeRef<ObjectArray>();
    collector->setOwnsItems(true);
    {
        ObjectRef<IProgressIndicator> progress = createProgressIndicator();
        if (progress) {
            setShowDelay(*progress, 1.0);
            progress->setTitle(scanningPlugIns.get());
        }
        Variant first, second;
        first.setObject(collector.get());
        if (progress) second.setObject(Object::castFrom(progress.get()));
        NamedSubject channel(PresetManager::kPlugInsChannel);
        Message message(MutableCString(PresetManager::kRescanPlugIns), first, second);
        channel.signal(message);
    }
    if (collector->count() == 0) return true;
    String text = withApplicationTitle(plugInsUpdated.get());
    text.append(String("\n\n"));
    std::int32_t listed = 0;
    for (Object* entry : collector->getItems()) {
        const auto* url = unknown_cast<Url>(entry->asUnknown());
        if (!url) continue;
        if (listed++ == PresetManager::kMaxListedPlugIns) break;
        String name;
        url->getName(name, false);
        text.append(name).append(String("\n"));
    }
    AlertBox::showInformation(text);
    return true;
}

bool resetBlocklist(PresetManager&) {
    if (askYes(rescanBlocked.get())) signalPlugIns(PresetManager::kResetBlocklistMessage);
    return true;
}

bool removeSettings(PresetManager&) {
    const bool yes = askYes(removePlugInSettings.get());
    std::string folder;
    const bool hasFolder = ZorvGetSystemFolder(kSystemFolderApplication, folder);
    const std::string marker = folder + "/" + PresetManager::kRemoveSettingsMarker;
    IFileSystem& files = ZorvGetFileSystem();
    if (yes) {
        // Failures are not reported: the restart request goes out all the same.
        if (hasFolder && files.createFolder(folder.c_str())) {
            if (FILE* made = std::fopen(marker.c_str(), "wb")) std::fclose(made);
        }
        NamedSubject channel(Application::kChannelName);
        channel.deferSignal(makeRef<Message>(MutableCString(Application::kRequestRestart)).detach());
    } else if (hasFolder && files.fileExists(marker.c_str())) {
        (void)files.removeFile(marker.c_str(), 0);
    }
    return true;
}

struct CommandRow {
    const char* category; // null ends the table
    const char* name;
    bool (*handler)(PresetManager& manager);
    const char* arguments;
    std::int32_t flags;
};

constexpr std::int32_t kDeclared = 1;

const CommandRow commandTable[] = {
    {PresetManager::kCommandCategory, PresetManager::kReindexPresets, reindexPresets, "", kDeclared},
    {PresetManager::kCommandCategory, PresetManager::kUpdatePlugInList, updatePlugInList, "", kDeclared},
    {PresetManager::kCommandCategory, PresetManager::kResetBlocklist, resetBlocklist, "", kDeclared},
    {PresetManager::kCommandCategory, PresetManager::kRemovePlugInSettings, removeSettings, "", kDeclared},
    {nullptr, nullptr, nullptr, nullptr, 0},
};

} // namespace

void PresetManager::declareCommands() {
    static const bool declared = [] {
        for (const CommandRow* row = commandTable; row->category; row++)
            CommandDefinitionList::instance().add({row->category, row->name, row->arguments, row->flags});
        return true;
    }();
    (void)declared;
}

bool PresetManager::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), kCommandCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

bool PresetManager::interpretCommand(const CommandRequest& command) {
    TZ_ASSERT_MAIN_THREAD();
    for (const CommandRow* row = commandTable; row->category; row++) {
        if (std::strcmp(row->category, command.getCategory()) != 0) continue;
        if (*row->name && std::strcmp(row->name, command.getName()) != 0) continue;
        // Every row answers true; a check does no work.
        if (command.checkOnly || row->handler(*this)) return true;
        break;
    }
    return Component::interpretCommand(command);
}

// ---- announcements ---------------------------------------------------------------------------------------

void PresetManager::signal(const char* messageID, IPreset& preset) {
    ObjectRef<Message> message = makeMessage(messageID, &preset);
    managerChannel.signal(*message);
}

void PresetManager::presetCreated(const Url& url, IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    if (liesInPresetLocation(url, preset.getMetaInfo())) {
        if (index && !indexWrittenPreset(*index, url, preset))
            debugWarning("Preset manager: the index does not follow \"%s\".\n", pathText(url).c_str());
        signal(kPresetCreated, preset);
    }
    if (url.isNativePath()) {
        Url copy(url);
        signalFileSystem(kFileCreated, copy);
    }
}

void PresetManager::presetRemoved(const Url& url, IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    if (index && !removePresetFromStore(*index, url))
        debugWarning("Preset manager: the index keeps \"%s\".\n", pathText(url).c_str());
    signal(kPresetRemoved, preset);
}

// ---- the scan --------------------------------------------------------------------------------------------

namespace {

/** What a scan shows on the progress indicator, and the user's cancel ("cancelButtonHit") it hears. */
class ScanProgress : public Object, public IPresetScanListener {
public:
    static constexpr const char* kCancelButtonHit = "cancelButtonHit";

    explicit ScanProgress(ObjectRef<IProgressIndicator> shown) : indicator(std::move(shown)) {
        static TranslatedString title("Presets", "Scanning Presets...");
        indicator->setTitle(title.get());
        setShowDelay(*indicator, 0.3);
        ::tz::addObserver(indicator.get(), this);
        indicator->beginProgress();
    }
    ~ScanProgress() override {
        indicator->endProgress();
        ::tz::removeObserver(indicator.get(), this);
    }

    void setText(const String& text) override { indicator->setText(text); }
    void progress(double fraction, std::int32_t) override {
        ProgressValue value;
        value.fraction = fraction;
        indicator->setProgress(value);
    }
    bool isCancelled() override { return cancelled; }
    void notify(ISubject*, IMessage& message) override {
        if (message.getID() == MutableCString(kCancelButtonHit)) cancelled = true;
    }

private:
    ObjectRef<IProgressIndicator> indicator;
    bool cancelled = false;
};

/** Both paths start with "/" or neither does: a location written with one and without it is another. */
bool sameLeadingSlash(const Url& a, const Url& b) {
    return a.getPath().startsWith(String("/")) == b.getPath().startsWith(String("/"));
}

/** The location's descriptors against the disk: its tree built from the store, then synchronised. */
void synchroniseLocation(PresetScanContext& context, const Url& location, const String& subFolder) {
    PresetStoreFolder root(location.isCaseSensitive());
    buildStoreTree(root, context.getStore(), location);
    synchroniseFolder(context, location, subFolder, root);
}

} // namespace

void PresetManager::updatePresets(bool quick) {
    TZ_ASSERT_MAIN_THREAD();
    ObjectRef<PresetDescriptorStore> store = index;
    if (!store) return;
    PresetFileRegistry& registry = presetFileRegistryInstance();
    ObjectRef<ScanProgress> progress;
    if (ObjectRef<IProgressIndicator> indicator = createProgressIndicator())
        progress = makeRef<ScanProgress>(std::move(indicator));
    PresetScanContext context(*store, registry, progress.get());

    // The distinct locations of every handler, in registry order.
    std::vector<Url> collected;
    for (std::int32_t at = 0; at < registry.countHandlers(); at++) {
        IPresetHandler* handler = registry.getHandler(at);
        Url location;
        for (std::int32_t number = 0; handler && handler->getLocation(location, nullptr, number); number++)
            if (std::none_of(collected.begin(), collected.end(),
                             [&](const Url& known) { return known.isEqual(location); }))
                collected.push_back(location);
    }

    std::vector<ObjectRef<PresetLocation>> locations;
    std::vector<ObjectRef<PresetLocation>> gone;
    std::vector<ObjectRef<PresetLocation>> changed;
    std::unique_ptr<Iterator, void (*)(Iterator*)> cursor(store->query(PresetLocation::typeInfo),
                                                          [](Iterator* iterator) {
                                                              if (iterator) iterator->release();
                                                          });
    while (cursor && !cursor->done()) {
        ObjectRef<PresetLocation> record = retainRef(unknown_cast<PresetLocation>(cursor->nextObject()));
        if (!record) continue;
        record->setFlags(0);
        locations.push_back(record);
        const auto match = std::find_if(collected.begin(), collected.end(), [&](const Url& url) {
            return url.isEqual(record->getUrl()) && sameLeadingSlash(url, record->getUrl());
        });
        if (match == collected.end()) {
            gone.push_back(record);
            continue;
        }
        const String title = registry.getLocationTitle(*match);
        collected.erase(match);
        if (title == record->getSubFolder()) continue;
        record->setFlags(PresetLocation::kTitleChanged);
        record->setSubFolder(title);
        changed.push_back(record);
    }
    cursor.reset();
    for (const Url& url : collected) {
        auto record = makeRef<PresetLocation>();
        record->setUrl(url);
        record->setSubFolder(registry.getLocationTitle(url));
        record->setFlags(PresetLocation::kNew);
        locations.push_back(record);
        if (!store->addItem(record.get())) debugWarning("Preset scan: a location could not be indexed.\n");
    }
    for (const ObjectRef<PresetLocation>& record : gone) {
        record->setFlags(PresetLocation::kGone);
        if (!store->removeItem(record.get())) debugWarning("Preset scan: a location could not be removed.\n");
    }
    for (const ObjectRef<PresetLocation>& record : changed)
        if (!store->updateItem(record.get())) debugWarning("Preset scan: a location could not be updated.\n");
    (void)store->commit(true); // a failure is reported by the store; the changes wait for the next commit

    for (const ObjectRef<PresetLocation>& record : locations) {
        if (context.isCancelled()) break;
        const std::uint32_t flags = record->getFlags();
        context.setForce((flags & PresetLocation::kTitleChanged) != 0);
        if ((flags & PresetLocation::kNew) != 0) {
            scanNewFolder(context, record->getUrl(), record->getSubFolder());
        } else if ((flags & PresetLocation::kGone) != 0) {
            for (const ObjectRef<PresetDescriptor>& descriptor : queryFolder(*store, record->getUrl()))
                (void)store->removeItem(descriptor.get());
        } else if (!quick || (flags & PresetLocation::kTitleChanged) != 0) {
            synchroniseLocation(context, record->getUrl(), record->getSubFolder());
        }
    }
    if (quick) {
        context.setForce(false);
        for (std::int32_t at = 0; at < registry.countHandlers(); at++) {
            IPresetHandler* handler = registry.getHandler(at);
            if (!handler || (handler->getFlags() & IPresetHandler::kRescanOnQuickUpdate) == 0) continue;
            Url location;
            for (std::int32_t number = 0; handler->getLocation(location, nullptr, number); number++) {
                const bool scanned = std::any_of(
                    locations.begin(), locations.end(), [&](const ObjectRef<PresetLocation>& record) {
                        return (record->getFlags() & PresetLocation::kNew) != 0 &&
                               record->getUrl().isEqual(location);
                    });
                if (!scanned) synchroniseLocation(context, location, String());
            }
        }
    }
    (void)store->commit(true);
    {
        std::lock_guard<std::mutex> guard(lock);
        rebuildClassKeys(*store);
    }
    progress.reset(); // ends the indicator before the news
    Message refreshed{MutableCString(kPresetsRefreshed)};
    managerChannel.signal(refreshed);
}

namespace {

/** A third argument of "FileMoved" that is given must be true: an integer not 0, or a floating-point
    value whose integer part is not 0. */
bool isTrueArgument(const Variant& value) {
    if (value.isInt()) return value.asInt64() != 0;
    if (value.isFloat()) return static_cast<std::int64_t>(value.asDouble()) != 0;
    return false;
}

/** Hands every file below folder to visit; links are not followed, so the walk ends on any tree. */
void walkFiles(const Url& folder, std::int32_t depth, const std::function<void(const Url&)>& visit) {
    std::string path;
    if (depth > PresetScanContext::kMaxDepth || !toFilePath(folder, path)) return;
    ObjectRef<IFolderIterator> entries;
    entries.adopt(ZorvGetFileSystem().newIterator(path.c_str(), IFileSystem::kIterateAll));
    FileInfo entry;
    while (entries && entries->next(entry)) {
        if (entry.isLink) continue;
        Url url(folder);
        url.descend(String::fromUTF8(entry.name), entry.isFolder ? IUrl::kFolder : IUrl::kFile);
        if (entry.isFolder)
            walkFiles(url, depth + 1, visit);
        else
            visit(url);
    }
}

} // namespace

void PresetManager::notify(ISubject* subject, IMessage& message) {
    if (!(message.getID() == MutableCString(kFileMoved))) return Component::notify(subject, message);
    TZ_ASSERT_MAIN_THREAD();
    if (message.getArgCount() < 2 || (message.getArgCount() > 2 && !isTrueArgument(message.getArg(2))))
        return;
    ObjectRef<Url> source = retainRef(unknown_cast<Url>(message.getArg(0).asObject()));
    ObjectRef<Url> destination = retainRef(unknown_cast<Url>(message.getArg(1).asObject()));
    ObjectRef<PresetDescriptorStore> store = index;
    if (!source || !destination || !store || source->getType() != IUrl::kFolder ||
        !liesInPresetLocation(*destination, nullptr))
        return;
    PresetFileRegistry& registry = presetFileRegistryInstance();
    for (const ObjectRef<PresetDescriptor>& descriptor : queryFolder(*store, *source)) {
        IPresetHandler* handler = registry.getHandlerForUrl(descriptor->getUrl());
        if (ObjectRef<IPreset> preset =
                handler ? handler->openPreset(descriptor->getUrl(), descriptor.get()) : ObjectRef<IPreset>())
            presetRemoved(descriptor->getUrl(), *preset);
    }
    walkFiles(*destination, 0, [this](const Url& file) {
        if (ObjectRef<IPreset> preset = openPreset(file)) presetCreated(file, *preset);
    });
}

bool PresetManager::presetExists(IAttributes* metaInfo, const String& name, const FileType* fileType) {
    TZ_ASSERT_MAIN_THREAD();
    return index && presetTitleExists(*index, metaInfo, name, fileType);
}

bool PresetManager::hasPresets(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (!index) return false;
    const String key = presetClassKey(metaInfo);
    std::lock_guard<std::mutex> guard(lock);
    const std::vector<String>& keys = index->getClassKeys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void PresetManager::collectSubFolders(std::vector<String>& out, IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    if (index) ::tz::collectSubFolders(*index, out, &metaInfo);
}

// ---- the singleton ---------------------------------------------------------------------------------------

IPresetManager* presetManagerInstance() {
    TZ_ASSERT_MAIN_THREAD();
    if (theInterface) return theInterface;
    if (outsideMainModule) {
        ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetManager::iid);
        if (ObjectRef<IPresetManager> fetched = query<IPresetManager>(published.get())) {
            theInterface = fetched.detach();
            return theInterface;
        }
    }
    PresetManager* manager = theManager.load();
    if (!manager) {
        auto* made = new PresetManager; // the root takes this reference
        if (!RootComponent::instance().addChild(made)) {
            made->release();
            return nullptr;
        }
        theManager.store(made);
        manager = made;
        if (!cleanupRegistered) {
            Kernel::instance().addToCleanupList(new PresetSingletonsCleanup);
            cleanupRegistered = true;
        }
        if (!outsideMainModule) {
            auto* face = static_cast<IPresetManager*>(made);
            if (ZorvGetObjectTable().registerObject(face, IPresetManager::iid, PresetManager::kName))
                publishedManager = face;
        }
    }
    manager->retain();
    theInterface = static_cast<IPresetManager*>(manager);
    return theInterface;
}

PresetManager* presetManagerObject() { return theManager.load(); }

void terminatePresetSingletons() {
    TZ_ASSERT_MAIN_THREAD();
    // A query still running holds the manager: it is detached here, on the main thread, and whoever
    // lets it go last only frees it.
    ObjectRef<PresetManager> manager = retainRef(theManager.exchange(nullptr));
    if (IPresetManager* held = theInterface) {
        theInterface = nullptr;
        held->release();
    }
    if (publishedManager) {
        ObjectRef<IUnknown> published = ZorvGetObjectTable().getObjectByClass(IPresetManager::iid);
        if (published && query<IPresetManager>(published.get()).get() == publishedManager)
            (void)ZorvGetObjectTable().unregisterObject(IPresetManager::iid);
        publishedManager = nullptr;
    }
    if (manager) {
        (void)manager->terminate();
        manager->detach();
        // Taken from the node that holds it rather than from the root: at exit the root may have gone
        // before the kernel's clean-up calls here, letting its children go as it went.
        if (ObjectNode* parent = manager->getParentNode(); parent && parent->removeChild(manager.get()))
            manager->release(); // the root's reference
    }
    terminatePresetSystem();
}

void setPresetSystemOutsideMainModule(bool outside) { outsideMainModule = outside; }

// ---- converters and the worker pool ----------------------------------------------------------------------

void registerPresetManagerConverters() {
    TZ_ASSERT_MAIN_THREAD();
    ConverterRegistry& registry = ConverterRegistry::instance();
    if (convertersRegisteredWith == &registry) return;
    convertersRegisteredWith = &registry;
    registry.addConverter(makeRef<UrlPresetConverter>().get());
    if (outsideMainModule) registry.addConverter(makeRef<FileDescriptionPresetConverter>().get());
}

IThreadPool& presetWorkerPool() {
    if (!theWorkerPool) {
        TZ_ASSERT_MAIN_THREAD();
        ThreadPoolDescription description;
        description.name = PresetManager::kWorkerName;
        description.minimumThreads = 1;
        description.maximumThreads = 1;
        description.limit = -1;
        theWorkerPool = ZorvCreateThreadPool(description);
    }
    return *theWorkerPool;
}

void setPresetWorkerPool(IThreadPool* pool) {
    TZ_ASSERT_MAIN_THREAD();
    if (pool) pool->retain();
    if (theWorkerPool) theWorkerPool->release();
    theWorkerPool = pool;
}

} // namespace tz
