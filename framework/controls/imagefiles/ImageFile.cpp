/*
 * Couples one image with a file type and moves it to and from streams through the graphics helper.
 * The constructor looks the type up by MIME type, so registerImageFileTypes has to run before
 * objects of these types are made. The stored type then decides what saving and loading accept,
 * and the held image decides whether the object answers as an image.
 */
#include "framework/controls/imagefiles/ImageFile.h"

#include "platform/base/Stream.h"
#include "platform/gui/graphics/GraphicsHelper.h"
#include "platform/system/files/FileTypes.h"

#include <mutex>

namespace tz {

// Not listed in the class list: image files are made where they are used.
DEFINE_CLASS(ImageFile, StorableObject, "ImageFile");

void registerImageFileTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        const FileTypeRecord types[] = {
            {"PNG Image", "png", ImageFile::kPng},        {"JPEG Image", "jpg", ImageFile::kJpeg},
            {"WebP Image", "webp", ImageFile::kWebP},     {"SVG Image", "svg", ImageFile::kSvg},
            {"Icon Set", "iconset", ImageFile::kIconSet},
        };
        IFileTypeRegistry& registry = ZorvGetFileTypeRegistry();
        // A type the registry already knows is left as it is, so an earlier registration wins over
        // this table.
        for (const FileTypeRecord& type : types) {
            FileTypeRecord known{};
            if (!registry.getFileTypeByMimeType(type.mimeType, known)) registry.registerFileType(type);
        }
    });
}

ImageFile::ImageFile(const char* mimeType, IImage* held) : image(held) {
    // A failed lookup leaves an empty type, which matches none of the MIME types tested below, so
    // such a file neither saves nor loads.
    if (!FileType::fromMimeType(String(mimeType), fileType)) fileType.clear();
}

ImageFile::ImageFile(const ImageFile& other)
    : StorableObject(other), encodeOptions(other.encodeOptions), image(other.image),
      fileType(other.fileType) {}

tresult ImageFile::queryInterface(const UID& iid, void** out) {
    if (iid == IImage::iid) {
        if (out) *out = nullptr;
        if (!image) return kNoInterface;
        return image->queryInterface(iid, out);
    }
    return StorableObject::queryInterface(iid, out);
}

bool ImageFile::getFormat(FileType& format) const {
    format = fileType;
    return image;
}

bool ImageFile::saveToStream(IStream& stream) const {
    if (!image) return false;
    // The graphics helper writes PNG only; another type would be a PNG under a wrong name.
    if (!fileType.getMimeType().equals(String(kPng))) return false;
    return ZorvGetGraphicsHelper().saveImage(image.get(), &stream);
}

bool ImageFile::loadFromStream(IStream& stream) {
    const String& mime = fileType.getMimeType();
    // Stays null for the types not read here; the stream is then untouched, and the assignment
    // below still drops the image held before.
    IBitmap* read = nullptr;
    if (mime.equals(String(kPng)) || mime.equals(String(kSvg)))
        read = ZorvGetGraphicsHelper().loadImage(&stream);
    image = adoptRef<IImage>(read);
    return image;
}

} // namespace tz
