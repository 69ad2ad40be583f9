/*
 * Picks icons for files, folders, special places and volumes, and composes folder icons with small
 * pictures on them. FileIcons is a thin front over one shared FileIconsPrivate, which builds names
 * such as "FileIcon:" plus an extension and asks the theme for them. A URL is sorted by volume
 * kind first, then compared with icons set for single locations and with the special folders, and
 * ends at the plain folder image. The iconFor methods and composeFolderIcon return a reference the
 * caller must release, while getFolderIcon only lends its pointer. Both shared objects are made on
 * first use, on the main thread.
 */
#include "library/browser/files/FileIcons.h"

#include "foundation/objects/core/MutableCString.h"
#include "foundation/objects/kernel/Kernel.h"
#include "foundation/objects/messages/Message.h"
#include "framework/application/components/RootComponent.h"
#include "library/browser/files/VolumeInfo.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/GUIBackend.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/packages/SystemFolders.h"
#include "platform/system/threads/MainThread.h"

#include <algorithm>

namespace tz {
namespace {

// Index i here, in kSpecialKinds and in the special array means the same place. The content folder
// must stay at index 3, because readSpecialLocations(true) starts there.
constexpr const char* kSpecialImages[4] = {"FolderIcon:Desktop", "FolderIcon:UserDocuments",
                                           "FolderIcon:UserMusic", "FolderIcon:UserContent"};
constexpr std::uint32_t kSpecialKinds[4] = {kSystemFolderDesktop, kSystemFolderDocuments, kSystemFolderMusic,
                                            kSystemFolderContent};

// Plain pointers without a reference: the cleanup list holds the objects, and their destructors
// set these back to null.
FileIconsPrivate* sharedProvider TZ_GUARDED_BY(theMainThread) = nullptr;
FileIcons* sharedFront TZ_GUARDED_BY(theMainThread) = nullptr;

Object* newSharedProvider() {
    FileIconsPrivate& provider = FileIconsPrivate::instance();
    provider.retain(); // the caller's reference: making the class by name yields the one provider
    return &provider;
}

// Adds the caller's reference and lets null through, so that a lookup which found nothing can be
// returned directly.
IImage* retained(IImage* image) {
    if (image) image->retain();
    return image;
}

// Stays empty when the system names no such folder; iconForUrl passes over places with an empty
// location.
Url systemLocation(std::uint32_t kind) {
    std::string path;
    Url location;
    if (ZorvGetSystemFolder(kind, path)) location.fromPosixPath(path.c_str(), IUrl::kFolder);
    return location;
}

// One screen with a scale above 1 is enough. Screens that give no information are skipped.
bool anyScreenScaledUp() {
    GUIBackend& backend = ZorvGetGUI().getBackend();
    for (std::int32_t i = 0; i < backend.countScreens(); ++i) {
        ScreenInfo screen;
        if (backend.getScreen(i, screen) && screen.scale > 1) return true;
    }
    return false;
}

/** Draws image fitted into the rectangle (x, y, w, h), keeping its proportions and centred. */
void drawFitted(IGraphicsPort& port, IImage* image, std::int32_t x, std::int32_t y, std::int32_t w,
                std::int32_t h) {
    const std::int32_t iw = image->getWidth();
    const std::int32_t ih = image->getHeight();
    if (iw <= 0 || ih <= 0 || w <= 0 || h <= 0) return;
    std::int32_t fittedWidth = w;
    // Tries the full width first and, if that is too high, the full height. A 32 x 32 image in a
    // 16 x 12 cell would become 16 high, so it is drawn 12 x 12 and starts 2 pixels in from the
    // left.
    std::int32_t fittedHeight = w * ih / iw;
    if (fittedHeight > h) {
        fittedHeight = h;
        fittedWidth = h * iw / ih;
    }
    const std::int32_t left = x + w / 2 - fittedWidth / 2;
    const std::int32_t top = y + h / 2 - fittedHeight / 2;
    port.drawImage(image, RectF(0, 0, static_cast<float>(iw), static_cast<float>(ih)),
                   RectF(static_cast<float>(left), static_cast<float>(top),
                         static_cast<float>(left + fittedWidth), static_cast<float>(top + fittedHeight)),
                   0);
}

} // namespace

// The record's factory hands out the shared provider, so the class made by name is the one provider.
constinit ClassDescription FileIconsPrivate::typeInfo(&Object::typeInfo, &newSharedProvider,
                                                      "FileIconsPrivate");
CLASS_INITIALIZER(FileIconsPrivate) = ClassDescription::Initializer(FileIconsPrivate::typeInfo)
                                          .classNamespace("Host")
                                          .classID(FileIconsPrivate::kClassID)
                                          .flags(4)
                                          .registerClass();

// The provider lives until the cleanup list releases it. Its destructor clears sharedProvider, so
// a later call would make a new one instead of returning a dead object.
FileIconsPrivate& FileIconsPrivate::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!sharedProvider) {
        sharedProvider = new FileIconsPrivate;
        Kernel::instance().addToCleanupList(sharedProvider); // takes our reference
    }
    return *sharedProvider;
}

FileIconsPrivate::FileIconsPrivate(ITheme* givenTheme) : theme(givenTheme) {
    // A theme passed in takes precedence; otherwise the application's theme is used.
    if (!theme) {
        const auto application = adoptRef(tz::queryInterface<ITheme>(RootComponent::instance().getTheme()));
        theme = application.get(); // the root component keeps it
    }
    readSpecialLocations(false);
    subscription.subscribe();
    // These images and the special ones are looked up once and then held, whereas iconForFileType
    // searches again on each call. A name not found leaves its image null.
    closedFolder.assign(findImage("FolderIcon:normal"));
    openFolder.assign(findImage("FolderIcon:open"));
    defaultFile.assign(findImage("FileIcon:unknown"));
    for (std::int32_t i = 0; i < 4; ++i)
        special[i].image.assign(findImage(kSpecialImages[i]));
}

// Copies share the images by reference but are neither on the cleanup list nor known as the shared
// provider.
FileIconsPrivate::FileIconsPrivate(const FileIconsPrivate& other)
    : Implements(other), theme(other.theme), namedImages(other.namedImages),
      locationIcons(other.locationIcons), closedFolder(other.closedFolder), openFolder(other.openFolder),
      defaultFile(other.defaultFile) {
    for (std::int32_t i = 0; i < 4; ++i)
        special[i] = other.special[i];
    subscription.subscribe(); // a subscription of its own
}

FileIconsPrivate::~FileIconsPrivate() {
    subscription.unsubscribe();
    // A clone, or a provider made with its own theme, must not clear the pointer to the shared
    // one.
    if (sharedProvider == this) sharedProvider = nullptr;
}

Object* FileIconsPrivate::clone() const { return new FileIconsPrivate(*this); }

void FileIconsPrivate::notify(ISubject* subject, IMessage& message) {
    TZ_ASSERT_MAIN_THREAD();
    // Only the content folder can have moved, so only its location is read again. The message ends
    // here; others go on to Object.
    if (message.getID() == MutableCString(kContentLocationChanged)) {
        readSpecialLocations(true);
        return;
    }
    Object::notify(subject, message);
}

void FileIconsPrivate::readSpecialLocations(bool contentOnly) {
    // With contentOnly the loop runs once, for index 3. Just the locations change; the images stay
    // as they are.
    for (std::int32_t i = contentOnly ? 3 : 0; i < 4; ++i)
        special[i].location = systemLocation(kSpecialKinds[i]);
}

// The theme wins over namedImages, and among equal names there the first entry counts. The pointer
// is borrowed, so callers that hand it out wrap it in retained.
IImage* FileIconsPrivate::findImage(const std::string& name) const {
    if (theme)
        if (IImage* image = theme->getImage(name.c_str())) return image;
    for (const auto& [entryName, image] : namedImages)
        if (entryName == name) return image.get();
    return nullptr;
}

IImage* FileIconsPrivate::folderImage(std::int32_t option) const {
    return (option & kOpen) ? openFolder.get() : closedFolder.get();
}

IImage* FileIconsPrivate::iconForFileName(const String& name, std::int32_t option) {
    String extension;
    const std::int32_t dot = name.find(String("."), true, true);
    // Skips the dot itself: "Kick.WAV" gives "WAV". A name without a dot keeps an empty extension
    // and is looked up like that.
    if (dot >= 0) extension = name.subString(dot + 1);
    FileType type;
    type.setExtension(extension);
    return iconForFileType(type, option);
}

// Goes from the exact to the general: extension "WAV" asks for "FileIcon:wav", then MIME type
// "audio/x-wav" asks for "FileIcon:audio", and last comes the unknown-file image. The option has
// no influence here.
IImage* FileIconsPrivate::iconForFileType(const FileType& fileType, std::int32_t) {
    TZ_ASSERT_MAIN_THREAD();
    String extension = fileType.getExtension();
    extension.toLowercase();
    // Asked for every entry a folder lists: the names are made as plain UTF-8 strings.
    if (IImage* image = findImage("FileIcon:" + extension.toUTF8())) return retained(image);
    if (!fileType.getMimeType().isEmpty()) {
        std::string name = "FileIcon:" + fileType.getMimeType().toUTF8();
        if (const std::size_t slash = name.find('/'); slash != std::string::npos) name.resize(slash);
        if (IImage* image = findImage(name)) return retained(image);
    }
    return retained(defaultFile.get());
}

// Kinds 0 to 4 are answered by the switch and return at once; any other kind goes on to the
// comparison of locations below.
IImage* FileIconsPrivate::iconForUrl(const IUrl& url, std::int32_t option) {
    TZ_ASSERT_MAIN_THREAD();
    switch (volumeKind(url)) {
    case 0:
        return iconForVolumeKind(-1, option);
    case 1:
        return iconForVolumeKind(-2, option);
    case 2: {
        VolumeInfo info;
        info.kind = VolumeInfo::kRequestKindOnly;
        getVolumeInfo(url, info); // whatever it answers, the kind held decides
        return iconForVolumeKind(info.kind, option);
    }
    case 3:
        return iconForVolumeKind(5, option);
    case 4:
        return iconForFileType(url.getFileType(), option);
    default:
        break;
    }
    if (url.isNativePath()) {
        // Icons set with setIconForUrl are compared first, so they also override the image of a
        // special folder.
        for (const LocationIcon& entry : locationIcons)
            if (entry.location.isEqual(url, true)) return retained(entry.image.get());
        for (const Special& place : special)
            if (place.image && !place.location.isEmpty() && place.location.isEqual(url, false))
                return retained(place.image.get());
    }
    // For callers that want only a special icon, null says there is none. The kinds handled by the
    // switch have returned before this and do not look at the flag.
    if (option & kSpecialOnly) return nullptr;
    return retained(folderImage(option));
}

// Builds the theme name from the kind: 4 asks for "VolumeIcon:Removable", and 0 and 1 share one
// image. An unknown kind asks with an empty suffix.
IImage* FileIconsPrivate::iconForVolumeKind(std::int32_t kind, std::int32_t option) {
    TZ_ASSERT_MAIN_THREAD();
    const char* suffix = "";
    switch (kind) {
    case -2:
        suffix = "PackageList";
        break;
    case -1:
        suffix = "List";
        break;
    case 0:
    case 1:
        suffix = "Local";
        break;
    case 2:
        suffix = "Zadavu";
        break;
    case 3:
        suffix = "Optical";
        break;
    case 4:
        suffix = "Removable";
        break;
    case 5:
        suffix = "Package";
        break;
    default:
        break;
    }
    // Only the theme is asked here, not namedImages; without a hit the open or closed folder image
    // stands in.
    if (theme)
        if (IImage* image = theme->getImage((std::string("VolumeIcon:") + suffix).c_str()))
            return retained(image);
    return retained(folderImage(option));
}

// Keeps at most one entry for a location: an image replaces the one already set, and null removes
// the entry or does nothing if there is none.
void FileIconsPrivate::setIconForUrl(const IUrl& url, IImage* image) {
    TZ_ASSERT_MAIN_THREAD();
    const auto found =
        std::find_if(locationIcons.begin(), locationIcons.end(),
                     [&](const LocationIcon& entry) { return entry.location.isEqual(url, true); });
    if (!image) {
        if (found != locationIcons.end()) locationIcons.erase(found);
        return;
    }
    if (found != locationIcons.end()) {
        found->image.assign(image);
        return;
    }
    // Holds its own copy of the location and a reference to the image, so the caller may let go of
    // both.
    LocationIcon entry{Url(url), ObjectRef<IImage>(image)};
    locationIcons.push_back(std::move(entry));
}

IImage* FileIconsPrivate::getFolderIcon(bool open) {
    TZ_ASSERT_MAIN_THREAD();
    return open ? openFolder.get() : closedFolder.get();
}

// Places a row of overlapping cells, each half the canvas wide and high. For 48 x 48 and 5
// pictures the step is 8 and the cell 24, room is (48 - 24 - 4) / 8 + 1 = 3, so 3 are shown. They
// start at x = 4, 12 and 20, and the last ends at 44, leaving 4 pixels on either side.
FolderIconLayout FolderIconLayout::of(std::int32_t w, std::int32_t h, std::int32_t count) {
    FolderIconLayout layout;
    layout.step = w / 6;
    layout.cellWidth = w / 2;
    layout.cellHeight = h / 2;
    if (layout.step <= 0 || count <= 0) return layout; // a canvas narrower than 6 pixels takes none
    const std::int32_t room = (w - layout.cellWidth - 4) / layout.step + 1;
    layout.shown = std::max(0, std::min(count, room));
    // A third of the cell width equals the step, apart from rounding, so this subtracts the whole
    // row from the canvas width and halves the rest.
    layout.firstX = (w - layout.cellWidth * (layout.shown - 1) / 3 - layout.cellWidth) / 2;
    return layout;
}

// Draws the base first and the pictures over its lower half. A positive size gives a square canvas
// with the base fitted in; otherwise the canvas takes the size of the base. Null comes back
// without a base, a canvas or a port.
IImage* FileIconsPrivate::composeFolderIcon(IImage* baseImage, const std::vector<IUnknown*>& images,
                                            std::int32_t size) {
    if (!baseImage) return nullptr;
    ObjectRef<IBitmap> canvas;
    ObjectRef<IGraphicsPort> port;
    if (size > 0) {
        canvas = adoptRef(ZorvCreateBitmap(size, size, kBitmapARGB32, anyScreenScaledUp() ? 2.0f : 1.0f));
        if (!canvas) return nullptr;
        port = adoptRef(canvas->createPort());
        if (!port) return nullptr;
        // A side of 0 counts as the canvas's own.
        const std::int32_t iw = baseImage->getWidth() > 0 ? baseImage->getWidth() : size;
        const std::int32_t ih = baseImage->getHeight() > 0 ? baseImage->getHeight() : size;
        std::int32_t fittedWidth = size;
        // A 32 x 16 base on a canvas of 24 becomes 24 x 12 and is drawn from y = 6, centred.
        std::int32_t fittedHeight = size * ih / iw;
        if (fittedHeight > size) {
            fittedHeight = size;
            fittedWidth = size * iw / ih;
        }
        const std::int32_t x = size / 2 - fittedWidth / 2;
        const std::int32_t y = size / 2 - fittedHeight / 2;
        port->drawImage(baseImage, RectF(0, 0, static_cast<float>(iw), static_cast<float>(ih)),
                        RectF(static_cast<float>(x), static_cast<float>(y),
                              static_cast<float>(x + fittedWidth), static_cast<float>(y + fittedHeight)),
                        0);
    } else {
        // The query only finds out whether the base is a bitmap: then its scale carries over to
        // the canvas, otherwise the scale is 1.
        const auto bitmap = adoptRef(tz::queryInterface<IBitmap>(baseImage));
        canvas = adoptRef(ZorvCreateBitmap(baseImage->getWidth(), baseImage->getHeight(), kBitmapARGB32,
                                           bitmap ? baseImage->getScale() : 1.0f));
        if (!canvas) return nullptr; // an image of no size
        port = adoptRef(canvas->createPort());
        if (!port) return nullptr;
        port->drawImage(baseImage, PointF{0, 0});
    }

    std::vector<ObjectRef<IImage>> pictures;
    // Entries that are no images are dropped before the count goes into the layout, so they leave
    // no gap in the row.
    for (IUnknown* entry : images)
        if (auto image = adoptRef(tz::queryInterface<IImage>(entry))) pictures.push_back(image);
    // Read from the canvas, because size may be 0 or less here.
    const std::int32_t w = canvas->getWidth();
    const std::int32_t h = canvas->getHeight();
    const FolderIconLayout layout = FolderIconLayout::of(w, h, static_cast<std::int32_t>(pictures.size()));
    // Drawn from left to right, so each picture partly covers the one before it; pictures beyond
    // layout.shown are left out.
    for (std::int32_t i = 0; i < layout.shown; ++i)
        drawFitted(*port, pictures[static_cast<std::size_t>(i)].get(), layout.firstX + i * layout.step,
                   h - layout.cellHeight, layout.cellWidth, layout.cellHeight);
    port.reset(); // drawing finished before anyone reads the pixels
    // Gives the canvas's reference to the caller instead of releasing it here.
    return canvas.detach();
}

// ---- the front object ------------------------------------------------------------------------------------

FileIcons& FileIcons::instance() {
    TZ_ASSERT_MAIN_THREAD();
    if (!sharedFront) {
        sharedFront = new FileIcons;
        Kernel::instance().addToCleanupList(sharedFront);
    }
    return *sharedFront;
}

// Fetching the provider here puts it on the cleanup list before the front itself is added.
FileIcons::FileIcons() : provider(&FileIconsPrivate::instance()) {}

FileIcons::~FileIcons() {
    if (sharedFront == this) sharedFront = nullptr;
}

IImage* FileIcons::iconForFileName(const String& name, std::int32_t option) {
    return provider->iconForFileName(name, option);
}
IImage* FileIcons::iconForFileType(const FileType& fileType, std::int32_t option) {
    return provider->iconForFileType(fileType, option);
}
IImage* FileIcons::iconForUrl(const IUrl& url, std::int32_t option) {
    return provider->iconForUrl(url, option);
}
IImage* FileIcons::iconForVolumeKind(std::int32_t kind, std::int32_t option) {
    return provider->iconForVolumeKind(kind, option);
}
void FileIcons::setIconForUrl(const IUrl& url, IImage* image) { provider->setIconForUrl(url, image); }
IImage* FileIcons::getFolderIcon(bool open) { return provider->getFolderIcon(open); }
IImage* FileIcons::composeFolderIcon(IImage* baseImage, const std::vector<IUnknown*>& images,
                                     std::int32_t size) {
    return baseImage ? provider->composeFolderIcon(baseImage, images, size) : nullptr;
}

} // namespace tz
