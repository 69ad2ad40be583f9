// Fuzz target: PNG images. The input is the file; an image that decodes is encoded again and must decode
// to the same size.
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    const ObjectRef<IBitmap> bitmap = adoptRef(ZorvDecodePng(input));
    if (!bitmap) return 0;
    (void)bitmap->getPixel(bitmap->getPixelWidth() - 1, bitmap->getPixelHeight() - 1);
    const ObjectRef<fuzz::BytesStream> output = makeRef<fuzz::BytesStream>();
    if (!ZorvEncodePng(bitmap, output)) std::abort();
    output->seek(0, IStream::kSeekSet);
    const ObjectRef<IBitmap> again = adoptRef(ZorvDecodePng(output));
    if (!again || again->getPixelWidth() != bitmap->getPixelWidth() ||
        again->getPixelHeight() != bitmap->getPixelHeight())
        std::abort();
    return 0;
}
