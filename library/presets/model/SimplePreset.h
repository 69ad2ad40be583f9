// SimplePreset: a preset kept as one ordinary file in the object's own format, with no package around it
// and no stored meta information.
#pragma once

#include "foundation/storage/url/FileType.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/Preset.h"
#include "platform/base/ObjectRef.h"

namespace tz {

/** The object writes and reads the file through its storable face. The file is replaced only when the
    object's save succeeded (a failed save keeps the old file). Asked for IUrl, it answers a new Url that
    copies its location. */
class SimplePreset : public Preset {
    DECLARE_CLASS(SimplePreset, Preset)
public:
    /** An empty location and no meta information. */
    SimplePreset();
    /** Retains metaInfo (may be null); the name is its "Document:Title", else the location's file name
        without extension. */
    explicit SimplePreset(const Url& location, IAttributes* metaInfo = nullptr);
    /** The same category, class name and location; shares the meta information. */
    SimplePreset(const SimplePreset& other);
    SimplePreset& operator=(const SimplePreset&) = delete;
    ~SimplePreset() override;

    Object* clone() const override;
    tresult queryInterface(const UID& iid, void** out) override;

    void setCategory(const String& value) { category = value; }
    void setClassName(const String& value) { className = value; }
    const String& getCategory() const { return category; }
    const String& getClassName() const { return className; }
    const Url& getLocation() const { return location; }

    /** True without a location, else the file system's write protection of the file or of its folder,
        where storing makes the new file. */
    bool isReadOnly() override;
    /** Made on first use: "Class:Category", "Class:Name" and "Document:Title" (the name then); later
        calls answer the same list. */
    IAttributes* getMetaInfo() override;
    /** The location; always true. */
    bool getUrl(Url& out) const override;
    /** The object's save into the file; false without a storable face or location, or when it fails. */
    [[nodiscard]] bool store(IUnknown* object) override;
    /** The object's load from the file; false without a storable face, a file or when it fails. */
    [[nodiscard]] bool restore(IUnknown* object) override;
    /** Takes the descriptor's title as the name. */
    [[nodiscard]] bool loadDescription(IPresetDescriptorData& data) override;

private:
    String category;
    String className;
    Url location;
    ObjectRef<IAttributes> metaInfo;
};

/** Serves one file type as simple presets. The creator sets the sub folder, category and class name right
    after construction and then registers the handler. Without a sub folder the handler answers no
    locations, so its presets are reached only by explicit locations. */
class SimplePresetHandler : public PresetHandler {
    DECLARE_CLASS(SimplePresetHandler, PresetHandler)
public:
    /** The folder below the root of user presets that holds the sub folders of simple presets. */
    static constexpr const char* kUserPresetsFolder = "User Presets";

    /** The installed presets' "User Presets" folder ('Depl', "Presets", "User Presets"); false when the
        system has no deployment folder. */
    static bool getInstalledUserPresetsFolder(Url& out);

    /** Category "SimplePreset", class name "Preset", flags 0, no sub folder. */
    explicit SimplePresetHandler(const FileType& fileType = FileType());

    void setSubFolder(const String& value) { subFolder = value; }
    void setCategory(const String& value) { category = value; }
    void setClassName(const String& value) { className = value; }
    void setFlags(std::uint32_t value) { flags = value; }
    const String& getSubFolderName() const { return subFolder; }
    const String& getCategory() const { return category; }
    const String& getClassName() const { return className; }

    /** A new simple preset at location with the handler's category and class name. */
    virtual ObjectRef<SimplePreset> createSimplePreset(const Url& location, IAttributes* metaInfo);

    std::uint32_t getFlags() override { return flags; }
    /** An object whose storable format has the handler's extension, ignoring case. */
    bool canHandle(IUnknown* object) override;
    /** The root of user presets, "User Presets", then the sub folder. */
    bool getWriteLocation(Url& out, IAttributes* metaInfo) override;
    /** Index 0 the write location; index 1 the installed presets' "User Presets" and the sub folder. */
    bool getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) override;
    /** "User Presets/" and the sub folder. */
    bool getSubFolder(String& out, IAttributes* metaInfo) override;
    FileType getFileType() override { return fileType; }
    /** A simple preset at location; with data, its title becomes the name. */
    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url& location, IPresetDescriptorData* data) override;
    [[nodiscard]] ObjectRef<IPreset> createPreset(const Url& location, IAttributes* metaInfo) override;

private:
    String subFolder;
    String category;
    String className;
    std::uint32_t flags = 0;
    FileType fileType;
};

} // namespace tz
