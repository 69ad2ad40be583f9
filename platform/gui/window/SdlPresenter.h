// SdlPresenter: what one SDL window shows — the GUI's cairo surface copied into the window surface (only
// the pixels that changed) or into a renderer's streaming texture, and shown once a pass.
#pragma once

#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsObjects.h"
#include "platform/gui/graphics/GraphicsTypes.h"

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
    void attach(SDL_Window* window, bool withRenderer, bool textures);
    /** Lets go of the renderer and its texture (before the window goes). */
    void detach();

    /** Copies area (points; scale pixels a point) of the surface's pixels to what the window shows next. */
    void present(IBitmap& surface, const Rect& area, float scale);
    /** Shows what present copied since the last time; nothing when nothing was. */
    void showChanged();
    /** Shows the frame again (an expose: the texture or surface still holds it). */
    void show();

    SDL_Renderer* getRenderer() const { return renderer; }
    bool usesWindowSurface() const { return texture == nullptr; }
    /** Rectangles uploaded since the last call (pixels, their union) and their count. */
    Rect takeUploadedArea(std::int32_t& count);
    std::int32_t countFrames() const { return frames; }
    /** What the window shows, read back (count 1), or null. */
    IBitmap* read();

private:
    bool ensureTarget(int width, int height);

    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool textures = true;
    int textureWidth = 0;
    int textureHeight = 0;
    std::int32_t uploads = 0;
    Rect uploaded;
    std::int32_t frames = 0;
    bool dirty = false;
    std::vector<Rect> changedRects; // window surface pixels changed since it was last shown
};

} // namespace tz
