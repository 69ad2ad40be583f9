// SdlBackend: the window back end on SDL2 — real windows presenting the GUI's cairo surfaces through their
// window surfaces (or a renderer's streaming texture), mouse, touch, wheel, keys, text input, clipboard text,
// cursors and desktop drops, waiting in the main thread's wait with the display connection as a wait source.
#pragma once

#include "platform/gui/views/GUIBackend.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tz {

class SdlBackend : public GUIBackend {
public:
    /** Starts SDL's video; null (why in error) when it does not start. One SDL back end at a time. A
        window shows through its window surface, where only the pixels that changed are copied and sent;
        with textures, through a renderer's texture when SDL_RENDER_DRIVER names the renderer or the window
        system scales the drawable (unless the texture cannot be made). The display's refresh period spaces
        the frames (none on the dummy driver). */
    static std::shared_ptr<SdlBackend> create(std::string& error, bool textures = true);

    /** The content scale for a window whose drawable has pixelWidth pixels across windowWidth window
        units: their ratio when it is not 1, else scaleVariable (ZADAVU_GUI_SCALE) when it reads as a
        factor, else 1; snapped (ZorvSnapContentScale). */
    static float contentScale(std::int32_t pixelWidth, std::int32_t windowWidth, const char* scaleVariable);

    /** SDL's system cursor for a theme's cursor number: SDL's of that number, except 3, the pointing hand
        (where SDL has its crosshair); the arrow for a number SDL lacks. */
    static int systemCursorOf(std::int32_t themeNumber);
};

/** The SDL back end (ZorvCreateGUIBackend's "sdl" choice), or null with the reason. Main thread. */
std::shared_ptr<GUIBackend> ZorvCreateSdlBackend(std::string& error);

} // namespace tz
