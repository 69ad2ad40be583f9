// Frames of the SDL window back end: a mixer-like tree of 512 strips (16 children each: fills, round
// rects, lines, two texts) drawn whole and presented through the GUI, against the same drawing made with
// raw cairo and pango into a surface of the same size, uploaded and presented the same way; then one
// strip's fader moved (one child invalidated), against raw cairo redrawing and presenting only that strip.
// Under an X display when DISPLAY is set (run it through cmake/run_with_xvfb.sh, as the smoke test is
// run), else on SDL's dummy driver. Sides interleave by round; prints medians and p99 of the wall time
// per frame (drawing, upload and present) and the ratios of the medians.
//
//   window_present_bench [--reps N]     measured frames per side and case (60), after one warm-up each
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/Counted.h"
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/Font.h"
#include "platform/gui/graphics/GraphicsPort.h"
#include "platform/gui/views/GUI.h"
#include "platform/gui/views/View.h"
#include "platform/gui/views/testing/RecordingViewController.h"
#include "platform/gui/window/SdlBackend.h"
#include "platform/system/plugins/PlugInManager.h"

#include <SDL.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace tz;

constexpr int kStrips = 512;
constexpr int kColumns = 64;
constexpr int kStripWidth = 24;
constexpr int kRow = 9; // 16 children of 9 points
constexpr int kStripHeight = 16 * kRow;
constexpr int kWidth = kColumns * kStripWidth;
constexpr int kHeight = (kStrips / kColumns) * kStripHeight;
constexpr int kFader = 8; // the child that is the strip's fader

const Color kBack(0x20, 0x22, 0x26);
const Color kFill(0x3A, 0x6E, 0xA5);
const Color kLine(0xC8, 0xC8, 0xC8);
const Color kText(0xF0, 0xF0, 0xF0);

Point stripOrigin(int strip) {
    return Point((strip % kColumns) * kStripWidth, (strip / kColumns) * kStripHeight);
}

std::string textOf(int strip, int child) {
    return child == 3 ? "Ch" + std::to_string(strip + 1) : std::to_string(-strip % 60) + ".0";
}

/** What a child draws (in its own coordinates, 24 x 9): by its index a fill, a round rect, a line, or a
    text (children 3 and 11); the fader's round rect sits at the strip's value. */
class ChildController final : public test::RecordingViewController {
public:
    ChildController(int strip, int child, test::Log& log)
        : RecordingViewController("child", log), strip(strip), child(child) {}
    float value = 0.5f;

    bool handleEvent(GUIEvent& event) override {
        if (event.eventClass == kViewEvent && event.type == ViewEvent::kDraw)
            draw(static_cast<ViewEvent&>(event));
        return true;
    }
    void draw(const ViewEvent& event) override {
        IGraphicsPort& port = *event.port;
        port.fillRect(RectF(0, 0, kStripWidth, kRow), Brush(kBack));
        if (child == 3 || child == 11) {
            port.drawText(textOf(strip, child), RectF(0, 0, kStripWidth, kRow), Font("DejaVu Sans", 7),
                          Brush(kText), 0x11);
        } else if (child == kFader) {
            port.fillRoundRect(RectF(2 + value * 12, 1, 8 + value * 12, kRow - 1), 2, 2, Brush(kFill));
        } else if (child % 3 == 0) {
            port.fillRect(RectF(2, 2, kStripWidth - 2, kRow - 2), Brush(kFill));
        } else if (child % 3 == 1) {
            port.fillRoundRect(RectF(1, 1, kStripWidth - 1, kRow - 1), 3, 3, Brush(kFill));
        } else {
            port.drawLine(PointF(0, kRow / 2.0f), PointF(kStripWidth, kRow / 2.0f), Pen(kLine));
        }
    }

private:
    const int strip;
    const int child;
};

void roundRect(cairo_t* cr, double l, double t, double r, double b, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, r - radius, t + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r - radius, b - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, l + radius, b - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, l + radius, t + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void source(cairo_t* cr, Color c) {
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

/** The same strip drawn with raw cairo and pango at the strip's origin. */
void drawStripRaw(cairo_t* cr, PangoFontDescription* font, int strip, float value) {
    const Point origin = stripOrigin(strip);
    for (int child = 0; child < 16; ++child) {
        cairo_save(cr);
        cairo_translate(cr, origin.x, origin.y + child * kRow);
        cairo_rectangle(cr, 0, 0, kStripWidth, kRow);
        cairo_clip(cr);
        source(cr, kBack);
        cairo_paint(cr);
        if (child == 3 || child == 11) {
            PangoLayout* layout = pango_cairo_create_layout(cr);
            pango_layout_set_font_description(layout, font);
            const std::string text = textOf(strip, child);
            pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
            int width = 0;
            int height = 0;
            pango_layout_get_pixel_size(layout, &width, &height);
            source(cr, kText);
            cairo_move_to(cr, (kStripWidth - width) / 2.0, (kRow - height) / 2.0);
            pango_cairo_show_layout(cr, layout);
            g_object_unref(layout);
        } else if (child == kFader) {
            roundRect(cr, 2 + value * 12, 1, 8 + value * 12, kRow - 1, 2);
            source(cr, kFill);
            cairo_fill(cr);
        } else if (child % 3 == 0) {
            cairo_rectangle(cr, 2, 2, kStripWidth - 4, kRow - 4);
            source(cr, kFill);
            cairo_fill(cr);
        } else if (child % 3 == 1) {
            roundRect(cr, 1, 1, kStripWidth - 1, kRow - 1, 3);
            source(cr, kFill);
            cairo_fill(cr);
        } else {
            cairo_move_to(cr, 0, kRow / 2.0);
            cairo_line_to(cr, kStripWidth, kRow / 2.0);
            cairo_set_line_width(cr, 1);
            source(cr, kLine);
            cairo_stroke(cr);
        }
        cairo_restore(cr);
    }
}

double seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void row(const char* what, const std::vector<double>& ours, const std::vector<double>& raw, double goal) {
    const double ratio = tz::bench::median(ours) / tz::bench::median(raw);
    std::printf("%-28s GUI median %8.3f ms p99 %8.3f ms | raw cairo median %8.3f ms p99 %8.3f ms | %.2fx "
                "(goal <= %.1fx)\n",
                what, 1e3 * tz::bench::median(ours), 1e3 * tz::bench::percentile(ours, 0.99),
                1e3 * tz::bench::median(raw), 1e3 * tz::bench::percentile(raw, 0.99), ratio, goal);
}

} // namespace

int main(int argc, char** argv) {
    int reps = 60;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::max(1, std::atoi(argv[i + 1]));
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    std::shared_ptr<SdlBackend> sdl = SdlBackend::create(error);
    if (!sdl) {
        std::fprintf(stderr, "no SDL back end: %s\n", error.c_str());
        return 1;
    }
    IGUI& gui = ZorvGetGUI();
    gui.setBackend(sdl);
    gui.startup(nullptr);

    // Our side: a window of 512 strips of 16 child views.
    test::Log log;
    ObjectRef<IView> window = adoptRef(gui.createWindow(Rect::fromSize(0, 0, kWidth, kHeight), 1));
    std::vector<ObjectRef<IView>> faders;
    std::vector<ChildController*> faderControllers;
    for (int strip = 0; strip < kStrips; ++strip) {
        void* out = nullptr;
        ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
        ObjectRef<IView> stripView = adoptRef(static_cast<IView*>(out));
        const Point origin = stripOrigin(strip);
        stripView->setSize(Rect::fromSize(origin.x, origin.y, kStripWidth, kStripHeight), 0);
        window->addChild(stripView);
        for (int child = 0; child < 16; ++child) {
            out = nullptr;
            ZorvGetPlugInManager().createInstance(kPlainViewClass, IView::iid, &out);
            ObjectRef<IView> view = adoptRef(static_cast<IView*>(out));
            view->setSize(Rect::fromSize(0, child * kRow, kStripWidth, kRow), 0);
            auto controller = makeRef<ChildController>(strip, child, log);
            controller->attachTo(view);
            stripView->addChild(view);
            if (child == kFader) {
                faders.push_back(view);
                faderControllers.push_back(controller.get());
            }
        }
    }
    gui.runPass();

    // The raw side: a second window of the same size, a bitmap drawn with raw cairo and presented alike.
    const WindowId rawWindow = sdl->createWindow(Rect::fromSize(0, 0, kWidth, kHeight), 1);
    ObjectRef<IBitmap> rawBitmap = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1));
    BitmapPixels pixels;
    if (!rawWindow || !rawBitmap || !ZorvGetBitmapPixels(rawBitmap.get(), pixels)) {
        std::fprintf(stderr, "no raw window or surface\n");
        return 1;
    }
    cairo_surface_t* rawSurface = cairo_image_surface_create_for_data(
        pixels.data, CAIRO_FORMAT_ARGB32, pixels.width, pixels.height, pixels.stride);
    cairo_t* cr = cairo_create(rawSurface);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 7px");
    pango_font_description_set_absolute_size(font, 7 * PANGO_SCALE);

    float value = 0.5f;
    const auto guiFull = [&] {
        window->invalidate(Rect(0, 0, kWidth, kHeight));
        gui.runPass();
    };
    const auto rawFull = [&] {
        for (int strip = 0; strip < kStrips; ++strip)
            drawStripRaw(cr, font, strip, value);
        cairo_surface_flush(rawSurface);
        sdl->present(rawWindow, *rawBitmap, Rect(0, 0, kWidth, kHeight));
        sdl->presentDone(rawWindow);
    };
    const int moved = kStrips / 2 + 5;
    const auto guiFader = [&] {
        faderControllers[moved]->value = value;
        faders[moved]->invalidate(Rect(0, 0, kStripWidth, kRow));
        gui.runPass();
    };
    const auto rawFader = [&] {
        const Point origin = stripOrigin(moved);
        cairo_save(cr);
        cairo_rectangle(cr, origin.x, origin.y, kStripWidth, kStripHeight);
        cairo_clip(cr);
        drawStripRaw(cr, font, moved, value);
        cairo_restore(cr);
        cairo_surface_flush(rawSurface);
        sdl->present(rawWindow, *rawBitmap, Rect::fromSize(origin.x, origin.y, kStripWidth, kStripHeight));
        sdl->presentDone(rawWindow);
    };

    std::vector<double> oursFull, rawFullTimes, oursFader, rawFaderTimes;
    guiFull();
    rawFull();
    guiFader();
    rawFader();
    for (int round = 0; round < reps; ++round) {
        value = static_cast<float>(round % 10) / 10.0f;
        if (round % 2 == 0) {
            oursFull.push_back(seconds(guiFull));
            rawFullTimes.push_back(seconds(rawFull));
            oursFader.push_back(seconds(guiFader));
            rawFaderTimes.push_back(seconds(rawFader));
        } else {
            rawFullTimes.push_back(seconds(rawFull));
            oursFull.push_back(seconds(guiFull));
            rawFaderTimes.push_back(seconds(rawFader));
            oursFader.push_back(seconds(guiFader));
        }
    }
    std::printf("window_present_bench on SDL's %s driver, %d strips x 16 children, %dx%d points, %d frames\n",
                SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "?", kStrips, kWidth, kHeight,
                reps);
    row("full redraw and present", oursFull, rawFullTimes, 1.3);
    row("one fader moved", oursFader, rawFaderTimes, 1.5);

    pango_font_description_free(font);
    cairo_destroy(cr);
    cairo_surface_destroy(rawSurface);
    sdl->destroyWindow(rawWindow);
    gui.closeWindow(window);
    window.reset();
    gui.setBackend(nullptr);
    return 0;
}
