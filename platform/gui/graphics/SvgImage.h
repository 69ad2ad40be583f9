// SVG images (channel icons and skins in packages): read with librsvg into bitmaps within the bitmap
// limits, never following a reference outside the document.
#pragma once

#include "platform/gui/graphics/GraphicsObjects.h"

#include <cstdint>

namespace tz {

class IStream;

/** The largest SVG document read (bytes). */
inline constexpr std::int32_t kMaxSvgBytes = 4 * 1024 * 1024;

/** Reads an SVG document from the stream and draws it into a new ARGB32 bitmap of width x height points
    at scale (the document's own size in pixels, at scale 1, where both are 0). References to other files
    or the network are not loaded (the document draws without them); data: URLs inside it are. Null and a
    warning for a document past kMaxSvgBytes, one librsvg refuses (malformed, not SVG, past its own
    limits), one without a size of its own when none is given, or a size beyond the bitmap limits. */
IBitmap* ZorvDecodeSvg(IStream* stream, std::int32_t width, std::int32_t height, float scale);

/** Whether the bytes begin like an SVG or XML document (after white space and a byte-order mark). */
bool ZorvLooksLikeSvg(const void* bytes, std::int32_t count);

} // namespace tz
