/*
 * Reads and writes a preset as a package file that holds one data item and an information list
 * about it. Storing notes the item's member name and MIME type in that list, saves the list and
 * then writes the package; restoring loads the list first, because it names the member to read. A
 * preset made from a descriptor keeps the raw description bytes and decodes them when the
 * information is first asked for, turning to the package if they do not read. A sub-folder set
 * before that waits beside the bytes and is written into the information once there is one.
 */
#include "library/presets/model/PresetFile.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/BinaryArchive.h"
#include "foundation/storage/archive/MemoryStream.h"
#include "foundation/storage/files/ArchiveHandler.h"
#include "foundation/storage/files/File.h"
#include "foundation/storage/files/PackageInfo.h"
#include "foundation/storage/files/StorableObject.h"
#include "framework/application/components/RootComponent.h"
#include "library/presets/model/ListedPreset.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/packages/Package.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <cstring>
#include <string>

namespace tz {

namespace {

// Saving and loading a description both use this name; changing it would leave descriptions
// already saved unreadable.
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
    // A location that is empty or has no file path gives null before any package is tried.
    if (location.isEmpty() || !toFilePath(location, path)) return {};
    return adoptRef(ZorvOpenPackage(path.c_str()));
}

} // namespace

DEFINE_CLASS(PresetFile, Preset, "PresetFile");

namespace {

FileType& presetFileType() {
    // One object serves both functions below, so a description set later also shows through
    // references that getPresetFileType has already given out.
    static FileType type("Preset", "preset", PresetFile::kMimeType);
    return type;
}

} // namespace

const FileType& PresetFile::getPresetFileType() { return presetFileType(); }

void PresetFile::setPresetFileTypeDescription(const String& description) {
    TZ_ASSERT_MAIN_THREAD();
    presetFileType().setDescription(description);
}

// The MIME type decides first, so "image/svg+xml" is text whatever its extension.
// "application/json" has neither the prefix nor one of the endings and counts as text only through
// the JSON extension, compared without regard to case.
bool PresetFile::isTextMimeType(const String& mimeType, const String& extension) {
    if (mimeType.startsWith(String("text/")) || mimeType.endsWith(String("+xml")) ||
        mimeType.endsWith(String("+json")))
        return true;
    const FileType json = FileType::predefined(IFileTypeRegistry::kJsonStoredObject);
    return !extension.isEmpty() && extension.compare(json.getExtension(), IString::kIgnoreCase) == 0;
}

// A format with extension "xml" and type "text/xml" gives the member "data.xml" marked as text; no
// format at all gives "data.bin" without a MIME type.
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

// With information given, its title is the name even when empty; the location's file name, without
// extension, serves only when there is none.
PresetFile::PresetFile(const Url& location, PackageInfo* info) : location(location), packageInfo(info) {
    if (info)
        name = MetaInfo::getTitle(*info);
    else
        location.getName(name, false);
}

PresetFile::PresetFile(const Url& location, IPresetDescriptorData& data) : location(location) {
    // The name comes from the description: the location's is made only when it is none.
    IStream* stream = data.getDataStream();
    // A stream that already has its bytes in memory is copied in one go; any other is rewound if
    // it can be and read in blocks of up to 4096 bytes until a read gives 0 or less.
    auto memory = adoptRef(tz::queryInterface<IMemoryStream>(stream));
    if (memory && memory->getBuffer() && memory->getSize() > 0) {
        description.assign(static_cast<const char*>(memory->getBuffer()),
                           static_cast<std::size_t>(memory->getSize()));
    } else if (stream) {
        if (stream->isSeekable()) stream->seek(0, 0);
        char bytes[4096];
        for (std::int32_t count = 0; (count = stream->read(bytes, sizeof bytes)) > 0;)
            description.append(bytes, static_cast<std::size_t>(count));
    }
    // Only the leading mark is checked here and nothing is decoded, which keeps making many
    // presets cheap. Bytes no longer than the mark itself do not count as a description.
    const bool archive =
        description.size() > sizeof BinaryArchive::kMagic &&
        std::memcmp(description.data(), BinaryArchive::kMagic, sizeof BinaryArchive::kMagic) == 0;
    if (archive) {
        name = data.getTitle();
    } else {
        // Swapping with a fresh string also gives the memory back, and an empty description is
        // what tells the other methods that nothing waits to be decoded.
        std::string().swap(description);
        location.getName(name, false);
    }
}

// Both presets end up with the same information object, not two copies, so a change made through
// one shows in the other. Copying may therefore decode the source's bytes, although the source is
// passed as const.
PresetFile::PresetFile(const PresetFile& other) : Preset(other), location(other.location) {
    // Read first, so that both share what is read.
    if (!other.description.empty()) (void)const_cast<PresetFile&>(other).getPackageInfo();
    packageInfo = other.packageInfo;
    describedSubFolder = other.describedSubFolder;
}

PresetFile::~PresetFile() = default;

Object* PresetFile::clone() const { return new PresetFile(*this); }

String PresetFile::getMimeType() const { return String(kMimeType); }

// The bytes are taken out before decoding, so a description that does not read is not tried again.
// packageInfo is then left as it was, and getPackageInfo goes on to the package.
void PresetFile::readDescription() {
    std::string bytes;
    bytes.swap(description);
    // The local string is declared before the stream and so outlives it, as the stream is made
    // over the string's bytes.
    auto stream = makeRef<MemoryStream>(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    auto loaded = makeRef<PackageInfo>();
    BinaryArchive archive(*stream);
    // Set before loading, so that the bytes can bring in objects of the plain data classes only.
    archive.setClassFilter(&ClassFilter::dataClasses());
    if (!archive.loadAttributeList(kDescriptionRoot, *loaded)) return;
    packageInfo = loaded;
    // A sub-folder set while the bytes were waiting is newer than the one they hold, so it
    // replaces that.
    if (!describedSubFolder.isEmpty()) {
        Attributes::setString(*packageInfo, MetaInfo::kSubFolder, describedSubFolder);
        describedSubFolder = String();
    }
}

// An empty path changes nothing, so it cannot clear a sub-folder. While a description waits, the
// path is put aside rather than forcing the decoding; otherwise it goes straight into the
// information, which may open the package.
void PresetFile::setSubFolder(const String& path) {
    if (path.isEmpty()) return;
    if (description.empty())
        Attributes::setString(getPackageInfo(), MetaInfo::kSubFolder, path);
    else
        describedSubFolder = path;
}

String PresetFile::getSubFolder() {
    // Answers without decoding when the path was put aside by setSubFolder.
    if (!description.empty() && !describedSubFolder.isEmpty()) return describedSubFolder;
    String path;
    if (IAttributes* info = getMetaInfo()) Attributes::readString(*info, path, MetaInfo::kSubFolder);
    return path;
}

// Tries the information at hand, then the waiting description, then the package, and at last makes
// an empty list. Whatever comes out is kept, so a missing file is looked for once and not at each
// call.
IAttributes& PresetFile::getPackageInfo() {
    if (!packageInfo && !description.empty()) readDescription();
    if (!packageInfo) {
        if (ObjectRef<IPackage> package = openForReading(location)) {
            packageInfo = makeRef<PackageInfo>();
            {
                auto handler = makeRef<ArchiveHandler>(package.get());
                // A package that does not read leaves the information empty.
                (void)packageInfo->load(*handler);
            }
            // Done only for information read from the package, whose title may differ from a file
            // renamed since; a preset with a description already took its name from the
            // descriptor.
            syncNameWithMetaInfo(*packageInfo);
        }
        if (!packageInfo) packageInfo = makeRef<PackageInfo>();
        // Reached with a path still waiting when the description did not read: readDescription
        // returns before applying it.
        if (!describedSubFolder.isEmpty()) {
            Attributes::setString(*packageInfo, MetaInfo::kSubFolder, describedSubFolder);
            describedSubFolder = String();
        }
    }
    return *packageInfo;
}

void PresetFile::fillDocumentInfo() {
    // Keys other than the three set below stay as they are in information that already exists.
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
    // The member name and type are noted here for readData to find later, so store must call this
    // before it saves the information.
    if (!packageInfo) packageInfo = makeRef<PackageInfo>();
    Attributes::setString(*packageInfo, MetaInfo::kDataFile, item.memberName);
    Attributes::setString(*packageInfo, MetaInfo::kDataMimeType, item.mimeType);
    ObjectRef<Attributes> options = makeItemOptions(item.textFlag);
    return handler.addStorableTask(item.memberName, *storable, options->asUnknown());
}

bool PresetFile::readData(ArchiveHandler& handler, IUnknown* object) {
    ObjectRef<IStorable> storable = adoptRef(tz::queryInterface<IStorable>(object));
    if (!storable || !packageInfo) return false;
    // The recorded name is used instead of one worked out from the object's format, so a file
    // still reads if that format's extension has changed since it was written.
    const String member = MetaInfo::getDataFile(*packageInfo);
    // An empty, absolute or climbing item path is refused by the package.
    if (member.isEmpty()) return false;
    return handler.loadObject(member, *storable);
}

bool PresetFile::isReadOnlyLocation(const Url& location) {
    // Without a location there is nothing to write to, so that counts as read-only too.
    return location.isEmpty() || isReplaceProtected(location);
}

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
    // The order matters: the document keys and the data item's name must be in the information
    // before it is saved, and both parts must be in the package before writePackage. A failure at
    // an earlier step returns with the existing file untouched.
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
    // Loaded from the file even if information is already held, since readData needs the member
    // name this very package was written with.
    if (!packageInfo->load(*handler)) return false;
    // A title changed here changes only in memory; the file keeps its own until the next store.
    syncNameWithMetaInfo(*packageInfo);
    return readData(*handler, object);
}

bool PresetFile::saveDescription(IPresetDescriptorData& data) {
    // Called for its effect: it makes sure packageInfo is set before it is dereferenced below.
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
    // Loading into a fresh list means that a failure leaves the preset's information, waiting
    // bytes and name as they were.
    auto loaded = makeRef<PackageInfo>();
    {
        BinaryArchive archive(*stream);
        archive.setClassFilter(&ClassFilter::dataClasses());
        if (!archive.loadAttributeList(kDescriptionRoot, *loaded)) return false;
    }
    packageInfo = loaded;
    // The new information replaces any waiting bytes and sub-folder; left in place, they would
    // make setSubFolder and getSubFolder take the description for undecoded.
    std::string().swap(description);
    describedSubFolder = String();
    name = data.getTitle();
    return true;
}

// Listed presets and preset files are asked directly, since a preset file can answer from a path
// put aside without decoding its information; any other kind is read through the meta information,
// and gives an empty text if it has none.
String getPresetSubFolder(IPreset& preset) {
    if (auto* listed = unknown_cast<ListedPreset>(&preset)) return listed->getSubFolder();
    if (auto* file = unknown_cast<PresetFile>(&preset)) return file->getSubFolder();
    String path;
    if (IAttributes* info = preset.getMetaInfo()) Attributes::readString(*info, path, MetaInfo::kSubFolder);
    return path;
}

} // namespace tz
