// PresetFile: the preset kept as a package file: the object's data as one item, its meta information as
// the package's "metainfo.xml".
#pragma once

#include "foundation/storage/url/Url.h"
#include "library/presets/model/Preset.h"

#include <string>

namespace tz {

class ArchiveHandler;
class PackageInfo;

/** A preset file at a location. The package is open only during one store, restore or first reading of
    the meta information.

    Packages are written as a whole: the items go into a new file that replaces the old one only when
    every item was written (IPackage::writePackage), so a store that fails in any step answers false and
    leaves an existing preset file as it was. Packages come from outside (dropped, imported, downloaded):
    item paths that would leave the package and items over the package's size limit are refused, and a
    package that does not open or read answers false or empty meta information. */
class PresetFile : public Preset {
    DECLARE_CLASS(PresetFile, Preset)
public:
    /** The package kind of preset files. */
    static constexpr UID kPackageClassID{0x706B59B6, 0x0EC0, 0x4243, 0x90, 0x7D, 0x09,
                                         0x45,       0xBC,   0x5A,   0x7B, 0x69};
    static constexpr const char* kMimeType = "application/x.zorv-preset";
    /** The item description of the data item. */
    static constexpr const char* kDataDescription = "Preset Data";
    /** The text flag of a data item whose data is text. */
    static constexpr std::int32_t kTextItem = 2;

    /** "Preset", "preset", "application/x.zorv-preset" (the description is translated in "Presets"). */
    static const FileType& getPresetFileType();
    /** Start-up gives the type its translated description before the type is registered. Main thread. */
    static void setPresetFileTypeDescription(const String& description);

    /** How an object's data goes into the package. */
    struct DataItem {
        String memberName; // "data." and the format's extension ("bin" without a format)
        std::int32_t textFlag = 0;
        String mimeType; // the format's MIME type; empty without a format
    };
    /** The data item of an object whose format is format (null: the object reports none). */
    static DataItem describeData(const FileType* format);
    /** Whether data of that MIME type and extension is text: the type begins "text/" or ends "+xml" or
        "+json" (letter case counts), or the extension is the JSON document type's, ignoring case. */
    static bool isTextMimeType(const String& mimeType, const String& extension);

    PresetFile();
    /** Retains info (may be null); the name is its title, else the location's file name without
        extension. */
    explicit PresetFile(const Url& location, PackageInfo* info = nullptr);
    /** Named by the stored description's title; the location's file name without extension when there is
        no description or it is no binary archive. The description is kept as it is and read into the
        package information on first use of the meta information (a listing of thousands of presets looks
        at the meta information of few); should it not read then, the package is read instead. */
    PresetFile(const Url& location, IPresetDescriptorData& data);
    /** The same location; shares the package information (a description not read yet is read first). */
    PresetFile(const PresetFile& other);
    PresetFile& operator=(const PresetFile&) = delete;
    ~PresetFile() override;

    Object* clone() const override;

    /** Written as "Document:MimeType". */
    virtual String getMimeType() const;
    /** The meta information, read from the package on first use (empty when there is none or it does not
        read). */
    virtual IAttributes& getPackageInfo();
    /** Queues object's data item with handler; false when the object is not storable or it is refused. */
    [[nodiscard]] virtual bool writeData(ArchiveHandler& handler, IUnknown* object);
    /** Loads object from the item named by "Preset:DataFile". */
    [[nodiscard]] virtual bool readData(ArchiveHandler& handler, IUnknown* object);

    /** True without a location, else the file system's write protection of the file or of its folder,
        where storing makes the new file. */
    bool isReadOnly() override { return isReadOnlyLocation(location); }
    /** isReadOnly of a preset file at location. */
    static bool isReadOnlyLocation(const Url& location);
    IAttributes* getMetaInfo() override { return &getPackageInfo(); }
    bool getUrl(Url& out) const override;
    [[nodiscard]] bool store(IUnknown* object) override;
    [[nodiscard]] bool restore(IUnknown* object) override;
    /** The meta information as a binary archive (root "PackageInfo") into data's stream. */
    [[nodiscard]] bool saveDescription(IPresetDescriptorData& data) override;
    /** Meta information from data's stream (read from its start) and the name from its title; a stream
        that does not read changes nothing. */
    [[nodiscard]] bool loadDescription(IPresetDescriptorData& data) override;

    /** "Preset:SubFolder" of the meta information; kept aside while the description is not read yet and
        written when it is. Nothing for an empty path. */
    void setSubFolder(const String& path);
    /** "Preset:SubFolder", answered without reading the description when it was set aside. */
    String getSubFolder();

    const Url& getLocation() const { return location; }
    /** The package information, or null while none was made or read. */
    PackageInfo* getPackageInfoObject() const { return packageInfo.get(); }

protected:
    Url location;
    ObjectRef<PackageInfo> packageInfo;

    /** "Document:MimeType", "Document:Creator" and "Document:Generator". */
    void fillDocumentInfo();

private:
    /** Reads the description set aside into the package information, then writes the sub folder set
        aside; the package information stays null when the description does not read. */
    void readDescription();

    // The package information is made on first use from these; both empty once it is.
    std::string description;   // a stored description, not read yet
    String describedSubFolder; // set while the description was not read yet
};

/** "Preset:SubFolder" of preset's meta information (empty without); a preset file answers it without
    reading a description it has not read yet. */
String getPresetSubFolder(IPreset& preset);

} // namespace tz
