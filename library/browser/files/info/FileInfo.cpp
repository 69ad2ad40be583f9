/*
 * Describes a file, folder, volume, preset or package as a component whose parameters hold the
 * texts and the icon. FileInfoRegistry::createInfo offers a location to the registered factories
 * and, when none makes a component, picks a built-in one by volumeKind. Constructors add the
 * parameters under a name and a tag; setFile then fills them by tag, with fillStandard covering
 * the fields that all kinds share. makeView has a theme build the form and hands it the component.
 * The registry's list of factories is shared state and is used on the main thread only.
 */
#include "library/browser/files/info/FileInfo.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "foundation/objects/text/TranslatedString.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/IPreset.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/values/Formatters.h"
#include "framework/application/gui/GuiServices.h"
#include "framework/application/parameters/IParamFaces.h"
#include "framework/controls/imagefiles/ImageFile.h"
#include "library/browser/files/FileIcons.h"
#include "library/presets/manager/IPresetManager.h"
#include "platform/gui/views/Theme.h"
#include "platform/gui/views/View.h"
#include "platform/system/files/FileSystem.h"
#include "platform/system/packages/PackageHandler.h"
#include "platform/system/plugins/ClassObjectTable.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <string>

namespace tz {
namespace {

BEGIN_TRANSLATIONS("FileInfo");
TranslatedString folderWord("Folder");
END_TRANSLATIONS;

String formatSize(double bytes) {
    String out;
    makeRef<ByteSizeFormatter>()->print(out, Variant(bytes));
    return out;
}

/** The text of an attribute of any type; empty when it is missing. */
String attributeText(const IAttributes& list, const char* name) {
    Variant value;
    String text;
    if (list.getAttribute(value, name)) value.toString(text);
    return text;
}

// Answers a borrowed pointer: both references taken here end with the function, so a caller that
// keeps the manager depends on the table.
IPresetManager* publishedPresetManager() {
    ObjectRef<IUnknown> object = ZorvGetObjectTable().getObjectByClass(IPresetManager::iid);
    auto manager = adoptRef(tz::queryInterface<IPresetManager>(object.get()));
    return manager.get(); // the table keeps it
}

} // namespace

DEFINE_CLASS(FileInfoComponent, Component, "FileInfoComponent");
DEFINE_CLASS(StandardFileInfo, FileInfoComponent, "StandardFileInfo");
DEFINE_CLASS(VolumeInfoComponent, StandardFileInfo, "VolumeInfoComponent");
DEFINE_CLASS(PackageVolumeInfo, VolumeInfoComponent, "PackageVolumeInfo");

// The order of the tests keeps an unconverted or empty path from reaching isLocalLocation.
// createInfo uses the result as a gate for factories that ask for it, and PresetFileInfo::setFile
// checks it again because it can be called without the registry.
bool passesLocationTest(const Url& location) {
    std::string path;
    return toFilePath(location, path) && !path.empty() && ZorvGetFileSystem().isLocalLocation(path.c_str());
}

// ---- FileInfoComponent -----------------------------------------------------------------------------------

FileInfoComponent::FileInfoComponent(const String& name, const char* formName)
    : Implements(name), formName(formName ? formName : ""), formScope("Zorv") {
    fileIcon = getParams().addImage("fileIcon", kFileIcon);
}

// fileIcon is looked up again instead of being copied, since other's pointer would make setIcon
// change the image of the original component.
FileInfoComponent::FileInfoComponent(const FileInfoComponent& other)
    : Implements(other), formName(other.formName), formScope(other.formScope),
      formScopeLocked(other.formScopeLocked) {
    // The copied container holds the parameter.
    if (auto icon = adoptRef(tz::queryInterface<IImageProvider>(getParams().findParameter("fileIcon"))))
        fileIcon = icon.get();
}

// An empty scope is final here: once it is empty, later calls leave it so, and makeView uses the
// form name without a prefix.
void FileInfoComponent::setFormScope(const MutableCString& scope) {
    if (!formScope.isEmpty() && !formScopeLocked) formScope.assign(scope.str());
}

IView* FileInfoComponent::makeView(const char* name, const Variant&, const Rect&) {
    if (!name || std::strcmp(name, "FileInfo") != 0) return nullptr;
    // The scope goes in front with a slash, as in "Zorv/PresetFileInfo"; with an empty scope the
    // name is just "PresetFileInfo".
    std::string form = formScope.isEmpty() ? std::string() : std::string(formScope.str()) + "/";
    form += formName.str();
    auto* theme = static_cast<ITheme*>(nullptr);
    // A theme found through the component comes first and the application's is the fallback. The
    // query's reference ends with this statement, so theme is only borrowed afterwards.
    if (auto fromTree = adoptRef(tz::queryInterface<ITheme>(getTheme()))) theme = fromTree.get();
    if (!theme) theme = getApplicationTheme();
    return theme ? theme->createView(form.c_str(), asUnknown()) : nullptr;
}

String FileInfoComponent::getText(const char* name) const {
    IParameter* parameter = getParams().findParameter(name);
    return parameter ? parameter->getValue().asString() : String();
}

// A tag without a parameter is skipped silently, so a field must be added in the constructor
// before its text can show.
void FileInfoComponent::setText(std::int32_t tag, const String& text) {
    if (IParameter* parameter = getParams().findParameterByTag(tag))
        parameter->setValue(Variant(text), false);
}

void FileInfoComponent::setFlag(std::int32_t tag, bool state) {
    if (IParameter* parameter = getParams().findParameterByTag(tag))
        parameter->setValue(Variant(state ? 1 : 0), false);
}

void FileInfoComponent::setIcon(IImage* image) {
    if (fileIcon) fileIcon->setImage(image, false);
}

// ---- StandardFileInfo ------------------------------------------------------------------------------------

StandardFileInfo::StandardFileInfo(const String& name, const char* formName, bool generic)
    : FileInfoComponent(name, formName), generic(generic) {
    // Both keys matter: setText finds these fields by tag, while getInfoText reads "fileType" by
    // name.
    ParamContainer& params = getParams();
    params.addString("fileName", kFileName);
    params.addString("fullPath", kFullPath);
    params.addString("fileType", kFileType);
    params.addString("fileSize", kFileSize);
    params.addString("dateModified", kDateModified);
}

StandardFileInfo::StandardFileInfo(const StandardFileInfo& other) : FileInfoComponent(other) {}

String StandardFileInfo::folderText() { return folderWord.get(); }

// Takes any location and cannot fail, which is what lets createInfo use this class as its last
// resort.
bool StandardFileInfo::setFile(const Url& location) {
    fillStandard(location);
    return true;
}

// Gathers the texts first and then writes every field, empty ones included, so that a component
// given a second location shows nothing of the first.
void StandardFileInfo::fillStandard(const Url& location) {
    String fileName;
    location.getName(fileName, false);
    String fullPath;
    location.toDisplayString(fullPath, 1);
    String fileType;
    String fileSize;
    String dateModified;
    if (location.getType() == IUrl::kFolder) {
        fileType = folderText();
        if (fileName.isEmpty()) location.getFolderPath(fileName); // a drive root
    } else {
        fileType = location.getFileType().getDescription();
        FileInfoRecord record;
        // When the file system cannot describe the file, only size and date stay empty; name,
        // path, type and icon are still filled.
        if (getFileInfo(location, record)) {
            // A size of -1 means unknown and stays blank, whereas an empty file's 0 is printed.
            if (record.size != -1) fileSize = formatSize(static_cast<double>(record.size));
            DateTimeFormatter::printLocalized(dateModified, record.modified,
                                              DateTimeFormatter::kDate | DateTimeFormatter::kTime);
        }
    }
    // iconForUrl answers a new reference, which adoptRef takes over and ends when this method
    // returns.
    const ObjectRef<IImage> icon = adoptRef(FileIcons::instance().iconForUrl(location, 0));
    setIcon(icon.get());
    setText(kFileName, fileName);
    setText(kFullPath, fullPath);
    setText(kFileType, fileType);
    setText(kFileSize, fileSize);
    setText(kDateModified, dateModified);
}

// Replaces only what the caller supplies: a null icon or an empty title leaves that field alone.
// It has to follow setFile, which writes both fields itself.
bool StandardFileInfo::setIconAndTitle(IImage* icon, const String& title) {
    if (icon) setIcon(icon);
    if (!title.isEmpty()) setText(kFileName, title);
    return true;
}

// Knows the single name "fileInfo1". For a folder it answers true with an empty text, recognising
// the folder by comparing the type field with the translated word that fillStandard put there.
bool StandardFileInfo::getInfoText(String& out, const char* name) {
    if (!name || std::strcmp(name, "fileInfo1") != 0) return false;
    out = getText("fileType");
    if (out.equals(folderText())) out = String();
    return true;
}

// ---- PresetFileInfo --------------------------------------------------------------------------------------

PresetFileInfo::PresetFileInfo(IPresetManager* manager)
    : StandardFileInfo(String("PresetFileInfo"), "PresetFileInfo"), manager(manager) {
    ParamContainer& params = getParams();
    params.addString("presetName", kPresetName);
    params.addString("description", kDescription);
    params.addString("className", kClassName);
    params.addParam("hasClassName", kHasClassName);
    params.addString("category", kCategory);
    params.addString("creator", kCreator);
    params.addParam("hasDescription", kHasDescription);
    params.addParam("hasCreator", kHasCreator);
    params.addString("typeDescription", kTypeDescription);
    params.addParam("hasTypeDescription", kHasTypeDescription);
}

// Opens the preset before any field is written, so a false answer leaves the component as it was.
bool PresetFileInfo::setFile(const Url& location) {
    if (!manager || !passesLocationTest(location)) return false;
    ObjectRef<IPreset> preset = manager->openPreset(location);
    if (!preset) return false;
    fillStandard(location);
    String description, typeDescription, className, category, creator;
    // Meta information is optional: without it the texts stay empty and their flags become 0,
    // while the name still comes from the preset itself.
    if (IAttributes* metaInfo = preset->getMetaInfo()) {
        description = attributeText(*metaInfo, "Document:Description");
        typeDescription = attributeText(*metaInfo, "Preset:TypeDescription");
        className = attributeText(*metaInfo, "Class:Name");
        category = attributeText(*metaInfo, "Class:Category");
        creator = attributeText(*metaInfo, "Document:Creator");
    }
    setText(kPresetName, preset->getPresetName());
    setText(kDescription, description);
    // Each flag repeats whether its text is empty and must be written along with it; otherwise a
    // second preset without a description would keep the first one's flag.
    setFlag(kHasDescription, !description.isEmpty());
    setText(kTypeDescription, typeDescription);
    setFlag(kHasTypeDescription, !typeDescription.isEmpty());
    setText(kClassName, className);
    setFlag(kHasClassName, !className.isEmpty());
    setText(kCategory, category);
    setText(kCreator, creator);
    setFlag(kHasCreator, !creator.isEmpty());
    return true;
}

// An empty function is replaced by the lookup of the published manager. The manager is asked for
// again with each file, so the factory may be registered before a manager exists.
FileInfoFactory* makePresetFileInfoFactory(std::function<IPresetManager*()> manager) {
    if (!manager) manager = &publishedPresetManager;
    return new FileInfoFactory([manager](const Url& location) -> IFileInfoComponent* {
        if (location.getType() == IUrl::kFolder) return nullptr;
        IPresetManager* presets = manager();
        // The file type is checked before a component is made, so setFile opens only files whose
        // type the manager recognises.
        if (!presets || !presets->isPresetFileType(location.getFileType())) return nullptr;
        auto info = makeRef<PresetFileInfo>(presets);
        if (!info->setFile(location)) return nullptr;
        // The local reference ends on return, so one more is taken for the caller; when setFile
        // refuses, the component simply goes with that local reference.
        info->retain();
        return info.get();
    });
}

// ---- VolumeInfoComponent ---------------------------------------------------------------------------------

VolumeInfoComponent::VolumeInfoComponent(const String& name, const char* formName)
    : StandardFileInfo(name, formName) {
    ParamContainer& params = getParams();
    params.addString("volumeLabel", kVolumeLabel);
    // The ranges are in percent, but updateVolumeInfo writes shares from 0 to 1 through
    // setNormalized, so 0.75 stands for 75.
    params.addFloat(0, 100, "spaceUsed", kSpaceUsed);
    params.addFloat(0, 100, "spaceNotUsed", kSpaceNotUsed);
    params.addString("spaceFree", kSpaceFree);
    params.addString("totalSize", kTotalSize);
    params.addString("timeFree", kTimeFree);
}

VolumeInfoComponent::VolumeInfoComponent(const VolumeInfoComponent& other)
    : StandardFileInfo(other), volumeLocation(other.volumeLocation), volumeInfoKind(other.volumeInfoKind),
      volumeInfo(other.volumeInfo), volumeInfoValid(other.volumeInfoValid) {}

// "isLocal" is 1 for the kind kLocal alone; a package, kind 5, reads 0 although volumeDisplayName
// gives both the same word.
bool VolumeInfoComponent::getProperty(Variant& value, const char* name) const {
    if (name && std::strcmp(name, "isLocal") == 0) {
        value = Variant(volumeInfoKind == VolumeInfo::kLocal ? 1 : 0);
        return true;
    }
    return StandardFileInfo::getProperty(value, name);
}

bool VolumeInfoComponent::accepts(const Url& location) { return volumeKind(location) == 2; }

// Works on its own copy of the location, because the search for an existing folder below moves it
// upwards and the caller's must not change.
bool VolumeInfoComponent::setFile(const Url& location) {
    if (!accepts(location)) return false;
    if (!volumeLocation) volumeLocation = makeRef<Url>();
    volumeLocation->assign(location);
    // A drive the file system cannot find is described at its nearest existing folder.
    while (!File(*volumeLocation).exists())
        if (!volumeLocation->ascend()) break;
    fillStandard(*volumeLocation);
    updateVolumeInfo();
    // Sent last, so that a listener asking for "isLocal" gets the kind just read and not the one
    // before.
    signalPropertyChanged("");
    return true;
}

void VolumeInfoComponent::updateVolumeInfo() {
    if (!volumeLocation) {
        volumeInfoValid = false;
        return;
    }
    // Read into a local record first, so volumeInfo and volumeInfoKind are replaced only by a
    // complete answer; a failed read returns before any field is written.
    VolumeInfo info;
    volumeInfoValid = readVolumeInfo(*volumeLocation, info);
    if (!volumeInfoValid) return;
    volumeInfo = info;
    volumeInfoKind = volumeInfo.kind;
    // Clamped: free space above the size (a file system that reports so) must not wrap past 100 %.
    const double used = volumeInfo.usedShare();
    setText(kVolumeLabel, volumeDisplayName(*volumeLocation, volumeInfo));
    // The two shares add up to 1: 25 bytes free of 100 give 0.75 used and 0.25 not used.
    if (IParameter* p = getParams().findParameterByTag(kSpaceUsed)) p->setNormalized(float(used), false);
    if (IParameter* p = getParams().findParameterByTag(kSpaceNotUsed))
        p->setNormalized(1.0f - float(used), false);
    // A count of 0 is shown as an empty text, not as a printed size.
    setText(kSpaceFree, volumeInfo.freeBytes ? formatSize(double(volumeInfo.freeBytes)) : String());
    setText(kTotalSize, volumeInfo.totalBytes ? formatSize(double(volumeInfo.totalBytes)) : String());
}

// ---- PackageVolumeInfo -----------------------------------------------------------------------------------

PackageVolumeInfo::PackageVolumeInfo()
    : VolumeInfoComponent(String("PackageVolumeInfo"), "PackageVolumeInfo") {
    ParamContainer& params = getParams();
    params.addString("vendor", kVendor);
    params.addString("description", kDescription);
    params.addString("copyright", kCopyright);
    params.addString("website", kWebsite);
}

// Tests for a mounted package, 3, where the base class wants a volume root, 2. An empty
// volumeFilter admits every such package; otherwise the filter must equal the host name, which
// getVolumeInfo reports as volumeName.
bool PackageVolumeInfo::accepts(const Url& location) {
    if (volumeKind(location) != 3) return false;
    if (volumeFilter.isEmpty()) return true;
    VolumeInfo info;
    return tz::getVolumeInfo(location, info) && info.volumeName.equals(volumeFilter);
}

// Runs the base class's step first for label and sizes, then adds what the package says about
// itself.
void PackageVolumeInfo::updateVolumeInfo() {
    if (!volumeLocation) return;
    VolumeInfoComponent::updateVolumeInfo();
    auto info = makeRef<PackageInfo>();
    auto icon = makeRef<ImageFile>(ImageFile::kPng);
    auto iconSet = makeRef<ImageFile>("application/x.zorv-iconset");
    // Both image files are attached before load so that it can fill them; the local references are
    // kept to look at the images afterwards.
    info->addResource(new PackageResource("Package:Icon", String("packageicon.png"), icon.get()));
    info->addResource(new PackageResource("Package:IconSet", String("package.iconset"), iconSet.get()));
    bool loaded = false;
    // A package that is not found leaves loaded false, and the component then shows the volume's
    // data with empty package texts.
    if (ObjectRef<IPackage> package =
            ZorvGetPackageHandler().findPackage(volumeLocation->getHostName().toUTF8().c_str())) {
        auto handler = makeRef<ArchiveHandler>(package.get());
        loaded = info->load(*handler);
    }
    String vendor, description, copyright, website;
    if (loaded) {
        Attributes::readString(*info, vendor, "Package:Vendor");
        Attributes::readString(*info, description, "Package:Description");
        Attributes::readString(*info, copyright, "Package:Copyright");
        Attributes::readString(*info, website, "Package:Website");
    }
    // The icon set wins over the single PNG. With neither, the icon that fillStandard set earlier
    // in setFile stays.
    if (iconSet->getImage())
        setIcon(iconSet->getImage());
    else if (icon->getImage())
        setIcon(icon->getImage());
    // Written even when nothing was loaded, so that texts of an earlier package do not linger.
    setText(kVendor, vendor);
    setText(kDescription, description);
    setText(kCopyright, copyright);
    setText(kWebsite, website);
}

// ---- FileInfoRegistry ------------------------------------------------------------------------------------

namespace {
// Does not own the registry: the kernel's clean-up list holds the reference, and the destructor
// resets this pointer.
FileInfoRegistry* registryInstance = nullptr;
}

FileInfoRegistry& FileInfoRegistry::instance() {
    if (!registryInstance) {
        registryInstance = new FileInfoRegistry;
        Kernel::instance().addToCleanupList(registryInstance); // takes over the first reference
    }
    return *registryInstance;
}

// The list owns its factories, so clearing it in the destructor releases them.
FileInfoRegistry::FileInfoRegistry() { factories.setOwnsItems(true); }

FileInfoRegistry::~FileInfoRegistry() {
    factories.removeAll();
    // Without the reset, instance() would hand out a destroyed registry; the comparison keeps the
    // destruction of another registry object from clearing the pointer.
    if (registryInstance == this) registryInstance = nullptr;
}

// The list takes over the caller's reference, which is given up again in unregisterFactory or with
// the registry. Null is ignored.
void FileInfoRegistry::registerFactory(FileInfoFactory* factory) {
    TZ_ASSERT_MAIN_THREAD();
    if (factory) factories.add(factory);
}

bool FileInfoRegistry::unregisterFactory(FileInfoFactory* factory) {
    TZ_ASSERT_MAIN_THREAD();
    if (!factory || !factories.remove(factory)) return false;
    // remove only takes the entry out of the list, so the reference the list held is released
    // here. The factory may be gone afterwards unless the caller holds a reference of its own.
    factory->release();
    return true;
}

// The first factory in the list that makes a component wins, so list order is priority. The caller
// receives the reference, whether the component comes from a factory or from the fallback.
IFileInfoComponent* FileInfoRegistry::createInfo(const Url& location) {
    TZ_ASSERT_MAIN_THREAD();
    // Worked out once for the whole loop, since it asks the file system; factories that need no
    // test are offered locations that fail it too.
    const bool tested = passesLocationTest(location);
    for (Object* entry : factories) {
        auto* factory = static_cast<FileInfoFactory*>(entry);
        if (factory->needsTest() && !tested) continue;
        if (IFileInfoComponent* made = factory->createInfo(location)) return made;
    }
    ObjectRef<StandardFileInfo> made;
    // 2 is a volume root and 3 a mounted package. Files and ordinary folders get the standard
    // component, as do the lists of volumes and packages, 0 and 1.
    switch (volumeKind(location)) {
    case 2:
        made = makeRef<VolumeInfoComponent>();
        break;
    case 3:
        made = makeRef<PackageVolumeInfo>();
        break;
    default:
        made = makeRef<StandardFileInfo>(String("StandardFileInfo"), "StandardFileInfo", true);
        break;
    }
    made->setFile(location);
    return static_cast<IFileInfoComponent*>(made.detach());
}

} // namespace tz
