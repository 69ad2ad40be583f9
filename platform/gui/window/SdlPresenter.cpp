// Presenting a window: the changed pixels go to the window surface, or the frame to a renderer's texture.
#include "platform/gui/window/SdlPresenter.h"

#include "platform/system/core/DebugOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace tz {
namespace {

// Pixels reach the window through a renderer's texture or through the window surface, and
// ensureTarget settles which before each copy. present copies an area there and sets dirty;
// showChanged then shows in one go what several calls of present gathered, while show repeats the
// frame regardless. The same choice steers show and read, so they follow whichever target present
// last used. attach has to come first, since the other steps work on the window it stores.
void warnOfTarget(const std::string& text) {
    ZorvDebugPrintCString(("warning: GUI: " + text + "\n").c_str());
}

/** Copies the rectangle of the drawn pixels (ARGB, opaque) into the window surface where they differ
    from what it holds; changed is the part that differed. False when nothing did. */
bool copyChanged(const unsigned char* first, int stride, const SDL_Rect& rect, SDL_Surface& target,
                 SDL_Rect& changed) {
    changed = rect;
    const std::uint32_t format = target.format->format;
    const bool direct = (format == SDL_PIXELFORMAT_ARGB8888 || format == SDL_PIXELFORMAT_RGB888) &&
                        !SDL_MUSTLOCK(&target) && target.pixels && rect.x + rect.w <= target.w &&
                        rect.y + rect.h <= target.h;
    // A surface of another layout, one that must be locked or one too small for the rectangle
    // takes a blit, which converts and clips. Nothing is compared there, so changed stays the
    // whole rectangle.
    if (!direct) {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<unsigned char*>(first), rect.w, rect.h, 32, stride, SDL_PIXELFORMAT_ARGB8888);
        if (!source) return false;
        // SDL blends a surface with alpha by default; this makes the blit a plain copy.
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_Rect to = rect;
        const bool copied = SDL_BlitSurface(source, nullptr, &target, &to) == 0;
        SDL_FreeSurface(source);
        return copied;
    }
    // Same layout: compare the colour (a window surface's fourth byte means nothing), then copy the
    // bounds of what differs.
    auto* const shown = static_cast<unsigned char*>(target.pixels) +
                        static_cast<std::ptrdiff_t>(rect.y) * target.pitch + rect.x * 4;
    // The bounds start inside out, so the first differing row sets them, and left still at or past
    // right afterwards means no pixel differed.
    int left = rect.w;
    int right = 0;
    int top = rect.h;
    int bottom = 0;
    for (int y = 0; y < rect.h; ++y) {
        const auto* from =
            reinterpret_cast<const std::uint32_t*>(first + static_cast<std::ptrdiff_t>(y) * stride);
        const auto* to =
            reinterpret_cast<const std::uint32_t*>(shown + static_cast<std::ptrdiff_t>(y) * target.pitch);
        int x = 0;
        // The mask drops the top byte: 0xFF102030 and 0x00102030 count as equal.
        while (x < rect.w && ((from[x] ^ to[x]) & 0xFFFFFFu) == 0)
            ++x;
        if (x == rect.w) continue;
        int end = rect.w;
        // This needs no lower bound: the pixel at x differs, so end stops at x + 1 at the latest.
        while (((from[end - 1] ^ to[end - 1]) & 0xFFFFFFu) == 0)
            --end;
        left = std::min(left, x);
        right = std::max(right, end);
        top = std::min(top, y);
        bottom = y + 1;
    }
    if (left >= right) return false;
    // If row 2 differs in columns 3 to 5 and row 4 in column 1, the bounds are columns 1 to 5 of
    // rows 2 to 4. For a rectangle at 20,30 changed becomes 21,32 with size 5 by 3.
    for (int y = top; y < bottom; ++y)
        std::memcpy(shown + static_cast<std::ptrdiff_t>(y) * target.pitch + left * 4,
                    first + static_cast<std::ptrdiff_t>(y) * stride + left * 4,
                    static_cast<std::size_t>(right - left) * 4);
    changed = {rect.x + left, rect.y + top, right - left, bottom - top};
    return true;
}

// Makes a bitmap and lets read fill its rows at the given stride. When read reports failure the
// bitmap is released here and the caller gets null, never a half-filled one.
template <class Read>
IBitmap* readPixels(int width, int height, Read read) TZ_REQUIRES(theMainThread) {
    if (width <= 0 || height <= 0) return nullptr;
    IBitmap* bitmap = ZorvCreateBitmap(width, height, kBitmapARGB32, 1);
    BitmapPixels pixels;
    if (!bitmap || !ZorvGetBitmapPixels(bitmap, pixels) || !read(pixels.data, pixels.stride)) {
        if (bitmap) bitmap->release();
        return nullptr;
    }
    ZorvBitmapPixelsChanged(bitmap);
    return bitmap;
}

} // namespace

SdlPresenter::~SdlPresenter() { detach(); }

// Makes no texture yet: its size is known only at the first present. A renderer that fails stays
// null, which selects the window surface.
void SdlPresenter::attach(SDL_Window* window, bool withRenderer, bool withTextures) {
    sdl = window;
    textures = withTextures;
    if (!withRenderer) return;
    renderer = SDL_CreateRenderer(sdl, -1, 0);
    if (!renderer)
        warnOfTarget(std::string("no renderer, the window surface shows the window: ") + SDL_GetError());
}

void SdlPresenter::detach() {
    // The texture goes first, because destroying a renderer frees its textures too. Both pointers
    // become null, so a second call does nothing.
    if (texture) SDL_DestroyTexture(std::exchange(texture, nullptr));
    if (renderer) SDL_DestroyRenderer(std::exchange(renderer, nullptr));
}

void SdlPresenter::present(IBitmap& surface, const Rect& area, float scale) {
    BitmapPixels pixels;
    if (!ZorvGetBitmapPixels(&surface, pixels)) return;
    const int width = std::min(pixels.width, kMaxBitmapSide);
    const int height = std::min(pixels.height, kMaxBitmapSide);
    if (!ensureTarget(width, height)) return;
    // The area in pixels, widened to whole pixels and kept inside both.
    const int left = std::max(0, static_cast<int>(std::floor(static_cast<float>(area.left) * scale)));
    const int top = std::max(0, static_cast<int>(std::floor(static_cast<float>(area.top) * scale)));
    // At scale 1.5 the points 3 to 5 span 4.5 to 7.5; floor gives 4 and ceil 8, so pixels 4 to 7
    // are copied, the partly covered ones included.
    const int right = std::min(width, static_cast<int>(std::ceil(static_cast<float>(area.right) * scale)));
    const int bottom = std::min(height, static_cast<int>(std::ceil(static_cast<float>(area.bottom) * scale)));
    if (left >= right || top >= bottom) return;
    const int stride = pixels.stride;
    const unsigned char* data = pixels.data;
    const SDL_Rect rect{left, top, right - left, bottom - top};
    const unsigned char* first = data + static_cast<std::ptrdiff_t>(top) * stride + left * 4;
    SDL_Rect changed = rect;
    if (texture) {
        if (SDL_UpdateTexture(texture, &rect, first, stride) != 0) return;
    } else if (SDL_Surface* target = SDL_GetWindowSurface(sdl)) {
        // Returning here leaves dirty and the counts alone, so drawing the same pixels again
        // causes no new frame.
        if (!copyChanged(first, stride, rect, *target, changed)) return; // it shows these pixels already
        changedRects.push_back(Rect::fromSize(changed.x, changed.y, changed.w, changed.h));
    } else {
        return;
    }
    ++uploads;
    uploaded.join(Rect::fromSize(changed.x, changed.y, changed.w, changed.h));
    dirty = true;
}

void SdlPresenter::showChanged() {
    if (dirty) show();
}

void SdlPresenter::show() {
    // Cleared for an expose as well: it shows pending pixels too, and the showChanged that follows
    // has nothing left to do.
    dirty = false;
    if (texture) {
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    } else if (!renderer) {
        // Only what changed goes to the display; an expose (nothing changed) shows it all again.
        if (changedRects.empty()) {
            SDL_UpdateWindowSurface(sdl);
        } else {
            std::vector<SDL_Rect> rects;
            rects.reserve(changedRects.size());
            for (const Rect& each : changedRects)
                rects.push_back({each.left, each.top, each.width(), each.height()});
            SDL_UpdateWindowSurfaceRects(sdl, rects.data(), static_cast<int>(rects.size()));
        }
        changedRects.clear();
    } else {
        // A renderer without a texture means ensureTarget has not run yet, so there is no frame to
        // show or count.
        return;
    }
    ++frames;
}

// Hands over the count and the union together and resets both, so each upload is reported once.
Rect SdlPresenter::takeUploadedArea(std::int32_t& count) {
    count = std::exchange(uploads, 0);
    return std::exchange(uploaded, Rect());
}

IBitmap* SdlPresenter::read() {
    if (texture) {
        // The frame as shown: the texture copied to the target, read before a present swaps it.
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        return readPixels(
            textureWidth, textureHeight, [this](void* data, int pitch) TZ_REQUIRES(theMainThread) {
                return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, data, pitch) == 0;
            });
    }
    SDL_Surface* shown = SDL_GetWindowSurface(sdl);
    if (!shown) return nullptr;
    return readPixels(shown->w, shown->h, [shown](void* data, int pitch) {
        return SDL_ConvertPixels(shown->w, shown->h, shown->format->format, shown->pixels, shown->pitch,
                                 SDL_PIXELFORMAT_ARGB8888, data, pitch) == 0;
    });
}

/** A texture of the surface's pixel size; without one (it cannot be made) the window surface. */
bool SdlPresenter::ensureTarget(int width, int height) {
    if (texture && textureWidth == width && textureHeight == height) return true;
    if (texture) SDL_DestroyTexture(std::exchange(texture, nullptr));
    if (renderer) {
        if (textures)
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                        width, height);
        if (texture) {
            SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE); // frames are opaque
            textureWidth = width;
            textureHeight = height;
            return true;
        }
        warnOfTarget(std::string("no texture, the window surface shows the window: ") + SDL_GetError());
        // SDL does not allow the window surface alongside a renderer, so the renderer goes before
        // the surface is asked for. Only attach makes another, so later frames stay with the
        // surface.
        SDL_DestroyRenderer(std::exchange(renderer, nullptr));
    }
    return SDL_GetWindowSurface(sdl) != nullptr;
}

} // namespace tz
