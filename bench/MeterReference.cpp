// meter_reference: the small program the mixer page is measured against. One SDL2 window of the given
// size with 16 level meters drawn by cairo into an image surface; every tick each meter moves, only the
// meters that changed are drawn again and only their rectangles uploaded, and one frame is presented per
// tick. With a renderer (SDL_RENDER_DRIVER picks it, as it does for the program) the rectangles go into a
// streaming texture that is copied and presented; with --surface they are blitted into the window surface
// and only they are updated.
//
//   meter_reference --width W --height H [--seconds S] [--warmup S] [--interval MS] [--surface]
//
// Prints one line: "cpu=<CPU seconds per wall second> frames=<frames per second> rss=<MB> private=<MB>" for
// the measured span after the warm-up (resident and private memory at its end, from smaps_rollup).
#include "bench/ProcessUsage.h"

#include <SDL.h>
#include <cairo.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kMeters = 16;

struct Meter {
    SDL_Rect rect{};
    int shown = -1; // lit height in pixels last drawn
};

void drawMeter(cairo_t* cr, const Meter& meter, int lit) {
    const SDL_Rect& r = meter.rect;
    cairo_save(cr);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x22 / 255.0, 0x26 / 255.0);
    cairo_paint(cr);
    cairo_pattern_t* ramp = cairo_pattern_create_linear(0, r.y + r.h, 0, r.y);
    cairo_pattern_add_color_stop_rgb(ramp, 0, 0.2, 0.8, 0.3);
    cairo_pattern_add_color_stop_rgb(ramp, 0.75, 0.9, 0.85, 0.2);
    cairo_pattern_add_color_stop_rgb(ramp, 1, 0.95, 0.25, 0.2);
    cairo_set_source(cr, ramp);
    cairo_rectangle(cr, r.x + 2, r.y + r.h - lit, r.w - 4, lit);
    cairo_fill(cr);
    cairo_pattern_destroy(ramp);
    cairo_restore(cr);
}

} // namespace

int main(int argc, char** argv) {
    int width = 1024;
    int height = 600;
    double seconds = 10;
    double warmup = 2;
    int interval = 20;
    bool surfaceOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto next = [&] { return i + 1 < argc ? argv[++i] : "0"; };
        if (arg == "--width")
            width = std::atoi(next());
        else if (arg == "--height")
            height = std::atoi(next());
        else if (arg == "--seconds")
            seconds = std::atof(next());
        else if (arg == "--warmup")
            warmup = std::atof(next());
        else if (arg == "--interval")
            interval = std::max(1, std::atoi(next()));
        else if (arg == "--surface")
            surfaceOnly = true;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "meter_reference: %s\n", SDL_GetError());
        return 1;
    }
    // As the program does: X's own window surface, not one SDL shows through an OpenGL texture.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("meters", 0, 0, width, height, 0);
    SDL_Renderer* renderer = surfaceOnly ? nullptr : SDL_CreateRenderer(window, -1, 0);
    SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                                        SDL_TEXTUREACCESS_STREAMING, width, height)
                                    : nullptr;
    SDL_Surface* shown = renderer ? nullptr : SDL_GetWindowSurface(window);
    if (!window || (!texture && !shown)) {
        std::fprintf(stderr, "meter_reference: %s\n", SDL_GetError());
        return 1;
    }
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x22 / 255.0, 0x26 / 255.0);
    cairo_paint(cr);

    // The meters where the mixer page has them: one per strip across the window, most of its height.
    std::vector<Meter> meters(kMeters);
    const int stripWidth = width / kMeters;
    for (int i = 0; i < kMeters; ++i)
        meters[static_cast<std::size_t>(i)].rect = {i * stripWidth + stripWidth / 2 - 6, 112, 12,
                                                    height - 180};

    const auto upload = [&](const SDL_Rect& rect) {
        cairo_surface_flush(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* first = data + rect.y * stride + rect.x * 4;
        if (texture) {
            SDL_UpdateTexture(texture, &rect, first, stride);
        } else {
            SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<unsigned char*>(first), rect.w, rect.h, 32, stride, SDL_PIXELFORMAT_ARGB8888);
            SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
            SDL_Rect to = rect;
            SDL_BlitSurface(source, nullptr, shown, &to);
            SDL_FreeSurface(source);
        }
    };
    const auto present = [&](const std::vector<SDL_Rect>& rects) {
        if (texture) {
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
        } else {
            SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
        }
    };
    upload({0, 0, width, height});
    present({{0, 0, width, height}});

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto measureFrom = start + std::chrono::duration<double>(warmup);
    const auto end = measureFrom + std::chrono::duration<double>(seconds);
    auto nextTick = start;
    double cpuAtStart = 0;
    auto measuredFrom = measureFrom;
    bool measuring = false;
    long frames = 0;
    std::vector<SDL_Rect> changed;
    for (bool quit = false; !quit;) {
        const auto now = Clock::now();
        if (!measuring && now >= measureFrom) {
            measuring = true;
            cpuAtStart = selfCpuSeconds();
            measuredFrom = now;
            frames = 0;
        }
        if (now >= end) break;
        if (now >= nextTick) {
            nextTick += std::chrono::milliseconds(interval);
            const double t = std::chrono::duration<double>(now - start).count() * 1000.0;
            changed.clear();
            for (int i = 0; i < kMeters; ++i) {
                Meter& meter = meters[static_cast<std::size_t>(i)];
                const double level = std::clamp(
                    0.375 + 0.375 * std::sin(0.002 * t - i) + 0.15 * std::sin(0.01 * t - i), 0.0, 1.0);
                const int lit = static_cast<int>(level * meter.rect.h);
                if (lit == meter.shown) continue;
                meter.shown = lit;
                drawMeter(cr, meter, lit);
                changed.push_back(meter.rect);
            }
            for (const SDL_Rect& rect : changed)
                upload(rect);
            if (!changed.empty()) {
                present(changed);
                ++frames;
            }
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextTick - Clock::now()).count();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<long>(wait, 1))))
            quit = event.type == SDL_QUIT;
    }
    const double cpu = selfCpuSeconds() - cpuAtStart;
    const double wall = std::chrono::duration<double>(Clock::now() - measuredFrom).count();
    const MemoryRollup memory = readMemoryRollup();
    std::printf("cpu=%.4f frames=%.1f rss=%.1f private=%.1f\n", cpu / wall,
                static_cast<double>(frames) / wall, memory.resident, memory.priv);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
