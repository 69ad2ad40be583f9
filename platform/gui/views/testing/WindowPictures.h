// Pictures of windows for demos: what the headless back end last showed of a window, written as a PNG file
// and checked not blank.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUIBackend.h"

#include <cstdint>
#include <set>
#include <string>

namespace tz::test {

/** Writes the window's last shown picture to file: "written", "not written", or "blank" when fewer than six
    colours show at every second pixel of every second row (the file is written all the same). */
inline const char* writeWindowPicture(HeadlessBackend& backend, WindowId window, const std::string& file) {
    ObjectRef<IBitmap> shown = adoptRef(backend.renderWindow(window));
    if (!shown || !ZorvWritePngFile(shown.get(), file.c_str())) return "not written";
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < shown->getPixelHeight() && colours.size() < 6; y += 2)
        for (std::int32_t x = 0; x < shown->getPixelWidth(); x += 2) {
            const Color c = shown->getPixel(x, y);
            colours.insert((std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
        }
    return colours.size() < 6 ? "blank" : "written";
}

} // namespace tz::test
