// PresetPackageHandler: the process-wide handler of preset files and the folder rules every preset handler
// shares: the root folder of user presets, the installed preset folders, the class folder below them and
// how a sub folder text is told apart from the class folder.
#pragma once

#include "foundation/objects/collections/ObjectArray.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "library/presets/model/Preset.h"
#include "platform/base/ObjectRef.h"
#include "platform/base/ThreadAnnotations.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>

namespace tz {

class PackageInfo;

/** Preset files live in <root>/<class folder>, where the root is the user's content folder plus "Presets"
    and the class folder is the category's mapped folder or the vendor, then the class name. The installed
    folder ('Depl' plus "Presets") is searched too. The root and the extra locations are guarded by a lock of
    their own, so any thread may ask for folders; the rest is main-thread work. */
class PresetPackageHandler : public PresetHandler {
public:
    /** The folder below the content folder that holds the user's presets. */
    static constexpr const char* kPresetsFolder = "Presets";
    /** The protocol of locations inside packages, whose file information may refuse presets. */
    static constexpr const char* kPackageProtocol = "package";
    /** The folder name used when a preset names no vendor. */
    static constexpr const char* kUnknownVendor = "(Unknown Vendor)";
    /** The class of the object (published in the object table) whose attributes map categories to folder
        names. Nothing of this program publishes one. */
    static constexpr UID kCategoryFolderMapClass{0x5C75B5D8, 0xD2CD, 0x4F40, 0xB1, 0x3D, 0x38,
                                                 0x9E,       0x7B,   0x10,   0xCF, 0xB4};

    /** The channel that tells of a moved content folder, and its message (argument 0: the new folder). */
    static constexpr const char* kSystemInformationChannel = "Zorv.SystemInformation";
    static constexpr const char* kContentLocationChanged = "ContentLocationChanged";

    /** The extra location is the deployment folder plus "Presets" (none when there is no such folder).
        Follows the content folder on the system information channel. */
    PresetPackageHandler();
    ~PresetPackageHandler() override;

    /** A copy of the root of user presets, made on first use from the content folder ('Cont') plus
        "Presets"; empty when the system has no content folder. */
    Url getPresetRootFolder();
    void setPresetRootFolder(const Url& root);
    /** "ContentLocationChanged": the root becomes the new content folder plus "Presets", made when missing.
     */
    void notify(ISubject* subject, IMessage& message) override;

    std::uint32_t getFlags() override { return IPresetHandler::kCanLoad | IPresetHandler::kCanSave; }
    /** Any object that offers IStorable. */
    bool canHandle(IUnknown* object) override;
    /** The root plus the class folder of metaInfo; without metaInfo the root, which holds every kind. */
    bool getWriteLocation(Url& out, IAttributes* metaInfo) override;
    /** Index 0 the write location; index 1.. the extra locations plus the class folder (none without
        metaInfo). */
    bool getLocation(Url& out, IAttributes* metaInfo, std::int32_t index) override;
    /** The class folder as text, after the class information of a known plug-in class was copied into
        metaInfo. */
    bool getSubFolder(String& out, IAttributes* metaInfo) override;
    FileType getFileType() override;
    /** A preset file at location without package information (read on first use); with data, its
        description is loaded from it. Null for a refused location (isRefusedLocation). */
    [[nodiscard]] ObjectRef<IPreset> openPreset(const Url& location, IPresetDescriptorData* data) override;
    /** A preset file at location: a PackageInfo source is shared, other sources' attributes copied. */
    [[nodiscard]] ObjectRef<IPreset> createPreset(const Url& location, IAttributes* metaSource) override;

    /** Appends the class folder of metaInfo (null: the unknown vendor only) to folder. */
    static void appendPresetClassFolder(Url& folder, IAttributes* metaInfo);
    /** The class folder as text with "/" between its parts; a non-null override replaces the vendor or
        the class name. */
    static String buildPresetClassFolder(IAttributes* metaInfo, const String* vendor = nullptr,
                                         const String* className = nullptr);
    /** The folder the published category map gives category; false without a map, an empty category or
        an entry. */
    static bool mapCategoryToFolder(const String& category, String& out);
    /** When "Class:ID" names a class the plug-in manager knows, its class information is copied into
        metaInfo and, when asked, its "Class:AltClassName" written to altClassName. False otherwise. */
    static bool fillClassInfoFromPlugIn(IAttributes& metaInfo, String* altClassName = nullptr);
    /** Whether presets at location must not be opened: a "package" location whose file information has
        FileInfo::kFlagProtected. Every handler of preset packages applies the rule. */
    static bool isRefusedLocation(const Url& location);
    /** The package information a created preset gets: a PackageInfo source itself, a copy of any other
        source's attributes, or an empty one. */
    static ObjectRef<PackageInfo> packageInfoFrom(IAttributes* metaSource);

private:
    Mutex lock;
    ObjectRef<Url> rootFolder TZ_GUARDED_BY(lock);
    ObjectArray extraLocations TZ_GUARDED_BY(lock);
    NamedSubscription systemInformation TZ_GUARDED_BY(theMainThread){kSystemInformationChannel, this};
};

/** The process-wide package handler (no new reference), made on first use on the main thread (start-up
    registers it); once made, any thread may ask for it and its folders. The kernel's clean-up list
    releases it at shut-down and the next call makes a new one. */
PresetPackageHandler& sharedPresetHandler();

/** folder without the handler's class folder (the package handler's when the handler has none, then its
    alternative class folder) or without "User Presets/". A class folder is stripped only at a folder
    boundary: the text equals it or continues with "/". */
String stripClassFolder(IPresetHandler& handler, IAttributes& metaInfo, const String& folder);

/** For a path that begins with prefix: the empty text when both are equal, else what follows the first
    "/" after the prefix (empty without one), so a prefix ending inside a folder name drops that name. */
String stripPathPrefix(const String& path, const String& prefix);

} // namespace tz
