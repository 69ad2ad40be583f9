/*
 * Decides where preset files live on disk and makes the preset objects for those places. Two
 * helpers, one for the mapped category or vendor and one for the class name, yield the parts of
 * the class folder. Both the location form and the text form are built from them, so the two agree
 * for the same attributes. The root folder and the extra locations are read and replaced under one
 * lock and handed out as copies, while the handler itself is published through an atomic pointer.
 * Stripping a folder text runs the same rules in reverse: it rebuilds the class folder and removes
 * it from the front.
 */
#include "library/presets/model/PresetPackageHandler.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/SimplePreset.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <atomic>
#include <string>

namespace tz {

namespace {

// Workers that search preset folders read it; it is made and cleared on the main thread.
std::atomic<PresetPackageHandler*> thePackageHandler{nullptr};

/** A system folder plus "Presets", or an empty location when the system has no such folder. */
Url presetsFolderIn(std::uint32_t kind) {
    std::string path;
    Url folder;
    if (!ZorvGetSystemFolder(kind, path) || !folder.fromPosixPath(path.c_str(), IUrl::kFolder)) return Url();
    folder.descend(String(PresetPackageHandler::kPresetsFolder), IUrl::kFolder);
    return folder;
}

String legalName(const String& text) {
    return String::fromUTF8(ZorvMakeLegalFileName(text.toUTF8().c_str()));
}

// Removes one dot at most: "Acme Inc." becomes "Acme Inc", while "Acme.." keeps its first dot.
void dropTrailingDot(String& text) {
    if (text.endsWith(String("."))) text.truncate(text.length() - 1);
}

/** The first part of the class folder: the category's mapped folder, else the legal vendor name. */
String firstClassFolderPart(IAttributes* metaInfo, const String* vendorOverride) {
    String folder;
    // A mapped category wins over the vendor, even over vendorOverride. The mapped text is used as
    // it is, without passing through legalName.
    if (metaInfo && PresetPackageHandler::mapCategoryToFolder(MetaInfo::getCategory(*metaInfo), folder)) {
        dropTrailingDot(folder);
        return folder;
    }
    const String vendor = vendorOverride ? *vendorOverride
                          : metaInfo     ? MetaInfo::getVendor(*metaInfo)
                                         : String();
    folder = legalName(vendor);
    // Tested after legalName, so a vendor that is missing and one that legalName reduces to
    // nothing both end up in the unknown vendor's folder.
    if (folder.isEmpty())
        folder = legalName(String(PresetPackageHandler::kUnknownVendor));
    else
        dropTrailingDot(folder);
    return folder;
}

/** The legal class name without one trailing dot; empty when there is none. */
String classNamePart(IAttributes* metaInfo, const String* nameOverride) {
    String name = legalName(nameOverride ? *nameOverride
                            : metaInfo   ? MetaInfo::getClassName(*metaInfo)
                                         : String());
    dropTrailingDot(name);
    return name;
}

} // namespace

PresetPackageHandler::PresetPackageHandler() {
    // The array takes over the Url created below, so nothing here deletes it.
    extraLocations.setOwnsItems(true);
    Url installed = presetsFolderIn(kSystemFolderDeployment);
    if (!installed.isEmpty()) (void)extraLocations.add(new Url(installed));
    // Subscribing comes last because notify can reach this object from then on.
    systemInformation.subscribe();
}

PresetPackageHandler::~PresetPackageHandler() {
    // A local copy is needed because a failed exchange overwrites it with the pointer it found.
    // The exchange clears the global only while it still names this handler, so destroying another
    // instance leaves the shared one published.
    PresetPackageHandler* self = this;
    thePackageHandler.compare_exchange_strong(self, nullptr);
}

Url PresetPackageHandler::getPresetRootFolder() {
    MutexLock hold(lock);
    // An empty location is kept as well: when the system has no content folder, it is not asked
    // again, and the root stays empty until setPresetRootFolder replaces it.
    if (!rootFolder) rootFolder = makeRef<Url>(presetsFolderIn(kSystemFolderContent));
    return *rootFolder;
}

void PresetPackageHandler::setPresetRootFolder(const Url& root) {
    MutexLock hold(lock);
    rootFolder = makeRef<Url>(root);
}

void PresetPackageHandler::notify(ISubject* subject, IMessage& message) {
    if (message.getID() != MutableCString(kContentLocationChanged))
        return PresetHandler::notify(subject, message);
    const Url* content =
        message.getArgCount() > 0 ? unknown_cast<Url>(message.getArg(0).asUnknown()) : nullptr;
    // A message without an argument, with one that is no Url or with an empty one leaves the root
    // unchanged.
    if (!content || content->isEmpty()) return;
    Url root(*content);
    root.descend(String(kPresetsFolder), IUrl::kFolder);
    char path[4096];
    if (!root.toPosixPath(path, sizeof path)) return;
    // A root that cannot be made stays the old one: presets are never written where they cannot be kept.
    if (!ZorvGetFileSystem().fileExists(path) && !ZorvGetFileSystem().createFolder(path)) return;
    // The lock is taken only inside this call, so the file system work above does not hold up
    // threads asking for folders.
    setPresetRootFolder(root);
}

bool PresetPackageHandler::canHandle(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    return bool(storable);
}

bool PresetPackageHandler::getWriteLocation(Url& out, IAttributes* metaInfo) {
    out = getPresetRootFolder();
    // Without a kind the location holds every kind's folder: a scan then walks every vendor's presets,
    // not only those of "(Unknown Vendor)".
    if (metaInfo) appendPresetClassFolder(out, metaInfo);
    // The answer is true even when the root is empty, so the result alone does not tell whether
    // there is a content folder.
    return true;
}

// With one installed folder, index 0 gives the user's folder, index 1 the installed one and index
// 2 false, so a caller can count up until the first false.
bool PresetPackageHandler::getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) {
    if (index == 0) return getWriteLocation(out, metaInfo);
    if (index < 0) return false;
    {
        // The lock covers only the lookup and the copy into out. The class folder is appended
        // afterwards, since that may query the object table and needs no guarded member.
        MutexLock hold(lock);
        auto* folder =
            index - 1 < extraLocations.count() ? dynamic_cast<Url*>(extraLocations.at(index - 1)) : nullptr;
        if (!folder) return false;
        out = *folder;
    }
    if (metaInfo) appendPresetClassFolder(out, metaInfo);
    return true;
}

bool PresetPackageHandler::getSubFolder(String& out, IAttributes* metaInfo) {
    // This changes the caller's attributes before the folder is built from them. getWriteLocation
    // and getLocation skip this step and use the attributes as given.
    if (metaInfo) (void)fillClassInfoFromPlugIn(*metaInfo);
    out = buildPresetClassFolder(metaInfo);
    return true;
}

FileType PresetPackageHandler::getFileType() { return PresetFile::getPresetFileType(); }

ObjectRef<IPreset> PresetPackageHandler::openPreset(const Url& location, IPresetDescriptorData* data) {
    if (isRefusedLocation(location)) return {};
    auto preset = data ? makeRef<PresetFile>(location, *data) : makeRef<PresetFile>(location);
    return ObjectRef<IPreset>(static_cast<IPreset*>(preset.get()));
}

ObjectRef<IPreset> PresetPackageHandler::createPreset(const Url& location, IAttributes* metaSource) {
    const ObjectRef<PackageInfo> info = PresetPackageHandler::packageInfoFrom(metaSource);
    auto preset = makeRef<PresetFile>(location, info.get());
    return ObjectRef<IPreset>(static_cast<IPreset*>(preset.get()));
}

bool PresetPackageHandler::isRefusedLocation(const Url& location) {
    static const String packageProtocol(kPackageProtocol); // asked for every preset opened
    if (location.getProtocol().compare(packageProtocol, IString::kIgnoreCase) != 0) return false;
    String text;
    location.getUrl(text);
    FileInfo info;
    // Locations whose file information cannot be read are not refused here; opening the preset
    // then decides.
    if (!ZorvGetFileSystem().getFileInfo(text.toUTF8().c_str(), info)) return false;
    return (info.flags & FileInfo::kFlagProtected) != 0;
}

ObjectRef<PackageInfo> PresetPackageHandler::packageInfoFrom(IAttributes* metaSource) {
    // Sharing means that later changes to the preset's information also show in the source. This
    // test must come before the general one, which would copy a PackageInfo like any other source.
    if (PackageInfo* shared = unknown_cast<PackageInfo>(metaSource)) return retainRef(shared);
    if (metaSource) return makeRef<PackageInfo>(*metaSource);
    return makeRef<PackageInfo>();
}

// ---- folder rules --------------------------------------------------------------------------------------

void PresetPackageHandler::appendPresetClassFolder(Url& folder, IAttributes* metaInfo) {
    folder.descend(firstClassFolderPart(metaInfo, nullptr), IUrl::kFolder);
    const String name = classNamePart(metaInfo, nullptr);
    if (!name.isEmpty()) folder.descend(name, IUrl::kFolder);
}

// Vendor "Acme Inc." and class name "Synth" give "Acme Inc/Synth", provided legalName leaves both
// unchanged. Without a class name the result is just "Acme Inc".
String PresetPackageHandler::buildPresetClassFolder(IAttributes* metaInfo, const String* vendor,
                                                    const String* className) {
    String folder = firstClassFolderPart(metaInfo, vendor);
    const String name = classNamePart(metaInfo, className);
    if (!name.isEmpty()) folder.append(String("/")).append(name);
    return folder;
}

bool PresetPackageHandler::mapCategoryToFolder(const String& category, String& out) {
    if (category.isEmpty()) return false;
    ObjectRef<IUnknown> map = ZorvGetObjectTable().getObjectByClass(kCategoryFolderMapClass);
    ObjectRef<IAttributes> list = adoptRef(tz::queryInterface<IAttributes>(map.get()));
    if (!list) return false;
    String folder;
    // Read into a local first, so out keeps its value when the category has no entry.
    if (!getStringAttribute(*list, folder, category.toUTF8().c_str())) return false;
    out = folder;
    return true;
}

bool PresetPackageHandler::fillClassInfoFromPlugIn(IAttributes& metaInfo, String* altClassName) {
    String text;
    UID classID;
    if (!getStringAttribute(metaInfo, text, MetaInfo::kClassID) || !classID.fromString(text)) return false;
    PlugInClassDescription description;
    if (!ZorvGetPlugInManager().getClassDescription(classID, description)) return false;
    // Reached only for a class the plug-in manager knows; on every earlier return metaInfo is
    // untouched. altClassName is likewise left alone when the description has no alternative name.
    MetaInfo::copyClassInfo(metaInfo, description);
    if (altClassName)
        if (const std::string* alternative = description.findAttribute(MetaInfo::kAltClassName))
            *altClassName = String::fromUTF8(*alternative);
    return true;
}

// ---- the process-wide handler ----------------------------------------------------------------------------

PresetPackageHandler& sharedPresetHandler() {
    // Any thread may take this path. Creation needs no lock because it is confined to the main
    // thread, so a worker must not be the first to ask.
    if (PresetPackageHandler* handler = thePackageHandler.load()) return *handler;
    TZ_ASSERT_MAIN_THREAD();
    auto* made = new PresetPackageHandler;
    thePackageHandler.store(made);
    Kernel::instance().addToCleanupList(made); // takes over the first reference
    return *made;
}

namespace {

/** text begins with the folder prefix and ends there or continues with "/". */
bool beginsWithFolder(const String& text, const String& prefix) {
    // For the prefix "Acme/Synth", "Acme/Synth/Bass" matches but "Acme/Synthetic" does not, as "e"
    // follows instead of "/". The length test comes first, so at() is never asked for a position
    // past the end.
    return !prefix.isEmpty() && text.startsWith(prefix) &&
           (text.length() == prefix.length() || text.at(prefix.length()) == u'/');
}

} // namespace

// Tries the current class folder, then the one with the alternative class name, then the user
// presets folder; the first match ends the search. metaInfo may be changed on the way, since the
// package handler's getSubFolder copies plug-in class information into it.
String stripClassFolder(IPresetHandler& handler, IAttributes& metaInfo, const String& folder) {
    PresetPackageHandler& packages = sharedPresetHandler();
    String classFolder;
    if (!handler.getSubFolder(classFolder, &metaInfo)) (void)packages.getSubFolder(classFolder, &metaInfo);
    if (beginsWithFolder(folder, classFolder)) return stripPathPrefix(folder, classFolder);
    if (&handler == static_cast<IPresetHandler*>(&packages)) {
        String alternative;
        (void)PresetPackageHandler::fillClassInfoFromPlugIn(metaInfo, &alternative);
        String mapped;
        // The alternative folder is tried only for folders that begin with the vendor; a mapped
        // category skips it.
        if (!PresetPackageHandler::mapCategoryToFolder(MetaInfo::getCategory(metaInfo), mapped) &&
            !alternative.isEmpty()) {
            const String alternativeFolder =
                PresetPackageHandler::buildPresetClassFolder(&metaInfo, nullptr, &alternative);
            if (beginsWithFolder(folder, alternativeFolder))
                return stripPathPrefix(folder, alternativeFolder);
        }
    }
    // The slash is part of the compared text, so the bare folder name without anything below it is
    // returned unchanged.
    String userPresets(SimplePresetHandler::kUserPresetsFolder);
    userPresets.append(String("/"));
    if (folder.startsWith(userPresets)) return folder.subString(userPresets.length());
    return folder;
}

// The caller must have checked that path begins with prefix; it is not tested here. For
// "Acme/Synth/Bass/Deep" and "Acme/Synth" the rest is "/Bass/Deep", the slash is at 0 and
// "Bass/Deep" remains. With the prefix "Acme/Syn" the rest is "th/Bass/Deep", the slash is at 2
// and the result is the same.
String stripPathPrefix(const String& path, const String& prefix) {
    if (path == prefix) return String();
    const String rest = path.subString(prefix.length());
    const std::int32_t slash = rest.find(String("/"));
    if (slash < 0) return String();
    return rest.subString(slash + 1);
}

} // namespace tz
