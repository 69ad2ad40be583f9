// ImageProvider: a parameter whose value is an image object (icons shown by controls); it keeps a palette
// for its views as well.
#pragma once

#include "framework/application/parameters/IParamFaces.h"
#include "framework/application/parameters/Parameter.h"
#include "platform/base/ObjectRef.h"
#include "platform/uibase/Image.h"

namespace tz {

class ImageProvider : public Implements<Parameter, IImageProvider, IPaletteHolder> {
    DECLARE_CLASS(ImageProvider, Parameter)
public:
    static constexpr UID kClassID{0xA0B92148, 0xA412, 0x4449, 0x9C, 0x80, 0x3E, 0x6E, 0x63, 0xA3, 0x46, 0x94};

    explicit ImageProvider(const MutableCString& name = MutableCString());
    /** Shares the same image and palette. */
    ImageProvider(const ImageProvider& other) = default;
    ImageProvider& operator=(const ImageProvider&) = delete;

    Object* clone() const override;
    /** "setImage" (image, update); then the parameter's. */
    bool invokeMethod(Variant& returnValue, IMessage& message) override;
    using Object::toString;

    // IParameter
    std::int32_t getType() const override { return kImageType; }
    /** The image as an object value; empty without one. */
    Variant getValue() const override;
    /** An object value's image face, anything else null, goes to setImage. */
    void setValue(const Variant& value, bool update) override;
    /** An empty text. */
    void toString(String& out, const Variant& value) const override;

    // IImageProvider
    IImage* getImage() const override { return image.get(); }
    /** Nothing when it is the stored image; else keeps it, announces and, with update, performUpdate. */
    void setImage(IImage* image, bool update) override;

    // IPaletteHolder
    IPalette* getPalette() const override { return palette.get(); }
    /** Kept for the views; "rangeChanged" with kRangeSignal. */
    void setPalette(IPalette* palette) override;

private:
    ObjectRef<IImage> image;
    ObjectRef<IPalette> palette;
};

} // namespace tz
