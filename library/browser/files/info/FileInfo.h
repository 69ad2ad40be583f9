// File-information components: one location (a file, a folder, a drive, a mounted package, a preset) shown
// as parameters that a skin form binds to by name, and the registry that picks the component that fits a
// location: the factories other units register first, then the built-in volume, package and standard ones.
#pragma once

#include "foundation/objects/collections/ObjectList.h"
#include "foundation/objects/core/MutableCString.h"
#include "foundation/storage/url/Url.h"
#include "framework/application/components/Component.h"
#include "library/browser/files/VolumeInfo.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <functional>

namespace tz {

class IImage;
class IImageProvider;
class IPresetManager;

/** What the preview asks of a file-information component. */
class IFileInfoComponent : public IUnknown {
public:
    static constexpr UID iid{0xB9D20C13, 0x6EDC, 0x4E10, 0x96, 0x98, 0xDE, 0x74, 0x70, 0xE3, 0x0C, 0xB2};

    /** Shows location; false when the component does not handle it. */
    virtual bool setFile(const Url& location) = 0;
    /** True for the registry's fallback, which is never reused for another location. */
    virtual bool isGeneric() = 0;
    /** Shows the caller's icon and title instead of the component's own. */
    virtual bool setIconAndTitle(IImage* icon, const String& title) = 0;
    /** One of the short lines of the preview's text mode ("fileInfo1", "fileInfo2"). */
    virtual bool getInfoText(String& out, const char* name) = 0;

protected:
    ~IFileInfoComponent() = default;
};

/** Makes the component for a location, or null when it has none for it. */
class IFileInfoFactory : public IUnknown {
public:
    static constexpr UID iid{0x6FFFACA7, 0x36FE, 0x41E2, 0xBA, 0x74, 0xED, 0x38, 0xD7, 0xCC, 0x5F, 0xDA};

    /** A new reference, or null. */
    virtual IFileInfoComponent* createInfo(const Url& location) = 0;

protected:
    ~IFileInfoFactory() = default;
};

/** The base: the "fileIcon" parameter and the view "FileInfo" from the form <scope>/<form name>. */
class FileInfoComponent : public Implements<Component, IFileInfoComponent> {
    DECLARE_CLASS(FileInfoComponent, Component)
public:
    enum Tags : std::int32_t { kFileIcon = 1 };

    explicit FileInfoComponent(const String& name = String(), const char* formName = "");
    /** Shares the parameters (Component's copy); the form fields are copied. */
    FileInfoComponent(const FileInfoComponent& other);

    Object* clone() const override { return new FileInfoComponent(*this); }

    // IFileInfoComponent: handles nothing.
    bool setFile(const Url&) override { return false; }
    bool isGeneric() override { return false; }
    bool setIconAndTitle(IImage*, const String&) override { return false; }
    bool getInfoText(String&, const char*) override { return false; }

    /** "FileInfo" only: the form <formScope>/<formName> (just formName without a scope) made by the
        component tree's theme, the component its controller. */
    IView* makeView(const char* name, const Variant& data, const Rect& bounds) override;

    /** Takes a non-empty scope over unless the scope is locked or empty already. */
    virtual void setFormScope(const MutableCString& scope);

    const MutableCString& getFormName() const { return formName; }
    const MutableCString& getFormScope() const { return formScope; }
    void setFormScopeLocked(bool state) { formScopeLocked = state; }
    /** The text of a string parameter (empty when there is none). */
    String getText(const char* name) const;

protected:
    void setText(std::int32_t tag, const String& text);
    void setFlag(std::int32_t tag, bool state);
    void setIcon(IImage* image);

    MutableCString formName;
    MutableCString formScope;
    bool formScopeLocked = false;
    IImageProvider* fileIcon = nullptr; // the own "fileIcon" parameter
};

/** Name, path, type, size and date of a location. */
class StandardFileInfo : public FileInfoComponent {
    DECLARE_CLASS(StandardFileInfo, FileInfoComponent)
public:
    enum Tags : std::int32_t { kFileName = 10, kFullPath, kFileType, kFileSize, kDateModified };

    explicit StandardFileInfo(const String& name = String("StandardFileInfo"),
                              const char* formName = "StandardFileInfo", bool generic = false);
    /** A clone is never generic. */
    StandardFileInfo(const StandardFileInfo& other);

    Object* clone() const override { return new StandardFileInfo(*this); }

    /** Fills the five texts and the icon; true. */
    bool setFile(const Url& location) override;
    bool isGeneric() override { return generic; }
    /** A non-null icon and a non-empty title replace "fileIcon" and "fileName"; true. */
    bool setIconAndTitle(IImage* icon, const String& title) override;
    /** "fileInfo1": the file type, empty for a folder. */
    bool getInfoText(String& out, const char* name) override;

    /** The localized word for a folder (table "FileInfo"). */
    static String folderText();

protected:
    /** The standard parameters of location. */
    void fillStandard(const Url& location);

private:
    bool generic = false;
};

/** The "PresetFileInfo" component: the standard texts of a preset file and its meta information, through
    the preset manager the caller names. */
class PresetFileInfo : public StandardFileInfo {
public:
    enum Tags : std::int32_t {
        kPresetName = 100,
        kDescription,
        kHasDescription,
        kTypeDescription,
        kHasTypeDescription,
        kClassName,
        kHasClassName,
        kCategory,
        kCreator,
        kHasCreator
    };

    /** manager is not retained: the factory that makes the component holds it. */
    explicit PresetFileInfo(IPresetManager* manager);

    /** A plain StandardFileInfo with the parameters shared. */
    Object* clone() const override { return new StandardFileInfo(*this); }

    /** False unless the location test passes and the manager opens a preset there. */
    bool setFile(const Url& location) override;

private:
    IPresetManager* manager;
};

/** A drive: its label and fill level besides the standard texts of its root. */
class VolumeInfoComponent : public StandardFileInfo {
    DECLARE_CLASS(VolumeInfoComponent, StandardFileInfo)
public:
    enum Tags : std::int32_t {
        kVolumeLabel = 100,
        kSpaceUsed,
        kSpaceNotUsed,
        kSpaceFree,
        kTotalSize,
        kTimeFree
    };

    explicit VolumeInfoComponent(const String& name = String("VolumeFileInfo"),
                                 const char* formName = "VolumeFileInfo");
    /** Shares the location object. */
    VolumeInfoComponent(const VolumeInfoComponent& other);

    Object* clone() const override { return new VolumeInfoComponent(*this); }

    /** "isLocal": 1 for a local drive. */
    bool getProperty(Variant& value, const char* name) const override;

    /** False for a location accepts refuses; otherwise described at its nearest existing folder, then
        "propertyChanged" to the views; true. */
    bool setFile(const Url& location) override;

    /** Reads the volume again; a volume the file system cannot describe keeps the values shown. */
    virtual void updateVolumeInfo();
    /** A drive root (volume kind 2). */
    virtual bool accepts(const Url& location);

    const VolumeInfo& getVolumeInfo() const { return volumeInfo; }
    bool isVolumeInfoValid() const { return volumeInfoValid; }
    Url* getVolumeLocation() const { return volumeLocation.get(); }

protected:
    /** What the file system says of the volume of location. */
    virtual bool readVolumeInfo(const Url& location, VolumeInfo& info) {
        return tz::getVolumeInfo(location, info);
    }

    ObjectRef<Url> volumeLocation;
    std::int32_t volumeInfoKind = 0;
    VolumeInfo volumeInfo;
    bool volumeInfoValid = false;
};

/** A mounted package: the volume values and the package's vendor, description, copyright and website from
    its "metainfo.xml", its icon from "package.iconset" or "packageicon.png". */
class PackageVolumeInfo : public VolumeInfoComponent {
    DECLARE_CLASS(PackageVolumeInfo, VolumeInfoComponent)
public:
    enum Tags : std::int32_t { kVendor = 200, kDescription, kCopyright, kWebsite };

    PackageVolumeInfo();
    PackageVolumeInfo(const PackageVolumeInfo& other) = default;

    Object* clone() const override { return new PackageVolumeInfo(*this); }

    bool setIconAndTitle(IImage*, const String&) override { return false; }

    void updateVolumeInfo() override;
    /** A mounted package (volume kind 3) whose volume name is volumeFilter, when that is set. */
    bool accepts(const Url& location) override;

    String volumeFilter;
};

/** A factory entry of the registry. */
class FileInfoFactory : public Implements<Object, IFileInfoFactory> {
public:
    using Maker = std::function<IFileInfoComponent*(const Url& location)>;

    /** maker answers a new reference or null. */
    explicit FileInfoFactory(Maker maker, bool needsLocationTest = true)
        : maker(std::move(maker)), needsLocationTest(needsLocationTest) {}

    IFileInfoComponent* createInfo(const Url& location) override { return maker ? maker(location) : nullptr; }

    bool needsTest() const { return needsLocationTest; }

private:
    Maker maker;
    bool needsLocationTest;
};

/** One per process, made on first use and released with the kernel's clean-up list. Main thread. */
class FileInfoRegistry : public Implements<Object, IFileInfoFactory> {
public:
    /** The registry (no new reference). */
    static FileInfoRegistry& instance();

    FileInfoRegistry();
    ~FileInfoRegistry() override;

    /** Appends factory (taking over the caller's reference). */
    void registerFactory(FileInfoFactory* factory);
    /** Takes factory out (released); false when it is not registered. */
    bool unregisterFactory(FileInfoFactory* factory);

    /** The factories in order (skipping those that need the location test when it fails; the test is
        asked once), then a VolumeInfoComponent for a drive, a PackageVolumeInfo for a mounted package, a
        generic StandardFileInfo for anything else. Never null; a new reference. */
    IFileInfoComponent* createInfo(const Url& location) override;

private:
    ObjectList factories TZ_GUARDED_BY(theMainThread); // FileInfoFactory entries, owned
};

/** Whether the program may change the location and announces it itself (a file on a local volume). */
bool passesLocationTest(const Url& location);

/** The "PresetFileInfo" factory: folders and file types the manager does not handle give null, as does a
    location that opens as no preset. manager (not retained) is asked each time; null: the published
    preset manager, when there is one. */
FileInfoFactory* makePresetFileInfoFactory(std::function<IPresetManager*()> manager = {});

} // namespace tz
