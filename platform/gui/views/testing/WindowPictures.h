// Pictures of windows for demos: what the headless back end last showed of a window, written as a PNG file
// and checked not blank.
#pragma once

#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/views/GUIBackend.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace tz::test {

/** Writes the window's last shown picture to file and answers how many colours show at every second pixel of
    every second row; 0 when nothing was written. */
inline std::size_t writeWindowPictureColours(HeadlessBackend& backend, WindowId window,
                                             const std::string& file) {
    ObjectRef<IBitmap> shown = adoptRef(backend.renderWindow(window));
    if (!shown || !ZorvWritePngFile(shown.get(), file.c_str())) return 0;
    std::set<std::uint32_t> colours;
    for (std::int32_t y = 0; y < shown->getPixelHeight(); y += 2)
        for (std::int32_t x = 0; x < shown->getPixelWidth(); x += 2) {
            const Color c = shown->getPixel(x, y);
            colours.insert((std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue);
        }
    return colours.size();
}

/** Writes the window's last shown picture to file: "written", "not written", or "blank" when fewer than six
    colours show (the file is written all the same). */
inline const char* writeWindowPicture(HeadlessBackend& backend, WindowId window, const std::string& file) {
    const std::size_t colours = writeWindowPictureColours(backend, window, file);
    return colours == 0 ? "not written" : colours < 6 ? "blank" : "written";
}

} // namespace tz::test
