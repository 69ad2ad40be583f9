// Preset and PresetHandler: the base classes of every preset kind and handler with their default answers;
// the meta-information keys the preset kinds share and the functions that read and write them; the
// start-up call that lists the preset classes.
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/core/String.h"
#include "foundation/storage/files/IPreset.h"

#include <cstdint>

namespace tz {

class ClassFilter;
struct PlugInClassDescription;

/** The keys of a preset's meta information, and their readers and writers. A missing key reads empty. */
namespace MetaInfo {

inline constexpr const char* kTitle = "Document:Title";
inline constexpr const char* kMimeType = "Document:MimeType";
inline constexpr const char* kCreator = "Document:Creator";
inline constexpr const char* kGenerator = "Document:Generator";
inline constexpr const char* kClassID = "Class:ID";
inline constexpr const char* kClassName = "Class:Name";
inline constexpr const char* kClassCategory = "Class:Category";
inline constexpr const char* kClassSubCategory = "Class:SubCategory";
inline constexpr const char* kClassVendor = "Class:Vendor";
inline constexpr const char* kAltClassName = "Class:AltClassName";
inline constexpr const char* kDataFile = "Preset:DataFile";
inline constexpr const char* kDataMimeType = "Preset:DataMimeType";
inline constexpr const char* kSubFolder = "Preset:SubFolder";

String getTitle(const IAttributes& metaInfo);
void setTitle(IAttributes& metaInfo, const String& title);
String getCategory(const IAttributes& metaInfo);
String getClassName(const IAttributes& metaInfo);
String getVendor(const IAttributes& metaInfo);
String getDataFile(const IAttributes& metaInfo);

/** "Class:ID" (text form), "Class:Name", "Class:Category", "Class:SubCategory" from a plug-in class
    description, then the vendor: the description's own "Class:Vendor", else its module's. */
void copyClassInfo(IAttributes& metaInfo, const PlugInClassDescription& description);
/** "Class:Vendor" from the vendor of the class's module. */
void setVendorFromModule(IAttributes& metaInfo, const PlugInClassDescription& description);

} // namespace MetaInfo

/** The base of the preset kinds: flags fixed at construction (bit 0 read-only), a name and an
    attachment. It answers the defaults: no meta information, no location, nothing stored or restored.
    The script property "presetName" reads the name. */
class Preset : public Implements<Object, IPreset> {
    DECLARE_CLASS(Preset, Object)
public:
    enum PresetFlags : std::uint32_t { kReadOnly = 1, kFlag1 = 2 };

    /** Flags within kFlagBits. */
    explicit Preset(std::uint32_t flags = 0, const String& name = String());
    /** The same flags and name; the copy holds its own reference to the attachment. */
    Preset(const Preset& other);
    Preset& operator=(const Preset&) = delete;
    ~Preset() override;

    Object* clone() const override;

    bool isReadOnly() override { return (getPresetFlags() & kReadOnly) != 0; }
    bool isFlag1Set() const override { return (getPresetFlags() & kFlag1) != 0; }
    const String& getPresetName() const override { return name; }
    IAttributes* getMetaInfo() override { return nullptr; }
    bool getUrl(Url&) const override { return false; }
    IUnknown* getAttachment() const override;
    [[nodiscard]] bool store(IUnknown*) override { return false; }
    [[nodiscard]] bool restore(IUnknown*) override { return false; }
    [[nodiscard]] bool saveDescription(IPresetDescriptorData&) override { return false; }
    [[nodiscard]] bool loadDescription(IPresetDescriptorData&) override { return false; }
    bool setAttachment(IUnknown* newAttachment) override;

    void setPresetName(const String& newName) { name = newName; }
    std::uint32_t getPresetFlags() const {
        const std::uint32_t bits = getSubclassBits();
        return (bits & kOwnFlagBits) ? 0 : bits & kFlagBits;
    }

    /** Reconciles the name with the title of metaInfo: equal names stay; a name that is the legal
        file-name form of a non-empty title (and so holds "_") takes the title; otherwise the name is
        written as the title. */
    void syncNameWithMetaInfo(IAttributes& metaInfo);
    /** The name becomes the meta information's title, or its class name when the title is empty;
        nothing without meta information. */
    void takeNameFromMetaInfo();

    /** "presetName": the name; nothing else is answered. */
    bool getProperty(Variant& value, const char* propertyName) const override;
    /** "presetName" (read-only text), then what the class records list. */
    bool getPropertyNames(IPropertyCollector& collector) const override;

protected:
    // The flags (fixed at construction) and the mark of an attachment are subclass bits, and the rare
    // attachment is kept beside: a listing holds many thousands of presets.
    static constexpr std::uint32_t kFlagBits = 0x0FFFFFFF;
    static constexpr std::uint32_t kHasAttachment = 0x10000000;
    // A kind whose presets have no flags may keep a number of its own in the flag bits (a listed
    // preset's row); the flags then read 0.
    static constexpr std::uint32_t kOwnFlagBits = 0x20000000;
    void claimFlagBits(std::uint32_t value) {
        clearSubclassBits(kFlagBits);
        setSubclassBits(kOwnFlagBits | (value & kFlagBits));
    }
    std::uint32_t ownFlagBits() const { return getSubclassBits() & kFlagBits; }

    String name;
};

/** The base of preset handlers: every answer is the default (no flags, no locations, one type, the empty
    one; nothing opened or created). */
class PresetHandler : public Implements<Object, IPresetHandler> {
    DECLARE_CLASS(PresetHandler, Object)
public:
    PresetHandler() = default;
    PresetHandler(const PresetHandler&) = delete;
    PresetHandler& operator=(const PresetHandler&) = delete;

    std::uint32_t getFlags() override { return 0; }
    bool canHandle(IUnknown*) override { return false; }
    bool getWriteLocation(Url&, IAttributes*) override { return false; }
    bool getLocation(Url&, IAttributes*, std::int32_t) override { return false; }
    bool getSubFolder(String&, IAttributes*) override { return false; }
    /** Index 0 is getFileType; any other index the empty type, which ends an enumeration. */
    FileType getFileTypeAt(std::int32_t index) override;
    /** The empty type. */
    FileType getFileType() override;
    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url&, IPresetDescriptorData*) override { return {}; }
    [[nodiscard]] ObjectRef<IPreset> createPreset(const Url&, IAttributes*) override { return {}; }
    /** getFlags when canHandle answers true for object, else 0. */
    std::uint32_t getFlagsFor(IUnknown* object) override;
};

/** Lists "Preset", "PresetFile", "MemoryPreset" and "PresetCategory" in the class list so documents can
    make them by name; "PresetHandler" is completed but not listed. Start-up calls this once (later calls do
    nothing); nothing registers itself as the program loads. Main thread. */
void registerPresetClasses();

/** The classes a settings document of presets ("Presets") may hold: the settings' own, the plain data
    classes, the preset categories and memory presets, and locations. */
const ClassFilter& presetSettingsClasses();

} // namespace tz
