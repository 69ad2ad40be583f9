/*
 * Keeps presets as single files and works out the folders they live in. The handler makes a preset
 * for a location and gives it the handler's category and class name before handing it out. The
 * preset then moves an object's state between the object and the file through IStorable, so the
 * object decides what the file holds. Meta information is either the list given at construction or
 * one built on first request from name, category and class name, so these have to be set before
 * that request. The handler's write location, indexed locations and sub folder fail while its sub
 * folder is empty.
 */
#include "library/presets/model/SimplePreset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/StorableObject.h"
#include "library/presets/model/PresetPackageHandler.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/SystemFolders.h"

#include <string>

namespace tz {

DEFINE_CLASS(SimplePreset, Preset, "SimplePreset");
DEFINE_CLASS(SimplePresetHandler, PresetHandler, "SimplePresetHandler");

SimplePreset::SimplePreset() = default;

SimplePreset::SimplePreset(const Url& location, IAttributes* info) : location(location) {
    metaInfo.assign(info);
    if (info)
        name = MetaInfo::getTitle(*info);
    else
        location.getName(name, false);
}

// A copy taken before the first getMetaInfo() may have no list to share and then builds its own
// later; one taken afterwards answers the very same list.
SimplePreset::SimplePreset(const SimplePreset& other)
    : Preset(other), category(other.category), className(other.className), location(other.location),
      metaInfo(other.metaInfo) {}

SimplePreset::~SimplePreset() = default;

Object* SimplePreset::clone() const { return new SimplePreset(*this); }

tresult SimplePreset::queryInterface(const UID& iid, void** out) {
    // A null out skips this branch and is left to the base class, as are requests for other
    // interfaces.
    if (out && iid == IUrl::iid) {
        // A location of its own for the caller, who holds the only reference.
        auto* copy = new Url(location);
        *out = static_cast<IUrl*>(copy);
        return kResultOk;
    }
    return Preset::queryInterface(iid, out);
}

bool SimplePreset::isReadOnly() { return location.isEmpty() || isReplaceProtected(location); }

IAttributes* SimplePreset::getMetaInfo() {
    // Built once and then kept, so a name, category or class name changed later does not reach the
    // list. A list given to the constructor is answered as it is, without these three entries
    // being added.
    if (!metaInfo) {
        auto made = makeRef<Attributes>();
        Attributes::setString(*made, MetaInfo::kClassCategory, category);
        Attributes::setString(*made, MetaInfo::kClassName, className);
        MetaInfo::setTitle(*made, name);
        metaInfo.assign(static_cast<IAttributes*>(made.get()));
    }
    return metaInfo.get();
}

bool SimplePreset::getUrl(Url& out) const {
    out = location;
    return true;
}

bool SimplePreset::store(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    if (!storable || location.isEmpty()) return false;
    return saveFileSafely(location, [&storable](IStream& stream) { return storable->saveToStream(stream); });
}

bool SimplePreset::restore(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    std::string path;
    // The checks run from left to right, so path is filled only for an object that can load and a
    // location that is set. A location that has no file path fails here, before anything is
    // opened.
    if (!storable || location.isEmpty() || !toFilePath(location, path)) return false;
    ObjectRef<IStream> stream =
        adoptRef(ZorvGetFileSystem().openStream(path.c_str(), IFileSystem::kModeRead));
    return stream && storable->loadFromStream(*stream);
}

bool SimplePreset::loadDescription(IPresetDescriptorData& data) {
    // Changes the name alone; meta information that already exists keeps its earlier title.
    name = data.getTitle();
    return true;
}

// ---- SimplePresetHandler ---------------------------------------------------------------------------------

SimplePresetHandler::SimplePresetHandler(const FileType& fileType)
    : category(String("SimplePreset")), className(String("Preset")), fileType(fileType) {}

ObjectRef<SimplePreset> SimplePresetHandler::createSimplePreset(const Url& location, IAttributes* metaInfo) {
    auto preset = makeRef<SimplePreset>(location, metaInfo);
    // Both setters have to run before the preset is asked for its meta information, since a list
    // built earlier would keep the empty strings.
    preset->setCategory(category);
    preset->setClassName(className);
    return preset;
}

bool SimplePresetHandler::canHandle(IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    FileType format;
    if (!storable || !storable->getFormat(format)) return false;
    const String& mine = fileType.getExtension();
    const String& theirs = format.getExtension();
    // Equal length and a matching start together mean equality without regard to case: "preset"
    // and "PRESET" match with 6 letters each, while "presets" starts with "preset" but fails on
    // its 7.
    return mine.length() == theirs.length() && mine.startsWith(theirs, false);
}

bool SimplePresetHandler::getWriteLocation(Url& out, IAttributes*) {
    if (subFolder.isEmpty()) return false;
    // With the sub folder "Bass" the result is the root, then "User Presets", then "Bass". The
    // check above comes first, so a failed call leaves out as it was.
    out = sharedPresetHandler().getPresetRootFolder();
    out.descend(String(kUserPresetsFolder), IUrl::kFolder);
    out.descend(subFolder, IUrl::kFolder);
    return true;
}

bool SimplePresetHandler::getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) {
    if (subFolder.isEmpty()) return false;
    if (index == 0) return getWriteLocation(out, metaInfo);
    Url folder;
    // Built in a local Url and assigned at the end, so an index other than 0 or 1, or a system
    // without a deployment folder, leaves out untouched.
    if (index != 1 || !getInstalledUserPresetsFolder(folder)) return false;
    folder.descend(subFolder, IUrl::kFolder);
    out = folder;
    return true;
}

bool SimplePresetHandler::getInstalledUserPresetsFolder(Url& out) {
    std::string path;
    Url folder;
    if (!ZorvGetSystemFolder(kSystemFolderDeployment, path) ||
        !folder.fromPosixPath(path.c_str(), IUrl::kFolder))
        return false;
    folder.descend(String(PresetPackageHandler::kPresetsFolder), IUrl::kFolder);
    folder.descend(String(kUserPresetsFolder), IUrl::kFolder);
    out = folder;
    return true;
}

bool SimplePresetHandler::getSubFolder(String& out, IAttributes*) {
    if (subFolder.isEmpty()) return false;
    out = String(kUserPresetsFolder);
    out.append(String("/")).append(subFolder);
    return true;
}

ObjectRef<IPreset> SimplePresetHandler::openPreset(const Url& location, IPresetDescriptorData* data) {
    ObjectRef<SimplePreset> preset = createSimplePreset(location, nullptr);
    if (!preset) return {};
    // Without meta information the constructor took the name from the file name; the descriptor's
    // title replaces it here. The result is dropped because this loadDescription() has no failing
    // path.
    if (data) (void)preset->loadDescription(*data);
    return ObjectRef<IPreset>(static_cast<IPreset*>(preset.get()));
}

ObjectRef<IPreset> SimplePresetHandler::createPreset(const Url& location, IAttributes* metaInfo) {
    ObjectRef<SimplePreset> preset = createSimplePreset(location, metaInfo);
    if (!preset) return {};
    return ObjectRef<IPreset>(static_cast<IPreset*>(preset.get()));
}

} // namespace tz
