// SdlCursors: the pointer's shape on SDL — a theme's image, else SDL's system cursor for its number.
#pragma once

#include "platform/gui/views/Theme.h"

#include <map>

struct SDL_Cursor;

namespace tz {

class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors() { release(); }
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    void set(const ThemeCursor& cursor);
    /** Frees every cursor made (before SDL's video goes). */
    void release();

private:
    std::map<int, SDL_Cursor*> system; // by SDL's system cursor number, made when first shown
    SDL_Cursor* image = nullptr;       // the image cursor shown
};

} // namespace tz
