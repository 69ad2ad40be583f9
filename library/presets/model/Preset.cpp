/*
 * Gives presets and their handlers shared default behaviour, and reads and writes the text keys of
 * a preset's meta information. A preset itself holds a name and packed subclass bits; a rare
 * attachment sits in one process-wide table keyed by the preset's address and guarded by a lock,
 * with a bit on the preset telling whether to look there. Name and title are reconciled by methods
 * that a preset kind calls once it has its meta information, as PresetFile does after loading a
 * package. Class registration runs on the main thread and takes effect once, while the settings
 * class filter is built on first use.
 */
#include "library/presets/model/Preset.h"

#include "foundation/objects/attributes/Attributes.h"
#include "foundation/objects/core/ClassDescription.h"
#include "foundation/objects/core/Variant.h"
#include "foundation/storage/archive/Archive.h"
#include "foundation/storage/settings/Settings.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/MemoryPreset.h"
#include "library/presets/model/PresetCategory.h"
#include "library/presets/model/PresetFile.h"
#include "library/presets/model/SimplePreset.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/files/FileTypes.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/plugins/PlugInManager.h"
#include "platform/system/threads/MainThread.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace tz {

// ---- meta information ----------------------------------------------------------------------------------

namespace MetaInfo {

namespace {
// The result of readString is not looked at, so an absent key and a key holding an empty text look
// alike to callers; takeNameFromMetaInfo relies on that for its fallback.
String read(const IAttributes& metaInfo, const char* key) {
    String text;
    Attributes::readString(metaInfo, text, key);
    return text;
}
} // namespace

String getTitle(const IAttributes& metaInfo) { return read(metaInfo, kTitle); }
void setTitle(IAttributes& metaInfo, const String& title) { Attributes::setString(metaInfo, kTitle, title); }
String getCategory(const IAttributes& metaInfo) { return read(metaInfo, kClassCategory); }
String getClassName(const IAttributes& metaInfo) { return read(metaInfo, kClassName); }
String getVendor(const IAttributes& metaInfo) { return read(metaInfo, kClassVendor); }
String getDataFile(const IAttributes& metaInfo) { return read(metaInfo, kDataFile); }

void copyClassInfo(IAttributes& metaInfo, const PlugInClassDescription& description) {
    String classID;
    description.classID.toString(classID);
    Attributes::setString(metaInfo, kClassID, classID);
    Attributes::setString(metaInfo, kClassName, String::fromUTF8(description.name));
    Attributes::setString(metaInfo, kClassCategory, String::fromUTF8(description.category));
    Attributes::setString(metaInfo, kClassSubCategory, String::fromUTF8(description.subCategory));
    // Only the pointer is tested: an attribute that exists but is empty still counts as the
    // description's own vendor, and the module's is not used.
    if (const std::string* vendor = description.findAttribute(kClassVendor))
        Attributes::setString(metaInfo, kClassVendor, String::fromUTF8(*vendor));
    else
        setVendorFromModule(metaInfo, description);
}

void setVendorFromModule(IAttributes& metaInfo, const PlugInClassDescription& description) {
    Attributes::setString(metaInfo, kClassVendor, String::fromUTF8(description.moduleVendor));
}

} // namespace MetaInfo

// ---- Preset ----------------------------------------------------------------------------------------------

DEFINE_CLASS(Preset, Object, "Preset");

namespace {

/** The attachments of the presets that have one (any thread). */
struct Attachments {
    Mutex lock;
    // The key is a bare address and keeps no preset alive, while the value is a counted reference
    // that keeps the attachment alive.
    std::unordered_map<const Preset*, ObjectRef<IUnknown>> held TZ_GUARDED_BY(lock);
};

Attachments& attachments() {
    // Never destroyed: a preset may go after the statics at exit.
    static auto* kept = new Attachments;
    return *kept;
}

} // namespace

// The mask stops a caller's flags from reaching the two marks above them: 0x10000001 leaves just
// 1, read-only, and does not claim an attachment.
Preset::Preset(std::uint32_t flags, const String& name) : name(name) { setSubclassBits(flags & kFlagBits); }

Preset::Preset(const Preset& other) : Implements(other), name(other.name) {
    // getPresetFlags leaves out the attachment mark, which may be set only together with a table
    // entry for the new address; the setAttachment call below does both. For a kind that keeps its
    // own number in the flag bits it gives 0, so that number is not handed on here.
    setSubclassBits(other.getPresetFlags());
    (void)setAttachment(other.getAttachment());
}

Preset::~Preset() {
    // The table entry has to go with the preset, since nothing else would remove it and the
    // attachment would stay referenced for good.
    if (getSubclassBits() & kHasAttachment) (void)setAttachment(nullptr);
}

IUnknown* Preset::getAttachment() const {
    // Tested before the lock is taken, so the usual preset without an attachment costs neither
    // locking nor a lookup.
    if (!(getSubclassBits() & kHasAttachment)) return nullptr;
    Attachments& kept = attachments();
    MutexLock guard(kept.lock);
    const auto found = kept.held.find(this);
    // The pointer carries no new reference: a caller that keeps it beyond the next setAttachment,
    // or beyond the preset, must retain it.
    return found != kept.held.end() ? found->second.get() : nullptr;
}

Object* Preset::clone() const { return new Preset(*this); }

bool Preset::setAttachment(IUnknown* newAttachment) {
    // Removing an attachment that was not there counts as success and leaves the table alone.
    if (!newAttachment && !(getSubclassBits() & kHasAttachment)) return true;
    // Must stay declared before the guard, because locals are destroyed in reverse order: the lock
    // opens first, then the old reference goes. If that is the last one, the attachment's
    // destructor may itself destroy presets and come back to this lock.
    ObjectRef<IUnknown> old; // released outside the lock
    Attachments& kept = attachments();
    MutexLock guard(kept.lock);
    if (newAttachment) {
        // The subscript makes an empty slot for a first attachment, so adding and replacing take
        // the same path; old is then simply null.
        ObjectRef<IUnknown>& slot = kept.held[this];
        old = std::move(slot);
        slot = retainRef(newAttachment);
        setSubclassBits(kHasAttachment);
    } else if (const auto found = kept.held.find(this); found != kept.held.end()) {
        // Moved out before the erase, which would otherwise release the reference while the lock
        // is held.
        old = std::move(found->second);
        kept.held.erase(found);
        clearSubclassBits(kHasAttachment);
    }
    return true;
}

void Preset::syncNameWithMetaInfo(IAttributes& metaInfo) {
    const String title = MetaInfo::getTitle(metaInfo);
    if (name == title) return;
    // The test for "_" spares most names the conversion below. If the legal form of the title
    // "Bass/Lead" is "Bass_Lead", a file of that name gets its title back; once renamed to
    // "Bass_2" it no longer matches, and "Bass_2" becomes the title.
    if (!title.isEmpty() && name.contains(String("_"))) {
        // A title with characters a file name cannot hold was saved under its legal form: the title wins.
        const String legal = String::fromUTF8(ZorvMakeLegalFileName(title.toUTF8().c_str()));
        if (name == legal) {
            name = title;
            return;
        }
    }
    // The name, usually the file's, wins: the file may have been renamed since.
    MetaInfo::setTitle(metaInfo, name);
}

void Preset::takeNameFromMetaInfo() {
    IAttributes* metaInfo = getMetaInfo();
    if (!metaInfo) return;
    name = MetaInfo::getTitle(*metaInfo);
    // The earlier name is already overwritten here, so with neither title nor class name the
    // preset ends up with an empty name.
    if (name.isEmpty()) name = MetaInfo::getClassName(*metaInfo);
}

bool Preset::getProperty(Variant& value, const char* propertyName) const {
    // The null test comes first because a String is built from the name right after it.
    if (!propertyName || String(propertyName) != String("presetName")) return false;
    value.setStringShared(name);
    return true;
}

bool Preset::getPropertyNames(IPropertyCollector& collector) const {
    static constexpr PropertyDefinition kPresetName{"presetName", kTypeString | kTypeReadOnly, nullptr,
                                                    nullptr};
    collector.addProperty(kPresetName);
    (void)Object::getPropertyNames(collector);
    return true;
}

// ---- PresetHandler ---------------------------------------------------------------------------------------

DEFINE_CLASS(PresetHandler, Object, "PresetHandler");

FileType PresetHandler::getFileTypeAt(std::int32_t index) {
    return index == 0 ? getFileType() : FileType::predefined(IFileTypeRegistry::kEmptyType);
}

FileType PresetHandler::getFileType() { return FileType::predefined(IFileTypeRegistry::kEmptyType); }

std::uint32_t PresetHandler::getFlagsFor(IUnknown* object) { return canHandle(object) ? getFlags() : 0; }

// ---- start-up --------------------------------------------------------------------------------------------

namespace {
// These go through registerClass below. A further class that documents make by name belongs in
// this list; one known only by its record gets a done() line in the function instead.
ClassDescription* const kRegistered[] = {&Preset::typeInfo, &PresetFile::typeInfo, &MemoryPreset::typeInfo,
                                         &PresetCategory::typeInfo};
}

void registerPresetClasses() {
    TZ_ASSERT_MAIN_THREAD();
    static std::once_flag once;
    std::call_once(once, [] {
        for (ClassDescription* record : kRegistered)
            ClassDescription::Initializer(*record).classNamespace("Zorv").registerClass();
        // Known by its record, never made by name: a handler is always of a kind.
        ClassDescription::Initializer(PresetHandler::typeInfo).classNamespace("Zorv").done();
        // Made by its handler for one location, never by name.
        ClassDescription::Initializer(SimplePreset::typeInfo).classNamespace("Zorv").done();
        // Made by the part of the program that wants a file type served.
        ClassDescription::Initializer(SimplePresetHandler::typeInfo).classNamespace("Zorv").done();
    });
}

const ClassFilter& presetSettingsClasses() {
    // Never destroyed: the settings are still written when the kernel releases the handler at exit.
    static const ClassFilter* const filter = [] {
        // The filter starts as a copy, so the allow calls widen this one and leave the shared set
        // of data classes as it is. A further class stored in preset settings has to be allowed
        // here as well.
        auto* classes = new ClassFilter(ClassFilter::dataClasses());
        classes->allow(Settings::Section::typeInfo.getClassName());
        classes->allow(PresetCategory::typeInfo.getClassName());
        classes->allow(MemoryPreset::typeInfo.getClassName());
        classes->allow(Url::typeInfo.getClassName());
        return classes;
    }();
    return *filter;
}

} // namespace tz
