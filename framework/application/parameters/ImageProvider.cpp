// ImageProvider: the image value and its script method.
#include "framework/application/parameters/ImageProvider.h"

#include "foundation/objects/core/String.h"
#include "framework/application/parameters/ParamValues.h"

namespace tz {

namespace {

// The signature text is what scripts and tools see; it stays exactly as published.
const MethodDefinition imageMethods[] = {
    {"setImage", "image: Object, update: bool", nullptr},
    {nullptr, nullptr, nullptr},
};

} // namespace

DEFINE_CLASS(ImageProvider, Parameter, "ImageProvider");
CLASS_INITIALIZER(ImageProvider) = ClassDescription::Initializer(ImageProvider::typeInfo)
                                       .classNamespace("Zorv")
                                       .classID(ImageProvider::kClassID)
                                       .methods(imageMethods)
                                       .registerClass();

ImageProvider::ImageProvider(const MutableCString& name) : Implements(name) {}

Object* ImageProvider::clone() const { return new ImageProvider(*this); }

Variant ImageProvider::getValue() const { return objectValue(image.get()); }

void ImageProvider::setValue(const Variant& value, bool update) {
    // Comes before the comparison in setImage, so it happens even when the same image is set
    // again.
    clearZadavuState();
    // The local holder keeps the new image alive until setImage has stored it. A value without an
    // image face gives null, which clears the stored image.
    auto newImage = objectFace<IImage>(value);
    setImage(newImage.get(), update);
}

void ImageProvider::toString(String& out, const Variant&) const { out.clear(); }

void ImageProvider::setImage(IImage* newImage, bool update) {
    // Compares the objects, not their pixels. An unchanged image returns before performUpdate too,
    // even with update set.
    if (newImage == image.get()) return;
    image.assign(newImage);
    signalChanged();
    if (update) performUpdate();
}

void ImageProvider::setPalette(IPalette* newPalette) {
    palette.assign(newPalette);
    // There is no comparison with the old palette, so setting the same one again announces again.
    if (hasFlag(kRangeSignal)) signalRangeChanged();
}

bool ImageProvider::invokeMethod(Variant& returnValue, IMessage& message) {
    if (message.getID() == "setImage") {
        auto newImage = objectFace<IImage>(message.getArg(0));
        const Variant& update = message.getArg(1);
        // An update argument that is not a number counts as false; any number but 0 counts as
        // true.
        setImage(newImage.get(), update.isNumeric() && update.asDouble() != 0.0);
        return true;
    }
    // Names not handled here go on to the base class, whose answer is returned.
    return Parameter::invokeMethod(returnValue, message);
}

} // namespace tz
