// SdlPresenter: what one SDL window shows — the GUI's cairo surface copied into the window surface (only
// the pixels that changed) or into a renderer's streaming texture, and shown once a pass.
#pragma once

#include "platform/base/ThreadAnnotations.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"
#include "platform/system/threads/MainThread.h"

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tz {

class SdlPresenter {
public:
    SdlPresenter() = default;
    ~SdlPresenter();
    SdlPresenter(const SdlPresenter&) = delete;
    SdlPresenter& operator=(const SdlPresenter&) = delete;

    /** Presents into window: through a renderer's texture when withRenderer (and one can be made), else
        through its window surface; textures false never makes a texture. */
    void attach(SDL_Window* window, bool withRenderer, bool textures) TZ_REQUIRES(theMainThread);
    /** Lets go of the renderer and its texture (before the window goes). */
    void detach() TZ_REQUIRES(theMainThread);

    /** Copies area (points; scale pixels a point) of the surface's pixels to what the window shows next. */
    void present(IBitmap& surface, const Rect& area, float scale) TZ_REQUIRES(theMainThread);
    /** Shows what present copied since the last time; nothing when nothing was. */
    void showChanged() TZ_REQUIRES(theMainThread);
    /** Shows the frame again (an expose: the texture or surface still holds it). */
    void show() TZ_REQUIRES(theMainThread);

    SDL_Renderer* getRenderer() const TZ_REQUIRES(theMainThread) { return renderer; }
    bool usesWindowSurface() const TZ_REQUIRES(theMainThread) { return texture == nullptr; }
    /** Rectangles uploaded since the last call (pixels, their union) and their count. */
    Rect takeUploadedArea(std::int32_t& count) TZ_REQUIRES(theMainThread);
    std::int32_t countFrames() const TZ_REQUIRES(theMainThread) { return frames; }
    /** What the window shows, read back (count 1), or null. */
    IBitmap* read() TZ_REQUIRES(theMainThread);

private:
    bool ensureTarget(int width, int height) TZ_REQUIRES(theMainThread);

    SDL_Window* sdl TZ_GUARDED_BY(theMainThread) = nullptr;
    SDL_Renderer* renderer TZ_GUARDED_BY(theMainThread) = nullptr;
    SDL_Texture* texture TZ_GUARDED_BY(theMainThread) = nullptr;
    bool textures TZ_GUARDED_BY(theMainThread) = true;
    int textureWidth TZ_GUARDED_BY(theMainThread) = 0;
    int textureHeight TZ_GUARDED_BY(theMainThread) = 0;
    std::int32_t uploads TZ_GUARDED_BY(theMainThread) = 0;
    Rect uploaded TZ_GUARDED_BY(theMainThread);
    std::int32_t frames TZ_GUARDED_BY(theMainThread) = 0;
    bool dirty TZ_GUARDED_BY(theMainThread) = false;
    // window surface pixels changed since it was last shown
    std::vector<Rect> changedRects TZ_GUARDED_BY(theMainThread);
};

} // namespace tz
