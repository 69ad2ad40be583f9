// SdlCursors: the pointer's shape on SDL — a theme's image, else SDL's system cursor for its number.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/views/Theme.h"
#include "platform/system/threads/MainThread.h"

#include <map>

struct SDL_Cursor;

namespace tz {

class SdlCursors {
public:
    SdlCursors() = default;
    ~SdlCursors() { release(); }
    SdlCursors(const SdlCursors&) = delete;
    SdlCursors& operator=(const SdlCursors&) = delete;

    void set(const ThemeCursor& cursor) TZ_REQUIRES(theMainThread);
    /** Frees every cursor made (before SDL's video goes). */
    void release() TZ_REQUIRES(theMainThread);

private:
    std::map<int, SDL_Cursor*>
        system TZ_GUARDED_BY(theMainThread); // by SDL's system cursor number, made when first shown
    SDL_Cursor* image TZ_GUARDED_BY(theMainThread) = nullptr; // the image cursor shown
};

} // namespace tz
