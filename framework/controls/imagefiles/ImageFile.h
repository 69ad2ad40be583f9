// ImageFile: one image with the file type it is stored in, so that an image is written to and read from
// streams, files and package members by the storable-object machinery; it also stands wherever an image is
// expected while it holds one.
#pragma once

#include "foundation/storage/files/StorableObject.h"
#include "foundation/storage/url/FileType.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/GraphicsObjects.h"

namespace tz {

class ImageFile : public StorableObject {
    DECLARE_CLASS(ImageFile, StorableObject)
public:
    static constexpr const char* kPng = "image/png";
    static constexpr const char* kJpeg = "image/jpeg";
    static constexpr const char* kWebP = "image/webp";
    static constexpr const char* kIconSet = "application/x.zorv-iconset";
    static constexpr const char* kSvg = "image/svg+xml";

    /** The type the file-type registry knows for the MIME type (empty when none); image retained. */
    explicit ImageFile(const char* mimeType = kPng, IImage* image = nullptr);
    /** Shares the image and the encode options. */
    ImageFile(const ImageFile& other);
    Object* clone() const override { return new ImageFile(*this); }

    /** The image face is the held image's own (none without an image); then the storable face. */
    tresult queryInterface(const UID& iid, void** out) override;

    /** The file type; true while an image is held. */
    bool getFormat(FileType& format) const override;
    /** The image in the file type (PNG only); false, nothing written, without an image or in another
        type. */
    [[nodiscard]] bool saveToStream(IStream& stream) const override;
    /** Reads an image of the file type (PNG, or SVG); the result replaces the held image, also when
        nothing was read. JPEG, WebP and icon sets are not read here: false. */
    [[nodiscard]] bool loadFromStream(IStream& stream) override;

    IImage* getImage() const { return image.get(); }
    void setImage(IImage* newImage) { image.assign(newImage); }
    const FileType& getFileType() const { return fileType; }
    void setEncodeOptions(IUnknown* options) { encodeOptions.assign(options); }

private:
    ObjectRef<IUnknown> encodeOptions;
    ObjectRef<IImage> image;
    FileType fileType;
};

/** Registers the image file types (PNG, JPEG, WebP, SVG, icon sets) the registry does not know yet. */
void registerImageFileTypes();

} // namespace tz
