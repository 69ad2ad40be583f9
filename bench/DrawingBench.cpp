// Drawing through the graphics port against the same cairo and pango calls made directly: 512 strips of 16
// child areas (a fill, a round rectangle filled and outlined, two lines, two short texts measured and drawn),
// each strip and child saved, moved and clipped as views draw their children. Both sides run interleaved in
// the same process; prints the medians of the thread's CPU time per frame and their ratio.
//
//   drawing_bench [--reps N]     measured frames per side (15), after one warm-up frame each
#include "bench/BenchSupport.h" // the heap policy every benchmark shares
#include "platform/base/ObjectRef.h"
#include "platform/gui/graphics/Bitmap.h"
#include "platform/gui/graphics/GraphicsPort.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace tz;

// Builds one fixed set of labels, then paints the same picture with it in two ways and compares
// the cost. The port side draws into a bitmap through its graphics port, while Direct holds its
// own cairo surface, context and a single pango layout. Both walk strips and children in the same
// nested order with one running index, so child n gets the same two texts on either side. Because
// the comparison rests on equal work, a change to the shapes, colours or text of one drawing
// routine has to be made in the other too.
constexpr int kStrips = 512;
constexpr int kChildren = 16;
// The strips tile this area exactly: 16 columns of 64 make 1024 and 4 rows of 200 make 800. The 16
// children of 12 fill 192 of a strip's 200 rows, leaving the last 8 showing only the background.
constexpr int kWidth = 1024, kHeight = 800;
constexpr int kStripWidth = 64, kStripHeight = 200, kChildHeight = 12;

struct Scene {
    std::vector<std::string> names, values;
    Scene() {
        char text[32];
        for (int i = 0; i < kStrips * kChildren; ++i) {
            std::snprintf(text, sizeof(text), "Ch %d", i % 97);
            names.emplace_back(text);
            // Entry 0 multiplies -0.5 by zero, which gives negative zero and prints as "-0.0 dB";
            // the lowest value is "-30.0 dB" at i % 61 == 60.
            std::snprintf(text, sizeof(text), "%+.1f dB", -0.5 * (i % 61));
            values.emplace_back(text);
        }
    }
};

// Positions repeat after 64 strips, so the 512 strips paint the whole area eight times over. Strip
// 70 lands at (384, 0), exactly on top of strip 6.
Point stripOrigin(int strip) { return Point((strip % 16) * kStripWidth, ((strip / 16) % 4) * kStripHeight); }

// Counts only CPU time spent by the calling thread, so waiting and preemption do not lengthen a
// frame; work done on another thread would not show up either.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// ---- through the port ----------------------------------------------------------------------------------

void drawThroughPort(IGraphicsPort& port, const Scene& scene) {
    // The font, brushes and pens are constructed on every call, so their cost is part of each
    // timed frame.
    const Font font("DejaVu Sans", 9);
    const Brush background(Color(40, 40, 48)), fill(Color(70, 90, 140)), text(Color(230, 230, 230));
    const Pen outline(Color(200, 200, 220)), line(Color(120, 120, 120));
    int index = 0;
    for (int strip = 0; strip < kStrips; ++strip) {
        const Point origin = stripOrigin(strip);
        port.saveState();
        port.addTransform(Transform::translation(static_cast<float>(origin.x), static_cast<float>(origin.y)));
        port.clipRect(Rect(0, 0, kStripWidth, kStripHeight));
        port.fillRect(Rect(0, 0, kStripWidth, kStripHeight), background);
        for (int child = 0; child < kChildren; ++child, ++index) {
            port.saveState();
            port.addTransform(Transform::translation(0, static_cast<float>(child * kChildHeight)));
            port.clipRect(Rect(0, 0, kStripWidth, kChildHeight));
            port.fillRect(Rect(0, 0, kStripWidth, kChildHeight), fill);
            port.fillRoundRect(Rect(1, 1, 20, 11), 3, 3, background);
            port.drawRoundRect(Rect(1, 1, 20, 11), 3, 3, outline);
            port.drawLine(PointF(0, 11), PointF(kStripWidth, 11), line);
            port.drawLine(PointF(21, 0), PointF(21, 11), line);
            const std::string& name = scene.names[static_cast<std::size_t>(index)];
            const std::string& value = scene.values[static_cast<std::size_t>(index)];
            const RectF nameSize = port.measureText(name, font);
            // The measured right edge serves as the text width, so the box is just as wide as the
            // name and starts beyond the vertical line at 21.
            port.drawText(name, RectF(22, 0, 22 + nameSize.right, kChildHeight), font, text,
                          kAlignLeft | kAlignVCenter);
            const RectF valueSize = port.measureText(value, font);
            port.drawText(value, RectF(kStripWidth - valueSize.right, 0, kStripWidth, kChildHeight), font,
                          text, kAlignRight | kAlignVCenter);
            // Drops this child's offset and clip before the next one. Without it the translations
            // would add up, putting the third child at 36 instead of 24.
            port.restoreState();
        }
        port.restoreState();
    }
}

// ---- the same calls made directly ----------------------------------------------------------------------

void roundRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Distance from each corner to the Bezier control points that make a cubic curve approximate a
    // quarter circle; a radius of 3 gives about 1.34.
    const double k = r * (1 - 0.5522847498307936);
    cairo_new_sub_path(cr);
    cairo_move_to(cr, x + r, y);
    cairo_line_to(cr, x + w - r, y);
    cairo_curve_to(cr, x + w - k, y, x + w, y + k, x + w, y + r);
    cairo_line_to(cr, x + w, y + h - r);
    cairo_curve_to(cr, x + w, y + h - k, x + w - k, y + h, x + w - r, y + h);
    cairo_line_to(cr, x + r, y + h);
    cairo_curve_to(cr, x + k, y + h, x, y + h - k, x, y + h - r);
    cairo_line_to(cr, x, y + r);
    cairo_curve_to(cr, x, y + k, x + k, y, x + r, y);
    cairo_close_path(cr);
}

struct Direct {
    cairo_surface_t* surface;
    cairo_t* cr;
    PangoLayout* layout;

    Direct() {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        cr = cairo_create(surface);
        PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
        cairo_font_options_t* options = cairo_font_options_create();
        // Unhinted metrics, together with the unrounded glyph positions set below, keep text
        // widths fractional instead of snapping them to whole pixels.
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
        pango_context_set_round_glyph_positions(context, FALSE);
        layout = pango_layout_new(context);
        // The layout holds its own reference to the context, so the local one can be released
        // here.
        g_object_unref(context);
        PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans");
        // An absolute size is in device units, 9 pixels here; a size in points would be scaled by
        // the font map's resolution.
        pango_font_description_set_absolute_size(font, 9 * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
    }
    ~Direct() {
        g_object_unref(layout);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    // Leaves the string in the shared layout for show() to paint, so each text must be shown
    // before the next is measured. Extents come in pango units of 1/1024, so 20480 becomes 20.0.
    void text(const std::string& s, double& width, double& height) {
        pango_layout_set_text(layout, s.data(), static_cast<int>(s.size()));
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        width = static_cast<double>(logical.width) / PANGO_SCALE;
        height = static_cast<double>(logical.height) / PANGO_SCALE;
    }
    void show(double x, double y) {
        cairo_move_to(cr, x, y);
        pango_cairo_show_layout(cr, layout);
    }

    void draw(const Scene& scene) {
        int index = 0;
        for (int strip = 0; strip < kStrips; ++strip) {
            const Point origin = stripOrigin(strip);
            cairo_save(cr);
            cairo_translate(cr, origin.x, origin.y);
            cairo_rectangle(cr, 0, 0, kStripWidth, kStripHeight);
            cairo_clip(cr);
            cairo_set_source_rgba(cr, 40 / 255.0, 40 / 255.0, 48 / 255.0, 1);
            // cairo_clip consumes the current path, so the same rectangle has to be built again
            // for the fill.
            cairo_rectangle(cr, 0, 0, kStripWidth, kStripHeight);
            cairo_fill(cr);
            for (int child = 0; child < kChildren; ++child, ++index) {
                cairo_save(cr);
                cairo_translate(cr, 0, child * kChildHeight);
                cairo_rectangle(cr, 0, 0, kStripWidth, kChildHeight);
                cairo_clip(cr);
                cairo_set_source_rgba(cr, 70 / 255.0, 90 / 255.0, 140 / 255.0, 1);
                cairo_rectangle(cr, 0, 0, kStripWidth, kChildHeight);
                cairo_fill(cr);
                cairo_set_source_rgba(cr, 40 / 255.0, 40 / 255.0, 48 / 255.0, 1);
                roundRect(cr, 1, 1, 19, 10, 3);
                cairo_fill(cr);
                cairo_set_source_rgba(cr, 200 / 255.0, 200 / 255.0, 220 / 255.0, 1);
                // Stays in force for the two lines below as well, until the child's restore;
                // cairo's default width is 2.
                cairo_set_line_width(cr, 1);
                // A stroke is centred on its path, so insetting by half a pixel and shrinking the
                // radius to 2.5 keeps the outline within the filled shape, from 1 to 20 across and
                // 1 to 11 down.
                roundRect(cr, 1.5, 1.5, 18, 9, 2.5);
                cairo_stroke(cr);
                cairo_set_source_rgba(cr, 120 / 255.0, 120 / 255.0, 120 / 255.0, 1);
                // The half-pixel offset makes a line of width 1 cover row 11 exactly instead of
                // blending over two rows.
                cairo_move_to(cr, 0, 11.5);
                cairo_line_to(cr, kStripWidth, 11.5);
                cairo_stroke(cr);
                cairo_move_to(cr, 21.5, 0);
                cairo_line_to(cr, 21.5, 11);
                cairo_stroke(cr);
                cairo_set_source_rgba(cr, 230 / 255.0, 230 / 255.0, 230 / 255.0, 1);
                double w = 0, h = 0;
                text(scene.names[static_cast<std::size_t>(index)], w, h);
                show(22, (kChildHeight - h) / 2);
                text(scene.values[static_cast<std::size_t>(index)], w, h);
                // Right-aligns by the width just measured: a value 30 wide starts at 34 and ends
                // on the strip's edge at 64.
                show(kStripWidth - w, (kChildHeight - h) / 2);
                cairo_restore(cr);
            }
            cairo_restore(cr);
        }
        cairo_surface_flush(surface);
    }
};

// Takes a copy so that sorting leaves the caller's samples in order. The list must not be empty;
// an even count yields the upper middle value, index 2 of 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int reps = 15;
    // A trailing --reps without a number is ignored, and zero, negative or non-numeric text
    // becomes 1, which guarantees median() at least one sample.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--reps") == 0 && i + 1 < argc) reps = std::max(1, std::atoi(argv[++i]));

    const Scene scene;
    ObjectRef<IBitmap> bitmap = adoptRef(ZorvCreateBitmap(kWidth, kHeight, kBitmapARGB32, 1));
    // A bitmap that could not be created also ends up as a null port, so the one check below
    // covers both failures.
    ObjectRef<IGraphicsPort> port = adoptRef(bitmap ? bitmap->createPort() : nullptr);
    if (!port) {
        std::fprintf(stderr, "no port\n");
        return 1;
    }
    Direct direct;
    drawThroughPort(*port, scene); // warm-up: fonts, glyph caches
    direct.draw(scene);

    std::vector<double> ported, made;
    for (int round = 0; round < reps; ++round) {
        double start = threadSeconds();
        drawThroughPort(*port, scene);
        ported.push_back(threadSeconds() - start);
        // Reads the bitmap after the port's time is recorded and before the other side's clock
        // starts, so neither measurement includes it.
        benchmark::DoNotOptimize(bitmap->getPixel(5, 5));
        start = threadSeconds();
        direct.draw(scene);
        made.push_back(threadSeconds() - start);
    }
    const double p = median(ported), d = median(made);
    std::printf("%d strips x %d children, %d frames each side (thread CPU time, median)\n", kStrips,
                kChildren, reps);
    std::printf("  through the port   %8.2f ms/frame\n", p * 1e3);
    std::printf("  cairo+pango direct %8.2f ms/frame\n", d * 1e3);
    // Above 1 the port costs more than the direct calls. The goal is only printed; the exit code
    // does not depend on it.
    std::printf("  ratio              %8.3f (goal <= 1.3)\n", p / d);
    return 0;
}
