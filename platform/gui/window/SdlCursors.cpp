// Cursors: theme images made into SDL colour cursors, SDL's system cursors made once each.
#include "platform/gui/window/SdlCursors.h"

#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/window/SdlBackend.h"

#include <SDL.h>

#include <algorithm>
#include <utility>

namespace tz {
namespace {

// Turns a theme's cursor into what SDL shows. An image is drawn into a bitmap and made into a
// colour cursor; with no image, or when a step here gives null, set() falls back to a system
// cursor kept by its number. At most one image cursor is owned at a time, and it is freed only
// after SDL has its replacement.
SDL_Cursor* makeImageCursor(IImage& image, Point hotSpot) {
    const std::int32_t width = std::clamp(image.getWidth(), 1, 256);
    const std::int32_t height = std::clamp(image.getHeight(), 1, 256);
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(width, height, kBitmapARGB32, 1));
    if (!bitmap) return nullptr;
    if (ObjectRef<IGraphicsPort> port = adoptRef(bitmap->createPort()))
        port->drawImage(
            &image, RectF(0, 0, static_cast<float>(image.getWidth()), static_cast<float>(image.getHeight())),
            RectF(0, 0, static_cast<float>(width), static_cast<float>(height)), 0);
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(bitmap.get(), pixels)) return nullptr;
    // The surface borrows the bitmap's pixels, so the bitmap must live until the surface is freed.
    SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data, pixels.width, pixels.height, 32,
                                                          pixels.stride, SDL_PIXELFORMAT_ARGB8888);
    if (!sdl) return nullptr;
    // SDL refuses a hot spot outside the surface: at width 32, an x of 40 becomes 31.
    SDL_Cursor* cursor =
        SDL_CreateColorCursor(sdl, std::clamp(hotSpot.x, 0, width - 1), std::clamp(hotSpot.y, 0, height - 1));
    SDL_FreeSurface(sdl);
    return cursor;
}

} // namespace

void SdlCursors::set(const ThemeCursor& cursor) {
    SDL_Cursor* next = nullptr;
    if (cursor.image) next = makeImageCursor(*cursor.image, cursor.hotSpot);
    if (!next) {
        const int number = SdlBackend::systemCursorOf(cursor.systemCursor);
        // A failed creation leaves null in the map and is tried again next time.
        SDL_Cursor*& made = system[number];
        if (!made) made = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(number));
        SDL_SetCursor(made);
        if (image) SDL_FreeCursor(std::exchange(image, nullptr));
        return;
    }
    // The new cursor goes first: freeing the one shown makes SDL fall back to its default.
    SDL_SetCursor(next);
    if (image) SDL_FreeCursor(image);
    image = next;
}

// Leaves nothing behind, so the destructor's call after an explicit one frees nothing twice.
void SdlCursors::release() {
    for (auto& [number, cursor] : system)
        if (cursor) SDL_FreeCursor(std::exchange(cursor, nullptr));
    system.clear();
    if (image) SDL_FreeCursor(std::exchange(image, nullptr));
}

} // namespace tz
