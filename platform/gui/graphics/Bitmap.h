// Bitmaps in memory: creation, a port on them, PNG reading and writing.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/base/Stream.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include <cstdint>

namespace tz {

/** Limits of every bitmap, made or read: a side at most kMaxBitmapSide pixels and at most kMaxBitmapBytes
    of pixels (4 bytes each). */
inline constexpr std::int32_t kMaxBitmapSide = 16384;
inline constexpr std::int64_t kMaxBitmapBytes = 256ll * 1024 * 1024;

/** A new bitmap of width x height points at scale pixels per point (pixel sizes rounded up), format
    kBitmapRGB24 (opaque black) or kBitmapARGB32 (transparent); null for a size of 0 or less, a size
    beyond the limits, a scale not in 0.25 .. 16, another format or a failing allocation. */
IBitmap* ZorvCreateBitmap(std::int32_t width, std::int32_t height, std::int32_t format, float scale);

/** The pixels of a bitmap in memory, for copying them in bulk (a window back end's upload): rows of
    32-bit native-order words, premultiplied ARGB (RGB24: the top byte unused), stride bytes apart. */
struct BitmapPixels {
    unsigned char* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    bool alpha = false;
};
/** The pixels of a bitmap this library made, with drawing so far finished; false for another image.
    Valid while the bitmap lives and is not drawn into; after writing them, call
    ZorvBitmapPixelsChanged before drawing or reading the bitmap again. */
bool ZorvGetBitmapPixels(IBitmap* bitmap, BitmapPixels& out);
void ZorvBitmapPixelsChanged(IBitmap* bitmap);

/** Reads a PNG image from the stream as a bitmap of scale 1: RGB24 when the PNG has no alpha, ARGB32
    otherwise. The header is read and checked
    first; a stream that is not a PNG, a truncated or corrupt one, a size of 0 or beyond the limits gives
    null and a warning. */
IBitmap* ZorvDecodePng(IStream* stream);
/** Writes the image's first frame as PNG at its pixel size; false on a write or encoder failure. */
bool ZorvEncodePng(IImage* image, IStream* stream);
/** Writes the image as a PNG file (for looking at test and debug output); false on failure. */
bool ZorvWritePngFile(IImage* image, const char* path);

/** A new image of frames cut from strip: count frames of equal size stacked from the top (vertical) or
    laid from the left, named by names (which may be null: unnamed frames). Null when the strip does not
    divide into count frames or count is not in 1 .. 1024. */
IImage* ZorvCreateFramedImage(IImage* strip, std::int32_t count, const char* const* names, bool vertical);

} // namespace tz
