// Fuzz target: colour palette files. The input is a palette document; one that loads is saved again and that
// document must load to the same colours.
#include "foundation/storage/archive/MemoryStream.h"
#include "framework/controls/colorpicker/ColorPaletteFile.h"
#include "framework/controls/itemviews/ColorPalette.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/ObjectRef.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Walks the palette by index through its interface, so comparing two results with != checks the
// count, the order and each 32-bit value at once.
std::vector<std::uint32_t> paletteColors(const tz::IColorPalette& palette) {
    std::vector<std::uint32_t> colors;
    for (std::int32_t i = 0; i < palette.countColors(); ++i) {
        // Set to zero for each index, so a call that wrote nothing would add 0, not the previous
        // colour.
        std::uint32_t color = 0;
        palette.getColorAt(color, i);
        colors.push_back(color);
    }
    return colors;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tz;
    fuzz::silenceDebugOutput();
    const ObjectRef<ColorPalette> palette = makeRef<ColorPalette>();
    const ObjectRef<ColorPaletteFile> file = makeRef<ColorPaletteFile>(palette.get());
    const ObjectRef<fuzz::BytesStream> input = makeRef<fuzz::BytesStream>(data, size);
    // Refused input is an ordinary outcome and ends the run; only failures after this point abort,
    // which the fuzzer records as a crash.
    if (!file->loadFromStream(*input)) return 0;
    const ObjectRef<MemoryStream> saved = makeRef<MemoryStream>();
    if (!file->saveToStream(*saved)) std::abort();
    // Saving leaves the position behind the written bytes, so the reload needs it back at the
    // start.
    saved->seek(0, IStream::kSeekSet);
    // A fresh palette, so the colours compared below cannot be left over from the first load.
    const ObjectRef<ColorPalette> again = makeRef<ColorPalette>();
    const ObjectRef<ColorPaletteFile> reread = makeRef<ColorPaletteFile>(again.get());
    if (!reread->loadFromStream(*saved) || paletteColors(*again) != paletteColors(*palette)) std::abort();
    return 0;
}
