/*
 * Carries the calls on the preset manager to the part that does the work, adding what the parts
 * rely on: a main-thread assertion for nearly every call that touches guarded state, and an
 * indexing step before many of the questions about a kind. The parts share one index slot and one
 * channel, so a store attached through setIndexStore reaches all of them at once. Construction
 * subscribes to the file system channel, publishes the manager as the registry's access and reads
 * the favourites; terminate writes them and releases the store, and detach undoes the subscription
 * and the access.
 */
#include "library/presets/manager/PresetManager.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/collections/Iterator.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/storage/url/FileType.h"
#include "foundation/storage/values/ConverterRegistry.h"
#include "library/presets/manager/PresetManagerCommands.h"
#include "library/presets/manager/PresetManagerSingleton.h"
#include "library/presets/model/Preset.h"
#include "library/presets/registry/PresetFileRegistry.h"
#include "library/presets/registry/PresetSystem.h"
#include "platform/system/threads/MainThread.h"
#include "platform/system/threads/SignalHandler.h"

#include <cstring>
#include <mutex>

namespace tz {

DEFINE_CLASS(PresetManager, Component, "PresetManager");

namespace {

// Used both in the method table and in invokeMethod's comparison, so the declared name and the one
// answered cannot drift apart.
constexpr const char* kPresetExists = "presetExists";

// The row of null pointers ends the table, so new methods go above it. A row only declares a
// method; invokeMethod must also handle its name, or the call falls through to Component.
const MethodDefinition managerMethods[] = {
    {kPresetExists, "metaInfo: Attributes, presetName: string, fileType: FileType = null", "bool"},
    {nullptr, nullptr, nullptr},
};

/** Gives the class record its namespace and script method, once. */
void completeRecord() {
    // Every default construction comes through here, but the class records are process-wide. The
    // flag lets one call fill them in while a concurrent caller waits until that is done.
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

} // namespace

// ---- life ----------------------------------------------------------------------------------------------

PresetManager::PresetManager()
    : Implements(String(kName)), favorites(index, managerChannel), files(index, managerChannel, favorites),
      subFolders(index, managerChannel, files) {
    // Comes before favorites.read() so that the favourites' two record classes are registered by
    // the time the settings are read.
    completeRecord();
    fileSystem.subscribe();
    setPresetManagerAccess(this);
    favorites.read();
}

// The parts are built anew around this object's own index and channel, since taking over the
// other's parts would leave references into the other manager. Only the favourite and sub-folder
// lists are handed across. A copy does not subscribe, does not become the registry's access and
// does not read the settings, so the process-wide manager stays in charge.
PresetManager::PresetManager(const PresetManager& other)
    : Implements(other), index(other.index), favorites(index, managerChannel, other.favorites.getLists()),
      files(index, managerChannel, favorites),
      subFolders(index, managerChannel, files, other.subFolders.getLists()) {}

PresetManager::~PresetManager() {
    // The terminate step detached the process-wide manager on the main thread already.
    if (fileSystem.isSubscribed() || getPresetManagerAccess() == this) detach();
    // Runs whether or not detach was needed, so the process-wide pointer does not outlive the
    // object.
    forgetPresetManagerObject(this);
}

// May run twice for one manager, from the terminate step and from the destructor, which checks
// first whether anything is left to undo.
void PresetManager::detach() {
    TZ_ASSERT_MAIN_THREAD();
    fileSystem.unsubscribe();
    // With several bases the IObserver part can have another address than this, so the cast names
    // the pointer that identifies the observer.
    ZorvGetSignalHandler().cancelObserver(static_cast<IObserver*>(this));
    // The comparison keeps a manager that is not the current access, such as a clone, from
    // clearing the access of the one that is.
    if (getPresetManagerAccess() == this) setPresetManagerAccess(nullptr);
}

Object* PresetManager::clone() const { return new PresetManager(*this); }

tresult PresetManager::terminate() {
    TZ_ASSERT_MAIN_THREAD();
    // A quit terminates the manager twice (the component tree, then the singletons' end): one write.
    if (!favoritesWritten) favorites.write();
    // Guards the write only: a second terminate still releases the store and runs the component's
    // own step.
    favoritesWritten = true;
    setIndexStore(nullptr);
    return Component::terminate();
}

// The filling is set on each call, so detaching with null and no second argument also puts the
// scanner back to kByUpdate.
void PresetManager::setIndexStore(PresetDescriptorStore* store, PresetIndexFilling filling) {
    TZ_ASSERT_MAIN_THREAD();
    index.attach(store);
    scanner.setFilling(filling);
}

// ---- the component's faces -------------------------------------------------------------------------------

void PresetManager::notify(ISubject* subject, IMessage& message) {
    // Messages with another identifier go on to Component, so subjects that the base class
    // observes keep working.
    if (!(message.getID() == MutableCString(kFileMoved))) return Component::notify(subject, message);
    scanner.fileMoved(message);
}

bool PresetManager::checkCommandCategory(const CommandRequest& command) {
    if (std::strcmp(command.getCategory(), PresetManagerCommands::kCategory) == 0) return true;
    return Component::checkCommandCategory(command);
}

bool PresetManager::interpretCommand(const CommandRequest& command) {
    // The command table is asked first and the component only when no row takes the command, so a
    // command is not run twice.
    return PresetManagerCommands::interpret(command, *this) || Component::interpretCommand(command);
}

void PresetManager::declareCommands() { PresetManagerCommands::declare(); }

bool PresetManager::invokeMethod(Variant& returnValue, IMessage& message) {
    if (!(message.getID() == MutableCString(kPresetExists)))
        return Component::invokeMethod(returnValue, message);
    // The query gets a fresh Attributes object, never null. If the first argument is missing or
    // offers no IAttributes, it stays empty; otherwise the caller's values are copied in, leaving
    // the script's object untouched.
    auto metaInfo = makeRef<Attributes>();
    if (message.getArgCount() > 0)
        if (ObjectRef<IAttributes> given =
                adoptRef(tz::queryInterface<IAttributes>(message.getArg(0).asObject())))
            metaInfo->copyFrom(*given);
    const String name = message.getArgCount() > 1 ? message.getArg(1).asString() : String();
    // Points into the boxed argument, which the message holds, so it is good for this call only.
    // With two arguments, or a third that is not a boxed file type, it is null and the extension
    // plays no part in the match.
    const Boxed::FileType* type =
        message.getArgCount() > 2 ? unknown_cast<Boxed::FileType>(message.getArg(2).asObject()) : nullptr;
    const bool exists = presetExists(metaInfo.get(), name, type ? &type->getValue() : nullptr);
    // The answer travels as an integer, 1 or 0, while the method's own true means that the call
    // was handled: a preset that is not found gives returnValue 0 and still returns true.
    returnValue = Variant(static_cast<std::int64_t>(exists ? 1 : 0));
    return true;
}

// ---- IPresetManager: each call goes to the part of its role ---------------------------------------------

ObjectRef<IPreset> PresetManager::toPreset(IUnknown* object) {
    if (!object) return {};
    // The interface asked for by iid and the type in the cast must stay the same. adoptRef takes
    // over the reference that the conversion returns without adding another.
    return adoptRef(static_cast<IPreset*>(ConverterRegistry::instance().convert(object, IPreset::iid)));
}

ObjectRef<IPreset> PresetManager::openPreset(const Url& url) {
    TZ_ASSERT_MAIN_THREAD();
    return files.openPreset(url);
}

ObjectRef<IPreset> PresetManager::getDefaultPreset(IPresetHandler& handler, IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    // Indexing comes first because the lookup in files can find only what the index already holds.
    scanner.indexKind(&metaInfo);
    return files.getDefaultPreset(handler, metaInfo);
}

bool PresetManager::isPresetFileType(const FileType& fileType) {
    return presetFileRegistryInstance().getHandlerForFileType(fileType) != nullptr;
}

bool PresetManager::liesInPresetLocation(const Url& url, IAttributes* metaInfo) {
    return PresetFiles::liesInPresetLocation(url, metaInfo);
}

// Has no main-thread assertion because the worker pool calls it too. There the indexing step does
// nothing, and the query answers from the index as it stands.
ObjectRef<ObjectArray> PresetManager::getPresets(IAttributes* metaInfo) {
    scanner.indexKind(metaInfo);
    return queries.getPresets(metaInfo);
}

bool PresetManager::getPresetsAsync(IObserver* observer, IAttributes* metaInfo) {
    // Indexes on the calling thread before scheduling, since the worker's own getPresets cannot do
    // it: without this line a kind filled on demand could be reported from an index not yet
    // filled.
    scanner.indexKind(metaInfo);
    return PresetWorker::schedule(observer, metaInfo, *this);
}

void PresetManager::cancelGetPresets(IObserver* observer) { PresetWorker::cancel(observer); }

ObjectRef<IUnknown> PresetManager::createSearcher(IUnknown* searchDescription) {
    return queries.createSearcher(searchDescription);
}

void PresetManager::updatePresets(bool quick) { scanner.updatePresets(quick); }

bool PresetManager::presetExists(IAttributes* metaInfo, const String& name, const FileType* fileType) {
    // metaInfo may be null here, unlike in the queries that take a reference, so the scanner and
    // the query both receive the pointer unchecked.
    scanner.indexKind(metaInfo);
    return queries.presetExists(metaInfo, name, fileType);
}

bool PresetManager::hasPresets(IAttributes& metaInfo) {
    scanner.indexKind(&metaInfo);
    return queries.hasPresets(metaInfo);
}

void PresetManager::collectSubFolders(std::vector<String>& out, IAttributes& metaInfo) {
    scanner.indexKind(&metaInfo);
    queries.collectSubFolders(out, metaInfo);
}

bool PresetManager::removePreset(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    return files.removePreset(preset);
}

bool PresetManager::renamePreset(IPreset& preset, const String& newName, Url* newUrl) {
    TZ_ASSERT_MAIN_THREAD();
    return files.renamePreset(preset, newName, newUrl);
}

bool PresetManager::movePresetFile(IPreset& oldPreset, const Url& oldUrl, const Url& newUrl,
                                   const String* subFolder) {
    TZ_ASSERT_MAIN_THREAD();
    return files.movePresetFile(oldPreset, oldUrl, newUrl, subFolder);
}

void PresetManager::presetCreated(const Url& url, IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    files.presetCreated(url, preset);
}

void PresetManager::presetRemoved(const Url& url, IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    files.presetRemoved(url, preset);
}

bool PresetManager::movePresetToSubFolder(IPreset& preset, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    return subFolders.movePresetToSubFolder(preset, path);
}

void PresetManager::addSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    subFolders.addSubFolder(metaInfo, path);
}

bool PresetManager::removeSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    // The folder's presets are found through the index, so the kind is indexed before the folder
    // is dissolved; otherwise presets not yet indexed could be left behind.
    scanner.indexKind(&metaInfo);
    return subFolders.removeSubFolder(metaInfo, path);
}

bool PresetManager::moveSubFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    scanner.indexKind(&metaInfo);
    return subFolders.moveSubFolder(metaInfo, oldPath, newPath);
}

bool PresetManager::renameSubFolder(IAttributes& metaInfo, const String& path, const String& newName) {
    TZ_ASSERT_MAIN_THREAD();
    scanner.indexKind(&metaInfo);
    return subFolders.renameSubFolder(metaInfo, path, newName);
}

bool PresetManager::hasSubFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    scanner.indexKind(&metaInfo);
    return subFolders.hasSubFolder(metaInfo, path);
}

ObjectRef<Iterator> PresetManager::getSubFolders(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    return subFolders.getSubFolders(metaInfo);
}

bool PresetManager::isFavorite(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    return favorites.isFavorite(preset);
}

String PresetManager::getFavoriteSortPath(IPreset& preset) {
    TZ_ASSERT_MAIN_THREAD();
    return favorites.getFavoriteSortPath(preset);
}

void PresetManager::setFavorite(IPreset& preset, bool state, const String& sortPath) {
    TZ_ASSERT_MAIN_THREAD();
    favorites.setFavorite(preset, state, sortPath);
}

ObjectRef<ObjectArray> PresetManager::getFavorites(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    // Favourites are kept as records and turned into presets through the index, so one whose kind
    // is not indexed yet would be missing from the result.
    scanner.indexKind(&metaInfo);
    return favorites.getFavorites(metaInfo);
}

void PresetManager::addFavoriteFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    favorites.addFavoriteFolder(metaInfo, path);
}

void PresetManager::removeFavoriteFolder(IAttributes& metaInfo, const String& path) {
    TZ_ASSERT_MAIN_THREAD();
    favorites.removeFavoriteFolder(metaInfo, path);
}

void PresetManager::moveFavoriteFolder(IAttributes& metaInfo, const String& oldPath, const String& newPath) {
    TZ_ASSERT_MAIN_THREAD();
    favorites.moveFavoriteFolder(metaInfo, oldPath, newPath);
}

void PresetManager::renameFavoriteFolder(IAttributes& metaInfo, const String& path, const String& newName) {
    TZ_ASSERT_MAIN_THREAD();
    favorites.renameFavoriteFolder(metaInfo, path, newName);
}

ObjectRef<Iterator> PresetManager::getFavoriteFolders(IAttributes& metaInfo) {
    TZ_ASSERT_MAIN_THREAD();
    return favorites.getFavoriteFolders(metaInfo);
}

bool PresetManager::hasFavorites(IAttributes& metaInfo, const String& folderPath) {
    TZ_ASSERT_MAIN_THREAD();
    return favorites.hasFavorites(metaInfo, folderPath);
}

} // namespace tz
