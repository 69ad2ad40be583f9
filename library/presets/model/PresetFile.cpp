#include "library/presets/model/PresetFile.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "framework/application/components/RootComponent.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <string>

namespace tz {

namespace {

constexpr const char* kDescriptionRoot = "PackageInfo";

/** The item options a data item is handed to the package writer with. */
ObjectRef<Attributes> makeItemOptions(std::int32_t textFlag) {
    auto options = makeRef<Attributes>();
    options->setAttribute("textFlag", Variant(textFlag));
    options->setAttribute("description", Variant(PresetFile::kDataDescription));
    return options;
}

/** The application's title (its name while the title is empty), "/" and its version. */
String generatorText() {
    RootComponent& root = RootComponent::instance();
    String text = root.getTitle().isEmpty() ? root.getName() : root.getTitle();
    text.append(String("/"));
    text.append(root.getVersionText());
    return text;
}

/** The package at location, opened for reading; null when there is none or it is no package. */
ObjectRef<IPackage> openForReading(const Url& location) {
    std::string path;
    if (location.isEmpty() || !toFilePath(location, path)) return {};
    return adoptRef(ZorvOpenPackage(path.c_str()));
}

} // namespace

DEFINE_CLASS(PresetFile, Preset, "PresetFile");

namespace {

FileType& presetFileType() {
    static FileType type("Preset", "preset", PresetFile::kMimeType);
    return type;
}

} // namespace

const FileType& PresetFile::getPresetFileType() { return presetFileType(); }

void PresetFile::setPresetFileTypeDescription(const String& description) {
    TZ_ASSERT_MAIN_THREAD();
    presetFileType().setDescription(description);
}

bool PresetFile::isTextMimeType(const String& mimeType, const String& extension) {
    if (mimeType.startsWith(String("text/")) || mimeType.endsWith(String("+xml")) ||
        mimeType.endsWith(String("+json")))
        return true;
    const FileType json = FileType::predefined(IFileTypeRegistry::kJsonStoredObject);
    return !extension.isEmpty() && extension.compare(json.getExtension(), IString::kIgnoreCase) == 0;
}

PresetFile::DataItem PresetFile::describeData(const FileType* format) {
    DataItem item;
    item.memberName = String("data.");
    if (!format) {
        item.memberName.append(String("bin"));
        return item;
    }
    item.memberName.append(format->getExtension());
    item.mimeType = format->getMimeType();
    item.textFlag = isTextMimeType(format->getMimeType(), format->getExtension()) ? kTextItem : 0;
    return item;
}

PresetFile::PresetFile() = default;

PresetFile::PresetFile(const Url& location, PackageInfo* info) : location(location), packageInfo(info) {
    if (info)
        name = MetaInfo::getTitle(*info);
    else
        location.getName(name, false);
}

PresetFile::PresetFile(const Url& location, IPresetDescriptorData& data) : location(location) {
    // The name comes from the description: the location's is made only when that fails.
    if (!PresetFile::loadDescription(data)) location.getName(name, false);
}

PresetFile::PresetFile(const PresetFile& other)
    : Preset(other), location(other.location), packageInfo(other.packageInfo) {}

PresetFile::~PresetFile() = default;

Object* PresetFile::clone() const { return new PresetFile(*this); }

String PresetFile::getMimeType() const { return String(kMimeType); }

IAttributes& PresetFile::getPackageInfo() {
    if (!packageInfo) {
        if (ObjectRef<IPackage> package = openForReading(location)) {
            packageInfo = makeRef<PackageInfo>();
            {
                auto handler = makeRef<ArchiveHandler>(package.get());
                // A package that does not read leaves the information empty.
                (void)packageInfo->load(*handler);
            }
            syncNameWithMetaInfo(*packageInfo);
        }
    }
    if (!packageInfo) packageInfo = makeRef<PackageInfo>();
    return *packageInfo;
}

void PresetFile::fillDocumentInfo() {
    if (!packageInfo) packageInfo = makeRef<PackageInfo>();
    Attributes::setString(*packageInfo, MetaInfo::kMimeType, getMimeType());
    // The application's name, never a user or machine name: preset files travel to other people.
    Attributes::setString(*packageInfo, MetaInfo::kCreator, String::fromUTF8(ZorvGetCreatorText()));
    Attributes::setString(*packageInfo, MetaInfo::kGenerator, generatorText());
}

bool PresetFile::writeData(ArchiveHandler& handler, IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    if (!storable) return false;
    FileType format;
    const bool hasFormat = storable->getFormat(format);
    const DataItem item = describeData(hasFormat ? &format : nullptr);
    if (!packageInfo) packageInfo = makeRef<PackageInfo>();
    Attributes::setString(*packageInfo, MetaInfo::kDataFile, item.memberName);
    Attributes::setString(*packageInfo, MetaInfo::kDataMimeType, item.mimeType);
    ObjectRef<Attributes> options = makeItemOptions(item.textFlag);
    return handler.addStorableTask(item.memberName, *storable, options->asUnknown());
}

bool PresetFile::readData(ArchiveHandler& handler, IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    if (!storable || !packageInfo) return false;
    const String member = MetaInfo::getDataFile(*packageInfo);
    // An empty, absolute or climbing item path is refused by the package.
    if (member.isEmpty()) return false;
    return handler.loadObject(member, *storable);
}

bool PresetFile::isReadOnly() { return location.isEmpty() || isReplaceProtected(location); }

bool PresetFile::getUrl(Url& out) const {
    if (location.isEmpty()) return false;
    out = location;
    return true;
}

bool PresetFile::store(IUnknown* object) {
    std::string path;
    if (location.isEmpty() || !toFilePath(location, path)) return false;
    // A zip package writes nothing before writePackage, and then replaces the file in one step.
    ObjectRef<IPackage> package = adoptRef(ZorvCreatePackage(path.c_str(), IPackage::kZipFormat));
    if (!package) return false;
    auto handler = makeRef<ArchiveHandler>(package.get());
    fillDocumentInfo();
    if (!writeData(*handler, object)) return false;
    if (!packageInfo->save(*handler)) return false;
    return package->writePackage();
}

bool PresetFile::restore(IUnknown* object) {
    ObjectRef<IPackage> package = openForReading(location);
    if (!package) return false;
    auto handler = makeRef<ArchiveHandler>(package.get());
    if (!packageInfo) packageInfo = makeRef<PackageInfo>();
    if (!packageInfo->load(*handler)) return false;
    syncNameWithMetaInfo(*packageInfo);
    return readData(*handler, object);
}

bool PresetFile::saveDescription(IPresetDescriptorData& data) {
    getPackageInfo();
    IStream* stream = data.getDataStream();
    if (!stream) return false;
    BinaryArchive archive(*stream);
    return archive.saveAttributeList(kDescriptionRoot, *packageInfo);
}

bool PresetFile::loadDescription(IPresetDescriptorData& data) {
    IStream* stream = data.getDataStream();
    if (!stream) return false;
    if (stream->isSeekable()) stream->seek(0, 0);
    auto loaded = makeRef<PackageInfo>();
    {
        BinaryArchive archive(*stream);
        archive.setClassFilter(&ClassFilter::dataClasses());
        if (!archive.loadAttributeList(kDescriptionRoot, *loaded)) return false;
    }
    packageInfo = loaded;
    name = data.getTitle();
    return true;
}

} // namespace tz
