// File icons: which theme image stands for a file, a folder, a special folder or a volume, from one
// provider for the process (FileIconsPrivate) reached through a front object (FileIcons).
#pragma once

#include "foundation/objects/core/Object.h"
#include "foundation/objects/messages/NamedSubject.h"
#include "foundation/storage/url/Url.h"
#include "platform/base/ObjectRef.h"
#include "platform/system/threads/MainThread.h"
#include "platform/uibase/Image.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tz {

class ITheme;

/** The file-icon face. option is a bit set: kOpen the open form of folder images, kSpecialOnly no image for
    an ordinary folder. The icon operations and composeFolderIcon answer a new reference (or null);
    getFolderIcon answers the provider's own image, not retained. */
class IFileIcons : public IUnknown {
public:
    static constexpr UID iid{0xEC0A58C0, 0x12DF, 0x433F, 0xAE, 0x26, 0x43, 0x80, 0x4C, 0x64, 0xFE, 0x33};

    enum Options : std::int32_t { kOpen = 1, kSpecialOnly = 2 };

    /** By the text after the name's last "." (no "." gives an empty extension). */
    virtual IImage* iconForFileName(const String& name, std::int32_t option) = 0;
    /** "FileIcon:" + lower-case extension, else "FileIcon:" + the MIME type's major part, else the default
        file image. */
    virtual IImage* iconForFileType(const FileType& fileType, std::int32_t option) = 0;
    /** By the location's volumeKind (see FileIconsPrivate). */
    virtual IImage* iconForUrl(const IUrl& url, std::int32_t option) = 0;
    /** "VolumeIcon:" + PackageList (-2), List (-1), Local (0, 1), Zadavu (2), Optical (3), Removable (4),
        Package (5); the bare "VolumeIcon:" for any other kind; the folder image when the theme has none. */
    virtual IImage* iconForVolumeKind(std::int32_t kind, std::int32_t option) = 0;
    /** Gives a location an image of its own; null removes it. */
    virtual void setIconForUrl(const IUrl& url, IImage* image) = 0;
    virtual IImage* getFolderIcon(bool open) = 0;
    /** A folder image with small pictures of its contents (the entries of images that are images) in a
        row across its lower half; a size above 0 makes a square canvas of that size. Null without a base
        image. */
    virtual IImage* composeFolderIcon(IImage* baseImage, const std::vector<IUnknown*>& images,
                                      std::int32_t size) = 0;

protected:
    ~IFileIcons() = default;
};

/** The provider: the application theme's images by name, with the seven it uses most looked up once, the
    user's special folders and images given to locations. Made once ("FileIconsPrivate" by class name
    yields it), released through the kernel's clean-up list. Main thread only. */
class FileIconsPrivate : public Implements<Object, IFileIcons> {
    DECLARE_CLASS(FileIconsPrivate, Object)
public:
    /** The class identifier plug-in modules ask for the provider with. */
    static constexpr UID kClassID{0x23D1A134, 0xC4BF, 0x472B, 0xB4, 0xE8, 0x0A, 0xEC, 0x16, 0x73, 0x25, 0x69};
    static constexpr const char* kSystemInformationChannel = "Zorv.SystemInformation";
    static constexpr const char* kContentLocationChanged = "ContentLocationChanged";

    /** The provider, made and filled on first use (not retained for the caller). */
    static FileIconsPrivate& instance();

    /** Takes the theme (not owned; null: the root component's), the special locations and the seven images.
     */
    explicit FileIconsPrivate(ITheme* theme = nullptr);
    FileIconsPrivate(const FileIconsPrivate& other);
    ~FileIconsPrivate() override;
    FileIconsPrivate& operator=(const FileIconsPrivate&) = delete;

    Object* clone() const override;
    /** "ContentLocationChanged" asks for 'Cont' again. */
    void notify(ISubject* subject, IMessage& message) override;

    IImage* iconForFileName(const String& name, std::int32_t option) override;
    IImage* iconForFileType(const FileType& fileType, std::int32_t option) override;
    IImage* iconForUrl(const IUrl& url, std::int32_t option) override;
    IImage* iconForVolumeKind(std::int32_t kind, std::int32_t option) override;
    void setIconForUrl(const IUrl& url, IImage* image) override;
    IImage* getFolderIcon(bool open) override;
    IImage* composeFolderIcon(IImage* baseImage, const std::vector<IUnknown*>& images,
                              std::int32_t size) override;

    /** The special locations, in the order desktop, documents, music, content. */
    const Url& getSpecialLocation(std::int32_t index) const { return special[index].location; }

private:
    struct Special {
        Url location;
        ObjectRef<IImage> image;
    };
    struct LocationIcon {
        Url location;
        ObjectRef<IImage> image;
    };

    /** The theme's image of that name, else the first named image of that name (not retained). */
    IImage* findImage(const std::string& name) const TZ_REQUIRES(theMainThread);
    IImage* folderImage(std::int32_t option) const TZ_REQUIRES(theMainThread);
    void readSpecialLocations(bool contentOnly) TZ_REQUIRES(theMainThread);

    ITheme* theme TZ_GUARDED_BY(theMainThread) = nullptr;
    std::vector<std::pair<std::string, ObjectRef<IImage>>> namedImages TZ_GUARDED_BY(theMainThread);
    std::vector<LocationIcon> locationIcons TZ_GUARDED_BY(theMainThread);
    Special special[4] TZ_GUARDED_BY(theMainThread); // desktop, documents, music, content
    NamedSubscription subscription{kSystemInformationChannel, this};
    ObjectRef<IImage> closedFolder TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> openFolder TZ_GUARDED_BY(theMainThread);
    ObjectRef<IImage> defaultFile TZ_GUARDED_BY(theMainThread);
};

/** The front object callers use: forwards to the provider (a program of one module has no second source).
    Made on first use, released through the kernel's clean-up list. */
class FileIcons : public Implements<Object, IFileIcons> {
public:
    /** The front object (not retained for the caller). */
    static FileIcons& instance();

    FileIcons();
    ~FileIcons() override;

    IImage* iconForFileName(const String& name, std::int32_t option) override;
    IImage* iconForFileType(const FileType& fileType, std::int32_t option) override;
    IImage* iconForUrl(const IUrl& url, std::int32_t option) override;
    IImage* iconForVolumeKind(std::int32_t kind, std::int32_t option) override;
    void setIconForUrl(const IUrl& url, IImage* image) override;
    IImage* getFolderIcon(bool open) override;
    IImage* composeFolderIcon(IImage* baseImage, const std::vector<IUnknown*>& images,
                              std::int32_t size) override;

private:
    FileIconsPrivate* provider; // lives until shutdown: not owned
};

/** The canvas arithmetic of composeFolderIcon, for a canvas of width w and height h and count pictures:
    how many are drawn, the step between cells and the cell size. No pictures below 6 pixels. */
struct FolderIconLayout {
    std::int32_t shown = 0;
    std::int32_t step = 0;
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    std::int32_t firstX = 0;

    static FolderIconLayout of(std::int32_t w, std::int32_t h, std::int32_t count);
};

} // namespace tz
